/*
 * Exercises nightly roster maintenance: whether PLAYER.DAT is rebuilt, which NPCs are deleted or
 * created, and how the run ends for each mode. Most tests set the mode, take the census and call
 * maintainRoster, then compare console lines, files and records with what the roster size and NPC
 * count call for. Two tests make file operations fail, to show that the old roster survives until
 * the finished temporary file is renamed over it. The last two go through runCensusAndSchedule to
 * see how maintenance fits into the whole night.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "driver/driver.hpp"
#include "platform/os/fault_injection.hpp"
#include "platform/formats/io_error.hpp"
#include "roster/roster_maintenance.hpp"
#include "tests/support/fixture.hpp"

namespace qiv {
namespace {

// Printed when the roster holds exactly 150 records and nothing is rebuilt. With 151 the console
// stays silent.
const std::vector<std::string> kMaxLines = {"Max Of 150 Players Reached. Not Creating Any More NPC's.",
                                            "Run QIVVARN / Or QIVVARN * To Delete NPC's If Necessary."};
// Comes from creation itself, once for an NPC that finds no place, so it can follow successful
// "Creating" lines.
const std::string kLimitLine = "Woah! Reached VARN's Limit Of 150 Players! Cannot Create Any More!";
// The tests compare the entire LOGNOW.TXT with this, so a second entry or a stray line would fail
// them.
const std::vector<std::string> kNewsEntry = {"`2  Yet more hopeful youths entered the realm today.",
                                             "`2  As usual, questing for wealth, love, and fame.", "`.",
                                             "`.                                `2-`0=`2-`0=`2-`0=`2-"};

// `records` players of whom the first `npcs` are NPCs.
std::vector<PlayerRecord> rosterOf(int records, int npcs) {
    // Levels run from 1 to 12 and start over, so index 11 has level 12 and index 12 has level 1.
    // The sex alternates, which gives neighbouring records different contents.
    std::vector<PlayerRecord> r;
    for (int i = 0; i < records; ++i)
        r.push_back(sample::makePlayer((i < npcs ? "Npc " : "Player ") + std::to_string(i), i < npcs ? "NPC" : "Owner",
                                       i % 2 == 0, 1 + i % 12));
    return r;
}

std::vector<std::string> closingLines(const test::Harness& h) {
    return {"", "Done!", "", h.state.texts.closingCredit1, "", h.state.texts.closingCredit2};
}

// The census comes before maintenance so that npcCount already describes this roster. The fixed
// seed makes the created NPCs the same on each run.
MaintenanceOutcome maintain(test::Harness& h, RunMode mode) {
    h.state.mode = mode;
    h.state.rng.setSeed(777);
    takeCensus(h.state);
    return maintainRoster(h.state);
}

TEST(RosterMaintenance, ArgumentDecidesRebuildAndCreation) {
    struct Case {
        const char* what;
        RunMode mode;
        int records, npcs;
        std::vector<std::string> console;  // "Creating *" stands for one created NPC
    };
    // Creation tops the NPCs up to 25. With 148 records and 22 NPCs three are wanted: two become
    // records 149 and 150, and the third gets the limit line. At 25 NPCs a normal run still
    // rebuilds but creates nobody and writes no news, while a cleanup run does nothing at all.
    const std::vector<Case> cases = {
        {"149 records, 25 NPCs", RunMode::Normal, 149, 25, {"Rebuilding PLAYER.DAT", "Creating NPC's!"}},
        {"150 records", RunMode::Normal, 150, 10, kMaxLines},
        {"151 records", RunMode::Normal, 151, 10, {}},
        {"! with 149 records, 25 NPCs", RunMode::Cleanup, 149, 25, {}},
        {"! with 150 records, 25 NPCs", RunMode::Cleanup, 150, 25, kMaxLines},
        {"! with 149 records, 24 NPCs", RunMode::Cleanup, 149, 24,
         {"Rebuilding PLAYER.DAT", "Creating NPC's!", "Creating *", "Writing Log Entry!"}},
        // The news is written even when the limit turned an NPC away.
        {"148 records, 22 NPCs", RunMode::Normal, 148, 22,
         {"Rebuilding PLAYER.DAT", "Creating NPC's!", "Creating *", "Creating *", kLimitLine, "Writing Log Entry!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Harness h;
        const std::vector<PlayerRecord> before = rosterOf(c.records, c.npcs);
        sample::writeRoster(h.temp.dir(), before);

        EXPECT_EQ(maintain(h, c.mode), MaintenanceOutcome::Continue);

        std::vector<std::string> console = h.consoleLines();
        // Drawn names are hidden only at positions where a created NPC is expected. Replacing
        // every line with this prefix would also swallow "Creating NPC's!".
        for (std::size_t i = 0; i < console.size() && i < c.console.size(); ++i)
            if (c.console[i] == "Creating *" && console[i].starts_with("Creating ")) console[i] = "Creating *";
        EXPECT_EQ(console, c.console);
        EXPECT_FALSE(h.state.roster.isOpen());
        EXPECT_FALSE(h.temp.exists("PLAYER.TMP"));
        // The count stays as the census left it: after two creations it is still 22, until the
        // next census.
        EXPECT_EQ(h.state.npcCount, c.npcs);

        const std::vector<PlayerRecord> after = h.temp.roster();
        // The expected console doubles as the expected number of new records, which are appended
        // because these rosters have no free slot.
        const int created = static_cast<int>(std::count(c.console.begin(), c.console.end(), "Creating *"));
        ASSERT_EQ(after.size(), static_cast<std::size_t>(c.records + created));
        for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]) << i;
        for (std::size_t i = before.size(); i < after.size(); ++i) EXPECT_EQ(after[i].realName(), "NPC");
        // News depends on at least one NPC having been created, not on the rebuild.
        if (created > 0) EXPECT_EQ(h.temp.lines("LOGNOW.TXT"), kNewsEntry);
        else EXPECT_FALSE(h.temp.exists("LOGNOW.TXT"));
    }
}

// 150 records: an NPC at every fifth index (30 of them), a free slot "X" at
// 7, "x" at 8, a lower-case "npc" at 9 and a King NPC at 11. Mailboxes:
// MAIL0.DAT, only MAILX5.DAT, both MAIL10.DAT and MAILX10.DAT, none for 15,
// and the human 9's.
struct DeletionTest : ::testing::Test {
    void SetUp() override {
        // No NPCs at first, so every record is named "Player" and its index. The deletion lines
        // checked later rely on those names.
        before = rosterOf(150, 0);
        // The text after "NPC" shows that the start of the real name decides. The lower-case "npc"
        // and "KINGNPC" set below therefore survive the deletion.
        for (int i = 0; i < 150; i += 5) before[static_cast<std::size_t>(i)].setRealName("NPC the " + std::to_string(i));
        before[7] = sample::makeFreeSlot("X");
        before[8] = sample::makeFreeSlot("x");
        before[9].setRealName("npc");
        before[11].setRealName("KINGNPC");
        sample::writeRoster(h.temp.dir(), before);
        for (const char* box : {"MAIL0.DAT", "MAILX5.DAT", "MAIL10.DAT", "MAILX10.DAT", "MAIL9.DAT"})
            sample::writeText(h.temp.dir(), box, {"hello"});
    }

    // The NPCs become free slots in place, every other byte kept.
    std::vector<PlayerRecord> deleted() const {
        // Built from the records as written, so a comparison also proves that old links, gold and
        // the rest stay in a freed slot.
        std::vector<PlayerRecord> r = before;
        for (std::size_t i = 0; i < 150; i += 5) {
            r[i].setName("X");
            r[i].setRealName("X");
        }
        return r;
    }

    void expectDeletionLinesAndMailboxes(const std::vector<std::string>& console) {
        // A failed assertion here leaves only this helper, not the calling test, so callers check
        // the size again before using higher indices.
        ASSERT_GE(console.size(), 31u);
        EXPECT_EQ(console[0], "Rebuilding PLAYER.DAT");
        for (int k = 0; k < 30; ++k)
            EXPECT_EQ(console[static_cast<std::size_t>(k + 1)], "Deleted Player " + std::to_string(5 * k));
        EXPECT_FALSE(h.temp.exists("MAIL0.DAT"));
        EXPECT_FALSE(h.temp.exists("MAILX5.DAT"));
        EXPECT_FALSE(h.temp.exists("MAIL10.DAT"));
        EXPECT_TRUE(h.temp.exists("MAILX10.DAT"));  // only the first name found is erased
        EXPECT_TRUE(h.temp.exists("MAIL9.DAT"));
        EXPECT_FALSE(h.temp.exists("PLAYER.TMP"));
        // Deletion brings the count to 0, and the 25 NPCs created afterwards by "*" are not added
        // to it.
        EXPECT_EQ(h.state.npcCount, 0);
    }

    test::Harness h;
    std::vector<PlayerRecord> before;
};

TEST_F(DeletionTest, SlashDeletesEveryNpcAndFinishes) {
    EXPECT_EQ(maintain(h, RunMode::DeleteAll), MaintenanceOutcome::Finished);
    const std::vector<std::string> console = h.consoleLines();
    expectDeletionLinesAndMailboxes(console);
    EXPECT_EQ(console.size(), 31u);  // the closing lines are the driver's
    EXPECT_EQ(h.temp.roster(), deleted());
    EXPECT_FALSE(h.temp.exists("LOGNOW.TXT"));
}

TEST_F(DeletionTest, StarDeletesEveryNpcAndFillsTheFirstTwentyFiveFreeSlots) {
    EXPECT_EQ(maintain(h, RunMode::RebuildAndCreate), MaintenanceOutcome::Finished);
    const std::vector<std::string> console = h.consoleLines();
    expectDeletionLinesAndMailboxes(console);
    // The rebuild line and 30 deletions make 31, followed by the creation heading, 25 NPCs and the
    // log line: 58 in all.
    ASSERT_EQ(console.size(), 31u + 1 + 25 + 1);
    EXPECT_EQ(console[31], "Creating NPC's!");
    for (std::size_t k = 32; k < 57; ++k) EXPECT_TRUE(console[k].starts_with("Creating ")) << console[k];
    EXPECT_EQ(console[57], "Writing Log Entry!");
    EXPECT_EQ(h.temp.lines("LOGNOW.TXT"), kNewsEntry);

    // Free slots after the deletion: 0, 5, 7, 10, 15, ... 145 ("x" at 8 is never reused).
    const std::vector<PlayerRecord> gone = deleted(), after = h.temp.roster();
    ASSERT_EQ(after.size(), 150u);
    for (std::size_t i = 0; i < 150; ++i) {
        // Slots 0, 5 and 7 are three, and the multiples of five from 10 to 115 are 22 more, which
        // makes 25. Free slots from 120 on stay empty.
        const bool filled = i == 0 || i == 5 || i == 7 || (i % 5 == 0 && i <= 115);
        if (filled) EXPECT_EQ(after[i].realName(), "NPC") << i;
        else EXPECT_EQ(after[i], gone[i]) << i;
    }
}

// PLAYER.DAT holds the whole old roster until the rename puts the whole new
// one in its place: a failure at any file operation up to and including the
// rename leaves it as it was.
TEST(RosterMaintenance, RebuildNeverLeavesPlayerDatIncomplete) {
    const std::vector<PlayerRecord> before = rosterOf(6, 3);
    bool renameFailed = false;
    // Each pass uses a fresh directory and fails one file operation later than the pass before,
    // until the failing one is the rename. The bound of 200 keeps the loop finite.
    for (long failAt = 1; failAt < 200 && !renameFailed; ++failAt) {
        test::Harness h;
        sample::writeRoster(h.temp.dir(), before);
        sample::writeText(h.temp.dir(), "MAIL1.DAT", {"hello"});
        h.state.mode = RunMode::DeleteAll;
        // Taken before the fault is armed, so the census's own file operations are not counted.
        takeCensus(h.state);
        fault::arm({failAt, dos::kWriteFault, false});
        try {
            maintainRoster(h.state);
            fault::disarm();
            // Reached only if the armed operation never came up, meaning the rebuild finished
            // before the rename was seen to fail.
            FAIL() << "the rebuild ended without renaming";
        } catch (const IoError& e) {
            // Disarmed before anything else, because the checks below read files themselves.
            fault::disarm();
            SCOPED_TRACE(e.report());
            EXPECT_EQ(h.temp.roster(), before);
            if (e.operation() == "rename") {
                renameFailed = true;
                // By the time of the rename the temporary file must be complete: all six records,
                // with the three NPCs already freed.
                const std::vector<PlayerRecord> tmp = sample::readRoster(h.temp.dir(), "PLAYER.TMP");
                ASSERT_EQ(tmp.size(), before.size());
                for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(tmp[i].realName(), "X");
            }
        }
    }
    EXPECT_TRUE(renameFailed);
}

// A failure inside maintenance with "/" or "*" ends the run with its DOS
// number; "Done!" is never printed and PLAYER.DAT is as it was.
TEST(RosterMaintenance, FailureWithSlashOrStarEndsTheRunWithItsErrorNumber) {
    for (const char* mode : {"/", "*"}) {
        SCOPED_TRACE(mode);
        test::TempGameDir t;
        const std::vector<PlayerRecord> before = rosterOf(5, 2);
        sample::writeRoster(t.dir(), before);
        const std::string blocker = t.path() + "/PLAYER.TMP";
        // A directory cannot be opened for writing as a file, so this stops the rebuild even for a
        // user whom permission bits do not hold back.
        ASSERT_EQ(::mkdir(blocker.c_str(), 0555), 0);
        // The real program is run because its exit code and its separate output streams are what
        // is checked.
        const test::ProcessResult r =
            test::runProgram(test::qivvarnPath(), {mode}, t.path(), {{"QIV_CLOCK", "2026-12-22 03:15:42.17"}});
        EXPECT_EQ(r.exitCode, dos::kAccessDenied);
        EXPECT_NE(r.err.find("PLAYER.TMP"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("Done!"), std::string::npos);
        EXPECT_EQ(t.roster(), before);
    }
}

TEST(RosterMaintenance, NormalRunCountsNpcsThreeTimes) {
    test::Harness h;
    sample::writeRoster(h.temp.dir(), rosterOf(150, 0));
    EXPECT_EQ(runCensusAndSchedule(h.state), 0);
    // With exactly 150 records maintenance prints just its two limit lines, and without NPCs the
    // actions add none, so the whole console can be predicted.
    std::vector<std::string> expected = {"Counting NPC's", "Counting NPC's", kMaxLines[0], kMaxLines[1],
                                         "Counting NPC's", "NPC's Doing Random Actions... "};
    for (const std::string& l : closingLines(h)) expected.push_back(l);
    EXPECT_EQ(h.consoleLines(), expected);
}

// "/" and "*" end the night after maintenance: the driver prints the closing
// lines and nothing of the schedule runs.
TEST(RosterMaintenance, FinishedMaintenanceEndsTheNightWithTheClosingLines) {
    for (const RunMode mode : {RunMode::DeleteAll, RunMode::RebuildAndCreate}) {
        test::Harness h;
        sample::writeRoster(h.temp.dir(), rosterOf(5, 2));
        h.state.mode = mode;
        EXPECT_EQ(runCensusAndSchedule(h.state), 0);
        const std::vector<std::string> console = h.consoleLines();
        // Guards the step back by six below, which would leave the vector if fewer lines had been
        // printed.
        ASSERT_GE(console.size(), 6u);
        EXPECT_EQ(std::vector<std::string>(console.end() - 6, console.end()), closingLines(h));
        // This line opens the NPCs' actions in a normal night, so its absence shows that the run
        // stopped after maintenance.
        EXPECT_EQ(std::find(console.begin(), console.end(), "NPC's Doing Random Actions... "), console.end());
    }
}

}  // namespace
}  // namespace qiv
