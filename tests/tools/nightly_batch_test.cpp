// The packaged nightly batch, run as the sysop's cron or systemd would run
// it, on a sample game whose VARN is imitated by the packaged between-nights:
// it must end with a failed night's exit code, never hide one behind 0.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

#include "tests/support/fixture.hpp"

namespace qiv {
namespace {

class NightlyBatch : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = temp_.path();
        for (const char* dir : {"/logs", "/web", "/bin"}) makeDirectory(root_ + dir);
        ASSERT_EQ(test::runProgram(test::samplePath(), {root_ + "/varn"}, root_).exitCode, 0);
        link(test::qivvarnPath(), "qivvarn");
        link(QIV_QIVVIEW_PATH, "qivview");
    }

    void link(const std::string& program, const std::string& name) {
        ASSERT_EQ(::symlink(program.c_str(), (root_ + "/bin/" + name).c_str()), 0);
    }

    // One run of the batch; `maintenance` stands for VARN's own.
    test::ProcessResult night(const std::string& maintenance) {
        const std::string examples = std::string(QIV_SOURCE_DIR) + "/doc/examples/";
        return test::runProgram("/bin/sh", {examples + "nightly"}, root_,
                                {{"VARN_GAME", root_ + "/varn"},
                                 {"VARN_LOGS", root_ + "/logs"},
                                 {"VARN_WEB", root_ + "/web"},
                                 {"VARN_MAINTENANCE", maintenance.empty() ? "sh " + examples + "between-nights" : maintenance},
                                 {"PATH", root_ + "/bin:/usr/bin:/bin"},
                                 {"QIV_CLOCK", "2026-12-22 03:15:42.17"}});
    }

    // The night log's lines (LF ends).
    std::vector<std::string> nightLog() {
        GameDir logs(root_ + "/logs");
        std::vector<std::string> lines;
        if (!logs.exists("qivvarn-nights.log")) return lines;
        const std::string text = readWholeFile(logs, "qivvarn-nights.log");
        for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(text.substr(at, end - at));
        return lines;
    }

    test::TempGameDir temp_;
    std::string root_;
};

TEST_F(NightlyBatch, EndsWithTheNightsExitCodeAndPublishesOnlyADoneNight) {
    // A night of a new VARN day: done, quiet, published.
    const test::ProcessResult done = night("");
    EXPECT_EQ(done.exitCode, 0) << done.out << done.err;
    EXPECT_EQ(done.out, "");
    ASSERT_EQ(nightLog().size(), 1u);
    EXPECT_NE(nightLog()[0].find("outcome=\"done\""), std::string::npos) << nightLog()[0];
    GameDir web(root_ + "/web");
    EXPECT_TRUE(web.exists("index.html") && web.exists("roster.html") && web.exists("inn.html"));
    EXPECT_GT(GameDir(root_ + "/logs").sizeOf("varn-news.txt"), 0);
    // The site is given the night log: its nights are charted.
    EXPECT_EQ(readWholeFile(web, "stats.html").find("are drawn when qivview is given the night log"), std::string::npos);
    web.remove("index.html");

    // VARN has not moved its day: a refusal that is no failure, not published.
    const test::ProcessResult early = night("true");
    EXPECT_EQ(early.exitCode, 0) << early.out;
    ASSERT_EQ(nightLog().size(), 2u);
    EXPECT_NE(nightLog()[1].find("day counter has not moved"), std::string::npos) << nightLog()[1];

    // A file the night needs is gone: the night fails with its DOS number.
    GameDir(root_ + "/varn").remove("LENEMY.DAT");
    const test::ProcessResult failed = night("");
    EXPECT_EQ(failed.exitCode, 2) << failed.out;
    EXPECT_NE(failed.out.find("I/O error 2"), std::string::npos) << failed.out;
    EXPECT_NE(failed.out.find("LENEMY.DAT"), std::string::npos) << failed.out;
    ASSERT_EQ(nightLog().size(), 3u);
    EXPECT_NE(nightLog()[2].find("exit=2 outcome=\"failed: "), std::string::npos) << nightLog()[2];
    EXPECT_FALSE(web.exists("index.html")) << "a failed night publishes nothing";
}

TEST_F(NightlyBatch, AMissingProgramOrAMissingNightLogLineIsAFailure) {
    GameDir bin(root_ + "/bin");
    ASSERT_EQ(::unlink((root_ + "/bin/qivvarn").c_str()), 0);
    if (::access("/usr/bin/qivvarn", X_OK) == 0 || ::access("/bin/qivvarn", X_OK) == 0)
        GTEST_SKIP() << "qivvarn is installed in /usr/bin";
    const test::ProcessResult missing = night("touch " + root_ + "/maintained");
    EXPECT_EQ(missing.exitCode, 127) << missing.out;
    EXPECT_NE(missing.out.find("qivvarn is not on PATH"), std::string::npos) << missing.out;
    EXPECT_NE(::access((root_ + "/maintained").c_str(), F_OK), 0) << "VARN's maintenance ran";

    // A qivvarn that ends 0 without its night log line (the log went
    // elsewhere, a wrapper swallowed it): the outcome is unknown, not done.
    sample::writeBytes(bin, "qivvarn", "#!/bin/sh\nexit 0\n");
    ASSERT_EQ(::chmod((root_ + "/bin/qivvarn").c_str(), 0755), 0);
    const test::ProcessResult silent = night("");
    EXPECT_EQ(silent.exitCode, 70) << silent.out;
    EXPECT_NE(silent.out.find("added no line"), std::string::npos) << silent.out;
    EXPECT_TRUE(nightLog().empty());

    // Killed while it saved: its journal says what the console log cannot.
    sample::writeBytes(bin, "qivvarn", "#!/bin/sh\n: > QIVVARN.JNL\nkill -9 $$\n");
    const test::ProcessResult killed = night("");
    EXPECT_EQ(killed.exitCode, 137) << killed.out;
    EXPECT_NE(killed.out.find("qivvarn was cut off while it saved (exit code 137): nothing of the night was saved"),
              std::string::npos)
        << killed.out;
    EXPECT_NE(killed.out.find("then qivview --html --into"), std::string::npos) << killed.out;
}

// What would stop the night stops the batch before VARN's maintenance moves
// its day: a logs directory that is not there, another batch at work, a
// night cut off while it saved (its journal is put back only while the
// files are as that night left them).
TEST_F(NightlyBatch, WhatWouldStopTheNightStopsItBeforeVarnsMaintenance) {
    const std::string maintenance = "touch " + root_ + "/maintained";
    struct Case {
        const char* what;
        std::function<void()> prepare;
        int exitCode;
        const char* said;
    };
    int lock = -1;
    const Case cases[] = {
        {"no logs directory", [&] { removeTree(root_ + "/logs"); }, 73, "is not a directory this user may write"},
        {"another batch", [&] {
             lock = ::open((root_ + "/logs/nightly.lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
             ASSERT_EQ(::flock(lock, LOCK_EX), 0);
         }, 75, "another nightly batch is at work"},
        {"a night cut off while it saved", [&] { sample::writeBytes(GameDir(root_ + "/varn"), "QIVVARN.JNL", ""); }, 75,
         "there (it puts that night back and runs it), then qivview --html --into"},
        {"a run as root in the BBS user's game", [&] {
             if (::geteuid() == 0) {
                 ASSERT_EQ(::chown((root_ + "/varn").c_str(), 1234, 1235), 0);
             }
         }, ::geteuid() == 0 ? 77 : 0, "not as root"},
        // Its journal is a live run's, not a night cut off.
        {"a run of qivcol at work, saving", [&] {
             sample::writeBytes(GameDir(root_ + "/varn"), "QIVVARN.JNL", "");
             lock = ::open((root_ + "/varn").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
             ASSERT_EQ(::flock(lock, LOCK_EX), 0);
         }, 75, "another QIVVARN or QIVCOL run (a dry run too) is using"},
        {"a dry run at work", [&] {
             lock = ::open((root_ + "/varn").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
             ASSERT_EQ(::flock(lock, LOCK_SH), 0);
         }, 75, "another QIVVARN or QIVCOL run (a dry run too) is using"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.exitCode == 0) continue;  // a case for root only
        c.prepare();
        const test::ProcessResult r = night(maintenance);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("nothing was run"), std::string::npos) << r.out;
        EXPECT_NE(::access((root_ + "/maintained").c_str(), F_OK), 0) << "VARN's maintenance ran";
        if (lock >= 0) ::close(std::exchange(lock, -1));
        makeDirectory(root_ + "/logs");
        ::unlink((root_ + "/varn/QIVVARN.JNL").c_str());
        ASSERT_EQ(::chown((root_ + "/varn").c_str(), ::geteuid(), ::getegid()), 0);
    }
}

}  // namespace
}  // namespace qiv
