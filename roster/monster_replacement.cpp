#include "roster/roster_maintenance.hpp"

namespace qiv {

// Not built yet.
void replaceForestMonster(RunState&) {}
void pickLevelMonster(RunState&, RecordFile&, std::int32_t) {}

}  // namespace qiv
