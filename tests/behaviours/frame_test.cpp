/*
 * Checks the helpers the behaviours share: choosing an actor and a target, remembering victims,
 * reading and expanding remark lines, and picking pronouns. The choosing helpers leave their
 * result in the game state, as an index and a record, and take their draws from the state's
 * generator; the tests therefore set the seed first and compare the state with the roster
 * afterwards. FrameTest supplies a small open roster, while tests that need other records or files
 * build their own harness.
 */
#include <gtest/gtest.h>

#include <set>

#include "behaviours/frame.hpp"
#include "platform/formats/io_error.hpp"
#include "tests/support/fixture.hpp"

namespace qiv {
namespace {

// One record of each sort: player, King NPC, NPC and free slot. Sir Crumpet, at index 2, is the
// only one that counts as an NPC, which is why npcCount is 1.
struct FrameTest : ::testing::Test {
    void SetUp() override {
        sample::writeRoster(h.temp.dir(), {sample::makePlayer("Grimble", "Bob", false, 2),
                                           sample::makePlayer("`%King`2", "KINGNPC", false, 12),
                                           sample::makePlayer("Sir Crumpet", "NPC", false, 6),
                                           sample::makeFreeSlot("x")});
        h.openRoster();
        h.state.npcCount = 1;
    }
    test::Harness h;
};

TEST_F(FrameTest, TheOnlyNpcIsAlwaysTheActorAndTargetsAreAnyRecord) {
    std::set<std::int32_t> targets;
    for (std::uint32_t seed = 1; seed < 200; ++seed) {
        h.state.rng.setSeed(seed);
        pickActor(h.state);
        EXPECT_EQ(h.state.actorIndex, 2);
        EXPECT_EQ(h.state.actor.name(), "Sir Crumpet");
        pickTarget(h.state);
        // Compares the name with the record at the drawn index, so an index and a record that do
        // not belong together would fail.
        EXPECT_EQ(h.state.target.name(), h.temp.roster()[static_cast<std::size_t>(h.state.targetIndex)].name());
        targets.insert(h.state.targetIndex);
    }
    EXPECT_EQ(targets, (std::set<std::int32_t>{0, 1, 2, 3}));  // the actor's own record and free slots too
}

// The actor is the k-th NPC in record order, k = Random(npcCount) + 1: a King
// NPC and free slots between them are not counted, and the roster's position
// follows the record read.
TEST(PickActor, TakesTheKthNpcInRecordOrder) {
    test::Harness h;
    sample::writeRoster(h.temp.dir(), {sample::makePlayer("Grimble", "Bob", false, 2),
                                       sample::makePlayer("Ada", "NPC", true, 3),
                                       sample::makePlayer("`%King`2", "KINGNPC", false, 12),
                                       sample::makeFreeSlot("x"),
                                       sample::makePlayer("Bert", "NPC", false, 4),
                                       sample::makePlayer("Cleo", "NPC 3", true, 5)});
    h.openRoster();
    h.state.npcCount = 3;
    // Indexed by the raw draw 0 to 2. A draw of 1 means the second NPC: the search passes Ada at
    // 1, the King at 2 and the free slot at 3, and stops at Bert, record 4.
    const std::int32_t npcs[] = {1, 4, 5};
    const char* names[] = {"Ada", "Bert", "Cleo"};
    std::set<std::int32_t> picked;
    for (std::uint32_t seed = 1; seed < 60; ++seed) {
        // A second generator with the same seed foretells the draw that pickActor() is about to
        // make.
        Rng draw;
        draw.setSeed(seed);
        const auto k = static_cast<std::size_t>(draw.random(3));
        h.state.rng.setSeed(seed);
        // Moves the roster past Ada, record 1. A search that began at the current position, not at
        // the first record, would miss her and miscount the rest.
        h.state.roster.seek(2);
        pickActor(h.state);
        EXPECT_EQ(h.state.actorIndex, npcs[k]) << "seed " << seed;
        EXPECT_EQ(h.state.actor.name(), names[k]) << "seed " << seed;
        EXPECT_EQ(h.state.roster.position(), npcs[k] + 1) << "seed " << seed;
        picked.insert(h.state.actorIndex);
    }
    EXPECT_EQ(picked.size(), 3u);

    // More NPCs counted than the roster holds: the search reads past the end.
    h.state.npcCount = 4;
    // Has no upper bound: it skips seeds until one draws 3, which asks for the fourth NPC, and
    // leaves through the break after that single try.
    for (std::uint32_t seed = 1;; ++seed) {
        Rng draw;
        draw.setSeed(seed);
        if (draw.random(4) != 3) continue;
        h.state.rng.setSeed(seed);
        try {
            pickActor(h.state);
            FAIL() << "a fourth NPC was found";
        } catch (const IoError& e) {
            EXPECT_EQ(e.code(), dos::kReadPastEnd);
        }
        break;
    }
}

TEST_F(FrameTest, VictimListsMatchWholeNamesAndEmptyNamesWhileSlotsAreEmpty) {
    VictimList trick, spell;
    emptyVictims(trick);
    emptyVictims(spell);
    // Attempts count from 1 and slots from 0, so the victim of attempt 4 lands in spell[3].
    h.state.attempt = 4;
    recordVictim(h.state, spell, "Grimble");
    EXPECT_EQ(spell[3], "Grimble");
    EXPECT_TRUE(killedThisRun("Grimble", {&trick, &spell}));
    // Only the lists passed in are searched; the name is in spell, not in trick.
    EXPECT_FALSE(killedThisRun("Grimble", {&trick}));
    EXPECT_FALSE(killedThisRun("grimble", {&spell}));
    EXPECT_TRUE(killedThisRun("", {&spell}));  // an empty name matches an empty slot
    // Overwrites each slot, Grimble's included, so no empty one is left for the empty name to
    // match.
    spell.fill("Someone");
    EXPECT_FALSE(killedThisRun("", {&spell}));
}

TEST_F(FrameTest, SayFilesGiveTheirLinesOrTheFallback) {
    struct Case {
        const char* bytes;  // nullptr: no file
        std::string expected;
    };
    // The layout is a header line, a line that starts with the count, then the remarks. The
    // fallback stands in for a missing file only: an empty file gives an empty remark.
    const std::vector<Case> cases = {
        {nullptr, "fallback"},
        {"header\r\n0\r\nfirst\r\nsecond\r\n", "first"},      // a count of 0 selects the first line
        {"header\r\n1 lines follow\r\nonly\r\n", "only"},      // the rest of the count line is skipped
        {"header\r\n5\r\n", ""},                              // fewer lines than claimed read empty
        {"", ""},
    };
    for (const Case& c : cases) {
        test::Harness local;
        if (c.bytes) sample::writeBytes(local.temp.dir(), "SAY.DAT", c.bytes);
        // The value does not matter. A count of 0 or 1 leaves one line to choose, and with a count
        // of 5 whichever line is drawn is absent.
        local.state.rng.setSeed(7);
        EXPECT_EQ(pickSayLine(local.state, "SAY.DAT", "fallback"), c.expected) << (c.bytes ? c.bytes : "(none)");
    }
}

TEST_F(FrameTest, SayLinesExpandTheirPlaceholdersInEitherCase) {
    {
        TextWriter news = openNews(h.state);
        news.write("`2  ");
        // `g becomes the first name in colour 0 and `E the second in colour 5, each followed by a
        // return to `2. `n starts a new line, while the colour code `4 and the backtick at the end
        // pass through unchanged.
        writeSayLine(news, "`g met `E.`nThen `4red`2 and a lone `", "Crumpet", "Pip");
        news.writeLine();
        news.close();
    }
    EXPECT_EQ(h.temp.lines("LOGNOW.TXT"),
              (std::vector<std::string>{"`2  `0Crumpet`2 met `5Pip`2.", "Then `4red`2 and a lone `"}));
}

// The subject form is capitalised because it opens a sentence; the other forms are lower case.
TEST(Pronouns, FemaleOnlyForFive) {
    PlayerRecord r;
    r.setSex(5);
    EXPECT_STREQ(pronounsOf(r).subject, "She");
    EXPECT_STREQ(pronounsOf(r).object, "her");
    r.setSex(1);
    EXPECT_STREQ(pronounsOf(r).possessive, "his");
    EXPECT_STREQ(pronounsOf(r).object, "him");
}

}  // namespace
}  // namespace qiv
