#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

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

TEST(NpcNames, WhenEveryFirstNameIsTakenTheHundredthDrawIsKept) {
    test::Harness h;
    const Pool& firsts = h.state.texts.femaleFirstNames;
    const std::uint32_t seed = test::seedWhere([](Rng& r) { return draw100(r) > 85; });
    Rng replay;
    replay.setSeed(seed);
    replay.random(100);
    std::string last;
    for (int i = 0; i < 100; ++i) last = entry(firsts, draw100(replay));

    prepare(h, firsts, true, 100);
    h.state.rng.setSeed(seed);
    generateNpcName(h.state);

    EXPECT_EQ(h.state.actor.name(), last);
    EXPECT_EQ(h.state.roster.position(), 100);
    EXPECT_EQ(h.state.rng.seed(), replay.seed());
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
