// Level-up: once a night every living NPC whose experience has reached its
// level's threshold may rise, each step on its own even chance, and is
// equipped afresh for the new level as a newly created NPC would be. An NPC
// rising past level 12 fights the dragon Velkor: a win makes it a hero that
// starts again at level 1, a loss leaves it dead at level 12.
#include "behaviours/advancement.hpp"
#include "behaviours/behaviours.hpp"
#include "behaviours/frame.hpp"
#include "core/tables/advancement.hpp"
#include "core/tables/equipment.hpp"
#include "core/tables/levels.hpp"

namespace qiv {

namespace {

constexpr std::int32_t kTopLevel = 12;
constexpr std::int32_t kDragonFight = kTopLevel + 1;  // the "level" past the top
constexpr int kRiseChance = 50;                        // a rise needs a roll of at most 50
constexpr int kDragonChance = 35;                      // the fight is won on a roll of at most 35
constexpr std::int32_t kEquippedWord129 = 115;         // what the game keeps there for an equipped player

bool mayRise(const PlayerRecord& npc) {
    if (npc.level() == kTopLevel) return true;
    const std::int32_t* threshold = experienceThreshold(npc.level());
    return threshold != nullptr && npc.experience() >= *threshold;
}

// The weapon of row first + Random(4), fresh gold and bank balance, and the
// weapon's power as strength.
void drawWeaponAndPurse(RunState& s, PlayerRecord& npc, std::int32_t first) {
    npc.setWeaponNumber(first + s.rng.random(4, "level up: weapon"));
    const ItemRow& weapon = *weaponRow(npc.weaponNumber());
    npc.setWeaponName(weapon.name);
    npc.setGold(s.rng.random(5000, "level up: gold") + 1000);
    npc.setBank(s.rng.random(10000, "level up: bank") + 1000);
    npc.setStrength(weapon.power);
    npc.setHostWord129(kEquippedWord129);
}

// The armour of row first + Random(4), its power as defence.
void drawArmour(RunState& s, PlayerRecord& npc, std::int32_t first) {
    npc.setArmourNumber(first + s.rng.random(4, "level up: armour"));
    const ItemRow& armour = *armourRow(npc.armourNumber());
    npc.setDefence(armour.power);
    npc.setArmourName(armour.name);
}

// An ordinary rise to `level` (2..12): hit points, weapon, purse, a lesson
// of the class skill, armour, then the level's bonuses.
void equipForLevel(RunState& s, PlayerRecord& npc, std::int32_t level) {
    const auto slot = static_cast<std::size_t>(level - 1);
    const DrawRange hp = hitPointTable[slot];
    npc.setHitPoints(s.rng.random(hp.span, "level up: hit points") + hp.base);
    npc.setMaxHitPoints(npc.hitPoints());
    announce(s, npc.name() + " Going Up A Level!");
    drawWeaponAndPurse(s, npc, level);
    trainSkill(npc);
    drawArmour(s, npc, level);
    npc.setStrength(npc.strength() + strengthBonusTable[slot]);
    npc.setDefence(npc.defence() + defenceBonusTable[slot]);
}

// The hero starts over at level 1 with a new purse and the gear of a
// beginner; its skills stay as they are, and defence gets no bonus (the
// level-1 bonus is 0).
void startOverAsHero(RunState& s, PlayerRecord& npc) {
    npc.setTimesWon(npc.timesWon() + 1);
    npc.setLevel(1);
    npc.setExperience(s.rng.random(30, "level up: hero experience") + 10);
    npc.setHitPoints(hitPointTable[0].base);
    npc.setMaxHitPoints(hitPointTable[0].base);
    drawWeaponAndPurse(s, npc, 1);
    drawArmour(s, npc, 1);
    npc.setStrength(npc.strength() + strengthBonusTable[0]);
}

void climbLevels(RunState& s) {
    PlayerRecord& npc = s.actor;
    const std::int32_t index = s.roster.position() - 1;
    while (mayRise(npc) && rollPercent(s, "level up: rise") <= kRiseChance) {
        const std::int32_t level = npc.level() + 1;
        npc.setLevel(level);
        bool wonFight = false;
        if (level == kDragonFight) {
            // No new hit points for the fight; the maximum still follows them.
            npc.setMaxHitPoints(npc.hitPoints());
            wonFight = rollPercent(s, "level up: dragon fight") <= kDragonChance;
            announce(s, npc.name() + " Attempting To Slay Velkor!");
        } else {
            equipForLevel(s, npc, level);
        }

        if (level < kTopLevel) {
            const std::string& master = entry(s.texts.levelMasters, level - 1);
            appendNews(s, {"  `0" + npc.name() + " `2has beaten `%" + master + "!", kNewsSeparator});
        } else if (level == kTopLevel) {
            const std::string& master = entry(s.texts.levelMasters, level - 1);
            appendNews(s, {"  `0" + npc.name() + " `2has beaten `%" + master + "!",
                           std::string("  ") + pronounsOf(npc).subject + " has become the Ultimate Warrior!",
                           kNewsSeparator});
        } else if (wonFight) {
            appendNews(s, {"`.  `%" + npc.name() + " `2has slain the `4Velkor`2 and become a hero.", kNewsSeparator});
        } else {
            appendNews(s, {"  `2The `4Velkor `2has killed `5" + npc.name() + "`2!", kNewsSeparator});
        }

        if (level == kDragonFight) {
            if (wonFight) {
                startOverAsHero(s, npc);
            } else {
                npc.setLevel(kTopLevel);
                npc.setDeadFlag(kYes);
                ++s.counted.deaths;
                npc.setInnFlag(kNo);
            }
        }
        writeBack(s, npc, index);
        if (npc.deadFlag() == kYes) break;
    }
}

}  // namespace

void levelUp(RunState& s) {
    s.roster.seek(0);
    while (!s.roster.atEnd()) {
        s.roster.readNext(s.actor);
        // A King NPC is not an NPC here; neither are the players.
        if (isNpc(s.actor) && s.actor.deadFlag() == kNo) climbLevels(s);
    }
    s.roster.seek(0);
}

}  // namespace qiv
