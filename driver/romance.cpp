#include "driver/driver.hpp"

namespace qiv {

// Not built yet.
void answerRomance(RunState&, std::string_view, int, std::int32_t) {}

}  // namespace qiv
