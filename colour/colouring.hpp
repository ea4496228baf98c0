// QIVCOL: gives the player names in PLAYER.DAT a random colour code, or
// strips every colour code from them, or strips and then recolours them.
// Only the `name` field of a record is ever rewritten.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/roster.hpp"
#include "core/rng.hpp"
#include "platform/os/clock.hpp"
#include "platform/os/console.hpp"
#include "platform/store/files.hpp"

namespace qiv {

// Which records the colour pass gives a colour.
enum class ColourTargets {
    None,
    RealPlayers,  // realName does not begin with "NPC" (King NPCs included)
    EveryRecord,
};

// What the one parameter asks for.
struct ColouringPlan {
    bool strip = false;
    ColourTargets colour = ColourTargets::RealPlayers;
};

// "/" strip only, "*" strip then real players, "#" strip then every record,
// "@" every record; none or anything else: real players. Case-sensitive,
// compared as a whole.
ColouringPlan planFor(std::string_view parameter);

// The colours a name may get, by colour number. 1, 2, 8, 10, 14 and 15 are
// never given.
inline constexpr std::array<int, 9> kNameColours{3, 4, 5, 6, 7, 9, 11, 12, 13};

// A name is coloured when it holds at least one backtick.
bool isColoured(std::string_view name);

// Removes every code: the first backtick and the character after it, again
// and again; a backtick at the very end goes alone.
std::string stripColourCodes(std::string_view name);

// Draws a colour of kNameColours (Random(15) + 1, drawn again while it is not
// one of them) and returns its code character.
char pickNameColour(Rng& rng);

// The code in front, cut to the field's 20 characters, and "`2" behind when
// the result leaves room for it (18 characters or fewer).
std::string colourName(std::string_view name, char code);

// The passes over the open roster, from record 0. Each prints
// "old -> new" for every name it changes and writes that record back at its
// own index. The strip pass ends with the roster back at record 0.
void stripPass(PlayerRoster& roster, Console& console);
void colourPass(PlayerRoster& roster, Console& console, Rng& rng, ColourTargets targets);

// The whole tool after the banner: title, pause, seed, the passes the
// parameter asks for. Returns the exit code (0); a file failure throws
// IoError at once, and the records already written keep their new names.
int runQivcol(GameDir& dir, Console& console, const Clock& clock, Rng& rng, std::string_view parameter);

}  // namespace qiv
