// On a terminal, every way out of qivvarn and qivcol hands the terminal back
// with its own colours: the last thing written is ESC[0m, after a normal
// end, a refusal, a failure and a terminating signal alike. The programs
// run under a pseudo-terminal here, as a sysop types them.
#include <regex>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "platform/store/dir_lock.hpp"
#include "tests/support/fixture.hpp"

namespace qiv {
namespace {

using test::TempGameDir;

constexpr std::string_view kReset = "\x1b[0m";

struct TerminalRun {
    std::string out;
    int exitCode = -1;
    int signal = 0;
};

// Runs `program` on a fresh pseudo-terminal in `cwd`. With `signal`, it is
// sent once the output holds `signalAfter`.
TerminalRun runOnTerminal(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                          int signal = 0, std::string_view signalAfter = {}) {
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::unsetenv("NO_COLOR");
        ::setenv("QIV_CLOCK", "2026-12-22 03:15:42.17", 1);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    TerminalRun r;
    bool sent = false;
    char buf[4096];
    for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) {
        r.out.append(buf, static_cast<std::size_t>(n));
        if (signal != 0 && !sent && r.out.find(signalAfter) != std::string::npos) {
            ::kill(pid, signal);
            sent = true;
        }
    }
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    return r;
}

// The last SGR sequence (ESC [ ... m) in `out`: the colours the terminal is
// left with. What follows it (the one-line report on standard error) is
// written in those colours.
std::string lastColourSequence(const std::string& out) {
    std::string last;
    for (std::size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
        const std::size_t end = out.find_first_not_of("0123456789;", at + 2);
        if (end != std::string::npos && out[end] == 'm') last = out.substr(at, end + 1 - at);
    }
    return last;
}

struct Way {
    const char* what;
    std::function<void(TempGameDir&)> prepare;
    std::vector<std::string> args;
    int exitCode;
    int signal = 0;
    const char* signalAfter = "";
};

void checkWays(const std::string& program, const std::vector<Way>& ways) {
    for (const Way& w : ways) {
        SCOPED_TRACE(std::string(program) + ": " + w.what);
        TempGameDir t;
        w.prepare(t);
        const TerminalRun r = runOnTerminal(program, w.args, t.path(), w.signal, w.signalAfter);
        // A stop signal ends the run with 128 + its number, the lock
        // released and nothing saved.
        if (w.signal != 0) {
            EXPECT_EQ(r.exitCode, 128 + w.signal) << r.out;
            EXPECT_FALSE(t.exists("QIVVARN.LCK"));
            EXPECT_FALSE(t.exists("VARNTIME.QIV") || t.exists("QIVTIME.DAT")) << "the day was not used up";
            // Its line starts a line of its own, after a text left open too.
            const std::size_t at = r.out.find(": stopped by ");
            ASSERT_NE(at, std::string::npos) << r.out;
            const std::string before = std::regex_replace(
                r.out.substr(0, r.out.rfind(program.substr(program.rfind('/') + 1), at)), std::regex("(\x1b\\[[0-9;]*m)+$"),
                "");
            EXPECT_TRUE(before.ends_with("\n")) << r.out;
        } else {
            EXPECT_EQ(r.exitCode, w.exitCode) << r.out;
        }
        ASSERT_NE(r.out.find("\x1b[0;"), std::string::npos) << "it wrote colour: " << r.out;
        EXPECT_EQ(lastColourSequence(r.out), kReset) << r.out.substr(r.out.size() > 160 ? r.out.size() - 160 : 0);
    }
}

void sampleWorld(TempGameDir& t) { sample::writeSampleWorld(t.dir()); }

TEST(Terminal, EveryWayOutOfQivvarnEndsWithTheTerminalsOwnColours) {
    const std::vector<Way> ways{
        {"a whole night", sampleWorld, {}, 0},
        {"VARN's day counter has not moved",
         [](TempGameDir& t) {
             sampleWorld(t);
             sample::writeBytes(t.dir(), "VARNTIME.QIV", t.read("TIME.DAT"));
         },
         {}, 0},
        {"already run today",
         [](TempGameDir& t) {
             sampleWorld(t);
             t.dir().remove("TIME.DAT");
             sample::writeBytes(t.dir(), "QIVTIME.DAT", std::string("\xEA\x07\x0C\x00\x16\x00", 6));
         },
         {}, 2},
        {"no PLAYER.DAT", [](TempGameDir&) {}, {}, 1},
        {"a failed file operation",
         [](TempGameDir& t) {
             sampleWorld(t);
             t.dir().remove("LENEMY.DAT");
         },
         {}, 2},
        {"a terminating signal in the pause after the title", sampleWorld, {}, 0, SIGTERM, "QIV VARN "},
        {"an interrupt in the pause after the title", sampleWorld, {"!"}, 0, SIGINT, "QIV VARN "},
        {"a hang-up while the progress text stands",
         [](TempGameDir& t) { sample::writeMaxedWorld(t.dir()); }, {}, 0, SIGHUP, "Checking NPC's]"},
    };
    checkWays(test::qivvarnPath(), ways);
}

TEST(Terminal, EveryWayOutOfQivcolEndsWithTheTerminalsOwnColours) {
    if (test::qivcolPath().empty()) GTEST_SKIP() << "qivcol is not built";
    const std::vector<Way> ways{
        {"names coloured", sampleWorld, {}, 0},
        {"no PLAYER.DAT", [](TempGameDir&) {}, {"/"}, 2},
        {"a terminating signal in the pause after the title", sampleWorld, {"@"}, 0, SIGTERM, "QIV COL 2 "},
    };
    checkWays(test::qivcolPath(), ways);
}

// A run that is refused before it writes anything leaves no colour behind.
TEST(Terminal, ARunRefusedBeforeItsConsoleWritesNoColour) {
    TempGameDir t;
    sampleWorld(t);
    GameDir holder(t.path());
    const std::optional<DirectoryLock> held = DirectoryLock::acquire(holder);
    ASSERT_TRUE(held.has_value());
    std::vector<std::pair<std::string, std::vector<std::string>>> runs{{test::qivvarnPath(), {}},
                                                                       {test::qivvarnPath(), {"--bogus"}}};
    if (!test::qivcolPath().empty()) runs.push_back({test::qivcolPath(), {}});
    for (const auto& [program, args] : runs) {
        const TerminalRun r = runOnTerminal(program, args, t.path());
        EXPECT_NE(r.exitCode, 0);
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << program << ": " << r.out;
    }
}

}  // namespace
}  // namespace qiv
