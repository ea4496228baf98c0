// How the mail intake reads a line of a mailbox: its kind, and the argument
// of a mail code.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_formats.hpp"

namespace qiv {
namespace {

// A separator counts only as the whole line: one blank added or the first character missing makes
// it plain. A code counts wherever it stands, but only in its exact case, so "`b5" is a command
// and "`g1" is not. Colour codes such as "`0" and "`4" leave a line plain.
TEST(MailLines, CodesAnywhereMakeACommandLineAndSeparatorsMustMatchExactly) {
    struct Case {
        std::string line;
        MailLineKind kind;
    };
    const std::vector<Case> cases = {
        {"`G100", MailLineKind::Command},
        {"Hello `G100", MailLineKind::Command},
        {"`-007", MailLineKind::Command},
        {"a`;b", MailLineKind::Command},
        {"`$", MailLineKind::Command},             // yellow in a name, a marriage in mail
        {"`b5", MailLineKind::Command},
        {"`g1 `p1 `e1 `k `B1", MailLineKind::Plain},  // codes are case-sensitive
        {"`0Hello `4there`%", MailLineKind::Plain},
        {"``", MailLineKind::Plain},
        {"`", MailLineKind::Plain},
        {"", MailLineKind::Plain},
        {std::string(kReplyRule), MailLineKind::Plain},
        {std::string(kNewsSeparator), MailLineKind::Plain},
        {std::string(kMailSeparator), MailLineKind::Separator},
        {std::string(kMailSeparatorAlt), MailLineKind::Separator},
        {std::string(kMailSeparator) + " ", MailLineKind::Plain},
        {std::string(kMailSeparator).substr(1), MailLineKind::Plain},
    };
    for (const Case& c : cases) EXPECT_EQ(classifyMailLine(c.line), c.kind) << c.line;
}

// When a line holds several codes, the one listed first in the table wins, not the one written
// first. "`-`T" gives gesture 4, so `T sits at 4; "`T1`P1" gives 0, which must then be `P although
// it comes later in the line. "``b" still holds `b, since the second backtick may start a code of
// its own.
TEST(MailLines, TheCountedCodeAndTheGestureALineAnswersGoByTheirTablesNotByTheLine) {
    struct Case {
        std::string line;
        std::string_view counted;  // empty: none
        std::size_t gesture;       // where in kRomanceCodes, or npos
    };
    constexpr std::size_t none = std::string_view::npos;
    const std::vector<Case> cases = {
        {"`V5`b3", "`b", none},        {"`-001 `E5", "`E", none},  {"`;`:`,`D`M`+`K", "`K", none},
        {"`}`{", "`{", none},          {"`T1`P1", "", 0},          {"`Y`U`I", "", 1},
        {"`T `G1 `Y", "`G", 3},        {"``b", "`b", none},        {"x`", "", none},
        {"`0Hello `4there", "", none}, {"`-`T", "`-", 4},          {"", "", none},
    };
    for (const Case& c : cases) {
        const CodesInLine codes(c.line);
        EXPECT_EQ(codes.firstCounted(), c.counted) << c.line;
        EXPECT_EQ(codes.firstGesture(), c.gesture) << c.line;
    }
}

// The number must fit a signed 32-bit integer and then keeps its low 16 bits: 40000 - 65536 gives
// -25536, and 999999 - 15 * 65536 gives 16959. So 2147483648 is refused, while -2147483648 is
// accepted and becomes 0. Only spaces before the sign are skipped; one after the sign or the
// digits makes the argument invalid.
TEST(MailLines, ArgumentsAreBlanksSignAndDecimalOrHexKeptTo16Bits) {
    struct Case {
        const char* text;
        bool ok;
        std::int16_t value;
    };
    const std::vector<Case> cases = {
        {"100", true, 100},         {"   100", true, 100},    {"+7", true, 7},
        {"-50", true, -50},         {"$ff", true, 255},       {"-$10", true, -16},
        {"$FFFFFF", true, -1},      {"40000", true, -25536},  {"999999", true, 16959},
        {"-2147483648", true, 0},   {"007", true, 7},         {"100 ", false, 0},
        {"100a", false, 0},         {"1e5", false, 0},        {"+", false, 0},
        {"", false, 0},             {"   ", false, 0},        {"$", false, 0},
        {"\t5", false, 0},          {"2147483648", false, 0}, {"$100000000", false, 0},
        {"- 5", false, 0},
    };
    for (const Case& c : cases) {
        // Starts at a value that no case expects, so a parser that reports success without storing
        // a result fails. After a refusal the value is not checked.
        std::int16_t v = 12345;
        EXPECT_EQ(parseMailArgument(c.text, v), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(v, c.value) << '"' << c.text << '"';
        }
    }
    EXPECT_FALSE(hasNonBlank(""));
    EXPECT_FALSE(hasNonBlank("    "));
    EXPECT_TRUE(hasNonBlank("   x"));
    // A tab is not a blank here, which agrees with "\t5" being refused as an argument above.
    EXPECT_TRUE(hasNonBlank("\t"));
}

}  // namespace
}  // namespace qiv
