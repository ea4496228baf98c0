#include "driver/driver.hpp"

namespace qiv {

// Not built yet: the mail intake only closes the roster.
void serveNpcMail(RunState& s) { s.roster.close(); }
bool hasNonBlank(std::string_view) { return false; }
bool parseMailArgument(std::string_view, std::int16_t&) { return false; }

}  // namespace qiv
