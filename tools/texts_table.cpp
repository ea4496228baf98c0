// Writes the built-in texts as a C++ source, at build time:
//   qiv-texts-table data/texts.json > builtin_texts_table.cpp
// The document is read and checked as a sysop's texts file is (textsFromJson)
// and its pools are written as they are stored, so that a run makes its
// built-in texts without reading JSON (builtInTextsTable() in
// core/texts_json.hpp). A document that cannot be used fails the build with
// the reason, as it would fail a run.
#include <iostream>
#include <string>
#include <string_view>

#include "core/texts_json.hpp"
#include "platform/formats/io_error.hpp"

namespace {

// A C++ string literal of the stored bytes: printable ASCII as it stands,
// every other byte as a three-digit octal escape (which nothing after it
// can lengthen).
std::string literal(std::string_view bytes) {
    std::string out = "\"";
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b == '"' || b == '\\') {
            out += '\\';
            out += ch;
        } else if (b >= 0x20 && b < 0x7F) {
            out += ch;
        } else {
            out += '\\';
            for (const int shift : {6, 3, 0}) out += static_cast<char>('0' + ((b >> shift) & 7));
        }
    }
    return out + "\"";
}

std::string tableSource(const qiv::Texts& texts, std::string_view source) {
    const auto pools = qiv::textsByKey(texts);
    std::string out = "// Generated at build time from " + std::string(source) +
                      " by tools/texts_table.cpp; do not edit.\n"
                      "#include \"core/texts_json.hpp\"\n\n"
                      "namespace qiv {\n\n"
                      "namespace {\n\n"
                      "using namespace std::string_view_literals;\n";
    for (std::size_t k = 0; k < pools.size(); ++k) {
        out += "\n// " + pools[k].first + "\n";
        out += "constexpr std::string_view kPool" + std::to_string(k) + "[] = {\n";
        for (const std::string& entry : pools[k].second) out += "    " + literal(entry) + "sv,\n";
        out += "};\n";
    }
    out += "\nconstexpr KeyedEntries kTable[] = {\n";
    for (std::size_t k = 0; k < pools.size(); ++k)
        out += "    {" + literal(pools[k].first) + ", kPool" + std::to_string(k) + "},\n";
    out += "};\n\n"
           "}  // namespace\n\n"
           "std::span<const KeyedEntries> builtInTextsTable() { return kTable; }\n\n"
           "}  // namespace qiv\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: qiv-texts-table TEXTS.JSON > SOURCE.CPP\n";
        return 64;
    }
    const std::string path = argv[1];
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    try {
        qiv::GameDir dir(folder);
        const qiv::Texts texts = qiv::textsFromJson(qiv::readWholeFile(dir, name), qiv::Texts{});
        std::cout << tableSource(texts, name) << std::flush;
    } catch (const qiv::IoError& e) {
        std::cerr << "qiv-texts-table: " << e.report() << '\n';
        return 1;
    } catch (const qiv::TextsFileError& e) {
        std::cerr << "qiv-texts-table: " << path << ": " << e.what() << '\n';
        return 1;
    }
    return std::cout ? 0 : 1;
}
