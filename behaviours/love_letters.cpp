#include "behaviours/behaviours.hpp"

namespace qiv {

// Not built yet: the love letters arrive with the mail.
std::string lovePhrase(RunState&) { return {}; }
std::string coldPhrase(RunState&) { return {}; }
void writeLoveLetters(RunState&) {}

}  // namespace qiv
