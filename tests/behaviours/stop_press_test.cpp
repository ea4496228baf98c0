/*
 * Checks the stop press entry that writeStopPress adds to LOGNOW.TXT. Each test writes a roster,
 * finds a seed that leads to one chosen headline and compares the resulting lines. The entry is a
 * title, a headline and a closing rule, and some headlines take further draws of their own.
 */
#include <gtest/gtest.h>

#include "behaviours/behaviours.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/seeds.hpp"

namespace qiv {
namespace {

// The stop press draws the featured record, then the headline.
std::uint32_t seedForHeadline(std::int32_t records, int headline) {
    // Headlines count from 1, so headline 41 needs a draw of 40. `records` must equal the roster's
    // size, because it is the range of the draw made first.
    return test::seedWhere([&](Rng& r) {
        r.random(records);
        return r.random(150) + 1 == headline;
    });
}

std::vector<std::string> stopPress(test::Harness& h, std::uint32_t seed) {
    h.openRoster();
    h.state.rng.setSeed(seed);
    writeStopPress(h.state);
    h.state.roster.close();
    return h.temp.lines("LOGNOW.TXT");
}

TEST(StopPress, NameHeadlineFeaturesTheOnlyRecordWithItsColours) {
    test::Harness h;
    sample::writeRoster(h.temp.dir(), {sample::makePlayer("`4Grim`2", "Bob", false, 3)});
    const auto news = stopPress(h, seedForHeadline(1, 41));
    EXPECT_EQ(news, (std::vector<std::string>{"`#  STOP PRESS!", "`2  `5`4Grim`2`2 has made many enemies......",
                                              "`.                                `2-`0=`2-`0=`2-`0=`2-"}));
}

TEST(StopPress, CarriageReturnInsideAHeadlineKeepsTheEntryThreeLines) {
    test::Harness h;
    sample::writeRoster(h.temp.dir(), {sample::makeFreeSlot(), sample::makeFreeSlot()});
    const auto news = stopPress(h, seedForHeadline(2, 48));
    // A carriage return alone must not count as a line end here, or the headline would be split
    // and the entry would have four lines.
    ASSERT_EQ(news.size(), 3u);
    EXPECT_EQ(news[1], "`2  Hopes ran high today when it was rumoured that `5X`2\r had slain the `5Dragon`2.");
}

TEST(StopPress, MissingChildrenDrawTheirNumberAfterTheHeadline) {
    test::Harness h;
    sample::writeRoster(h.temp.dir(), {sample::makePlayer("Pip", "Erin", false, 1)});
    sample::writeText(h.temp.dir(), "LOGNOW.TXT", {"yesterday"});
    const std::uint32_t seed = seedForHeadline(1, 78);
    // A second generator repeats the draws in order: record, headline, children. Comparing its
    // final seed with the run's shows that nothing else was drawn.
    Rng expected;
    expected.setSeed(seed);
    expected.random(1);
    expected.random(150);
    const int children = expected.random(10) + 1;
    const auto news = stopPress(h, seed);
    ASSERT_EQ(news.size(), 4u);  // appended after yesterday's news
    EXPECT_EQ(news[2], "`2  Another quiet day today. Only `0" + std::to_string(children) + "`2 children went missing.");
    EXPECT_EQ(h.state.rng.seed(), expected.seed());
}

}  // namespace
}  // namespace qiv
