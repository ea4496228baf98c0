/*
 * Carries a program's work from the clock to an outcome, and turns the exceptions it knows into an
 * exit code, a line on standard error and words for a log. The clock is read first, then --into is
 * checked, and then throughTheDoor calls the lambda that holds the order of the run: recovery
 * report, roster length, prepare, banner, work, dry-run report. Refusals leave through refused();
 * runs that failed part way first pass endFailedConsole(), which also ends a line left open.
 */
#include "programs/program_shell.hpp"

#include <sys/stat.h>

#include <iostream>
#include <new>
#include <optional>

#include "core/banner.hpp"
#include "core/roster.hpp"
#include "platform/formats/exit_codes.hpp"
#include "platform/store/dir_lock.hpp"
#include "platform/store/door.hpp"
#include "platform/store/dry_run.hpp"
#include "platform/formats/io_error.hpp"
#include "platform/os/outside_files.hpp"
#include "platform/os/run_guard.hpp"

namespace qiv {


namespace {

// A run that failed part way: its line left open is ended, the terminal
// gets its colours back, and standard error follows what was printed.
void endFailedConsole(Console& console) {
    console.restartLine();
    console.setColour(7);
    console.resetColours();
    // Flushed last, so that the colour resets too are out before the caller writes to std::cerr,
    // which is a separate stream.
    console.flush();
}

// The two texts of a Refusal part here: the message goes to standard error after the program's
// name, the outcome goes back to the caller behind "refused: ", where qivvarn's night log takes it
// up.
ProgramOutcome refused(const ProgramSteps& steps, Console& console, const Refusal& r, const LocalDateTime& at) {
    console.resetColours();
    console.flush();
    std::cerr << steps.program << ": " << r.message << '\n';
    return {r.code, "refused: " + r.outcome, at};
}

}  // namespace

ProgramOutcome runProgramSteps(const ProgramSteps& steps, Console& console) {
    // For a night of qivvarn this is the second call: qivvarnMain has made one with false, before
    // there was a console whose mode could be asked.
    installStopSignals(steps.program, console.mode() == Console::Mode::Terminal);
    // Declared outside the try because the catch clauses return it too.
    LocalDateTime at;
    try {
        // The lambda is called on the spot: the clock can be const and still have a handler of its
        // own around its making.
        const Clock clock = [&] {
            try {
                return Clock::fromEnvironment();
            } catch (const ClockFormatError&) {
                at = Clock{}.now();  // the log's time of the refusal
                // Goes on to the ClockFormatError clause below. Without the assignment above, that
                // clause would return a time nobody had set.
                throw;
            }
        }();
        at = clock.now();
        // Both checks of --into stand before throughTheDoor, so a bad directory is refused before
        // the lock is asked for or a pending journal dealt with. An empty `into` means the option
        // was not given.
        if (!steps.into.empty() && liesWithin(steps.into, ".")) {
            return refused(steps, console,
                           {exit_code::kUsage,
                            "--into " + steps.into + ": the directory lies in the game directory; a dry run writes "
                                                     "its copy outside the game",
                            "--into names a directory in the game directory"},
                           at);
        }
        if (!steps.into.empty() && !intoIsEmptyOrNew(steps.into)) throw IntoNotEmpty{};
        DoorOptions door;
        door.pending = steps.pending;
        door.dryRun = steps.dryRun;
        const int code = throughTheDoor(".", door, [&](GameDir& dir, const DoorEntry& entry) {
            if (entry.notOwner) {
                // Without the group's write bit, VARN cannot append to them.
                const mode_t mask = currentUmask();
                // With umask 022 the group's write bit (020) is masked out, so the second half of
                // the note is added; with 002 it is not.
                std::cerr << steps.program
                          << ": note: you own neither this directory nor PLAYER.DAT; the files this run creates "
                             "will be yours, not the BBS's"
                          << ((mask & S_IWGRP) != 0 ? ", and your umask keeps the game's group from writing them "
                                                      "(set umask 002 first)"
                                                    : "")
                          << "\n";
            }
            // Reported ahead of the recoverOnly return, so that a --recover run tells what it did
            // as well.
            reportRecovery(console, entry.recovery, entry.kept, entry.keptCopies);
            if (entry.pendingSeen)
                console.line("An interrupted run left a commit pending; this dry run sees the game as the next start will leave it.");
            if (steps.recoverOnly) {
                if (entry.recovery == Recovery::None)
                    console.line(std::string("No interrupted run left a journal (") + kJournalFile +
                                 "): there is nothing to put back or drop.");
                // The cast gives this return the same type as `worked` below; a lambda whose
                // return type is deduced needs them to agree.
                return static_cast<int>(exit_code::kDone);
            }
            // Counts whole records: the division drops a partial one at the end. A roster of
            // exactly 32767 records passes, one of 32768 is refused before prepare and work see
            // it.
            if (const std::int64_t records = dir.sizeOf(kRosterFile) / PlayerRecord::kSize;
                records > kRosterAddressable) {
                throw Refusal{exit_code::kRosterTooLong,
                              std::string(kRosterFile) + " holds " + std::to_string(records) +
                                  " records, more than the 32767 VARN's record links address; nothing was changed",
                              std::string(kRosterFile) + " is longer than 32767 records"};
            }
            // prepare may be left empty, as qivcol leaves it. work may not: calling an empty
            // std::function throws std::bad_function_call, for which there is no clause below.
            if (steps.prepare) steps.prepare(dir, clock);
            if (steps.banner) printBanner(console);
            const int worked = steps.work(dir, console, clock);
            // Comes after the work, because the plan is made of the changes the work left in
            // `dir`. Work that throws gets no such report.
            if (steps.dryRun) reportDryRun(console, dir, dir.plan(), steps.into);
            return worked;
        });
        console.resetColours();
        console.flush();
        // "done" says that nothing was thrown; the code beside it may still be other than 0.
        // qivvarnMain replaces the word with the way its night ended.
        return {code, "done", at};
    } catch (const GameInUse&) {
        return refused(steps, console,
                       {exit_code::kLocked,
                        std::string("another QIVVARN or QIVCOL run is using this game directory (") + kLockFile +
                            "); try again when it has finished",
                        std::string("the game directory is in use (") + kLockFile + ")"},
                       at);
    } catch (const JournalRefused& e) {
        return refused(steps, console,
                       {dos::kAccessDenied,
                        std::string(kJournalFile) + " cannot be trusted: " + e.problem +
                            "; nothing was touched. Look at the game's files, then run qivvarn --recover=discard "
                            "to drop the journal and keep every file as it stands",
                        std::string("untrusted ") + kJournalFile},
                       at);
    } catch (const ChangedSince& e) {
        // The separator stays empty while `names` is, so two names A and B give "A, B" with no
        // comma in front.
        std::string names;
        for (const std::string& n : e.names) names += (names.empty() ? "" : ", ") + n;
        return refused(steps, console,
                       {exit_code::kChangedSince,
                        "an interrupted run left " + std::string(kJournalFile) + ", but " + names +
                            " changed since; nothing was touched. qivvarn --recover=undo puts back the rest and "
                            "keeps those as they are; qivvarn --recover=discard keeps every file as it stands",
                        "files changed since an interrupted run: " + names},
                       at);
    } catch (const ClockFormatError& e) {
        return refused(steps, console, {exit_code::kUsage, e.what(), std::string("malformed QIV_CLOCK")}, at);
    } catch (const Refusal& r) {
        return refused(steps, console, r, at);
    } catch (const IntoNotEmpty&) {
        return refused(steps, console,
                       {exit_code::kUsage, "--into " + steps.into + ": the directory must be empty, or new in a directory that is there",
                        "--into names a directory that is not empty"},
                       at);
    } catch (const CommitLeftPending& e) {
        endFailedConsole(console);
        // steps.unsaved is left out here: it says that nothing was saved, while after a commit
        // that could not be undone the disk may hold part of the run.
        std::cerr << steps.program << ": " << e.report << "; the commit could not be undone: " << kJournalFile
                  << " holds the run, and the next start puts it back\n";
        return {e.code, "failed: " + e.report + "; left in " + kJournalFile, at};
    } catch (const ChangedWhileRunning& e) {
        endFailedConsole(console);
        std::cerr << steps.program << ": " << e.name
                  << " was changed by another program (VARN?) while this run worked; " << steps.unsaved
                  << ". Run it again when nobody is playing\n";
        // The same exit code as for a held lock; the words tell the two apart in the log.
        return {exit_code::kLocked, "failed: " + e.name + " changed while the run worked", at};
    } catch (const IoError& e) {
        // Clauses are tried from the top down, so one for a type derived from IoError has to stand
        // above this one to be reached.
        endFailedConsole(console);
        std::cerr << steps.program << ": " << e.report() << "; " << steps.unsaved << '\n';
        return {e.code(), "failed: " + e.report(), at};
    } catch (const std::bad_alloc&) {
        // The lock and every buffer of the run are gone by now, so the
        // report has room again.
        endFailedConsole(console);
        std::cerr << steps.program << ": out of memory (heap overflow); " << steps.unsaved << '\n';
        return {exit_code::kOutOfMemory, "failed: out of memory", at};
    }
}

}  // namespace qiv
