#include "programs/program_shell.hpp"

#include <iostream>
#include <new>
#include <optional>

#include "core/banner.hpp"
#include "core/exit_codes.hpp"
#include "core/roster.hpp"
#include "platform/dir_lock.hpp"
#include "platform/dry_run.hpp"
#include "platform/io_error.hpp"
#include "platform/outside_files.hpp"
#include "platform/run_guard.hpp"

namespace qiv {

static_assert(exit_code::kOutOfMemory == kOutOfMemoryExit);

namespace {

ProgramOutcome refused(const ProgramSteps& steps, Console& console, const Refusal& r, const LocalDateTime& at) {
    console.resetColours();
    console.flush();
    std::cerr << steps.program << ": " << r.message << '\n';
    return {r.code, "refused: " + r.outcome, at};
}

}  // namespace

ProgramOutcome runProgramSteps(const ProgramSteps& steps, Console& console) {
    installStopSignals(steps.program, console.mode() == Console::Mode::Terminal);
    LocalDateTime at;
    try {
        const Clock clock = [&] {
            try {
                return Clock::fromEnvironment();
            } catch (const ClockFormatError&) {
                at = Clock{}.now();  // the log's time of the refusal
                throw;
            }
        }();
        at = clock.now();
        GameDir dir(".", GameDir::Writes::Staged);
        if (!steps.into.empty() && liesWithin(steps.into, dir.fd())) {
            return refused(steps, console,
                           {exit_code::kUsage,
                            "--into " + steps.into + ": the directory lies in the game directory; a dry run writes "
                                                     "its copy outside the game",
                            "--into names a directory in the game directory"},
                           at);
        }
        // A stop signal waits until the lock file, if the run made it, is the
        // run's to remove on its way out.
        std::optional<StopSignalsWait> waitForLock(std::in_place);
        const std::optional<DirectoryLock> lock =
            DirectoryLock::acquire(dir, steps.dryRun ? DirectoryLock::Use::Read : DirectoryLock::Use::Write);
        if (lock && !steps.dryRun) guardLockFile(dir.fd());
        waitForLock.reset();
        if (!lock) {
            return refused(steps, console,
                           {exit_code::kLocked,
                            std::string("another QIVVARN or QIVCOL run is using this game directory (") + kLockFile +
                                "); try again when it has finished",
                            std::string("the game directory is in use (") + kLockFile + ")"},
                           at);
        }
        if (!steps.dryRun) reportRecovery(console, dir.recover());
        else if (dir.viewPendingCommit())
            console.line("An interrupted run left a commit pending; this dry run sees the game as the next start will leave it.");
        if (const std::int64_t records = dir.sizeOf(kRosterFile) / PlayerRecord::kSize; records > kRosterAddressable) {
            return refused(steps, console,
                           {exit_code::kRosterTooLong,
                            std::string(kRosterFile) + " holds " + std::to_string(records) +
                                " records, more than the 32767 VARN's record links address; nothing was changed",
                            std::string(kRosterFile) + " is longer than 32767 records"},
                           at);
        }
        if (steps.prepare) steps.prepare(dir, clock);
        printBanner(console);
        const int code = steps.work(dir, console, clock);
        if (steps.dryRun) {
            reportDryRun(console, dir, dir.plan(), steps.into);
        } else {
            CommitWindow window;
            dir.commit();
            window.saved();
        }
        console.resetColours();
        console.flush();
        return {code, "done", at};
    } catch (const ClockFormatError& e) {
        return refused(steps, console, {exit_code::kUsage, e.what(), std::string("malformed QIV_CLOCK")}, at);
    } catch (const Refusal& r) {
        return refused(steps, console, r, at);
    } catch (const IntoNotEmpty&) {
        return refused(steps, console,
                       {exit_code::kUsage, "--into " + steps.into + ": the directory must be empty or new",
                        "--into names a directory that is not empty"},
                       at);
    } catch (const CommitLeftPending& e) {
        console.resetColours();
        console.flush();
        std::cerr << steps.program << ": " << e.report << "; the commit could not be undone: " << kJournalFile
                  << " holds the run, and the next start finishes or undoes it\n";
        return {e.code, "failed: " + e.report + "; left in " + kJournalFile, at};
    } catch (const IoError& e) {
        console.restartLine();
        console.setColour(7);
        console.resetColours();
        console.flush();
        std::cerr << steps.program << ": " << e.report() << "; " << steps.unsaved << '\n';
        return {e.code(), "failed: " + e.report(), at};
    } catch (const std::bad_alloc&) {
        // The lock and every buffer of the run are gone by now, so the
        // report has room again.
        console.resetColours();
        console.flush();
        std::cerr << steps.program << ": out of memory (heap overflow); " << steps.unsaved << '\n';
        return {exit_code::kOutOfMemory, "failed: out of memory", at};
    }
}

}  // namespace qiv
