// A remark file of VARN's (GOODSAY.DAT and its kin) with any bytes in it:
// a line is picked as the killing behaviours pick one and expanded into the
// news with the two names. A bad count may stop the run with error 106;
// nothing else may go wrong, and the news gets exactly the expansion.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "behaviours/frame.hpp"
#include "fuzz/fuzz_support.hpp"
#include "platform/formats/io_error.hpp"

using namespace qiv;
using qiv::fuzz::require;

namespace {

// Names with codes of their own: what they hold is never expanded again.
constexpr std::string_view kNpcName = "`4Grim`n`2";
constexpr std::string_view kOtherName = "Vex `G";

// The expansion as the news should hold it: `N/`n ends a line, `G/`g and
// `E/`e become the names in their colours, everything else stays.
std::string expanded(std::string_view line) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char next = i + 1 < line.size() ? line[i + 1] : '\0';
        if (line[i] == '`' && (next == 'N' || next == 'n')) {
            out += "\r\n";
            ++i;
        } else if (line[i] == '`' && (next == 'G' || next == 'g')) {
            out += "`0" + std::string(kNpcName) + "`2";
            ++i;
        } else if (line[i] == '`' && (next == 'E' || next == 'e')) {
            out += "`5" + std::string(kOtherName) + "`2";
            ++i;
        } else {
            out += line[i];
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::ScratchDir scratch;
    GameDir& dir = scratch.dir();
    sample::writeBytes(dir, "GOODSAY.DAT", std::string_view(reinterpret_cast<const char*>(data), size));
    if (dir.exists(kNewsFile)) dir.remove(kNewsFile);

    fuzz::Run run(dir);
    run.state.rng.setSeed(0x5eed0000u + static_cast<std::uint32_t>(size));
    const std::vector<std::string> fileLines = fuzz::modelLines(readWholeFile(dir, "GOODSAY.DAT"));

    for (int pick = 0; pick < 3; ++pick) {
        std::string line;
        try {
            line = pickSayLine(run.state, "GOODSAY.DAT", "fallback");
        } catch (const IoError& e) {
            require(e.code() == dos::kInvalidNumber, "only a bad count fails");
            return 0;
        }
        require(line.size() <= TextReader::kMaxLine, "a remark keeps 255 characters");
        require(line.empty() || std::find(fileLines.begin(), fileLines.end(), line) != fileLines.end(),
                "the remark is a line of the file");

        TextWriter news(dir, kNewsFile, TextWriter::Mode::Create);
        news.write("`2  ");
        writeSayLine(news, line, kNpcName, kOtherName);
        news.writeLine();
        news.close();
        require(readWholeFile(dir, kNewsFile) == "`2  " + expanded(line) + "\r\n", "the news holds the expansion",
                line);
    }
    return 0;
}
