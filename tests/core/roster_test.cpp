// The roster of a staged run: its view takes the records written when the
// roster closes, and must then hold and commit exactly what writing each
// record to the file as it comes gives.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "core/roster.hpp"
#include "tests/support/fixture.hpp"

namespace qiv {
namespace {

using test::TempGameDir;

// A record of the name, every other byte from `fill`.
PlayerRecord recordOf(char fill, std::string_view name) {
    PlayerRecord r;
    for (std::uint8_t& b : r.bytes()) b = static_cast<std::uint8_t>(fill);
    r.setName(name);
    return r;
}

// What the commit would write: per file its ranges, appended bytes and size.
std::string planWords(GameDir& dir) {
    std::string out;
    for (const CommitAction& a : dir.plan().actions) {
        out += a.name + ":";
        if (const Patch* p = std::get_if<Patch>(&a.change)) {
            for (const Range& r : p->ranges) out += " @" + std::to_string(r.offset) + "=" + r.bytes;
            out += " +" + p->appended + " size " + std::to_string(p->finalSize);
        } else {
            out += " not a patch";
        }
        out += "\n";
    }
    return out;
}

TEST(StagedRoster, TheViewTakesTheWrittenRecordsAsWrittenOneByOne) {
    struct Write {
        std::int32_t index;
        char fill;
    };
    struct Case {
        const char* what;
        std::vector<Write> writes;
        bool partialRecord;  // the file ends in 100 bytes of a record
    };
    const std::vector<Case> cases = {
        {"one record rewritten many times", {{2, 'a'}, {2, 'b'}, {2, 'c'}}, false},
        {"neighbours and a record apart", {{3, 'a'}, {1, 'b'}, {2, 'c'}, {5, 'd'}}, false},
        {"a record as it was", {{4, '4'}}, false},
        {"appended right at the end", {{6, 'a'}, {0, 'b'}}, false},
        {"appended after a gap", {{8, 'a'}, {7, 'b'}, {8, 'c'}}, false},
        {"appended over a partial record", {{6, 'a'}, {5, 'b'}}, true},
        {"appended after a gap past a partial record", {{7, 'a'}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempGameDir byRoster, byRecord;
        std::vector<PlayerRecord> before;
        for (char k = '0'; k < '6'; ++k) before.push_back(recordOf(k, std::string("P") + k));
        for (TempGameDir* t : {&byRoster, &byRecord}) {
            sample::writeRoster(t->dir(), before);
            if (c.partialRecord)
                sample::writeBytes(t->dir(), kRosterFile, t->read(kRosterFile) + std::string(100, 'p'));
        }

        GameDir run(byRoster.path(), GameDir::Writes::Staged);
        PlayerRoster roster;
        roster.open(run);
        for (const Write& w : c.writes) {
            const PlayerRecord r = w.fill == '4' ? before[4] : recordOf(w.fill, "new");
            roster.writeBack(r, w.index);
            PlayerRecord back;
            roster.readAt(w.index, back);
            EXPECT_EQ(back, r);  // the roster's copy holds it at once
        }
        roster.close();

        GameDir reference(byRecord.path(), GameDir::Writes::Staged);
        RecordFile f(reference, kRosterFile, PlayerRecord::kSize, RecordFile::Mode::ReadWrite);
        for (const Write& w : c.writes) {
            f.seek(w.index);
            f.write((w.fill == '4' ? before[4] : recordOf(w.fill, "new")).bytes());
        }
        f.close();

        EXPECT_EQ(readWholeFile(run, kRosterFile), readWholeFile(reference, kRosterFile));
        EXPECT_EQ(planWords(run), planWords(reference));
        run.commit();
        reference.commit();
        EXPECT_EQ(byRoster.read(kRosterFile), byRecord.read(kRosterFile));
    }
}

// A roster opened again reads what it wrote before it was closed.
TEST(StagedRoster, OpenedAgainReadsItsOwnWrites) {
    TempGameDir t;
    sample::writeRoster(t.dir(), {recordOf('0', "a"), recordOf('1', "b")});
    GameDir run(t.path(), GameDir::Writes::Staged);
    PlayerRoster roster;
    roster.open(run);
    roster.writeBack(recordOf('x', "changed"), 1);
    roster.writeBack(recordOf('y', "added"), 2);
    roster.open(run);
    EXPECT_EQ(roster.recordCount(), 3);
    PlayerRecord r;
    roster.readAt(1, r);
    EXPECT_EQ(r.name(), "changed");
    roster.readNext(r);
    EXPECT_EQ(r.name(), "added");
    roster.close();
    EXPECT_EQ(run.sizeOf(kRosterFile), 3 * PlayerRecord::kSize);
}

}  // namespace
}  // namespace qiv
