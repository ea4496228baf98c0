// The built-in text pools: everything the NPCs say that is drawn from a
// fixed list. Entries are plain ASCII (a subset of code page 437) and may
// hold these placeholders, expanded by expandEntry() at the moment an entry
// is used:
//   {name}    the name the pool embeds (featured player, speaking NPC,
//             recipient of a challenge)
//   {number}  the drawn number of stop-press headline 78
//   {{ }}     literal braces
// Entry k of a pool (numbered from 1 as the game numbers them) is element
// k - 1 of its array.
#pragma once

#include <array>
#include <string_view>

namespace qiv::pools {

// Stop-press headlines of the daily news; at most 86 characters as stored.
extern const std::array<std::string_view, 150> stopPressHeadlines;

// Remarks NPCs make in the inn and the tavern; at most 62 characters.
extern const std::array<std::string_view, 150> barRemarks;

// One line of affection for a spouse, and one of rebuff for anybody else.
extern const std::array<std::string_view, 100> lovePhrases;
extern const std::array<std::string_view, 100> coldPhrases;

// Challenge letters to human players; at most 70 characters.
extern const std::array<std::string_view, 100> challengeLines;

// The masters an NPC beats when it leaves levels 1..11.
extern const std::array<std::string_view, 11> levelMasters;

// NPC name pieces.
extern const std::array<std::string_view, 100> femaleFirstNames;
extern const std::array<std::string_view, 100> maleFirstNames;
extern const std::array<std::string_view, 100> femaleMiddlePieces;
extern const std::array<std::string_view, 100> maleMiddlePieces;
extern const std::array<std::string_view, 100> surnames;

// Lines of courtship by message kind; at most 56 characters, no colour codes.
extern const std::array<std::string_view, 30> pickUpBed;
extern const std::array<std::string_view, 30> pickUpDinner;
extern const std::array<std::string_view, 30> pickUpKiss;
extern const std::array<std::string_view, 30> pickUpFlirt;
extern const std::array<std::string_view, 30> pickUpProposal;

}  // namespace qiv::pools
