/*
 * Checks the thieving run, in which NPCs try to rob records drawn from the roster. Each attempt
 * draws a thief and a target, then rolls decide between a theft, a capture and an escape. The
 * tests search for a seed that gives the first attempt the wanted outcome, run the whole night
 * through steal and compare the records, letters and news left behind. Names of robbed players go
 * into RunState's victim list, which protects them for the rest of the run.
 */
#include <gtest/gtest.h>

#include <functional>

#include "behaviours/behaviours.hpp"
#include "behaviours/frame.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/seeds.hpp"

namespace qiv {
namespace {

using Lines = std::vector<std::string>;

const std::string kSeparator = "`0-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-`2";
const std::string kNewsRule = "`.                                `2-`0=`2-`0=`2-`0=`2-";

// NPCs stand first in these rosters. A seed whose first attempt sends NPC 0
// after record `target` and makes the draws `rest` wants; when `quiet`, every
// later attempt draws a thief that finds only its own record, so nothing else
// happens in the run.
std::uint32_t seedFor(int npcs, int records, int target, const std::function<bool(Rng&)>& rest, bool quiet = true) {
    // `rest` must consume exactly the draws that the first attempt makes after choosing its pair.
    // One too many or too few would shift the checks on attempts 2 to 10, and the run would no
    // longer be quiet.
    return test::seedWhere([&](Rng& r) {
        if (r.random(npcs) != 0 || r.random(records) != target || !rest(r)) return false;
        for (int attempt = 2; quiet && attempt <= 10; ++attempt) {
            const int thief = r.random(npcs);
            if (r.random(records) != thief) return false;
        }
        return true;
    });
}
// The first roll must reach 50 and the second must be at most 30. When the first fails the second
// is not drawn, which does no harm as the seed is rejected anyway.
bool succeeds(Rng& r) { return r.random(100) + 1 >= 50 && r.random(100) + 1 <= 30; }

// What one run leaves behind, copied out so that the checks do not depend on the temporary
// directory, which belongs to steal.
struct Night {
    std::vector<PlayerRecord> roster;
    Lines console, mail, news;
    VictimList trickVictims;
};
Night steal(std::vector<PlayerRecord> roster, int npcs, std::uint32_t seed) {
    test::Harness h;
    sample::writeRoster(h.temp.dir(), roster);
    h.openRoster();
    h.state.npcCount = static_cast<std::uint8_t>(npcs);
    h.state.rng.setSeed(seed);
    thieving(h.state);
    h.state.roster.close();
    // Only the letter to record 1 is collected, so the target has to stand there. A missing file
    // becomes an empty list, which lets a test read "no mail" from n.mail.empty().
    const bool mailed = h.temp.exists("MAIL1.DAT");
    const bool news = h.temp.exists("LOGNOW.TXT");
    return {h.temp.roster(), h.consoleLines(), mailed ? h.temp.lines("MAIL1.DAT") : Lines{},
            news ? h.temp.lines("LOGNOW.TXT") : Lines{}, h.state.trickVictims};
}

// Built afresh on each call, so a test can call it again to get the untouched record for
// comparison.
PlayerRecord thief() {
    PlayerRecord r = sample::makePlayer("Slick", "NPC", false, 3);
    r.setGold(100);
    return r;
}
PlayerRecord victim(std::int32_t gold) {
    PlayerRecord r = sample::makePlayer("Pip", "Erin", true, 2);
    r.setGold(gold);
    return r;
}

TEST(Thieving, ATheftMovesAllTheGoldAndLeavesANote) {
    // The thief starts with 100, so taking 1123 must leave 1223.
    const Night n = steal({thief(), victim(1123)}, 1, seedFor(1, 2, 1, succeeds));
    EXPECT_EQ(n.roster[0].gold(), 1223);
    EXPECT_EQ(n.roster[1].gold(), 0);
    EXPECT_EQ(n.roster[0].experience(), thief().experience());
    EXPECT_EQ(n.roster[1].experience(), victim(0).experience());
    EXPECT_EQ(n.trickVictims[0], "Pip");
    EXPECT_EQ(n.console, (Lines{"Slick Performing Thieving Dirty Trick On Pip!"}));
    EXPECT_EQ(n.mail, (Lines{"", "  `0Slick`2 Tried A Dirty Trick On You!", kSeparator,
                             "  `2You were robbed of your gold on hand by `0Slick`2", "  `2while sleeping!", "  `2",
                             "  `2You might not have noticed, had it not been for the insulting note",
                             "  `2that was left beside you, ridiculing your lack of attention, and",
                             "  `2signed by `0Slick`2!", "  `2", "  `2Seek vengeance for this abominable act!", "  `2",
                             "``", ""}));
    EXPECT_EQ(n.news, (Lines{"`0  Slick`2 robbed `5Pip`2!!", "`.", kNewsRule}));
}

// The inn flag changes the wording of the letter, not the theft: the gold is lost all the same and
// the flag remains set.
TEST(Thieving, AVictimAtTheInnStaysThere) {
    PlayerRecord atInn = victim(50);
    atInn.setInnFlag(kYes);
    const Night n = steal({thief(), atInn}, 1, seedFor(1, 2, 1, succeeds));
    EXPECT_EQ(n.roster[1].innFlag(), kYes);
    EXPECT_EQ(n.roster[1].gold(), 0);
    ASSERT_GE(n.mail.size(), 5u);
    EXPECT_EQ(n.mail[3], "  `0Slick`2 sneaked into your room at the inn and ");
    EXPECT_EQ(n.mail[4], "  `2stole all your gold on hand!");
}

// The same seed robs an NPC or a free slot, and nobody the conditions spare.
TEST(Thieving, EveryoneWithGoldIsFairGameButTheThiefTheKingAndTheSpouse) {
    struct Case {
        const char* what;
        PlayerRecord target;
        bool robbed;
        bool married = false;
        int npcs = 1;
    };
    PlayerRecord namesake = victim(500);
    // Only the name matches the thief's, not the record number, so this target is spared by name.
    namesake.setName("Slick");
    PlayerRecord king = sample::makePlayer("`%King`2", "KINGNPC", false, 12);
    const std::vector<Case> cases = {
        {"another NPC", sample::makePlayer("Brute", "NPC", false, 5), true, false, 2},
        {"a free slot", sample::makeFreeSlot("x"), true},
        {"a human", victim(1), true},
        {"no gold", victim(0), false},
        {"debts", victim(-40), false},
        {"the King NPC", king, false},
        {"a record with the thief's name", namesake, false},
        {"the thief's spouse", victim(500), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<PlayerRecord> roster = {thief(), c.target};
        if (c.married) sample::marry(roster, 0, 1);
        // In the spared cases the draws meant for the theft may serve later attempts instead. That
        // cannot change the result, since the one thief can draw only itself or the same spared
        // record.
        const Night n = steal(roster, c.npcs, seedFor(c.npcs, 2, 1, succeeds));
        const std::int32_t gold = c.target.gold();
        EXPECT_EQ(n.roster[1].gold(), c.robbed ? 0 : gold);
        EXPECT_EQ(n.roster[0].gold(), c.robbed ? add32(100, gold) : 100);
        EXPECT_EQ(n.mail.empty(), !c.robbed);
    }
}

// The first theft names its victim, and a second record with that name is
// spared for the rest of the run, as are the dirty trick's and the death
// spell's victims.
TEST(Thieving, VictimsOfTheRunAreNotRobbedAgain) {
    PlayerRecord twin = victim(900);
    // The seed is not quiet here: later attempts are free to draw the twin, and with it the
    // protection by name is put to use.
    const Night n = steal({thief(), victim(300), twin}, 1, seedFor(1, 3, 1, succeeds, false));
    EXPECT_EQ(n.roster[1].gold(), 0);
    EXPECT_EQ(n.roster[2].gold(), 900);
    EXPECT_EQ(n.roster[0].gold(), 400);
    EXPECT_EQ(n.console.size(), 1u);

    // A pointer to member runs the same check on both lists. The name is put at index 6, so an
    // entry after empty ones must be found too.
    for (VictimList RunState::*list : {&RunState::trickVictims, &RunState::spellVictims}) {
        test::Harness h;
        sample::writeRoster(h.temp.dir(), {thief(), victim(300)});
        h.openRoster();
        h.state.npcCount = 1;
        (h.state.*list)[6] = "Pip";
        h.state.rng.setSeed(seedFor(1, 2, 1, succeeds));
        thieving(h.state);
        h.state.roster.close();
        EXPECT_EQ(h.temp.roster()[1].gold(), 300);
        EXPECT_FALSE(h.temp.exists("MAIL1.DAT"));
    }
}

TEST(Thieving, ACaughtThiefDiesAndTheVictimGainsItsExperience) {
    PlayerRecord vixen = thief();
    vixen.setName("Vixen");
    vixen.setSex(kFemale);
    vixen.setExperience(1000);
    vixen.setInnFlag(kYes);
    PlayerRecord weak = victim(80);  // defence 0 and strength 0: the defender rolls 1 and always loses
    weak.setDefence(0);
    weak.setStrength(0);
    int gain = 0;
    // Repeats the draws of a capture in order: two rolls that fail the theft, three for the
    // struggle, then the experience. The struggle adds two rolls of at least 1 on one side, so at
    // least 2, against the defender's 1.
    const std::uint32_t seed = seedFor(1, 2, 1, [&](Rng& r) {
        if (r.random(100) + 1 < 50 || r.random(100) + 1 <= 30) return false;
        r.random(0);
        r.random(vixen.strength());
        r.random(0);
        // Overwritten for each seed that gets this far, so it is right only because the search
        // ends with the seed it accepts.
        gain = r.random(100) + 1;
        return true;
    });
    const Night n = steal({vixen, weak}, 1, seed);
    EXPECT_EQ(n.roster[0].deadFlag(), kYes);
    EXPECT_EQ(n.roster[0].innFlag(), kNo);
    EXPECT_EQ(n.roster[0].experience(), 1000 - gain);
    EXPECT_EQ(n.roster[0].gold(), 100);
    EXPECT_EQ(n.roster[1].playerKills(), weak.playerKills() + 1);
    EXPECT_EQ(n.roster[1].gold(), 80);
    // A failed attempt does not enter its target in the victim list, unlike a theft.
    EXPECT_EQ(n.trickVictims[0], "");
    EXPECT_EQ(n.mail, (Lines{"", "  `0Vixen`2 Tried A Dirty Trick On You!", kSeparator,
                             "  `2She tried to rob you while you were asleep, but you awoke ", "  `2in time!", "  `2",
                             "  `2You managed to capture and kill her as punishment for this petty thievery!!", "  `2",
                             "  `2You gain `%" + std::to_string(gain) + "`2 experience!", "`E" + std::to_string(gain),
                             "  `2", "``", ""}));
    EXPECT_EQ(n.news, (Lines{"`0  Vixen`2 tried to steal from `5Pip`2!!", "`2  She was caught in the act and slain!",
                             "`.", kNewsRule}));
}

TEST(Thieving, AThiefWhoGetsAwayKeepsEverything) {
    PlayerRecord atInn = victim(80);
    atInn.setInnFlag(kYes);
    const std::uint32_t seed = seedFor(1, 2, 1, [&](Rng& r) {
        if (r.random(100) + 1 < 50 || r.random(100) + 1 <= 30) return false;
        const int attacker = r.random(atInn.defence()) + 1 + r.random(thief().strength()) + 1;
        // A tie lets the thief escape: with 7 on both sides he gets away, and with 6 against 7 he
        // is caught.
        return r.random(atInn.defence() + atInn.strength()) + 1 >= attacker;
    });
    const Night n = steal({thief(), atInn}, 1, seed);
    // Comparing whole records shows that an escape costs neither side gold, experience or the inn
    // flag.
    EXPECT_EQ(n.roster[0], thief());
    EXPECT_EQ(n.roster[1], atInn);
    ASSERT_EQ(n.mail.size(), 10u);
    EXPECT_EQ(n.mail[3], "  `2He sneaked into your room at the inn and tried to rob you!");
    EXPECT_EQ(n.mail[4], "  `2You awoke in time to stop him!!!");
    EXPECT_EQ(n.mail[6], "  `2He escaped before you could catch him! Punish him!!!");
    EXPECT_EQ(n.news, (Lines{"`0  Slick`2 tried to steal from `5Pip`2!!", "`2  He was caught, but escaped punishment!",
                             "`.", kNewsRule}));
}

}  // namespace
}  // namespace qiv
