#include <gtest/gtest.h>

#include "behaviours/behaviours.hpp"
#include "core/text_formats.hpp"
#include "platform/formats/io_error.hpp"
#include "tests/support/draw_script.hpp"
#include "tests/support/fixture.hpp"

namespace qiv {
namespace {

using test::anyDraw;
using test::drawOf;
using test::rollIn;

const std::string kSeparator(kNewsSeparator);

// A human and one NPC, the full monster file.
struct Forest {
    explicit Forest(const PlayerRecord& npc) : npc(npc) {
        sample::writeRoster(h.temp.dir(), {human, npc});
        sample::writeMonsters(h.temp.dir());
        h.state.npcCount = 1;
    }
    void run(std::uint32_t seed) {
        h.openRoster();
        h.state.rng.setSeed(seed);
        forestEncounters(h.state);
        h.state.roster.close();
        EXPECT_TRUE(h.temp.roster()[0] == human);
    }
    PlayerRecord after() const { return h.temp.roster()[1]; }

    test::Harness h;
    PlayerRecord human = sample::makePlayer("Bob", "Bob Tanner", false, 3);
    PlayerRecord npc;
};

// The draws of the nine days after the first, for an NPC that died on the
// first: the pick, the monster, and the two rolls that come before the
// deadFlag test (gold and masters).
void replayDeadDays(Rng& r) {
    for (int day = 2; day <= 10; ++day) {
        r.random(1);
        r.random(11);
        r.random(100);
        r.random(100);
    }
}

std::uint32_t seedAfter(std::uint32_t seed, int firstDayDraws) {
    Rng r;
    r.setSeed(seed);
    for (int i = 0; i < firstDayDraws; ++i) r.random(1);
    replayDeadDays(r);
    return r.seed();
}

const char* const kFallbackRemark = "`2  \"A Shame. A Real Shame.\" reflects `0Grim`2.";

TEST(ForestEncounters, AFullDayEndsInDeathAndTheNewsWithARemark) {
    PlayerRecord grim = sample::makePlayer("`4Grim`2", "NPC", false, 1);
    grim.setExperience(60);
    grim.setCharm(100);
    grim.setGold(1000);
    grim.setSkillClass(1);
    grim.setDeathKnightPoints(3);
    grim.setDeathKnightUses(1);
    grim.setInnFlag(kYes);
    Forest f(grim);
    sample::writeSayFile(f.h.temp.dir(), "NORMSAY.DAT", {"`E leaves nothing of `g.`NCrows gather."});
    const std::uint32_t seed = test::seedFor({anyDraw(), drawOf(11, 4),        // Grim; the fifth monster of level 1
                                              rollIn(51, 100), rollIn(51, 100), anyDraw(),  // old man, kind
                                              rollIn(51, 100), anyDraw(),                   // gold
                                              rollIn(1, 50), anyDraw(),                     // a fight
                                              rollIn(1, 50),                                // the masters
                                              rollIn(50, 100), anyDraw(), anyDraw()});      // death, loss, remark
    f.run(seed);

    Rng r;
    r.setSeed(seed);
    r.random(1);
    r.random(11);
    r.random(100);
    r.random(100);
    const std::int32_t charm = 100 + r.random(10) + 1;
    r.random(100);
    const std::int32_t gold = 1000 + r.random(500000) + 1;
    r.random(100);
    std::int32_t experience = 60 + r.random(50) + 50;
    r.random(100);
    r.random(100);
    experience -= r.random(experience / 10) + 1;
    r.random(1);
    replayDeadDays(r);
    EXPECT_EQ(f.h.state.rng.seed(), r.seed());

    PlayerRecord expected = grim;
    expected.setCharm(charm);
    expected.setGold(gold);
    expected.setExperience(experience);
    expected.setDeathKnightPoints(4);
    expected.setDeathKnightUses(2);
    expected.setDeadFlag(kYes);
    expected.setInnFlag(kNo);
    EXPECT_TRUE(f.after() == expected);
    EXPECT_EQ(f.h.consoleLines(), (std::vector<std::string>{"`4Grim`2 Meeting Old Man In Forest!",
                                                            "`4Grim`2 Meeting With Death Knights!",
                                                            "`4Grim`2 Being Killed By Cave Rat!"}));
    EXPECT_EQ(f.h.temp.lines("LOGNOW.TXT"),
              (std::vector<std::string>{"`  `5`4Grim`2 `2has been killed by `0Cave Rat`2!",
                                        "`2  `5Cave Rat`2 leaves nothing of `0`4Grim`2`2.", "Crows gather.",
                                        kSeparator}));
}

// A day with the old man only, then death (news with the fallback remark).
TEST(ForestEncounters, TheOldMansCompanyKeepsCharmWithinOneAnd150) {
    struct Case {
        std::int32_t charm;
        bool kind;           // the second roll above 50 raises charm
        std::int32_t amount;  // Random(10) + 1
        std::int32_t expected;
    };
    const std::vector<Case> cases = {
        {148, true, 5, 150},
        {3, false, 7, 1},
        {200, false, 3, 197},      // above 150 already: only a rise is lowered
        {32767, true, 1, -32768},  // the 16-bit sum wraps before the clamp, as the game's does
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charm);
        PlayerRecord grim = sample::makePlayer("Grim", "NPC", false, 2);
        grim.setCharm(c.charm);
        Forest f(grim);
        const std::vector<test::Draw> day{anyDraw(), anyDraw(11), rollIn(51, 100),
                                          c.kind ? rollIn(51, 100) : rollIn(1, 50), drawOf(10, c.amount - 1),
                                          rollIn(1, 50), rollIn(51, 100), rollIn(51, 100), rollIn(50, 100), anyDraw()};
        const std::uint32_t seed = test::seedFor(day);
        f.run(seed);
        EXPECT_EQ(f.h.state.rng.seed(), seedAfter(seed, static_cast<int>(day.size())));
        EXPECT_EQ(f.after().charm(), c.expected);
        EXPECT_EQ(f.after().gold(), grim.gold());
        ASSERT_EQ(f.h.temp.lines("LOGNOW.TXT").size(), 3u);
        EXPECT_EQ(f.h.temp.lines("LOGNOW.TXT")[1], kFallbackRemark);
    }
}

// A day with a fight (gaining experience only below the level's limit),
// then death, which takes a tenth of the experience at most.
TEST(ForestEncounters, FightsGiveExperienceBelowTheLimitAndDeathTakesSomeBack) {
    struct Case {
        std::int32_t level, experience;
        std::int32_t gainSpan, gainDraw;  // gainSpan 0: no gain drawn
        std::int32_t lossDraw;            // Random(experience div 10)
        std::int32_t expected;
        const char* monster;  // the first of the level's group
    };
    const std::vector<Case> cases = {
        {1, 99, 50, 0, 3, 145, "Rabid Rat"},    // 99 + 50, then 149 - 4
        {1, 100, 0, 0, 9, 90, "Rabid Rat"},     // at the limit: no gain
        {12, 5, 0, 0, 0, 4, "Rabid Demon"},     // no gain at level 12; Random(0) + 1 = 1
        {13, 2, 0, 0, 0, 2, "Cursed Demon"},    // never below 2; no group 13: the file's last monster
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "level " << c.level << ", experience " << c.experience);
        PlayerRecord grim = sample::makePlayer("Grim", "NPC", false, 1);
        grim.setLevel(c.level);
        grim.setExperience(c.experience);
        Forest f(grim);
        std::vector<test::Draw> day{anyDraw(), drawOf(11, 0), rollIn(1, 50), rollIn(1, 50), rollIn(1, 50)};
        if (c.gainSpan > 0) day.push_back(drawOf(c.gainSpan, c.gainDraw));
        const std::int32_t lossBound = (c.experience + (c.gainSpan > 0 ? c.gainDraw + 50 : 0)) / 10;
        day.insert(day.end(), {rollIn(51, 100), rollIn(50, 100), drawOf(lossBound, c.lossDraw)});
        const std::uint32_t seed = test::seedFor(day);
        f.run(seed);
        EXPECT_EQ(f.h.state.rng.seed(), seedAfter(seed, static_cast<int>(day.size())));
        EXPECT_EQ(f.after().experience(), c.expected);
        EXPECT_EQ(f.after().deadFlag(), kYes);
        EXPECT_EQ(f.h.consoleLines(), std::vector<std::string>{std::string("Grim Being Killed By ") + c.monster + "!"});
    }
}

TEST(ForestEncounters, TheMastersTrainTheClassSkill) {
    struct Case {
        std::uint8_t skillClass;
        std::int32_t points, uses;
        const char* masters;
        std::int32_t pointsAfter, usesAfter;
    };
    const std::vector<Case> cases = {
        {1, 40, 11, "Death Knights!", 40, 11},   // nothing left to learn
        {1, 40, 10, "Death Knights!", 40, 11},   // the points stay, a use still comes
        {2, 7, 2, "Old Mystical Man!", 8, 3},
        {7, 3, 0, "Master Thieves!", 4, 1},      // an unknown class trains as a thief
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.masters);
        PlayerRecord grim = sample::makePlayer("Grim", "NPC", false, 2);
        grim.setSkillClass(c.skillClass);
        grim.setDeathKnightPoints(c.points);
        grim.setDeathKnightUses(c.uses);
        grim.setMysticalPoints(c.points);
        grim.setMysticalUses(c.uses);
        grim.setThiefPoints(c.points);
        grim.setThiefUses(c.uses);
        Forest f(grim);
        const std::vector<test::Draw> day{anyDraw(), anyDraw(11), rollIn(1, 50), rollIn(1, 50), rollIn(51, 100),
                                          rollIn(1, 50), rollIn(50, 100), anyDraw()};
        f.run(test::seedFor(day));
        const PlayerRecord after = f.after();
        const std::int32_t points = c.skillClass == 1 ? after.deathKnightPoints()
                                    : c.skillClass == 2 ? after.mysticalPoints()
                                                        : after.thiefPoints();
        const std::int32_t uses = c.skillClass == 1 ? after.deathKnightUses()
                                  : c.skillClass == 2 ? after.mysticalUses()
                                                      : after.thiefUses();
        EXPECT_EQ(points, c.pointsAfter);
        EXPECT_EQ(uses, c.usesAfter);
        // The other two classes keep their points.
        EXPECT_EQ(after.deathKnightPoints() + after.mysticalPoints() + after.thiefPoints(), 2 * c.points + points);
        ASSERT_FALSE(f.h.consoleLines().empty());
        EXPECT_EQ(f.h.consoleLines()[0], std::string("Grim Meeting With ") + c.masters);
    }
}

TEST(ForestEncounters, WithoutTheMonsterFileTheRunStopsWithError2) {
    test::Harness h;
    sample::writeRoster(h.temp.dir(), {sample::makePlayer("Grim", "NPC", false, 2)});
    h.state.npcCount = 1;
    h.openRoster();
    EXPECT_TRUE(test::failsWithDos(2, [&] { forestEncounters(h.state); }, "LENEMY.DAT"));
}

}  // namespace
}  // namespace qiv
