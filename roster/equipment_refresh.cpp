#include "roster/roster_maintenance.hpp"

namespace qiv {

// Not built yet: the refresh of the "!" clean-up pass does nothing so far.
void refreshNpcEquipment(RunState&) {}

}  // namespace qiv
