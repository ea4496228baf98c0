// Colour codes, mail codes, mailboxes and the news log: the texts VARN and
// this system exchange through the game directory.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.hpp"

namespace qiv {

// A colour code is a backtick and one character.
struct ColourCode {
    char code;
    int colour;
};
inline constexpr std::array<ColourCode, 15> kColourCodes{{
    {'1', 1}, {'2', 2}, {'3', 3}, {'4', 4}, {'5', 5}, {'6', 6}, {'7', 7}, {'8', 8},
    {'9', 9}, {'0', 10}, {'!', 11}, {'@', 12}, {'#', 13}, {'$', 14}, {'%', 15},
}};
// Colour number of a code character, or -1.
int colourOfCode(char code);

// The twenty mail command codes (backtick + character), in table order.
inline constexpr std::array<std::string_view, 20> kMailCodes{
    "`G", "`b", "`E", "`V", "`$", "`{", "`}", "`+", "`K", "`M",
    "`D", "`,", "`:", "`;", "`P", "`U", "`I", "`Y", "`T", "`-",
};

inline constexpr std::string_view kMailSeparator =
    "`0-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-`2";
inline constexpr std::string_view kMailSeparatorAlt =
    "`2-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-`2";
inline constexpr std::string_view kReplyRule = "`2-=-=-=-=-=-=-=-=-=-=--=-=-=-=-=-=-=-=-=-=-=-=-=--=-=-=-=-=-=-";
inline constexpr std::string_view kBreakLine = "``";
inline constexpr std::string_view kNewsSeparator = "`.                                `2-`0=`2-`0=`2-`0=`2-";
inline constexpr const char* kNewsFile = "LOGNOW.TXT";

// "MAIL" + index in decimal + ".DAT".
std::string mailboxName(std::int32_t index);
// "`-" + index, zero-filled to three digits.
std::string senderLineText(std::int32_t index);

// The appending rule: created empty when absent, opened for appending otherwise.
TextWriter openForAppend(const GameDir& dir, const std::string& name);
// An empty line, "  `0" + sender + "`2 sent you this...", the mail separator.
void writeMailHeader(TextWriter& mailbox, std::string_view senderName);
void writeNewsSeparator(TextWriter& news);

}  // namespace qiv
