/*
 * Runs the viewer against small game directories built on the spot and compares its exit code,
 * output and error text with exact expectations. In most places view() calls the viewer's main
 * function inside the test process and hands back a Shown, which linesOf, occurrences, withoutSgr,
 * sgr and columnsOf then take apart. A temporary directory has to be filled before the viewer is
 * called, because roster, mail and text are found there by file name. The last two tests start the
 * built program instead, since untouched files and death by a signal can only be seen from
 * outside. The tests share no state: each makes its own directory, and table-driven ones name the
 * failing row through SCOPED_TRACE.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <csignal>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "core/monster_record.hpp"
#include "core/player_record.hpp"
#include "core/text_formats.hpp"
#include "tests/support/fixture.hpp"
#include "programs/qivview.hpp"
#include "viewer/view.hpp"

namespace qiv {
namespace {

// What one run of the viewer left behind. The code starts at -1, which none of the tests expects,
// so a Shown that was never filled in cannot pass for a success.
struct Shown {
    int code = -1;
    std::string out;
    std::string err;
};

// qivview in this process, with a file named inside the temporary game
// directory ("@NAME" stands for its path there).
Shown view(test::TempGameDir& temp, std::vector<std::string> args, bool terminal = false, bool colour = true) {
    // args is this function's own copy, so the paths can be put in without touching the caller's
    // table. "@MAIL3.DAT" becomes the temporary path plus "/MAIL3.DAT", while "LOGNOW.TXT" without
    // the mark goes through as typed, which the tests with a directory as last argument rely on.
    for (std::string& a : args)
        if (a.starts_with("@")) a = temp.path() + "/" + a.substr(1);
    std::ostringstream out, err;
    Shown s;
    // terminal and colour stand in for what the program would learn from its surroundings: whether
    // it writes to a terminal, and whether NO_COLOR is unset. Passing them in lets a test play a
    // terminal while the output really goes into a string.
    s.code = view::qivviewMain(args, out, err, terminal, colour);
    s.out = out.str();
    s.err = err.str();
    return s;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops the line ends, so "a\n\nb\n" gives "a", "" and "b", with no empty line after
    // the last one. Text without a single character gives no lines at all, which is how the
    // failing mail cases can expect an empty list.
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // The search resumes one character after the last hit, not after its end, so overlapping hits
    // count: "aa" is found twice in "aaa".
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// The text without its colour sequences.
std::string withoutSgr(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\x1b') {
            // i is moved onto the closing m, and the loop's own step then passes it, so
            // "\x1b[0;31;40mRed" leaves "Red". This holds only for sequences that end in m; an
            // escape with no m after it drops the rest of the text.
            i = text.find('m', i);
            if (i == std::string::npos) break;
            continue;
        }
        out += text[i];
    }
    return out;
}

std::string sgr(const char* foreground, bool blink = false) {
    // sgr("31") is ESC[0;31;40m, red on black, and with blink ESC[0;31;40;5m. Each sequence opens
    // with a reset, so blinking stops at the next colour without a code of its own. Tests compare
    // these bytes exactly, so the order of the parameters matters.
    return std::string("\x1b[0;") + foreground + ";40" + (blink ? ";5" : "") + "m";
}

// Each line as the night reads it for an NPC, and as VARN reads it for a
// real player (and how an NPC would take it there, where that differs).
TEST(QivviewMailCommands, AreToldAsTheirReaderTakesThem) {
    // A player's number is the position in this list: 1 is Bob, and 7 lies past the end, which
    // gives "not in the roster".
    const view::PlayerNames names{"Anna", "Bob"};
    struct Case {
        const char* line;
        const char* npc;
        const char* player;
    };
    // The NPC column follows 16-bit arithmetic: a number above 32767 comes out 65536 lower, so
    // 40000 is taken as -25536 and 59093 as -6443. A real player gets the full number, and the
    // words mention the NPC's reading only where the two differ. An empty expectation means the
    // line is no command and is to be shown as ordinary text.
    const Case cases[] = {
        {"`G500", "[gives 500 gold]", "[gives 500 gold]"},
        {"`b-20", "[puts -20 gold in the bank]", "[puts -20 gold in the bank]"},
        {"`E 40", "[gives 40 experience]", "[gives 40 experience]"},
        {"`V40000", "[takes -25536 experience]", "[takes 40000 experience; an NPC would take it as -25536]"},
        {"`E59093", "[gives -6443 experience]", "[gives 59093 experience; an NPC would take it as -6443]"},
        {"`%`E3796", "[`E behind a colour code: the night reads no number there and does nothing]",
         "[gives 3796 experience; an NPC would read no number there and do nothing]"},
        {"`4`0`G7", "[`G behind a colour code: the night reads no number there and does nothing]",
         "[gives 7 gold; an NPC would read no number there and do nothing]"},
        {"`%`}", "[charm +1]", "[charm +1]"},
        {"`$1", "[now married to player 1, Bob]", "[now married to player 1, Bob]"},
        {"`{", "[one more night with a partner]", "[one more night with a partner]"},
        {"`-001", "[from player 1, Bob]", "[from player 1, Bob]"},
        {"`P7", "[marriage proposal from player 7, not in the roster]",
         "[marriage proposal from player 7, not in the roster]"},
        {"`Gabc", "[`G with no number the game can read: \"abc\"]", "[`G with no number the game can read: \"abc\"]"},
        {"`G99999999999", "[`G with no number the game can read: \"99999999999\"]",
         "[`G with no number the game can read: \"99999999999\"]"},
        // Not command lines: the code must open the line, or stand behind
        // colour codes only.
        {"Hello `G100", "", ""},
        {" `G100", "", ""},
        {"`4Hello", "", ""},
        {"`4", "", ""},
        {"`", "", ""},
    };
    for (const Case& c : cases) {
        // Every line is put to both readers, also where the answers agree, so a change meant for
        // one of them cannot slip into the other.
        EXPECT_EQ(view::mailCommandWords(c.line, names, view::MailReader::Npc), c.npc) << c.line;
        EXPECT_EQ(view::mailCommandWords(c.line, names, view::MailReader::Player), c.player) << c.line;
    }
}

// A letter from Anna (record 0) with colour, blink, a gift, the break line,
// one of VARN's own codes and the sender line.
std::vector<std::string> annasLetter() {
    // The second line has the sender's name in it, but the name in the last line's words has to
    // come from the roster: "`-000" holds just the number 0.
    return {"",          "  `0Anna`2 sent you this...", std::string(kMailSeparator), "`4Beware `)the dragon`2!",
            "`G500",     "``",                           "`c",                        "`-000"};
}

TEST(QivviewText, MailInPlainAndTerminalMode) {
    test::TempGameDir temp;
    // Anna must be record 0, the number in the letter's sender line; with another player first,
    // the expected "[from player 0, Anna]" would not appear. No record 3 exists for the mailbox's
    // owner, and the letter is shown all the same.
    sample::writeRoster(temp.dir(), {sample::makePlayer("`4Anna`2", "Ann Smith", true, 3)});
    sample::writeText(temp.dir(), "MAIL3.DAT", annasLetter());

    // The eight stored lines give eight shown lines. The separator loses two characters at each
    // end, the colour codes around it, so a separator of n characters is expected as its middle n
    // - 4.
    const std::vector<std::string> plain{
        "",
        "  Anna sent you this...",
        std::string(kMailSeparator.substr(2, kMailSeparator.size() - 4)),
        "Beware the dragon!",
        "[gives 500 gold]",
        "[break]",
        "`c",
        "[from player 0, Anna]",
    };
    const Shown p = view(temp, {"@MAIL3.DAT"});
    EXPECT_EQ(p.code, 0);
    EXPECT_EQ(linesOf(p.out), plain);
    // Asking for plain text on a terminal must give byte for byte what a pipe gets by default,
    // hence the comparison with p.out and not with a second list.
    EXPECT_EQ(view(temp, {"--plain", "@MAIL3.DAT"}, true).out, p.out);
    // NO_COLOR on a terminal: the same words, no escape sequence.
    EXPECT_EQ(view(temp, {"@MAIL3.DAT"}, true, false).out, p.out);

    const Shown t = view(temp, {"@MAIL3.DAT"}, true);
    EXPECT_EQ(t.code, 0);
    // "`4Beware `)the dragon`2!" followed through: `4 turns to red, `) keeps the red and adds
    // blinking, and `2 turns to green, whose leading reset also ends the blinking before the
    // exclamation mark.
    EXPECT_NE(t.out.find(sgr("31") + "Beware " + sgr("31", true) + "the dragon" + sgr("32") + "!"), std::string::npos)
        << t.out;
    // 90 is the dark grey foreground. It sets the viewer's own words, and codes it leaves standing
    // such as "`c", apart from what the sender wrote.
    EXPECT_NE(t.out.find(sgr("90") + "[gives 500 gold]"), std::string::npos);
    EXPECT_NE(t.out.find(sgr("90") + "`c"), std::string::npos);
    EXPECT_EQ(t.out.find("`4"), std::string::npos);
    EXPECT_TRUE(t.out.ends_with("\x1b[0m")) << "the terminal gets its own colours back";
}

// A stored name in the viewer's own words, and in its report of a mailbox
// that is not there: control bytes as glyphs or escaped, never acted on.
TEST(QivviewText, ANameOfControlBytesNeitherOverwritesNorBreaksTheLine) {
    test::TempGameDir temp;
    // The second name carries a carriage return, a bell, a line feed and an escape. Sent raw, they
    // would move the cursor back over the line, break it, or start a terminal command.
    sample::writeRoster(temp.dir(), {sample::makePlayer("`4Anna`2", "Ann Smith", true, 3),
                                     sample::makePlayer("\rgive 9]\a\n\x1b]0\x07", "Bo", true, 3)});
    sample::writeText(temp.dir(), "MAIL0.DAT", {"`-001"});
    const Shown shown = view(temp, {"@MAIL0.DAT"}, true);
    EXPECT_EQ(shown.code, 0);
    // On the output each control byte has a visible glyph: 13 is a note, 7 a bullet, 10 an inverse
    // circle and 27 a left arrow. The brackets inside belong to the name; only the last one closes
    // the viewer's words.
    EXPECT_NE(shown.out.find("[from player 1, \u266Agive 9]\u2022\u25D9\u2190]0\u2022]"), std::string::npos) << shown.out;
    const Shown missing = view(temp, {"mail", "1", temp.path()});
    EXPECT_EQ(missing.code, 2);
    // The error text takes the other way, with escapes in C style: \r and \n by letter, the others
    // as \x07 and \x1b. The message therefore stays one line of plain ASCII, even with a line feed
    // in the name.
    EXPECT_EQ(missing.err, "qivview: player 1, \\rgive 9]\\x07\\n\\x1b]0\\x07, has no mail: there is no MAIL1.DAT in " +
                               temp.path() + "\n");
}

TEST(QivviewText, EachKindOfFileReadsItsOwnCodes) {
    struct Case {
        const char* file;
        std::vector<std::string> lines;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        // "`$" opens a marriage in mail and is yellow everywhere else.
        {"MAIL3.DAT", {"`$5"}, {"[now married to player 5]"}},
        // VARN's marks in the news: "`." alone is an empty line, the
        // separator shows without it; elsewhere in a line it stands.
        {"LOGNOW.TXT", {"`$5 gold for `0Anna`2", "`.", std::string(kNewsSeparator), "`. `.", "``"},
         {"5 gold for Anna", "", "                                -=-=-=-", "`. `.", "[break]"}},
        {"MAIL3.DAT", {"`.", "`c"}, {"", "`c"}},
        {"BAR.TXT", {"  `%Bob:", "  `2`0`G100 cheers!"}, {"  Bob:", "  `G100 cheers!"}},
        {"GOODSAY.DAT",
         {"Remarks", "2", "`G hugs `e.`Nsigh", "`4Red", "spare"},
         {"Remarks", "[2 remarks]", "[NPC] hugs [other].[new line]", "sigh", "Red", "[not used] spare",
          "note: line 5 comes after the remarks that line 2 counts; the game never picks it"}},
        {"BADSAY.DAT",
         {"Remarks", "0", "`G fell.", "`E fell."},
         {"Remarks", "[0 remarks]", "[NPC] fell.", "[not used] [other] fell.",
          "note: line 2 counts no remarks; the game then always picks the first one"}},
        {"NORMSAY.DAT",
         {"Remarks", "many", "`G fell."},
         {"Remarks", "[no number of remarks]", "[NPC] fell.",
          "note: line 2 should hold the number of remarks, but holds \"many\"; the nightly run stops there with I/O "
          "error 106"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A fresh directory for each row, since MAIL3.DAT comes up twice with different lines. No
        // roster is written, so player 5 is named by number only.
        test::TempGameDir temp;
        sample::writeText(temp.dir(), c.file, c.lines);
        const Shown s = view(temp, {std::string("@") + c.file});
        EXPECT_EQ(s.code, 0);
        EXPECT_EQ(linesOf(s.out), c.shown);
    }
}

// --raw shows VARN's marks as they stand, dimmed like the other codes.
TEST(QivviewText, RawShowsVarnsMarks) {
    test::TempGameDir temp;
    // The first line's `% sets bright white, and no later line before the separator changes it.
    // The terminal check below depends on that colour carrying over.
    sample::writeText(temp.dir(), "LOGNOW.TXT", {"`%  News", "`.", std::string(kNewsSeparator)});
    // Raw output still takes the colour codes away: "`%  News" is shown as "  News". Only the
    // marks stay, so the separator keeps the "`." that the normal view leaves out.
    EXPECT_EQ(linesOf(view(temp, {"--raw", "@LOGNOW.TXT"}).out),
              (std::vector<std::string>{"  News", "`.", "`.                                -=-=-=-"}));
    // The option stands after the file here and must work just the same. The mark is dimmed with
    // 90, and then 97, the bright white of the first line, is restored before the line ends.
    const Shown t = view(temp, {"@LOGNOW.TXT", "--raw"}, true);
    EXPECT_NE(t.out.find("\n" + sgr("90") + "`." + sgr("97") + "\n"), std::string::npos) << t.out;
}

// Whether colour goes out: --colour (or --color) over NO_COLOR over the
// terminal; whatever wrote colour ends with ESC[0m, also after a failure.
TEST(QivviewColour, ChoiceAndTheTerminalHandedBack) {
    test::TempGameDir temp;
    sample::writeText(temp.dir(), "LOGNOW.TXT", {"`5Hello"});
    // A directory under a name where a file is expected gives a read failure that does not depend
    // on file permissions.
    makeDirectory(temp.path() + "/SUB");
    struct Case {
        std::vector<std::string> args;
        bool terminal;
        bool noColorUnset;
        bool coloured;
    };
    // The rows are ordered by what decides: first the terminal, then NO_COLOR, then the options.
    // --plain wins over --colour=always, and of two colour options the later one counts. The rows
    // with a failing file matter because an early way out must not leave the terminal coloured.
    const Case cases[] = {
        {{"@LOGNOW.TXT"}, true, true, true},
        {{"@LOGNOW.TXT"}, false, true, false},
        {{"@LOGNOW.TXT"}, true, false, false},  // NO_COLOR
        {{"--colour=auto", "@LOGNOW.TXT"}, true, true, true},
        {{"--colour=always", "@LOGNOW.TXT"}, false, true, true},  // into a pipe, for less -R
        {{"--color=always", "@LOGNOW.TXT"}, false, false, true},  // over NO_COLOR
        {{"--colour=never", "@LOGNOW.TXT"}, true, true, false},
        {{"--color=never", "--colour=always", "@LOGNOW.TXT"}, false, true, true},  // the last one counts
        {{"--plain", "--colour=always", "@LOGNOW.TXT"}, true, true, false},
        {{"--colour=always", "@LOGNOW.TXT", "@SUB"}, false, true, true},       // a file that cannot be read
        {{"--colour=always", "@SUB", "@NOFILE.TXT"}, false, true, true},        // nothing shown at all
        {{"--colour=always", "roster", "@NOFILE.DAT"}, false, true, true},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line + (c.terminal ? "on a terminal" : "") +
                     (c.noColorUnset ? "" : " with NO_COLOR"));
        // The exit code is left out of the comparison, as some rows are meant to fail; here only
        // the escape sequences count.
        const Shown s = view(temp, c.args, c.terminal, c.noColorUnset);
        EXPECT_EQ(s.out.find('\x1b') != std::string::npos, c.coloured) << s.out;
        if (c.coloured) {
            // Where nothing could be shown, the closing reset is itself the escape sequence found
            // above, so colour counts as used even without a line of text.
            EXPECT_TRUE(s.out.ends_with("\x1b[0m")) << s.out;
        }
        // The text is looked for only where the readable file comes last, which leaves out the
        // rows that end in a failing name. `5 is magenta, 35.
        if (c.coloured && c.args.back() == "@LOGNOW.TXT") {
            EXPECT_NE(s.out.find(sgr("35") + "Hello"), std::string::npos);
        }
    }
    const Shown bad = view(temp, {"--colour=sometimes", "@LOGNOW.TXT"});
    // 64 is the customary exit code for wrong usage (EX_USAGE), apart from the low numbers used
    // for file errors.
    EXPECT_EQ(bad.code, 64);
    EXPECT_TRUE(bad.err.starts_with("qivview: --colour is auto, always or never, not sometimes (qivview --help tells more)\n")) << bad.err;
}

// A mailbox by its owner's number or name, under a heading naming the owner.
TEST(QivviewMail, ByNumberOrName) {
    test::TempGameDir temp;
    // The codes in the names matter: "anna" has to find "`4Anna`2", so names are compared without
    // colour and without regard to case. The two Twins differ in colour alone and therefore count
    // as the same name.
    std::vector<PlayerRecord> roster{sample::makePlayer("`4Anna`2", "Ann", true, 3),
                                     sample::makePlayer("Bob", "Bob", false, 2),
                                     sample::makePlayer("`5Twin", "T1", false, 2),
                                     sample::makePlayer("`6Twin", "T2", false, 2)};
    sample::writeRoster(temp.dir(), roster);
    sample::writeText(temp.dir(), "MAIL0.DAT", {"`2Hello Anna", "`G5"});
    const std::string dir = temp.path();
    struct Case {
        std::vector<std::string> args;
        int code;
        std::vector<std::string> out;
        std::string err;
    };
    const std::vector<std::string> annas{"=== Mail of player 0, Anna (MAIL0.DAT) ===", "Hello Anna", "[gives 5 gold]"};
    // Three kinds of refusal are kept apart. A number or name that fits the rules but leads to no
    // mailbox gives 2, and this includes 7, past the four records. An impossible number such as
    // 99999, or a name shared by records 2 and 3, is wrong usage, 64. A directory that does not
    // exist gives 3.
    const Case cases[] = {
        {{"mail", "0", dir}, 0, annas, ""},
        {{"mail", "anna", dir}, 0, annas, ""},
        {{"mail", "ANNA", dir}, 0, annas, ""},
        {{"mail", "1", dir}, 2, {}, "qivview: player 1, Bob, has no mail: there is no MAIL1.DAT in " + dir + "\n"},
        {{"mail", "7", dir}, 2, {}, "qivview: player 7, not in the roster, has no mail: there is no MAIL7.DAT in "},
        {{"mail", "Carl", dir}, 2, {}, "qivview: no player named Carl in " + dir + "/PLAYER.DAT\n"},
        {{"mail", "twin", dir}, 64, {}, "qivview: 2 players are named twin: 2 3; name one by its number\n"},
        {{"mail", "99999", dir}, 64, {}, "qivview: 99999 is not a player's number\n"},
        {{"mail"}, 64, {}, "qivview: mail takes N or NAME, and a directory (qivview --help tells more)\n"},
        {{"mail", "0", dir + "/NODIR"}, 3, {}, "qivview: I/O error 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.args[0]);
        const Shown s = view(temp, c.args);
        EXPECT_EQ(s.code, c.code) << s.err;
        EXPECT_EQ(linesOf(s.out), c.out);
        // Error text is compared from its beginning only, so a row may stop early, as the one for
        // player 7 does before the directory.
        EXPECT_TRUE(s.err.starts_with(c.err)) << s.err;
    }
}

TEST(QivviewRoster, TableOnTheSampleWorld) {
    test::TempGameDir temp;
    sample::writeSampleWorld(temp.dir());
    // The expectations come from the records as read back from disk, not from fixed text, so the
    // sample world may change without breaking this test.
    const std::vector<PlayerRecord> roster = temp.roster();
    const Shown s = view(temp, {"roster", "--wide", "@PLAYER.DAT"});
    ASSERT_EQ(s.code, 0) << s.err;
    const std::vector<std::string> lines = linesOf(s.out);
    ASSERT_EQ(lines.size(), roster.size() + 2);  // the headings, a line per record, the count
    EXPECT_TRUE(lines[0].starts_with(" # Name")) << lines[0];

    std::map<std::string, int> kinds;
    bool sawMarriage = false;
    for (std::size_t i = 0; i < roster.size(); ++i) {
        const PlayerRecord& r = roster[i];
        const std::string& row = lines[i + 1];
        SCOPED_TRACE(row);
        const std::string index = std::to_string(i);
        // One character more than the number is compared, the blank after it. Without it, row 10
        // would pass for row 1.
        EXPECT_EQ(row.substr(row.find_first_not_of(' '), index.size() + 1), index + " ");
        EXPECT_NE(row.find(view::withoutColourCodes(r.name())), std::string::npos);
        EXPECT_NE(row.find(" " + std::to_string(r.gold()) + " "), std::string::npos);
        // The King is asked for first, and the blanks are part of the search text. " NPC " also
        // stands inside " King NPC ", so this search alone would not notice a King shown for an
        // NPC; the totals in the last line would.
        const char* kind = isKingNpc(r) ? " King NPC " : isNpc(r) ? " NPC " : isDeletedSlot(r) ? " free " : " human ";
        EXPECT_NE(row.find(kind), std::string::npos);
        ++kinds[kind];
        // A negative spouse means unmarried; otherwise it is the index of another record in the
        // same roster.
        if (r.spouse() >= 0) {
            sawMarriage = true;
            const std::string spouse = view::withoutColourCodes(roster[static_cast<std::size_t>(r.spouse())].name());
            EXPECT_TRUE(row.ends_with(spouse)) << "the lover, who is the spouse here, closes the row";
            // The name stands once in the spouse column and once in the lover column. Finding it
            // at the end alone would not show that both are filled.
            EXPECT_EQ(occurrences(row, spouse), 2u);
        }
    }
    // Guards the branch above: in a world without a marriage the spouse checks would be skipped
    // without notice.
    EXPECT_TRUE(sawMarriage);
    // The counts gathered row by row must agree with the viewer's own totals. A kind that never
    // came up is created with 0 by the map, which is the number the line should then show.
    EXPECT_EQ(lines.back(), "PLAYER.DAT: " + std::to_string(roster.size()) + " records, " +
                                std::to_string(kinds[" human "]) + " human, " + std::to_string(kinds[" NPC "]) +
                                " NPC, " + std::to_string(kinds[" King NPC "]) + " King NPC, " +
                                std::to_string(kinds[" free "]) + " free");

    // On a terminal the names are shown in their colours.
    const Shown t = view(temp, {"roster", "--wide", "@PLAYER.DAT"}, true);
    const std::string coloured = roster[0].name();
    // The next check expects red, so it makes sense only while the first sample name begins with
    // `4.
    ASSERT_TRUE(coloured.starts_with("`4"));
    EXPECT_NE(t.out.find(sgr("31") + view::withoutColourCodes(coloured)), std::string::npos);
}

// Screen columns of a UTF-8 line: its code points.
std::size_t columnsOf(const std::string& line) {
    // Bytes of the form 10xxxxxx continue a character and are not counted: the note sign, E2 99
    // AA, is three bytes but one column. The cast keeps the test right where char is signed.
    // Characters two columns wide would be counted as one.
    return static_cast<std::size_t>(
        std::count_if(line.begin(), line.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Without --wide the roster fits the game's 80 columns, also with the
// longest names and numbers of a full game; a spouse's name is cut to fit.
TEST(QivviewRoster, FitsEightyColumns) {
    for (const bool maxed : {false, true}) {
        SCOPED_TRACE(maxed ? "maxed world" : "sample world");
        test::TempGameDir temp;
        if (maxed) {
            // News, bar and mail are kept small because the roster table shows none of them; only
            // the longest names and numbers are needed from the maxed world.
            sample::MaxedOptions small;
            small.newsBytes = 1000;
            small.barLines = 10;
            small.mailVolume = 0.01;
            sample::writeMaxedWorld(temp.dir(), small);
        } else {
            sample::writeSampleWorld(temp.dir());
        }
        const std::vector<PlayerRecord> roster = temp.roster();
        const Shown s = view(temp, {"roster", "@PLAYER.DAT"});
        ASSERT_EQ(s.code, 0) << s.err;
        const std::vector<std::string> lines = linesOf(s.out);
        ASSERT_EQ(lines.size(), roster.size() + 2);
        EXPECT_NE(lines[0].find("# Name"), std::string::npos) << lines[0];
        EXPECT_TRUE(lines[0].ends_with(" Experience Dead Spouse")) << lines[0];
        std::size_t widest = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_LE(columnsOf(lines[i]), 80u) << lines[i];
            widest = std::max(widest, columnsOf(lines[i]));
            // Line i belongs to record i - 1. The headings at 0 and the totals after the last
            // record are measured for width but have no record to compare with.
            if (i == 0 || i > roster.size()) continue;
            const PlayerRecord& r = roster[i - 1];
            // The blanks on both sides prove that the player's own name is whole and does not run
            // into the next column; only the spouse's may be cut.
            EXPECT_NE(lines[i].find(" " + view::withoutColourCodes(r.name()) + " "), std::string::npos) << lines[i];
            EXPECT_NE(lines[i].find(" " + std::to_string(r.experience()) + " "), std::string::npos) << lines[i];
        }
        // A lower bound as well, so that an almost empty table cannot pass as one that fits.
        EXPECT_GT(widest, 60u);
        // The wide headings must go past 80, which shows that the narrow table really is another
        // layout.
        EXPECT_GT(columnsOf(linesOf(view(temp, {"roster", "--wide", "@PLAYER.DAT"}).out)[0]), 80u);
    }
}

// The widest row there can be: a three-digit index, two names of 20
// characters, "King NPC", a level and an experience of the most digits.
TEST(QivviewRoster, TheSpouseIsCutToFit) {
    test::TempGameDir temp;
    // Ninety-nine fillers take the indices 0 to 98, so the couple gets 99 and 100 and the index
    // column needs three digits.
    std::vector<PlayerRecord> roster(99, sample::makePlayer("`2Extra", "Ed", false, 1));
    roster.push_back(sample::makePlayer("ABCDEFGHIJKLMNOPQRST", "KINGNPC", true, 12));
    roster.push_back(sample::makePlayer("abcdefghijklmnopqrst", "Bob", false, 12));
    // The minus sign costs a column too: -2000000000 takes 11 characters and -32768, the lowest
    // 16-bit number, takes 6.
    roster[99].setExperience(-2'000'000'000);
    roster[99].setLevel(-32768);
    // The marriage has to be set before the roster is written, as the viewer sees only the file.
    sample::marry(roster, 99, 100);
    sample::writeRoster(temp.dir(), roster);
    const std::vector<std::string> lines = linesOf(view(temp, {"roster", "@PLAYER.DAT"}).out);
    ASSERT_EQ(lines.size(), 103u);
    // Everything up to the spouse takes 62 columns, which leaves 18 of the 80: the spouse's 20
    // letters end at r instead of t.
    EXPECT_EQ(lines[100], " 99 ABCDEFGHIJKLMNOPQRST King NPC F   -32768 -2000000000      abcdefghijklmnopqr");
    EXPECT_EQ(columnsOf(lines[100]), 80u);
    // The other half of the couple has short numbers, yet its spouse is cut to 18 letters as well:
    // the column has a fixed width and does not use room left free elsewhere.
    EXPECT_TRUE(lines[101].ends_with(" ABCDEFGHIJKLMNOPQR")) << lines[101];
}

TEST(QivviewRoster, JsonHoldsEveryFieldOfEveryRecord) {
    test::TempGameDir temp;
    sample::writeSampleWorld(temp.dir());
    const std::vector<PlayerRecord> roster = temp.roster();
    const Shown s = view(temp, {"roster", "--json", "@PLAYER.DAT"}, true);
    ASSERT_EQ(s.code, 0) << s.err;
    EXPECT_TRUE(s.out.starts_with("{\n")) << "no colour sequence even on a terminal";
    EXPECT_TRUE(s.out.ends_with("\"notes\": []\n}\n"));
    // The key is searched with its quotes and colon, so "name" is not also found inside
    // "realName". One hit per record means no field is left out and none is written twice.
    for (const FieldInfo& f : kPlayerFields)
        EXPECT_EQ(occurrences(s.out, "\"" + std::string(f.name) + "\": "), roster.size()) << f.name;
    EXPECT_EQ(occurrences(s.out, "\"kind\": \"King NPC\""), 1u);
    // Record 0 whole: its first fields as stored, codes kept, and the bytes
    // nobody interprets in hexadecimal.
    const PlayerRecord& r = roster[0];
    // The expected text runs over several keys, so it also fixes their order and the indentation.
    // The four reserved bytes become eight digits in stored order, with the leading zero of 01
    // kept.
    EXPECT_NE(s.out.find("\"index\": 0,\n      \"kind\": \"human\",\n      \"name\": \"" + r.name() +
                         "\",\n      \"realName\": \"" + r.realName() + "\",\n      \"hitPoints\": " +
                         std::to_string(r.hitPoints()) + ",\n      \"reserved74\": \"a55a0180\""),
              std::string::npos)
        << s.out.substr(0, 400);
}

TEST(QivviewMonsters, GroupedByLevelAndAsJson) {
    test::TempGameDir temp;
    sample::writeMonsters(temp.dir(), 2);
    const Shown s = view(temp, {"monsters", "@LENEMY.DAT"});
    ASSERT_EQ(s.code, 0) << s.err;
    const std::vector<std::string> lines = linesOf(s.out);
    ASSERT_EQ(lines.size(), 2u * (2 + 11) + 1);  // per level a title, the headings, 11 rows; a blank between
    EXPECT_EQ(lines[0], "Level 1");
    EXPECT_EQ(lines[14], "Level 2");
    EXPECT_TRUE(lines[13].empty());
    EXPECT_NE(lines[2].find("Rabid Rat"), std::string::npos);
    EXPECT_NE(lines[16].find("Rabid Goblin"), std::string::npos);

    // The option comes before the command here, and both orders have to work.
    const Shown j = view(temp, {"--json", "monsters", "@LENEMY.DAT"});
    for (const FieldInfo& f : kMonsterFields)
        EXPECT_EQ(occurrences(j.out, "\"" + std::string(f.name) + "\": "), 22u) << f.name;
    // The comma belongs to the search: without it, level 2 would also match a level of 20 or more.
    EXPECT_EQ(occurrences(j.out, "\"level\": 2,"), 11u);
}

TEST(QivviewBadInput, IsShownAsFarAsItCanBeReadWithANote) {
    PlayerRecord longName = sample::makePlayer("ABCDEFGHIJKLMNOPQRST", "Ann", true, 2);
    // The record begins with the name as a length byte followed by room for 20 characters, so 255
    // claims far more than the field holds. A reader that believed it would run on into the fields
    // behind.
    longName.bytes()[0] = 255;  // the name's length byte, over its 20 characters
    std::string roster(longName.bytes().begin(), longName.bytes().end());

    std::string garbage;
    Rng rng;
    // A fixed seed gives the same 1000 bytes in every run, so a failure can be repeated and the
    // leftover sizes can be written down: four records of 236 take 944 bytes and leave 56.
    rng.setSeed(4242);
    for (int i = 0; i < 1000; ++i) garbage += static_cast<char>(rng.random(256));

    struct Case {
        const char* file;
        std::string bytes;
        std::vector<std::string> args;
        std::string note;
    };
    // Bad content is not a failure of the viewer: every row expects exit code 0 and a note.
    // Fifteen empty monsters fill level 1 with 11 and leave 4 for level 2. "old news" behind the
    // end mark is the 8 bytes reported. Five records more than the 32767 addressable ones make
    // 32772.
    const Case cases[] = {
        {"PLAYER.DAT", roster + std::string(100, 'x'), {"roster", "@PLAYER.DAT"},
         "note: PLAYER.DAT ends with 100 bytes that are not a whole record of 236 bytes"},
        {"PLAYER.DAT", roster, {"@PLAYER.DAT"},
         "note: record 0: the length byte of name is 255, over its 20 characters (shown cut to fit)"},
        {"PLAYER.DAT", roster, {"roster", "--json", "@PLAYER.DAT"},
         "\"notes\": [\n    \"record 0: the length byte of name is 255"},
        {"PLAYER.DAT", "", {"roster", "@PLAYER.DAT"}, "note: PLAYER.DAT holds no records"},
        {"LENEMY.DAT", std::string(15 * MonsterRecord::kSize, '\0'), {"monsters", "@LENEMY.DAT"},
         "note: the last level, 2, has 4 of its 11 monsters"},
        {"LOGNOW.TXT", "`2News\r\n" + std::string(300, 'a') + "\r\n\x1Aold news", {"@LOGNOW.TXT"},
         "note: line 2 of LOGNOW.TXT is 300 characters long; the game reads only its first 255"},
        {"LOGNOW.TXT", "`2News\r\n\x1Aold news", {"@LOGNOW.TXT"},
         "note: LOGNOW.TXT holds 8 bytes after its end-of-file mark (Ctrl-Z); the game never reads them"},
        {"PLAYER.DAT", garbage, {"roster", "@PLAYER.DAT"}, "note: PLAYER.DAT ends with 56 bytes"},
        {"PLAYER.DAT", garbage, {"roster", "--json", "@PLAYER.DAT"}, "ends with 56 bytes"},
        {"LENEMY.DAT", garbage, {"monsters", "@LENEMY.DAT"}, "note: LENEMY.DAT ends with 44 bytes"},
        // A file of gigabytes is not read whole: no more records than VARN's links address.
        {"LENEMY.DAT", std::string((kRosterAddressable + 5) * MonsterRecord::kSize, '\0'), {"monsters", "@LENEMY.DAT"},
         "note: LENEMY.DAT holds 32772 records; the first 32767 are shown"},
        {"MAIL3.DAT", garbage, {"@MAIL3.DAT"}, "note: "},
        {"GOODSAY.DAT", garbage, {"@GOODSAY.DAT"}, "note: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back() + ": " + c.note);
        test::TempGameDir temp;
        sample::writeBytes(temp.dir(), c.file, c.bytes);
        for (bool terminal : {false, true}) {
            const Shown s = view(temp, c.args, terminal);
            EXPECT_EQ(s.code, 0) << s.err;
            // On a terminal the colour sequences are taken out first, so that one inside or beside
            // the note does not hide it from the search.
            EXPECT_NE(withoutSgr(s.out).find(c.note), std::string::npos) << s.out.substr(0, 2000);
        }
    }

    // The cut name shows the 20 characters its field holds.
    test::TempGameDir temp;
    sample::writeBytes(temp.dir(), "PLAYER.DAT", roster);
    // The record's own reader is asked for at most 20 characters at offset 0, and the size check
    // makes sure that it also stops there in spite of the length byte of 255.
    const std::string shown = longName.getString(0, 20);
    ASSERT_EQ(shown.size(), 20u);
    EXPECT_NE(view(temp, {"roster", "@PLAYER.DAT"}).out.find(" " + view::withoutColourCodes(shown) + " "),
              std::string::npos);
}

TEST(QivviewBadInput, MissingFilesAndBadUsage) {
    test::TempGameDir temp;
    sample::writeText(temp.dir(), "LOGNOW.TXT", {"`2Hello"});
    makeDirectory(temp.path() + "/SUB");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err;
    };
    const std::string dir = temp.path();
    // The file errors keep the numbers DOS gives them: 2 for a missing file, 3 for a missing path,
    // 5 for access refused, here a directory. PLAYER.DAT is missing from a directory that exists,
    // while NODIR itself is missing, hence 2 in one row and 3 in another.
    const Case cases[] = {
        {{"roster", "@PLAYER.DAT"}, 2, "qivview: " + dir + "/PLAYER.DAT not found\n"},
        {{"@SUB"}, 5, "qivview: " + dir + "/SUB is a directory, not a file; name a file in it (qivview FILE "},
        {{"@NODIR/LOGNOW.TXT"}, 3, "qivview: I/O error 3 (path not found)"},
        {{}, 64, "qivview: name a file, or roster, monsters or mail (qivview --help tells more)\n"},
        {{"--bogus", "@LOGNOW.TXT"}, 64, "qivview: unknown option --bogus (qivview --help tells more)\n"},
        {{"--json", "@LOGNOW.TXT"}, 64, "qivview: --json goes with roster or monsters (qivview --help tells more)\n"},
        {{"roster", "A", "B"}, 64, "qivview: roster shows one file, and a directory (qivview --help tells more)\n"},
    };
    for (const Case& c : cases) {
        const Shown s = view(temp, c.args);
        EXPECT_EQ(s.code, c.code) << s.err;
        EXPECT_TRUE(s.err.starts_with(c.err)) << s.err;
    }
    // A missing file among others: the others are shown, the code is 2.
    const Shown s = view(temp, {"@MAIL1.DAT", "@LOGNOW.TXT"});
    EXPECT_EQ(s.code, 2);
    // With more than one file, each gets a heading, also the missing one, whose place stays empty.
    // Its error goes to the error output, so the two are not mixed.
    EXPECT_EQ(linesOf(s.out), (std::vector<std::string>{"=== " + dir + "/MAIL1.DAT ===", "",
                                                        "=== " + dir + "/LOGNOW.TXT ===", "Hello"}));
}

// What people type: the game directory last, VARN's names in any case, a
// directory where a file was meant, a player without mail, and a player's
// mail codes as VARN reads them.
TEST(QivviewFinds, WhatIsMeant) {
    test::TempGameDir temp;
    // Grim is an NPC because the real name is NPC; Anna and Bob are real players. The two
    // mailboxes below hold the same lines, so any difference in the words comes from the owner.
    sample::writeRoster(temp.dir(), {sample::makePlayer("Anna", "Ann", true, 3),
                                     sample::makePlayer("Grim", "NPC", false, 2),
                                     sample::makePlayer("Bob", "Bob", false, 2)});
    sample::writeText(temp.dir(), "LOGNOW.TXT", {"`2Tonight's news"});
    sample::writeText(temp.dir(), "MAIL0.DAT", {"`E59093", "`%`E3796"});
    // The name is in lower case on disk but is asked for as MAIL1.DAT below. On a file system that
    // tells the cases apart, this works only through a search of the directory.
    sample::writeText(temp.dir(), "mail1.dat", {"`E59093", "`%`E3796"});
    makeDirectory(temp.path() + "/COPY");
    sample::writeText(GameDir(temp.path() + "/COPY"), "LOGNOW.TXT", {"`2The news of the dry run"});
    // A roster name found nowhere else shows that the copy was read and not the game around it.
    sample::writeRoster(GameDir(temp.path() + "/COPY"), {sample::makePlayer("Copied", "Copied", true, 3)});
    makeDirectory(temp.path() + "/LOWER");  // a game copied by a tool that lowers the names
    sample::writeRoster(GameDir(temp.path() + "/LOWER"), {sample::makePlayer("Lowly", "NPC", true, 3)}, "player.dat");
    sample::writeText(GameDir(temp.path() + "/LOWER"), "mail0.dat", {"`E59093"});
    const std::string dir = temp.path();
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out;  // what the output holds
        std::string err;  // how the error output begins
    };
    // The mail rows come in pairs: 59093 reaches Anna as it is, but Grim as -6443. In LOWER the
    // owner is an NPC, and that is known only if player.dat was found under its small letters; the
    // heading still gives the mailbox its usual name.
    const Case cases[] = {
        {{"LOGNOW.TXT", "@COPY"}, 0, "The news of the dry run", ""},
        {{"lognow.txt", "@COPY"}, 0, "The news of the dry run", ""},
        {{"@lognow.txt"}, 0, "Tonight's news", ""},
        {{"roster", "@COPY"}, 0, "Copied", ""},
        {{"@COPY"}, 5, "", "qivview: " + dir + "/COPY is a directory, not a file"},
        {{"mail", "99", dir}, 2, "", "qivview: player 99, not in the roster, has no mail"},
        {{"mail", "2", dir}, 2, "", "qivview: player 2, Bob, has no mail: there is no MAIL2.DAT in " + dir + "\n"},
        {{"mail", "0", dir}, 0, "[gives 59093 experience; an NPC would take it as -6443]", ""},
        {{"mail", "0", dir}, 0, "[gives 3796 experience; an NPC would read no number there and do nothing]", ""},
        {{"mail", "Grim", dir}, 0, "[gives -6443 experience]", ""},
        {{"@MAIL1.DAT"}, 0, "[`E behind a colour code: the night reads no number there and does nothing]", ""},
        {{"mail", "0", dir + "/LOWER"}, 0, "=== Mail of player 0, Lowly (MAIL0.DAT) ===\n[gives -6443 experience]", ""},
        {{"roster", "@LOWER"}, 0, "Lowly", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
        const Shown s = view(temp, c.args);
        EXPECT_EQ(s.code, c.code) << s.err;
        EXPECT_NE(s.out.find(c.out), std::string::npos) << s.out;
        EXPECT_TRUE(s.err.starts_with(c.err)) << s.err;
    }
}

// The built program, run as the sysop runs it: it answers --help and
// --version, and leaves the game directory exactly as it was.
TEST(QivviewProgram, ReadsButNeverWrites) {
    // The path comes from the build, so the program just built is run and not one installed
    // elsewhere.
    const std::string qivview = QIV_QIVVIEW_PATH;
    test::TempGameDir temp;
    sample::writeSampleWorld(temp.dir());
    // The nightly run comes first, with its clock held at a fixed time, so that the viewer meets
    // real results such as the news and PLAYER.QIV.
    ASSERT_EQ(test::runProgram(test::qivvarnPath(), {}, temp.path(), {{"QIV_CLOCK", "2026-12-22 03:15:42.17"}}).exitCode,
              0);
    // File names with their whole contents. Comparing two such maps finds a changed byte as well
    // as a file that was added or removed.
    std::map<std::string, std::string> before;
    for (const std::string& name : listDirectory(temp.dir())) before[name] = temp.read(name);
    ASSERT_TRUE(before.count("LOGNOW.TXT") && before.count("PLAYER.QIV"));

    // Which players have mail depends on the night, so a mailbox is picked by its kind and not by
    // a fixed name.
    const auto mailbox = std::find_if(before.begin(), before.end(), [](const auto& f) {
        return view::kindOf(f.first) == view::FileKind::Mail;
    });
    ASSERT_NE(mailbox, before.end());
    const std::vector<std::vector<std::string>> runs{
        {"LOGNOW.TXT", "BAR.TXT", "GOODSAY.DAT", mailbox->first},
        {"roster"},
        {"roster", "--json"},
        {"monsters"},
        {"PLAYER.QIV", "TIME.DAT"},
        {"MAIL99.DAT"},
        {"mail", "0"},
        {"--html", "LOGNOW.TXT", "BAR.TXT"},
        {"--html", "roster"},
        {"--colour=always", "roster", "--wide"},
    };
    for (const auto& args : runs) {
        // The trace variable is set on purpose: a TRACE.TXT written by the viewer would turn up in
        // the second listing and fail the comparison.
        const test::ProcessResult r = test::runProgram(qivview, args, temp.path(), {{"QIV_TRACE", "TRACE.TXT"}});
        EXPECT_EQ(r.exitCode, args[0] == "MAIL99.DAT" ? 2 : 0) << args[0] << ": " << r.err;
        // Also the run on a missing mailbox has to say something, on either stream.
        EXPECT_FALSE(r.out.empty() && r.err.empty()) << args[0];
    }
    std::map<std::string, std::string> after;
    for (const std::string& name : listDirectory(temp.dir())) after[name] = temp.read(name);
    EXPECT_TRUE(before == after);

    const test::ProcessResult version = test::runProgram(qivview, {"--version"}, temp.path());
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.starts_with("qivview (QIV VARN) ")) << version.out;
    const test::ProcessResult help = test::runProgram(qivview, {"--help"}, temp.path());
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Usage: qivview"), std::string::npos);
}

// Stopped by a signal while it writes colour, the viewer hands the terminal
// back before it ends; without colour it writes no sequence at all.
TEST(QivviewProgram, ASignalHandsTheTerminalBack) {
    test::TempGameDir temp;
    // Far more than a pipe holds, so the viewer is still writing when the
    // signal comes.
    sample::writeText(temp.dir(), "LOGNOW.TXT",
                      std::vector<std::string>(20000, "`5Magnus`2 was visited by the gods, `)again`2."));
    for (const char* choice : {"--colour=always", "--colour=never"}) {
        SCOPED_TRACE(choice);
        // The child writes into [1] and the parent reads from [0]. Once the pipe is full the child
        // waits in its write, which keeps it alive until the signal.
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The child leaves through _exit, because a normal exit would run the test process's
            // own cleanup and flush its buffered output a second time.
            if (::chdir(temp.path().c_str()) != 0) ::_exit(126);
            ::dup2(pipeFds[1], 1);
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            ::execl(QIV_QIVVIEW_PATH, "qivview", choice, "LOGNOW.TXT", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        // The parent has closed its copy of the writing end by now. While it stayed open, the
        // reading loop below would never see the end of the pipe and would hang.
        std::string out;
        char buffer[4096];
        // The first bytes are out: the viewer has chosen its colours.
        ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        // Nothing to read here means the program never started or ended without output, and the
        // rest would then prove nothing.
        ASSERT_GT(n, 0);
        out.append(buffer, static_cast<std::size_t>(n));
        ::kill(pid, SIGTERM);
        while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
        ::close(pipeFds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The viewer must really die of SIGTERM and not turn it into an exit code, so that a shell
        // or script can see that it was stopped.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        // A line is 39 bytes even without colour, so the whole text would be at least 780000
        // bytes. Staying under 600000 shows that the signal came before the end.
        EXPECT_LT(out.size(), 20000u * 30) << "stopped on its way";
        // Comparing through std::string compares the text; two bare pointers would compare
        // addresses.
        if (choice == std::string("--colour=always")) {
            EXPECT_TRUE(out.ends_with("\x1b[0m")) << out.substr(out.size() - 40);
        } else {
            // Not even the closing reset may appear: a signal must not put an escape sequence into
            // output that was asked for without colour.
            EXPECT_EQ(out.find('\x1b'), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace qiv
