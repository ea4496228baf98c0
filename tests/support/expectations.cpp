/*
 * Turns records, I/O errors and text mismatches into messages that a failing test can print. The
 * two PrintTo overloads, which googletest finds by argument-dependent lookup, share one printer
 * driven by a field table. The two DOS number checks run a callable and look at the IoError it
 * throws; an exception of another type passes through them to the test. The golden check compares
 * a text with a stored file or, when the environment asks for it, overwrites that file.
 */
#include "tests/support/expectations.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <span>
#include <vector>

#include "platform/formats/io_error.hpp"

namespace qiv {

namespace {

// The field table decides what is read: each entry gives the name, offset, size and type of one
// field, so both record types use the same code.
template <std::size_t N, typename Fields>
void printFields(const RecordBytes<N>& record, const Fields& fields, std::ostream& os) {
    const std::span<const std::uint8_t> b = record.bytes();
    os << '{';
    for (const FieldInfo& f : fields) {
        os << "\n  " << f.name << ": ";
        switch (f.type) {
        case FieldType::CountedString:
            // The field's size includes the length byte, so the capacity is one less: a size of 21
            // leaves 20 characters.
            os << ::testing::PrintToString(record.getString(f.offset, f.size - 1));
            break;
        // Widened to int because a stream prints 8-bit integers as characters: 65 would come out
        // as A.
        case FieldType::Int8: os << static_cast<int>(record.getI8(f.offset)); break;
        case FieldType::UInt8: os << static_cast<int>(record.getU8(f.offset)); break;
        case FieldType::Int16: os << record.getI16(f.offset); break;
        case FieldType::Int32: os << record.getI32(f.offset); break;
        case FieldType::Reserved: {
            static constexpr char kDigits[] = "0123456789abcdef";
            // Two hex digits per byte, high half first: 0x3F prints as 3f.
            for (std::size_t i = f.offset; i < f.offset + f.size; ++i) os << kDigits[b[i] >> 4] << kDigits[b[i] & 0xF];
            break;
        }
        }
    }
    os << "\n}";
}

}  // namespace

void PrintTo(const PlayerRecord& record, std::ostream* os) { printFields(record, kPlayerFields, *os); }
void PrintTo(const MonsterRecord& record, std::ostream* os) { printFields(record, kMonsterFields, *os); }

namespace test {

int dosNumberOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const IoError& e) {
        return e.code();
    }
    return 0;
}

::testing::AssertionResult failsWithDos(int number, const std::function<void()>& call, std::string_view file) {
    try {
        call();
    } catch (const IoError& e) {
        // The number is compared before the file, so an error that differs in both is reported by
        // its number.
        if (e.code() != number) {
            return ::testing::AssertionFailure() << "failed with DOS number " << e.code() << " instead of " << number
                                                 << ": " << e.report();
        }
        if (!file.empty() && e.file() != file) {
            return ::testing::AssertionFailure() << "failed with " << number << " for " << e.file() << " instead of "
                                                 << file << ": " << e.report();
        }
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "did not fail (expected DOS number " << number << ")";
}

namespace {

// The lines of a text as a game file holds them, line ends kept.
std::vector<std::string> linesWithEnds(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // A last line without a newline runs to the end of the text: "a\nb" gives "a\n" and "b".
        // No byte is lost, so a missing final newline shows as a difference.
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, next - start));
        start = next;
    }
    return lines;
}

}  // namespace

::testing::AssertionResult matchesGolden(std::string_view name, const std::string& actual) {
    const std::string path = std::string(QIV_SOURCE_DIR) + "/tests/golden/" + std::string(name);
    const char* update = std::getenv("QIV_UPDATE_GOLDEN");
    // Just the value 1 selects writing; an unset variable or another value compares.
    if (update != nullptr && std::string_view(update) == "1") {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << actual;
        if (!out) return ::testing::AssertionFailure() << "cannot write " << path;
        return ::testing::AssertionSuccess();
    }
    // Binary mode stops the library translating line ends, which would hide differences.
    std::ifstream in(path, std::ios::binary);
    if (!in) return ::testing::AssertionFailure() << "no golden file " << path << " (QIV_UPDATE_GOLDEN=1 writes it)";
    const std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (golden == actual) return ::testing::AssertionSuccess();

    const std::vector<std::string> want = linesWithEnds(golden), got = linesWithEnds(actual);
    std::size_t k = 0;
    while (k < want.size() && k < got.size() && want[k] == got[k]) ++k;
    const auto shown = [](const std::vector<std::string>& lines, std::size_t i) {
        return i < lines.size() ? ::testing::PrintToString(lines[i]) : std::string("(no line)");
    };
    return ::testing::AssertionFailure() << "differs from " << path << " at line " << k + 1 << ":\n  golden: "
                                         << shown(want, k) << "\n  actual: " << shown(got, k)
                                         << "\n(after a deliberate change, QIV_UPDATE_GOLDEN=1 rewrites the file)";
}

}  // namespace test
}  // namespace qiv
