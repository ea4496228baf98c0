#include "roster/roster_maintenance.hpp"

namespace qiv {

// Not built yet: maintenance leaves the roster as it is.
MaintenanceOutcome maintainRoster(RunState&) { return MaintenanceOutcome::Continue; }

}  // namespace qiv
