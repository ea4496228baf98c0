/*
 * Turns qivcol's command line into one colouring run through the shared program steps. What needs
 * no game directory is settled first, in a fixed order: a refused command line, help, version, an
 * unfit trace file, a malformed fault switch. What remains fills a ProgramSteps, whose work lambda
 * hands the parameter and a random generator to runQivcol, while runProgramSteps sees to clock,
 * lock, commit and failure reports.
 */
#include "programs/qivcol.hpp"

#include <iostream>
#include <string>

#include "colour/colouring.hpp"
#include "platform/formats/exit_codes.hpp"
#include "core/version.hpp"
#include "programs/command_line.hpp"
#include "programs/program_shell.hpp"
#include "platform/os/fault_injection.hpp"
#include "platform/os/run_guard.hpp"
#include "platform/os/trace.hpp"

namespace qiv {

namespace {


// Fixed text, tied to nothing in the code: a change to the options, the parameters or the exit
// codes has to be made here by hand too.
void printUsage() {
    std::cout << "Usage: qivcol [--dry-run [--into DIR]] [/ | * | # | @]\n"
                 "       qivcol --help | --version\n"
                 "\n"
                 "Run by hand in VARN's directory, never while QIVVARN runs.\n"
                 "  (none)  colour the names of real players (King NPCs included)\n"
                 "  /       remove every colour code from the names\n"
                 "  *       remove the codes, then colour the real players\n"
                 "  #       remove the codes, then colour every record, NPCs included\n"
                 "  @       colour every record, NPCs included\n"
                 "A name that already holds a code is not coloured again; slots marked\n"
                 "\"X\" are skipped. At most one parameter; quote it, as in qivcol '*'. Any\n"
                 "other word colours the real players; anything else beginning with - is\n"
                 "refused.\n"
                 "\n"
                 "Options:\n"
                 "  --dry-run       colour and save nothing, then list what would have changed\n"
                 "  --into DIR      with --dry-run, also write the game as it would be into DIR\n"
                 "                  (empty or new)\n"
                 "  --help, -h, /?  this text; --version: the version. Neither touches a file.\n"
                 "  --              ends the options; a value goes as --into DIR or --into=DIR\n"
                 "\n"
                 "Environment: QIV_CLOCK=\"YYYY-MM-DD HH:MM:SS.CC\" fixes the clock for a\n"
                 "reproducible run; QIV_TRACE=FILE appends every random draw to FILE;\n"
                 "NO_COLOR: no colours on a terminal.\n"
                 "\n"
                 "Exit codes: 0 done, 64 a command line qivcol does not take or a malformed\n"
                 "QIV_CLOCK, 65 files changed since an interrupted run (see qivvarn --help),\n"
                 "75 another run holds QIVVARN.LCK, 79 PLAYER.DAT longer than 32767\n"
                 "records, otherwise the DOS I/O error number (2 PLAYER.DAT not found,\n"
                 "5 access denied, 100 PLAYER.DAT empty).\n";
}

}  // namespace

int qivcolMain(int argc, char** argv) {
    // Both calls come before the first thing that can print, which is the report of a refused
    // command line.
    ensureStandardStreams();
    escapeControlsOnStandardError();
    const CommandLine cl = parseQivcolCommandLine(argumentsOf(argc, argv));
    // Looked at before the action, so a refused command line gets its error and exit code 64 even
    // when it also asked for help.
    if (!cl.error.empty()) {
        std::cerr << cl.error << '\n';
        return exit_code::kUsage;
    }
    if (cl.action == CommandLine::Action::Help) {
        printUsage();
        return exit_code::kDone;
    }
    if (cl.action == CommandLine::Action::Version) {
        // The package's version, then the version of QIVCOL its title names.
        std::cout << "qivcol (QIV COL) " << kProgramVersion << ", the colouring of QIVCOL version two\n";
        return exit_code::kDone;
    }

    // unfit() answers with a reason, or with an empty string when there is nothing against the
    // trace file. It is asked here, ahead of the traceFromEnvironment call in the work.
    if (const std::string why = TraceFile::unfit(kTraceVariable, "."); !why.empty()) {
        std::cerr << "qivcol: " << why << '\n';
        return exit_code::kUsage;
    }
    // The test switch QIV_TEST_FAULT, as qivvarn reads it.
    if (!fault::armFromEnvironment()) {
        std::cerr << "qivcol: " << fault::kFaultVariable << " must be N:CODE or N:crash\n";
        return exit_code::kUsage;
    }
    Console console = Console::forStandardOutput();
    ProgramSteps steps;
    steps.program = "qivcol";
    // Replaces the default words, which speak of a night. prepare stays empty, and `pending` keeps
    // Pending::Undo.
    steps.unsaved = "nothing was saved";
    steps.dryRun = cl.dryRun;
    steps.into = cl.intoDir;
    // Captures `cl` by reference, which holds because the lambda is called inside runProgramSteps,
    // while this function is still running.
    steps.work = [&](GameDir& dir, Console& c, const Clock& clock) {
        // Made within the work, so a run refused before it starts no trace.
        Rng rng;
        rng.traceFromEnvironment();
        return runQivcol(dir, c, clock, rng, cl.parameter);
    };
    // The outcome's words and time are dropped: qivcol keeps no log.
    return runProgramSteps(steps, console).code;
}

}  // namespace qiv
