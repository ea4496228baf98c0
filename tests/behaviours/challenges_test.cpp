#include <gtest/gtest.h>

#include <set>

#include "behaviours/behaviours.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/seeds.hpp"

namespace qiv {
namespace {

using Lines = std::vector<std::string>;

// A seed whose first attempt sends record `target` challenge line `line`:
// the actor, the target, the roll (at most 50), then the line.
std::uint32_t seedForChallenge(int npcs, std::int32_t records, std::int32_t target, int line) {
    return test::seedWhere([&](Rng& r) {
        r.random(npcs);
        return r.random(records) == target && r.random(100) + 1 <= 50 && r.random(100) + 1 == line;
    });
}

TEST(Challenges, MailNamesTheSenderAndSignsWithItsThreeDigitIndex) {
    struct Case {
        std::int32_t actorIndex;
        int line;
        std::string text;
        std::string signature;
    };
    const std::vector<Case> cases = {
        {5, 1, "I challenge you to a duel!", "`-005"},
        {140, 99, "Greetings `4Grim`2 : You will DIE!", "`-140"},  // the recipient's name, colours and all
        {42, 52, "I am the `0ULTIMATE `%warrior! No-one gets in my way!", "`-042"},
    };
    for (const Case& c : cases) {
        test::Harness h;
        std::vector<PlayerRecord> roster{sample::makePlayer("`4Grim`2", "Bob", false, 3)};
        while (static_cast<std::int32_t>(roster.size()) < c.actorIndex) roster.push_back(sample::makeFreeSlot());
        roster.push_back(sample::makePlayer("`#Sir Crumpet", "NPC", false, 5));
        sample::writeRoster(h.temp.dir(), roster);
        h.openRoster();
        h.state.npcCount = 1;
        h.state.rng.setSeed(seedForChallenge(1, c.actorIndex + 1, 0, c.line));
        challenges(h.state);

        const Lines mail = h.temp.lines("MAIL0.DAT");
        ASSERT_GE(mail.size(), 6u);
        EXPECT_EQ(Lines(mail.begin(), mail.begin() + 6),
                  (Lines{"", "  `0`#Sir Crumpet`2 sent you this...",
                         "`0-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-`2", "`%  " + c.text,
                         "`%", c.signature}))
            << c.actorIndex;
        EXPECT_EQ(h.consoleLines().front(), "`#Sir Crumpet Challenging `4Grim`2!");
        EXPECT_EQ(mail.size(), 6 * h.consoleLines().size());  // one mail per console line
        EXPECT_FALSE(h.temp.exists("LOGNOW.TXT"));
        h.state.roster.close();
        EXPECT_EQ(h.temp.roster(), roster);  // mail only: no record changes
    }
}

// Over many nights: the dead challenge and are challenged, but a spouse,
// NPCs, King NPCs and deleted slots never receive a challenge.
TEST(Challenges, OnlyRealPlayersOtherThanTheSpouseAreChallenged) {
    test::Harness h;
    std::vector<PlayerRecord> roster{
        sample::makePlayer("Wedded", "Wendy", true, 4),    // 0: married to the NPC at 2
        sample::makePlayer("Corpse", "Carl", false, 2),    // 1: dead player
        sample::makePlayer("Married NPC", "NPC", false, 6),
        sample::makePlayer("Dead NPC", "NPC", true, 3),    // 3: dead, unmarried
        sample::makePlayer("`%King", "KINGNPC", false, 12),
        sample::makeFreeSlot("x"),
    };
    sample::marry(roster, 0, 2);
    roster[1].setDeadFlag(kYes);
    roster[3].setDeadFlag(kYes);
    sample::writeRoster(h.temp.dir(), roster);
    h.openRoster();
    h.state.npcCount = 2;
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        h.state.rng.setSeed(seed);
        challenges(h.state);
    }
    for (const char* never : {"MAIL2.DAT", "MAIL3.DAT", "MAIL4.DAT", "MAIL5.DAT"}) EXPECT_FALSE(h.temp.exists(never)) << never;
    std::set<std::string> wifeSenders, corpseSenders;
    for (const std::string& l : h.temp.lines("MAIL0.DAT"))
        if (l.starts_with("`-")) wifeSenders.insert(l);
    for (const std::string& l : h.temp.lines("MAIL1.DAT"))
        if (l.starts_with("`-")) corpseSenders.insert(l);
    EXPECT_EQ(wifeSenders, (std::set<std::string>{"`-003"}));  // never her own husband
    EXPECT_EQ(corpseSenders, (std::set<std::string>{"`-002", "`-003"}));
}

}  // namespace
}  // namespace qiv
