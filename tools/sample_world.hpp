// Writes believable VARN game directories: the sample world of the demo, and
// the small fixtures tests build from the same pieces.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/monster_record.hpp"
#include "core/player_record.hpp"
#include "platform/store/files.hpp"

namespace qiv::sample {

// A player equipped for its level as the game equips one (first weapon and
// armour rows of the level, table hit points), alive, not at the inn,
// unmarried. `realName` decides the kind: "NPC", "KINGNPC", "X" or a person.
PlayerRecord makePlayer(std::string_view name, std::string_view realName, bool female, int level);
PlayerRecord makeFreeSlot(std::string_view marker = "X");
void marry(std::vector<PlayerRecord>& roster, int a, int b);

void writeRoster(GameDir& dir, const std::vector<PlayerRecord>& records, const char* file = "PLAYER.DAT");
// The writers below also take a directory opened for that one write.
inline void writeRoster(GameDir&& dir, const std::vector<PlayerRecord>& records, const char* file = "PLAYER.DAT") {
    writeRoster(dir, records, file);
}
std::vector<PlayerRecord> readRoster(GameDir& dir, const char* file = "PLAYER.DAT");

// Writes the lines with CR LF ends.
void writeText(GameDir& dir, std::string_view name, const std::vector<std::string>& lines);
void writeBytes(GameDir& dir, std::string_view name, std::string_view bytes);
inline void writeText(GameDir&& dir, std::string_view name, const std::vector<std::string>& lines) { writeText(dir, name, lines); }
inline void writeBytes(GameDir&& dir, std::string_view name, std::string_view bytes) { writeBytes(dir, name, bytes); }
// Lines of a text file split at CR LF (a last line without an end included).
std::vector<std::string> readLines(GameDir& dir, std::string_view name);

MonsterRecord makeMonster(std::string_view name, int level);
// LENEMY.DAT with `levels` groups of eleven monsters.
void writeMonsters(GameDir& dir, int levels = 12);
// A say file: a free first line, the count, the remarks.
void writeSayFile(GameDir& dir, std::string_view name, const std::vector<std::string>& remarks);

// A letter as VARN writes it into a mailbox, from player `from`.
std::vector<std::string> letter(std::string_view senderName, int from, const std::vector<std::string>& body);

// The whole sample world: about twenty players, NPCs, a King NPC, free
// slots, marriages, mail for NPCs, monsters, say files, bar talk, TIME.DAT.
void writeSampleWorld(GameDir& dir);
inline void writeSampleWorld(GameDir&& dir) { writeSampleWorld(dir); }

// A full game, for measuring a night: 150 records (40 NPCs, 2 King NPCs, two
// free slots, the rest players, several of them married), a mailbox of 300
// lines for every NPC (letters from players with transfers, romantic gestures
// and sender lines), mail waiting for every player, a 10 MB news file and
// 10,000 lines of talk in the inn and in the tavern, and the usual monster,
// say and day files. The same options always give the same bytes.
struct MaxedOptions {
    double mailVolume = 1.0;                 // scales the length of every mailbox
    double mailCommands = -1;                // share of command lines in the NPCs' mail (< 0: as always)
    std::int64_t newsBytes = 10ll << 20;     // LOGNOW.TXT, ending with a whole entry
    int barLines = 10'000;                   // BAR.TXT and DARKBAR.TXT each
};
void writeMaxedWorld(GameDir& dir, const MaxedOptions& options = {});

}  // namespace qiv::sample
