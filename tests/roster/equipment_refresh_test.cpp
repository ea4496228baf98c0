/*
 * Checks refreshNpcEquipment with a single pass over a mixed roster and compares the file before
 * and after. A second generator with the same seed replays the draws record by record, so the
 * expected values depend on the NPCs being handled in file order. For each refreshed NPC the test
 * separates what is drawn anew, what is reset to a fixed value and what must survive. Humans and
 * free slots have to come through untouched, and a census at the end reads the result again.
 */
#include <gtest/gtest.h>

#include "core/tables/equipment.hpp"
#include "core/tables/levels.hpp"
#include "driver/driver.hpp"
#include "roster/roster_maintenance.hpp"
#include "tests/support/fixture.hpp"

namespace qiv {
namespace {

// One NPC expected to be refreshed, with the top-up its level and experience call for. The list
// has to follow roster order, because the replay walks through it with one running generator.
struct Refreshed {
    std::size_t index;
    int topUpBound;  // 0: no top-up is drawn
    int topUpBase;
};

PlayerRecord npc(std::string_view name, std::string_view realName, int level, int experience) {
    // makePlayer gets the level forced into 1 to 12, and setLevel then stores the real one. This
    // order lets a record carry level 0 or 40.
    PlayerRecord r = sample::makePlayer(name, realName, false, level < 1 ? 1 : level > 12 ? 12 : level);
    r.setLevel(level);
    r.setExperience(experience);
    // Values the refresh must overwrite.
    r.setDeadFlag(kYes);
    r.setHasHorse(0);
    r.setHostWord105(1);
    r.setHostWord129(2);
    r.setHostLong223(9);
    r.setFlirtMark(kYes);
    r.setHostByte235(7);
    r.setTimeText("12:34");
    r.setExtraName("Nobody");
    return r;
}

// One sweep over every kind of record: NPCs around the top-up thresholds, a
// dead married NPC, King NPCs, impossible levels, a human and free slots.
TEST(EquipmentRefresh, ReequipsNpcsAndKingNpcsInDrawOrderAndLeavesOthersAlone) {
    test::Harness h;
    std::vector<PlayerRecord> before = {
        sample::makePlayer("Bob", "Bob Tanner", false, 4),  // 0 human
        npc("Dead Dora", "NPC", 2, 399),                    // 1 dead, married to 0
        sample::makeFreeSlot("X"),                          // 2
        npc("`%King Odd`2", "KINGNPC", 40, 5),              // 3 no rows at all
        npc("Lowly", "NPC", 1, 40),                         // 4
        npc("Just Enough", "NPC", 1, 100),                  // 5
        npc("Also Enough", "NPC", 2, 400),                  // 6
        npc("Top", "NPC", 12, 0),                           // 7 level 12 never tops up
        npc("Zero", "NPC", 0, 0),                           // 8 level without a row
        npc("King Low", "KINGNPC", 1, 40),                  // 9
        sample::makeFreeSlot("x"),                          // 10
    };
    sample::marry(before, 0, 1);
    // Low hit points on a dead NPC show that the refresh clears the dead flag without healing.
    before[1].setHitPoints(3);
    // Level 40 leads to numbers 40 to 43, which have no rows. The number 99 is replaced, while the
    // odd names and powers must remain.
    before[3].setWeaponNumber(99);
    before[3].setWeaponName("Rusty Spork");
    before[3].setStrength(777);
    before[3].setArmourName("Tin Pot");
    before[3].setDefence(555);
    sample::writeRoster(h.temp.dir(), before);
    // The cases pin the thresholds: at level 1, 40 experience is topped up and 100 is not; at
    // level 2, 399 is and 400 is not. A level 1 top-up adds 50 to 99, so 40 becomes 90 to 139.
    const std::vector<Refreshed> refreshed = {{1, 200, 150}, {3, 0, 0}, {4, 50, 50}, {5, 0, 0}, {6, 0, 0},
                                              {7, 0, 0},     {8, 0, 0}, {9, 50, 50}};

    h.openRoster();
    h.state.rng.setSeed(4242);
    refreshNpcEquipment(h.state);
    EXPECT_EQ(h.state.roster.position(), 0);
    h.state.roster.close();

    const std::vector<PlayerRecord> after = h.temp.roster();
    // Both spellings of a free slot are skipped, as is the human married to the NPC at 1.
    for (std::size_t i : {0u, 2u, 10u}) EXPECT_EQ(after[i], before[i]) << i;

    // Declared outside the loop so that it runs on from one NPC to the next. One draw too many or
    // too few upsets all the records that follow.
    Rng d;
    d.setSeed(4242);
    std::vector<std::string> updating;
    for (const Refreshed& c : refreshed) {
        SCOPED_TRACE(c.index);
        const PlayerRecord& was = before[c.index];
        const PlayerRecord& is = after[c.index];
        updating.push_back("Updating " + was.name());
        const int level = was.level();
        const int weapon = level + d.random(4), armour = level + d.random(4);
        const int gold = d.random(5000) + 1000, bank = d.random(10000) + 1000;
        const bool inn = d.random(2) + 1 == 1;
        const int gems = d.random(100) + 1;
        // Without a top-up nothing is drawn, and the skill class takes the next number instead.
        const int topUp = c.topUpBound > 0 ? d.random(c.topUpBound) + c.topUpBase : 0;
        const int skillClass = d.random(3) + 1;

        // A number without a row keeps the item's name and power; a level
        // without a row adds no bonus.
        const ItemRow* w = weaponRow(weapon);
        const ItemRow* a = armourRow(armour);
        // Level 0 shows why item and level are looked up apart: a draw of 2 gives weapon 2, which
        // has a row, but the negative slot means no bonus.
        const int slot = levelSlot(level);
        EXPECT_EQ(is.weaponNumber(), weapon);
        EXPECT_EQ(is.weaponName(), w ? std::string(w->name) : was.weaponName());
        // The bonus is added to whichever power applies. For the King at level 40 that is the old
        // 777 plus 0.
        EXPECT_EQ(is.strength(), (w ? w->power : was.strength()) + (slot >= 0 ? strengthBonusTable[static_cast<std::size_t>(slot)] : 0));
        EXPECT_EQ(is.armourNumber(), armour);
        EXPECT_EQ(is.armourName(), a ? std::string(a->name) : was.armourName());
        EXPECT_EQ(is.defence(), (a ? a->power : was.defence()) + (slot >= 0 ? defenceBonusTable[static_cast<std::size_t>(slot)] : 0));
        EXPECT_EQ(is.gold(), gold);
        EXPECT_EQ(is.bank(), bank);
        EXPECT_EQ(is.innFlag(), inn ? kYes : kNo);
        EXPECT_EQ(is.gems(), gems);
        // The top-up is added to the old value: 399 at level 2 ends between 549 and 748.
        EXPECT_EQ(is.experience(), was.experience() + topUp);
        EXPECT_EQ(is.skillClass(), skillClass);

        EXPECT_EQ(is.deadFlag(), kNo);
        EXPECT_EQ(is.hasHorse(), 1);
        EXPECT_EQ(is.hostWord105(), 99);
        EXPECT_EQ(is.hostWord129(), 115);
        EXPECT_EQ(is.hostLong223(), 0);
        EXPECT_EQ(is.flirtMark(), kNo);
        EXPECT_EQ(is.hostByte235(), 0);
        EXPECT_EQ(is.timeText(), "00:00");
        EXPECT_EQ(is.extraName(), "Quentin Ivarson");

        // What the refresh never touches: identity, level, hit points,
        // charm, skills, marriage and history, and the game's own bytes.
        EXPECT_EQ(is.name(), was.name());
        EXPECT_EQ(is.realName(), was.realName());
        EXPECT_EQ(is.hitPoints(), was.hitPoints());
        EXPECT_EQ(is.maxHitPoints(), was.maxHitPoints());
        EXPECT_EQ(is.charm(), was.charm());
        EXPECT_EQ(is.level(), was.level());
        EXPECT_EQ(is.sex(), was.sex());
        EXPECT_EQ(is.laidCount(), was.laidCount());
        EXPECT_EQ(is.lover(), was.lover());
        EXPECT_EQ(is.spouse(), was.spouse());
        EXPECT_EQ(is.hostWord210(), was.hostWord210());
        EXPECT_EQ(is.timesWon(), was.timesWon());
        EXPECT_EQ(is.playerKills(), was.playerKills());
        // Compared as raw bytes, so a write to any skill counter shows even though skillClass
        // itself is drawn anew.
        for (std::size_t b = 214; b < 220; ++b) EXPECT_EQ(is.bytes()[b], was.bytes()[b]) << "skill byte " << b;
        for (std::size_t b = 74; b < 78; ++b) EXPECT_EQ(is.bytes()[b], was.bytes()[b]) << "reserved74 byte " << b;
    }
    EXPECT_EQ(h.state.rng.seed(), d.seed());
    EXPECT_EQ(h.consoleLines(), updating);
    EXPECT_EQ(after[1].spouse(), 0);
    EXPECT_EQ(after[1].hitPoints(), 3);
    EXPECT_EQ(after[3].strength(), 777);  // the King outside the tables keeps its power
    EXPECT_EQ(after[3].weaponName(), "Rusty Spork");

    // The census reads the impossible records without trouble.
    takeCensus(h.state);
    // Records 1 and 4 to 8 count. The two with the real name "KINGNPC" do not, although the
    // refresh treats them like the rest.
    EXPECT_EQ(h.state.npcCount, 6);
}

}  // namespace
}  // namespace qiv
