#include "roster/roster_maintenance.hpp"

namespace qiv {

// Not built yet.
void generateNpcName(RunState&) {}

}  // namespace qiv
