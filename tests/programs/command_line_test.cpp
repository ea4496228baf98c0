// The command lines of qivvarn and qivcol: what each takes, and that a
// command line either program does not take ends with exit code 64, one
// line on standard error and a game directory left byte for byte as it was.
#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

#include "core/tables/switches.hpp"
#include "core/version.hpp"
#include "programs/command_line.hpp"
#include "programs/qivview.hpp"
#include "tests/support/fixture.hpp"

namespace qiv {
namespace {

using Action = CommandLine::Action;
using test::ProcessResult;
using test::TempGameDir;

// Given as environment to the runs in checkProgram and in the table of habits, so that a night
// played there has a fixed date and time and not those of the machine. The tests of the help text,
// of escaping and of write faults run without it, as what they look at does not hang on a date.
const std::vector<std::pair<std::string, std::string>> kClock{{"QIV_CLOCK", "2026-12-22 03:15:42.17"}};

// Two of these maps are equal only if they hold the same names with the same bytes, so one
// comparison of before and after notices a file that was added, removed or changed. Times and
// permissions are not compared.
std::map<std::string, std::string> filesOf(GameDir& dir) {
    std::map<std::string, std::string> files;
    for (const std::string& name : listDirectory(dir)) files[name] = readWholeFile(dir, name);
    return files;
}

// One accepted command line of qivvarn and what the parser must make of it. There is no field for
// an error because the loop wants an empty one from every row; a refused line belongs in the
// tables that run the program.
struct ParseCase {
    // The arguments alone, without the program's name in front: an empty list is the program
    // called with nothing.
    std::vector<std::string> args;
    Action action;
    // Rows are filled by position, and these three are all strings: two values swapped in a row
    // still compile. The order is parameter, then directory, then log.
    std::string parameter, intoDir, logFile;
    bool dryRun;
    std::vector<std::string> assignments;
};

// The parser is called directly, so no process starts and paths such as /var/log/q.log are no more
// than strings here; nothing has to exist.
TEST(CommandLine, QivvarnCarriesItsOptions) {
    // Pairs of rows pin down rules that a single row would leave open. --into stands once after
    // --dry-run and once before it, so the two may come in either order. In the last row --
    // follows the log's name, so --dry-run behind it becomes the parameter and dryRun stays false.
    const ParseCase cases[] = {
        {{}, Action::Run, "", "", "", false, {}},
        {{"!"}, Action::Run, "!", "", "", false, {}},
        {{"tonight"}, Action::Run, "tonight", "", "", false, {}},  // any bare word is a normal night
        {{"--log", "/var/log/q.log", "*"}, Action::Run, "*", "", "/var/log/q.log", false, {}},
        {{"--log=/tmp/x", "/"}, Action::Run, "/", "", "/tmp/x", false, {}},
        {{"--dry-run"}, Action::Run, "", "", "", true, {}},
        {{"--dry-run", "--into", "/tmp/after", "!"}, Action::Run, "!", "/tmp/after", "", true, {}},
        {{"--into=/tmp/after", "--dry-run"}, Action::Run, "", "/tmp/after", "", true, {}},
        {{"--help"}, Action::Help, "", "", "", false, {}},
        {{"-h"}, Action::Help, "", "", "", false, {}},
        {{"/?"}, Action::Help, "", "", "", false, {}},
        {{"--version"}, Action::Version, "", "", "", false, {}},
        {{"--export-texts"}, Action::ExportTexts, "", "", "", false, {}},
        {{"--config"}, Action::ShowConfig, "", "", "", false, {}},
        {{"--config", "set"}, Action::SetConfig, "", "", "", false, {}},
        {{"--config", "set", "taxes=off", "thieving=1"}, Action::SetConfig, "", "", "", false, {"taxes=off", "thieving=1"}},
        {{"--", "*"}, Action::Run, "*", "", "", false, {}},
        {{"--log", "n.log", "--", "--dry-run"}, Action::Run, "--dry-run", "", "n.log", false, {}},  // a word after --
    };
    for (const ParseCase& c : cases) {
        // Prints the arguments with any failure below, since the checks themselves do not say
        // which row they belong to.
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const CommandLine cl = parseQivvarnCommandLine(c.args);
        // Checked without stopping the test: when a row is refused by mistake, its message is
        // shown and the remaining fields and rows are still compared.
        EXPECT_EQ(cl.error, "");
        EXPECT_EQ(cl.action, c.action);
        EXPECT_EQ(cl.parameter, c.parameter);
        EXPECT_EQ(cl.dryRun, c.dryRun);
        EXPECT_EQ(cl.intoDir, c.intoDir);
        EXPECT_EQ(cl.logFile, c.logFile);
        EXPECT_EQ(cl.assignments, c.assignments);
    }
}

// The first half shows the options qivcol accepts, the second half three that qivvarn accepts and
// qivcol must refuse.
TEST(CommandLine, QivcolTakesTheDryRunButNoNightOptions) {
    const CommandLine dry = parseQivcolCommandLine(std::vector<std::string>{"--dry-run", "--into", "d", "#"});
    EXPECT_EQ(dry.error, "");
    EXPECT_TRUE(dry.dryRun);
    EXPECT_EQ(dry.intoDir, "d");
    EXPECT_EQ(dry.parameter, "#");
    // Each option is followed by a word, so that --log has its value and cannot be refused merely
    // for lacking one.
    for (const char* option : {"--log", "--config", "--export-texts"})
        EXPECT_NE(parseQivcolCommandLine(std::vector<std::string>{option, "x"}).error, "") << option;
}

// One command line of qivview, with either the refusal it gets or the request it is read into. The
// loop compares the request only for rows whose refusal is empty.
struct ViewCase {
    std::vector<std::string> args;
    std::string refused;  // the refusal's line, or empty
    // Four flags in a row, again filled by position: help, plain, json, html.
    bool help, plain, json, html;
    view::ViewRequest::Colour colour;
    std::string into;
    std::vector<std::string> operands;
};

TEST(CommandLine, QivviewReadsItsOptionsIntoItsRequest) {
    using Colour = view::ViewRequest::Colour;
    // Some rows keep things apart that are easily run together. With x and --help both given, help
    // is set and x is still kept as an operand. --into=web alone is accepted and leaves html
    // false, so the parser neither demands --html nor turns it on. A lone - is an operand, and so
    // is --json once -- has gone before it.
    const ViewCase cases[] = {
        {{"LOGNOW.TXT", "BAR.TXT"}, "", false, false, false, false, Colour::Auto, "", {"LOGNOW.TXT", "BAR.TXT"}},
        {{"roster", "--json"}, "", false, false, true, false, Colour::Auto, "", {"roster"}},  // options anywhere
        {{"--plain", "-", "--", "--json"}, "", false, true, false, false, Colour::Auto, "", {"-", "--json"}},
        {{"--colour", "never", "x"}, "", false, false, false, false, Colour::Never, "", {"x"}},
        {{"--color=always", "x"}, "", false, false, false, false, Colour::Always, "", {"x"}},
        {{"--html", "--into", "web", "game"}, "", false, false, false, true, Colour::Auto, "web", {"game"}},
        {{"--into=web"}, "", false, false, false, false, Colour::Auto, "web", {}},
        {{"x", "--help"}, "", true, false, false, false, Colour::Auto, "", {"x"}},
        {{"--into"}, "--into names the directory for the web pages", false, false, false, false, Colour::Auto, "", {}},
        {{"--into="}, "--into names the directory for the web pages", false, false, false, false, Colour::Auto, "", {}},
        {{"--colour=grey"}, "--colour is auto, always or never, not grey", false, false, false, false, Colour::Auto, "", {}},
        {{"--wied"}, "unknown option --wied; did you mean --wide?", false, false, false, false, Colour::Auto, "", {}},
        {{"--x"}, "unknown option --x", false, false, false, false, Colour::Auto, "", {}},
    };
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const view::ViewCommandLine cl = view::parseQivviewCommandLine(c.args);
        // Compared for every row: an accepted command line must give an empty line here.
        EXPECT_EQ(cl.refused.line(), c.refused);
        // In a refused row the fields after the refusal only fill the places, so they are not
        // compared.
        if (!c.refused.empty()) continue;
        EXPECT_EQ(cl.help, c.help);
        EXPECT_EQ(cl.request.plain, c.plain);
        EXPECT_EQ(cl.request.json, c.json);
        EXPECT_EQ(cl.request.html, c.html);
        EXPECT_EQ(cl.request.colour, c.colour);
        EXPECT_EQ(cl.request.into, c.into);
        EXPECT_EQ(cl.request.operands, c.operands);
    }
}

// One run of a real program. How strictly err is compared depends on exitCode, as checkProgram
// decides: a part for 64, the whole text for anything else.
struct ProgramCase {
    std::vector<std::string> args;
    int exitCode;
    std::string err;  // standard error, whole; or for a refusal a part of its one line
    // An empty string is found in any output, so a row that leaves this empty says nothing about
    // standard output, except that checkProgram wants none at all after a refusal.
    std::string out;  // a part of standard output
};

// A refused command line must not touch the game: the files before and
// after are compared byte for byte, and the refusal is one line.
void checkProgram(const std::string& program, const ProgramCase& c) {
    SCOPED_TRACE(program + " " + ::testing::PrintToString(c.args));
    // Every case gets a directory of its own, so a run that deletes or rewrites files cannot
    // change what the next case starts from.
    TempGameDir t;
    sample::writeSampleWorld(t.dir());
    // Taken after the sample world is written and before the program starts; in any other order
    // the comparison at the end would count the sample files as the program's doing.
    const auto before = filesOf(t.dir());
    const ProcessResult r = test::runProgram(program, c.args, t.path(), kClock);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    if (c.exitCode == 64) {
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        // The first newline must also be the last character, which rules out a second line as well
        // as a line left without its end. That something was written at all follows from the check
        // above, as each row with 64 names a text to be found.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    } else {
        EXPECT_EQ(r.err, c.err);
    }
    // Whether the game must be untouched is read from the row, not from the run: a refusal, a help
    // text (the row's out begins with Usage) or a version (its out holds "(QIV"). Any other row
    // must change at least one file. A new row for an option that only shows something would
    // therefore fail in the else branch unless this condition learns of it.
    if (c.exitCode == 64 || c.out.starts_with("Usage") || c.out.find("(QIV") != std::string::npos)
        EXPECT_EQ(filesOf(t.dir()), before);
    else
        EXPECT_NE(filesOf(t.dir()), before) << "the work was done";
}

// A row with 64 expects the refusal, a row with 0 expects the work or the text asked for, all
// through checkProgram.
TEST(CommandLine, QivvarnRefusesWhatItDoesNotTakeAndTouchesNothing) {
    // The row with --help and --bogus shows that an unknown option is refused even after a valid
    // --help. The version is written out as 5.1 here and in qivcol's table, whereas the table of
    // habits takes it from kProgramVersion, so a new version number has to be entered in both by
    // hand.
    const ProgramCase cases[] = {
        {{"--bogus"}, 64, "qivvarn: unknown option --bogus; usage: qivvarn ", ""},
        {{"--export-text"}, 64, "unknown option --export-text", ""},
        {{"-"}, 64, "unknown option -", ""},
        {{"--help", "--bogus"}, 64, "unknown option --bogus", ""},
        {{"*", "PLAYER.DAT"}, 64, "qivvarn takes one parameter; quote it: qivvarn '*'", ""},
        {{"!", "--log", "/dev/null", "now"}, 64, "qivvarn takes one parameter", ""},
        {{"--log"}, 64, "--log needs a file", ""},
        {{"--into", "/tmp/x"}, 64, "--into goes with --dry-run", ""},
        {{"--version", "!"}, 64, "take no parameter", ""},
        {{"--config", "show"}, 64, "--config takes nothing (to show the switches) or set KEY=on|off ..., not show; usage:", ""},
        {{"--help"}, 0, "", "Usage: qivvarn "},
        {{"-h"}, 0, "", "Usage: qivvarn "},
        {{"/?"}, 0, "", "Usage: qivvarn "},
        {{"--version"}, 0, "", "qivvarn (QIV VARN) 5.1\n"},
        {{}, 0, "", "Done!"},
        {{"tonight"}, 0, "", "Done!"},
        {{"*"}, 0, "", "Deleted "},
        {{"/"}, 0, "", "Deleted "},
        {{"!"}, 0, "", "Done!"},
    };
    for (const ProgramCase& c : cases) checkProgram(test::qivvarnPath(), c);
}

TEST(CommandLine, QivcolRefusesWhatItDoesNotTakeAndTouchesNothing) {
    // An empty path means the program was not built; the test then counts as skipped, not as
    // failed.
    if (test::qivcolPath().empty()) GTEST_SKIP() << "qivcol is not built";
    // --log is refused here as unknown although qivvarn takes it. The rows with 0 that do work all
    // look for the arrow in the output, and checkProgram makes sure that files changed too.
    const ProgramCase cases[] = {
        {{"--bogus"}, 64, "qivcol: unknown option --bogus; usage: qivcol ", ""},
        {{"--log", "x"}, 64, "unknown option --log", ""},
        {{"*", "PLAYER.DAT"}, 64, "qivcol takes one parameter; quote it: qivcol '*'", ""},
        {{"--version", "x"}, 64, "qivcol: --help and --version take no parameter and no other option;", ""},
        {{"--help"}, 0, "", "Usage: qivcol "},
        {{"/?"}, 0, "", "Usage: qivcol "},
        {{"--version"}, 0, "", "qivcol (QIV COL) 5.1, the colouring of QIVCOL version two\n"},
        {{}, 0, "", " -> "},
        {{"*"}, 0, "", " -> "},
        {{"#"}, 0, "", " -> "},
        {{"@"}, 0, "", " -> "},
    };
    for (const ProgramCase& c : cases) checkProgram(test::qivcolPath(), c);
}

// Like ProgramCase, but each row names its own program, and err is always a part of standard
// error, with the empty string meaning that nothing may be written there.
struct HabitCase {
    std::string program;
    std::vector<std::string> args;
    int exitCode;
    std::string out;   // a part of standard output
    std::string err;   // a part of standard error ("" for none at all)
    // A leading slash decides: web/index.html is looked for under the run's own game directory, a
    // path that begins with a slash is used as it stands.
    std::string made;  // a file the run must leave in the game directory (or, absolute, outside it)
};

// The four programs read their command lines alike: -- ends the options,
// every option with a value takes it as --opt VALUE and as --opt=VALUE,
// --version names the package's version first, and a name a slip away from
// one of the program's own is answered with that name.
TEST(CommandLine, TheFourProgramsReadTheirCommandLinesAlike) {
    const std::string varn = test::qivvarnPath(), col = test::qivcolPath(), view = QIV_QIVVIEW_PATH,
                      sample = std::string(QIV_BINARY_DIR) + "/qivvarn-sample", version = kProgramVersion;
    // The night log and a dry run's copy lie outside the game.
    const std::string outside = makeTempDirectory("qivhabits-");
    // The directory outside is shared by all rows, so each row that writes there has its own name
    // (night.log and night2.log, after and after2); otherwise a file left by one row would satisfy
    // the next. Numbers are judged by value: 1e10 is 10000000000 and is refused as above 10000000,
    // and inf as above any limit, while a word such as many gets the message about the lower
    // limit.
    const HabitCase cases[] = {
        // -- ends the options
        {varn, {"--", "*"}, 0, "Deleted ", "", ""},
        {col, {"--", "#"}, 0, " -> ", "", ""},
        {view, {"--", "--plain"}, 2, "", "qivview: --plain not found\n", ""},
        {view, {"--plain", "--", "GOODSAY.DAT"}, 0, "", "", ""},
        {sample, {"--", "--maxed"}, 0, "", "", "--maxed/PLAYER.DAT"},
        // --opt VALUE and --opt=VALUE
        {varn, {"--log", outside + "/night.log"}, 0, "Done!", "", outside + "/night.log"},
        {varn, {"--log=" + outside + "/night2.log"}, 0, "Done!", "", outside + "/night2.log"},
        {col, {"--dry-run", "--into", outside + "/after"}, 0, "", "", outside + "/after/PLAYER.DAT"},
        {col, {"--dry-run", "--into=" + outside + "/after2"}, 0, "", "", outside + "/after2/PLAYER.DAT"},
        {view, {"--colour", "always", "GOODSAY.DAT"}, 0, "\x1b[", "", ""},
        {view, {"--color=always", "GOODSAY.DAT"}, 0, "\x1b[", "", ""},
        {view, {"--into", "web", "game"}, 0, "", "", "web/index.html"},
        {view, {"--into=web", "game"}, 0, "", "", "web/index.html"},
        {view, {"--colour", "sometimes", "GOODSAY.DAT"}, 64, "", "--colour is auto, always or never, not sometimes (qivview --help tells more)\n", ""},
        {sample, {"--maxed", "--bar-lines", "3", "--news-bytes", "100", "big"}, 0, "", "", "big/DARKBAR.TXT"},
        {sample, {"--maxed", "--bar-lines=3", "--news-bytes=100", "big"}, 0, "", "", "big/DARKBAR.TXT"},
        {sample, {"--maxed", "--bar-lines=many", "big"}, 64, "", "--bar-lines takes a number of at least 0, not many (qivvarn-sample --help tells more)\n", ""},
        {sample, {"--maxed", "--bar-lines", "1e10", "big"}, 64, "", "--bar-lines takes a number of at most 10000000, not 1e10 (qivvarn-sample --help tells more)\n", ""},
        {sample, {"--maxed", "--news-bytes", "inf", "big"}, 64, "", "--news-bytes takes a number of at most 1099511627776, not inf (qivvarn-sample --help tells more)\n", ""},
        {sample, {"--maxed", "--mail-commands", "5", "big"}, 64, "", "--mail-commands takes a number of at most 1, not 5 (qivvarn-sample --help tells more)\n", ""},
        // --version: the package's version first
        {varn, {"--version"}, 0, "qivvarn (QIV VARN) " + version + "\n", "", ""},
        {col, {"--version"}, 0, "qivcol (QIV COL) " + version + ", the colouring of QIVCOL version two\n", "", ""},
        {view, {"--version"}, 0, "qivview (QIV VARN) " + version + "\n", "", ""},
        {sample, {"--version"}, 0, "qivvarn-sample (QIV VARN) " + version + "\n", "", ""},
        {sample, {"--help"}, 0, "Usage: qivvarn-sample [--force] DIR\n", "", ""},
        {sample, {"/?"}, 0, "Usage: qivvarn-sample [--force] DIR\n", "", ""},
        // a slip of the keyboard
        {varn, {"--dryrun"}, 64, "", "qivvarn: unknown option --dryrun; did you mean --dry-run? (qivvarn --help tells more)\n", ""},
        {varn, {"--export-text"}, 64, "", "qivvarn: unknown option --export-text; did you mean --export-texts?", ""},
        {varn, {"--lgo=x"}, 64, "", "qivvarn: unknown option --lgo=x; did you mean --log?", ""},
        {col, {"--hepl"}, 64, "", "qivcol: unknown option --hepl; did you mean --help? (qivcol --help tells more)\n", ""},
        {view, {"--jsno", "roster"}, 64, "", "qivview: unknown option --jsno; did you mean --json? (qivview --help tells more)\n", ""},
        {view, {"--colur=never", "roster"}, 64, "", "qivview: unknown option --colur=never; did you mean --colour? (qivview --help tells more)\n", ""},
        {view, {"rostr"}, 2, "", "qivview: rostr not found; did you mean qivview roster?\n", ""},
        {view, {"mial", "0"}, 2, "", "qivview: mial not found; did you mean qivview mail?\n", ""},
        {view, {"--bogus"}, 64, "", "qivview: unknown option --bogus (qivview --help tells more)\n", ""},
        {sample, {"--maxd", "big"}, 64, "", "qivvarn-sample: unknown option --maxd; did you mean --maxed? (qivvarn-sample --help tells more)\n", ""},
        // the word after --config
        {varn, {"--config", "sett", "taxes=off"}, 64, "",
         "qivvarn: --config takes nothing (to show the switches) or set KEY=on|off ..., not sett; did you mean --config "
         "set? (qivvarn --help tells more)\n",
         ""},
        {varn, {"--config", "set", "taxes=off"}, 0, "taxes", "", "QIVVARN.CFG"},
        // the way after --recover
        {varn, {"--recover=undoo"}, 64, "",
         "qivvarn: --recover takes undo or discard, not undoo; did you mean --recover=undo? (qivvarn --help tells more)\n",
         ""},
        {varn, {"--recover", "dicsard"}, 64, "", "did you mean --recover=discard?", ""},
    };
    for (const HabitCase& c : cases) {
        // Only qivcol's rows are passed over, where the test of qivcol alone is skipped whole: the
        // other programs are still checked.
        if (c.program.empty()) continue;  // qivcol not built
        SCOPED_TRACE(c.program + " " + ::testing::PrintToString(c.args));
        TempGameDir t;
        sample::writeSampleWorld(t.dir());
        ::mkdir((t.path() + "/web").c_str(), 0755);  // for qivview's web pages, of the game beside them
        ::mkdir((t.path() + "/game").c_str(), 0755);
        // The rows with the operand game need a world one level below the directory the program
        // runs in. The world written above serves the rows that work on that directory itself.
        sample::writeSampleWorld(GameDir(t.path() + "/game"));
        const ProcessResult r = test::runProgram(c.program, c.args, t.path(), kClock);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        // The empty case needs its own branch: a search for an empty string succeeds in any text,
        // so the check below would let unexpected messages pass.
        if (c.err.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        }
        struct stat st;
        if (!c.made.empty()) {
            // Only the result of the call matters, that the path exists; st is there because stat
            // needs a place to write to. The joined path is a temporary string, which lives until
            // the call has returned.
            EXPECT_EQ(::stat((c.made.starts_with('/') ? c.made : t.path() + "/" + c.made).c_str(), &st), 0) << c.made;
        }
    }
    // No TempGameDir owns this directory, so it is removed by hand, after the last row that uses
    // it. The loop holds only EXPECT checks, which do not leave the function; an ASSERT there
    // would return on failure and leave the directory behind.
    removeTree(outside);
}

// --help is made from the tables: every switch, every variable, every code.
TEST(CommandLine, QivvarnHelpListsTheSwitchesTheEnvironmentAndTheExitCodes) {
    TempGameDir t;
    const ProcessResult r = test::runProgram(test::qivvarnPath(), {"--help"}, t.path());
    // Stops here on a failed run, as otherwise every search below would report a failure of its
    // own.
    ASSERT_EQ(r.exitCode, 0);
    // The space after the key keeps a longer key that merely begins with this one from counting as
    // it.
    for (const SwitchRow& row : kSwitches) EXPECT_NE(r.out.find(std::string(row.key) + " "), std::string::npos) << row.key;
    for (const char* v : {"QIV_CLOCK", "QIV_TRACE", "QIV_TEXTS", "QIV_LOG", "NO_COLOR", "--dry-run", "--into DIR",
                          "--log FILE", "--config", "--export-texts"})
        EXPECT_NE(r.out.find(v), std::string::npos) << v;
    // Each code is looked for at the start of a line, after two spaces and with a space behind it,
    // so the 1 of 64's neighbours or of a longer number such as 101 is not taken for the row of
    // code 1.
    for (const char* code : {"\n  0 ", "\n  1 ", "\n  2 ", "\n  64 ", "\n  75 ", "\n  78 ", "\n  other "})
        EXPECT_NE(r.out.find(code), std::string::npos) << code;
    // Walks the text line by line: at is where a line starts and next is its newline, so next - at
    // is the length without the newline. A line of 80 bytes passes and one of 81 fails.
    for (std::size_t at = 0, next; at < r.out.size(); at = next + 1) {
        next = r.out.find('\n', at);
        EXPECT_LE(next - at, 80u) << r.out.substr(at, next - at);
    }
}

// Outside input in a report on standard error (an argument, a variable)
// reaches a terminal escaped, never as a command.
TEST(CommandLine, ControlBytesFromOutsideAreEscapedOnStandardError) {
    TempGameDir t;
    sample::writeSampleWorld(t.dir());
    const std::string sample = std::string(QIV_BINARY_DIR) + "/qivvarn-sample";
    // Holds an escape, a bell and a carriage return between plain characters, so the check can
    // look for both the escaped form and the raw bytes.
    const std::string bell = "x\x1b]0;title\x07\r";
    // Each run brings the text in by another way: as an option's name in qivvarn and qivcol, as an
    // operand in qivview, as the value of a numeric option in the sample writer, and as a key
    // after --config set.
    const std::pair<std::string, std::vector<std::string>> runs[] = {
        {test::qivvarnPath(), {"--" + bell}}, {test::qivcolPath(), {"--" + bell}}, {QIV_QIVVIEW_PATH, {bell}},
        {sample, {"--maxed", "--bar-lines", bell, "dir"}}, {test::qivvarnPath(), {"--config", "set", bell + "=on"}}};
    for (const auto& [program, args] : runs) {
        SCOPED_TRACE(program + " " + args.back());
        const ProcessResult r = test::runProgram(program, args, t.path());
        // Only a failure is asked for, not a certain code, because the programs differ: the table
        // of habits has 2 for a name qivview does not find and 64 for a refused option.
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.err.find("x\\x1b]0;title\\x07\\r"), std::string::npos) << r.err;
        // The newline is left out of this set because the report itself ends with one.
        EXPECT_EQ(r.err.find_first_of("\x1b\x07\r"), std::string::npos) << r.err;
    }
}

// Output that is the product (a view, the switches, the texts) and does
// not reach its file (a full disk, standard output closed) is a failure
// with 101, never exit 0 on a cut file.
TEST(CommandLine, OutputThatCannotBeWrittenEndsWithAWriteFault) {
    TempGameDir t;
    sample::writeSampleWorld(t.dir());
    // The arguments are one string, not a list, because they become part of a shell command and
    // the shell splits them into words.
    const std::pair<std::string, std::string> programs[] = {
        {QIV_QIVVIEW_PATH, "--no-pager roster --json"}, {test::qivvarnPath(), "--config"}, {test::qivvarnPath(), "--export-texts"}};
    for (const auto& [program, args] : programs) {
        // Two ways for output to fail: /dev/full can be opened but refuses each write for lack of
        // space, and >&- starts the program with descriptor 1 closed.
        for (const char* output : {"> /dev/full", ">&-"}) {
            SCOPED_TRACE(args + " " + output);
            // A shell is needed for the redirection, and exec puts the program in its place, so
            // the exit code is the program's own. The path travels in the variable P and is
            // expanded in quotes, which keeps a path with spaces in one piece.
            const ProcessResult r =
                test::runProgram("/bin/sh", {"-c", "exec \"$P\" " + args + " " + output}, t.path(), {{"P", program}});
            // The same number is wanted for both outputs, although a closed descriptor's own
            // error, EBADF, has 103 in the table of DOS numbers.
            EXPECT_EQ(r.exitCode, 101);
            // The report has to say which output failed, and here there is no file name to give.
            EXPECT_NE(r.err.find("standard output"), std::string::npos) << r.err;
        }
    }
}

}  // namespace
}  // namespace qiv
