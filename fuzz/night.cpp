// A whole night on a damaged game directory: the sample world with the
// fuzzer's bytes worked into PLAYER.DAT, an NPC's mailbox, QIVVARN.CFG,
// LENEMY.DAT and BAR.TXT. Whatever they hold, the night must end with exit
// code 0, 1 or 2 or with a DOS I/O error, and must leave the roster, the
// monster file and the talk of the inn whole.
//
// Input: one control byte (bits 0-1 the parameter: none, "*", "/", "!"; bit 2
// a second night the next day), then up to five chunks separated by "####",
// one per file in the order above. A chunk's first byte picks the change
// (xor, overwrite, truncate and append, replace, remove), the next two give a
// little-endian offset, the rest are the bytes.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "core/monster_record.hpp"
#include "core/roster.hpp"
#include "core/text_formats.hpp"
#include "driver/driver.hpp"
#include "fuzz/fuzz_support.hpp"
#include "platform/formats/io_error.hpp"

using namespace qiv;
using qiv::fuzz::require;

namespace {

constexpr const char* kTargets[5] = {"PLAYER.DAT", "MAIL22.DAT", "QIVVARN.CFG", "LENEMY.DAT", "BAR.TXT"};
constexpr std::string_view kChunkSeparator = "####";
constexpr const char* kParameters[4] = {"", "*", "/", "!"};

bool endsWithLine(std::string_view text) { return text.empty() || (text.size() >= 2 && text.substr(text.size() - 2) == "\r\n"); }

std::string contents(GameDir& dir, const std::string& name) {
    return dir.exists(name) ? readWholeFile(dir, name) : std::string();
}

void mutate(GameDir& dir, const char* name, std::string_view chunk) {
    if (chunk.empty()) return;
    std::string bytes = contents(dir, name);
    const auto op = static_cast<std::uint8_t>(chunk[0]);
    std::size_t at = 0;
    if (chunk.size() >= 3)
        at = static_cast<std::uint8_t>(chunk[1]) | static_cast<std::size_t>(static_cast<std::uint8_t>(chunk[2])) << 8;
    const std::string_view payload = chunk.substr(std::min<std::size_t>(3, chunk.size()));
    switch (op % 5) {
    case 0:  // xor in place
        if (!bytes.empty())
            for (std::size_t k = 0, o = at % bytes.size(); k < payload.size() && o + k < bytes.size(); ++k)
                bytes[o + k] = static_cast<char>(bytes[o + k] ^ payload[k]);
        break;
    case 1: {  // overwrite, extending the file when needed
        const std::size_t o = at % (bytes.size() + 1);
        if (o + payload.size() > bytes.size()) bytes.resize(o + payload.size());
        std::copy(payload.begin(), payload.end(), bytes.begin() + static_cast<std::ptrdiff_t>(o));
        break;
    }
    case 2:  // cut short, then append
        bytes.resize(at % (bytes.size() + 1));
        bytes.append(payload);
        break;
    case 3:  // replace
        bytes.assign(payload);
        break;
    default:  // remove
        if (dir.exists(name)) dir.remove(name);
        return;
    }
    sample::writeBytes(dir, name, bytes);
}

// The files whose shape a night must keep, as they stood before it.
struct Snapshot {
    explicit Snapshot(GameDir& dir) {
        for (const std::string& name : listDirectory(dir)) files.emplace_back(name, readWholeFile(dir, name));
    }
    const std::string* find(std::string_view name) const {
        for (const auto& [n, bytes] : files)
            if (n == name) return &bytes;
        return nullptr;
    }
    std::vector<std::pair<std::string, std::string>> files;
};

int runNight(GameDir& dir, const char* parameter, LocalDateTime at) {
    fuzz::Run run(dir, at);
    run.state.mode = parseRunMode(parameter);
    try {
        return runNightly(run.state);
    } catch (const IoError& e) {
        return e.code();
    } catch (const std::exception& e) {
        fuzz::fail("the night ends with an exit code or a DOS error", e.what());
    }
}

void checkNight(GameDir& dir, const Snapshot& before, int code) {
    static const std::vector<int> kEndings{0,
                                           1,
                                           2,
                                           dos::kFileNotFound,
                                           dos::kPathNotFound,
                                           dos::kTooManyOpenFiles,
                                           dos::kAccessDenied,
                                           dos::kReadPastEnd,
                                           dos::kWriteFault,
                                           dos::kFileNotOpen,
                                           dos::kInvalidNumber};
    require(std::find(kEndings.begin(), kEndings.end(), code) != kEndings.end(), "a known exit code",
            std::to_string(code));

    if (const std::string* roster = before.find(kRosterFile)) {
        require(dir.exists(kRosterFile), "PLAYER.DAT is never lost");
        const std::int64_t was = static_cast<std::int64_t>(roster->size() / PlayerRecord::kSize);
        const std::int64_t now = dir.sizeOf(kRosterFile) / static_cast<std::int64_t>(PlayerRecord::kSize);
        require(now >= was, "no record is lost");
        require(now <= std::max<std::int64_t>(was, kRosterLimit), "no record beyond the 150th is made");
    }
    if (const std::string* monsters = before.find(kMonsterFile)) {
        require(dir.exists(kMonsterFile), "LENEMY.DAT is never lost");
        require(dir.sizeOf(kMonsterFile) == static_cast<std::int64_t>(monsters->size()),
                "LENEMY.DAT is changed in place only");
    }
    for (const std::string& name : listDirectory(dir)) {
        const bool text = name == "BAR.TXT" || name == "DARKBAR.TXT" || name == kNewsFile ||
                          (name.rfind("MAIL", 0) == 0 && name.size() > 8 && name.substr(name.size() - 4) == ".DAT");
        if (!text) continue;
        // Names from a damaged roster may hold line ends of their own, so only
        // the last line is sure to be whole.
        const std::string* was = before.find(name);
        if (was != nullptr && !endsWithLine(*was)) continue;  // damaged before the night
        require(endsWithLine(readWholeFile(dir, name)), "text files end with a whole line", name);
    }
    for (const char* name : {"BAR.TXT", "DARKBAR.TXT"})
        if (before.find(name) != nullptr) require(dir.exists(name), "the talk of the inn is never lost", name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fuzz::ScratchDir scratch;
    GameDir& dir = scratch.dir();
    sample::writeSampleWorld(dir);
    sample::writeBytes(dir, "QIVVARN.CFG", std::string(14, '\1'));

    const std::uint8_t control = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    for (const char* target : kTargets) {
        const std::size_t end = rest.find(kChunkSeparator);
        mutate(dir, target, rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + kChunkSeparator.size());
    }

    const char* parameter = kParameters[control & 3];
    LocalDateTime at = fuzz::fuzzTime();
    {
        const Snapshot before(dir);
        checkNight(dir, before, runNight(dir, parameter, at));
    }
    if (control & 4) {
        // VARN's maintenance has run: a new day and a new day counter.
        sample::writeText(dir, "TIME.DAT", {"1208", "0"});
        at.day += 1;
        const Snapshot before(dir);
        checkNight(dir, before, runNight(dir, parameter, at));
    }
    return 0;
}
