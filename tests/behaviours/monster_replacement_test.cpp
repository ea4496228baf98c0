/*
 * Checks how pickLevelMonster chooses a record for a level and how monsterReplacement puts an NPC
 * in that record's place. Each test builds a small game directory, seeds the generator so that the
 * draws are known, runs the code and compares whole files byte for byte. LENEMY.QIV holds the
 * displaced monster and LENEMY.POS its slot, which the next run needs to put it back. The World
 * fixture keeps an untouched copy of the monsters in memory, from which the expected files are
 * built.
 */
#include <gtest/gtest.h>

#include <optional>

#include "behaviours/behaviours.hpp"
#include "platform/formats/io_error.hpp"
#include "tests/support/draw_script.hpp"
#include "tests/support/fixture.hpp"

namespace qiv {
namespace {

using test::anyDraw;
using test::drawOf;

// LENEMY.DAT of `count` monsters named M0, M1, ... and `extra` stray bytes.
std::vector<MonsterRecord> writeNumberedMonsters(GameDir& dir, int count, int extra = 0) {
    std::vector<MonsterRecord> monsters;
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        // Eleven monsters share a level: M0 to M10 get 1 and M11 starts 2, so in a file of 132 the
        // level 12 group is M121 to M131.
        monsters.push_back(sample::makeMonster("M" + std::to_string(i), i / 11 + 1));
        const auto b = monsters.back().bytes();
        bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    // The stray bytes must stay fewer than MonsterRecord::kSize, or they would count as a whole
    // record and move the end of the file.
    bytes.append(static_cast<std::size_t>(extra), '\x7f');
    sample::writeBytes(dir, "LENEMY.DAT", bytes);
    return monsters;
}

std::string bytesOf(const std::vector<MonsterRecord>& monsters) {
    std::string out;
    // Appending with an explicit length keeps zero bytes inside a record, which a plain C string
    // would cut off.
    for (const MonsterRecord& m : monsters) out.append(reinterpret_cast<const char*>(m.bytes().data()), m.bytes().size());
    return out;
}

std::string slotBytes(std::int32_t slot) {
    // LENEMY.POS holds the slot as four bytes, lowest first. Going through unsigned keeps the
    // shifts well defined for negative slots, so -1 becomes four 0xFF bytes and 132 becomes 0x84
    // followed by three zero bytes.
    const auto u = static_cast<std::uint32_t>(slot);
    return {static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16), static_cast<char>(u >> 24)};
}

// pickActor's draw, then the monster of the group.
std::uint32_t seedForMonster(std::int32_t r) { return test::seedFor({anyDraw(), drawOf(11, r)}); }

// The wanted record is (level - 1) * 11 + draw. With 30 records, level 3 and draw 6 give 28, which
// exists, while draw 10 gives 32 and falls back to 29, the last whole record.
TEST(PickLevelMonster, GroupsCutShortOrOutOfReachFallOntoTheLastRecord) {
    struct Case {
        int records, extraBytes;
        std::int32_t level, draw, expected;
    };
    const std::vector<Case> cases = {
        {132, 0, 1, 0, 0},    {132, 0, 12, 10, 131}, {132, 0, 12, 0, 121},
        {30, 0, 3, 6, 28},    {30, 0, 3, 7, 29},     {30, 0, 3, 10, 29},  // the third group is cut short
        {30, 100, 3, 10, 29},                                            // a partial record is not there
        {30, 0, 4, 0, 29},    {30, 0, 0, 0, 29},     {30, 0, -7, 3, 29},  // no group there at all
        {30, 0, 5959, 4, 6},  // 5958 * 11 = 65538 wraps to 2 in 16 bits
        {1, 0, 7, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.records << " records, level " << c.level << ", draw " << c.draw);
        test::Harness h;
        writeNumberedMonsters(h.temp.dir(), c.records, c.extraBytes);
        RecordFile monsters(h.temp.dir(), "LENEMY.DAT", MonsterRecord::kSize, RecordFile::Mode::Read);
        // Only the monster draw is scripted, since pickLevelMonster is called directly and no
        // actor is picked before it.
        h.state.rng.setSeed(test::seedFor({drawOf(11, c.draw)}));
        pickLevelMonster(h.state, monsters, c.level);
        EXPECT_EQ(h.state.monster.monsterName(), "M" + std::to_string(c.expected));
        // The position is one past the record because reading it moves the file on. This shows
        // that the fallback really reads the last record and does not just report it.
        EXPECT_EQ(monsters.position(), c.expected + 1);
    }
}

TEST(PickLevelMonster, AFileWithoutAWholeRecordFailsToReadAfterTheDraw) {
    test::Harness h;
    writeNumberedMonsters(h.temp.dir(), 0, 200);
    RecordFile monsters(h.temp.dir(), "LENEMY.DAT", MonsterRecord::kSize, RecordFile::Mode::Read);
    h.state.rng.setSeed(1);
    EXPECT_TRUE(test::failsWithDos(100, [&] { pickLevelMonster(h.state, monsters, 1); }));
    // A changed seed proves that the draw comes before the read that fails, so the generator has
    // moved on even though no monster was loaded.
    EXPECT_NE(h.state.rng.seed(), 1u);
}

// A roster with one level-12 NPC and a monster file of `monsters` records
// (none at all when negative).
struct World {
    explicit World(int monsters = 132, int extraBytes = 0) {
        npc = sample::makePlayer("`4Grim`2", "NPC", false, 12);
        npc.setGold(3000);
        npc.setBank(7000);
        npc.setExperience(12345);
        sample::writeRoster(h.temp.dir(), {sample::makePlayer("Bob", "Bob Tanner", false, 12), npc});
        h.state.npcCount = 1;
        // With a negative count no LENEMY.DAT is written and `original` stays empty, so replacedAt
        // and monsterBytes must not be used on such a world.
        if (monsters >= 0) original = writeNumberedMonsters(h.temp.dir(), monsters, extraBytes);
    }
    // One night's replacement, the monster group's draw chosen.
    std::vector<std::string> night(std::int32_t draw) {
        // Clearing the captured output first means that each night returns its own lines only,
        // even when one World runs several nights.
        h.out.str("");
        h.openRoster();
        h.state.rng.setSeed(seedForMonster(draw));
        monsterReplacement(h.state);
        h.state.roster.close();
        return h.consoleLines();
    }
    // The monster file as it should be with the NPC standing in `slot`.
    std::string replacedAt(std::int32_t slot) const {
        std::vector<MonsterRecord> m = original;
        MonsterRecord& grim = m[static_cast<std::size_t>(slot)];
        // Starting from a fresh record means that nothing of the old monster may survive in the
        // slot, including fields not set below.
        grim = MonsterRecord();
        grim.setMonsterName("`4Grim`2");
        grim.setMonsterStrength(npc.strength());
        // Gold on hand and in the bank are added: 3000 + 7000.
        grim.setMonsterGold(10000);
        grim.setMonsterWeapon(npc.weaponName());
        // A tenth of the NPC's experience, cut down to a whole number: 12345 / 10 gives 1234.
        grim.setMonsterExperience(1234);
        grim.setMonsterHitPoints(npc.maxHitPoints());
        grim.setMonsterText("You never expected to be ambushed by `4Grim`2!");
        return bytesOf(m);
    }
    std::string monsterBytes(std::int32_t slot) const { return bytesOf({original[static_cast<std::size_t>(slot)]}); }
    void write(const char* file, const std::optional<std::string>& bytes) {
        // An absent value leaves the file missing, while an empty string creates a file of no
        // bytes. The tests need both, as the two are different situations.
        if (bytes) sample::writeBytes(h.temp.dir(), file, *bytes);
    }

    test::Harness h;
    PlayerRecord npc;
    std::vector<MonsterRecord> original;
};

const std::string kStale = bytesOf({sample::makeMonster("Stale", 1)});

TEST(MonsterReplacement, FirstNightBacksUpSecondNightRestoresBeforeReplacing) {
    World w;
    const std::string roster = w.h.temp.read("PLAYER.DAT");
    // Draw 3 in the level 12 group selects 11 * 11 + 3 = 124.
    EXPECT_EQ(w.night(3), (std::vector<std::string>{"Backing Up Monster File", "`4Grim`2 Replacing M124 For The Day!"}));
    EXPECT_EQ(w.h.temp.read("LENEMY.BKP"), bytesOf(w.original));
    EXPECT_EQ(w.h.temp.read("LENEMY.DAT"), w.replacedAt(124));
    EXPECT_EQ(w.h.temp.read("LENEMY.QIV"), w.monsterBytes(124));
    EXPECT_EQ(w.h.temp.read("LENEMY.POS"), slotBytes(124));

    EXPECT_EQ(w.night(7), (std::vector<std::string>{"Restoring Old Monster [M124]", "`4Grim`2 Replacing M128 For The Day!"}));
    EXPECT_EQ(w.h.temp.read("LENEMY.DAT"), w.replacedAt(128));  // M124 is back in its slot
    EXPECT_EQ(w.h.temp.read("LENEMY.QIV"), w.monsterBytes(128));
    EXPECT_EQ(w.h.temp.read("LENEMY.POS"), slotBytes(128));
    EXPECT_EQ(w.h.temp.read("LENEMY.BKP"), bytesOf(w.original));  // made once, never again
    EXPECT_EQ(w.h.temp.read("PLAYER.DAT"), roster);                // the NPC itself is not changed
}

// The presence of LENEMY.QIV decides the path: with it a restore is tried, without it a backup is
// made, even if a slot file exists. A failed restore does not stop the night, and the new
// monster's data then overwrites both saved files. Slot 132 is the first invalid one, as 132
// records are numbered 0 to 131.
TEST(MonsterReplacement, ASavedMonsterThatCannotGoBackIsLostToTheDaysOwn) {
    struct Case {
        const char* what;
        std::optional<std::string> saved;  // LENEMY.QIV
        std::optional<std::string> slot;   // LENEMY.POS
        const char* firstLine;
    };
    const std::vector<Case> cases = {
        {"no slot file", kStale, std::nullopt, "Cannot Restore Old Monster!"},
        {"slot file alone", std::nullopt, slotBytes(5), "Backing Up Monster File"},
        {"slot just past the end", kStale, slotBytes(132), "Cannot Restore Old Monster!"},
        {"slot far past the end", kStale, slotBytes(1'000'000), "Cannot Restore Old Monster!"},
        {"negative slot", kStale, slotBytes(-1), "Cannot Restore Old Monster!"},
        {"empty saved monster", std::string(), slotBytes(5), "Cannot Restore Old Monster!"},
        {"empty slot file", kStale, std::string(), "Cannot Restore Old Monster!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        w.write("LENEMY.QIV", c.saved);
        w.write("LENEMY.POS", c.slot);
        EXPECT_EQ(w.night(0), (std::vector<std::string>{c.firstLine, "`4Grim`2 Replacing M121 For The Day!"}));
        EXPECT_EQ(w.h.temp.read("LENEMY.DAT"), w.replacedAt(121));  // nothing written outside the file
        EXPECT_EQ(w.h.temp.read("LENEMY.QIV"), w.monsterBytes(121));
        EXPECT_EQ(w.h.temp.read("LENEMY.POS"), slotBytes(121));
        // The backup belongs to the path without a saved monster. An empty LENEMY.QIV still counts
        // as present, so that case makes no backup either.
        EXPECT_EQ(w.h.temp.exists("LENEMY.BKP"), !c.saved.has_value());
    }
}

TEST(MonsterReplacement, WithoutAMonsterRecordNothingIsReplacedOrDrawn) {
    struct Case {
        const char* what;
        int monsters, extraBytes;  // monsters < 0: no LENEMY.DAT
        bool saved;                // LENEMY.QIV and LENEMY.POS wait from an earlier night
        const char* firstLine;
    };
    const std::vector<Case> cases = {
        {"no monster file", -1, 0, false, "Backing Up Monster File"},
        {"no whole record", 0, 100, false, "Backing Up Monster File"},
        {"saved monster, no monster file", -1, 0, true, "Cannot Restore Old Monster!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w(c.monsters, c.extraBytes);
        if (c.saved) {
            w.write("LENEMY.QIV", kStale);
            w.write("LENEMY.POS", slotBytes(5));
        }
        // The listing is taken after the saved files are written, so a file created or removed by
        // the run shows up as a difference.
        const std::vector<std::string> before = listDirectory(w.h.temp.dir());
        w.h.out.str("");
        w.h.openRoster();
        w.h.state.rng.setSeed(77);
        monsterReplacement(w.h.state);
        w.h.state.roster.close();
        EXPECT_EQ(w.h.consoleLines(),
                  (std::vector<std::string>{c.firstLine, "No Monster File - Not Replacing Any Monster!"}));
        // An unchanged seed shows that the run stops before the actor is picked, not merely before
        // the monster is.
        EXPECT_EQ(w.h.state.rng.seed(), 77u);
        EXPECT_EQ(listDirectory(w.h.temp.dir()), before);  // no backup of nothing; saved files kept
        if (c.saved) {
            EXPECT_EQ(w.h.temp.read("LENEMY.QIV"), kStale);
            EXPECT_EQ(w.h.temp.read("LENEMY.POS"), slotBytes(5));
        }
    }
}

}  // namespace
}  // namespace qiv
