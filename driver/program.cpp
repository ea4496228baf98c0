/*
 * Runs one night from the command line. Help, version and text export are answered before the game
 * directory is opened; everything else happens under the directory lock. There an earlier
 * interrupted commit is dealt with first, then the texts are loaded, runNightly works on a
 * RunState, and the staged writes are either reported as a plan or committed. Failures travel as
 * exceptions to the handlers at the end of qivvarnMain, which turn them into a message and an exit
 * code.
 */
#include "driver/program.hpp"

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/banner.hpp"
#include "core/texts_json.hpp"
#include "driver/driver.hpp"
#include "platform/dir_lock.hpp"
#include "platform/dry_run.hpp"
#include "platform/fault_injection.hpp"
#include "platform/io_error.hpp"
#include "platform/run_guard.hpp"

namespace qiv {

namespace {

// Also the code for the version and for a completed text export.
constexpr int kUsageExit = 0;
// Used for more than the clock: a misplaced --into, an --into directory that is not empty and a
// malformed fault switch end with it too.
constexpr int kClockExit = 64;

struct RunOptions {
    bool dryRun = false;
    // Empty when no --into was given; only the dry run reads it.
    std::string into;
};


void printUsage() {
    std::cout << "Usage: qivvarn [* | / | !]\n"
                 "\n"
                 "Run once a night from VARN's directory, after VARN's own maintenance.\n"
                 "  (none)  the normal night: mail, new NPCs, the NPCs' deeds\n"
                 "  *       delete every NPC and create 25 new ones, then stop\n"
                 "  /       delete every NPC, then stop\n"
                 "  !       clean-up: remove mail of free slots and re-equip every NPC\n"
                 "\n"
                 "Exit codes: 0 done (or VARN's day counter unchanged), 1 PLAYER.DAT not\n"
                 "found, 2 already run today, otherwise the DOS I/O error number.\n"
                 "QIV_CLOCK=\"YYYY-MM-DD HH:MM:SS.CC\" fixes the clock for a reproducible run.\n"
                 "A run holds QIVVARN.LCK; a second run meanwhile ends with exit code 75.\n"
                 "\n"
                 "qivvarn --export-texts writes the built-in texts as JSON; a copy edited and\n"
                 "saved as QIVTEXTS.JSON (or named by QIV_TEXTS) replaces them.\n";
}

}  // namespace

int qivvarnMain(int argc, char** argv) {
    ensureStandardStreams();
    RunOptions options;
    std::string parameter;
    // The first word that is no option becomes the parameter and later ones are ignored: "! x"
    // runs as "!".
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--dry-run") options.dryRun = true;
        else if (arg == "--into" && i + 1 < argc) options.into = argv[++i];
        else if (parameter.empty()) parameter = arg;
    }
    if (!options.into.empty() && !options.dryRun) {
        std::cerr << "qivvarn: --into goes with --dry-run\n";
        return kClockExit;
    }
    if (parameter == "--help" || parameter == "-h" || parameter == "/?") {
        printUsage();
        return kUsageExit;
    }
    if (parameter == "--version") {
        std::cout << "qivvarn (QIV VARN) " << kProgramVersion << '\n';
        return kUsageExit;
    }
    if (parameter == "--export-texts") {
        // The flush comes before the stream is tested, because a full disk or closed pipe may show
        // only when the buffer is written out.
        std::cout << textsToJson(Texts::builtIn()) << std::flush;
        if (!std::cout) {
            std::cerr << "qivvarn: the texts could not be written to standard output\n";
            return dos::kWriteFault;
        }
        return kUsageExit;
    }

    // The test switch QIV_TEST_FAULT: the N-th file operation of the run
    // fails or ends the process, as the reliability tests ask. A malformed
    // switch is refused as a malformed clock is, before any file is touched.
    if (!fault::armFromEnvironment()) {
        std::cerr << "qivvarn: " << fault::kFaultVariable << " must be N:CODE or N:crash\n";
        return kClockExit;
    }
    Console console = Console::forStandardOutput();
    installStopSignals("qivvarn", console.mode() == Console::Mode::Terminal);
    int code = 0;
    try {
        // Read first, so a malformed clock ends the run before the directory is opened or locked.
        Clock clock = Clock::fromEnvironment();
        GameDir dir(".", GameDir::Writes::Staged);
        // Lives to the end of the try block, so recovery, the night and the commit all fall within
        // its lifetime.
        const std::optional<DirectoryLock> lock = DirectoryLock::acquire(dir);
        if (!lock) {
            std::cerr << "qivvarn: another QIVVARN or QIVCOL run is using this game directory (" << kLockFile
                      << "); try again when it has finished\n";
            return kLockedExit;
        }
        guardLockFile(dir.fd());
        // Must precede the texts and the night, which would otherwise read a game only half
        // updated by the interrupted run. A dry run does not finish that commit but looks at the
        // game as if it were done.
        if (!options.dryRun) reportRecovery(console, dir.recover());
        else if (dir.viewPendingCommit())
            console.line("An interrupted run left a commit to finish; this dry run sees the game as it will leave it.");
        Texts texts;
        // Has its own handler so that a bad texts file gives its own exit code, before the night
        // begins.
        try {
            texts = loadRunTexts(dir, std::getenv(kTextsVariable));
        } catch (const TextsFileError& e) {
            std::cerr << "qivvarn: " << e.what() << '\n';
            return kTextsFileExit;
        }
        // The texts are moved into the state; use them through it from here on.
        RunState state(dir, console, clock, std::move(texts));
        state.mode = parseRunMode(parameter);
        state.rng.traceFromEnvironment();
        printBanner(console);
        // A nonzero code does not skip the commit below; only an exception does.
        code = runNightly(state);
        // Closed before the plan or the commit, so both see the files after the roster is finished
        // with them.
        state.roster.close();
        if (options.dryRun) {
            reportDryRun(console, dir, dir.plan(), options.into);
        } else {
            CommitWindow window;
            dir.commit();
            // Reached only when commit returned; a commit that throws leaves the window without
            // this call.
            window.saved();
        }
    } catch (const CommitLeftPending& e) {
        // Kept apart from the IoError case, whose message says nothing was saved: here the journal
        // still holds the night.
        console.flush();
        std::cerr << "qivvarn: " << e.report << "; the commit could not be undone: " << kJournalFile
                  << " holds the night, and the next start of qivvarn finishes it\n";
        return e.code;
    } catch (const IntoNotEmpty&) {
        console.flush();
        std::cerr << "qivvarn: --into " << options.into << ": the directory must be empty or new\n";
        return kClockExit;
    } catch (const ClockFormatError& e) {
        console.flush();
        std::cerr << "qivvarn: " << e.what() << '\n';
        return kClockExit;
    } catch (const IoError& e) {
        console.restartLine();
        console.setColour(7);
        // Flushed before the message, so that on a shared terminal the error follows the console's
        // own text.
        console.flush();
        std::cerr << "qivvarn: " << e.report() << "; nothing of the night was saved\n";
        return e.code();
    }
    console.flush();
    return code;
}

}  // namespace qiv
