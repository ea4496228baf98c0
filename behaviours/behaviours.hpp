// The NPCs' daily deeds. Each routine works on the open roster of the run
// and is called from its row of the schedule.
#pragma once

#include <string>

#include "core/run_state.hpp"

namespace qiv {

// The stop-press headline of the daily news (before the mail intake).
void writeStopPress(RunState& s);

// Love letters of married NPCs, and the phrase pools of NPC letters.
const std::string& lovePhrase(RunState& s);
const std::string& coldPhrase(RunState& s);
void writeLoveLetters(RunState& s);

// One remark of the inn's and the tavern's talk, spoken by the actor.
std::string barRemark(RunState& s);

// The schedule's routines, in schedule order, each named as its switch in
// RunConfig.
void horseEvent(RunState& s);
void divineVisitation(RunState& s);
void flirting(RunState& s);
void innComments(RunState& s);  // in the inn and the tavern
void challenges(RunState& s);
void dirtyTricks(RunState& s);
void magicTricks(RunState& s);  // magic dirty tricks
void thieving(RunState& s);     // thieving dirty tricks
void bankRobbery(RunState& s);
void innAttacks(RunState& s);
void forestEncounters(RunState& s);
void taxes(RunState& s);
void levelUp(RunState& s);
// One NPC stands in for a forest monster of its level for the day; this
// closes the schedule.
void monsterReplacement(RunState& s);

// Reads one monster of the level's group of LENEMY.DAT into s.monster.
void pickLevelMonster(RunState& s, RecordFile& monsters, std::int32_t level);

}  // namespace qiv
