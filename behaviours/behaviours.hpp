// The NPCs' daily deeds. Each routine works on the open roster of the run
// and is called from its row of the schedule.
#pragma once

#include <string>

#include "core/run_state.hpp"

namespace qiv {

// The stop-press headline of the daily news (before the mail intake).
void writeStopPress(RunState& s);

// Love letters of married NPCs, and the phrase pools of NPC letters.
std::string lovePhrase(RunState& s);
std::string coldPhrase(RunState& s);
void writeLoveLetters(RunState& s);

// One remark of the inn's and the tavern's talk, spoken by the actor.
std::string barRemark(RunState& s);

// The schedule's routines, in schedule order.
void megaEvent(RunState& s);        // horse event
void visitByGod(RunState& s);       // divine visitation
void flirt(RunState& s);            // flirting
void commentInBar(RunState& s);     // comments in the inn and the tavern
void challenge(RunState& s);        // challenges
void dirtyTrick(RunState& s);       // dirty tricks
void magicTrick(RunState& s);       // magic dirty tricks
void thievingTrick(RunState& s);    // thieving dirty tricks
void robBank(RunState& s);          // bank robbery
void attackInInn(RunState& s);      // attacks in the inn
void forestDay(RunState& s);        // forest encounters
void collectTaxes(RunState& s);     // taxes
void levelUp(RunState& s);          // level-up
// replaceForestMonster (roster/roster_maintenance.hpp) closes the schedule.

}  // namespace qiv
