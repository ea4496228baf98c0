// Where qivvarn-sample may write a sample game: never over a game it did not
// make, and over anything else only when asked.
#pragma once

#include <string>

namespace qiv::sample {

// The file qivvarn-sample leaves in every directory it writes, so that a
// later --force knows the game there is a sample and not someone's VARN.
inline constexpr const char* kSampleMark = "SAMPLE.QIV";

struct SampleTarget {
    std::string refusal;  // the one line saying why not (exit code 73), or empty
    bool mark = false;    // the directory is the sample's alone: leave the mark
};

// Makes `path` ready for a fresh sample game:
// - a new directory is made, with its missing parents, and an empty one is
//   taken as it is; either is the sample's alone;
// - a directory that is not empty is refused, unless `force`;
// - a directory holding PLAYER.DAT without the sample's mark is refused even
//   with `force`: a VARN game is never written over;
// - with `force`, a sample directory made before loses the game files its
//   nights left (upper-case DOS names), so that the new sample starts as
//   fresh as in a new directory; any other directory gets the sample beside
//   what it holds, unmarked.
SampleTarget prepareSampleDirectory(const std::string& path, bool force);

// Leaves the mark in a directory that holds the sample alone.
void markSampleDirectory(const std::string& path);

}  // namespace qiv::sample
