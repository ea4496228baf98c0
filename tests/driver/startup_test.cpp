// The start of the nightly run as a sysop's batch sees it: the built
// program in a game directory, its console, its files and its exit code.
#include <gtest/gtest.h>

#include <unistd.h>

#include "tests/support/fixture.hpp"

namespace qiv {
namespace {

using test::ProcessResult;
using test::TempGameDir;

const std::pair<std::string, std::string> kClock{"QIV_CLOCK", "2026-12-22 03:15:42.17"};
// Differs from kClock in the date alone, so a changed result comes from the new day and not from
// the time.
const std::pair<std::string, std::string> kNextDay{"QIV_CLOCK", "2026-12-23 03:15:42.17"};

ProcessResult night(TempGameDir& t, std::vector<std::string> args = {},
                    std::pair<std::string, std::string> clock = kClock) {
    return test::runProgram(test::qivvarnPath(), args, t.path(), {clock});
}

// A small world: two players and an NPC, no day stamps.
void smallWorld(TempGameDir& t) {
    // There are no monsters and no TIME.DAT here. Tests that need a complete normal night add
    // monsters, and those about the counter write their own file.
    sample::writeRoster(t.dir(), {sample::makePlayer("Grimble", "Bob", false, 2),
                                  sample::makePlayer("Selune", "Carla", true, 4),
                                  sample::makePlayer("Sir Crumpet", "NPC", false, 6)});
}

// Three 16-bit numbers, low byte first. For 22 December 2026 the year is 0x07EA, so the six bytes
// are EA 07 0C 00 16 00.
std::string stampBytes(int y, int m, int d) {
    std::string s;
    for (int v : {y, m, d}) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>(v >> 8);
    }
    return s;
}

TEST(NightlyStart, SampleWorldPrintsTheStartAndWritesOneStopPress) {
    TempGameDir t;
    sample::writeSampleWorld(t.dir());
    const ProcessResult r = night(t);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("QIV VARN : The BEST NPC Generator For VARN 3.25 Or Better!"), std::string::npos);
    EXPECT_NE(r.out.find("\u2500\u2500\u2500"), std::string::npos);  // the banner's rule, in UTF-8
    // Each text is searched for separately, so this does not check the order in which they appear.
    for (const char* line : {"QIV VARN 5.1 ", "Reading Config...\n", "Checking Date...\n",
                             "Backing Up PLAYER.DAT Into PLAYER.QIV\n", "Done!\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
    // Plain mode: no escape sequence and no progress text.
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(r.out.find("[Please Wait"), std::string::npos);

    const std::vector<std::string> news = t.lines("LOGNOW.TXT");
    // Asserted, because the three lines after it index into the list.
    ASSERT_GE(news.size(), 3u);
    EXPECT_EQ(news[0], "`#  STOP PRESS!");
    // Only the colour and indent are fixed; the headline itself is drawn at random.
    EXPECT_EQ(news[1].substr(0, 4), "`2  ");
    EXPECT_EQ(news[2], "`.                                `2-`0=`2-`0=`2-`0=`2-");
    // Player records are 236 bytes long, so a remainder would mean a record cut short.
    EXPECT_EQ(t.read("PLAYER.QIV").size() % 236, 0u);
    EXPECT_EQ(t.read("VARNTIME.QIV"), "1207\r\n");
}

// Whatever the program draws must follow from the clock and the game files. A seed taken from the
// process or the real time would make these two directories differ.
TEST(NightlyStart, SameClockOnCopiesLeavesIdenticalFiles) {
    TempGameDir a, b;
    sample::writeSampleWorld(a.dir());
    sample::writeSampleWorld(b.dir());
    const ProcessResult ra = night(a), rb = night(b);
    EXPECT_EQ(ra.exitCode, 0);
    EXPECT_EQ(ra.out, rb.out);
    const std::vector<std::string> names = listDirectory(a.dir());
    // The lists of names must match first, otherwise the loop over one directory would miss a file
    // that exists only in the other.
    EXPECT_EQ(names, listDirectory(b.dir()));
    for (const std::string& n : names) EXPECT_EQ(a.read(n), b.read(n)) << n;
}

TEST(DailyGuard, HostDayCounterAllowsOneRunPerVarnDay) {
    TempGameDir t;
    smallWorld(t);
    sample::writeMonsters(t.dir());  // a whole night reaches the forest
    // Leading blanks and the second line are ignored, and the number is saved again without the
    // blanks.
    sample::writeText(t.dir(), "TIME.DAT", {"  88", "junk"});
    ASSERT_EQ(night(t).exitCode, 0);
    EXPECT_EQ(t.read("VARNTIME.QIV"), "88\r\n");
    const std::string news = t.read("LOGNOW.TXT");

    const ProcessResult again = night(t, {}, kNextDay);  // the date moved, VARN's day did not
    // A refusal by the counter ends with 0, unlike a refusal by the calendar date, which ends with
    // 2.
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_NE(again.out.find("QIV VARN has already been run today, or VARN has not yet done maintenance.\n"
                             "If you wish to run it again, delete VARNTIME.QIV.\n"),
              std::string::npos);
    EXPECT_EQ(t.read("LOGNOW.TXT"), news);
    // While the counter is in use, no calendar stamp is written.
    EXPECT_FALSE(t.exists("QIVTIME.DAT"));

    sample::writeText(t.dir(), "TIME.DAT", {"89"});
    EXPECT_EQ(night(t).exitCode, 0);
    EXPECT_EQ(t.read("VARNTIME.QIV"), "89\r\n");
}

TEST(DailyGuard, CalendarDateWhenTheHostCounterIsOff) {
    TempGameDir t;
    smallWorld(t);
    sample::writeMonsters(t.dir());  // a whole night reaches the forest
    sample::writeText(t.dir(), "TIME.DAT", {"88"});
    // Fourteen bytes is a length the program accepts; one byte less is an error, as the file
    // failures below show. The switch for the counter is the last byte.
    std::string config(14, '\x01');
    config[13] = '\0';  // useHostDayCounter off
    sample::writeBytes(t.dir(), "QIVVARN.CFG", config);
    // The stamp is yesterday's, so the run is allowed. The two extra bytes show that just the
    // first six are overwritten and the file is not cut.
    sample::writeBytes(t.dir(), "QIVTIME.DAT", stampBytes(2026, 12, 21) + "zz");  // 8 bytes
    ASSERT_EQ(night(t).exitCode, 0);
    EXPECT_EQ(t.read("QIVTIME.DAT"), stampBytes(2026, 12, 22) + "zz");
    // TIME.DAT is present, but with the counter off it leads to no stamp of its own.
    EXPECT_FALSE(t.exists("VARNTIME.QIV"));

    const ProcessResult again = night(t);
    EXPECT_EQ(again.exitCode, 2);
    EXPECT_NE(again.out.find("QIV VARN has already been run today.\nIf you wish to run it again, delete QIVTIME.DAT.\n"),
              std::string::npos);
    EXPECT_EQ(t.read("QIVTIME.DAT"), stampBytes(2026, 12, 22) + "zz");
}

TEST(DailyGuard, RebuildParametersSkipTheGuard) {
    TempGameDir t;
    smallWorld(t);
    // Today's date by kClock, which would make a normal run stop with 2.
    sample::writeBytes(t.dir(), "QIVTIME.DAT", stampBytes(2026, 12, 22));
    for (const char* p : {"*", "/"}) {
        const ProcessResult r = night(t, {p});
        EXPECT_EQ(r.exitCode, 0) << p << r.err;
        EXPECT_EQ(r.out.find("Checking Date..."), std::string::npos) << p;
    }
    EXPECT_EQ(t.read("QIVTIME.DAT"), stampBytes(2026, 12, 22));
    // The same directory and the same stamp are refused here, which proves that the guard was in
    // force and that "*" and "/" really went round it.
    EXPECT_EQ(night(t, {"*x"}).exitCode, 2);  // any other text is a normal run
}

TEST(NightlyStart, MissingRosterEndsWithOneAndWritesNothing) {
    TempGameDir t;
    const ProcessResult r = night(t);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("PLAYER.DAT Not Found\a\a\nYou must run QIVVARN from the VARN directory!\n"),
              std::string::npos);
    // Not even a log, a stamp or a lock file may remain.
    EXPECT_TRUE(listDirectory(t.dir()).empty());
}

TEST(NightlyStart, FileFailuresEndWithTheirDosNumber) {
    // The DOS error number is used twice, as the exit code and in the message, which must also
    // name the file.
    struct Case {
        const char* what;
        std::function<void(TempGameDir&)> setUp;
        int code;
        const char* file;
    };
    const std::vector<Case> cases = {
        {"empty roster", [](TempGameDir& t) { sample::writeBytes(t.dir(), "PLAYER.DAT", ""); }, 100, "PLAYER.DAT"},
        {"13-byte configuration",
         [](TempGameDir& t) {
             smallWorld(t);
             sample::writeBytes(t.dir(), "QIVVARN.CFG", std::string(13, '\x01'));
         },
         100, "QIVVARN.CFG"},
        {"5-byte date stamp",
         [](TempGameDir& t) {
             smallWorld(t);
             sample::writeBytes(t.dir(), "QIVTIME.DAT", "\xEA\x07\x0C\x00\x16");
         },
         100, "QIVTIME.DAT"},
        {"day counter that is no number",
         [](TempGameDir& t) {
             smallWorld(t);
             sample::writeText(t.dir(), "TIME.DAT", {"day12"});
         },
         106, "TIME.DAT"},
        {"backup name taken by a directory",
         [](TempGameDir& t) {
             smallWorld(t);
             makeDirectory(t.path() + "/PLAYER.QIV");
         },
         5, "PLAYER.QIV"},
    };
    for (const Case& c : cases) {
        TempGameDir t;
        c.setUp(t);
        const ProcessResult r = night(t);
        EXPECT_EQ(r.exitCode, c.code) << c.what;
        EXPECT_NE(r.err.find("I/O error " + std::to_string(c.code)), std::string::npos) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.file), std::string::npos) << c.what << ": " << r.err;
        // The report is a single line, so a second message or a stack of causes would fail here.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what;
    }
}

TEST(NightlyStart, EmptyRosterFailsAndKeepsNoDayStamp) {
    TempGameDir t;
    sample::writeBytes(t.dir(), "PLAYER.DAT", "");
    EXPECT_EQ(night(t).exitCode, 100);
    EXPECT_FALSE(t.exists("QIVTIME.DAT")) << "a failed night leaves the day free for another try";
}

TEST(NightlyStart, TrailingBytesOfTheRosterAreIgnored) {
    TempGameDir t;
    smallWorld(t);
    sample::writeMonsters(t.dir());  // a whole night reaches the forest
    const std::string whole = t.read("PLAYER.DAT");
    // Three records of 236 bytes make 708, and the eight letters added are too few for a fourth.
    sample::writeBytes(t.dir(), "PLAYER.DAT", whole + "trailing");
    ASSERT_EQ(night(t).exitCode, 0);
    EXPECT_EQ(t.read("PLAYER.QIV"), whole);  // the backup holds the whole records only
}

TEST(NightlyStart, ReadOnlyGameDirectoryEndsWithFive) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    TempGameDir t;
    smallWorld(t);
    ::chmod(t.path().c_str(), 0555);
    // The directory is write-protected just for this run, and made writable again before the
    // result is checked.
    const ProcessResult r = night(t);
    ::chmod(t.path().c_str(), 0755);
    EXPECT_EQ(r.exitCode, 5);
}

TEST(CommandLine, HelpVersionAndBadClockTouchNothing) {
    for (const char* p : {"--help", "-h", "/?", "--version"}) {
        TempGameDir t;
        smallWorld(t);
        const ProcessResult r = night(t, {p});
        EXPECT_EQ(r.exitCode, 0) << p;
        EXPECT_FALSE(r.out.empty()) << p;
        // The roster is still the sole entry, so these options end before a lock, backup or stamp
        // is made.
        EXPECT_EQ(listDirectory(t.dir()), std::vector<std::string>{"PLAYER.DAT"}) << p;
    }
    TempGameDir t;
    smallWorld(t);
    // The hour 25 does not exist. The program must reject the value rather than fall back to the
    // real time.
    const ProcessResult r = night(t, {}, {"QIV_CLOCK", "2026-12-22 25:00:00"});
    EXPECT_EQ(r.exitCode, 64);
    EXPECT_NE(r.err.find("QIV_CLOCK"), std::string::npos);
    EXPECT_EQ(listDirectory(t.dir()), std::vector<std::string>{"PLAYER.DAT"});
}

}  // namespace
}  // namespace qiv
