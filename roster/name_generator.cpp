// The names of new NPCs: now and then a first name alone, which no record
// may already carry, and mostly first name + middle piece + surname, which
// may repeat.
#include "roster/roster_maintenance.hpp"

#include <set>

namespace qiv {

namespace {

constexpr int kStyles = 100;
constexpr int kOneWordAbove = 85;          // a style of 86..100 gives a one-word name
constexpr int kRedrawLimit = 100;          // echoed middle pieces in a row before the last one is kept
constexpr std::size_t kNameLength = 20;

// Reads the roster from record 0 into the target buffer until a record
// carries exactly this name (case and colour codes count) or the end.
bool nameTaken(RunState& s, const std::string& name) {
    s.roster.seek(0);
    while (!s.roster.atEnd()) {
        s.roster.readNext(s.target);
        if (s.target.name() == name) return true;
    }
    return false;
}

std::string cut(std::string text) {
    if (text.size() > kNameLength) text.resize(kNameLength);
    return text;
}

}  // namespace

void generateNpcName(RunState& s) {
    const int style = s.rng.random(kStyles, "name: style") + 1;
    const std::int32_t slot = s.roster.position();
    const bool female = s.actor.sex() == kFemale;
    const Pool& firstNames = female ? s.texts.femaleFirstNames : s.texts.maleFirstNames;
    const Pool& middlePieces = female ? s.texts.femaleMiddlePieces : s.texts.maleMiddlePieces;

    if (style > kOneWordAbove) {
        // A first name alone, drawn again while some record already has it.
        // Once every name of the pool has been drawn and found taken, the
        // last draw is kept.
        const std::set<std::string> names(firstNames.begin(), firstNames.end());
        std::set<std::string> tried;
        for (;;) {
            const std::string& drawn = drawEntry(s.rng, firstNames, "name: first");
            s.actor.setName(drawn);
            const bool taken = nameTaken(s, s.actor.name());
            s.roster.seek(slot);
            if (!taken) return;
            tried.insert(drawn);
            if (tried.size() == names.size()) return;
        }
    }

    const std::string first = drawEntry(s.rng, firstNames, "name: first");
    // The first name never comes back as the middle piece. The built-in pools
    // hold a few such pieces; a sysop's pool might hold nothing else, so after
    // a hundred echoes in a row the last one is kept rather than looping on.
    const std::string echo = " " + first + " ";
    std::string middle;
    int draws = 0;
    do {
        middle = drawEntry(s.rng, middlePieces, "name: middle");
    } while (middle == echo && ++draws < kRedrawLimit);
    std::string name = cut(first + middle);
    name = cut(name + drawEntry(s.rng, s.texts.surnames, "name: surname"));
    s.actor.setName(name);
}

}  // namespace qiv
