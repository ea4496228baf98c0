/*
 * Runs createNpcs against real roster files and checks what ends up on disk. Each test writes a
 * small roster into the harness's temporary directory, lets the create helper open it, seed the
 * generator, create NPCs and close it, then reads the file back and compares records. The first
 * test replays the same seed through a second generator to predict the drawn fields, so the order
 * of draws is part of what is checked. The others look at which slots may be filled and at the
 * marriage and love links left behind by a slot's former owner.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/tables/equipment.hpp"
#include "core/tables/levels.hpp"
#include "roster/roster_maintenance.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/seeds.hpp"

namespace qiv {
namespace {

// Compared as a prefix of console lines, so it has to match the printed text character for
// character.
const std::string kLimitLine = "Woah! Reached VARN's Limit Of 150 Players! Cannot Create Any More!";

// The real name "Owner" marks these as humans: a record that reads "NPC" afterwards must have been
// written by the creation under test.
std::vector<PlayerRecord> players(int count) {
    std::vector<PlayerRecord> r;
    for (int i = 0; i < count; ++i) r.push_back(sample::makePlayer("Player " + std::to_string(i), "Owner", false, 3));
    return r;
}

int countLines(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    for (const std::string& l : lines) n += l.starts_with(prefix) ? 1 : 0;
    return n;
}

// The seed is set right before createNpcs, so no earlier draw can shift the sequence. Closing the
// roster ends the run before the tests read the file again.
void create(test::Harness& h, int count, std::uint32_t seed = 12345) {
    h.openRoster();
    h.state.rng.setSeed(seed);
    createNpcs(h.state, count);
    h.state.roster.close();
}

// Every field of a new NPC, drawn in the game's order, with a free slot whose
// old bytes are all 0x5A: what creation does not assign is inherited.
TEST(NpcCreation, FillsTheFirstXSlotFieldByFieldInDrawOrder) {
    test::Harness h;
    PlayerRecord slot;
    std::fill(slot.bytes().begin(), slot.bytes().end(), std::uint8_t{0x5A});  // level, links, numbers all absurd
    // The names go in after the fill, which would otherwise overwrite them. "X" as name and real
    // name is what makes the slot reusable.
    slot.setName("X");
    slot.setRealName("X");
    sample::writeRoster(h.temp.dir(), {sample::makeFreeSlot("x"), sample::makePlayer("Grimble Tanner", "Bob", false, 2), slot});
    const std::vector<PlayerRecord> before = h.temp.roster();

    // A one-word name: sex, style and one first name are the only name draws.
    const std::uint32_t seed = test::seedWhere([](Rng& r) {
        r.random(2);
        return r.random(100) + 1 > 85;
    });
    Rng d;
    d.setSeed(seed);
    const bool female = d.random(2) + 1 == 1;
    d.random(100);
    const std::string name = entry(female ? h.state.texts.femaleFirstNames : h.state.texts.maleFirstNames, d.random(100) + 1);
    const int level = d.random(12) + 1;
    const DrawRange hp = hitPointTable[static_cast<std::size_t>(level - 1)];
    // Level 1 takes the base alone and draws nothing. A draw there would move every later value by
    // one place.
    const int hitPoints = hp.base + (level > 1 ? d.random(hp.span) : 0);
    // Numbers count from 1 while the tables count from 0: level 12 with a draw of 3 gives weapon
    // 15, found at index 14.
    const int weapon = level + d.random(4);
    // Declarators in one statement are evaluated from left to right, so gold, bank and charm are
    // drawn in that order.
    const int gold = d.random(5000) + 1000, bank = d.random(10000) + 1000, charm = d.random(150) + 1;
    // Armour comes after money and charm here, whereas the equipment refresh draws it straight
    // after the weapon. The two replays are therefore not interchangeable.
    const int armour = level + d.random(4);
    const bool inn = d.random(2) + 1 == 1;
    const int gems = d.random(100) + 1;
    const DrawRange xp = creationExperienceTable[static_cast<std::size_t>(level - 1)];
    const int experience = xp.base + d.random(xp.span);
    const int skillClass = d.random(3) + 1, word210 = d.random(60) + 1;
    const int knight = d.random(10) + 1, mystic = d.random(10) + 1, thief = d.random(10) + 1;

    create(h, 1, seed);
    // Equal end states show that creation made as many draws as the replay, which also catches an
    // extra draw after the last field.
    EXPECT_EQ(h.state.rng.seed(), d.seed());
    EXPECT_EQ(h.consoleLines(), std::vector<std::string>{"Creating " + name});
    const std::vector<PlayerRecord> after = h.temp.roster();
    // Still three records: the free slot was filled in place and nothing was appended.
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0], before[0]);  // "x" is never reused
    EXPECT_EQ(after[1], before[1]);
    const PlayerRecord& n = after[2];

    EXPECT_EQ(n.name(), name);
    EXPECT_EQ(n.realName(), "NPC");
    EXPECT_EQ(n.sex(), female ? kFemale : 0);
    EXPECT_EQ(n.level(), level);
    EXPECT_EQ(n.hitPoints(), hitPoints);
    EXPECT_EQ(n.maxHitPoints(), hitPoints);
    EXPECT_EQ(n.weaponNumber(), weapon);
    EXPECT_EQ(n.weaponName(), weaponTable[static_cast<std::size_t>(weapon - 1)].name);
    // Strength is the weapon's power plus a bonus for the level, each from its own table; defence
    // below is built the same way from the armour.
    EXPECT_EQ(n.strength(), weaponTable[static_cast<std::size_t>(weapon - 1)].power + strengthBonusTable[static_cast<std::size_t>(level - 1)]);
    EXPECT_EQ(n.armourNumber(), armour);
    EXPECT_EQ(n.armourName(), armourTable[static_cast<std::size_t>(armour - 1)].name);
    EXPECT_EQ(n.defence(), armourTable[static_cast<std::size_t>(armour - 1)].power + defenceBonusTable[static_cast<std::size_t>(level - 1)]);
    EXPECT_EQ(n.gold(), gold);
    EXPECT_EQ(n.bank(), bank);
    EXPECT_EQ(n.charm(), charm);
    EXPECT_EQ(n.innFlag(), inn ? kYes : kNo);
    EXPECT_EQ(n.gems(), gems);
    EXPECT_EQ(n.experience(), experience);
    EXPECT_EQ(n.skillClass(), skillClass);
    EXPECT_EQ(n.hostWord210(), word210);
    EXPECT_EQ(n.deathKnightPoints(), knight);
    EXPECT_EQ(n.mysticalPoints(), mystic);
    EXPECT_EQ(n.thiefPoints(), thief);
    // Integer division: 3 points give 1 use, 4 give 2 and 10 give 3.
    EXPECT_EQ(n.deathKnightUses(), knight / 4 + 1);
    EXPECT_EQ(n.mysticalUses(), mystic / 4 + 1);
    EXPECT_EQ(n.thiefUses(), thief / 4 + 1);

    const std::vector<std::pair<int, int>> fixed = {
        {n.hostWord103(), 0}, {n.hostWord105(), 99}, {n.hostWord107(), 10}, {n.hostWord123(), 0},
        {n.hostWord125(), 0}, {n.hostWord129(), 115}, {n.deadFlag(), 0}, {n.hostByte163(), 0},
        {n.hostWord164(), 115}, {n.laidCount(), 0}, {n.hostWord168(), 0}, {n.hostByte170(), 0},
        {n.hostWord171(), 115}, {n.hasHorse(), 1}, {n.lover(), -1}, {n.timesWon(), 0},
        {n.hostByte220(), 1}, {n.spouse(), -1}, {n.hostLong223(), 0}, {n.playerKills(), 0},
        {n.hostWord229(), 5}, {n.hostByte231(), 0}, {n.flirtMark(), 0}, {n.hostByte233(), 0},
        {n.hostByte234(), 0}, {n.hostByte235(), 0},
    };
    // The number in a failure message is the pair's position in the list above, counted from 0.
    for (std::size_t i = 0; i < fixed.size(); ++i) EXPECT_EQ(fixed[i].first, fixed[i].second) << "fixed value " << i;
    EXPECT_EQ(n.timeText(), "00:00");
    EXPECT_EQ(n.extraName(), "Quentin Ivarson");
    for (std::size_t b = 74; b < 78; ++b) EXPECT_EQ(n.bytes()[b], 0x5A) << "reserved74 byte " << b;
    // The length byte is at 21 and the text starts at 22, so "NPC" ends at 24 and byte 32 still
    // belongs to the old contents.
    EXPECT_EQ(n.bytes()[21 + 1 + 10], 0x5A);  // beyond realName's length
}

TEST(NpcCreation, NeverWritesBeyondOneHundredAndFiftyRecords) {
    struct Case {
        const char* what;
        int records;
        int freeSlot;  // -1: none
        int count;
        // Indices expected to hold new NPCs, in ascending order because the size check below takes
        // the last one as the highest.
        std::vector<int> written;
        int limitLines;
    };
    // Every NPC turned away prints one limit line. With 140 records and 15 wanted, ten fill 140 to
    // 149 and five are refused. A free slot at 3 serves one of three, while one at 155 lies past
    // the limit and serves nobody.
    const std::vector<Case> cases = {
        {"140 full records", 140, -1, 15, {140, 141, 142, 143, 144, 145, 146, 147, 148, 149}, 5},
        {"160 records, slot 3 free", 160, 3, 3, {3}, 2},
        {"160 records, slot 155 free", 160, 155, 1, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Harness h;
        std::vector<PlayerRecord> records = players(c.records);
        if (c.freeSlot >= 0) records[static_cast<std::size_t>(c.freeSlot)] = sample::makeFreeSlot();
        sample::writeRoster(h.temp.dir(), records);
        create(h, c.count);

        const std::vector<std::string> console = h.consoleLines();
        EXPECT_EQ(countLines(console, "Creating "), static_cast<int>(c.written.size()));
        EXPECT_EQ(countLines(console, kLimitLine), c.limitLines);
        const std::vector<PlayerRecord> after = h.temp.roster();
        // The file grows only if the last new index lies past its old end: 140 records become 150,
        // but 160 stay 160. The empty case is handled apart because back() needs an element.
        ASSERT_EQ(after.size(), static_cast<std::size_t>(std::max(c.records, c.written.empty() ? 0 : c.written.back() + 1)));
        for (std::size_t i = 0; i < after.size(); ++i) {
            const bool isNew = std::find(c.written.begin(), c.written.end(), static_cast<int>(i)) != c.written.end();
            // New indices are sorted out first, since records has no element for those that were
            // appended.
            if (isNew) EXPECT_EQ(after[i].realName(), "NPC") << i;
            else EXPECT_EQ(after[i], records[i]) << i;
        }
    }
}

// The old record of a reused slot was married to 0 and loved 1: a partner
// whose link still names the slot drops that link (and only that one); a
// partner whose link names somebody else is written back unchanged.
TEST(NpcCreation, CutsTheOldSpouseAndLoverLinksThatNameTheSlot) {
    struct Case {
        const char* what;
        int spouseOf0, loverOf0, spouseOf1, loverOf1;
        int expectedSpouseOf0, expectedLoverOf1;
    };
    // In the second case record 1 keeps spouse 3 although that names the slot: the slot loved 1,
    // so only the lover link of 1 is looked at, and that one names 0.
    const std::vector<Case> cases = {
        {"links name the slot", 3, 3, 2, 3, -1, -1},  // 0 keeps lover 3: the slot loved 1, not 0
        {"links name others", 2, 3, 3, 0, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Harness h;
        std::vector<PlayerRecord> r = players(4);
        r[0].setSpouse(c.spouseOf0);
        r[0].setLover(c.loverOf0);
        r[1].setSpouse(c.spouseOf1);
        r[1].setLover(c.loverOf1);
        r[3] = sample::makeFreeSlot();
        // These leftover links tell creation which partners to visit, so they must be used before
        // the new NPC sets both to -1.
        r[3].setSpouse(0);
        r[3].setLover(1);
        sample::writeRoster(h.temp.dir(), r);
        create(h, 1);

        // Starting from a full copy makes the comparison cover the whole record, so a change to
        // any other field of a partner fails too.
        std::vector<PlayerRecord> expected = r;
        expected[0].setSpouse(c.expectedSpouseOf0);
        expected[1].setLover(c.expectedLoverOf1);
        const std::vector<PlayerRecord> after = h.temp.roster();
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(after[i], expected[i]) << i;
        EXPECT_EQ(after[3].spouse(), -1);
        EXPECT_EQ(after[3].lover(), -1);
    }
}

TEST(NpcCreation, LinksToNobodyOrPastTheRosterAreIgnored) {
    // Covers the usual "nobody" value, another negative, the first index past four records, and
    // far larger ones up to the highest signed 16-bit number.
    for (int link : {-1, -5, 4, 999, 32767}) {
        SCOPED_TRACE(link);
        test::Harness h;
        std::vector<PlayerRecord> r = players(4);
        // Records 0 and 1 name slot 3, yet must stay as they are: partners are found through the
        // slot's own links, not by searching the roster.
        r[0].setSpouse(3);
        r[1].setLover(3);
        r[3] = sample::makeFreeSlot();
        r[3].setSpouse(link);
        r[3].setLover(link);
        sample::writeRoster(h.temp.dir(), r);
        create(h, 1);
        const std::vector<PlayerRecord> after = h.temp.roster();
        ASSERT_EQ(after.size(), 4u);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(after[i], r[i]) << i;
        EXPECT_EQ(after[3].realName(), "NPC");
    }
}

}  // namespace
}  // namespace qiv
