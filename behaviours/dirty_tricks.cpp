#include "behaviours/behaviours.hpp"

namespace qiv {

// Not built yet: this deed does nothing so far.
void dirtyTrick(RunState&) {}

}  // namespace qiv
