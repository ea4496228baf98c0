// Roster maintenance: rebuild and deletion, NPC creation and its names,
// the equipment refresh, and the forest monster of the day.
#pragma once

#include <cstdint>

#include "core/run_state.hpp"

namespace qiv {

// What maintenance did with the run.
enum class MaintenanceOutcome {
    Continue,  // back to the driver, which goes on with the schedule
    Finished,  // "/" or "*": the closing lines are printed, exit code 0
};
MaintenanceOutcome maintainRoster(RunState& s);

// Creates `count` NPCs in free slots or at the end, up to 150 records.
void createNpcs(RunState& s, int count);
void writeNewcomerNews(RunState& s);
// Fills the actor buffer's name for its sex; the roster position is kept.
void generateNpcName(RunState& s);

// Re-equips every NPC and King NPC for its level ("!" only).
void refreshNpcEquipment(RunState& s);

// One NPC stands in for a forest monster of its level for the day.
void monsterReplacement(RunState& s);
// Reads one monster of the level's group of LENEMY.DAT into s.monster.
void pickLevelMonster(RunState& s, RecordFile& monsters, std::int32_t level);

}  // namespace qiv
