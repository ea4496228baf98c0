/*
 * Checks levelUp, which raises NPCs through the levels and sends those at level 12 to fight
 * Velkor. Each test describes the draws it wants as a script, finds a seed for it, runs levelUp,
 * then replays the same seed to compute the expected record. Equal generator seeds at the end show
 * that no draw was added or missed. Script and replay must therefore change together whenever the
 * order of draws changes.
 */
#include <gtest/gtest.h>

#include "behaviours/behaviours.hpp"
#include "core/tables/equipment.hpp"
#include "core/tables/levels.hpp"
#include "core/text_formats.hpp"
#include "tests/support/draw_script.hpp"
#include "tests/support/fixture.hpp"

namespace qiv {
namespace {

using test::anyDraw;
using test::rollIn;

const std::string kSeparator(kNewsSeparator);

// The draws of one ordinary rise after its roll: hit points, weapon, gold,
// bank, armour.
void addRiseDraws(std::vector<test::Draw>& script) {
    // Five unconstrained draws still have to be in the script, because the next roll can only be
    // constrained at its true place in the sequence.
    for (int i = 0; i < 5; ++i) script.push_back(anyDraw());
}

struct Equipment {
    std::int32_t hp, weapon, gold, bank, armour;
};
// Replays the draws of a rise to `level` from the generator.
Equipment replayRise(Rng& r, std::int32_t level) {
    // The table is indexed from 0, so the row of the level being reached is level - 1, and level
    // must be at least 1.
    const DrawRange hp = hitPointTable[static_cast<std::size_t>(level - 1)];
    Equipment e{};
    e.hp = r.random(hp.span) + hp.base;
    // The weapon is numbered from level to level + 3, so a rise to level 5 gives 5..8. The armour
    // below follows the same rule with a draw of its own.
    e.weapon = level + r.random(4);
    e.gold = r.random(5000) + 1000;
    e.bank = r.random(10000) + 1000;
    e.armour = level + r.random(4);
    return e;
}

void runLevelUp(test::Harness& h, std::uint32_t seed) {
    h.openRoster();
    h.state.rng.setSeed(seed);
    levelUp(h.state);
    // The position is checked before closing: levelUp has to leave the roster rewound to its first
    // record.
    EXPECT_EQ(h.state.roster.position(), 0);
    h.state.roster.close();
}

TEST(LevelUp, ClimbsFromLevelFourToTheDragonWithOneRollPerStep) {
    test::Harness h;
    PlayerRecord ada = sample::makePlayer("`4Ada`2", "NPC", true, 4);
    ada.setExperience(12'000'000);
    ada.setInnFlag(kYes);
    // Ada sits between two records that must not change, so a write to the wrong place would show
    // in a neighbour.
    const std::vector<PlayerRecord> roster{sample::makePlayer("Bob", "Bob Tanner", false, 2), ada,
                                           sample::makePlayer("Cob", "NPC", false, 1)};
    sample::writeRoster(h.temp.dir(), roster);

    std::vector<test::Draw> script;
    // Eight rises of six draws each, plus the roll and the fight at level 12, make a script of 50
    // draws. A roll of 1..50 lets her rise; in the fight 36..100 loses.
    for (int level = 5; level <= 12; ++level) {
        script.push_back(rollIn(1, 50));
        addRiseDraws(script);
    }
    script.push_back(rollIn(1, 50));    // level 12 rises into the fight
    script.push_back(rollIn(36, 100));  // and loses it
    const std::uint32_t seed = test::seedFor(script);
    runLevelUp(h, seed);

    Rng r;
    r.setSeed(seed);
    Equipment e{};
    PlayerRecord expected = ada;
    for (int level = 5; level <= 12; ++level) {
        // The eligibility roll is skipped over, as its value is already fixed by the script;
        // replayRise then consumes the five draws that follow. Only the last e survives the loop,
        // because each rise replaces the gear of the one before.
        r.random(100);
        e = replayRise(r, level);
        // Names are stored over the old ones, whose tails stay in the record.
        expected.setWeaponName(weaponRow(e.weapon)->name);
        expected.setArmourName(armourRow(e.armour)->name);
    }
    // These two are the roll at level 12 and the fight itself.
    r.random(100);
    r.random(100);
    EXPECT_EQ(h.state.rng.seed(), r.seed());  // no draw beyond the fight: the dead NPC stops

    // Dead at level 12 with the gear of its last rise; every other byte kept.
    expected.setLevel(12);
    expected.setHitPoints(e.hp);
    expected.setMaxHitPoints(e.hp);
    expected.setWeaponNumber(e.weapon);
    expected.setGold(e.gold);
    expected.setBank(e.bank);
    // Strength is the weapon's power plus a fixed amount for the level, worked out from the last
    // rise alone and not added up over eight. Defence follows the same pattern with the armour.
    expected.setStrength(weaponRow(e.weapon)->power + 679);
    expected.setArmourNumber(e.armour);
    expected.setDefence(armourRow(e.armour)->power + 502);
    expected.setMysticalPoints(13);  // skill class 2: 5 points, 8 lessons
    expected.setMysticalUses(4);     // a use at 8 and at 12 points
    expected.setDeadFlag(kYes);
    expected.setInnFlag(kNo);
    const auto after = h.temp.roster();
    EXPECT_TRUE(after[1] == expected);
    EXPECT_TRUE(after[0] == roster[0]);
    EXPECT_TRUE(after[2] == roster[2]);

    std::vector<std::string> console(8, "`4Ada`2 Going Up A Level!");
    console.push_back("`4Ada`2 Attempting To Slay Velkor!");
    EXPECT_EQ(h.consoleLines(), console);

    std::vector<std::string> news;
    // The loop counts the level being left, so the first news names master 4 and the last master
    // 11. Only the step from 11 to 12 adds the extra line, placed before the separator.
    for (int left = 4; left <= 11; ++left) {
        news.push_back("  `0`4Ada`2 `2has beaten `%" + entry(h.state.texts.levelMasters, left) + "!");
        if (left == 11) news.push_back("  She has become the Ultimate Warrior!");
        news.push_back(kSeparator);
    }
    news.push_back("  `2The `4Velkor `2has killed `5`4Ada`2`2!");
    news.push_back(kSeparator);
    EXPECT_EQ(h.temp.lines("LOGNOW.TXT"), news);
}

TEST(LevelUp, SlayingVelkorStartsTheHeroOverAtLevelOne) {
    test::Harness h;
    PlayerRecord hero = sample::makePlayer("Krusk", "NPC", false, 12);
    hero.setTimesWon(2);
    hero.setSkillClass(3);
    hero.setThiefPoints(40);
    hero.setThiefUses(11);
    sample::writeRoster(h.temp.dir(), {hero});
    // The first draw lets him fight and the second, 1..35, wins. Five draws follow as in an
    // ordinary rise, but the first is now experience, because the hit points are fixed at 20.
    const std::uint32_t seed =
        test::seedFor({rollIn(1, 50), rollIn(1, 35), anyDraw(), anyDraw(), anyDraw(), anyDraw(), anyDraw()});
    runLevelUp(h, seed);

    Rng r;
    r.setSeed(seed);
    r.random(100);
    r.random(100);
    const std::int32_t experience = r.random(30) + 10;
    // Weapon and armour start again at 1..4, the same rule as a rise with level 1.
    const std::int32_t weapon = 1 + r.random(4);
    const std::int32_t gold = r.random(5000) + 1000;
    const std::int32_t bank = r.random(10000) + 1000;
    const std::int32_t armour = 1 + r.random(4);
    EXPECT_EQ(h.state.rng.seed(), r.seed());  // 10..39 experience is below level 1's threshold

    // Copying the old hero and changing only the listed fields makes the comparison cover the rest
    // of the record too, such as the thief points and uses set above.
    PlayerRecord expected = hero;
    expected.setTimesWon(3);
    expected.setLevel(1);
    expected.setExperience(experience);
    expected.setHitPoints(20);
    expected.setMaxHitPoints(20);
    expected.setWeaponNumber(weapon);
    expected.setWeaponName(weaponRow(weapon)->name);
    expected.setGold(gold);
    expected.setBank(bank);
    expected.setStrength(weaponRow(weapon)->power + 5);
    expected.setArmourNumber(armour);
    expected.setArmourName(armourRow(armour)->name);
    expected.setDefence(armourRow(armour)->power);
    EXPECT_TRUE(h.temp.roster()[0] == expected);  // skills, alive and all else unchanged
    EXPECT_EQ(h.consoleLines(), std::vector<std::string>{"Krusk Attempting To Slay Velkor!"});
    EXPECT_EQ(h.temp.lines("LOGNOW.TXT"),
              (std::vector<std::string>{"`.  `%Krusk `2has slain the `4Velkor`2 and become a hero.", kSeparator}));
}

TEST(LevelUp, TheThresholdItselfMakesAnNpcEligibleForItsRoll) {
    struct Case {
        int lo, hi;  // the roll
        bool rises;
    };
    // 50 and 51 are the two sides of the roll. The experience of 1000 is exactly enough to be
    // rolled for at level 3; the last test has an NPC at the same level with 999, who is not.
    for (const Case& c : {Case{1, 50, true}, Case{51, 100, false}}) {
        SCOPED_TRACE(c.rises);
        test::Harness h;
        PlayerRecord npc = sample::makePlayer("Bram", "NPC", false, 3);
        npc.setExperience(1000);
        npc.setSkillClass(3);
        npc.setThiefPoints(40);
        npc.setThiefUses(11);
        sample::writeRoster(h.temp.dir(), {npc});
        std::vector<test::Draw> script{rollIn(c.lo, c.hi)};
        if (c.rises) addRiseDraws(script);
        const std::uint32_t seed = test::seedFor(script);
        runLevelUp(h, seed);

        Rng r;
        r.setSeed(seed);
        r.random(100);
        if (!c.rises) {
            // A failed roll ends the matter for this NPC: one draw is used and he is not rolled
            // for again in the run.
            EXPECT_EQ(h.state.rng.seed(), r.seed());
            EXPECT_TRUE(h.temp.roster()[0] == npc);
            EXPECT_FALSE(h.temp.exists("LOGNOW.TXT"));
            continue;
        }
        const Equipment e = replayRise(r, 4);
        EXPECT_EQ(h.state.rng.seed(), r.seed());  // 1000 is below level 4's threshold: one rise only
        const PlayerRecord after = h.temp.roster()[0];
        EXPECT_EQ(after.level(), 4);
        EXPECT_EQ(after.hitPoints(), e.hp);
        EXPECT_EQ(after.maxHitPoints(), e.hp);
        EXPECT_EQ(after.gold(), e.gold);  // replaced, not added to
        EXPECT_EQ(after.bank(), e.bank);
        EXPECT_EQ(after.strength(), weaponRow(e.weapon)->power + 27);
        EXPECT_EQ(after.defence(), armourRow(e.armour)->power + 10);
        EXPECT_EQ(after.thiefPoints(), 40);  // at the top already: neither moves
        EXPECT_EQ(after.thiefUses(), 11);
        EXPECT_EQ(h.consoleLines(), std::vector<std::string>{"Bram Going Up A Level!"});
        // The master named is that of the level he left, 3, not of the level 4 he reached.
        EXPECT_EQ(h.temp.lines("LOGNOW.TXT"),
                  (std::vector<std::string>{"  `0Bram `2has beaten `%" + entry(h.state.texts.levelMasters, 3) + "!",
                                            kSeparator}));
    }
}

TEST(LevelUp, KingsPlayersDeadNpcsAndOddLevelsAreNeverTouched) {
    test::Harness h;
    // The record is taken by value, so the helper returns a changed copy and can be used inside
    // the roster list.
    auto withExperience = [](PlayerRecord r, std::int32_t experience) {
        r.setExperience(experience);
        return r;
    };
    PlayerRecord dead = sample::makePlayer("Dead", "NPC", false, 12);
    dead.setDeadFlag(kYes);
    // The huge experience makes sure that it is the level, just outside 1..12 on either side, that
    // keeps these two from rising, and not a missed threshold. Thorgar has it for the same reason:
    // only being a player stops him.
    PlayerRecord level0 = withExperience(sample::makePlayer("Zero", "NPC", false, 1), 20'000'000);
    level0.setLevel(0);
    PlayerRecord level13 = withExperience(sample::makePlayer("Past", "NPC", false, 12), 20'000'000);
    level13.setLevel(13);
    const std::vector<PlayerRecord> roster{
        sample::makePlayer("`%King`2", "KINGNPC", false, 12),
        withExperience(sample::makePlayer("Thorgar", "Dave Okafor", false, 12), 20'000'000),
        dead,
        withExperience(sample::makePlayer("Almost", "NPC", false, 3), 999),
        level0,
        level13,
        sample::makeFreeSlot(),
    };
    sample::writeRoster(h.temp.dir(), roster);
    // The whole file is compared byte for byte, which also covers bytes a record comparison might
    // not single out.
    const std::string before = h.temp.read("PLAYER.DAT");
    runLevelUp(h, 12345);
    EXPECT_EQ(h.temp.read("PLAYER.DAT"), before);
    EXPECT_EQ(h.state.rng.seed(), 12345u);  // not one of them is even rolled for
    EXPECT_TRUE(h.consoleLines().empty());
    EXPECT_FALSE(h.temp.exists("LOGNOW.TXT"));
}

}  // namespace
}  // namespace qiv
