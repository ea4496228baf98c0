/*
 * Checks innComments, which may let an NPC add a two-line remark to the talk file of one of two
 * bars. The draws are decoded from a seed by a separate generator, and the tests use that both to
 * pick seeds and to build the expected lines. The fixture opens a roster with one NPC and keeps it
 * open, so a test can let him comment repeatedly in one directory. The last test fails one file
 * operation after another to check what is left of the talk.
 */
#include <gtest/gtest.h>

#include "behaviours/behaviours.hpp"
#include "platform/os/fault_injection.hpp"
#include "platform/formats/io_error.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/seeds.hpp"

namespace qiv {
namespace {

using Lines = std::vector<std::string>;

// The draws of a remark by the only NPC: the roll, the speaker, the bar
// (1..3 the inn), the remark.
struct Draws {
    int roll = 0, bar = 0, remark = 0;
};
Draws drawsOf(std::uint32_t seed) {
    Rng r;
    r.setSeed(seed);
    Draws d;
    // One statement per draw fixes their order. For a roll below 50 the later fields are only what
    // would have been drawn, as nobody speaks then.
    d.roll = r.random(100) + 1;
    r.random(1);
    d.bar = r.random(6) + 1;
    d.remark = r.random(150) + 1;
    return d;
}
std::uint32_t seedWhereDraws(bool (*wanted)(const Draws&)) {
    // drawsOf works on a generator of its own, so r is only asked for its seed and is not
    // advanced. The plain function pointer means that only lambdas without captures can be passed.
    return test::seedWhere([&](Rng& r) { return wanted(drawsOf(r.seed())); });
}
std::uint32_t innSeed() {
    // The search runs once, on the first call, and later calls return the same seed. This lets
    // tests pass innSeed() to both comment and remarkLines and have the remarks agree.
    static const std::uint32_t seed = seedWhereDraws([](const Draws& d) { return d.roll >= 50 && d.bar <= 3; });
    return seed;
}

struct BarTest : ::testing::Test {
    void SetUp() override {
        sample::writeRoster(h.temp.dir(), {sample::makePlayer("`4Grim`2", "NPC", false, 4)});
        h.openRoster();
        h.state.npcCount = 1;
    }
    void comment(std::uint32_t seed) {
        h.state.rng.setSeed(seed);
        innComments(h.state);
    }
    static Lines remarkLines(std::uint32_t seed) {
        const std::string text = expandEntry(entry(Texts::builtIn().barRemarks, drawsOf(seed).remark), "`4Grim`2");
        return {"  `%`4Grim`2:", "  `2`0" + text};
    }
    test::Harness h;
};

TEST_F(BarTest, RotationDropsTheFirstTwoLinesAndAppendsTheRemark) {
    const std::string longLine(300, 'w');
    struct Case {
        const char* what;
        const char* bytes;  // nullptr: no file
        Lines keptLines;
    };
    // Two lines go out and two come in, so six lines stay six, five stay five, and one line leaves
    // just the new remark. The 300-character line comes back as 255, with its remainder dropped
    // rather than carried into a line of its own.
    const std::vector<Case> cases = {
        {"missing file", nullptr, {}},
        {"empty file", "", {}},
        {"one line", "  `%Old:\r\n", {}},
        {"six lines", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n", {"c", "d", "e", "f"}},
        {"odd count", "a\r\nb\r\nc\r\nd\r\ne\r\n", {"c", "d", "e"}},
        {"bare LF ends, no last end", "a\nb\nc\nd", {"c", "d"}},
        {"long line", "a\r\nb\r\nLONG\r\nz\r\n", {std::string(255, 'w'), "z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A null pointer means no file is created, while "" creates an empty one.
        if (c.bytes) {
            std::string bytes = c.bytes;
            if (auto at = bytes.find("LONG"); at != std::string::npos) bytes.replace(at, 4, longLine);
            sample::writeBytes(h.temp.dir(), "BAR.TXT", bytes);
        }
        comment(innSeed());

        Lines expected = c.keptLines;
        for (const std::string& l : remarkLines(innSeed())) expected.push_back(l);
        std::string crlf;
        // Comparing raw bytes checks the line ends too: input with bare LF must come out with CR
        // LF throughout.
        for (const std::string& l : expected) crlf += l + "\r\n";
        EXPECT_EQ(h.temp.read("BAR.TXT"), crlf);
        EXPECT_FALSE(h.temp.exists("BAR.TMP"));
        EXPECT_FALSE(h.temp.exists("DARKBAR.TXT"));
        h.temp.dir().remove("BAR.TXT");
    }
}

TEST_F(BarTest, TheRollDecidesWhetherAnyoneSpeaks) {
    sample::writeText(h.temp.dir(), "DARKBAR.TXT", {"  `%Vex:", "  `2`0Hush."});
    // 49 must come first, since it has to leave the two old lines alone; 50 then rotates them out.
    // Both seeds point at the tavern, so a wrong decision at 49 would show in DARKBAR.TXT.
    for (int roll : {49, 50}) {
        SCOPED_TRACE(roll);
        const std::uint32_t seed = test::seedWhere([&](Rng& r) {
            const Draws d = drawsOf(r.seed());
            return d.roll == roll && d.bar > 3;
        });
        comment(seed);
        if (roll == 49) {
            EXPECT_TRUE(h.consoleLines().empty());
            EXPECT_EQ(h.temp.lines("DARKBAR.TXT"), (Lines{"  `%Vex:", "  `2`0Hush."}));
        } else {
            EXPECT_EQ(h.consoleLines(), (Lines{"`4Grim`2 Commenting In Dark Cloak Tavern!"}));
            EXPECT_EQ(h.temp.lines("DARKBAR.TXT"), remarkLines(seed));
        }
        EXPECT_FALSE(h.temp.exists("BAR.TXT"));
    }
}

TEST_F(BarTest, RemarksNamingTheSpeakerCarryItsColours) {
    const std::uint32_t seed = seedWhereDraws([](const Draws& d) { return d.roll >= 50 && d.bar <= 3 && d.remark == 28; });
    comment(seed);
    EXPECT_EQ(h.consoleLines(), (Lines{"`4Grim`2 Commenting In Velkor Inn!"}));
    EXPECT_EQ(h.temp.lines("BAR.TXT"), (Lines{"  `%`4Grim`2:", "  `2`0Hi.. my name is `4Grim`2.. how are you?"}));
}

// Whatever file operation fails, the talk file is there and whole: the old
// talk up to the rename, the rotated talk after it.
TEST_F(BarTest, AFailedRotationNeverLosesTheTalk) {
    const Lines old = {"  `%Selune:", "  `2`0Not tonight.", "  `%Krusk:", "  `2`0I fear no dragon."};
    bool renameFailed = false;
    // Each pass fails a later operation, until failAt exceeds the number of operations and the
    // comment completes. The talk is reset each time so that a pass does not build on the last
    // one.
    for (long failAt = 1;; ++failAt) {
        sample::writeText(h.temp.dir(), "BAR.TXT", old);
        fault::arm({failAt, dos::kWriteFault, false});
        bool completed = false;
        std::string failedOperation;
        try {
            comment(innSeed());
            completed = true;
        } catch (const IoError& e) {
            failedOperation = e.operation();
        }
        // The fault is lifted before the test reads the file itself, or its own access could fail.
        fault::disarm();
        // Leaving before the checks below keeps the completed result in BAR.TXT for the
        // expectations after the loop.
        if (completed) break;
        SCOPED_TRACE(failedOperation);
        const Lines now = h.temp.lines("BAR.TXT");
        const Lines rotated(old.begin() + 2, old.end());
        EXPECT_TRUE(now == old || now == rotated) << now.size() << " lines";
        if (failedOperation == "rename") {
            renameFailed = true;
            EXPECT_EQ(now, old);
        }
    }
    // Guards against a loop that never reached the rename and so proved nothing about it.
    EXPECT_TRUE(renameFailed);
    Lines expected(old.begin() + 2, old.end());
    for (const std::string& l : remarkLines(innSeed())) expected.push_back(l);
    EXPECT_EQ(h.temp.lines("BAR.TXT"), expected);
}

}  // namespace
}  // namespace qiv
