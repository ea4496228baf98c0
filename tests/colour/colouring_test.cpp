/*
 * Checks the utility that adds and strips colour codes in the names of a PLAYER.DAT roster, at
 * three levels. The string helpers are called directly, runQivcol runs in process on a harness
 * with its own directory, console, clock and generator, and the built program is judged by exit
 * code, output and files. Rosters come from player(), whose patterned spare bytes let
 * expectOnlyNameChanged notice stray writes. Names are compared through freshlyColoured where the
 * colour is drawn, since it accepts any permitted code.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "colour/colouring.hpp"
#include "platform/os/fault_injection.hpp"
#include "platform/formats/io_error.hpp"
#include "tests/support/fixture.hpp"

namespace qiv {
namespace {

// The characters that stand for the draws 3 to 7, 9 and 11 to 13; the last three are written '!',
// '@' and '#'.
const std::set<char> kNameCodes{'3', '4', '5', '6', '7', '9', '!', '@', '#'};

// A record whose name bytes past the name's length hold a pattern, so a test
// sees whether a rewrite kept them.
PlayerRecord player(std::string_view name, std::string_view realName) {
    PlayerRecord r = sample::makePlayer(name, realName, false, 3);
    // Byte 0 is the length and bytes 1 to 20 the characters, so "Bob" leaves bytes 4 to 20 holding
    // 0xB4 to 0xC4.
    for (std::size_t i = 1 + name.size(); i <= 20; ++i) r.bytes()[i] = static_cast<std::uint8_t>(0xB0 + i);
    return r;
}

// Nothing but the length byte and the characters of the new name changed.
void expectOnlyNameChanged(const PlayerRecord& before, const PlayerRecord& after) {
    const std::size_t length = after.name().size();
    // Starts after the new name, so a shortened name must leave its old tail behind: "`4Anna`2"
    // stripped to "Anna" still has "na`2" in bytes 5 to 8.
    for (std::size_t i = 1 + length; i < PlayerRecord::kSize; ++i)
        ASSERT_EQ(before.bytes()[i], after.bytes()[i]) << "byte " << i << " of " << before.name();
}

// The four extra characters are the code in front and "`2" behind. The size is compared first,
// which keeps the indexing in range. A base longer than 16 characters can't pass, as its coloured
// form has no room for "`2".
bool freshlyColoured(const std::string& name, std::string_view base) {
    return name.size() == base.size() + 4 && name[0] == '`' && kNameCodes.count(name[1]) == 1 &&
           name.substr(2, base.size()) == base && name.ends_with("`2");
}

int run(test::Harness& h, std::string_view parameter) {
    return runQivcol(h.temp.dir(), h.console, h.state.clock, h.state.rng, parameter);
}

// Across the table, "/" only strips, "*" strips and then colours, "#" does the same but includes
// NPC records, and "@" colours NPCs without stripping. The other parameters act like the empty
// one. A name that already holds a code is not coloured again, which is why Anna keeps "`4" unless
// a strip pass ran first. A real name of "X" is left uncoloured, while "x" is not.
TEST(Colouring, ParameterChoosesThePassesAndTheRecords) {
    const std::vector<PlayerRecord> roster{
        player("`4Anna`2", "Ann Smith"), player("Bob", "Bob"),   player("Crumpet", "NPC"),
        player("Rex", "KINGNPC"),        player("X", "X"),       player("Gone", "x"),
        player("`#Ivy`2", "NPC"),
    };
    // The names afterwards; "+Bob" is Bob with a new code in front and "`2" behind.
    struct Case {
        const char* parameter;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"/", {"Anna", "Bob", "Crumpet", "Rex", "X", "Gone", "Ivy"}},
        {"*", {"+Anna", "+Bob", "Crumpet", "+Rex", "X", "+Gone", "Ivy"}},
        {"#", {"+Anna", "+Bob", "+Crumpet", "+Rex", "X", "+Gone", "+Ivy"}},
        {"@", {"`4Anna`2", "+Bob", "+Crumpet", "+Rex", "X", "+Gone", "`#Ivy`2"}},
        {"", {"`4Anna`2", "+Bob", "Crumpet", "+Rex", "X", "+Gone", "`#Ivy`2"}},
        {"!", {"`4Anna`2", "+Bob", "Crumpet", "+Rex", "X", "+Gone", "`#Ivy`2"}},
        {"//", {"`4Anna`2", "+Bob", "Crumpet", "+Rex", "X", "+Gone", "`#Ivy`2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("parameter \"") + c.parameter + "\"");
        test::Harness h;
        sample::writeRoster(h.temp.dir(), roster);
        ASSERT_EQ(run(h, c.parameter), 0);

        const std::vector<PlayerRecord> after = h.temp.roster();
        ASSERT_EQ(after.size(), roster.size());
        // The console: the title, then one "old -> new" line per rewrite,
        // the strip pass's before the colour pass's, each in record order.
        std::vector<std::string> stripLines, colourLines;
        for (std::size_t i = 0; i < roster.size(); ++i) {
            const std::string before = roster[i].name(), got = after[i].name();
            const bool fresh = c.names[i][0] == '+';
            const std::string base = fresh ? c.names[i].substr(1) : c.names[i];
            if (fresh)
                EXPECT_TRUE(freshlyColoured(got, base)) << got;
            else
                EXPECT_EQ(got, base);
            // One record can give two lines: under "*", Anna is listed as "`4Anna`2 -> Anna" and
            // later as "Anna -> " with the new code. Both lists are filled in record order and
            // joined afterwards because each pass goes through the whole roster.
            if (before != base) stripLines.push_back(before + " -> " + base);
            if (fresh) colourLines.push_back(base + " -> " + got);
            expectOnlyNameChanged(roster[i], after[i]);
        }
        std::vector<std::string> console{"QIV COL 2 COLOR ADDON UTILITY! (QIV VARN -NOT- REQUIRED)", ""};
        console.insert(console.end(), stripLines.begin(), stripLines.end());
        console.insert(console.end(), colourLines.begin(), colourLines.end());
        EXPECT_EQ(h.consoleLines(), console);
    }
}

// A backtick takes the next character with it even when that is another backtick, so no backtick
// is left in the result. In the literals, a hex escape runs on until a character that is no hex
// digit; here a backtick or an "r" ends it.
TEST(Colouring, StripRemovesEachBacktickWithTheCharacterAfterIt) {
    const std::pair<std::string, std::string> cases[] = {
        {"`4Bob`2", "Bob"},
        {"Mc`5Gumbo", "McGumbo"},
        {"Bob`", "Bob"},  // a backtick at the end goes alone
        {"`", ""},
        {"``x", "x"},
        {"a```b", "a"},  // "``" goes first, then "`b"
        {"\x8E`!rik`2", "\x8Erik"},  // code page 437 letters stay as they are
        {"Plain", "Plain"},
    };
    for (const auto& [name, stripped] : cases) EXPECT_EQ(stripColourCodes(name), stripped) << name;
}

// The code in front takes two of the twenty characters. With 16 letters the closing "`2" just fits
// (2 + 16 + 2); with 17 it would need 21, so it is dropped whole rather than cut in half. Letters
// are lost only from 19 on.
TEST(Colouring, NewNameFitsTheTwentyCharacterField) {
    const std::string letters = "ABCDEFGHIJKLMNOPQRST";
    const std::pair<std::size_t, std::string> cases[] = {
        {0, "`5`2"},
        {1, "`5A`2"},
        {16, "`5ABCDEFGHIJKLMNOP`2"},
        {17, "`5ABCDEFGHIJKLMNOPQ"},   // 19 characters: no room for "`2"
        {18, "`5ABCDEFGHIJKLMNOPQR"},  // the whole field, every letter kept
        {19, "`5ABCDEFGHIJKLMNOPQR"},  // the last letter lost
        {20, "`5ABCDEFGHIJKLMNOPQR"},  // the last two lost
    };
    for (const auto& [length, coloured] : cases)
        EXPECT_EQ(colourName(letters.substr(0, length), '5'), coloured) << length;
    EXPECT_EQ(colourName("Bj\x94rn", '@'), "`@Bj\x94rn`2");
}

TEST(Colouring, ColourIsRedrawnUntilItIsANameColour) {
    std::set<char> seen;
    for (std::uint32_t seed = 0; seed < 2000; ++seed) {
        Rng rng, reference;
        rng.setSeed(seed);
        reference.setSeed(seed);
        const char code = pickNameColour(rng);
        // Random(15) + 1 until the value is none of 1, 2, 8, 10, 14, 15.
        int k = 0;
        do k = reference.random(15) + 1;
        while (k == 1 || k == 2 || k == 8 || k == 10 || k == 14 || k == 15);
        // Above 9 the loop lets through only 11, 12 and 13, so k - 11 indexes "!@#" from 0 to 2.
        ASSERT_EQ(code, k < 10 ? static_cast<char>('0' + k) : "!@#"[k - 11]) << seed;
        // Equal seeds show that pickNameColour made exactly as many draws as the loop above, so
        // whatever is drawn next stays in step too.
        ASSERT_EQ(rng.seed(), reference.seed()) << "draws taken, seed " << seed;
        seen.insert(code);
    }
    EXPECT_EQ(seen, kNameCodes);
}

// "Countess Vonbatty" has 17 letters and so gets no closing "`2", and the empty name becomes codes
// alone. Both must still count as coloured on the second run, which therefore can't go by the
// ending or by the letters.
TEST(Colouring, EveryRecordTwiceChangesNothingTheSecondTime) {
    test::Harness h;
    sample::writeRoster(h.temp.dir(), {player("Bob", "Bob"), player("Crumpet", "NPC"), player("", "Eve"),
                                       player("Countess Vonbatty", "Zed")});
    ASSERT_EQ(run(h, "@"), 0);
    const std::string once = h.temp.read("PLAYER.DAT");
    const std::size_t lines = h.consoleLines().size();
    EXPECT_EQ(lines, 2u + 4u);

    ASSERT_EQ(run(h, "@"), 0);
    EXPECT_EQ(h.temp.read("PLAYER.DAT"), once);
    EXPECT_EQ(h.consoleLines().size(), lines + 2);  // only the title again
    // Each run seeds the generator from the clock, so a seed equal to a freshly randomized one
    // means that nothing was drawn after seeding.
    Rng seeded;
    seeded.randomize(h.state.clock.now());
    EXPECT_EQ(h.state.rng.seed(), seeded.seed());  // and not one draw
}

TEST(Colouring, AFailureKeepsTheRecordsAlreadyWritten) {
    const std::vector<PlayerRecord> roster{player("`4Ann`2", "Ann"), player("Bob", "Bob"), player("Cid", "NPC"),
                                           player("Dee", "Dee")};
    // Fail each file operation of a strip-and-colour run in turn.
    bool completed = false;
    // Each round starts from a new roster and fails one operation later, until a run gets through.
    // The limit of 100 only keeps a run that never completes from looping forever.
    for (long failAt = 1; !completed && failAt < 100; ++failAt) {
        SCOPED_TRACE("failing operation " + std::to_string(failAt));
        test::Harness h;
        sample::writeRoster(h.temp.dir(), roster);
        // Armed after the roster is written and disarmed before it is read back, so that only the
        // run's own file operations are counted and failed.
        fault::arm({failAt, dos::kWriteFault, false});
        try {
            run(h, "*");
            completed = true;
        } catch (const IoError& e) {
            EXPECT_EQ(e.code(), dos::kWriteFault);
        }
        fault::disarm();

        // Replay the console's "old -> new" lines: the file holds all of
        // them, or all but the last when the failure was that record's write.
        std::vector<std::string> names;
        for (const PlayerRecord& r : roster) names.push_back(r.name());
        std::vector<std::vector<std::string>> states{names};
        const std::vector<std::string> console = h.consoleLines();
        // The first two console lines are the title and a blank. A record is found by its current
        // name, so the names in this roster must stay distinct at every step.
        for (std::size_t l = 2; l < console.size(); ++l) {
            const std::size_t arrow = console[l].find(" -> ");
            ASSERT_NE(arrow, std::string::npos) << console[l];
            auto it = std::find(names.begin(), names.end(), console[l].substr(0, arrow));
            ASSERT_NE(it, names.end()) << console[l];
            *it = console[l].substr(arrow + 4);
            states.push_back(names);
        }
        const std::vector<PlayerRecord> after = h.temp.roster();
        std::vector<std::string> got;
        for (std::size_t i = 0; i < after.size(); ++i) {
            got.push_back(after[i].name());
            expectOnlyNameChanged(roster[i], after[i]);
        }
        const bool allWritten = got == states.back();
        // A line is printed before its record is written, so a failed write leaves the console one
        // rename ahead of the file. The size check keeps the index valid when no rename was
        // printed.
        const bool lastLost = !completed && states.size() > 1 && got == states[states.size() - 2];
        EXPECT_TRUE(allWritten || lastLost);
        if (completed) {
            EXPECT_EQ(states.size(), 1u + 4u);  // Ann stripped; Ann, Bob and Dee coloured
        }
    }
    EXPECT_TRUE(completed);
}

// The built program, as the sysop runs it.
struct Qivcol : ::testing::Test {
    test::ProcessResult qivcol(std::vector<std::string> args = {},
                               std::vector<std::pair<std::string, std::string>> env = {
                                   {"QIV_CLOCK", "2026-12-22 03:15:42.17"}}) {
        return test::runProgram(test::qivcolPath(), args, t.path(), env);
    }
    void plainRoster() { sample::writeRoster(t.dir(), {player("Bob", "Bob"), player("Crumpet", "NPC")}); }
    test::TempGameDir t;
};

TEST_F(Qivcol, ColoursTheRealPlayersAfterBannerAndTitle) {
    plainRoster();
    const test::ProcessResult r = qivcol();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("QIV VARN : The BEST NPC Generator For VARN 3.25 Or Better!"), std::string::npos);
    // The blank line is followed directly by Bob's line, so nothing else was printed in between,
    // such as a strip pass's line.
    EXPECT_NE(r.out.find("QIV COL 2 COLOR ADDON UTILITY! (QIV VARN -NOT- REQUIRED)\n\nBob -> `"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    const std::vector<PlayerRecord> after = t.roster();
    EXPECT_TRUE(freshlyColoured(after[0].name(), "Bob")) << after[0].name();
    EXPECT_EQ(after[1].name(), "Crumpet");
}

// The error number is both the exit code and part of the single line on stderr, which must also
// name the file. Each case needs a directory of its own, so the program is started directly
// instead of through qivcol(), which runs in the fixture's.
TEST_F(Qivcol, FileFailuresEndWithTheirDosNumber) {
    struct Case {
        const char* what;
        const char* parameter;
        int code;
    };
    // An empty roster fails at the first read of either pass.
    const Case cases[] = {{"missing", "", 2},  {"empty", "", 100},    {"empty", "/", 100},
                          {"directory", "", 5}, {"read-only", "", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " \"" + c.parameter + "\"");
        test::TempGameDir dir;
        const std::string what = c.what;
        if (what == "read-only" && ::geteuid() == 0) continue;  // permissions do not bind the superuser
        if (what == "empty") sample::writeBytes(dir.dir(), "PLAYER.DAT", "");
        if (what == "directory") makeDirectory(dir.path() + "/PLAYER.DAT");
        if (what == "read-only") {
            sample::writeRoster(dir.dir(), {player("Bob", "Bob")});
            ::chmod((dir.path() + "/PLAYER.DAT").c_str(), 0444);
        }
        const test::ProcessResult r = test::runProgram(test::qivcolPath(), {c.parameter}, dir.path());
        EXPECT_EQ(r.exitCode, c.code);
        EXPECT_EQ(r.err.rfind("qivcol: I/O error " + std::to_string(c.code) + " ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("PLAYER.DAT"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
        if (what == "read-only") {
            EXPECT_EQ(dir.roster()[0].name(), "Bob");
        }
    }
}

// The roster is compared once at the end, which covers all five runs. Month 13 makes the clock
// value unusable, and the message must name the variable.
TEST_F(Qivcol, HelpVersionAndABadClockTouchNoFile) {
    plainRoster();
    const std::string before = t.read("PLAYER.DAT");
    for (const char* option : {"--help", "-h", "/?", "--version"}) {
        const test::ProcessResult r = qivcol({option});
        EXPECT_EQ(r.exitCode, 0) << option;
        EXPECT_NE(r.out.find("qivcol"), std::string::npos) << option;
    }
    const test::ProcessResult bad = qivcol({}, {{"QIV_CLOCK", "2026-13-01 00:00:00"}});
    EXPECT_EQ(bad.exitCode, 64);
    EXPECT_NE(bad.err.find("QIV_CLOCK"), std::string::npos);
    EXPECT_EQ(t.read("PLAYER.DAT"), before);
}

}  // namespace
}  // namespace qiv
