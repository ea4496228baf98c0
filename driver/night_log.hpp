// The night log: one line per run of qivvarn, appended to the file named by
// --log or QIV_LOG, for refusals and failures too. The file lies outside
// the game directory and is not one of the game's files: it is appended to
// directly, one write per line, so lines of runs in several game
// directories never mix.
//
//   time=2026-12-22T03:15:42 day=1207 parameter="!" exit=0 outcome="done"
//   created=3 deleted=0 mailboxes=5 letters=7 replies=4 marriages=1
//   deaths=2 news=12 ms=37
//
// (one line). Every field is KEY=VALUE, separated by one blank; a quoted
// value escapes '"' and '\' with a backslash and control bytes as \xHH.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/run_state.hpp"
#include "platform/clock.hpp"
#include "platform/files.hpp"

namespace qiv {

inline constexpr const char* kLogVariable = "QIV_LOG";

struct NightLogLine {
    LocalDateTime at;
    std::string day;  // VARN's day counter, or the calendar date YYYY-MM-DD
    std::string parameter;
    int exitCode = 0;
    std::string outcome;
    NightCounters counted;
    std::int64_t milliseconds = 0;
};

std::string formatNightLogLine(const NightLogLine& line);

// The day a run in `dir` counts as: TIME.DAT's first number when TIME.DAT
// is there and QIVVARN.CFG leaves host-day-counter on, else today's date.
// Only reads; what cannot be read gives the date.
std::string varnDayOf(const GameDir& dir, const LocalDateTime& today);
// The same for the current directory, which may not be a game directory.
std::string varnDayHere(const LocalDateTime& today);

// Appends `line` and a line end to the file at `path` (created when
// missing) in one write. Returns false, with the reason in `error`, when it
// cannot.
bool appendNightLog(const std::string& path, std::string_view line, std::string& error);

}  // namespace qiv
