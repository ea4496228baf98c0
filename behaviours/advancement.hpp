// One lesson of an NPC's class skill, shared by the level-up and by the
// masters of the forest (the experience each level asks is in
// core/tables/advancement.hpp).
#pragma once

#include "core/player_record.hpp"

namespace qiv {

// One lesson of the class skill (class 1 death knight, 2 mystical, any other
// thief): a point up to 40, then a use whenever the points stand at a
// multiple of 4 (4..40) and the uses at 10 or less. The use is tested even
// when the points did not move, so an NPC at 40 points still gains uses
// until it has 11.
void trainSkill(PlayerRecord& r);

}  // namespace qiv
