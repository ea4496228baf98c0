// Love letters of married NPCs, and the phrase pools of NPC letters.
#include <gtest/gtest.h>

#include <functional>

#include "behaviours/behaviours.hpp"
#include "core/text_formats.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/seeds.hpp"

namespace qiv {
namespace {

using Lines = std::vector<std::string>;

// A draw of 0 gives entry 1 and 99 gives entry 100, the two ends of the range. Both phrase
// functions draw from 100, and each may use the generator just once.
TEST(LovePhrases, OneDrawPicksEntryDrawPlusOne) {
    struct Case {
        std::function<std::string(RunState&)> phrase;
        std::int32_t draw;
        const char* text;
    };
    const std::vector<Case> cases = {
        {lovePhrase, 0, "I love you!"},
        {lovePhrase, 99, "Never doubt my love for you!"},
        {coldPhrase, 0, "I have nothing to say to you."},
        {coldPhrase, 26, "`4GO AWAY!`%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        test::Harness h;
        // The wanted draw is the first one after seeding, so the seed goes straight into the run
        // before phrase is called.
        const std::uint32_t seed = test::seedWhere([&](Rng& r) { return r.random(100) == c.draw; });
        h.state.rng.setSeed(seed);
        EXPECT_EQ(c.phrase(h.state), c.text);
        // One random(100) from the same seed must lead to the same state; a second draw inside
        // phrase would leave them apart.
        Rng once;
        once.setSeed(seed);
        once.random(100);
        EXPECT_EQ(h.state.rng.seed(), once.seed());
    }
}

// Builds the six lines of a letter: a blank line, the sender's name, the separator, the phrase, a
// colour reset and the sender line. That last line holds the sender's record number in three
// digits, so record 4 gives `-004.
Lines letterFrom(const std::string& name, const std::string& phrase, const std::string& senderLine) {
    return {"", "  `0" + name + "`2 sent you this...", std::string(kMailSeparator), "`%  " + phrase, "`%", senderLine};
}

TEST(LoveLetters, EveryMarriedNpcWritesToItsSpouseInRosterOrder) {
    test::Harness h;
    std::vector<PlayerRecord> roster = {sample::makePlayer("Grimble", "Bob", false, 2),
                                        sample::makePlayer("Sir Crumpet", "NPC", false, 6),
                                        sample::makePlayer("Mildred Mc`5Gumbo`2", "NPC", true, 3),
                                        sample::makePlayer("Thorgar", "Dave", false, 9),
                                        sample::makePlayer("Fiona", "NPC", true, 10),
                                        sample::makePlayer("`%King`2", "KINGNPC", false, 12),
                                        sample::makePlayer("Horsehead", "NPC", false, 8)};
    // The couples cover an NPC with an NPC, a player with an NPC, and the King with a player.
    // Horsehead stays single. Only records 1, 2 and 4 are expected to write.
    sample::marry(roster, 1, 2);
    sample::marry(roster, 3, 4);
    sample::marry(roster, 5, 0);
    sample::writeRoster(h.temp.dir(), roster);
    // Mail already in the box must survive, as letters are appended to it.
    sample::writeText(h.temp.dir(), mailboxName(3), {"old mail"});
    h.openRoster();
    h.state.rng.setSeed(42);
    // The roster is left at record 5 on purpose: unless writeLoveLetters rewinds it first, the
    // three writers at 1, 2 and 4 are missed.
    h.state.roster.seek(5);
    writeLoveLetters(h.state);

    EXPECT_EQ(h.state.roster.position(), 0);
    EXPECT_EQ(h.consoleLines(), (Lines{"Sir Crumpet Getting Lovey-Dovey With Mildred Mc`5Gumbo`2!",
                                       "Mildred Mc`5Gumbo`2 Getting Lovey-Dovey With Sir Crumpet!",
                                       "Fiona Getting Lovey-Dovey With Thorgar!"}));
    Rng replay;
    replay.setSeed(42);
    const Pool& love = h.state.texts.lovePhrases;
    // The phrases are drawn in roster order, so p1 belongs to record 1 and lands in its spouse's
    // mailbox 2, while p2 goes the other way. Exactly three draws also shows that the King, the
    // players and the single NPC cost none.
    const std::string p1 = entry(love, replay.random(100) + 1);
    const std::string p2 = entry(love, replay.random(100) + 1);
    const std::string p3 = entry(love, replay.random(100) + 1);
    EXPECT_EQ(h.state.rng.seed(), replay.seed());
    EXPECT_EQ(h.temp.lines(mailboxName(2)), letterFrom("Sir Crumpet", p1, "`-001"));
    EXPECT_EQ(h.temp.lines(mailboxName(1)), letterFrom("Mildred Mc`5Gumbo`2", p2, "`-002"));
    Lines toThorgar = letterFrom("Fiona", p3, "`-004");
    toThorgar.insert(toThorgar.begin(), "old mail");
    EXPECT_EQ(h.temp.lines(mailboxName(3)), toThorgar);
    EXPECT_FALSE(h.temp.exists(mailboxName(0)));  // the King NPC writes none
}

TEST(LoveLetters, WithoutAMarriedNpcNothingIsWrittenOrDrawn) {
    test::Harness h;
    std::vector<PlayerRecord> roster = {sample::makePlayer("Grimble", "Bob", false, 2),
                                        sample::makePlayer("Horsehead", "NPC", false, 8),
                                        sample::makePlayer("`%King`2", "KINGNPC", false, 12)};
    // Marrying the player to the King gives two married records that must both be passed over,
    // besides the NPC who has no spouse.
    sample::marry(roster, 0, 2);
    sample::writeRoster(h.temp.dir(), roster);
    h.openRoster();
    h.state.rng.setSeed(42);
    writeLoveLetters(h.state);

    EXPECT_EQ(h.state.rng.seed(), 42u);
    EXPECT_TRUE(h.consoleLines().empty());
    // The directory listing also rules out an empty mailbox or news file created without any text.
    EXPECT_EQ(listDirectory(h.temp.dir()), (std::vector<std::string>{"PLAYER.DAT"}));
    EXPECT_EQ(h.state.roster.position(), 0);
}

}  // namespace
}  // namespace qiv
