// A journal is data from the disk: a whole one (its checksum right) that
// names something no game file is, or gives sizes and offsets out of
// bounds, is refused with nothing inside or outside the directory touched,
// and --recover=discard clears it.
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/store/commit.hpp"
#include "tests/reliability/night_support.hpp"

namespace qiv::test {
namespace {

struct Crafted {
    const char* what;
    JournalFile file;
};

JournalFile entry(JournalFile::How how, std::string name) {
    JournalFile f;
    f.how = how;
    f.name = std::move(name);
    f.existed = true;
    return f;
}

// The game's files, the link out of it left aside.
DirectoryBytes gameBytes(const std::string& path) {
    GameDir dir(path);
    DirectoryBytes out;
    for (const std::string& name : listDirectory(dir))
        if (name != "sub") out.emplace(name, readWholeFile(dir, name));
    return out;
}

TEST(JournalTrust, ACraftedJournalIsRefusedTouchingNothingAndDiscardClearsIt) {
    TempGameDir outer;  // holds the game and a file outside it
    const std::string game = outer.path() + "/game";
    ASSERT_EQ(::mkdir(game.c_str(), 0755), 0);
    sample::writeBytes(outer.dir(), "x", "outside");
    ASSERT_EQ(::symlink(outer.path().c_str(), (game + "/sub").c_str()), 0);
    {
        GameDir dir(game);
        sample::writeSampleWorld(dir);
    }

    const auto del = [](std::string name) { return entry(JournalFile::How::Delete, std::move(name)); };
    JournalFile farOffset = entry(JournalFile::How::Patch, "TIME.DAT");
    farOffset.oldSize = farOffset.newSize = 10;
    farOffset.ranges.push_back({INT64_MAX - 806, "x", {0}});
    JournalFile unsummed = entry(JournalFile::How::Patch, "TIME.DAT");
    unsummed.oldSize = unsummed.newSize = 10;
    unsummed.ranges.push_back({0, "xy", {}});
    JournalFile huge = entry(JournalFile::How::Patch, "PLAYER.DAT");
    huge.oldSize = 3'000'000'000;
    huge.newSize = 3'000'000'001;
    const Crafted cases[] = {
        {"a name up out of the directory", del("../x")},
        {"an absolute name", del(outer.path() + "/x")},
        {"a name through a link", del("sub/x")},
        {"the directory itself", del(".")},
        {"an empty name", entry(JournalFile::How::Replace, "")},
        {"a 5,000-character name", del(std::string(5000, 'A'))},
        {"an offset near 2^63", farOffset},
        {"a range without the sums of its sectors", unsummed},
        {"a size past what a run may hold", huge},
    };
    const DirectoryBytes before = gameBytes(game);
    for (const Crafted& c : cases) {
        SCOPED_TRACE(c.what);
        sample::writeBytes(outer.dir(), "game/" + std::string(kJournalFile), encodeJournal(Journal{std::vector<JournalFile>{c.file}}));
        const DirectoryBytes withJournal = gameBytes(game);
        EXPECT_THROW(GameDir(game).recover(), JournalRefused);
        EXPECT_TRUE(gameBytes(game) == withJournal) << differences(gameBytes(game), withJournal);
        EXPECT_EQ(outer.read("x"), "outside");
        EXPECT_EQ(GameDir(game).recover(Pending::Discard), Recovery::Discarded);
        EXPECT_TRUE(gameBytes(game) == before) << differences(gameBytes(game), before);
    }

    // A journal of another version of the program, whole or cut short, is
    // not misread: refused the same way.
    sample::writeBytes(outer.dir(), "game/" + std::string(kJournalFile), std::string("QIVJNL3\n\1\0\0\0\2\0", 14));
    EXPECT_THROW(GameDir(game).recover(), JournalRefused);
    EXPECT_EQ(GameDir(game).recover(Pending::Discard), Recovery::Discarded);
    EXPECT_TRUE(gameBytes(game) == before) << differences(gameBytes(game), before);

    // The program says so in one line, with the way out, and ends with 5.
    sample::writeBytes(outer.dir(), "game/" + std::string(kJournalFile), encodeJournal(Journal{std::vector<JournalFile>{del("../x")}}));
    const ProcessResult night = runProgram(qivvarnPath(), {}, game, {{"QIV_CLOCK", clockText(defaultTime())}});
    EXPECT_EQ(night.exitCode, 5);
    EXPECT_NE(night.err.find("--recover=discard"), std::string::npos) << night.err;
    EXPECT_EQ(night.err.find('\n'), night.err.size() - 1) << night.err;
    const ProcessResult discard = runProgram(qivvarnPath(), {"--recover=discard"}, game);
    EXPECT_EQ(discard.exitCode, 0) << discard.err;
    EXPECT_TRUE(gameBytes(game) == before) << differences(gameBytes(game), before);
    EXPECT_EQ(outer.read("x"), "outside");
    // With no journal left, either way out says there is nothing to do.
    for (const char* how : {"--recover=discard", "--recover=undo"}) {
        const ProcessResult again = runProgram(qivvarnPath(), {how}, game);
        EXPECT_EQ(again.exitCode, 0) << again.err;
        EXPECT_NE(again.out.find("nothing to put back or drop"), std::string::npos) << how << ": " << again.out;
        EXPECT_TRUE(gameBytes(game) == before) << differences(gameBytes(game), before);
    }
}

}  // namespace
}  // namespace qiv::test
