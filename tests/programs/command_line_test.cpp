// The command lines of qivvarn and qivcol: what each takes, and that a
// command line either program does not take ends with exit code 64, one
// line on standard error and a game directory left byte for byte as it was.
#include <gtest/gtest.h>

#include <map>

#include "core/tables/switches.hpp"
#include "programs/command_line.hpp"
#include "tests/support/fixture.hpp"

namespace qiv {
namespace {

using Action = CommandLine::Action;
using test::ProcessResult;
using test::TempGameDir;

const std::vector<std::pair<std::string, std::string>> kClock{{"QIV_CLOCK", "2026-12-22 03:15:42.17"}};

std::map<std::string, std::string> filesOf(const GameDir& dir) {
    std::map<std::string, std::string> files;
    for (const std::string& name : listDirectory(dir)) files[name] = readWholeFile(dir, name);
    return files;
}

struct ParseCase {
    std::vector<std::string> args;
    Action action;
    std::string parameter, intoDir, logFile;
    bool dryRun;
    std::vector<std::string> assignments;
};

TEST(CommandLine, QivvarnCarriesItsOptions) {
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
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const CommandLine cl = parseQivvarnCommandLine(c.args);
        EXPECT_EQ(cl.error, "");
        EXPECT_EQ(cl.action, c.action);
        EXPECT_EQ(cl.parameter, c.parameter);
        EXPECT_EQ(cl.dryRun, c.dryRun);
        EXPECT_EQ(cl.intoDir, c.intoDir);
        EXPECT_EQ(cl.logFile, c.logFile);
        EXPECT_EQ(cl.assignments, c.assignments);
    }
}

TEST(CommandLine, QivcolTakesTheDryRunButNoNightOptions) {
    const CommandLine dry = parseQivcolCommandLine(std::vector<std::string>{"--dry-run", "--into", "d", "#"});
    EXPECT_EQ(dry.error, "");
    EXPECT_TRUE(dry.dryRun);
    EXPECT_EQ(dry.intoDir, "d");
    EXPECT_EQ(dry.parameter, "#");
    for (const char* option : {"--log", "--config", "--export-texts"})
        EXPECT_NE(parseQivcolCommandLine(std::vector<std::string>{option, "x"}).error, "") << option;
}

struct ProgramCase {
    std::vector<std::string> args;
    int exitCode;
    std::string err;  // standard error, whole; or for a refusal a part of its one line
    std::string out;  // a part of standard output
};

// A refused command line must not touch the game: the files before and
// after are compared byte for byte, and the refusal is one line.
void checkProgram(const std::string& program, const ProgramCase& c) {
    SCOPED_TRACE(program + " " + ::testing::PrintToString(c.args));
    TempGameDir t;
    sample::writeSampleWorld(t.dir());
    const auto before = filesOf(t.dir());
    const ProcessResult r = test::runProgram(program, c.args, t.path(), kClock);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    if (c.exitCode == 64) {
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    } else {
        EXPECT_EQ(r.err, c.err);
    }
    if (c.exitCode == 64 || c.out.starts_with("Usage") || c.out.find("(QIV") != std::string::npos)
        EXPECT_EQ(filesOf(t.dir()), before);
    else
        EXPECT_NE(filesOf(t.dir()), before) << "the work was done";
}

TEST(CommandLine, QivvarnRefusesWhatItDoesNotTakeAndTouchesNothing) {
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
        {{"--config", "show"}, 64, "take no parameter", ""},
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
    if (test::qivcolPath().empty()) GTEST_SKIP() << "qivcol is not built";
    const ProgramCase cases[] = {
        {{"--hepl"}, 64, "qivcol: unknown option --hepl; usage: qivcol ", ""},
        {{"--log", "x"}, 64, "unknown option --log", ""},
        {{"*", "PLAYER.DAT"}, 64, "qivcol takes one parameter; quote it: qivcol '*'", ""},
        {{"--help"}, 0, "", "Usage: qivcol "},
        {{"/?"}, 0, "", "Usage: qivcol "},
        {{"--version"}, 0, "", "qivcol (QIV COL) 2\n"},
        {{}, 0, "", " -> "},
        {{"*"}, 0, "", " -> "},
        {{"#"}, 0, "", " -> "},
        {{"@"}, 0, "", " -> "},
    };
    for (const ProgramCase& c : cases) checkProgram(test::qivcolPath(), c);
}

// --help is made from the tables: every switch, every variable, every code.
TEST(CommandLine, QivvarnHelpListsTheSwitchesTheEnvironmentAndTheExitCodes) {
    TempGameDir t;
    const ProcessResult r = test::runProgram(test::qivvarnPath(), {"--help"}, t.path());
    ASSERT_EQ(r.exitCode, 0);
    for (const SwitchRow& row : kSwitches) EXPECT_NE(r.out.find(std::string(row.key) + " "), std::string::npos) << row.key;
    for (const char* v : {"QIV_CLOCK", "QIV_TRACE", "QIV_TEXTS", "QIV_LOG", "NO_COLOR", "--dry-run", "--into DIR",
                          "--log FILE", "--config", "--export-texts"})
        EXPECT_NE(r.out.find(v), std::string::npos) << v;
    for (const char* code : {"\n  0 ", "\n  1 ", "\n  2 ", "\n  64 ", "\n  75 ", "\n  78 ", "\n  other "})
        EXPECT_NE(r.out.find(code), std::string::npos) << code;
    for (std::size_t at = 0, next; at < r.out.size(); at = next + 1) {
        next = r.out.find('\n', at);
        EXPECT_LE(next - at, 80u) << r.out.substr(at, next - at);
    }
}

}  // namespace
}  // namespace qiv
