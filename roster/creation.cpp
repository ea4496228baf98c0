#include "roster/roster_maintenance.hpp"

namespace qiv {

// Not built yet.
void createNpcs(RunState&, int) {}
void writeNewcomerNews(RunState&) {}

}  // namespace qiv
