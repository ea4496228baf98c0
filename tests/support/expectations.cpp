#include "tests/support/expectations.hpp"

#include <span>

#include "platform/io_error.hpp"

namespace qiv {

namespace {

template <std::size_t N, typename Fields>
void printFields(const RecordBytes<N>& record, const Fields& fields, std::ostream& os) {
    const std::span<const std::uint8_t> b = record.bytes();
    os << '{';
    for (const FieldInfo& f : fields) {
        os << "\n  " << f.name << ": ";
        switch (f.type) {
        case FieldType::CountedString:
            os << ::testing::PrintToString(record.getString(f.offset, f.size - 1));
            break;
        case FieldType::Int8: os << static_cast<int>(record.getI8(f.offset)); break;
        case FieldType::UInt8: os << static_cast<int>(record.getU8(f.offset)); break;
        case FieldType::Int16: os << record.getI16(f.offset); break;
        case FieldType::Int32: os << record.getI32(f.offset); break;
        case FieldType::Reserved: {
            static constexpr char kDigits[] = "0123456789abcdef";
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

}  // namespace test
}  // namespace qiv
