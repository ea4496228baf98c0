// What qivvarn and qivcol do around their work, in the same way: the clock,
// the game directory and its lock, the banner, the one-line report of a
// failure, and the terminal handed back with its own colours on every way
// out.
#pragma once

#include <functional>
#include <string>

#include "platform/os/clock.hpp"
#include "platform/os/console.hpp"
#include "platform/store/files.hpp"

namespace qiv {

// A run refused before its work begins: the exit code, the line for
// standard error (without the program's name) and the outcome in words.
struct Refusal {
    int code;
    std::string message;
    std::string outcome;
};

struct ProgramSteps {
    const char* program;  // "qivvarn", as it names itself on standard error
    // After the lock is taken, before the banner; may throw Refusal.
    std::function<void(GameDir&, const Clock&)> prepare;
    // After the banner; returns the exit code. A file failure throws IoError.
    // Every file it closes, it has closed before it returns.
    std::function<int(GameDir&, Console&, const Clock&)> work;
    // What the one-line report of a failure adds.
    const char* unsaved = "nothing of the night was saved";
    // The run saves nothing and says what it would have changed (and, with
    // `into`, writes the game as it would be left there).
    bool dryRun = false;
    std::string into;
    // What is done about a pending journal; with `recoverOnly` that is all
    // the run does.
    Pending pending = Pending::Undo;
    bool banner = true;
    bool recoverOnly = false;
};

// How a run ended: its exit code and, in words, why.
struct ProgramOutcome {
    int code = 0;
    std::string words;  // "done", "refused: ...", "failed: I/O error ..."
    LocalDateTime at;   // when it started, by the run's clock (or the system's)
};

// Runs the steps in the current directory with `console`, over a staged
// view of the game directory (platform/store/door.hpp): a start first puts back
// what an interrupted run left, and the work's changes reach the disk in one commit
// when it ends normally (platform/store/commit.hpp). A malformed QIV_CLOCK ends
// with 64, a held lock with 75, a Refusal with its code, a file failure with
// its DOS number and nothing saved; each prints one line on standard error.
ProgramOutcome runProgramSteps(const ProgramSteps& steps, Console& console);

}  // namespace qiv
