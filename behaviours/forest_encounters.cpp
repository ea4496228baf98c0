// Forest encounters: ten NPC days in the forest. An NPC may meet the old
// man, whose company changes its charm, find gold, gain experience in
// fights, train with the masters of its class, and be killed by a monster of
// its level, which the news tells with a remark of the townsfolk.
#include "behaviours/advancement.hpp"
#include "behaviours/behaviours.hpp"
#include "behaviours/frame.hpp"
#include "core/tables/advancement.hpp"
#include "core/tables/levels.hpp"

namespace qiv {

namespace {

constexpr std::int32_t kMinCharm = 1;
constexpr std::int32_t kMaxCharm = 150;

// The name of a monster of the NPC's level.
std::string forestMonster(RunState& s) {
    RecordFile monsters(s.dir, kMonsterFile, MonsterRecord::kSize, RecordFile::Mode::Read);
    pickLevelMonster(s, monsters, s.actor.level());
    monsters.close();
    return s.monster.monsterName();
}

// Charm is a 16-bit sum and wraps before it is clamped, as the game's does.
void meetOldMan(RunState& s, PlayerRecord& npc) {
    announce(s, npc.name() + " Meeting Old Man In Forest!");
    if (rollPercent(s, "forest encounters: old man's mood") <= 50) {
        const std::int16_t charm = wrap16(npc.charm() - (s.rng.random(10, "forest encounters: charm lost") + 1));
        npc.setCharm(charm < kMinCharm ? kMinCharm : charm);
    } else {
        const std::int16_t charm = wrap16(npc.charm() + (s.rng.random(10, "forest encounters: charm won") + 1));
        npc.setCharm(charm > kMaxCharm ? kMaxCharm : charm);
    }
}

void fight(RunState& s, PlayerRecord& npc) {
    const std::int32_t* limit = experienceThreshold(npc.level());
    if (limit == nullptr || npc.experience() >= *limit) return;
    const ForestGain gain = forestExperienceTable[static_cast<std::size_t>(npc.level() - 1)];
    npc.setExperience(add32(npc.experience(), s.rng.random(gain.span, "forest encounters: experience") + gain.base));
}

// Any class outside 1..3 trains as a thief (trainSkill), so it meets the
// master thieves.
void meetMasters(RunState& s, PlayerRecord& npc) {
    const char* masters = npc.skillClass() == 1   ? "Death Knights!"
                          : npc.skillClass() == 2 ? "Old Mystical Man!"
                                                  : "Master Thieves!";
    announce(s, npc.name() + " Meeting With " + masters);
    trainSkill(npc);
}

void die(RunState& s, PlayerRecord& npc, const std::string& monster) {
    announce(s, npc.name() + " Being Killed By " + monster + "!");
    const std::int32_t loss = s.rng.random(npc.experience() / 10, "forest encounters: experience lost") + 1;
    const std::int32_t left = sub32(npc.experience(), loss);
    npc.setExperience(left >= 2 ? left : 2);
    npc.setDeadFlag(kYes);
    ++s.counted.deaths;
    npc.setInnFlag(kNo);

    TextWriter news = openNews(s);
    news.writeLine("`  `5" + npc.name() + " `2has been killed by `0" + monster + "`2!");
    news.write("`2  ");
    const std::string remark = pickSayLine(s, "NORMSAY.DAT", "\"A Shame. A Real Shame.\" reflects `G.");
    writeSayLine(news, remark, npc.name(), monster);
    news.writeLine();
    news.writeLine(kNewsSeparator);
    news.close();
}

}  // namespace

void forestEncounters(RunState& s) {
    runAttempts(s, [&] {
        pickActor(s);
        PlayerRecord& npc = s.actor;
        const std::string monster = forestMonster(s);
        if (npc.deadFlag() == kNo && rollPercent(s, "forest encounters: old man") > 50) meetOldMan(s, npc);
        if (rollPercent(s, "forest encounters: gold") > 50 && npc.deadFlag() == kNo)
            npc.setGold(add32(npc.gold(), s.rng.random(500000, "forest encounters: gold found") + 1));
        if (npc.deadFlag() == kNo && rollPercent(s, "forest encounters: fight") <= 50) fight(s, npc);
        if (rollPercent(s, "forest encounters: masters") <= 50 && npc.deadFlag() == kNo) meetMasters(s, npc);
        if (npc.deadFlag() != kYes && rollPercent(s, "forest encounters: death") >= 50) die(s, npc, monster);
        // Written back every day, changed or not.
        writeBack(s, npc, s.actorIndex);
    });
}

}  // namespace qiv
