// qivvarn-sample never writes over a game: what it does with each kind of
// directory it is given.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "tests/support/fixture.hpp"

namespace qiv {
namespace {

// Every file of a directory with its bytes.
std::map<std::string, std::string> contents(const std::string& path) {
    GameDir dir(path);
    std::map<std::string, std::string> files;
    for (const std::string& name : listDirectory(dir)) files[name] = readWholeFile(dir, name);
    return files;
}

test::ProcessResult sample(const std::vector<std::string>& args, const std::string& cwd) {
    return test::runProgram(test::samplePath(), args, cwd);
}

// A live game (a roster and a mailbox that no sample made), asked for and
// forced: exit code 73, one line that says how to move it away, and not one
// byte changed. A directory holding something else is refused the same way
// unless forced, and then keeps what it held beside the sample.
TEST(SampleTarget, NeverWritesOverAGameAndAsksBeforeWritingBesideOtherFiles) {
    test::TempGameDir temp;
    const std::string live = temp.path() + "/live";
    makeDirectory(live);
    {
        GameDir dir(live);
        sample::writeRoster(dir, {sample::makePlayer("Grimble", "Grimble", false, 3)});
        sample::writeBytes(dir, "MAIL0.DAT", "a letter\r\n");
    }
    const auto before = contents(live);
    for (const std::vector<std::string>& args : {std::vector<std::string>{live}, {"--force", live}, {"."}}) {
        const test::ProcessResult r = sample(args, live);
        EXPECT_EQ(r.exitCode, 73) << args.front();
        EXPECT_NE(r.err.find("holds a VARN game (PLAYER.DAT and 1 more)"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("move it away (mv "), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(contents(live), before) << args.front();
    }

    const std::string other = temp.path() + "/other";
    makeDirectory(other);
    sample::writeBytes(GameDir(other), "notes", "mine");
    const test::ProcessResult refused = sample({other}, temp.path());
    EXPECT_EQ(refused.exitCode, 73);
    EXPECT_NE(refused.err.find("is not empty (it holds notes)"), std::string::npos) << refused.err;
    EXPECT_EQ(contents(other).size(), 1u);
    EXPECT_EQ(sample({"--force", other}, temp.path()).exitCode, 0);
    EXPECT_EQ(contents(other)["notes"], "mine");
    EXPECT_TRUE(GameDir(other).exists("PLAYER.DAT"));
    EXPECT_FALSE(GameDir(other).exists("SAMPLE.QIV")) << "a directory shared with other files is not the sample's";
    EXPECT_EQ(sample({"--force", other}, temp.path()).exitCode, 73) << "its game is then no sample made there";

    sample::writeBytes(temp.dir(), "FILE", "");
    EXPECT_EQ(sample({temp.path() + "/FILE"}, temp.path()).exitCode, 73);
}

// A new directory is made with its parents; a sample made there before is
// refused unless forced, and forced it starts afresh: what the nights left
// there is gone, so the next night runs instead of being refused as run.
TEST(SampleTarget, MakesMissingParentsAndForcedStartsASampleAfresh) {
    test::TempGameDir temp;
    const std::string game = temp.path() + "/a/b/varn";
    ASSERT_EQ(sample({game}, temp.path()).exitCode, 0);
    const auto fresh = contents(game);
    EXPECT_TRUE(fresh.count("PLAYER.DAT") && fresh.count("SAMPLE.QIV"));

    const std::vector<std::pair<std::string, std::string>> clock = {{"QIV_CLOCK", "2026-12-22 03:15:42.17"}};
    ASSERT_EQ(test::runProgram(test::qivvarnPath(), {}, game, clock).exitCode, 0);
    const test::ProcessResult again = sample({game}, temp.path());
    EXPECT_EQ(again.exitCode, 73);
    EXPECT_NE(again.err.find("--force to write a fresh sample over the sample made there"), std::string::npos)
        << again.err;
    sample::writeBytes(GameDir(game), "keep.txt", "not a game file");

    ASSERT_EQ(sample({"--force", game}, temp.path()).exitCode, 0);
    auto forced = contents(game);
    EXPECT_EQ(forced["keep.txt"], "not a game file");
    forced.erase("keep.txt");
    EXPECT_EQ(forced, fresh) << "the directory holds the fresh sample, and nothing the night left";
    const test::ProcessResult night = test::runProgram(test::qivvarnPath(), {}, game, clock);
    EXPECT_EQ(night.exitCode, 0) << night.err;
    EXPECT_EQ(night.out.find("already"), std::string::npos) << night.out;

    const test::ProcessResult version = sample({"--version"}, temp.path());
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.starts_with("qivvarn-sample (QIV VARN) ")) << version.out;
}

// A sample that failed part way (a file too large for the limits) is still
// the sample's to write over; a link among its files stops --force before
// any file goes.
TEST(SampleTarget, AFailedSampleIsForcedAfreshAndALinkStopsItWholly) {
    test::TempGameDir temp;
    const std::string game = temp.path() + "/varn";
    const test::ProcessResult cut = test::runProgram(
        "/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 2048; exec \"$S\" --maxed \"$G\""}, temp.path(), {{"S", test::samplePath()}, {"G", game}});
    ASSERT_NE(cut.exitCode, 0) << "the news of 10 MB is past the limit of 1 MB";
    EXPECT_EQ(sample({"--force", game}, temp.path()).exitCode, 0);
    const auto fresh = contents(game);
    ASSERT_EQ(::symlink("/etc/hostname", (game + "/LINK.DAT").c_str()), 0);
    const test::ProcessResult linked = sample({"--force", game}, temp.path());
    EXPECT_EQ(linked.exitCode, 73);
    EXPECT_NE(linked.err.find("holds the symbolic link LINK.DAT"), std::string::npos) << linked.err;
    ::unlink((game + "/LINK.DAT").c_str());
    EXPECT_EQ(contents(game), fresh) << "nothing removed";
}

}  // namespace
}  // namespace qiv
