/*
 * Gives a program's steps a common frame: clock, game directory, lock, optional preparation,
 * banner and work. Whatever happens, whether a return code, a refusal or an I/O error, becomes a
 * ProgramOutcome with a code, a short text and the run's time.
 */
#include "driver/program_shell.hpp"

#include <iostream>
#include <optional>

#include "core/banner.hpp"
#include "core/exit_codes.hpp"
#include "platform/dir_lock.hpp"
#include "platform/io_error.hpp"

namespace qiv {

namespace {

// The longer message goes to standard error, while the short outcome, marked as refused, goes back
// to the caller.
ProgramOutcome refused(const ProgramSteps& steps, Console& console, const Refusal& r, const LocalDateTime& at) {
    console.resetColours();
    console.flush();
    std::cerr << steps.program << ": " << r.message << '\n';
    return {r.code, "refused: " + r.outcome, at};
}

}  // namespace

ProgramOutcome runProgramSteps(const ProgramSteps& steps, Console& console) {
    Console::resetColoursOnSignals();
    // A default clock supplies a time first, so that even a malformed QIV_CLOCK is reported with
    // one; a valid clock then replaces it.
    LocalDateTime at = Clock{}.now();
    try {
        const Clock clock = Clock::fromEnvironment();
        at = clock.now();
        GameDir dir(".");
        const std::optional<DirectoryLock> lock = DirectoryLock::acquire(dir);
        if (!lock) {
            return refused(steps, console,
                           {exit_code::kLocked,
                            std::string("another QIVVARN or QIVCOL run is using this game directory (") + kLockFile +
                                "); try again when it has finished",
                            std::string("the game directory is in use (") + kLockFile + ")"},
                           at);
        }
        // Runs under the lock but before the banner, so a Refusal thrown here ends the run without
        // one.
        if (steps.prepare) steps.prepare(dir, clock);
        printBanner(console);
        const int code = steps.work(dir, console, clock);
        console.resetColours();
        console.flush();
        return {code, "done", at};
    } catch (const ClockFormatError& e) {
        return refused(steps, console, {exit_code::kUsage, e.what(), std::string("malformed QIV_CLOCK")}, at);
    } catch (const Refusal& r) {
        return refused(steps, console, r, at);
    } catch (const IoError& e) {
        console.restartLine();
        console.setColour(7);
        console.resetColours();
        console.flush();
        std::cerr << steps.program << ": " << e.report() << '\n';
        return {e.code(), "failed: " + e.report(), at};
    }
}

}  // namespace qiv
