// The draws a routine is expected to make, written down in order, to find a
// seed that makes each of them come out a chosen way.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "tests/support/seeds.hpp"

namespace qiv::test {

// One draw Random(bound) whose result must lie in lo..hi.
struct Draw {
    std::int32_t bound;
    std::int32_t lo;
    std::int32_t hi;
};
// A draw whose result does not matter (its bound does not move the seed).
inline Draw anyDraw(std::int32_t bound = 1) {
    return {bound, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
}
inline Draw drawOf(std::int32_t bound, std::int32_t value) { return {bound, value, value}; }
// A percentage roll, Random(100) + 1, within lo..hi (1..100).
inline Draw rollIn(int lo, int hi) { return {100, lo - 1, hi - 1}; }

// The first seed that makes the draws of the script come out as written.
inline std::uint32_t seedFor(const std::vector<Draw>& script) {
    return seedWhere([&](Rng& r) {
        for (const Draw& d : script) {
            const std::int32_t v = r.random(d.bound);
            if (v < d.lo || v > d.hi) return false;
        }
        return true;
    });
}

}  // namespace qiv::test
