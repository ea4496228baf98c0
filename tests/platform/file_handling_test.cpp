// How the platform layer reads and writes behind the run's back: the last
// block that appending looks at, handles kept open between messages, writes
// that wait for the next thing anybody could see, and small files read once.
// Whatever the mechanism, every file and every failure must be what an
// immediate open, write and close would give.
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/text_formats.hpp"
#include "platform/console.hpp"
#include "platform/fault_injection.hpp"
#include "platform/io_error.hpp"
#include "tests/support/fixture.hpp"

namespace qiv {
namespace {

using test::TempGameDir;

// The file as the disk holds it, read past the platform layer.
std::string onDisk(const TempGameDir& t, const std::string& name) {
    std::ifstream in(t.path() + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void append(GameDir& dir, const std::string& name, const std::string& line) {
    TextWriter w = openForAppend(dir, name);
    w.writeLine(line);
    w.close();
}

TEST(Appending, LooksForACtrlZInTheFilesLastBlockOnlyAsDosDoes) {
    const std::string text(300, 't');
    struct Case {
        const char* what;
        std::string before;
        std::string kept;  // what stays of `before`
    };
    const std::vector<Case> cases = {
        {"end marker", "old\r\n\x1a", "old\r\n"},
        {"marker and junk", text + "\x1a" + std::string(100, 'j'), text},
        {"first byte of the last block", text + "\x1a" + std::string(127, 'j'), text},
        // Further back than DOS looks: the marker stays, and so does everything after it.
        {"before the last block", text + "\x1a" + std::string(128, 'j'), text + "\x1a" + std::string(128, 'j')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempGameDir t;
        sample::writeBytes(t.dir(), "LOGNOW.TXT", c.before);
        GameDir run(t.path());
        append(run, "LOGNOW.TXT", "one");
        append(run, "LOGNOW.TXT", "two");  // through the handle kept from the first
        EXPECT_EQ(onDisk(t, "LOGNOW.TXT"), c.kept + "one\r\ntwo\r\n");
    }
}

TEST(KeptHandles, AFileDeletedOrReplacedBehindTheRunsBackIsOpenedAfresh) {
    TempGameDir t;
    GameDir run(t.path());
    append(run, "MAIL1.DAT", "first");
    GameDir other(t.path());  // VARN, say, in the same directory
    other.remove("MAIL1.DAT");
    EXPECT_FALSE(run.exists("MAIL1.DAT"));
    append(run, "MAIL1.DAT", "second");
    EXPECT_EQ(onDisk(t, "MAIL1.DAT"), "second\r\n");

    sample::writeText(other, "MAIL1.NEW", {"replaced"});
    other.rename("MAIL1.NEW", "MAIL1.DAT");
    append(run, "MAIL1.DAT", "third");
    EXPECT_EQ(onDisk(t, "MAIL1.DAT"), "replaced\r\nthird\r\n");
}

TEST(WaitingWrites, AreOnDiskBeforeTheNextOperationAnybodyCouldSee) {
    TempGameDir t;
    std::ostringstream out;
    Console console(out, Console::Mode::Plain);
    const std::string line(200, 'm');  // more than the 128 bytes a text buffer holds

    TextWriter mail(t.dir(), "MAIL1.DAT", TextWriter::Mode::Create);
    mail.writeLine(line);
    console.line("a console line");
    EXPECT_EQ(onDisk(t, "MAIL1.DAT"), line + "\r\n");
    mail.writeLine(line);
    EXPECT_FALSE(t.exists("PLAYER.DAT"));  // a file operation of any kind
    EXPECT_EQ(onDisk(t, "MAIL1.DAT"), line + "\r\n" + line + "\r\n");
    mail.writeLine("short");  // not full: stays in the buffer as it always has
    console.line("another");
    EXPECT_EQ(onDisk(t, "MAIL1.DAT"), line + "\r\n" + line + "\r\n");
    mail.close();

    RecordFile records(t.dir(), "R.DAT", 4, RecordFile::Mode::Create);
    const std::uint8_t a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
    records.write(a);
    records.write(b);
    std::uint8_t back[4];
    records.seek(0);
    records.read(back);  // reading what the file holds shows nothing outside
    EXPECT_EQ(readWholeFile(t.dir(), "R.DAT"), std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
    records.close();
}

TEST(WaitingWrites, AFailedWriteStopsTheRunBeforeAnythingElseShows) {
    struct Case {
        const char* what;
        bool records;
    };
    for (const Case c : {Case{"a full text buffer", false}, Case{"a record", true}}) {
        SCOPED_TRACE(c.what);
        TempGameDir t;
        std::ostringstream out;
        Console console(out, Console::Mode::Plain);
        TextWriter mail(t.dir(), "MAIL1.DAT", TextWriter::Mode::Create);
        RecordFile records(t.dir(), "R.DAT", 4, RecordFile::Mode::Create);
        fault::arm({1, dos::kWriteFault, false});  // the next write fails
        if (c.records) {
            const std::uint8_t r[4] = {1, 2, 3, 4};
            records.write(r);
        } else {
            mail.writeLine(std::string(200, 'm'));
            mail.writeLine("after it, the run went on gathering");
        }
        const ::testing::AssertionResult failed =
            test::failsWithDos(dos::kWriteFault, [&] { console.line("the next line of the run"); });
        fault::disarm();
        EXPECT_TRUE(failed);
        EXPECT_EQ(out.str(), "");
        mail.close();
        records.close();
        EXPECT_EQ(onDisk(t, "MAIL1.DAT"), "");  // the run stopped at the write
        EXPECT_EQ(onDisk(t, "R.DAT"), "");
    }
}

TEST(ReadFiles, AFileChangedSinceTheRunReadItIsReadAgain) {
    TempGameDir t;
    GameDir run(t.path());
    auto firstLine = [&] {
        TextReader r(run, "MARRAGE.DAT");
        std::string l = r.readLine();
        r.close();
        return l;
    };
    sample::writeText(run, "MARRAGE.DAT", {"7"});
    EXPECT_EQ(firstLine(), "7");
    EXPECT_EQ(firstLine(), "7");
    GameDir other(t.path());
    sample::writeText(other, "MARRAGE.DAT", {"12"});
    EXPECT_EQ(firstLine(), "12");
    sample::writeText(run, "MARRAGE.DAT", {"3"});
    EXPECT_EQ(firstLine(), "3");
    other.remove("MARRAGE.DAT");
    EXPECT_FALSE(run.exists("MARRAGE.DAT"));
    EXPECT_TRUE(test::failsWithDos(dos::kFileNotFound, [&] { firstLine(); }));
}

}  // namespace
}  // namespace qiv
