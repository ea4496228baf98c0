/*
 * Runs the bank robbery on a roster written to a temporary directory and compares the console,
 * news, mail and records it leaves behind. Every robbery starts from a searched seed whose first
 * draws give the wanted robber, roll and outcome. After the run the roster is closed, and the
 * files are read back and compared with the fixture's own copy of the records. The search has to
 * draw in the same order and with the same ranges as the robbery, or the seed would lead to a
 * different case.
 */
#include <gtest/gtest.h>

#include <functional>

#include "behaviours/behaviours.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/seeds.hpp"

namespace qiv {
namespace {

using Lines = std::vector<std::string>;

const std::string kSeparator = "`0-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-`2";
const std::string kNewsRule = "`.                                `2-`0=`2-`0=`2-`0=`2-";

PlayerRecord withBank(PlayerRecord r, std::int32_t bank) {
    r.setBank(bank);
    return r;
}

// Two NPCs first (the robber is the first), then everyone the robbery may
// touch: only the human players are told and pay.
struct BankTest : ::testing::Test {
    void SetUp() override {
        PlayerRecord deadBob = withBank(sample::makePlayer("Bob", "Bob Smith", false, 3), 15);
        // Death does not exempt Bob: he is still a human player, so he pays and gets mail. A tenth
        // of his 15 gold is 1 in whole numbers, which makes his loss certain.
        deadBob.setDeadFlag(kYes);
        roster = {withBank(sample::makePlayer("Robber", "NPC", false, 4), 7000),
                  withBank(sample::makePlayer("Hoarder", "NPC", true, 4), 5000),
                  withBank(sample::makePlayer("Ann", "Ann Lee", true, 2), 1000),
                  withBank(sample::makePlayer("`%King`2", "KINGNPC", false, 12), 5000),
                  withBank(sample::makeFreeSlot(), 5000),
                  deadBob,
                  withBank(sample::makePlayer("Cy", "Cy Fox", false, 1), 0),
                  withBank(sample::makePlayer("Di", "Di Ray", true, 1), -40)};
        // The robber starts in the inn so that a capture has a flag to clear.
        roster[0].setInnFlag(kYes);
        sample::writeRoster(h.temp.dir(), roster);
        h.openRoster();
        // Counts records 0 and 1 only; the King NPC at 3 is left out. The random(2) in seedFor has
        // to match this number.
        h.state.npcCount = 2;
    }
    // The robber is drawn, then the two rolls.
    std::uint32_t seedFor(const std::function<bool(int roll, int outcome)>& wanted) {
        return test::seedWhere([&](Rng& r) {
            // A draw of 0 picks record 0, Robber. A 1 would pick Hoarder, and the expected texts
            // would name the wrong NPC.
            if (r.random(2) != 0) return false;
            // Drawn in a statement of its own: C++ does not fix the order in which arguments are
            // evaluated, so two draws inside the call could change places. Both rolls run from 1
            // to 100.
            const int roll = r.random(100) + 1;
            return wanted(roll, r.random(100) + 1);
        });
    }
    void rob(std::uint32_t seed) {
        h.state.rng.setSeed(seed);
        bankRobbery(h.state);
        // The tests read the records back from disk, so the roster is closed first. Another
        // robbery in the same test needs openRoster() again.
        h.state.roster.close();
    }
    Lines mail(int index) { return h.temp.lines("MAIL" + std::to_string(index) + ".DAT"); }

    std::vector<PlayerRecord> roster;
    test::Harness h;
};

TEST_F(BankTest, ARobberyCostsEveryHumanPlayerATenthOfTheDepositAtMost) {
    // A roll of 50 is the lowest that starts a robbery, and an outcome of 30 the highest that
    // succeeds.
    const std::uint32_t seed = seedFor([](int roll, int outcome) { return roll >= 50 && outcome <= 30; });
    // A second generator repeats the expected draws from the same seed. It supplies Ann's loss,
    // and its final state is compared at the end, so a draw too many or too few is noticed.
    Rng expected;
    expected.setSeed(seed);
    expected.random(2);
    expected.random(100);
    expected.random(100);
    // A tenth of Ann's 1000 is 100, so she loses 1 to 100. Her draw comes before Bob's because the
    // victims are taken in record order, 2 before 5.
    const int annLoss = expected.random(100) + 1;
    expected.random(1);  // Bob, 15 in the bank: always 1
    rob(seed);

    EXPECT_EQ(h.consoleLines(), (Lines{"Robber Attempting To Rob Bank!", "[Successful: Please Wait - Notifying All Players!]"}));
    EXPECT_EQ(h.temp.lines("LOGNOW.TXT"), (Lines{"  `0The Bank`2 was robbed today! No-one knows who did it!",
                                                 "  `2Another sad sign of the times.", kNewsRule}));
    const Lines head = {"", "  `0The Bank`2 Was `5ROBBED`2!", kSeparator, "  `2The Bank was robbed today by thieving scum!",
                        "  `2"};
    const Lines tail = {"  `2", "``", ""};
    auto letter = [&](const Lines& body) {
        Lines all = head;
        all.insert(all.end(), body.begin(), body.end());
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    auto lost = [&](int loss) {
        return letter({"  `2You lost `0" + std::to_string(loss) + "`2 of your hard-earned gold!!!",
                       "  `2You curse the thieving bastards who are responsible!"});
    };
    // Sent to a human player whose balance is zero or below: Cy with 0 and Di with -40.
    const Lines spared = letter({"  `2You thank the gods you had no gold deposited!", "  `2But you feel sorry for those who did.."});
    EXPECT_EQ(mail(2), lost(annLoss));
    EXPECT_EQ(mail(5), lost(1));
    EXPECT_EQ(mail(6), spared);
    EXPECT_EQ(mail(7), spared);
    for (int index : {0, 1, 3, 4}) EXPECT_FALSE(h.temp.exists("MAIL" + std::to_string(index) + ".DAT")) << index;

    const std::vector<PlayerRecord> after = h.temp.roster();
    EXPECT_EQ(after[2].bank(), 1000 - annLoss);
    EXPECT_EQ(after[5].bank(), 14);
    // Whole records are compared, and the robber's is among them: none of the loot reaches his
    // account.
    for (int index : {0, 1, 3, 4, 6, 7}) EXPECT_EQ(after[static_cast<std::size_t>(index)], roster[static_cast<std::size_t>(index)]) << index;
    EXPECT_EQ(h.state.rng.seed(), expected.seed());  // no draw for empty or overdrawn accounts
}

TEST_F(BankTest, ACaughtRobberIsNamedAndPutToDeath) {
    rob(seedFor([](int roll, int outcome) { return roll >= 50 && outcome > 30; }));
    EXPECT_EQ(h.consoleLines(), (Lines{"Robber Attempting To Rob Bank!"}));
    EXPECT_EQ(h.temp.lines("LOGNOW.TXT"),
              (Lines{"  `5Robber`2 tried to rob `0The Bank`2!!",
                     "  `2He was caught, and sentenced to death! Justice is served!", kNewsRule}));
    const std::vector<PlayerRecord> after = h.temp.roster();
    EXPECT_EQ(after[0].deadFlag(), kYes);
    EXPECT_EQ(after[0].innFlag(), kNo);
    // The condemned robber keeps his deposit; only the dead and inn flags are checked as changed.
    EXPECT_EQ(after[0].bank(), 7000);
    for (std::size_t index = 1; index < roster.size(); ++index) EXPECT_EQ(after[index], roster[index]) << index;
    for (std::size_t index = 0; index < roster.size(); ++index)
        EXPECT_FALSE(h.temp.exists("MAIL" + std::to_string(index) + ".DAT")) << index;
}

TEST_F(BankTest, NothingHappensOnALowRollOrWithADeadRobber) {
    struct Case {
        const char* what;
        bool deadRobber;
        int roll;
    };
    // 49 is the highest roll that does nothing. The second case rolls 100, so only the robber's
    // death can be what stops him.
    for (const Case& c : {Case{"roll 49", false, 49}, Case{"dead robber", true, 100}}) {
        SCOPED_TRACE(c.what);
        if (c.deadRobber) {
            PlayerRecord dead = roster[0];
            dead.setDeadFlag(kYes);
            // The file and the expected roster change together, so the comparison below expects a
            // dead but otherwise untouched Robber.
            h.state.roster.writeBack(dead, 0);
            roster[0] = dead;
        }
        // The outcome roll would be a success, were it drawn.
        rob(seedFor([&](int roll, int outcome) { return roll == c.roll && outcome <= 30; }));
        // rob() closed the roster, and the next case writes to it before its own robbery.
        h.openRoster();
        EXPECT_TRUE(h.consoleLines().empty());
        EXPECT_FALSE(h.temp.exists("LOGNOW.TXT"));
        EXPECT_EQ(h.temp.roster().size(), roster.size());
        for (std::size_t index = 0; index < roster.size(); ++index) {
            EXPECT_EQ(h.temp.roster()[index], roster[index]) << index;
            EXPECT_FALSE(h.temp.exists("MAIL" + std::to_string(index) + ".DAT")) << index;
        }
    }
}

}  // namespace
}  // namespace qiv
