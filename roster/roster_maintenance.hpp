// Roster maintenance: rebuild and deletion, NPC creation and its names,
// and the equipment refresh.
#pragma once

#include <cstdint>

#include "core/run_state.hpp"

namespace qiv {

// What maintenance did with the run.
enum class MaintenanceOutcome {
    Continue,  // back to the driver, which goes on with the schedule
    Finished,  // "/" or "*": the night ends here with the closing lines
};
// Rebuilds, deletes and creates as the run mode asks and says what the
// driver does next; the closing lines are the driver's.
MaintenanceOutcome maintainRoster(RunState& s);

// Creates `count` NPCs in free slots or at the end, up to 150 records.
void createNpcs(RunState& s, int count);
void writeNewcomerNews(RunState& s);
// Fills the actor buffer's name for its sex; the roster position is kept.
void generateNpcName(RunState& s);

// Re-equips every NPC and King NPC for its level ("!" only).
void refreshNpcEquipment(RunState& s);

}  // namespace qiv
