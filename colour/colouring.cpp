#include "colour/colouring.hpp"

#include <algorithm>

#include "core/text_formats.hpp"

namespace qiv {

namespace {

constexpr std::size_t kNameCapacity = 20;

bool isNameColour(int colour) {
    return std::find(kNameColours.begin(), kNameColours.end(), colour) != kNameColours.end();
}

char codeOfColour(int colour) {
    for (const ColourCode& c : kColourCodes)
        if (c.colour == colour) return c.code;
    return '?';  // not reached: every name colour has its code
}

void printTitle(Console& c) {
    c.setColour(10);
    c.write("QIV COL 2 ");
    c.setColour(2);
    c.write("COLOR ADDON UTILITY! (");
    c.setColour(10);
    c.write("QIV VARN ");
    c.setColour(2);
    c.line("-NOT- REQUIRED)");
    c.line();
}

// "old -> " goes out before the new name is made, the new name and the line
// end after it; then the record goes back to its own slot.
void writeNewName(PlayerRoster& roster, Console& console, PlayerRecord& record, const std::string& newName) {
    console.line(newName);
    record.setName(newName);
    roster.writeBack(record, roster.position() - 1);
}

}  // namespace

ColouringPlan planFor(std::string_view parameter) {
    if (parameter == "/") return {true, ColourTargets::None};
    if (parameter == "*") return {true, ColourTargets::RealPlayers};
    if (parameter == "#") return {true, ColourTargets::EveryRecord};
    if (parameter == "@") return {false, ColourTargets::EveryRecord};
    return {false, ColourTargets::RealPlayers};
}

bool isColoured(std::string_view name) { return name.find('`') != std::string_view::npos; }

std::string stripColourCodes(std::string_view name) {
    std::string s(name);
    for (std::size_t at; (at = s.find('`')) != std::string::npos;) s.erase(at, 2);
    return s;
}

char pickNameColour(Rng& rng) {
    int k = rng.random(15, "nameColour") + 1;
    while (!isNameColour(k)) k = rng.random(15, "nameColour") + 1;
    return codeOfColour(k);
}

std::string colourName(std::string_view name, char code) {
    std::string s = std::string("`") + code + std::string(name);
    // The front code counts toward the 20 characters: a name of 19 or 20
    // loses its last one or two, as the game's own tool does it.
    if (s.size() > kNameCapacity) s.resize(kNameCapacity);
    // The closing "`2" only when it fits whole; names of 17 and 18 characters
    // keep every letter and go without it.
    if (s.size() <= kNameCapacity - 2) s += "`2";
    return s;
}

void stripPass(PlayerRoster& roster, Console& console) {
    PlayerRecord record;
    // Reads before it tests for the end: an empty roster fails at this read.
    do {
        roster.readNext(record);
        const std::string name = record.name();
        if (!isColoured(name)) continue;
        console.write(name + " -> ");
        writeNewName(roster, console, record, stripColourCodes(name));
    } while (!roster.atEnd());
    roster.seek(0);
}

void colourPass(PlayerRoster& roster, Console& console, Rng& rng, ColourTargets targets) {
    PlayerRecord record;
    do {
        roster.readNext(record);
        const std::string name = record.name();
        if (isColoured(name)) continue;
        // Only an upper-case "X" marks a slot to leave alone; a lower-case
        // "x" slot is coloured like any other record.
        if (record.realName() == "X") continue;
        if (targets == ColourTargets::RealPlayers && isNpc(record)) continue;
        const char code = pickNameColour(rng);
        console.write(name + " -> ");
        writeNewName(roster, console, record, colourName(name, code));
    } while (!roster.atEnd());
}

int runQivcol(GameDir& dir, Console& console, const Clock& clock, Rng& rng, std::string_view parameter) {
    const ColouringPlan plan = planFor(parameter);
    printTitle(console);
    console.pause(500);
    rng.randomize(clock.now());

    PlayerRoster roster;
    roster.open(dir);  // no existence test: a missing roster fails here with 2
    if (plan.strip) stripPass(roster, console);
    if (plan.colour != ColourTargets::None) colourPass(roster, console, rng, plan.colour);
    roster.close();
    return 0;
}

}  // namespace qiv
