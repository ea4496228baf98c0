// Romance replies: NPCs answering proposals, dinner and bed invitations,
// kisses and smiles found in their mailboxes during the mail intake.
#include <gtest/gtest.h>

#include <functional>

#include "core/text_formats.hpp"
#include "driver/driver.hpp"
#include "platform/formats/io_error.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/seeds.hpp"

namespace qiv {
namespace {

using Lines = std::vector<std::string>;
using Draws = std::function<bool(Rng&)>;

// Runs the intake of the NPCs' mail, serveNpcMail, over a small game directory and compares what
// it leaves there. The helper night() writes the roster and two mailboxes, finds a seed whose
// first draws satisfy a condition, opens the roster and runs the intake. The tests then read the
// sender's mailbox, the news file and the roster back from disk. Files must be in place before
// openRoster, and the seed must be set before the intake, because both the answers and the gift
// amount depend on the order of draws. Where a drawn value matters, a second generator with the
// same seed repeats the draws.
constexpr int kFiona = 1;

// Grimble (0) writes to the NPC Fiona (1). Horsehead (2), another NPC, has
// a gold code waiting, which shows the walk went on from the right record.
// Selune (3) is a woman; Thorgar (4) and Morwenna (5) are married.
std::vector<PlayerRecord> world() {
    // The position in this list is the index that the mail codes carry, so "`P3" is a proposal
    // from Selune. The last argument is the level, which sets the experience at stake; reordering
    // players or changing Grimble's 12 breaks the expected texts below.
    std::vector<PlayerRecord> roster = {sample::makePlayer("Grimble", "Bob", false, 12),
                                        sample::makePlayer("Fiona", "NPC", true, 10),
                                        sample::makePlayer("Horsehead", "NPC", false, 8),
                                        sample::makePlayer("Selune", "Carla", true, 3),
                                        sample::makePlayer("Thorgar", "Dave", false, 12),
                                        sample::makePlayer("Morwenna", "Alice", true, 5)};
    sample::marry(roster, 4, 5);
    // Covers a gift in the bed cases; the bank test replaces this with its own balances.
    roster[kFiona].setBank(1000);
    return roster;
}

// The first draw of the night is the roll of the first code line.
Draws roll(std::function<bool(int)> wanted) {
    // random(100) gives 0 to 99, so adding 1 makes a roll from 1 to 100. The condition sees that
    // roll, not the raw draw.
    return [wanted](Rng& r) { return wanted(r.random(100) + 1); };
}
// The threshold is inclusive: 50 is a yes and 49 a no, which the proposal and dinner cases pin
// down with exact rolls.
const Draws kYesRoll = roll([](int r) { return r >= 50; });
const Draws kNoRoll = roll([](int r) { return r < 50; });

// Writes the world and Fiona's mailbox, then runs the intake with a seed
// that makes the draws go the wanted way. Returns the seed.
std::uint32_t night(test::Harness& h, const std::vector<PlayerRecord>& roster, const Lines& mail, const Draws& draws) {
    sample::writeRoster(h.temp.dir(), roster);
    sample::writeText(h.temp.dir(), mailboxName(kFiona), mail);
    // Horsehead comes after Fiona in the roster, so his code takes its draw after those for her
    // mail and cannot disturb the draws the seed was chosen for.
    sample::writeText(h.temp.dir(), mailboxName(2), {"`G1"});
    const std::uint32_t seed = test::seedWhere(draws);
    // Nothing between this line and the intake may draw from the generator, or the wanted draws
    // would fall on other code lines.
    h.state.rng.setSeed(seed);
    h.openRoster();
    serveNpcMail(h.state);
    // The comparison is with the roster as passed in, so a test that changes Horsehead must do so
    // before calling night(). This check runs in each test that uses night(), on top of that
    // test's own.
    EXPECT_EQ(h.temp.roster()[2].gold(), roster[2].gold() + 1) << "the walk did not go on after Fiona";
    return seed;
}

// An answer from Fiona: the banner line for proposals and bed, the title,
// the rule, "She" and the rest of the first line, then the further lines.
Lines answer(bool banner, const std::string& first, const Lines& rest) {
    // The banner moves the first line of the answer down by one: it is at index 3 for proposals
    // and bed, and at index 2 for dinner, kisses and smiles. Tests that look at a single line rely
    // on this. The pronoun is fixed, so an answer from a man has to be spelled out by the test.
    Lines l;
    if (banner) l.push_back("`%");
    l.push_back("`%  ** Romantic Mail Return From Fiona **");
    l.push_back(std::string(kReplyRule));
    l.push_back("`0  She" + first);
    l.insert(l.end(), rest.begin(), rest.end());
    return l;
}
// An item is its text followed by the separator line, so two items in one night are simply two of
// these joined with plus().
Lines news(const std::string& text) { return {text, std::string(kNewsSeparator)}; }

// Comes between the acceptance and the codes that end the mail, "`$" with the index of the new
// spouse and then "``".
const Lines kWedding = {"`0",
                        "`0  The wedding is simple, but beautiful.   Your significant other",
                        "`0  stands eloquently beside you, as you exchange vows.",
                        "`0",
                        "`2  Knowing the elders don't take marriage lightly, you hope it",
                        "`2  will last..."};

// The first list is taken by value and extended, so shared constants such as kWedding stay
// unchanged.
Lines plus(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Changes one side only. A wedding needs two calls with the indexes swapped, and sets the lover as
// well as the spouse.
void marryRecords(PlayerRecord& r, int partner) {
    r.setSpouse(partner);
    r.setLover(partner);
}

// Each case is one line of mail to Fiona with a chosen roll. The experience in the answers grows
// with the sender's level: for Grimble at level 12 a proposal is 100 * 12 = 1200, bed 50 * 12 =
// 600, dinner 20 * 12 = 240, a kiss 10 * 12 = 120 and a smile 5 * 12 = 60. For Selune at level 3 a
// smile is 5 * 3 = 15.
TEST(Romance, EveryGestureAndAnswerWritesItsMailNewsAndRecords) {
    struct Case {
        const char* what;
        std::string line;
        Draws draws;
        // Called before the roster is written, so it can edit the records that go to disk as well
        // as put extra files into the game directory.
        std::function<void(std::vector<PlayerRecord>&, test::Harness&)> setUp;  // may be nullptr
        int sender;
        Lines mail;
        Lines news;  // empty: no news
        // States just the differences from the starting roster; a record it leaves alone must come
        // back unchanged.
        std::function<void(std::vector<PlayerRecord>&)> change;  // on the expected roster; may be nullptr
    };
    // The bed case without a gift needs two draws: a roll of at least 50 for the yes, then exactly
    // 50, the highest value that still gives nothing. The marriage files are tested with a high
    // roll, so that a refusal can come only from the file and not from the dice.
    const std::vector<Case> cases = {
        {"proposal accepted at roll 50", "`P0", roll([](int r) { return r == 50; }), nullptr, 0,
         answer(true, " agrees to marry you!", plus(kWedding, {"`$1", "``"})),
         news("`%**  `0Fiona `2said YES to `0Grimble`2's marriage proposal! `%**"),
         [](std::vector<PlayerRecord>& r) {
             // Both records are married during the intake itself, although the answer also carries
             // "`$1" for Grimble.
             marryRecords(r[0], 1);
             marryRecords(r[1], 0);
         }},
        {"proposal laughed at with roll 49", "`P0", roll([](int r) { return r == 49; }), nullptr, 0,
         answer(true, " laughs in your face!",
                {"`4  YOU ARE `)ULTRA `4SNUBBED!", "`0", "`2  You `4LOSE `%1200 `2experience points!", "`V1200", "``", ""}),
         news("`%  Grimble `2got `)TURNED DOWN `2by Fiona`2!"), nullptr},
        {"proposal from a married player", "`P4", kYesRoll, nullptr, 4,
         answer(true, " refuses to marry you!  You are already married!", {""}),
         news("`%**  `0Fiona `2decides not to marry a married person. `%**"), nullptr},
        {"proposal to a married NPC", "`P0", kYesRoll,
         [](std::vector<PlayerRecord>& r, test::Harness&) { sample::marry(r, 1, 2); }, 0,
         answer(true, " is already married, and cannot say yes.", {""}),
         news("`%**  `0Fiona `2had to decline `0Grimble`2's marriage proposal! `%**"), nullptr},
        {"MARRAGE.DAT names the NPC", "`P0", kYesRoll,
         [](std::vector<PlayerRecord>&, test::Harness& h) { sample::writeText(h.temp.dir(), "MARRAGE.DAT", {" 1", "9"}); },
         0, answer(true, " is already married, and cannot say yes.", {""}),
         news("`%**  `0Fiona `2had to decline `0Grimble`2's marriage proposal! `%**"), nullptr},
        {"MARBARD.DAT names the woman proposing", "`P3", kYesRoll,
         [](std::vector<PlayerRecord>&, test::Harness& h) { sample::writeText(h.temp.dir(), "MARBARD.DAT", {"$3"}); },
         3, answer(true, " refuses to marry you!  You are already married!", {""}),
         news("`%**  `0Fiona `2decides not to marry a married person. `%**"), nullptr},
        {"MARRAGE.DAT does not bind a woman", "`P3", kYesRoll,
         [](std::vector<PlayerRecord>&, test::Harness& h) { sample::writeText(h.temp.dir(), "MARRAGE.DAT", {"3"}); },
         3, answer(true, " agrees to marry you!", plus(kWedding, {"`$1", "``"})),
         news("`%**  `0Fiona `2said YES to `0Selune`2's marriage proposal! `%**"),
         [](std::vector<PlayerRecord>& r) {
             // MARRAGE.DAT holds 3, Selune's own index, and she is married all the same. The case
             // before has that index in MARBARD.DAT, and there she is turned down.
             marryRecords(r[3], 1);
             marryRecords(r[1], 3);
         }},
        {"bed refused", "`I0", kNoRoll, nullptr, 0,
         answer(true, " laughs in your face!  You are snubbed the worst you",
                {"`0  have ever been snubbed before in your life.", "`0", "`2  You `4LOSE `%600 `2experience points!",
                 "`V600", "``"}),
         news("`%  Grimble `2got seriously snubbed by `0Fiona`2!!"), nullptr},
        {"bed accepted, no gift", "`I0",
         [](Rng& r) { return r.random(100) + 1 >= 50 && r.random(100) + 1 == 50; }, nullptr, 0,
         answer(true, " agrees to sleep with you!",
                {"`0", "`0  You both have a wonderfully sweaty time, and learn very little",
                 "`0  from each other.  (but you had fun!)", "`0", "`2  You receive `%600 `2experience points!", "`E600",
                 "`{", "``"}),
         news("`%  Fiona `2got laid by `0Grimble`2!!"),
         [](std::vector<PlayerRecord>& r) { r[1].setLaidCount(r[1].laidCount() + 1); }},
        {"dinner accepted at roll 50", "`U0", roll([](int r) { return r == 50; }), nullptr, 0,
         answer(false, " agrees to go to dinner with you!",
                {"`0", "`0  You both have a wonderful time, and learn a lot from each other.", "`0",
                 "`2  You receive `%240 `2experience points!", "`E240", "``"}),
         news("`%  Fiona `2agrees to have dinner with `0Grimble`2!"), nullptr},
        {"dinner refused at roll 49", "`U0", roll([](int r) { return r == 49; }), nullptr, 0,
         answer(false, " laughs in your face!  You are snubbed so bad.",
                {"`0", "`2  You `4LOSE `%240 `2experience points!", "`V240", "``"}),
         news("`%  Fiona `2refuses to dine with `0Grimble`2!"), nullptr},
        {"kiss returned", "`Y0", kYesRoll, nullptr, 0,
         answer(false, " gives you a big wet kiss!", {"`0", "`2  You receive `%120 `2experience points!", "`E120", "``"}),
         {}, nullptr},
        {"kiss ignored", "`Y0", kNoRoll, nullptr, 0,
         answer(false, " ignores you!  You are snubbed really good!",
                {"`0", "`2  You `4LOSE `%120 `2experience points!", "`V120", "``"}),
         {}, nullptr},
        {"smile returned", "`T0", kYesRoll, nullptr, 0,
         answer(false, " smiles back, encouragingly!", {"`0", "`2  You receive `%60 `2experience points!", "`E60", "``"}),
         {}, nullptr},
        {"smile ignored by a man, from a woman of level 3", "`T3", kNoRoll,
         [](std::vector<PlayerRecord>& r, test::Harness&) { r[1].setSex(0); }, 3,
         {"`%  ** Romantic Mail Return From Fiona **", std::string(kReplyRule),
          "`0  He ignores you!  You are snubbed good!", "`0", "`2  You `4LOSE `%15 `2experience points!", "`V15", "``"},
         {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory for each case, since a news file or marriage file left by one case would
        // change the next.
        test::Harness h;
        std::vector<PlayerRecord> roster = world();
        if (c.setUp) c.setUp(roster, h);
        night(h, roster, {c.line}, c.draws);

        EXPECT_EQ(h.temp.lines(mailboxName(c.sender)), c.mail);
        if (c.news.empty()) {
            // Kisses and smiles must not even create the file, which is stricter than finding it
            // without text.
            EXPECT_FALSE(h.temp.exists(kNewsFile));
        } else {
            EXPECT_EQ(h.temp.lines(kNewsFile), c.news);
        }
        // Starts from the roster after setUp, so marriages arranged there count as unchanged.
        // Horsehead's one gold piece is added for every case because night() always mails it.
        std::vector<PlayerRecord> expected = roster;
        expected[2].setGold(expected[2].gold() + 1);
        if (c.change) c.change(expected);
        const std::vector<PlayerRecord> after = h.temp.roster();
        // Whole records are compared. This also shows that the experience won or lost is not
        // booked on the sender here: it travels as a code in the answer, such as "`V1200".
        for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(after[i] == expected[i]) << "record " << i;
    }
}

// Low rolls are paired with a yes and a high roll with a no, so the outcome cannot come from the
// dice. The fourth case has a lover but no spouse and still gets a yes; the last has neither and
// follows its low roll.
TEST(Romance, AMarriedNpcSaysYesToItsSpouseAndLoverWhateverTheRollAndNoToOthers) {
    struct Case {
        int spouse, lover, sender;
        bool highRoll, willing;
    };
    const std::vector<Case> cases = {
        {0, 0, 0, false, true},   // its spouse
        {4, 0, 0, false, true},   // its lover, married to another
        {4, 4, 0, true, false},   // somebody else
        {kNobody, 3, 3, false, true},
        {kNobody, kNobody, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "spouse " << c.spouse << " lover " << c.lover << " sender " << c.sender);
        test::Harness h;
        std::vector<PlayerRecord> roster = world();
        // Only Fiona's record is changed, so the partner's record does not agree with it; the
        // answer has to come from her own two fields.
        roster[kFiona].setSpouse(c.spouse);
        roster[kFiona].setLover(c.lover);
        night(h, roster, {"`Y" + std::to_string(c.sender)}, c.highRoll ? kYesRoll : kNoRoll);
        // Index 2 is the first line of an answer without a banner, after the title and the rule.
        EXPECT_EQ(h.temp.lines(mailboxName(c.sender))[2],
                  c.willing ? "`0  She gives you a big wet kiss!" : "`0  She ignores you!  You are snubbed really good!");
    }
}

// The second draw must be above 50 for a gift, and the third fixes its size as random(bank) + 1,
// which runs from 1 to the whole balance. With an empty bank the draw gives 0 and the gift is 1.
TEST(Romance, TheBedGiftIsDrawnFromTheWholeBankAndAnEmptyBankStillGivesOne) {
    for (const std::int32_t bank : {0, 1000, 250000}) {
        SCOPED_TRACE(bank);
        test::Harness h;
        std::vector<PlayerRecord> roster = world();
        roster[kFiona].setBank(bank);
        // Roll and gift draw both high; the amount is whatever the bank bound gives.
        const std::uint32_t seed = night(h, roster, {"`I0"}, [](Rng& r) {
            return r.random(100) + 1 >= 50 && r.random(100) + 1 > 50;
        });
        // Two draws are thrown away, the roll of the code line and the gift draw, so that the
        // third falls where the intake drew the amount. An extra draw added to the bed answer has
        // to be added here too.
        Rng replay;
        replay.setSeed(seed);
        replay.random(100);
        replay.random(100);
        const std::int32_t amount = replay.random(bank) + 1;
        if (bank == 0) {
            EXPECT_EQ(amount, 1);
        }
        const std::string a = std::to_string(amount);

        const Lines mail = h.temp.lines(mailboxName(0));
        // The answer without a gift has 12 lines, and the notice adds 7. The size is asserted
        // because the iterator at 12 below needs a mail that long.
        ASSERT_EQ(mail.size(), 19u);
        EXPECT_EQ(Lines(mail.begin() + 12, mail.end()),
                  (Lines{"`%", "  `%BANK NOTICE:", std::string(kMailSeparator), "  `0Fiona `2has transfered `%" + a + " `2gold",
                         "  `2to your account.", "`b" + a, "`%"}));
        const PlayerRecord fiona = h.temp.roster()[kFiona];
        // For the empty bank this expects 0 - 1 = -1, so the balance is not held at zero.
        EXPECT_EQ(fiona.bank(), bank - amount);
        EXPECT_EQ(fiona.laidCount(), roster[kFiona].laidCount() + 1);
    }
}

TEST(Romance, ANewMarriageIsSeenByTheNextProposalOfTheSameNight) {
    test::Harness h;
    // Both rolls are high, so the second proposal would be accepted too if the first marriage had
    // not reached Fiona's record in time.
    night(h, world(), {"`P0", "`P3"}, [](Rng& r) { return r.random(100) + 1 >= 50 && r.random(100) + 1 >= 50; });
    EXPECT_EQ(h.temp.lines(mailboxName(0))[3], "`0  She agrees to marry you!");
    EXPECT_EQ(h.temp.lines(mailboxName(3)), answer(true, " is already married, and cannot say yes.", {""}));
    EXPECT_EQ(h.temp.lines(kNewsFile),
              plus(news("`%**  `0Fiona `2said YES to `0Grimble`2's marriage proposal! `%**"),
                   news("`%**  `0Fiona `2had to decline `0Selune`2's marriage proposal! `%**")));
    EXPECT_EQ(h.temp.roster()[kFiona].spouse(), 0);
    // The refused proposal leaves Selune's record without a spouse.
    EXPECT_EQ(h.temp.roster()[3].spouse(), kNobody);
}

// Her own record as her codes have left it: divorced by the first line, she
// may marry herself on the second.
TEST(Romance, AGestureTheNpcSendsItselfSeesTheCodesCountedBeforeIt) {
    test::Harness h;
    std::vector<PlayerRecord> roster = world();
    sample::marry(roster, kFiona, 2);
    // The first condition is true for any draw. It is there to use up the roll of the "`$-1" line,
    // so that the second condition applies to the proposal.
    night(h, roster, {"`$-1", "`P1"}, [](Rng& r) { return r.random(100) >= 0 && r.random(100) + 1 >= 50; });
    EXPECT_EQ(h.temp.lines(kNewsFile), news("`%**  `0Fiona `2said YES to `0Fiona`2's marriage proposal! `%**"));
    EXPECT_EQ(h.temp.roster()[kFiona].spouse(), kFiona);
    EXPECT_EQ(h.temp.roster()[kFiona].lover(), kFiona);
    EXPECT_FALSE(h.temp.exists(mailboxName(kFiona)));  // the answer went with her mailbox
}

TEST(Romance, SenderIndexesOutsideTheRosterOrUnreadableGetNoAnswer) {
    test::Harness h;
    const std::vector<PlayerRecord> roster = world();
    // The roster has indexes 0 to 5, so 6 is the first one past its end. The last four lines have
    // no usable number or do not start with the code: text before the code, or after the number,
    // is enough to leave it unanswered.
    const Lines mail = {"`U99", "`Y-1", "`P$FFFF", "`T6", "`I 1e5", "`U", "Hi `U0", "`U0 please"};
    const std::uint32_t seed = night(h, roster, mail, kYesRoll);
    // The roster is the sole file left: no answer, no news, and both mailboxes are gone, so
    // unanswered lines are used up like the others.
    EXPECT_EQ(listDirectory(h.temp.dir()), (std::vector<std::string>{"PLAYER.DAT"}));
    const std::vector<PlayerRecord> after = h.temp.roster();
    EXPECT_TRUE(after[kFiona] == roster[kFiona]);
    // Still one roll per code line (and Horsehead's), and nothing more.
    Rng replay;
    replay.setSeed(seed);
    // Eight lines of mail and Horsehead's one make nine draws. Equal seeds at the end mean the
    // intake drew neither more nor less.
    for (std::size_t i = 0; i < mail.size() + 1; ++i) replay.random(100);
    EXPECT_EQ(h.state.rng.seed(), replay.seed());
}

TEST(Romance, AMarriageFileThatIsNoNumberStopsTheRunWith106) {
    test::Harness h;
    sample::writeRoster(h.temp.dir(), world());
    // The line before the proposal shows what a stopped run has already done: its five gold pieces
    // stay on the record, while the mailbox is not removed.
    sample::writeText(h.temp.dir(), mailboxName(kFiona), {"`G5", "`P0"});
    sample::writeText(h.temp.dir(), "MARRAGE.DAT", {"Fiona"});
    // night() cannot be used here, since it expects the walk to reach Horsehead and this one stops
    // at Fiona.
    h.openRoster();
    EXPECT_TRUE(test::failsWithDos(106, [&] { serveNpcMail(h.state); }, "MARRAGE.DAT"));
    EXPECT_TRUE(h.temp.exists(mailboxName(kFiona)));
    EXPECT_EQ(h.temp.roster()[kFiona].gold(), world()[kFiona].gold() + 5);
    EXPECT_EQ(h.temp.roster()[kFiona].spouse(), kNobody);
}

}  // namespace
}  // namespace qiv
