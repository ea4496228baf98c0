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
#include "platform/os/clock.hpp"
#include "platform/store/files.hpp"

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
std::string varnDayOf(GameDir& dir, const LocalDateTime& today);
// The same for the current directory, which may not be a game directory.
std::string varnDayHere(const LocalDateTime& today);

// The night log of one run. The file is refused when it is no file of its
// own outside the game directory (by any path, a link or a hard link of a
// game file, a FIFO, a directory, a device): unfit() says why, and the run
// stops before the night. It is opened at the start and written once: at
// the end of the run, or by a stop signal that ends it before that
// (`outcome="stopped: SIGTERM; nothing was saved"`, with the counts so far).
class NightLog {
public:
    // No log when `path` is empty; `gameDir`: the game directory.
    NightLog(std::string path, const std::string& gameDir);
    ~NightLog();
    NightLog(const NightLog&) = delete;
    NightLog& operator=(const NightLog&) = delete;

    bool wanted() const { return !path_.empty(); }
    const std::string& unfit() const { return unfit_; }
    // Opens the file; a failure is reported on standard error, and the run
    // goes on without its log. With `head` (the time, the day and the
    // parameter) a stop signal from now on writes the run's line itself,
    // with the counts in `live` as they stand then.
    void open(const NightLogLine& head, const NightCounters* live);
    // Where a stop signal finds the counts from now on.
    void countFrom(const NightCounters* live);
    // Writes the run's one line (the stop signal no longer does); a failure
    // is reported on standard error and changes nothing of the run.
    void write(const NightLogLine& line);

private:
    std::string path_, unfit_;
    int fd_ = -1;
};

}  // namespace qiv
