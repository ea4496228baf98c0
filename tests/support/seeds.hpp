// Finding a generator seed that makes the next draws of a routine go a
// chosen way, so a test reaches a branch without hand-picked magic numbers.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "core/rng.hpp"

namespace qiv::test {

// The first seed (counting from `from`) for which `predicate(rng)` holds on
// a generator set to that seed. The predicate makes the routine's draws in
// the routine's order and says whether they are the wanted ones.
template <typename Predicate>
std::uint32_t seedWhere(Predicate predicate, std::uint32_t from = 1, std::uint32_t tries = 20'000'000) {
    for (std::uint32_t seed = from; seed < from + tries; ++seed) {
        Rng rng;
        rng.setSeed(seed);
        if (predicate(rng)) return seed;
    }
    throw std::runtime_error("no seed gives the wanted draws");
}

}  // namespace qiv::test
