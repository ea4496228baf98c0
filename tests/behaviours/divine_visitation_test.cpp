/*
 * Checks the visits of the gods: what each one writes to console, mail and news, what changes in
 * the player's record, and who is visited at all. The tests of a single god search for a seed that
 * yields exactly one visit, run one night on a one-player roster and examine the collected
 * results. The seed search mirrors the draws of the code under test, so a change in their order or
 * ranges has to be made in both places. The tests on who is visited, and by whom, run a row of
 * plain seeds instead and look at what has gathered in the files.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "behaviours/behaviours.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/seeds.hpp"

namespace qiv {
namespace {

using Lines = std::vector<std::string>;

const std::string kSeparator = "`0-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-`2";

// A one-record roster, so every attempt targets record 0: a seed whose first
// attempt passes its roll and makes the given draws, and whose nine other
// attempts fail their rolls, so exactly one visit happens.
struct OneVisit {
    // Set before the night starts; its first attempt is the one that leads to the visit.
    std::uint32_t seed;
    std::uint32_t seedAfter;  // the generator once the night's draws are made
};
// The callback makes the draws of the visit itself, beginning with the choice of god, and returns
// false to reject the seed. It may store drawn values in captured variables for the test to use.
OneVisit seedForOneVisit(const std::function<bool(Rng&)>& visit) {
    const auto night = [&](Rng& r) {
        // With one record the target is always 0, but the draw still has to be made because it
        // advances the generator.
        r.random(1);
        // A roll of 1 to 50 passes. The short circuit matters: the visit's draws are made only
        // after a passed roll, as in the night being mirrored.
        if (r.random(100) + 1 > 50 || !visit(r)) return false;
        for (int attempt = 2; attempt <= 10; ++attempt) {
            r.random(1);
            // A failed attempt uses up two draws, target and roll, and nothing more. A second
            // passed roll would mean a second visit, with more mail and further gains, so the seed
            // is rejected.
            if (r.random(100) + 1 <= 50) return false;
        }
        return true;
    };
    const std::uint32_t seed = test::seedWhere(night);
    // Running the accepted seed once more yields the generator's final state. It also calls the
    // callback again, so captured variables end up holding the draws of this very seed.
    Rng replay;
    replay.setSeed(seed);
    night(replay);
    return {seed, replay.seed()};
}

// One night of visits to a single player.
struct Night {
    // Record 0 as read back from disk after the night.
    PlayerRecord after;
    Lines mail, console, news;
    std::string mailFile;  // MAIL0.DAT as written

    // The mail from the line after the speech's "  `2" to its end.
    Lines deed() const { return mail.size() > 10 ? Lines(mail.begin() + 10, mail.end()) : Lines{}; }
};

// Plays one night for one player and copies out everything the tests look at, since the harness
// and its directory last only as long as this call.
Night visitNight(const PlayerRecord& player, OneVisit v) {
    test::Harness h;
    sample::writeRoster(h.temp.dir(), {player});
    h.openRoster();
    h.state.npcCount = 1;
    h.state.rng.setSeed(v.seed);
    divineVisitation(h.state);
    h.state.roster.close();
    // Equal states show that the night made the draws the seed search assumed, so the expected
    // gains rest on the right numbers.
    EXPECT_EQ(h.state.rng.seed(), v.seedAfter);
    return {h.temp.roster().at(0), h.temp.lines("MAIL0.DAT"), h.consoleLines(), h.temp.lines("LOGNOW.TXT"),
            h.temp.read("MAIL0.DAT")};
}

TEST(DivineVisitation, GodOfWarRaisesFightingValuesAndHealsCompletely) {
    int hp = 0, st = 0, df = 0;
    const OneVisit seed = seedForOneVisit([&](Rng& r) {
        // The god is drawn as 1 to 3: 1 is Klaal, 2 the god of love, 3 Dakron.
        if (r.random(3) + 1 != 1) return false;
        // Three separate draws of 1 to 10, in the order hit points, strength, defence. Swapping
        // them would assign the gains to the wrong values.
        hp = r.random(10) + 1;
        st = r.random(10) + 1;
        df = r.random(10) + 1;
        return true;
    });
    PlayerRecord player = sample::makePlayer("`4Grim`2", "Bob", false, 3);
    player.setMaxHitPoints(30);
    // Far below the maximum of 30, so that healing shows: the result must be 30 + hp, not 4 + hp.
    player.setHitPoints(4);
    player.setStrength(10);
    player.setDefence(20);
    const Night n = visitNight(player, seed);

    EXPECT_EQ(n.console, (Lines{"`4Grim`2 Recieving Visit From Klaal, God Of War!"}));
    const std::string gain = "  `2You gain `0" + std::to_string(hp) + "`2 Hitpoints, `0" + std::to_string(st) +
                             "`2 Strength, and `0" + std::to_string(df) + "`2 Defence!! `2";
    // The whole mail is compared, drawn numbers included, so a seed with other gains would no
    // longer match the golden file.
    EXPECT_TRUE(test::matchesGolden("divine_visitation_god_of_war.mail", n.mailFile));
    ASSERT_EQ(n.mail.size(), 18u);
    EXPECT_EQ(n.mail[14], gain);  // the drawn gains, as the golden mail has them
    EXPECT_EQ(n.after.maxHitPoints(), 30 + hp);
    EXPECT_EQ(n.after.hitPoints(), 30 + hp);
    EXPECT_EQ(n.after.strength(), 10 + st);
    EXPECT_EQ(n.after.defence(), 20 + df);
    // The name keeps its own colour codes, so its closing `2 stands directly before the `2 of the
    // news text.
    EXPECT_EQ(n.news,
              (Lines{"`0  `4Grim`2`2 was visited by `5Klaal`2, the God Of War!!!", "`.",
                     "`.                                `2-`0=`2-`0=`2-`0=`2-"}));
}

TEST(DivineVisitation, GoddessOfLoveTakesAManAwayAndRaisesHisCharm) {
    int k = 0;
    const OneVisit seed = seedForOneVisit([&](Rng& r) {
        if (r.random(3) + 1 != 2) return false;
        // The only draw after the choice of god: a charm gain of 1 to 10.
        k = r.random(10) + 1;
        return true;
    });
    PlayerRecord player = sample::makePlayer("Grim", "Bob", false, 3);
    player.setCharm(50);
    const Night n = visitNight(player, seed);
    ASSERT_GE(n.mail.size(), 9u);
    EXPECT_EQ(n.mail[8], "  `0\"`2You interest me greatly. Come with me...`0\"");
    EXPECT_EQ(n.deed(), (Lines{"  `2Dumbfounded, you take Lisana's hand...",
                             "  `2",
                             "  `2The world around you shimmers, and you find yourself in a world",
                             "  `2of wonders! Lisana, being a Goddess Of Love, has only one thing on ",
                             "  `2her mind... you find it impossible to refuse.... ",
                             "  `2",
                             "``",
                             "  `2",
                             "  `2Sometime later, you find yourself back at the `0Town`2.",
                             "  `2Your encounter with Lisana has left its mark on you...",
                             "  `2",
                             "  `2You gain `0" + std::to_string(k) + "`2 charm!!!",
                             "",
                             "``",
                             ""}));
    EXPECT_EQ(n.after.charm(), 50 + k);
}

// The god of love is always of the other sex; any sex byte but 5 is a man's.
TEST(DivineVisitation, GodsOfLoveVisitOnlyTheOtherSex) {
    struct Case {
        std::uint8_t sex;
        const char* neverGod;
        const char* loveGod;
    };
    for (const Case c : {Case{kFemale, "Lisana", "Yandar"}, Case{0, "Yandar", "Lisana"}, Case{7, "Yandar", "Lisana"}}) {
        test::Harness h;
        PlayerRecord player = sample::makePlayer("Pat", "Pat", c.sex == kFemale, 2);
        // makePlayer only takes female or not, so the raw byte is set afterwards; this is how 0
        // and 7 get into the record.
        player.setSex(c.sex);
        sample::writeRoster(h.temp.dir(), {player});
        h.openRoster();
        std::set<std::string> gods;
        // Several nights are needed because the sets must match exactly: all three gods have to
        // turn up, and no other.
        for (std::uint32_t seed = 1; seed <= 10; ++seed) {
            h.state.rng.setSeed(seed);
            divineVisitation(h.state);
        }
        // Cuts out the god's name between "From " and the comma. In "Pat Recieving Visit From
        // Klaal, God Of War!" the word starts at 20 and the comma is at 30, so 30 - 20 - 5 = 5
        // characters from 25 on give "Klaal".
        for (const std::string& l : h.consoleLines()) gods.insert(l.substr(l.find("From ") + 5, l.find(',') - l.find("From ") - 5));
        EXPECT_EQ(gods, (std::set<std::string>{"Klaal", c.loveGod, "Dakron"})) << int(c.sex);
        // For a woman the visitor is a god, and the text about his mind has to change its pronoun
        // as well.
        if (c.sex == kFemale) {
            EXPECT_NE(h.temp.read("MAIL0.DAT").find("  `2his mind..."), std::string::npos);
        }
    }
}

TEST(DivineVisitation, GodOfSkillsTrainsTheClassSkillUpToForty) {
    // Training draws nothing beyond the choice of god, so one seed serves every class and point
    // count below.
    const OneVisit seed = seedForOneVisit([](Rng& r) { return r.random(3) + 1 == 3; });
    const Lines opening = {"  `2The entire town crowds out to watch you training with the God.",
                           "  `2Your training gives you a renewed confidence in your power.",
                           "  `2You thank `0Dakron`2 profusely for his favour!", "  `2"};
    const Lines closing = {"", "``", ""};
    struct Case {
        std::uint8_t skillClass;
        int points;  // of the class's own skill
        std::string classText;
        Lines gain;
        int pointsAfter;
    };
    // The cases sit on the limit: 39 rises to 40, while 40 stays and gets the master's text. A
    // negative count rises by one like any other, from -3 to -2. The master's text is checked for
    // two classes because its second line begins differently.
    const std::vector<Case> cases = {
        {3, 39, "Thieving skills. ", {"  `2You gain `01`2 extra Thieving skill point!"}, 40},
        {3, 40, "Thieving skills. ",
         {"  `2You gain `0NO`2 extra skill points- you are a master already.",
          "But it was a true honour to train with a God!"},
         40},
        {1, 40, "Death Knight skills. ",
         {"  `2You gain `0NO`2 extra skill points- you are a master already.",
          "  `2But it was a true honour to train with a God!"},
         40},
        {2, -3, "Mystical skills. ", {"  `2You gain `01`2 extra Mystical skill point!"}, -2},
        // Another class: the closing empty line ends the unfinished gain line.
        {0, 7, "", {"  `2You gain `0", "``", ""}, 7},
    };
    for (const Case& c : cases) {
        PlayerRecord player = sample::makePlayer("Sly", "Sam", false, 4);
        player.setSkillClass(c.skillClass);
        // The skills outside the player's class get the distinct values 11, 12 and 13, so a point
        // added to the wrong one shows up.
        player.setDeathKnightPoints(c.skillClass == 1 ? c.points : 11);
        player.setMysticalPoints(c.skillClass == 2 ? c.points : 12);
        player.setThiefPoints(c.skillClass == 3 ? c.points : 13);
        const Night n = visitNight(player, seed);

        ASSERT_GE(n.mail.size(), 9u);
        EXPECT_EQ(n.mail[8], "  `0\"`2You show proficiency in " + c.classText + "I will train you further.`0\"");
        Lines expected = opening;
        expected.insert(expected.end(), c.gain.begin(), c.gain.end());
        // Class 0 has its closing lines in the gain already, so they are added for classes 1 to 3
        // only.
        if (c.skillClass >= 1 && c.skillClass <= 3) expected.insert(expected.end(), closing.begin(), closing.end());
        EXPECT_EQ(n.deed(), expected) << int(c.skillClass) << " " << c.points;

        // Indexed by class number; slot 0 is a filler and is never read, as the check below admits
        // only 1 to 3.
        const int own[] = {0, n.after.deathKnightPoints(), n.after.mysticalPoints(), n.after.thiefPoints()};
        if (c.skillClass >= 1 && c.skillClass <= 3) {
            EXPECT_EQ(own[c.skillClass], c.pointsAfter);
        }
        // Only the class's own skill changes; the uses never do.
        PlayerRecord unchanged = player;
        // The expected record is the old one with just the class's own points replaced. Comparing
        // it whole also covers the fields not named here.
        if (c.skillClass == 1) unchanged.setDeathKnightPoints(c.pointsAfter);
        if (c.skillClass == 2) unchanged.setMysticalPoints(c.pointsAfter);
        if (c.skillClass == 3) unchanged.setThiefPoints(c.pointsAfter);
        EXPECT_EQ(n.after, unchanged);
    }
}

// One record of each kind that gets no visit: a dead player, an NPC, a King NPC and a free slot.
TEST(DivineVisitation, NoLivingRealPlayerNoVisit) {
    test::Harness h;
    std::vector<PlayerRecord> roster{sample::makePlayer("Corpse", "Carl", false, 2),
                                     sample::makePlayer("Sir Crumpet", "NPC", false, 5),
                                     sample::makePlayer("`%King", "KINGNPC", false, 12), sample::makeFreeSlot("X")};
    roster[0].setDeadFlag(kYes);
    sample::writeRoster(h.temp.dir(), roster);
    h.openRoster();
    // Twenty nights, so that the empty result does not hang on the rolls of a single seed.
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        h.state.rng.setSeed(seed);
        divineVisitation(h.state);
    }
    // Closed before the records are read back from disk and compared with the starting roster.
    h.state.roster.close();
    EXPECT_TRUE(h.consoleLines().empty());
    EXPECT_FALSE(h.temp.exists("LOGNOW.TXT"));
    for (const char* box : {"MAIL0.DAT", "MAIL1.DAT", "MAIL2.DAT", "MAIL3.DAT"}) EXPECT_FALSE(h.temp.exists(box));
    EXPECT_EQ(h.temp.roster(), roster);
}

}  // namespace
}  // namespace qiv
