// Long output on a terminal goes through a pager, as git and man do: only
// on a terminal, $PAGER first, else less -R with LESS=FRX.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <unistd.h>

#include "platform/os/pager.hpp"
#include "programs/qivview.hpp"
#include "tests/support/fixture.hpp"

namespace qiv {
namespace {

TEST(QivviewPager, IsChosenOnlyForATerminal) {
    view::ViewRequest shown;
    view::ViewRequest noPager;
    noPager.pager = false;
    view::ViewRequest pages;
    pages.into = "/var/www/varn";
    struct Case {
        const view::ViewRequest* request;
        bool terminal;
        const char* pagerVariable;
        bool lessThere;
        const char* pager;
    };
    const Case cases[] = {
        {&shown, true, nullptr, true, "less -R"},
        {&shown, true, "most", true, "most"},
        {&shown, true, "", true, ""},       // PAGER= turns it off, as for git
        {&shown, true, "cat", true, ""},
        {&shown, true, nullptr, false, ""},  // no less: straight to the terminal
        {&shown, false, "most", true, ""},   // a pipe or a file: never
        {&noPager, true, "most", true, ""},
        {&pages, true, "most", true, ""},    // --into writes pages, shows nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(view::pagerCommand(*c.request, c.terminal, c.pagerVariable, c.lessThere), c.pager)
            << c.terminal << " " << (c.pagerVariable ? c.pagerVariable : "(unset)") << " " << c.lessThere;
    EXPECT_FALSE(view::parseQivviewCommandLine(std::vector<std::string>{"--no-pager", "LOGNOW.TXT"}).request.pager);
}

// The built qivview on a real terminal (a tmux pane) and off one. The pager
// stands in for less: it notes how it was started and passes the text on.
class QivviewOnATerminal : public ::testing::Test {
protected:
    void SetUp() override {
        tmux_ = onPath("tmux");
        if (!tmux_) GTEST_SKIP() << "tmux is not installed";
        root_ = temp_.path();
        makeDirectory(root_ + "/bin");
        sample::writeText(temp_.dir(), "LOGNOW.TXT", {"`2The news"});
        // A stand-in for less on PATH.
        GameDir bin(root_ + "/bin");
        sample::writeBytes(bin, "less", "#!/bin/sh\necho \"less $* LESS=$LESS\" > " + root_ + "/paged\ncat\n");
        ASSERT_EQ(::chmod((root_ + "/bin/less").c_str(), 0755), 0);
        // One idle pane keeps the tmux server up between the runs: a server
        // whose last pane has just ended may still take the next client and
        // then go away with it.
        const test::ProcessResult idle = test::runProgram(
            "/bin/sh", {"-c", "tmux -S " + root_ + "/tmux -f /dev/null new-session -d -s idle 'sleep 600'"}, root_);
        ASSERT_EQ(idle.exitCode, 0) << idle.err;
    }
    void TearDown() override {
        if (tmux_) test::runProgram("/bin/sh", {"-c", "tmux -S " + root_ + "/tmux kill-server 2>/dev/null"}, root_);
    }

    // Runs `command` in a tmux pane of its own and waits until it is done;
    // returns what the pager noted, or "" when no pager ran.
    std::string inPane(const std::string& command) {
        GameDir dir(root_);
        for (const char* f : {"paged", "done"})
            if (dir.exists(f)) dir.remove(f);
        const std::string line = "cd " + root_ + " && env -u LESS PATH=" + root_ + "/bin:/usr/bin:/bin " + command +
                                 "; touch " + root_ + "/done";
        const test::ProcessResult started = test::runProgram(
            "/bin/sh", {"-c", "tmux -S " + root_ + "/tmux new-session -d -x 80 -y 24 \"$0\"", line}, root_);
        EXPECT_EQ(started.exitCode, 0) << started.err;
        for (int i = 0; i < 1500 && !dir.exists("done"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(dir.exists("done")) << command;
        return dir.exists("paged") ? readWholeFile(dir, "paged") : std::string();
    }

    test::TempGameDir temp_;
    std::string root_;
    bool tmux_ = false;
};

TEST_F(QivviewOnATerminal, OutputGoesThroughThePagerOnlyThere) {
    const std::string qivview = QIV_QIVVIEW_PATH;
    EXPECT_EQ(inPane(qivview + " LOGNOW.TXT"), "less -R LESS=FRX\n");
    EXPECT_EQ(inPane("PAGER='echo mine > paged; cat' " + qivview + " LOGNOW.TXT"), "mine\n");
    EXPECT_EQ(inPane("LESS=S " + qivview + " LOGNOW.TXT"), "less -R LESS=S\n") << "the sysop's LESS is kept";
    EXPECT_EQ(inPane(qivview + " --no-pager LOGNOW.TXT"), "");
    EXPECT_EQ(inPane(qivview + " LOGNOW.TXT | cat"), "") << "into a pipe: no pager";

    // What the pager is given is what the terminal would have got.
    const std::string passed = inPane("PAGER='cat > seen; echo > paged' " + qivview + " LOGNOW.TXT");
    EXPECT_NE(passed, "");
    EXPECT_NE(readWholeFile(temp_.dir(), "seen").find("The news"), std::string::npos);
}

}  // namespace
}  // namespace qiv
