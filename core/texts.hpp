// The texts a run uses: the built-in pools, or a sysop's replacements.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/rng.hpp"

namespace qiv {

using Pool = std::vector<std::string>;

struct Texts {
    Pool femaleFirstNames, maleFirstNames, femaleMiddlePieces, maleMiddlePieces, surnames;
    Pool lovePhrases, coldPhrases;
    Pool stopPressHeadlines;
    Pool barRemarks;
    Pool pickUpBed, pickUpDinner, pickUpKiss, pickUpFlirt, pickUpProposal;
    Pool challengeLines;
    Pool levelMasters;
    std::string titleCredit, closingCredit1, closingCredit2, extraName;

    // The built-in texts (data/texts.json, read as a sysop's file is).
    static Texts builtIn();
};

// Entry k (1-based) of a pool.
inline const std::string& entry(const Pool& pool, int k) { return pool.at(static_cast<std::size_t>(k - 1)); }

// An entry drawn as the game draws one: Random(size of the pool) + 1.
inline const std::string& drawEntry(Rng& rng, const Pool& pool, std::string_view label) {
    return entry(pool, rng.random(static_cast<std::int32_t>(pool.size()), label) + 1);
}

// Expands the placeholders of an entry: {name}, {number}, {{ and }}.
std::string expandEntry(std::string_view text, std::string_view name = {}, std::string_view number = {});

}  // namespace qiv
