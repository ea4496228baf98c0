#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <unistd.h>

#include "platform/os/clock.hpp"
#include "platform/os/console.hpp"
#include "platform/store/files.hpp"
#include "platform/formats/io_error.hpp"
#include "tests/support/fixture.hpp"

namespace qiv {
namespace {

using test::TempGameDir;

std::vector<std::string> readAllLines(GameDir& dir, const char* name) {
    TextReader r(dir, name);
    std::vector<std::string> lines;
    do lines.push_back(r.readLine());
    while (!r.atEnd());
    return lines;
}

TEST(TextReader, LineEndsCtrlZAndLongLines) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    const std::string longLine(300, 'a');
    const std::vector<Case> cases = {
        {"", {""}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\ntwo", {"one", "two"}},
        {"one\r\n\r\n", {"one", ""}},
        {"a\x1a" "b\r\nc\r\n", {"a"}},
        {longLine + "\r\nnext\r\n", {std::string(255, 'a'), "next"}},
        {"cr\rinside\r\n", {"cr\rinside"}},
    };
    for (const Case& c : cases) {
        TempGameDir t;
        sample::writeBytes(t.dir(), "F.TXT", c.bytes);
        EXPECT_EQ(readAllLines(t.dir(), "F.TXT"), c.lines) << c.bytes.substr(0, 20);
    }
}

TEST(TextReader, NumbersAsCountersAreRead) {
    struct Case {
        const char* bytes;
        std::int32_t value;
        int error;
    };
    const Case cases[] = {
        {"1207\r\n0\r\n", 1207, 0}, {"  \r\n  -42 rest", -42, 0}, {"$1F", 31, 0},       {"+7", 7, 0},
        {"", 0, 0},                 {"\r\n\r\n", 0, 0},           {"12x", 0, 106},     {"abc", 0, 106},
        {"4294967296", 0, 106},     {"-2147483648", INT32_MIN, 0}, {"$FFFFFFFF", -1, 0}, {"\x1a" "5", 0, 0},
    };
    for (const Case& c : cases) {
        TempGameDir t;
        sample::writeBytes(t.dir(), "N.TXT", c.bytes);
        std::int32_t v = 0;
        const int err = test::dosNumberOf([&] {
            TextReader r(t.dir(), "N.TXT");
            v = r.readNumber();
        });
        EXPECT_EQ(err, c.error) << c.bytes;
        if (c.error == 0) {
            EXPECT_EQ(v, c.value) << c.bytes;
        }
    }
}

TEST(TextWriter, AppendingStartsAtTheFirstCtrlZ) {
    TempGameDir t;
    sample::writeBytes(t.dir(), "LOG.TXT", std::string("old\r\n\x1a junk\x1a"));
    TextWriter w(t.dir(), "LOG.TXT", TextWriter::Mode::Append);
    w.writeLine("new");
    w.close();
    EXPECT_EQ(t.read("LOG.TXT"), "old\r\nnew\r\n");
}

TEST(TextWriter, TextWrittenBeforeAFailureStays) {
    TempGameDir t;
    {
        TextWriter w(t.dir(), "MAIL1.DAT", TextWriter::Mode::Create);
        w.writeLine("half a message");
        // the writer goes out of scope as if the run stopped here
    }
    EXPECT_EQ(t.read("MAIL1.DAT"), "half a message\r\n");
}

TEST(RecordFile, PartialRecordsAreInvisibleAndReadsPastTheEndFail) {
    TempGameDir t;
    sample::writeBytes(t.dir(), "R.DAT", std::string(10, 'r'));
    RecordFile f(t.dir(), "R.DAT", 4, RecordFile::Mode::ReadWrite);
    EXPECT_EQ(f.recordCount(), 2);
    std::uint8_t buf[4];
    f.seek(2);
    EXPECT_TRUE(test::failsWithDos(dos::kReadPastEnd, [&] { f.read(buf); }));
    const std::uint8_t rec[4] = {1, 2, 3, 4};
    f.seek(2);
    f.write(rec);  // the new record replaces the partial one
    f.close();
    EXPECT_EQ(t.read("R.DAT"), std::string(8, 'r') + "\x01\x02\x03\x04");
}

TEST(GameDir, ExistenceAndErrors) {
    TempGameDir t;
    makeDirectory(t.path() + "/SUBDIR.DAT");
    EXPECT_TRUE(t.dir().exists("SUBDIR.DAT"));  // any kind of entry counts
    EXPECT_FALSE(t.dir().exists("subdir.dat"));  // exact names
    EXPECT_TRUE(test::failsWithDos(dos::kFileNotFound, [&] { TextReader r(t.dir(), "MISSING.TXT"); }));
    EXPECT_TRUE(test::failsWithDos(dos::kAccessDenied, [&] { TextWriter w(t.dir(), "SUBDIR.DAT", TextWriter::Mode::Create); }));
    EXPECT_TRUE(test::failsWithDos(dos::kAccessDenied, [&] { RecordFile f(t.dir(), "SUBDIR.DAT", 4, RecordFile::Mode::Read); }));
    EXPECT_TRUE(test::failsWithDos(dos::kFileNotFound, [&] { t.dir().remove("MISSING.TXT"); }));
}

// A staged run keeps few descriptors open, but what it holds of a file it
// has read whole serves every later read and write of it: the file is not
// opened again (here it could not be: it went from the disk meanwhile).
TEST(GameDir, AFileHeldWholeIsNotOpenedAgainAfterOthersTookItsDescriptor) {
    TempGameDir t;
    sample::writeText(t.dir(), "KEPT.TXT", {"kept"});
    for (int k = 0; k < 40; ++k) sample::writeText(t.dir(), "F" + std::to_string(k) + ".TXT", {"x"});
    GameDir staged(t.path(), GameDir::Writes::Staged);
    EXPECT_EQ(readAllLines(staged, "KEPT.TXT"), std::vector<std::string>{"kept"});
    for (int k = 0; k < 40; ++k) readAllLines(staged, ("F" + std::to_string(k) + ".TXT").c_str());
    ASSERT_EQ(::unlink((t.path() + "/KEPT.TXT").c_str()), 0);
    EXPECT_EQ(readAllLines(staged, "KEPT.TXT"), std::vector<std::string>{"kept"});
    TextWriter more(staged, "KEPT.TXT", TextWriter::Mode::Append);
    more.writeLine("more");
    more.close();
    EXPECT_EQ(readAllLines(staged, "KEPT.TXT"), (std::vector<std::string>{"kept", "more"}));
}

// A file the run has appended to is read from the disk's bytes and then
// from what was added, a line crossing between them put together.
TEST(TextReader, AFileAppendedToInTheViewReadsAcrossItsOldEnd) {
    struct Case {
        std::string onDisk, added;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"one\r\ntw", "o\r\nthree\r\n", {"one", "two", "three"}},
        {"x\r\n", "y\x1az\r\n", {"x", "y"}},
        {"", "t\r\n", {"t"}},
        {"a\r\n", "bb\r\ncc\r\n", {"a", "bb", "cc"}},
    };
    for (const Case& c : cases) {
        TempGameDir t;
        sample::writeBytes(t.dir(), "T.TXT", c.onDisk);
        GameDir staged(t.path(), GameDir::Writes::Staged);
        TextWriter add(staged, "T.TXT", TextWriter::Mode::Append);
        add.write(c.added);
        add.close();
        EXPECT_EQ(readAllLines(staged, "T.TXT"), c.lines) << c.onDisk;
        // A reader moved while it holds a piece of the added text goes on
        // there, after the one it was moved from is gone.
        auto first = std::make_unique<TextReader>(staged, "T.TXT");
        std::vector<std::string> lines;
        for (std::size_t k = 0; k + 1 < c.lines.size(); ++k) lines.push_back(first->readLine());
        TextReader moved(std::move(*first));
        first.reset();
        lines.push_back(moved.readLine());
        EXPECT_EQ(lines, c.lines) << c.onDisk;
    }
}

TEST(Clock, Formats) {
    EXPECT_TRUE(parseClock("2026-12-22 03:15:42.17"));
    EXPECT_TRUE(parseClock("2026-12-22T03:15:42"));
    EXPECT_EQ(parseClock("2026-12-22T03:15:42")->hundredths, 0);
    EXPECT_TRUE(parseClock("2024-02-29 00:00:00"));
    for (const char* bad : {"2026-12-22", "2026-13-01 00:00:00", "2025-02-29 00:00:00", "2026-12-22 24:00:00",
                            "2026-12-22 03:15:42.1", "2026/12/22 03:15:42", "tomorrow"})
        EXPECT_FALSE(parseClock(bad)) << bad;
}

TEST(Console, PlainModeWritesTextOnlyAndTranslatesCodePage437) {
    std::ostringstream out;
    Console c(out, Console::Mode::Plain);
    c.setColour(10);
    c.clearScreen();
    c.progress("[Please Wait.. Checking NPC's]");
    c.restartLine();
    c.line("Caf\x82 \xC4 `4Name`2");
    // A name's BEL, CR and LF show as the PC's glyphs: no text forges a line.
    c.line("Bob\rAlice\n\a");
    c.write("PLAYER.DAT Not Found");
    c.bell();
    c.line();
    EXPECT_EQ(out.str(), "Caf\u00e9 \u2500 `4Name`2\nBob\u266aAlice\u25d9\u2022\nPLAYER.DAT Not Found\a\n");
}

// The console copies printable ASCII in runs of eight bytes: a byte that
// needs translating, wherever it stands in a run and whatever stands beside
// it, is translated as it is alone, and so is the same line given in pieces.
TEST(Console, EveryByteIsTranslatedWhereverItStandsInALine) {
    for (const char odd : {'\x00', '\x1f', '\x7f', '\x80', '\xc4', '\xff'}) {
        for (const char next : {' ', '~', '\x1f', '\xff'}) {
            for (std::size_t at = 0; at < 18; ++at) {
                std::string text(19, 'a');
                text[at] = odd;
                text[at + 1] = next;
                std::ostringstream whole, pieces, twice;
                Console(whole, Console::Mode::Plain).line(text);
                const auto halves = {std::string_view(text).substr(0, 5), std::string_view(text).substr(5)};
                Console(pieces, Console::Mode::Plain).line(halves);
                {
                    Console again(twice, Console::Mode::Plain);
                    const Console::Translated translated = Console::translate(halves);
                    again.line(translated);
                    again.line(translated);
                }
                EXPECT_EQ(whole.str(), cp437ToUtf8(text) + "\n") << "byte " << int(static_cast<unsigned char>(odd)) << " at " << at;
                EXPECT_EQ(pieces.str(), whole.str()) << "at " << at;
                EXPECT_EQ(twice.str(), whole.str() + whole.str()) << "at " << at;
            }
        }
    }
}

TEST(Console, TerminalModeColoursAndBlink) {
    std::ostringstream out;
    Console c(out, Console::Mode::Terminal);
    c.setColour(10);
    c.setColour(20);  // above 15: colour 4, blinking
    EXPECT_EQ(out.str(), "\x1b[0;92;40m\x1b[0;31;40;5m");
    std::ostringstream plain;
    Console noColour(plain, Console::Mode::Terminal, false);
    noColour.setColour(3);
    noColour.restartLine();
    EXPECT_EQ(plain.str(), "\r\x1b[K");
}

}  // namespace
}  // namespace qiv

namespace qiv {
namespace {

TEST(TextWriter, AppendingNoticesACtrlZAddedByAnotherWriterSinceTheLastAppend) {
    test::TempGameDir t;
    auto append = [&](GameDir& dir, const char* text) {
        TextWriter w = TextWriter(dir, "LOGNOW.TXT", dir.exists("LOGNOW.TXT") ? TextWriter::Mode::Append
                                                                              : TextWriter::Mode::Create);
        w.writeLine(text);
        w.close();
    };
    append(t.dir(), "one");
    append(t.dir(), "two");
    {
        GameDir other(t.path());  // VARN, say, with its own view of the file
        TextWriter w(other, "LOGNOW.TXT", TextWriter::Mode::Append);
        w.write("three\r\n\x1a");
        w.close();
    }
    append(t.dir(), "four");
    EXPECT_EQ(t.read("LOGNOW.TXT"), "one\r\ntwo\r\nthree\r\nfour\r\n");
}

}  // namespace
}  // namespace qiv
