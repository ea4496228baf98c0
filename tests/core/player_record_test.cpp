/*
 * Pins the binary layout of player and monster records and the rules for reading them. Setters are
 * checked against raw bytes, so a moved field or a changed byte order fails even when getter and
 * setter still agree with each other. Names, kinds and the printed form are then checked through
 * the functions that read those bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/monster_record.hpp"
#include "core/player_record.hpp"
#include "tests/support/expectations.hpp"

namespace qiv {
namespace {

// The lowest byte comes first: gold 0x01020304 puts 04 at 109 and 01 at 112, and spouse -2, which
// is 0xFFFE, gives FE and then FF.
TEST(PlayerRecord, FieldsSitAtTheirOffsetsLittleEndian) {
    PlayerRecord r;
    r.setGold(0x01020304);
    r.setSpouse(-2);
    r.setExperience(-1);
    r.setLevel(0x1234);
    EXPECT_EQ(r.bytes()[109], 0x04);
    EXPECT_EQ(r.bytes()[112], 0x01);
    EXPECT_EQ(r.bytes()[221], 0xFE);
    EXPECT_EQ(r.bytes()[222], 0xFF);
    EXPECT_EQ(r.bytes()[158], 0xFF);
    EXPECT_EQ(r.bytes()[127], 0x34);
    EXPECT_EQ(r.bytes()[128], 0x12);
    r.setCharm(40000);  // 16-bit fields wrap
    EXPECT_EQ(r.charm(), -25536);
}

TEST(PlayerRecord, CountedStringsKeepTheBytesPastTheirLength) {
    PlayerRecord r;
    for (auto& b : r.bytes()) b = 0xEE;
    r.setName("Fiona");
    EXPECT_EQ(r.bytes()[0], 5);
    EXPECT_EQ(r.bytes()[6], 0xEE);  // past the length: untouched
    r.setName("A name far longer than twenty characters");
    EXPECT_EQ(r.name(), "A name far longer th");
    // Written straight into the record, since setName cuts to 20 and can't produce such a length.
    // Without the limit, name() would read on into the fields that follow.
    r.bytes()[0] = 200;  // a length byte above the capacity reads as the capacity
    EXPECT_EQ(r.name().size(), 20u);
    EXPECT_EQ(r.bytes()[74], 0xEE);  // reserved74 survives every assignment
}

// NPC and KINGNPC are matched as prefixes in capitals, so "KINGNPC2" is a king but never also an
// NPC. A free slot needs the whole name to be X, in either case: "X " and "Xavier" are ordinary
// players.
TEST(PlayerRecord, KindsByRealName) {
    struct Case {
        const char* realName;
        bool npc, king, free;
    };
    const Case cases[] = {
        {"NPC", true, false, false},        {"NPC and more", true, false, false}, {"npc", false, false, false},
        {"Npc", false, false, false},       {"KINGNPC", false, true, false},      {"KINGNPC2", false, true, false},
        {"X", false, false, true},          {"x", false, false, true},            {"X ", false, false, false},
        {"Xavier", false, false, false},    {"", false, false, false},
    };
    for (const Case& c : cases) {
        PlayerRecord r;
        r.setRealName(c.realName);
        EXPECT_EQ(isNpc(r), c.npc) << c.realName;
        EXPECT_EQ(isKingNpc(r), c.king) << c.realName;
        EXPECT_EQ(isDeletedSlot(r), c.free) << c.realName;
    }
}

// A failing comparison of records prints each field by name.
TEST(PlayerRecord, PrintsEveryFieldByName) {
    PlayerRecord r;
    r.setName("Grimble");
    r.setGold(-77);
    const std::string shown = ::testing::PrintToString(r);
    EXPECT_NE(shown.find("\n  name: \"Grimble\"\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\n  gold: -77\n"), std::string::npos) << shown;
    // One line break per field and one more, so a field missing from the printout is noticed.
    EXPECT_EQ(static_cast<std::size_t>(std::count(shown.begin(), shown.end(), '\n')), kPlayerFields.size() + 1);
    MonsterRecord m;
    m.setMonsterName("Troll");
    EXPECT_NE(::testing::PrintToString(m).find("\n  monsterName: \"Troll\"\n"), std::string::npos);
}

TEST(MonsterRecord, FieldsSitAtTheirOffsets) {
    MonsterRecord m;
    m.setMonsterText("ambush");
    m.setMonsterHitPoints(7);
    // Byte 138 is the text's length byte, 6 for "ambush".
    EXPECT_EQ(m.bytes()[138], 6);
    EXPECT_EQ(m.bytes()[134], 7);
    EXPECT_EQ(MonsterRecord::kSize, 239u);
}

}  // namespace
}  // namespace qiv
