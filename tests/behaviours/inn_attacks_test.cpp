/*
 * Checks innAttacks by replaying its random draws. A scene searches for a seed whose first attempt
 * ends as wanted, keeps the gain and remark drawn on the way, runs the attacks on a two-record
 * roster, and leaves console, mail, news and roster to be compared. The search reads the records'
 * defence, strength and experience, so a test must change its records before asking for a seed.
 * The last test searches for nothing and compares generator states instead, which shows which
 * draws were made.
 */
#include <gtest/gtest.h>

#include "behaviours/behaviours.hpp"
#include "core/text_formats.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/seeds.hpp"

namespace qiv {
namespace {

const std::string kRule = std::string(kMailSeparator);
const std::string kNewsRule = std::string(kNewsSeparator);

// Grimble (record 0, defence 5, strength 20) is the only player; Wetsock
// (record 1, strength 10), the only NPC, attacks him.
struct Scene {
    Scene() {
        grimble = sample::makePlayer("Grimble", "Bob Tanner", false, 2);
        wetsock = sample::makePlayer("Wetsock", "NPC", false, 1);
    }

    enum Outcome { AttackerWins, DefenderWins, Draw };

    // A seed whose first attempt attacks Grimble, on a roll of just 50,
    // with the given outcome, and whose later attempts attack nobody. The
    // gain and the remark, when drawn, are kept. After a kill the later
    // attempts stop by themselves (the victim is listed, the dead NPC never
    // acts again); after a draw each must draw Wetsock or a low roll.
    std::uint32_t seedFor(Outcome outcome, int remarks) {
        const std::int32_t defence = grimble.defence(), strength = grimble.strength();
        // The replay must call random with the same bounds and in the same order as innAttacks,
        // because one call more or less shifts each value after it. That is why random(1) is
        // called although it can only give 0.
        return test::seedWhere([&](Rng& r) {
            r.random(1);
            // The roll is drawn only when the target is record 0, since || stops at the first true
            // operand. 50 is the lowest roll that attacks, so these seeds sit right on the
            // boundary.
            if (r.random(2) != 0 || r.random(100) + 1 != 50) return false;
            const int defenderRoll = r.random(defence + strength) + 1;
            const int attackerRoll = (r.random(defence) + 1) + (r.random(wetsock.strength()) + 1);
            // With defence 5 and strengths 20 and 10 the defender rolls 1..25 and the attacker
            // 2..15. A defender's 8 against 3 + 6 = 9 is AttackerWins; 9 against 9 is a Draw.
            const Outcome o = defenderRoll < attackerRoll   ? AttackerWins
                              : defenderRoll > attackerRoll ? DefenderWins
                                                            : Draw;
            if (o != outcome) return false;
            // The loser's experience bounds the gain. Once a fight is decided as wanted the seed
            // is always accepted, so gain and remark never hold the draws of a rejected seed.
            if (o == AttackerWins) gain = r.random(grimble.experience() / 10) + 1;
            if (o == DefenderWins) gain = r.random(wetsock.experience() / 10) + 1;
            if (o != Draw) {
                remark = r.random(remarks) + 1;
                return true;
            }
            for (int a = 2; a <= 10; ++a) {
                r.random(1);
                if (r.random(2) == 0 && r.random(100) + 1 >= 50) return false;
            }
            return true;
        });
    }

    void run(std::uint32_t seed) {
        // The records go to disk as they stand now, so later changes to grimble or wetsock do not
        // reach the run and the two can serve as the "before" state in comparisons.
        sample::writeRoster(h.temp.dir(), {grimble, wetsock});
        h.openRoster();
        h.state.npcCount = 1;
        h.state.rng.setSeed(seed);
        innAttacks(h.state);
        h.state.roster.close();
    }

    test::Harness h;
    PlayerRecord grimble, wetsock;
    std::int32_t gain = 0;
    int remark = 0;
};

const std::vector<std::string> kGoodSay = {"`G laughs over `E.", "`E should have stayed in bed.`Nsays `g."};

TEST(InnAttacks, AKillInTheRoomBreaksInAndTheVictimOnlyLeavesTheInn) {
    Scene t;
    t.grimble.setInnFlag(kYes);
    sample::writeSayFile(t.h.temp.dir(), "GOODSAY.DAT", kGoodSay);
    // The 2 must equal the number of entries in kGoodSay, as it bounds the remark draw.
    t.run(t.seedFor(Scene::AttackerWins, 2));

    EXPECT_EQ(t.h.consoleLines(), std::vector<std::string>{"Wetsock Attempting To Slay Grimble!"});
    EXPECT_TRUE(test::matchesGolden("inn_attacks_kill_in_the_room.mail", t.h.temp.read("MAIL0.DAT")));
    const std::vector<std::string> remarks = {"`2  `0Wetsock`2 laughs over `5Grimble`2.",
                                              "`2  `5Grimble`2 should have stayed in bed."};
    std::vector<std::string> news = {"`.  `0Wetsock `2has killed `5Grimble`2!", remarks[0]};
    // The `N in the second remark breaks the line, so this news is one line longer. The braces
    // copy the old strings before news is overwritten, which makes reading news[0] here valid.
    if (t.remark == 2) news = {news[0], remarks[1], "says `0Wetsock`2."};
    news.push_back(kNewsRule);
    EXPECT_EQ(t.h.temp.lines("LOGNOW.TXT"), news);

    const auto after = t.h.temp.roster();
    PlayerRecord killer = t.wetsock, victim = t.grimble;
    killer.setExperience(t.wetsock.experience() + t.gain);
    killer.setPlayerKills(1);
    victim.setInnFlag(kNo);  // alive as before: only the taxes see him as slain
    EXPECT_EQ(after[1], killer);
    EXPECT_EQ(after[0], victim);
    EXPECT_EQ(t.h.state.slainVictims[0], "Grimble");
}

TEST(InnAttacks, ADefenderKillsTheNpcWhichLosesTheDrawnGainButKeepsTwo) {
    struct Case {
        std::int32_t experience;
        bool gainIsOne;  // below 20 the gain is Random(0 or 1) + 1
    };
    for (const Case c : {Case{15, true}, Case{2, true}, Case{5000, false}}) {
        SCOPED_TRACE(c.experience);
        Scene t;
        // This must precede seedFor, which draws the gain from a tenth of the experience: 15 / 10
        // = 1 and 2 / 10 = 0 both give a gain of 1, while 5000 gives 1..500.
        t.wetsock.setExperience(c.experience);
        t.run(t.seedFor(Scene::DefenderWins, 1));  // BADSAY.DAT is missing: the fallback remark
        if (c.gainIsOne) {
            EXPECT_EQ(t.gain, 1);
        }

        // The readable line shows a tenth of the experience (1, 0 and 500 for the three cases),
        // while the `E line carries the drawn gain.
        EXPECT_EQ(t.h.temp.lines("MAIL0.DAT"),
                  (std::vector<std::string>{"", "  `%YOU HAVE BEEN ATTACKED!", kRule, "  `0Wetsock`2 has attacked you!",
                                            "`.  `2You have killed `0Wetsock `2in self defense!",
                                            "`.  `2You receive `%" + std::to_string(c.experience / 10) + "`2 experience!",
                                            "`%`E" + std::to_string(t.gain)}));
        EXPECT_EQ(t.h.temp.lines("LOGNOW.TXT"),
                  (std::vector<std::string>{"`.  `0Grimble `2has killed `5Wetsock `2in self defence!",
                                            "`2  `0Wetsock`2 and `5Grimble`2 will never be friends this way.", kNewsRule}));
        const auto after = t.h.temp.roster();
        EXPECT_EQ(after[1].deadFlag(), kYes);
        // 15 - 1 leaves 14, but 2 - 1 would leave 1 and is held at 2.
        EXPECT_EQ(after[1].experience(), std::max(2, c.experience - t.gain));
        EXPECT_EQ(after[0].playerKills(), 1);
        EXPECT_EQ(t.h.state.slainVictims[0], "");
    }
}

TEST(InnAttacks, EqualRollsLetTheNpcRunAwayWithoutChangeOrNews) {
    Scene t;
    t.run(t.seedFor(Scene::Draw, 0));
    EXPECT_EQ(t.h.temp.lines("MAIL0.DAT"),
              (std::vector<std::string>{"", "  `%YOU HAVE BEEN ATTACKED!", kRule, "  `0Wetsock`2 has attacked you!",
                                        "  `0Wetsock`2 has run away like a scared rat!"}));
    EXPECT_FALSE(t.h.temp.exists("LOGNOW.TXT"));
    EXPECT_EQ(t.h.temp.roster(), (std::vector<PlayerRecord>{t.grimble, t.wetsock}));
}

TEST(InnAttacks, APlayerKilledEarlierInTheRunIsNeverAttacked) {
    // Slot 6 is filled while the slots before it are not, so a search that gave up at the first
    // empty name would miss Grimble. The seed would otherwise lead to a kill in the first attempt.
    for (VictimList RunState::*list : {&RunState::trickVictims, &RunState::spellVictims}) {
        Scene t;
        const std::uint32_t seed = t.seedFor(Scene::AttackerWins, 0);
        (t.h.state.*list)[6] = "Grimble";
        t.run(seed);
        EXPECT_TRUE(t.h.consoleLines().empty());
        EXPECT_FALSE(t.h.temp.exists("MAIL0.DAT"));
    }
}

TEST(InnAttacks, TheRollComesBeforeTheFreeSlotSpouseAndKingTests) {
    // Each record but Wetsock passes the first three tests, so every attempt
    // that draws one of them rolls, and none is attacked.
    std::vector<PlayerRecord> roster = {sample::makeFreeSlot("X"), sample::makePlayer("Selune", "Carla Mendes", true, 4),
                                        sample::makePlayer("`%King`2", "KINGNPC", false, 12),
                                        sample::makePlayer("Wetsock", "NPC", false, 1)};
    sample::marry(roster, 1, 3);
    for (std::uint32_t seed = 1; seed <= 5; ++seed) {
        test::Harness h;
        sample::writeRoster(h.temp.dir(), roster);
        h.openRoster();
        h.state.npcCount = 1;
        h.state.rng.setSeed(seed);
        innAttacks(h.state);
        h.state.roster.close();
        Rng expected;
        expected.setSeed(seed);
        // Ten attempts each draw an attacker and a target, and a roll follows unless the target is
        // record 3, Wetsock himself. A single roll left out or added would leave the two
        // generators in different states.
        for (int a = 1; a <= 10; ++a) {
            expected.random(1);
            if (expected.random(4) != 3) expected.random(100);
        }
        EXPECT_EQ(h.state.rng.seed(), expected.seed()) << seed;
        EXPECT_TRUE(h.consoleLines().empty()) << seed;
    }
}

}  // namespace
}  // namespace qiv
