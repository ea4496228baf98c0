// The built-in pools as lists of views into the built-in texts, for the
// checks on what the texts say.
#pragma once

#include <string_view>
#include <vector>

#include "core/texts_json.hpp"

namespace qiv::pools {

using PoolView = std::vector<std::string_view>;

// Takes a pointer to member, so one function can pick out whichever pool is named. The views copy
// no characters: they point at text owned elsewhere, which must outlive them.
inline PoolView builtInPool(Pool Texts::*pool) {
    const Pool& p = builtInTexts().*pool;
    return PoolView(p.begin(), p.end());
}

// These lists are filled during static initialisation, so builtInTexts() has to work before main
// starts. As inline variables they exist once in the program, however many sources include the
// header, and being const they keep their storage in place for spans taken over them.
inline const PoolView stopPressHeadlines = builtInPool(&Texts::stopPressHeadlines);
inline const PoolView barRemarks = builtInPool(&Texts::barRemarks);
inline const PoolView lovePhrases = builtInPool(&Texts::lovePhrases);
inline const PoolView coldPhrases = builtInPool(&Texts::coldPhrases);
inline const PoolView challengeLines = builtInPool(&Texts::challengeLines);
inline const PoolView levelMasters = builtInPool(&Texts::levelMasters);
inline const PoolView femaleFirstNames = builtInPool(&Texts::femaleFirstNames);
inline const PoolView maleFirstNames = builtInPool(&Texts::maleFirstNames);
inline const PoolView femaleMiddlePieces = builtInPool(&Texts::femaleMiddlePieces);
inline const PoolView maleMiddlePieces = builtInPool(&Texts::maleMiddlePieces);
inline const PoolView surnames = builtInPool(&Texts::surnames);
inline const PoolView pickUpBed = builtInPool(&Texts::pickUpBed);
inline const PoolView pickUpDinner = builtInPool(&Texts::pickUpDinner);
inline const PoolView pickUpKiss = builtInPool(&Texts::pickUpKiss);
inline const PoolView pickUpFlirt = builtInPool(&Texts::pickUpFlirt);
inline const PoolView pickUpProposal = builtInPool(&Texts::pickUpProposal);

}  // namespace qiv::pools
