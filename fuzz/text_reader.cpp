// Text files as the game directory holds them, whatever their bytes: lines
// ending in CR LF or a bare LF, lines longer than 255 characters, a Ctrl-Z
// that ends the file, numbers read as counters are read. The reader must
// agree with a plain model of the format, and appending must put the new text
// after the text, at the end marker DOS would find.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.hpp"
#include "platform/formats/io_error.hpp"

using namespace qiv;
using qiv::fuzz::modelLines;
using qiv::fuzz::require;

namespace {

std::vector<std::string> readAllLines(GameDir& dir, const char* name) {
    TextReader r(dir, name);
    std::vector<std::string> lines;
    while (!r.atEnd()) {
        lines.push_back(r.readLine());
        require(lines.size() <= (1u << 20), "readLine makes progress");
    }
    require(r.readLine().empty(), "a line read past the end is empty");
    require(r.readNumber() == 0, "a number read past the end is 0");
    r.close();
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::ScratchDir scratch;
    GameDir& dir = scratch.dir();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    sample::writeBytes(dir, "T.TXT", bytes);

    // Lines, as the model has them.
    const std::vector<std::string> expected = modelLines(bytes);
    require(readAllLines(dir, "T.TXT") == expected, "lines agree with the model");

    // Numbers until the end or the first item that is not one.
    {
        TextReader r(dir, "T.TXT");
        for (int k = 0; k < 4096 && !r.atEnd(); ++k) {
            try {
                r.readNumber();
            } catch (const IoError& e) {
                require(e.code() == dos::kInvalidNumber, "a bad number is error 106");
                break;
            }
        }
        r.close();
    }

    // A mix of reads driven by the bytes themselves.
    {
        TextReader r(dir, "T.TXT");
        for (std::size_t k = 0; k < 64 && size > 0; ++k) {
            try {
                switch (data[k % size] % 3) {
                case 0: require(r.readLine().size() <= TextReader::kMaxLine, "a line keeps 255 characters"); break;
                case 1: r.readNumber(); break;
                default: r.skipLine(); break;
                }
            } catch (const IoError& e) {
                require(e.code() == dos::kInvalidNumber, "only a bad number fails");
            }
        }
        r.close();
    }

    // Appending starts at the first Ctrl-Z of the file's last block, as DOS
    // does, or at the end: the file is what stood before it, then the new
    // line, byte for byte.
    {
        const std::size_t block = std::min(bytes.size(), TextWriter::kAppendBlock);
        const std::size_t marker = bytes.find('\x1a', bytes.size() - block);
        TextWriter w(dir, "T.TXT", TextWriter::Mode::Append);
        w.writeLine("appended");
        w.close();
        const std::string after = readWholeFile(dir, "T.TXT");
        require(after == bytes.substr(0, marker) + "appended\r\n", "append starts at the end marker or the end");
        require(readAllLines(dir, "T.TXT") == modelLines(after), "appended file reads as the model says");
    }

    // Lines written and read back are the same lines.
    {
        TextWriter w(dir, "W.TXT", TextWriter::Mode::Create);
        for (const std::string& l : expected) w.writeLine(l);
        w.close();
        require(readAllLines(dir, "W.TXT") == expected, "written lines read back unchanged");
    }
    return 0;
}
