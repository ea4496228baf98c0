/*
 * Checks magicTricks, in which an NPC casts one of three curses on a player, or fails and may be
 * hunted down for it. Seeds are found by replaying the draws, with each test supplying those from
 * the outcome roll on and keeping the gain or losses it needs. One helper then runs the night with
 * the chosen seed and returns records, console, mail, news and victim list as a snapshot. The
 * tests compare that with the values captured during the replay, so the replay must follow the
 * draw order of magicTricks exactly.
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

// The numbers equal random(3) + 1, the way a curse is drawn, so they cannot be reordered freely.
enum Curse { kDeath = 1, kUgliness = 2, kWeakness = 3 };

// The witch is record 0, the only NPC; the player is record 1. A seed whose
// first attempt aims at the player, passes its roll and makes the draws
// `rest` wants (from the outcome roll on), and whose nine later attempts aim
// at the witch's own record, so only one spell is cast in the run. `end`
// receives the generator's seed after the whole run.
std::uint32_t seedFor(const std::function<bool(Rng&)>& rest, std::uint32_t* end = nullptr) {
    // Captured values are read by the tests after the search, so they rely on the accepted seed
    // being the last one replayed. A test's own draws run again for each candidate that reaches
    // them.
    return test::seedWhere([&](Rng& r) {
        r.random(1);
        // The order of the tests matters: the roll is drawn only for a target of 1, and rest
        // starts only after a roll of 50 or more, just as the draws come in the run.
        if (r.random(2) != 1 || r.random(100) + 1 < 50 || !rest(r)) return false;
        for (int attempt = 2; attempt <= 10; ++attempt) {
            r.random(1);
            // A target of 0 is the witch herself and costs no roll, so each later attempt takes
            // two draws.
            if (r.random(2) != 0) return false;
        }
        if (end) *end = r.seed();
        return true;
    });
}
// The spell works with the given curse; `effect` makes the curse's draws.
std::uint32_t seedForCurse(int curse, const std::function<bool(Rng&)>& effect = [](Rng&) { return true; }) {
    // An outcome roll of 1..30 lets the spell work. The && chain makes effect run only when the
    // curse is the wanted one, and so at the right place in the sequence.
    return seedFor([&](Rng& r) { return r.random(100) + 1 <= 30 && r.random(3) + 1 == curse && effect(r); });
}

PlayerRecord witch() {
    PlayerRecord r = sample::makePlayer("Morgana", "NPC", true, 5);
    // A tenth of this, 400, bounds what her killer gains; the player's 5000 likewise makes 500 the
    // most she can gain from a death spell.
    r.setExperience(4000);
    return r;
}
PlayerRecord player() {
    PlayerRecord r = sample::makePlayer("Pip", "Erin", false, 3);
    r.setExperience(5000);
    return r;
}

struct Night {
    PlayerRecord caster, victim;
    Lines console, mail, news;
    VictimList spellVictims;
    std::uint32_t seedAfter = 0;
    std::string mailFile;  // MAIL1.DAT as written

    // The mail between the spell's five lines and the closing three.
    Lines curseLines() const { return mail.size() >= 11 ? Lines(mail.begin() + 8, mail.end() - 3) : Lines{}; }
};
Night cast(const PlayerRecord& victim, std::uint32_t seed) {
    test::Harness h;
    sample::writeRoster(h.temp.dir(), {witch(), victim});
    h.openRoster();
    h.state.npcCount = 1;
    // The run has to clear the list before it starts. Otherwise this name would remain in slot 4,
    // where the death test expects an empty string.
    h.state.spellVictims[4] = "Pip";  // a name left from an earlier call
    h.state.rng.setSeed(seed);
    magicTricks(h.state);
    // The roster is closed before the records are read back from the file.
    h.state.roster.close();
    const auto roster = h.temp.roster();
    // The values are matched to the members of Night by position, so the two must keep the same
    // order.
    return {roster[0], roster[1], h.consoleLines(), h.temp.lines("MAIL1.DAT"), h.temp.lines("LOGNOW.TXT"),
            h.state.spellVictims, h.state.rng.seed(), h.temp.exists("MAIL1.DAT") ? h.temp.read("MAIL1.DAT") : ""};
}

TEST(MagicTricks, DeathKillsTheVictimForTheCasterOnly) {
    PlayerRecord atInn = player();
    atInn.setInnFlag(kYes);
    int gain = 0;
    const Night n = cast(atInn, seedForCurse(kDeath, [&](Rng& r) {
                             // 5000 / 10 gives the bound of 500, so the gain is 1..500.
                             gain = r.random(500) + 1;
                             return true;
                         }));
    EXPECT_EQ(n.console, (Lines{"Morgana Performing Magic Dirty Trick On Pip!"}));
    EXPECT_TRUE(test::matchesGolden("magic_tricks_death.mail", n.mailFile));
    EXPECT_EQ(n.news, (Lines{"`0  Morgana`2 cast a `4Death`2 spell on `5Pip`2!!", "`.", kNewsRule}));
    EXPECT_EQ(n.spellVictims, (VictimList{"Pip", "", "", "", "", "", "", "", "", ""}));
    EXPECT_EQ(n.victim.innFlag(), kNo);
    // The victim's record stays alive with its experience untouched and loses only its place at
    // the inn. That he was killed is recorded in the victim list and in the caster's kills and
    // experience.
    EXPECT_EQ(n.victim.deadFlag(), 0);
    EXPECT_EQ(n.victim.experience(), 5000);
    EXPECT_EQ(n.caster.experience(), 4000 + gain);
    EXPECT_EQ(n.caster.playerKills(), witch().playerKills() + 1);
}

TEST(MagicTricks, UglinessNeverTakesTheLastPointOfCharm) {
    struct Case {
        int charm;
        Lines lines;
    };
    // With charm 1 there is nothing to lose and no draw. With charm 2 the draw is random(1), which
    // gives 0, and the loss is 1. In the mail `01 is the colour code `0 followed by that 1.
    const std::vector<Case> cases = {
        {1,
         {"  `2You are already ugly enough for the spell to have no effect!",
          "  `2You thank the gods! ..But you plan to get revenge regardless..", "  `2"}},
        {2,
         {"  `2You stagger to a mirror- you see the change in your looks!",
          "  `2As you scream in horror, you swear to get revenge!", "  `2", "  `2You lose `01`2 charm!!!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charm);
        PlayerRecord plain = player();
        plain.setCharm(c.charm);
        const Night n = cast(plain, seedForCurse(kUgliness, [&](Rng& r) {
                                 // The value is not needed, but the draw must be made or the nine
                                 // later attempts would be replayed one draw too early.
                                 if (c.charm > 1) r.random(c.charm - 1);  // the loss
                                 return true;
                             }));
        EXPECT_EQ(n.curseLines(), c.lines);
        EXPECT_EQ(n.victim.charm(), 1);
        EXPECT_EQ(n.mail.at(5), "  `2She giggles: `0\"`2I sure hope you like that `5Ugliness`2 spell!`0\"");
        EXPECT_EQ(n.news.at(0), "`0  Morgana`2 cast a `4Ugliness`2 spell on `5Pip`2!!");  // even without effect
        // Only a death spell puts the player on the list; this curse leaves it empty.
        EXPECT_EQ(n.spellVictims[0], "");
    }
}

TEST(MagicTricks, WeaknessListsTheLossesItApplied) {
    const Lines weak = {"  `2You feel weak... very weak... you can barely stand!",
                        "  `2As you struggle with this loss of power, you curse Morgana",
                        "  `2and swear to have your revenge!", "  `2"};
    const Lines noEffect = {"  `2The spell has no effect on you! You must already be too weak!",
                            "  `2Nonetheless, you swear to slay Morgana for this..", "  `2"};
    struct Case {
        const char* what;
        int maxHp, strength, defence;
        std::function<bool(int h, int s, int d)> draws;  // each 1..10, 0 when not drawn
        bool hpLost, strengthLost, defenceLost;
        const char* line;  // {h} {s} {d} stand for the losses; nullptr: no effect
    };
    auto any = [](int, int, int) { return true; };
    // The floors are 20 maximum hit points, 5 strength and 0 defence. A loss that would go below
    // its floor is dropped whole, not cut down: with 25 hit points a loss of 5 leaves 20 and
    // counts, while 6 changes nothing. If at least one loss was drawn but none applied, the mail
    // says that the spell had no effect.
    const std::vector<Case> cases = {
        {"all three", 40, 30, 10, any, true, true, true,
         "  `2You lose `0{h}`2 Hitpoints, `0{s}`2 Strength, and `0{d}`2 Defence!!"},
        {"no defence to lose", 40, 30, 0, any, true, true, false, "  `2You lose `0{h}`2 Hitpoints, and `0{s}`2 Strength!!"},
        // The joint before strength looks at the defence, not at its loss.
        {"defence loss too big", 40, 30, 3, [](int, int, int d) { return d > 3; }, true, true, false,
         "  `2You lose `0{h}`2 Hitpoints, `0{s}`2 Strength!!"},
        {"hit points at the floor", 20, 30, 10, any, false, true, true, "  `2You lose `0{s}`2 Strength, and `0{d}`2 Defence!!"},
        {"defence only", 20, 5, 10, any, false, false, true, "  `2You lose `0{d}`2 Defence!!"},
        {"25 hit points, small loss", 25, 5, 0, [](int h, int, int) { return h <= 5; }, true, false, false,
         "  `2You lose `0{h}`2 Hitpoints!!"},
        {"25 hit points, big loss", 25, 5, 0, [](int h, int, int) { return h > 5; }, false, false, false, nullptr},
        {"strength 8, small loss", 20, 8, 0, [](int, int s, int) { return s <= 3; }, false, true, false,
         "  `2You lose `0{s}`2 Strength!!"},
        {"strength 8, big loss", 20, 8, 0, [](int, int s, int) { return s > 3; }, false, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerRecord p = player();
        p.setMaxHitPoints(c.maxHp);
        // Starting 7 below the maximum tells two results apart. When hit points are lost, the
        // current ones are set to the new maximum, so 33 of 40 with a loss of 4 becomes 36 of 36;
        // otherwise 33 stays.
        p.setHitPoints(c.maxHp - 7);
        p.setStrength(c.strength);
        p.setDefence(c.defence);
        int h = 0, s = 0, d = 0;
        const Night n = cast(p, seedForCurse(kWeakness, [&](Rng& r) {
                                 // A loss is drawn only for a value above its floor, in the order
                                 // hit points, strength, defence. A value at its floor takes no
                                 // draw, and its 0 here just marks that.
                                 h = c.maxHp > 20 ? r.random(10) + 1 : 0;
                                 s = c.strength > 5 ? r.random(10) + 1 : 0;
                                 d = c.defence > 0 ? r.random(10) + 1 : 0;
                                 return c.draws(h, s, d);
                             }));
        Lines expected = weak;
        if (c.line) {
            std::string line = c.line;
            for (auto [key, value] : {std::pair{"{h}", h}, std::pair{"{s}", s}, std::pair{"{d}", d}})
                if (auto at = line.find(key); at != std::string::npos) line.replace(at, 3, std::to_string(value));
            expected.push_back(line);
            expected.push_back(" `2");
        } else {
            // The opening lines about feeling weak come first in this case too, so the text about
            // no effect is added after them.
            expected.insert(expected.end(), noEffect.begin(), noEffect.end());
        }
        EXPECT_EQ(n.curseLines(), expected);
        const int maxHp = c.hpLost ? c.maxHp - h : c.maxHp;
        EXPECT_EQ(n.victim.maxHitPoints(), maxHp);
        EXPECT_EQ(n.victim.hitPoints(), c.hpLost ? maxHp : c.maxHp - 7);
        EXPECT_EQ(n.victim.strength(), c.strengthLost ? c.strength - s : c.strength);
        EXPECT_EQ(n.victim.defence(), c.defenceLost ? c.defence - d : c.defence);
    }
}

TEST(MagicTricks, TooFeebleForWeaknessHearsNothingOfIt) {
    PlayerRecord p = player();
    p.setMaxHitPoints(20);
    p.setStrength(5);
    p.setDefence(0);
    // With 20, 5 and 0 each value is already at its floor, so nothing is drawn after the curse.
    // That differs from losses drawn and dropped, which are reported in the mail.
    const Night n = cast(p, seedForCurse(kWeakness));
    EXPECT_TRUE(n.curseLines().empty());
    // curseLines is also empty for a mail that is too short, so the size is checked as well: eight
    // lines up to the end of the spell and three closing ones.
    EXPECT_EQ(n.mail.size(), 11u);
    EXPECT_EQ(n.victim, p);
    EXPECT_EQ(n.news.at(0), "`0  Morgana`2 cast a `4Weakness`2 spell on `5Pip`2!!");
}

// The curse is drawn before the spell is known to fail, so the fight's rolls
// come one draw later.
TEST(MagicTricks, AFailedSpellStillDrawsItsCurse) {
    PlayerRecord atInn = player();
    atInn.setInnFlag(kYes);
    std::uint32_t end = 0;
    const std::uint32_t seed = seedFor(
        [&](Rng& r) {
            if (r.random(100) + 1 <= 30) return false;
            // The curse is drawn and thrown away. Without this call the rolls of the fight would
            // be read one place too early.
            r.random(3);
            const int attacker = r.random(atInn.defence()) + 1 + r.random(witch().strength()) + 1;
            // A defender's total equal to or above the caster's lets her get away; a lower one
            // leads to the capture in the next test.
            return r.random(atInn.defence() + atInn.strength()) + 1 >= attacker;
        },
        &end);
    const Night n = cast(atInn, seed);
    // Equal states cover the whole run, including the nine later attempts, so a draw missing
    // anywhere would show here.
    EXPECT_EQ(n.seedAfter, end);
    EXPECT_TRUE(test::matchesGolden("magic_tricks_escape_from_the_inn.mail", n.mailFile));
    EXPECT_EQ(n.news, (Lines{"`0  Morgana`2 tried to cast a spell on `5Pip`2!!",
                             "`5  Pip`2 reacted quick and the spell failed!",
                             "`0  Morgana`2 was nowhere to be found when `5Pip`2 went looking for revenge later...", "`.",
                             kNewsRule}));
    // A failed spell with an escape changes neither record, and the player even keeps his place at
    // the inn.
    EXPECT_EQ(n.caster, witch());
    EXPECT_EQ(n.victim, atInn);
}

TEST(MagicTricks, ACaughtCasterIsSlainInRevenge) {
    PlayerRecord p = player();  // defence 0 and strength 0: the defender rolls 1 and always wins
    p.setDefence(0);
    p.setStrength(0);
    int gain = 0;
    const Night n = cast(p, seedFor([&](Rng& r) {
                             if (r.random(100) + 1 <= 30) return false;
                             r.random(3);
                             // The three rolls of the fight: the player's defence and the witch's
                             // strength for her total, then his own. She has at least 2 and he has
                             // 1, so no value needs checking here.
                             r.random(0);
                             r.random(witch().strength());
                             r.random(0);
                             // The bound is a tenth of her 4000 experience. The same amount
                             // appears in the mail, in its `E line and as her loss.
                             gain = r.random(400) + 1;
                             return true;
                         }));
    // ASSERT stops the test here if the mail is shorter, since the lines below index it without a
    // bounds check.
    ASSERT_EQ(n.mail.size(), 13u);
    EXPECT_EQ(n.mail[3], "  `2She appeared before you and tried to cast a spell on you!");
    EXPECT_EQ(n.mail[4], "  `2You thought quick and ran fast, saving yourself!");
    EXPECT_EQ(n.mail[6], "  `2You managed to capture and kill her later in vengeance for this attempt!");
    EXPECT_EQ(n.mail[8], "  `2You gain `%" + std::to_string(gain) + "`2 experience!");
    EXPECT_EQ(n.mail[9], "`E" + std::to_string(gain));
    EXPECT_EQ(n.news.at(2), "`0  Morgana`2 was slain in revenge!");
    EXPECT_EQ(n.caster.deadFlag(), kYes);
    EXPECT_EQ(n.caster.experience(), 4000 - gain);
    EXPECT_EQ(n.victim.playerKills(), p.playerKills() + 1);
}

}  // namespace
}  // namespace qiv
