// New NPCs: each takes the first free slot, or is appended while the roster
// is below VARN's 150 players, and is rolled for a level of 1 to 12.
#include "core/banner.hpp"
#include "core/tables/equipment.hpp"
#include "core/tables/levels.hpp"
#include "core/text_formats.hpp"
#include "roster/roster_maintenance.hpp"

namespace qiv {

namespace {

using Getter = std::int16_t (PlayerRecord::*)() const;
using Setter = void (PlayerRecord::*)(std::int32_t);

// Finds the slot of the next NPC: the first record whose realName is exactly
// "X" ("x" slots are never reused), or the end of the roster. The actor
// buffer is left holding that slot's old record, or the last record when
// appending, and the new NPC inherits every byte it does not assign.
std::int32_t findSlot(RunState& s) {
    s.roster.seek(0);
    while (!s.roster.atEnd()) {
        s.roster.readNext(s.actor);
        if (s.actor.realName() == "X") {
            s.roster.seek(s.roster.position() - 1);
            break;
        }
    }
    return s.roster.position();
}

// The old record in the slot may still be linked from a partner: that
// partner forgets it. A link of -1, below 0 or past the last record names
// nobody. The partner is written back whether it changed or not.
void cutOldLink(RunState& s, std::int32_t slot, Getter link, Setter setLink) {
    const std::int32_t partner = (s.actor.*link)();
    if (partner < 0 || partner >= s.roster.recordCount()) return;
    s.roster.readAt(partner, s.target);
    if ((s.target.*link)() == slot) (s.target.*setLink)(kNobody);
    s.roster.writeBack(s.target, partner);
    s.roster.seek(slot);
}

void buildNpc(RunState& s, std::int32_t slot) {
    Rng& rng = s.rng;
    PlayerRecord& npc = s.actor;

    npc.setName("");
    npc.setSex(rng.random(2, "create: sex") + 1 == 1 ? kFemale : 0);
    generateNpcName(s);
    cutOldLink(s, slot, &PlayerRecord::spouse, &PlayerRecord::setSpouse);
    cutOldLink(s, slot, &PlayerRecord::lover, &PlayerRecord::setLover);
    s.console.line("Creating " + npc.name());

    npc.setRealName("NPC");
    const std::int32_t level = rng.random(12, "create: level") + 1;
    npc.setLevel(level);
    const auto row = static_cast<std::size_t>(levelSlot(level));  // 1..12 by the draw

    const DrawRange hp = hitPointTable[row];
    const std::int32_t hitPoints = hp.span == 0 ? hp.base : hp.base + rng.random(hp.span, "create: hit points");
    npc.setHitPoints(hitPoints);
    npc.setMaxHitPoints(hitPoints);

    // level + 0..3 is always a row of 1..15.
    const std::int32_t weapon = level + rng.random(4, "create: weapon");
    const ItemRow& weaponItem = *weaponRow(weapon);
    npc.setWeaponNumber(weapon);
    npc.setWeaponName(weaponItem.name);
    npc.setHostWord103(0);
    npc.setHostWord105(99);
    npc.setHostWord107(10);
    npc.setGold(rng.random(5000, "create: gold") + 1000);
    npc.setBank(rng.random(10000, "create: bank") + 1000);
    npc.setCharm(rng.random(150, "create: charm") + 1);
    npc.setHostWord123(0);
    npc.setHostWord125(0);
    npc.setStrength(weaponItem.power);
    npc.setHostWord129(115);

    const std::int32_t armour = level + rng.random(4, "create: armour");
    const ItemRow& armourItem = *armourRow(armour);
    npc.setArmourNumber(armour);
    npc.setDefence(armourItem.power);
    npc.setArmourName(armourItem.name);
    npc.setStrength(npc.strength() + strengthBonusTable[row]);
    npc.setDefence(npc.defence() + defenceBonusTable[row]);

    npc.setDeadFlag(kNo);
    npc.setInnFlag(rng.random(2, "create: inn") + 1 == 1 ? kYes : kNo);
    npc.setGems(rng.random(100, "create: gems") + 1);
    const DrawRange experience = creationExperienceTable[row];
    npc.setExperience(experience.base + rng.random(experience.span, "create: experience"));
    npc.setHostByte163(0);
    npc.setHostWord164(115);
    npc.setLaidCount(0);
    npc.setHostWord168(0);
    npc.setHostByte170(0);
    npc.setHostWord171(115);
    npc.setTimeText("00:00");
    npc.setSkillClass(static_cast<std::uint32_t>(rng.random(3, "create: skill class") + 1));
    npc.setHasHorse(1);
    npc.setExtraName(s.texts.extraName);
    npc.setLover(kNobody);
    npc.setHostWord210(rng.random(60, "create: hostWord210") + 1);
    npc.setTimesWon(0);
    npc.setDeathKnightPoints(rng.random(10, "create: death knight points") + 1);
    npc.setMysticalPoints(rng.random(10, "create: mystical points") + 1);
    npc.setThiefPoints(rng.random(10, "create: thief points") + 1);
    npc.setDeathKnightUses(npc.deathKnightPoints() / 4 + 1);
    npc.setMysticalUses(npc.mysticalPoints() / 4 + 1);
    npc.setThiefUses(npc.thiefPoints() / 4 + 1);
    npc.setHostByte220(1);
    npc.setSpouse(kNobody);
    npc.setHostLong223(0);
    npc.setPlayerKills(0);
    npc.setHostWord229(5);
    npc.setHostByte231(0);
    npc.setFlirtMark(kNo);
    npc.setHostByte233(0);
    npc.setHostByte234(0);
    npc.setHostByte235(0);
}

}  // namespace

void createNpcs(RunState& s, int count) {
    for (int i = 1; i <= count; ++i) {
        const std::int32_t slot = findSlot(s);
        if (slot >= kRosterLimit) {
            s.console.line("Woah! Reached VARN's Limit Of 150 Players! Cannot Create Any More!");
            continue;
        }
        buildNpc(s, slot);
        s.roster.writeBack(s.actor, slot);
        ++s.counted.npcsCreated;
    }
}

void writeNewcomerNews(RunState& s) {
    s.console.line("Writing Log Entry!");
    TextWriter news = openForAppend(s.dir, kNewsFile);
    ++s.counted.newsEntries;
    useSharedTextBuffer(news);
    news.writeLine("`2  Yet more hopeful youths entered the realm today.");
    news.writeLine("`2  As usual, questing for wealth, love, and fame.");
    news.writeLine("`.");
    writeNewsSeparator(news);
    news.close();
}

}  // namespace qiv
