// The forest monster of the day: one NPC overwrites a monster of its level in
// LENEMY.DAT for a day. The overwritten monster waits in LENEMY.QIV, its slot
// in LENEMY.POS, and goes back into its slot at the start of the next night's
// run, before that night's replacement. LENEMY.BKP is a copy of the monster
// file made once, the first night that finds no saved monster.
#include <array>

#include "behaviours/frame.hpp"
#include "behaviours/behaviours.hpp"

namespace qiv {

namespace {

constexpr const char* kSavedMonsterFile = "LENEMY.QIV";
constexpr const char* kSavedSlotFile = "LENEMY.POS";
constexpr const char* kBackupFile = "LENEMY.BKP";
constexpr std::size_t kSlotSize = 4;  // LENEMY.POS: one little-endian int32
constexpr std::int32_t kGroupSize = 11;

using SlotBytes = std::array<std::uint8_t, kSlotSize>;

std::int32_t slotOf(const SlotBytes& b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                                     (static_cast<std::uint32_t>(b[2]) << 16) |
                                     (static_cast<std::uint32_t>(b[3]) << 24));
}

SlotBytes bytesOf(std::int32_t slot) {
    const auto u = static_cast<std::uint32_t>(slot);
    return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u >> 16),
            static_cast<std::uint8_t>(u >> 24)};
}

// Whole monster records in LENEMY.DAT; 0 when the file is missing.
std::int32_t monsterCount(const RunState& s) {
    if (!s.dir.exists(kMonsterFile)) return 0;
    RecordFile monsters(s.dir, kMonsterFile, MonsterRecord::kSize, RecordFile::Mode::Read);
    const std::int32_t count = monsters.recordCount();
    monsters.close();
    return count;
}

// Puts yesterday's monster back into its slot. Everything is checked before
// anything is touched: when the saved monster, its slot or the slot in
// LENEMY.DAT is missing, nothing is written and both saved files stay as
// they are. The slot is written before the saved files are erased, so a
// failure never loses the saved monster.
void restoreSavedMonster(RunState& s) {
    Console& c = s.console;
    if (!s.dir.exists(kSavedSlotFile)) {
        c.line("Cannot Restore Old Monster!");
        return;
    }
    RecordFile saved(s.dir, kSavedMonsterFile, MonsterRecord::kSize, RecordFile::Mode::Read);
    RecordFile slotFile(s.dir, kSavedSlotFile, kSlotSize, RecordFile::Mode::Read);
    const std::int32_t count = monsterCount(s);
    MonsterRecord old;
    SlotBytes slotBytes{};
    std::int32_t slot = -1;
    if (saved.recordCount() > 0 && slotFile.recordCount() > 0) {
        saved.read(old.bytes());
        slotFile.read(slotBytes);
        slot = slotOf(slotBytes);
    }
    saved.close();
    slotFile.close();
    if (slot < 0 || slot >= count) {
        c.line("Cannot Restore Old Monster!");
        return;
    }

    c.write("Restoring Old Monster ");
    c.line("[" + old.monsterName() + "]");
    RecordFile monsters(s.dir, kMonsterFile, MonsterRecord::kSize, RecordFile::Mode::ReadWrite);
    monsters.seek(slot);
    monsters.write(old.bytes());
    monsters.close();
    s.dir.remove(kSavedMonsterFile);
    s.dir.remove(kSavedSlotFile);
}

// The one-time copy of LENEMY.DAT. Without a monster record there is nothing
// to keep, and no LENEMY.BKP is made, so that a later night makes the real one.
void backUpMonsterFile(RunState& s) {
    if (s.dir.exists(kBackupFile)) return;
    const std::int32_t count = monsterCount(s);
    if (count == 0) return;
    // Its whole records, streamed from the disk by the commit, never held.
    s.dir.copy(kMonsterFile, kBackupFile, std::int64_t{count} * MonsterRecord::kSize, MonsterRecord::kSize);
}

// The monster an NPC stands in for: its name, figures and weapon, and an
// ambush line in the monster's text.
MonsterRecord monsterFrom(const PlayerRecord& npc) {
    MonsterRecord m;
    m.setMonsterName(npc.name());
    m.setMonsterStrength(npc.strength());
    m.setMonsterGold(add32(npc.gold(), npc.bank()));
    m.setMonsterWeapon(npc.weaponName());
    m.setMonsterHitPoints(npc.maxHitPoints());
    m.setMonsterExperience(npc.experience() / 10);
    m.setMonsterText("You never expected to be ambushed by " + npc.name() + "!");
    return m;
}

}  // namespace

void pickLevelMonster(RunState& s, RecordFile& monsters, std::int32_t level) {
    const std::int32_t last = monsters.recordCount() - 1;
    // The group's first record, in the game's 16-bit arithmetic: a level far
    // outside 1..12 wraps and may even give a negative start, which lies
    // outside the file as a start beyond its end does.
    std::int32_t position = wrap16(static_cast<std::int32_t>((static_cast<std::uint32_t>(level) - 1u) * 11u));
    if (position < 0 || position > last) position = last;
    position += s.rng.random(kGroupSize, "monster replacement: monster of the level");
    if (position > last) position = last;
    // A file without a record has no last record: the read fails with 100.
    monsters.seek(position < 0 ? 0 : position);
    monsters.read(s.monster.bytes());
}

void monsterReplacement(RunState& s) {
    Console& c = s.console;
    if (s.dir.exists(kSavedMonsterFile)) {
        restoreSavedMonster(s);
    } else {
        // LENEMY.POS alone is stale: the replacement below replaces it.
        c.line("Backing Up Monster File");
        backUpMonsterFile(s);
    }

    if (monsterCount(s) == 0) {
        c.line("No Monster File - Not Replacing Any Monster!");
        return;
    }

    pickActor(s);
    RecordFile monsters(s.dir, kMonsterFile, MonsterRecord::kSize, RecordFile::Mode::ReadWrite);
    pickLevelMonster(s, monsters, s.actor.level());
    const std::int32_t slot = monsters.position() - 1;

    // The monster is put aside, with its slot, before the slot is overwritten:
    // a night that stops anywhere in between never loses it. A monster saved
    // but not yet replaced is only put back over itself the next night.
    RecordFile saved(s.dir, kSavedMonsterFile, MonsterRecord::kSize, RecordFile::Mode::Create);
    saved.write(s.monster.bytes());
    saved.close();
    RecordFile slotFile(s.dir, kSavedSlotFile, kSlotSize, RecordFile::Mode::Create);
    slotFile.write(bytesOf(slot));
    slotFile.close();

    monsters.seek(slot);
    monsters.write(monsterFrom(s.actor).bytes());
    monsters.close();

    c.line(s.actor.name() + " Replacing " + s.monster.monsterName() + " For The Day!");
}

}  // namespace qiv
