// What the fuzz targets share: a scratch game directory, a run state on a
// plain console writing to memory, and checks that stop the fuzzer with a
// message when a property of the system breaks.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/run_state.hpp"
#include "core/texts_json.hpp"
#include "platform/store/files.hpp"
#include "tools/sample_world.hpp"

namespace qiv::fuzz {

[[noreturn]] inline void fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "property broken: %s %s\n", what, detail.c_str());
    std::abort();
}

inline void require(bool holds, const char* what, const std::string& detail = {}) {
    if (!holds) fail(what, detail);
}

// A fresh directory under $TMPDIR (use a RAM disk for speed), removed again
// with everything in it.
class ScratchDir {
public:
    ScratchDir() : path_(makeTempDirectory("qivfuzz-")), dir_(std::make_unique<GameDir>(path_)) {}
    ~ScratchDir() {
        dir_.reset();
        removeTree(path_);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    GameDir& dir() { return *dir_; }
    const std::string& path() const { return path_; }

    // Removes every file, so one directory serves input after input.
    void clear() {
        for (const std::string& name : listDirectory(*dir_)) dir_->remove(name);
    }

private:
    std::string path_;
    std::unique_ptr<GameDir> dir_;
};

inline LocalDateTime fuzzTime() { return LocalDateTime{2026, 12, 22, 3, 15, 42, 17}; }

// A run state in `dir` whose console output goes to memory.
struct Run {
    explicit Run(GameDir& dir, LocalDateTime at = fuzzTime())
        : console(out, Console::Mode::Plain), state(dir, console, Clock::fixed(at), builtInTexts()) {}
    std::ostringstream out;
    Console console;
    RunState state;
};

// Every line ends with CR LF (an empty file has no lines).
inline bool wholeLines(std::string_view text) {
    if (text.empty()) return true;
    if (text.size() < 2 || text.substr(text.size() - 2) != "\r\n") return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
    return true;
}

// The lines of a text file: up to the first Ctrl-Z, split at LF, one CR
// before the LF dropped (a CR anywhere else stays), each cut to 255
// characters.
inline std::vector<std::string> modelLines(std::string_view text) {
    text = text.substr(0, text.find('\x1a'));
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line.substr(0, TextReader::kMaxLine));
        pos = end == std::string_view::npos ? text.size() : end + 1;
    }
    return lines;
}

// A line as a reader of text files gets it from `bytes` standing alone in a
// file: up to the first line end or Ctrl-Z, without the CR of a CR LF, at
// most 255.
inline std::string asReadLine(std::string_view bytes) {
    const std::size_t end = bytes.find_first_of(std::string_view("\n\x1a", 2));
    std::string_view line = bytes.substr(0, end);
    if (end != std::string_view::npos && bytes[end] == '\n' && !line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return std::string(line.substr(0, 255));
}

// The argument of a mail line read with the C library instead of the
// system's own parser: blanks, then an optional sign and decimal digits or
// "$" and hex digits fitting 32 bits, nothing after; low 16 bits, signed.
inline bool libraryMailArgument(std::string_view text, std::int16_t& value) {
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos) return false;
    std::string t(text.substr(i));
    bool negative = false;
    std::size_t start = 0;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        negative = t[0] == '-';
        start = 1;
    }
    const bool hex = start < t.size() && t[start] == '$';
    if (hex) ++start;
    if (start >= t.size()) return false;
    for (std::size_t k = start; k < t.size(); ++k) {
        const char c = t[k];
        const bool digit = (c >= '0' && c <= '9') ||
                           (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
        if (!digit) return false;
    }
    errno = 0;
    const unsigned long long magnitude = std::strtoull(t.c_str() + start, nullptr, hex ? 16 : 10);
    if (errno == ERANGE) return false;
    std::uint32_t bits = 0;
    if (hex) {
        if (magnitude > 0xFFFFFFFFull) return false;
        bits = static_cast<std::uint32_t>(magnitude);
        if (negative) bits = 0u - bits;
    } else {
        if (magnitude > (negative ? 2147483648ull : 2147483647ull)) return false;
        bits = negative ? 0u - static_cast<std::uint32_t>(magnitude) : static_cast<std::uint32_t>(magnitude);
    }
    value = static_cast<std::int16_t>(static_cast<std::uint16_t>(bits & 0xFFFFu));
    return true;
}

// A small game for the mail targets: the NPC being served is record 1
// ("`5Nib`2"); around it real players (some married), another NPC, a King
// NPC and both kinds of free slot, so a sender index can name every kind.
inline constexpr std::int32_t kServedNpc = 1;
inline constexpr std::int32_t kMailWorldRecords = 12;
inline constexpr std::string_view kServedName = "`5Nib`2";

inline void writeMailWorld(GameDir& dir) {
    std::vector<PlayerRecord> roster{
        sample::makePlayer("Ada", "Ada Lovell", true, 3),     sample::makePlayer(kServedName, "NPC", false, 5),
        sample::makePlayer("Bors", "Bo Ek", false, 1),        sample::makePlayer("Cogwell", "NPC", false, 9),
        sample::makePlayer("`%King Olaf`2", "KINGNPC", false, 12), sample::makeFreeSlot("X"),
        sample::makeFreeSlot("x"),                            sample::makePlayer("Dora", "Dora Vane", true, 7),
        sample::makePlayer("Eamon", "Eamon Ruth", false, 12), sample::makePlayer("Fay", "Fay Orr", true, 2),
        sample::makePlayer("Gus", "Gus Pike", false, 4),      sample::makePlayer("Hal", "Hal Moor", false, 6),
    };
    sample::marry(roster, 1, 7);
    sample::marry(roster, 9, 11);
    sample::writeRoster(dir, roster);
    sample::writeText(dir, "MARRAGE.DAT", {"8"});
}

}  // namespace qiv::fuzz
