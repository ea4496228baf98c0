/*
 * Checks flirting(), which makes ten attempts a run, each pairing an NPC with a drawn record and
 * perhaps leaving that player a romantic message. The first two tests use Scene, which searches
 * for a seed that gives one chosen message and then nothing more, so that mail, news, console and
 * roster can be compared exactly. The last two use rosters of their own and plain runs of seeds,
 * because they check who may be courted and not what is written. The roster is opened before
 * flirting() and closed before the files are read back.
 */
#include <gtest/gtest.h>

#include "behaviours/behaviours.hpp"
#include "core/text_formats.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/seeds.hpp"

namespace qiv {
namespace {

const std::string kRule = std::string(kMailSeparator);

// Pip (record 0) is the only player; Mildred (record 1), the only NPC, is
// female, so an attempt that draws Pip flirts and one that draws Mildred
// herself fails on the sex test.
struct Scene {
    // The defaults suit the four ordinary messages: charm 60 is below the hundred that matters for
    // proposals, and kNobody leaves Mildred free to court Pip.
    explicit Scene(std::int16_t charm = 60, std::int16_t spouse = kNobody) {
        PlayerRecord mildred = sample::makePlayer("Mildred", "NPC", true, 3);
        mildred.setCharm(charm);
        mildred.setSpouse(spouse);
        sample::writeRoster(h.temp.dir(), {sample::makePlayer("Pip", "Erin Walsh", false, 1), mildred});
    }

    // A seed whose first attempt draws Pip and message `kind`, and whose nine
    // later attempts all draw Mildred. The pick-up line and the news coin are
    // drawn where the message draws them and kept.
    std::uint32_t seedFor(int kind, bool lineDrawn, bool coinDrawn) {
        // The predicate must take its draws in the order flirting() does, with the same bounds, or
        // the seed found would lead to another night. random(1) has a single result but still uses
        // up a draw: it is the choice among one NPC.
        return test::seedWhere([&](Rng& r) {
            r.random(1);
            if (r.random(2) != 0 || r.random(5) + 1 != kind) return false;
            // Kept as 1 to 30, the number entry() is given in quoted(). It is stored while seeds
            // are still being tried, so it means something only once seedFor() has returned.
            if (lineDrawn) line = r.random(30) + 1;
            if (coinDrawn) lovesick = r.random(2) + 1 == 1;
            for (int a = 2; a <= 10; ++a) {
                r.random(1);
                if (r.random(2) != 1) return false;
            }
            return true;
        });
    }

    // Takes a seed from seedFor(). npcCount has to agree with the roster's single NPC, since it is
    // the bound of the first draw of each attempt.
    void run(std::uint32_t seed) {
        h.openRoster();
        h.state.npcCount = 1;
        h.state.rng.setSeed(seed);
        flirting(h.state);
        h.state.roster.close();
    }

    // Builds the expected quotation from the line number that seedFor() left behind, so seedFor()
    // has to run first; before that, line is 0.
    std::string quoted(const Pool& pool) const { return "`0  \"`2" + entry(pool, line) + "`0\""; }

    test::Harness h;
    int line = 0;
    bool lovesick = false;
};

TEST(Flirting, EachMessageKindQuotesItsPoolAndEndsWithItsRomanceCode) {
    struct Case {
        int kind;
        Pool Texts::*pool;
        std::vector<std::string> body;  // between the separator and the quoted line
        std::string code;
    };
    // Kind 1 takes two lines of text, the others one. The lone "  `2" that closes each body is the
    // line directly above the quotation.
    const std::vector<Case> cases = {
        {1, &Texts::pickUpBed,
         {"  `2Mildred wants you to come for a night of", "  `2funfilled passion, in her room at the Inn.", "  `2"},
         "`I1"},
        {2, &Texts::pickUpDinner, {"  `2Mildred wants to treat you to dinner!", "  `2"}, "`U1"},
        {3, &Texts::pickUpKiss, {"  `2Mildred wants you to kiss her!", "  `2"}, "`Y1"},
        {4, &Texts::pickUpFlirt, {"  `2Mildred is flirting with you!", "  `2"}, "`T1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Scene t;
        // These kinds draw a pick-up line but no news coin. Asking for the coin here would shift
        // the nine later attempts by one draw.
        t.run(t.seedFor(c.kind, true, false));
        std::vector<std::string> expected = {"`%", "  `2Romantic Message From `0Mildred`2!", kRule};
        expected.insert(expected.end(), c.body.begin(), c.body.end());
        expected.push_back(t.quoted(t.h.state.texts.*c.pool));
        expected.push_back(c.code);
        EXPECT_EQ(t.h.temp.lines("MAIL0.DAT"), expected);
        // A single console line also shows that the nine attempts on Mildred herself printed
        // nothing.
        EXPECT_EQ(t.h.consoleLines(), std::vector<std::string>{"Mildred Flirting With Pip"});  // no "!"
        // The mark is set here with charm at 60, so for these four kinds it does not depend on
        // charm as it does for the fifth.
        EXPECT_EQ(t.h.temp.roster()[1].flirtMark(), kYes);
        EXPECT_FALSE(t.h.temp.exists("LOGNOW.TXT"));
    }
}

TEST(Flirting, OnlyAnUnmarriedNpcWithCharmOfAHundredProposesButTheMarkFollowsCharmAlone) {
    struct Case {
        std::int16_t charm;
        std::int16_t spouse;
        bool proposes;
        std::uint8_t mark;
    };
    // 99 and 100 sit on either side of the limit. The third case has charm to spare and a spouse,
    // which separates the two conditions: the proposal needs both, the mark only the charm.
    const std::vector<Case> cases = {
        {99, kNobody, false, kNo},
        {100, kNobody, true, kYes},
        {120, 0, false, kYes},  // married to Pip: no proposal, yet marked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charm);
        Scene t(c.charm, c.spouse);
        // Read before the run, so that the comparison at the end covers the whole record and not
        // just the mark.
        PlayerRecord before = t.h.temp.roster()[1];
        // The line and the coin are drawn only when a proposal is made. Without one, the kind is
        // the last draw of the first attempt, and the next draw already belongs to the second.
        t.run(t.seedFor(5, c.proposes, c.proposes));
        std::vector<std::string> expected = {"`%", "  `2Romantic Message From `0Mildred`2!", kRule};
        if (c.proposes) {
            expected.insert(expected.end(), {"  `2Mildred has publicly declared her love for",
                                             "  `2you.  She is asking for your hand in marriage.", "  `%",
                                             t.quoted(t.h.state.texts.pickUpProposal), "`P1", ""});
            const std::string closing =
                t.lovesick ? " `2is sick - lovesick, that is." : " `2has been smitten - with love.";
            EXPECT_EQ(t.h.temp.lines("LOGNOW.TXT"),
                      (std::vector<std::string>{"`0  Mildred" + closing, std::string(kNewsSeparator)}));
        } else {
            // A refused proposal still leaves mail: the heading is followed by this one line, with
            // no quotation and no code, and nothing goes to the news.
            expected.insert(expected.end(), {"`2  Hmm.. No message. How absent minded of her.", ""});
            EXPECT_FALSE(t.h.temp.exists("LOGNOW.TXT"));
        }
        EXPECT_EQ(t.h.temp.lines("MAIL0.DAT"), expected);
        before.setFlirtMark(c.mark);
        EXPECT_EQ(t.h.temp.roster()[1], before);  // the mark is all that changes
    }
}

TEST(Flirting, NoMessageWithoutAPlayerOfTheOtherSexWithinReach) {
    // Crumpet finds a man, a free slot, a King NPC and an NPC; Fiona is
    // married to Crumpet, an NPC, and so may court nobody at all.
    PlayerRecord freeSlot = sample::makeFreeSlot("x");
    // Made female so that sex alone does not rule the slot out for Crumpet.
    freeSlot.setSex(kFemale);
    PlayerRecord fiona = sample::makePlayer("Fiona", "NPC", true, 10);
    // Bram is a player of the other sex, so this marriage is all that keeps Fiona from courting
    // him.
    fiona.setSpouse(1);
    const std::vector<PlayerRecord> roster = {sample::makePlayer("Bram", "Gus Lindqvist", false, 3),
                                              sample::makePlayer("Crumpet", "NPC", false, 6), freeSlot,
                                              sample::makePlayer("Queen", "KINGNPC", true, 12), fiona};
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        test::Harness h;
        sample::writeRoster(h.temp.dir(), roster);
        h.openRoster();
        // Crumpet and Fiona; the King NPC is not counted.
        h.state.npcCount = 2;
        h.state.rng.setSeed(seed);
        flirting(h.state);
        h.state.roster.close();
        EXPECT_TRUE(h.consoleLines().empty()) << seed;
        // The roster being the only file left proves that neither mail nor news was created,
        // whatever the name.
        EXPECT_EQ(listDirectory(h.temp.dir()), std::vector<std::string>{"PLAYER.DAT"}) << seed;
        EXPECT_EQ(h.temp.roster(), roster) << seed;
    }
}

TEST(Flirting, AMarriedNpcFlirtsOnlyWithItsSpouse) {
    // Selune and Wren are both women and both players, so only the marriage of records 0 and 2 can
    // explain why Crumpet leaves Wren alone.
    std::vector<PlayerRecord> roster = {sample::makePlayer("Selune", "Carla Mendes", true, 4),
                                        sample::makePlayer("Wren", "Jo Baptiste", true, 2),
                                        sample::makePlayer("Crumpet", "NPC", false, 6)};
    sample::marry(roster, 0, 2);
    std::size_t flirts = 0;
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
        test::Harness h;
        sample::writeRoster(h.temp.dir(), roster);
        h.openRoster();
        h.state.npcCount = 1;
        h.state.rng.setSeed(seed);
        flirting(h.state);
        h.state.roster.close();
        // This loop also passes when nothing was printed, which is why the flirts are counted and
        // checked at the end.
        for (const std::string& l : h.consoleLines()) EXPECT_EQ(l, "Crumpet Flirting With Selune") << seed;
        flirts += h.consoleLines().size();
        EXPECT_FALSE(h.temp.exists("MAIL1.DAT")) << seed;
    }
    // Ten seeds of ten attempts make 100, so about 33 flirts are expected; the bound of 10 is
    // loose enough not to depend on the exact draws.
    EXPECT_GT(flirts, 10u);  // about a third of the attempts draw Selune
}

}  // namespace
}  // namespace qiv
