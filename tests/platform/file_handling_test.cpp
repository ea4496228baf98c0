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
#include "platform/os/console.hpp"
#include "platform/os/fault_injection.hpp"
#include "platform/formats/io_error.hpp"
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

// The run's own writes decide what the next append finds in the last block:
// a Ctrl-Z the run wrote there is dropped, one further back stays.
TEST(Appending, LooksForACtrlZTheRunWroteInTheLastBlockOnly) {
    const std::string text(300, 't');
    struct Case {
        const char* what;
        std::vector<std::string> writes;  // each goes into the file on its own
        std::string kept;                 // what stays of "old\r\n" and the writes
    };
    const std::vector<Case> cases = {
        {"marker ending a short write", {"new\x1a"}, "old\r\nnew"},
        {"marker in the last block of a long write", {text + "\x1a" + std::string(100, 'j')}, "old\r\n" + text},
        {"marker before the last block of a long write", {text + "\x1a" + std::string(128, 'j')},
         "old\r\n" + text + "\x1a" + std::string(128, 'j')},
        {"marker pushed out of the last block by a later write", {"new\x1a", std::string(128, 'j')},
         "old\r\nnew\x1a" + std::string(128, 'j')},
        {"marker still in the last block after a later write", {"new\x1a", std::string(127, 'j')}, "old\r\nnew"},
    };
    for (const GameDir::Writes writes : {GameDir::Writes::Staged, GameDir::Writes::Through}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            TempGameDir t;
            sample::writeBytes(t.dir(), "LOGNOW.TXT", "old\r\n");
            GameDir run(t.path(), writes);
            TextWriter w = openForAppend(run, "LOGNOW.TXT");
            for (const std::string& piece : c.writes) {
                w.write(piece);
                w.flush();
            }
            w.close();
            append(run, "LOGNOW.TXT", "one");
            if (run.isStaged()) run.commit();
            EXPECT_EQ(onDisk(t, "LOGNOW.TXT"), c.kept + "one\r\n");
        }
    }
}

// Writers open at once each keep their own text, however long its lines,
// and a writer opened after another has closed starts with nothing gathered.
TEST(Writers, OpenAtOnceEachKeepTheirOwnText) {
    TempGameDir t;
    GameDir run(t.path(), GameDir::Writes::Staged);
    const std::string longLine(1000, 'L');
    {
        TextWriter a = openForAppend(run, "MAIL1.DAT");
        TextWriter b = openForAppend(run, "MAIL2.DAT");
        a.writeLine("a1");
        b.writeLine({"b1 ", longLine});
        TextWriter moved = std::move(a);
        moved.write("a2");
        b.close();
        TextWriter c = openForAppend(run, "MAIL3.DAT");
        c.writeLine("c1");
        moved.writeLine();
        c.close();
        moved.close();
    }
    run.commit();
    EXPECT_EQ(onDisk(t, "MAIL1.DAT"), "a1\r\na2\r\n");
    EXPECT_EQ(onDisk(t, "MAIL2.DAT"), "b1 " + longLine + "\r\n");
    EXPECT_EQ(onDisk(t, "MAIL3.DAT"), "c1\r\n");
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
