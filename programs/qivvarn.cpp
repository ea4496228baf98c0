/*
 * Picks one action from the command line and, for a night, ties together the shared program steps,
 * the run's state and the night log. The log gets its opening entry before the run and its final
 * line from logRun after it, so refusals between the two can be recorded as well. The counters are
 * shared: the log is pointed at the live ones while the night works and at a copy in qivvarnMain
 * before the state goes away. Setting switches and recovering use runProgramSteps too, each with
 * its own small work; showing switches and exporting texts do without it.
 */
#include "programs/qivvarn.hpp"

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <utility>

#include "platform/formats/exit_codes.hpp"
#include "platform/store/dry_run.hpp"
#include "core/tables/switches.hpp"
#include "core/roster.hpp"
#include "core/texts_json.hpp"
#include "programs/command_line.hpp"
#include "driver/config_command.hpp"
#include "driver/driver.hpp"
#include "driver/night_log.hpp"
#include "programs/program_shell.hpp"
#include "platform/os/fault_injection.hpp"
#include "platform/formats/io_error.hpp"
#include "platform/os/run_guard.hpp"

namespace qiv {

namespace {

// Put together at run time because the list of switches comes from kSwitches: a row added there
// shows up here by itself. The options and exit codes around it are fixed text and have to be kept
// in step by hand.
std::string usageText() {
    std::string t =
        "Usage: qivvarn [--log FILE] [--dry-run [--into DIR]] [* | / | !]\n"
        "       qivvarn --config [set KEY=on|off ...]\n"
        "       qivvarn --recover=undo | --recover=discard\n"
        "       qivvarn --export-texts | --help | --version\n"
        "\n"
        "Run once a night from VARN's directory, after VARN's own maintenance.\n"
        "Parameters (at most one; quote it, as in qivvarn '*', or the shell expands it):\n"
        "  (none)  the normal night: mail, new NPCs, the NPCs' deeds\n"
        "  *       delete every NPC and create 25 new ones, then stop\n"
        "  /       delete every NPC, then stop\n"
        "  !       clean-up: remove mail of free slots and re-equip every NPC\n"
        "Any other word is a normal night; anything else beginning with - is refused.\n"
        "\n"
        "Options:\n"
        "  --log FILE      append one line about this run to FILE (the night log)\n"
        "  --dry-run       run the night and save nothing, then list what it would\n"
        "                  have changed\n"
        "  --into DIR      with --dry-run, also write the game as the night would leave\n"
        "                  it into DIR (empty or new)\n"
        "  --config        show the switches of QIVVARN.CFG by name\n"
        "  --config set KEY=on|off ...\n"
        "                  change switches (on/off or 1/0); the other bytes stay\n"
        "  --recover=undo  after exit 65 (files changed since an interrupted commit):\n"
        "                  put back the other files, keep the changed ones as they are\n"
        "  --recover=discard\n"
        "                  drop the interrupted commit's journal and scratch files and\n"
        "                  keep every file as it stands (partly written, perhaps)\n"
        "  --export-texts  write the built-in texts as JSON; a copy edited and saved as\n"
        "                  QIVTEXTS.JSON (or named by QIV_TEXTS) replaces them\n"
        "  --help, -h, /?  this text; --version: the version. Neither touches a file.\n"
        "  --              ends the options; a value goes as --into DIR or --into=DIR\n"
        "\n"
        "Switches of QIVVARN.CFG, one byte each, 0 off and anything else on; all on\n"
        "without the file:\n";
    for (const SwitchRow& row : kSwitches) {
        // Room for 159 characters and the closing NUL. With a position of two digits and a key of
        // up to 20 characters, the layout takes 27 with its line end, which leaves 132 for the
        // description; snprintf cuts a longer line, and its line end goes first.
        char line[160];
        // The std::string copies give %s the closing NUL it needs. They are temporaries that live
        // until the end of the whole expression, so through the call.
        std::snprintf(line, sizeof line, "  %2d %-20s %s\n", row.position, std::string(row.key).c_str(),
                      std::string(row.description).c_str());
        t += line;
    }
    t +=
        "\n"
        "Environment:\n"
        "  QIV_CLOCK=\"YYYY-MM-DD HH:MM:SS.CC\"  fixes the clock for a reproducible run\n"
        "  QIV_TRACE=FILE  appends one line per random draw to FILE\n"
        "  QIV_TEXTS=FILE  the texts file to use in place of QIVTEXTS.JSON\n"
        "  QIV_LOG=FILE    the night log, as --log FILE\n"
        "  NO_COLOR        no colours on a terminal\n"
        "\n"
        "Exit codes:\n"
        "  0      done, or VARN's day counter has not moved (nothing done)\n"
        "  1      no PLAYER.DAT in this directory\n"
        "  2      already run today (QIVTIME.DAT); 2 is also the I/O error \"file not\n"
        "         found\": the night log and standard error tell which\n"
        "  64     a command line qivvarn does not take, or a malformed QIV_CLOCK\n"
        "  65     an interrupted run left QIVVARN.JNL, but files it names changed\n"
        "         since: nothing touched; see --recover\n"
        "  75     another run holds QIVVARN.LCK\n"
        "  78     the texts file cannot be used\n"
        "  79     PLAYER.DAT holds more than 32767 records (nothing done)\n"
        "  203    out of memory (nothing saved)\n"
        "  other  the DOS I/O error number of the failed file operation (3 path not\n"
        "         found, 5 access denied, 100 read past the end, 101 write failure, ...)\n";
    return t;
}

// The first word counts: qivvarnMain looks for "done" at the start to mark a dry run, so the ends
// that did no night's work begin with "refused".
std::string endInWords(NightEnd end) {
    switch (end) {
        case NightEnd::Done: return "done";
        case NightEnd::NoRoster: return "refused: no PLAYER.DAT in this directory";
        case NightEnd::DayCounterUnchanged: return "refused: VARN's day counter has not moved";
        case NightEnd::AlreadyRunToday: return "refused: already run today";
    }
    // Reached by a value that is none of the enumerators above; without it the function would run
    // off its end there.
    return "done";
}

// The time of a run refused before its clock is read: QIV_CLOCK when it
// can be read, else the system's.
LocalDateTime logTime() {
    try {
        return Clock::fromEnvironment().now();
    } catch (const ClockFormatError&) {
        return Clock{}.now();
    }
}

// Writes the run's line into the night log, when one is asked for.
void logRun(NightLog& log, const std::string& parameter, const ProgramOutcome& outcome,
            const NightCounters& counted, std::chrono::steady_clock::time_point started) {
    // The run's end is decided: a stop signal from now on waits for it.
    settleRun();
    // Stands below settleRun(), so that a run without a log is settled too.
    if (!log.wanted()) return;
    NightLogLine l;
    // Time and day are those of the outcome, not of the moment of writing: a night that runs past
    // midnight keeps the date it began on.
    l.at = outcome.at;
    l.day = varnDayHere(outcome.at);
    l.parameter = parameter;
    l.exitCode = outcome.code;
    l.outcome = outcome.words;
    // 0 means that no signal waited. Otherwise the words grow, as in "done; ... came at the end
    // and did not stop the run", and the exit code stays as it was.
    if (const int sig = signalThatWaited())
        l.outcome += std::string("; ") + signalName(sig) + " came at the end and did not stop the run";
    l.counted = counted;
    // Measured on the steady clock, so neither a fixed QIV_CLOCK nor a change of the system's time
    // alters the duration. The cast cuts off fractions: 1999.6 ms is logged as 1999.
    l.milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    log.write(l);
}

}  // namespace

int qivvarnMain(int argc, char** argv) {
    ensureStandardStreams();
    escapeControlsOnStandardError();
    // Taken before the command line is parsed, so that the logged duration covers that as well.
    const auto started = std::chrono::steady_clock::now();
    const std::vector<std::string> args = argumentsOf(argc, argv);
    const CommandLine cl = parseQivvarnCommandLine(args);
    // The option wins over the environment, which is asked only when --log gave no name. An empty
    // name stands for no log, which is also how the actions other than a run are kept out of it.
    std::string logFile = cl.logFile;
    if (logFile.empty())
        if (const char* v = std::getenv(kLogVariable)) logFile = v;
    // Only a run (or its refusal) writes the log; a stop signal from here
    // on finds it ready for the run's line.
    if (cl.error.empty() && cl.action != CommandLine::Action::Run) logFile.clear();
    else installStopSignals("qivvarn", false);
    // An optional, so that the wait can be ended in the middle of the function, at the reset()
    // below. On the returns before that, its destructor ends it.
    std::optional<StopSignalsWait> waitForLog(std::in_place);
    NightLog log(logFile, ".");
    // A command line refused says so first; an unfit log then takes no line.
    if (!log.unfit().empty() && cl.error.empty()) {
        // Standard error is the one place that tells of this refusal, since the log that would
        // record it is the thing refused.
        std::cerr << "qivvarn: the night log " << logFile << " is refused: " << log.unfit()
                  << "; it must be a file of its own outside the game directory\n";
        return exit_code::kUsage;
    }
    // Asked for a night alone, the one action here whose work calls traceFromEnvironment. It comes
    // before log.open, so this refusal leaves no entry in the night log.
    if (cl.error.empty() && cl.action == CommandLine::Action::Run)
        if (const std::string why = TraceFile::unfit(kTraceVariable, "."); !why.empty()) {
            std::cerr << "qivvarn: " << why << '\n';
            return exit_code::kUsage;
        }
    // Has to outlive the RunState inside the work lambda: the log is given its address at open(),
    // and logRun reads it after the run.
    NightCounters counted;
    if (log.wanted()) {
        // Holds what is known before the run: time, day and parameter. The exit code, the words
        // and the counts follow in logRun.
        NightLogLine head;
        head.at = logTime();
        head.day = varnDayHere(head.at);
        head.parameter = cl.parameter;
        log.open(head, &counted);
    }
    waitForLog.reset();

    if (!cl.error.empty()) {
        // Reported only now, with the log open, so that the refusal can get its line there.
        // Standard error gets cl.error, the log cl.problem.
        std::cerr << cl.error << '\n';
        ProgramOutcome refused{exit_code::kUsage, "refused: bad command line: " + cl.problem, logTime()};
        logRun(log, cl.parameter, refused, {}, started);
        return exit_code::kUsage;
    }
    // All cases but Run return, so the code after the switch belongs to the night alone.
    switch (cl.action) {
        case CommandLine::Action::Help: std::cout << usageText(); return exit_code::kDone;
        case CommandLine::Action::Version:
            std::cout << "qivvarn (QIV VARN) " << kProgramVersion << '\n';
            return exit_code::kDone;
        case CommandLine::Action::ExportTexts:
            std::cout << textsToJson(Texts::builtIn()) << std::flush;
            // The flush above pushes the text out, so a full disk shows in the stream's state by
            // now. A standard output that was closed counts as a failure too.
            if (!std::cout || standardOutputWasClosed()) {
                std::cerr << "qivvarn: the texts could not be written to standard output\n";
                return dos::kWriteFault;
            }
            return exit_code::kDone;
        case CommandLine::Action::ShowConfig:
            try {
                // As a night reads them: after what the next start does about
                // a pending journal (a --config set cut short included).
                std::string note;
                // This view is opened without runProgramSteps, so none of its clauses apply; the
                // IoError clause below does the reporting instead.
                const std::unique_ptr<GameDir> here = lookAsTheNextStartLeavesIt(".", note);
                const int code = showConfigCommand(*here, std::cout);
                if (!note.empty()) std::cout << "note: " << note << '\n';
                if (std::cout.flush() && !standardOutputWasClosed()) return code;
                std::cerr << "qivvarn: the switches could not be written to standard output\n";
                return dos::kWriteFault;
            } catch (const IoError& e) {
                std::cerr << "qivvarn: " << e.report() << '\n';
                return e.code();
            }
        case CommandLine::Action::SetConfig: {
            Console console = Console::forStandardOutput();
            // `pending` keeps Pending::Undo, so what an interrupted run left is put back before
            // the switches are changed.
            ProgramSteps steps;
            steps.program = "qivvarn";
            steps.unsaved = "QIVVARN.CFG stays as it was";
            steps.banner = false;
            std::string shown;
            steps.work = [&](GameDir& dir, Console&, const Clock&) {
                // Switches set beside no game would be a night's that never reads them.
                if (!dir.exists(kRosterFile))
                    throw Refusal{exit_code::kNoRoster,
                                  "--config set: PLAYER.DAT not found: run it from the VARN directory; nothing was changed",
                                  "--config set outside the VARN directory"};
                std::string error;
                // No value means that the assignments were not taken, with the reason in `error`.
                // The Refusal thrown for it keeps the work from ending normally, so nothing is
                // committed.
                const std::optional<std::string> words = setConfigIn(dir, cl.assignments, error);
                if (!words)
                    throw Refusal{exit_code::kUsage, "--config set: " + error, "--config set: " + error};
                // Kept rather than printed, because the commit comes after this lambda returns and
                // can still fail.
                shown = *words;
                return static_cast<int>(exit_code::kDone);
            };
            const int code = runProgramSteps(steps, console).code;
            // The switches as saved; a run that saved nothing shows none.
            if (code == exit_code::kDone) std::cout << shown << std::flush;
            return code;
        }
        case CommandLine::Action::Recover: {
            Console console = Console::forStandardOutput();
            ProgramSteps steps;
            steps.program = "qivvarn";
            steps.banner = false;
            steps.recoverOnly = true;
            steps.pending = cl.recover;
            // Not reached, since runProgramSteps returns for recoverOnly before it calls the work;
            // it merely fills the field.
            steps.work = [](GameDir&, Console&, const Clock&) { return static_cast<int>(exit_code::kDone); };
            return runProgramSteps(steps, console).code;
        }
        case CommandLine::Action::Run: break;
    }

    // The test switch QIV_TEST_FAULT: the N-th file operation of the run
    // fails or ends the process, as the reliability tests ask. A malformed
    // switch is refused as a malformed clock is, before any file is touched.
    if (!fault::armFromEnvironment()) {
        std::cerr << "qivvarn: " << fault::kFaultVariable << " must be N:CODE or N:crash\n";
        ProgramOutcome refused{exit_code::kUsage, std::string("refused: malformed ") + fault::kFaultVariable,
                               logTime()};
        // The log was opened above, so this refusal gets its line there; the counters are empty
        // because no night began.
        logRun(log, cl.parameter, refused, {}, started);
        return exit_code::kUsage;
    }
    Console console = Console::forStandardOutput();
    // Filled by prepare and moved away by work, so the two share it by reference, and work can be
    // run once only.
    Texts texts;
    // Set from the state when the night returns. After an exception it still reads Done, which
    // does no harm because it is used only when the outcome's words are "done".
    NightEnd end = NightEnd::Done;
    ProgramSteps steps;
    steps.program = "qivvarn";
    steps.dryRun = cl.dryRun;
    steps.into = cl.intoDir;
    steps.prepare = [&](GameDir& dir, const Clock&) {
        try {
            // getenv gives a null pointer when the variable is not set, and it is passed on as it
            // is.
            texts = loadRunTexts(dir, std::getenv(kTextsVariable));
        } catch (const TextsFileError& e) {
            // Turned into a Refusal because runProgramSteps has no clause for TextsFileError; the
            // exception would otherwise leave it uncaught.
            throw Refusal{exit_code::kTextsRefused, e.what(), std::string("the texts file cannot be used: ") + e.what()};
        }
    };
    steps.work = [&](GameDir& dir, Console& c, const Clock& clock) {
        // Lives inside the lambda, so the state is gone before runProgramSteps goes on to report
        // or return.
        RunState state(dir, c, clock, std::move(texts));
        state.mode = parseRunMode(cl.parameter);
        state.rng.traceFromEnvironment();
        // From here the log looks at the live counters, so that an entry made in mid-run can tell
        // how far the night has come.
        log.countFrom(&state.counted);
        try {
            const int code = runNightly(state);
            // Closed inside the try and before the return: a failure while closing counts as a
            // failed night, and the commit comes after the roster is closed.
            state.roster.close();
            // Copied first, and only then is the log turned to the copy, since state.counted ends
            // with the lambda.
            counted = state.counted;
            log.countFrom(&counted);
            end = state.end;
            return code;
        } catch (...) {
            counted = state.counted;  // how far the night got
            log.countFrom(&counted);
            // A bare throw passes on the same exception with its type, which the clauses of
            // runProgramSteps choose by.
            throw;
        }
    };
    ProgramOutcome outcome = runProgramSteps(steps, console);
    // A night that stopped early, such as one already run today, returns normally and so arrives
    // as "done"; `end` tells which it was. In a dry run the four letters of "done" are then
    // replaced, giving "dry run: nothing was saved", while a text beginning with "refused" stays.
    if (outcome.words == "done") outcome.words = endInWords(end);
    // Only a saved night is "done" in the log.
    if (cl.dryRun && outcome.words.starts_with("done"))
        outcome.words = "dry run: nothing was saved" + outcome.words.substr(4);
    logRun(log, cl.parameter, outcome, counted, started);
    return outcome.code;
}

}  // namespace qiv
