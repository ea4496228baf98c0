/*
 * Pins the generator's exact numbers, its seeding from the clock and its single step per call,
 * because whatever replays a seed depends on all three.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/rng.hpp"

namespace qiv {
namespace {

std::vector<std::int32_t> draws(Rng& rng, const std::vector<std::int32_t>& bounds) {
    std::vector<std::int32_t> out;
    for (std::int32_t n : bounds) out.push_back(rng.random(n));
    return out;
}

TEST(Rng, SequenceFromSeedZero) {
    Rng rng;
    EXPECT_EQ(draws(rng, {100, 100, 100, 100, 100}), (std::vector<std::int32_t>{0, 3, 86, 20, 27}));
}

TEST(Rng, SeedFromClockAndMixedBounds) {
    Rng rng;
    rng.randomize(LocalDateTime{2026, 12, 22, 3, 15, 42, 17});
    // This is 0x2A11030F: second 42, hundredth 17, hour 3 and minute 15, one byte each. The date
    // leaves no trace in it.
    EXPECT_EQ(rng.seed(), 705757967u);
    // The bounds 0, 1 and -1 all give 0 but still use up a step, so the last value also depends on
    // them.
    EXPECT_EQ(draws(rng, {100, 2, 12, 150, 65536, 100000, 0, 1, -1, 5000}),
              (std::vector<std::int32_t>{15, 0, 2, 118, 37030, 29992, 0, 0, 0, 3344}));
}

TEST(Rng, EveryCallAdvancesOneStepWhateverTheBound) {
    Rng a, b;
    a.setSeed(12345);
    b.setSeed(12345);
    a.random(0);
    a.random(-7);
    b.random(1);
    b.random(2000000000);
    EXPECT_EQ(a.seed(), b.seed());
    // Random(65536) is the high half of the new seed.
    const std::int32_t v = a.random(65536);
    EXPECT_EQ(static_cast<std::uint32_t>(v), a.seed() >> 16);
}

// Even a bound of 100000 never yields 65536 or more.
TEST(Rng, LargeBoundsStayBelow65536) {
    Rng rng;
    rng.setSeed(99);
    for (int i = 0; i < 10000; ++i) {
        const std::int32_t v = rng.random(100000);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 65536);
    }
}

}  // namespace
}  // namespace qiv
