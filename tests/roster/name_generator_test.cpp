#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "roster/roster_maintenance.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/seeds.hpp"

namespace qiv {
namespace {

// A roster of players with the given names, opened and positioned at `slot`,
// with the actor's sex set as creation sets it before naming.
void prepare(test::Harness& h, const std::vector<std::string>& names, bool female, std::int32_t slot) {
    std::vector<PlayerRecord> records;
    for (const std::string& n : names) records.push_back(sample::makePlayer(n, "Someone", female, 3));
    sample::writeRoster(h.temp.dir(), records);
    h.openRoster();
    h.state.roster.seek(slot);
    h.state.actor.setSex(female ? kFemale : 0);
}

int draw100(Rng& r) { return r.random(100) + 1; }

TEST(NpcNames, TakenOneWordNameIsDrawnAgainButCaseAndColourVariantsAreNot) {
    test::Harness h;
    const Pool& firsts = h.state.texts.femaleFirstNames;
    const std::uint32_t seed = test::seedWhere([&](Rng& r) {
        return draw100(r) > 85 && entry(firsts, draw100(r)) != entry(firsts, draw100(r));
    });
    Rng replay;
    replay.setSeed(seed);
    replay.random(100);
    const std::string taken = entry(firsts, draw100(replay));
    const std::string second = entry(firsts, draw100(replay));
    std::string lower = second;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });

    prepare(h, {"`4" + second + "`2", lower, taken, "Grimble"}, true, 1);
    h.state.rng.setSeed(seed);
    generateNpcName(h.state);

    EXPECT_EQ(h.state.actor.name(), second);
    EXPECT_EQ(h.state.roster.position(), 1);
    EXPECT_EQ(h.state.rng.seed(), replay.seed());  // style and two first names, nothing more
}

// A first name alone is drawn again until one no record has, however many
// draws that takes; with every name of the pool taken, the draw that has
// tried them all is kept.
TEST(NpcNames, AOneWordNameIsDrawnUntilAFreeOneOrTheWholePoolWasTried) {
    const Pool firsts = Texts::builtIn().femaleFirstNames;
    const std::size_t distinct = std::set<std::string>(firsts.begin(), firsts.end()).size();
    const std::uint32_t seed = test::seedWhere([](Rng& r) { return draw100(r) > 85; });
    // The replayed draws after the style: when each name first comes.
    Rng replay;
    replay.setSeed(seed);
    replay.random(100);
    std::vector<std::string> order;
    std::vector<std::uint32_t> seedAfter;
    while (order.size() < distinct) {
        const std::string& name = entry(firsts, draw100(replay));
        if (std::find(order.begin(), order.end(), name) == order.end()) {
            order.push_back(name);
            seedAfter.push_back(replay.seed());
        }
    }
    ASSERT_GT(seedAfter.size(), 2u);
    // The last name to come free, and none: the one left is found, past a
    // hundred draws if need be, and with none left the whole pool is tried.
    for (const bool oneFree : {true, false}) {
        SCOPED_TRACE(oneFree ? "one name free" : "every name taken");
        test::Harness h;
        std::vector<std::string> taken(firsts.begin(), firsts.end());
        if (oneFree) std::erase(taken, order.back());
        prepare(h, taken, true, static_cast<std::int32_t>(taken.size()));
        h.state.rng.setSeed(seed);
        generateNpcName(h.state);
        EXPECT_EQ(h.state.actor.name(), order.back());
        EXPECT_EQ(h.state.roster.position(), static_cast<std::int32_t>(taken.size()));
        EXPECT_EQ(h.state.rng.seed(), seedAfter.back());
    }
}

TEST(NpcNames, ThreePieceNamesRedrawAnEchoedFirstNameAndAreCutAtTwenty) {
    struct Case {
        std::string first;
        std::string middle;  // the first middle piece drawn
        bool echo;           // it repeats the first name and is drawn again
    };
    const std::vector<Case> cases = {
        {"Samantha", " Christine ", false},  // 19 characters: one letter of the surname fits
        {"Fiona", " Fiona ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        test::Harness h;
        const Texts& t = h.state.texts;
        auto index = [](const Pool& pool, const std::string& text) {
            return static_cast<int>(std::find(pool.begin(), pool.end(), text) - pool.begin()) + 1;
        };
        const int first = index(t.femaleFirstNames, c.first), middle = index(t.femaleMiddlePieces, c.middle);
        const std::uint32_t seed = test::seedWhere([&](Rng& r) {
            return draw100(r) <= 85 && draw100(r) == first && draw100(r) == middle &&
                   (!c.echo || draw100(r) != middle);
        });
        Rng replay;
        replay.setSeed(seed);
        for (int i = 0; i < 3; ++i) replay.random(100);
        const std::string kept = c.echo ? entry(t.femaleMiddlePieces, draw100(replay)) : c.middle;
        const std::string surname = entry(t.surnames, draw100(replay));

        prepare(h, {"Grimble", "Pip"}, true, 2);
        h.state.target = sample::makePlayer("Untouched", "Bob", false, 1);
        h.state.rng.setSeed(seed);
        generateNpcName(h.state);

        EXPECT_EQ(h.state.actor.name(), (c.first + kept + surname).substr(0, 20));
        EXPECT_EQ(h.state.rng.seed(), replay.seed());
        // No uniqueness scan: nothing read, the position never moved.
        EXPECT_EQ(h.state.target.name(), "Untouched");
        EXPECT_EQ(h.state.roster.position(), 2);
    }
}

}  // namespace
}  // namespace qiv
