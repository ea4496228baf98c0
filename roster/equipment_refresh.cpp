// The "!" clean-up's refresh: every NPC and King NPC is re-equipped for its
// level as a new NPC of that level would be, brought back to life, given a
// horse, and topped up when its experience lags behind its level. Its
// identity, level, hit points, charm, skills and marriage stay.
#include "core/tables/equipment.hpp"
#include "core/tables/levels.hpp"
#include "roster/roster_maintenance.hpp"

namespace qiv {

namespace {

struct TopUp {
    std::int32_t below;  // experience under this gets the top-up
    std::int32_t span;   // Random(span) ...
    std::int32_t base;   // ... + base is added
};

// Levels 1..11; level 12 gets none. Level 2 adds from 150, not 200, and the
// bounds above 65536 go through Random's wrapped arithmetic, as the game
// has them, so the random part stays below 65536.
constexpr std::array<TopUp, 11> kTopUps{{
    {100, 50, 50},
    {400, 200, 150},
    {1000, 500, 500},
    {4000, 2000, 2000},
    {10000, 5000, 5000},
    {40000, 20000, 20000},
    {100000, 50000, 50000},
    {400000, 200000, 200000},
    {1000000, 500000, 500000},
    {4000000, 2000000, 2000000},
    {10000000, 5000000, 5000000},
}};

// A record outside levels 1..12 (a King NPC, which this system never
// creates, or a damaged record) may draw a weapon or armour number without a
// row:
// the item keeps its name and strength or defence its current value. A level
// without a row gives no bonus and no top-up.
void refreshRecord(RunState& s) {
    Rng& rng = s.rng;
    PlayerRecord& npc = s.actor;
    const std::int32_t level = npc.level();
    const int row = levelSlot(level);

    const std::int32_t weapon = level + rng.random(4, "refresh: weapon");
    npc.setWeaponNumber(weapon);
    if (const ItemRow* item = weaponRow(weapon)) {
        npc.setWeaponName(item->name);
        npc.setStrength(item->power);
    }
    const std::int32_t armour = level + rng.random(4, "refresh: armour");
    npc.setArmourNumber(armour);
    if (const ItemRow* item = armourRow(armour)) {
        npc.setDefence(item->power);
        npc.setArmourName(item->name);
    }
    if (row >= 0) {
        npc.setStrength(npc.strength() + strengthBonusTable[static_cast<std::size_t>(row)]);
        npc.setDefence(npc.defence() + defenceBonusTable[static_cast<std::size_t>(row)]);
    }

    npc.setHostWord103(0);
    npc.setHostWord105(99);
    npc.setHostWord107(10);
    npc.setGold(rng.random(5000, "refresh: gold") + 1000);
    npc.setBank(rng.random(10000, "refresh: bank") + 1000);
    npc.setHostWord123(0);
    npc.setHostWord125(0);
    npc.setHostWord129(115);
    npc.setDeadFlag(kNo);
    npc.setInnFlag(rng.random(2, "refresh: inn") + 1 == 1 ? kYes : kNo);
    npc.setGems(rng.random(100, "refresh: gems") + 1);

    // One addition at most: an NPC far below its threshold stays below it.
    if (row >= 0 && static_cast<std::size_t>(row) < kTopUps.size()) {
        const TopUp& t = kTopUps[static_cast<std::size_t>(row)];
        if (npc.experience() < t.below)
            npc.setExperience(add32(npc.experience(), rng.random(t.span, "refresh: experience") + t.base));
    }

    npc.setHostByte163(0);
    npc.setHostWord164(115);
    npc.setHostWord168(0);
    npc.setHostByte170(0);
    npc.setHostWord171(115);
    npc.setTimeText("00:00");
    npc.setSkillClass(static_cast<std::uint32_t>(rng.random(3, "refresh: skill class") + 1));
    npc.setHasHorse(1);
    npc.setExtraName(s.texts.extraName);
    npc.setHostByte220(1);
    npc.setHostLong223(0);
    npc.setHostWord229(5);
    npc.setHostByte231(0);
    npc.setFlirtMark(kNo);
    npc.setHostByte233(0);
    npc.setHostByte234(0);
    npc.setHostByte235(0);
}

}  // namespace

void refreshNpcEquipment(RunState& s) {
    PlayerRoster& roster = s.roster;
    Console& c = s.console;
    roster.seek(0);
    do {
        roster.readNext(s.actor);
        if (isNpc(s.actor) || isKingNpc(s.actor)) {
            const std::int32_t index = roster.position() - 1;
            roster.seek(index);
            c.restartLine();
            c.line("Updating " + s.actor.name());
            c.progress("[Please Wait.. Checking NPC's]");
            refreshRecord(s);
            roster.write(s.actor);
        }
    } while (!roster.atEnd());
    roster.seek(0);
}

}  // namespace qiv
