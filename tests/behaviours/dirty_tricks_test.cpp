#include <gtest/gtest.h>

#include "behaviours/behaviours.hpp"
#include "core/text_formats.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/seeds.hpp"

namespace qiv {
namespace {

const std::string kRule = std::string(kMailSeparator);
const std::string kNewsRule = std::string(kNewsSeparator);

// Grimble (record 0) is the only player; Landmine (record 1), the only NPC,
// is a woman, so the texts speak of "She" and "her".
struct Scene {
    Scene() {
        grimble = sample::makePlayer("Grimble", "Bob Tanner", false, 2);
        landmine = sample::makePlayer("Landmine", "NPC", true, 1);
    }

    enum Outcome { Success, Escaped, Caught };

    // A seed whose first attempt tries the trick on Grimble with the given
    // outcome, and whose later attempts try nothing: after a success the
    // victim is listed, after a capture the NPC is dead, and after an escape
    // each must draw Landmine or a low roll. The rolls sit on the edges (50
    // to try, 30 to succeed, 31 to fail, an escape on equal rolls). The
    // gains are kept.
    std::uint32_t seedFor(Outcome outcome) {
        return test::seedWhere([&](Rng& r) {
            r.random(1);
            if (r.random(2) != 0 || r.random(100) + 1 != 50) return false;
            const bool success = outcome == Success;
            if (r.random(100) + 1 != (success ? 30 : 31)) return false;
            if (success) {
                gains[0] = r.random(grimble.experience() / 10) + 1;
                if (grimble.innFlag() == kYes) gains[1] = r.random(grimble.experience() / 10) + 1;
                return true;
            }
            const int attackerRoll = (r.random(grimble.defence()) + 1) + (r.random(landmine.strength()) + 1);
            const int defenderRoll = r.random(grimble.defence() + grimble.strength()) + 1;
            if (outcome == Escaped ? defenderRoll != attackerRoll : defenderRoll >= attackerRoll) return false;
            if (outcome == Caught) {
                gains[0] = r.random(landmine.experience() / 10) + 1;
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
        sample::writeRoster(h.temp.dir(), {grimble, landmine});
        h.openRoster();
        h.state.npcCount = 1;
        h.state.rng.setSeed(seed);
        dirtyTricks(h.state);
        h.state.roster.close();
    }

    test::Harness h;
    PlayerRecord grimble, landmine;
    std::int32_t gains[2] = {0, 0};
};

TEST(DirtyTricks, AnAssassinationAtTheInnEarnsTwoSeparateRewardsElsewhereOne) {
    for (const bool atInn : {true, false}) {
        SCOPED_TRACE(atInn);
        Scene t;
        t.grimble.setInnFlag(atInn ? kYes : kNo);
        t.h.state.trickVictims.fill("left over from an earlier run");
        t.run(t.seedFor(Scene::Success));

        EXPECT_EQ(t.h.consoleLines(), std::vector<std::string>{"Landmine Performing Dirty Trick On Grimble!"});
        std::vector<std::string> mail = {"", "  `0Landmine`2 Tried A Dirty Trick On You!", kRule};
        if (atInn)
            mail.insert(mail.end(), {"  `0Landmine`2 sneaked into your room at the inn and ", "  `2assassinated you!"});
        else
            mail.push_back("  `2You were assassinated by `0Landmine`2 while sleeping!");
        mail.insert(mail.end(), {"  `2", "  `2Seek vengeance for this vicious deed!", "  `2", "``"});
        EXPECT_EQ(t.h.temp.lines("MAIL0.DAT"), mail);
        EXPECT_EQ(t.h.temp.lines("LOGNOW.TXT"),
                  (std::vector<std::string>{"`0  Landmine`2 despicably assassinated `5Grimble`2!!", "`.", kNewsRule}));

        const auto after = t.h.temp.roster();
        PlayerRecord assassin = t.landmine, victim = t.grimble;
        assassin.setExperience(t.landmine.experience() + t.gains[0] + t.gains[1]);
        assassin.setPlayerKills(atInn ? 2 : 1);
        victim.setInnFlag(kNo);  // woken from the inn; alive and as rich as before
        EXPECT_EQ(after[1], assassin);
        EXPECT_EQ(after[0], victim);
        EXPECT_EQ(t.h.state.trickVictims[0], "Grimble");
        EXPECT_EQ(t.h.state.trickVictims[1], "");  // the list starts empty on every run of the trick
    }
}

TEST(DirtyTricks, AVictimWithoutDefenceAlwaysCatchesTheFailedAssassin) {
    Scene t;
    t.grimble.setDefence(0);
    t.grimble.setStrength(0);
    t.landmine.setExperience(25);
    t.run(t.seedFor(Scene::Caught));
    ASSERT_TRUE(t.gains[0] == 1 || t.gains[0] == 2);

    EXPECT_EQ(t.h.temp.lines("MAIL0.DAT"),
              (std::vector<std::string>{"", "  `0Landmine`2 Tried A Dirty Trick On You!", kRule,
                                        "  `2She tried to assassinate you while you were asleep, but you awoke ",
                                        "  `2in time!", "  `2",
                                        "  `2You managed to capture and kill her in vengeance for this attempt!",
                                        "  `2", "  `2You gain `%" + std::to_string(t.gains[0]) + "`2 experience!",
                                        "`E" + std::to_string(t.gains[0]), "  `2", "``"}));
    EXPECT_EQ(t.h.temp.lines("LOGNOW.TXT"),
              (std::vector<std::string>{"`0  Landmine`2 tried to assassinate `5Grimble`2!!",
                                        "`2  She was slain in the attempt!", "`.", kNewsRule}));
    const auto after = t.h.temp.roster();
    EXPECT_EQ(after[1].deadFlag(), kYes);
    EXPECT_EQ(after[1].experience(), 25 - t.gains[0]);
    EXPECT_EQ(after[0].playerKills(), 1);
    EXPECT_EQ(t.h.state.trickVictims[0], "");
}

TEST(DirtyTricks, AnAssassinWhoEscapesTheInnChangesNoRecord) {
    Scene t;
    t.grimble.setInnFlag(kYes);
    t.run(t.seedFor(Scene::Escaped));
    EXPECT_TRUE(test::matchesGolden("dirty_tricks_escape_from_the_inn.mail", t.h.temp.read("MAIL0.DAT")));
    EXPECT_EQ(t.h.temp.lines("LOGNOW.TXT"),
              (std::vector<std::string>{"`0  Landmine`2 tried to assassinate `5Grimble`2!!",
                                        "`2  She failed, but escaped punishment!", "`.", kNewsRule}));
    EXPECT_EQ(t.h.temp.roster(), (std::vector<PlayerRecord>{t.grimble, t.landmine}));
}

// The victim of the trick is passed over by the attacks in the inn later in
// the run, and the tax collector lets him off.
TEST(DirtyTricks, TheVictimIsSparedByTheLaterDeedsOfTheNight) {
    Scene t;
    t.run(t.seedFor(Scene::Success));
    ASSERT_EQ(t.h.state.trickVictims[0], "Grimble");
    const auto afterTrick = t.h.temp.roster();

    // The first attempt of the attacks would go for Grimble.
    const std::uint32_t attackSeed = test::seedWhere([](Rng& r) {
        r.random(1);
        return r.random(2) == 0 && r.random(100) + 1 >= 50;
    });
    t.h.openRoster();
    t.h.state.rng.setSeed(attackSeed);
    innAttacks(t.h.state);
    taxes(t.h.state);
    t.h.state.roster.close();

    const auto console = t.h.consoleLines();
    EXPECT_EQ(console, (std::vector<std::string>{"Landmine Performing Dirty Trick On Grimble!", "Grimble Being Taxed!"}));
    const auto mail = t.h.temp.lines("MAIL0.DAT");
    ASSERT_GE(mail.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(mail.end() - 3, mail.end()),
              (std::vector<std::string>{"  `2Dead or severely angry people are exempt from taxes, however, and",
                                        "  `2considering your state at the time he visits, you avoid paying!", "  `2"}));
    EXPECT_EQ(t.h.temp.roster(), afterTrick);
}

}  // namespace
}  // namespace qiv
