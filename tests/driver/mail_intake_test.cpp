// The nightly mail intake: NPCs reading their mailboxes, the codes applied to
// their records, and the quoted replies to real players.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "core/text_formats.hpp"
#include "driver/driver.hpp"
#include "platform/os/fault_injection.hpp"
#include "platform/formats/io_error.hpp"
#include "tests/support/fixture.hpp"

namespace qiv {
namespace {

using Lines = std::vector<std::string>;

// Serves every mailbox of the roster written so far.
void serve(test::Harness& h, std::uint32_t seed = 1) {
    h.state.rng.setSeed(seed);
    h.openRoster();
    serveNpcMail(h.state);
}

// The pool entries the intake draws after `seed`: Random(100) + 1 per draw.
std::vector<int> percentDraws(std::uint32_t seed, int count) {
    Rng rng;
    rng.setSeed(seed);
    std::vector<int> out;
    for (int i = 0; i < count; ++i) out.push_back(rng.random(100) + 1);
    return out;
}

std::size_t processingLines(const test::Harness& h) {
    const Lines lines = h.consoleLines();
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.ends_with(" Processing Mail...");
    }));
}

std::set<std::string> files(test::Harness& h) {
    const std::vector<std::string> all = listDirectory(h.temp.dir());
    return {all.begin(), all.end()};
}

// A real player (0), an NPC with known values (1), and three more players.
std::vector<PlayerRecord> codeWorld() {
    std::vector<PlayerRecord> roster = {sample::makePlayer("Grimble", "Bob", false, 2),
                                        sample::makePlayer("Mildred", "NPC", true, 3),
                                        sample::makePlayer("Selune", "Carla", true, 4),
                                        sample::makePlayer("Thorgar", "Dave", false, 9),
                                        sample::makePlayer("Pip", "Erin", false, 1)};
    PlayerRecord& npc = roster[1];
    npc.setGold(1000);
    npc.setBank(5000);
    npc.setExperience(100);
    npc.setStrength(10);
    npc.setCharm(40);
    npc.setLaidCount(3);
    npc.setSpouse(2);
    npc.setLover(2);
    return roster;
}

TEST(MailCodes, TheFirstCountedCodeOfALineChangesTheNpcRecordAndNothingElse) {
    struct Case {
        const char* line;
        std::function<void(PlayerRecord&)> change;  // nullptr: the record stays as it was
    };
    const std::vector<Case> cases = {
        {"`G-50", [](PlayerRecord& r) { r.setGold(950); }},
        {"`G 100", [](PlayerRecord& r) { r.setGold(1100); }},
        {"`G100x", nullptr},
        {"Hello `G100", nullptr},  // the argument starts two characters into the line
        {"`G 1e5", nullptr},
        {"`G +", nullptr},
        {"`G $FFFFFF", [](PlayerRecord& r) { r.setGold(999); }},
        {"`G40000", [](PlayerRecord& r) { r.setGold(1000 - 25536); }},
        {"`b-5000", [](PlayerRecord& r) { r.setBank(0); }},
        {"`E-10", [](PlayerRecord& r) { r.setExperience(90); }},
        {"`E-99", [](PlayerRecord& r) { r.setExperience(2); }},
        {"`V999999", [](PlayerRecord& r) { r.setExperience(2); }},  // 16959 taken away
        {"`V-5", [](PlayerRecord& r) { r.setExperience(105); }},
        {"`M$7FFF", [](PlayerRecord& r) { r.setStrength(-32759); }},  // 16 bits wrap
        {"`D3", [](PlayerRecord& r) { r.setDefence(r.defence() + 3); }},
        {"`,5", [](PlayerRecord& r) { r.setHostWord105(104); }},
        {"`:-4", [](PlayerRecord& r) { r.setHostWord107(6); }},
        {"`;-3", [](PlayerRecord& r) { r.setMaxHitPoints(r.maxHitPoints() - 3); }},
        {"`+ 77", [](PlayerRecord& r) { r.setCharm(77); }},
        {"`{`}", [](PlayerRecord& r) { r.setLaidCount(4); }},  // one code per line
        {"`K and more", [](PlayerRecord& r) { r.setHostWord210(r.hostWord210() + 1); }},
        {"`}`b5", nullptr},  // "`b" comes first and its argument is no number
        {"`$4", [](PlayerRecord& r) {
             r.setSpouse(4);
             r.setLover(4);
         }},
        {"`$-1", [](PlayerRecord& r) {
             r.setSpouse(kNobody);
             r.setLover(kNobody);
         }},
        {"`$5", nullptr},  // no such record
        {"`$200", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        test::Harness h;
        const std::vector<PlayerRecord> roster = codeWorld();
        sample::writeRoster(h.temp.dir(), roster);
        sample::writeText(h.temp.dir(), mailboxName(1), {c.line});
        serve(h);

        PlayerRecord expected = roster[1];
        if (c.change) c.change(expected);
        EXPECT_TRUE(h.temp.roster()[1] == expected);
        EXPECT_TRUE(h.temp.roster()[0] == roster[0]);
        EXPECT_EQ(processingLines(h), 1u);
        EXPECT_EQ(files(h), (std::set<std::string>{"PLAYER.DAT"}));  // no reply, no buffer
    }
}

TEST(MailIntake, NpcsAndKingNpcsAreServedInRosterOrderAndOnlyTheirMailboxesGo) {
    test::Harness h;
    std::vector<PlayerRecord> roster = {sample::makePlayer("Grimble", "Bob", false, 2),
                                        sample::makePlayer("Sir Crumpet", "NPC", false, 6),
                                        sample::makePlayer("`%King`2", "KINGNPC", false, 12),
                                        sample::makePlayer("Mildred", "NPC", true, 3),
                                        sample::makePlayer("Horsehead", "NPC", false, 8),
                                        sample::makeFreeSlot()};
    sample::writeRoster(h.temp.dir(), roster);
    sample::writeText(h.temp.dir(), mailboxName(0), {"`G100"});
    sample::writeBytes(h.temp.dir(), mailboxName(1), "");
    sample::writeText(h.temp.dir(), mailboxName(2), {"`G100"});
    // Answers go to an NPC the walk has passed (kept for tomorrow) and to one
    // still ahead (served tonight, its own gold code included).
    sample::writeText(h.temp.dir(), mailboxName(3), {"`U1", "`U4"});
    sample::writeText(h.temp.dir(), mailboxName(4), {"`G5"});
    sample::writeText(h.temp.dir(), mailboxName(5), {"`G100"});
    serve(h);

    EXPECT_FALSE(h.state.roster.isOpen());
    EXPECT_EQ(files(h), (std::set<std::string>{"PLAYER.DAT", "LOGNOW.TXT", "MAIL0.DAT", "MAIL1.DAT", "MAIL5.DAT"}));
    const std::vector<PlayerRecord> after = h.temp.roster();
    EXPECT_EQ(after[0].gold(), roster[0].gold());
    EXPECT_EQ(after[2].gold(), roster[2].gold() + 100);
    EXPECT_EQ(after[4].gold(), roster[4].gold() + 5);
    EXPECT_EQ(after[5].gold(), roster[5].gold());
    EXPECT_EQ(h.temp.lines(mailboxName(1))[0], "`%  ** Romantic Mail Return From Mildred **");
    // King 1, Mildred 2, Horsehead its own line and the experience line of the answer.
    EXPECT_EQ(processingLines(h), 5u);
    EXPECT_EQ(h.consoleLines()[0], "`%King`2 Processing Mail...");
}

TEST(MailIntake, ALetterWithoutCodesIsDeletedUnreadAndDrawsNothing) {
    test::Harness h;
    std::vector<PlayerRecord> roster = codeWorld();
    sample::writeRoster(h.temp.dir(), roster);
    Lines mail = sample::letter("Grimble", 0, {"Just saying hello.", "`4See you!"});
    mail.pop_back();  // no sender line
    sample::writeText(h.temp.dir(), mailboxName(1), mail);
    serve(h, 77);

    EXPECT_EQ(h.state.rng.seed(), 77u);
    EXPECT_TRUE(h.temp.roster()[1] == roster[1]);
    EXPECT_EQ(files(h), (std::set<std::string>{"PLAYER.DAT"}));
    EXPECT_TRUE(h.consoleLines().empty());
}

TEST(MailIntake, EmptyRosterFailsOnTheFirstRead) {
    test::Harness h;
    sample::writeBytes(h.temp.dir(), "PLAYER.DAT", "");
    h.openRoster();
    EXPECT_TRUE(test::failsWithDos(100, [&] { serveNpcMail(h.state); }));
}

// Lady Vex (0) is married to Sir Crumpet (1); Grimble (2) is not; then an
// NPC, a King NPC and the two kinds of free slot.
std::vector<PlayerRecord> replyWorld() {
    std::vector<PlayerRecord> roster = {sample::makePlayer("`!Lady Vex`2", "Fatima", true, 11),
                                        sample::makePlayer("Sir Crumpet", "NPC", false, 6),
                                        sample::makePlayer("Grimble", "Bob", false, 2),
                                        sample::makePlayer("Mildred", "NPC", true, 3),
                                        sample::makePlayer("`%King`2", "KINGNPC", false, 12),
                                        sample::makeFreeSlot("X"),
                                        sample::makeFreeSlot("x")};
    sample::marry(roster, 0, 1);
    return roster;
}

Lines replyFromCrumpet(const Lines& quote, const std::string& phrase) {
    Lines l = {"", "  `0Sir Crumpet`2 sent you this...", std::string(kMailSeparator)};
    l.insert(l.end(), quote.begin(), quote.end());
    l.insert(l.end(), {"`%  " + phrase, "`%", "`-001"});
    return l;
}

TEST(MailReplies, EachLetterIsQuotedAloneWithoutOldQuotesBlanksAndFirstColourCodes) {
    test::Harness h;
    sample::writeRoster(h.temp.dir(), replyWorld());
    Lines mail = sample::letter("`!Lady Vex`2", 0,
                                {"My dear Crumpet,", "", "`4Come home `5soon`2.", "I said `4no", "   ",
                                 "`0>Grimble wrote this", "``", "`"});
    const Lines second = sample::letter("Grimble", 2, {"Oi!", "  Pay up."});
    mail.insert(mail.end(), second.begin(), second.end());
    sample::writeText(h.temp.dir(), mailboxName(1), mail);
    serve(h, 5);

    // Draws: roll, love phrase (to the spouse), roll, cold phrase.
    const std::vector<int> k = percentDraws(5, 4);
    const Texts& t = h.state.texts;
    EXPECT_EQ(h.temp.lines(mailboxName(0)),
              replyFromCrumpet({"`0>My dear Crumpet,", "`0>Come home `5soon`2.", "`0>I said no"},
                               entry(t.lovePhrases, k[1])));
    EXPECT_EQ(h.temp.lines(mailboxName(2)), replyFromCrumpet({"`0>Oi!", "`0>  Pay up."}, entry(t.coldPhrases, k[3])));
    EXPECT_EQ(files(h), (std::set<std::string>{"PLAYER.DAT", "MAIL0.DAT", "MAIL2.DAT"}));
}

TEST(MailReplies, CodeLinesEndALetterAndAClosedLetterIsQuotedOnce) {
    test::Harness h;
    sample::writeRoster(h.temp.dir(), replyWorld());
    sample::writeText(h.temp.dir(), "MAIL1.XXX", {"left over from a night that broke off"});
    // Lines before a code line are dropped; a second sender line finds the
    // letter already answered; a sender line from a player no one answers
    // keeps the letter for the next one.
    sample::writeText(h.temp.dir(), mailboxName(1),
                      {"Forgotten words", "`G10", "First letter", "`-002", "`-002", "Second letter",
                       "`-003", "`-002"});
    serve(h, 9);

    const std::vector<int> k = percentDraws(9, 8);  // G, reply, reply, NPC sender, reply
    const Texts& t = h.state.texts;
    Lines expected = replyFromCrumpet({"`0>First letter"}, entry(t.coldPhrases, k[2]));
    const Lines again = replyFromCrumpet({}, entry(t.coldPhrases, k[4]));
    const Lines third = replyFromCrumpet({"`0>Second letter"}, entry(t.coldPhrases, k[7]));
    expected.insert(expected.end(), again.begin(), again.end());
    expected.insert(expected.end(), third.begin(), third.end());
    EXPECT_EQ(h.temp.lines(mailboxName(2)), expected);
    EXPECT_EQ(files(h), (std::set<std::string>{"PLAYER.DAT", "MAIL2.DAT"}));
}

TEST(MailReplies, OnlyRealPlayersInsideTheRosterGetAnAnswer) {
    struct Case {
        const char* senderLine;
        const char* answered;  // nullptr: nobody
    };
    const std::vector<Case> cases = {
        {"`-000", "MAIL0.DAT"}, {"`-002", "MAIL2.DAT"}, {"`-2", "MAIL2.DAT"},    {"`-00 2", "MAIL2.DAT"},
        {"`-65538", "MAIL2.DAT"},  // 16 bits: 65538 is 2
        {"`-0", nullptr},          {"`-003", nullptr},  {"`-004", nullptr},     {"`-005", nullptr},
        {"`-006", nullptr},        {"`-007", nullptr},  {"`-99999", nullptr},   {"`--1", nullptr},
        {"`-002x", nullptr},       {"`-", nullptr},     {"Hi `-002", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.senderLine);
        test::Harness h;
        const std::vector<PlayerRecord> roster = replyWorld();
        sample::writeRoster(h.temp.dir(), roster);
        sample::writeText(h.temp.dir(), mailboxName(1), {"Hello there", c.senderLine});
        serve(h);

        std::set<std::string> expected{"PLAYER.DAT"};
        if (c.answered) expected.insert(c.answered);
        EXPECT_EQ(files(h), expected);
        // A reply to an NPC would be served later tonight and vanish with its
        // mailbox; its sender line would still show on the console.
        EXPECT_EQ(processingLines(h), 1u);
        const std::vector<PlayerRecord> after = h.temp.roster();
        for (std::size_t i = 0; i < roster.size(); ++i) EXPECT_TRUE(after[i] == roster[i]) << i;
    }
}

TEST(MailReplies, AMailboxAnsweredManyTimesIsOpenedOnceAndTakesEveryAnswerInTurn) {
    test::Harness h;
    sample::writeRoster(h.temp.dir(), replyWorld());
    sample::writeText(h.temp.dir(), mailboxName(2), {"kept"});
    Lines mail;
    for (const char* words : {"One", "Two", "Three", "Four", "Five"}) {
        const Lines l = sample::letter("Grimble", 2, {words});
        mail.insert(mail.end(), l.begin(), l.end());
    }
    sample::writeText(h.temp.dir(), mailboxName(1), mail);
    std::vector<std::string> operations;
    fault::record(&operations);
    serve(h, 3);
    fault::record(nullptr);

    const auto opens = std::count_if(operations.begin(), operations.end(), [](const std::string& op) {
        return op == "MAIL2.DAT open" || op == "MAIL2.DAT create";
    });
    EXPECT_EQ(opens, 1);
    // Draws: a roll and a cold phrase per letter.
    const std::vector<int> k = percentDraws(3, 10);
    Lines expected = {"kept"};
    int n = 0;
    for (const char* words : {"One", "Two", "Three", "Four", "Five"}) {
        const Lines reply = replyFromCrumpet({std::string("`0>") + words}, entry(h.state.texts.coldPhrases, k[2 * n + 1]));
        expected.insert(expected.end(), reply.begin(), reply.end());
        ++n;
    }
    EXPECT_EQ(h.temp.lines(mailboxName(2)), expected);
}

TEST(MailIntake, OddBytesLongLinesAndHugeMailboxesAreReadAsText) {
    test::Harness h;
    std::vector<PlayerRecord> roster = codeWorld();
    sample::writeRoster(h.temp.dir(), roster);
    std::string bytes = "`G10\n";                                      // a bare LF ends a line
    bytes += "`G" + std::string(252, '0') + "5" + "xyz\r\n";           // cut at 255: "xyz" is gone
    bytes += std::string("\0\x01\x7f`G\x02\r\n", 8);                    // control bytes: a code line, no number
    for (int i = 0; i < 50000; ++i) bytes += "A long letter goes on and on, line after line of it.\r\n";
    bytes += "`G3\r\n\x1A`G1000\r\n";                                  // Ctrl-Z ends the mailbox
    ASSERT_GT(bytes.size(), 2'500'000u);
    sample::writeBytes(h.temp.dir(), mailboxName(1), bytes);
    sample::writeText(h.temp.dir(), mailboxName(0), {"kept"});
    serve(h);

    EXPECT_EQ(h.temp.roster()[1].gold(), 1000 + 10 + 5 + 3);
    EXPECT_EQ(processingLines(h), 4u);
    EXPECT_EQ(files(h), (std::set<std::string>{"PLAYER.DAT", "MAIL0.DAT"}));
}

TEST(MailIntake, AFailureStopsTheIntakeAndKeepsWhatWasWritten) {
    test::Harness h;
    sample::writeRoster(h.temp.dir(), replyWorld());
    makeDirectory(h.temp.path() + "/MAIL2.DAT");  // Grimble's mailbox cannot be opened
    sample::writeText(h.temp.dir(), mailboxName(1), {"`G10", "Pay up", "`-002", "`G20"});
    h.state.rng.setSeed(1);
    h.openRoster();
    EXPECT_TRUE(test::failsWithDos(5, [&] { serveNpcMail(h.state); }, "MAIL2.DAT"));
    EXPECT_EQ(h.temp.roster()[1].gold(), replyWorld()[1].gold() + 10);
    EXPECT_TRUE(h.temp.exists(mailboxName(1)));
    EXPECT_EQ(h.temp.lines("MAIL1.XXX"), (Lines{"Pay up"}));  // the letter waiting for its reply
}

}  // namespace
}  // namespace qiv
