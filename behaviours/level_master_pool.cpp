// The masters of the training grounds, in level order: entry k is the master
// an NPC must beat to leave level k. Beating the last one makes the NPC the
// Ultimate Warrior.
#include "core/text_pools.hpp"

namespace qiv::pools {

const std::array<std::string_view, 11> levelMasters = {{
    // 1..10
    "Old Brannoc",
    "Sister Mirelle",
    "Gorrim Ironhand",
    "Tessaly the Swift",
    "Hrothvar Stonejaw",
    "Madra of the Thorns",
    "Kael Bloodmantle",
    "Vorsk the Flayer",
    "Ysolde Grimwarden",
    "Morgath Deathsworn",
    // 11
    "Kelthar Worldsend",
}};

}  // namespace qiv::pools
