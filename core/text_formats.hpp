// Colour codes, mail codes, mailboxes and the news log: the texts VARN and
// this system exchange through the game directory.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/files.hpp"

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

// The codes that change the record of the NPC that reads them, in the order
// the mail intake looks for them: only the first one a line holds is applied.
inline constexpr std::array<std::string_view, 15> kCountedCodes{
    "`b", "`G", "`$", "`{", "`}", "`K", "`+", "`M", "`D", "`,", "`:", "`;", "`E", "`V", "`-",
};
// The romantic gestures an NPC answers.
inline constexpr std::array<std::string_view, 5> kRomanceCodes{"`P", "`I", "`U", "`Y", "`T"};

// Together they are the twenty mail codes, each once.
consteval bool splitsTheMailCodes() {
    std::size_t found = 0;
    for (std::string_view code : kMailCodes) {
        for (std::string_view c : kCountedCodes) found += c == code;
        for (std::string_view c : kRomanceCodes) found += c == code;
    }
    return found == kMailCodes.size() && kCountedCodes.size() + kRomanceCodes.size() == kMailCodes.size();
}
static_assert(splitsTheMailCodes(), "the counted and the romance codes are the twenty mail codes");

inline constexpr std::string_view kMailSeparator =
    "`0-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-`2";
inline constexpr std::string_view kMailSeparatorAlt =
    "`2-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-`2";
inline constexpr std::string_view kReplyRule = "`2-=-=-=-=-=-=-=-=-=-=--=-=-=-=-=-=-=-=-=-=-=-=-=--=-=-=-=-=-=-";
inline constexpr std::string_view kBreakLine = "``";
inline constexpr std::string_view kNewsSeparator = "`.                                `2-`0=`2-`0=`2-`0=`2-";
inline constexpr const char* kNewsFile = "LOGNOW.TXT";

// A number in decimal, held in place: the amounts an answer names cost no
// string of their own.
class Decimal {
public:
    explicit Decimal(std::int32_t value)
        : size_(static_cast<std::uint8_t>(std::to_chars(digits_, digits_ + sizeof digits_, value).ptr - digits_)) {}
    operator std::string_view() const { return {digits_, size_}; }

private:
    char digits_[11];  // "-2147483648"
    std::uint8_t size_;
};

// "MAIL" + index in decimal + ".DAT".
std::string mailboxName(std::int32_t index);
// "`-" + index, zero-filled to three digits.
std::string senderLineText(std::int32_t index);

// How a line of a mailbox reads.
enum class MailLineKind {
    Plain,      // letter text, kept in the quote buffer
    Separator,  // one of the two mail separators, exactly
    Command,    // holds one of the twenty mail codes anywhere
};
MailLineKind classifyMailLine(std::string_view line);

// Of each code character: where it stands among the counted codes and among
// the gestures (kNoRank where it is none).
inline constexpr std::uint8_t kNoRank = 0xFF;
struct CodeRank {
    std::uint8_t counted = kNoRank, gesture = kNoRank;
};
consteval std::array<CodeRank, 256> codeRanks() {
    std::array<CodeRank, 256> r{};
    for (std::size_t k = 0; k < kCountedCodes.size(); ++k) r[static_cast<unsigned char>(kCountedCodes[k][1])].counted = static_cast<std::uint8_t>(k);
    for (std::size_t k = 0; k < kRomanceCodes.size(); ++k) r[static_cast<unsigned char>(kRomanceCodes[k][1])].gesture = static_cast<std::uint8_t>(k);
    return r;
}
inline constexpr std::array<CodeRank, 256> kCodeRanks = codeRanks();

// Which two-character codes ("`" and one character) a line holds anywhere,
// found in one pass over its backticks, with the counted code and the
// gesture it holds that come first in kCountedCodes and kRomanceCodes.
class CodesInLine {
public:
    explicit CodesInLine(std::string_view line) {
        for (std::size_t i = line.find('`'); i != std::string_view::npos && i + 1 < line.size(); i = line.find('`', i + 1)) {
            const auto c = static_cast<unsigned char>(line[i + 1]);
            add(bits_, c);
            counted_ = std::min(counted_, kCodeRanks[c].counted);
            gesture_ = std::min(gesture_, kCodeRanks[c].gesture);
        }
    }
    bool has(std::string_view code) const {
        const auto c = static_cast<unsigned char>(code[1]);
        return (bits_[c / 64] >> (c % 64) & 1) != 0;
    }
    // A set of codes, one bit for each code character.
    using Set = std::array<std::uint64_t, 4>;
    template <std::size_t N>
    static constexpr Set setOf(const std::array<std::string_view, N>& codes) {
        Set set{};
        for (std::string_view code : codes) add(set, static_cast<unsigned char>(code[1]));
        return set;
    }
    // Whether any code of `set` is among them.
    bool hasAny(const Set& set) const {
        return ((bits_[0] & set[0]) | (bits_[1] & set[1]) | (bits_[2] & set[2]) | (bits_[3] & set[3])) != 0;
    }
    // The counted code that comes first in kCountedCodes, or an empty view.
    std::string_view firstCounted() const { return counted_ < kCountedCodes.size() ? kCountedCodes[counted_] : std::string_view(); }
    // Where the gesture that comes first stands in kRomanceCodes, or npos.
    std::size_t firstGesture() const { return gesture_ < kRomanceCodes.size() ? gesture_ : std::string_view::npos; }

private:
    static constexpr void add(Set& set, unsigned char c) { set[c / 64] |= std::uint64_t{1} << (c % 64); }
    Set bits_{};
    std::uint8_t counted_ = kNoRank;
    std::uint8_t gesture_ = kNoRank;
};
inline constexpr CodesInLine::Set kMailCodeSet = CodesInLine::setOf(kMailCodes);
// The same for a line whose codes are already known.
inline MailLineKind classifyMailLine(std::string_view line, const CodesInLine& codes) {
    if (codes.hasAny(kMailCodeSet)) return MailLineKind::Command;
    if (line == kMailSeparator || line == kMailSeparatorAlt) return MailLineKind::Separator;
    return MailLineKind::Plain;
}

bool hasNonBlank(std::string_view line);
// Parses the argument text of a mail line (its first two characters already
// removed): blanks, sign, decimal or "$" hex, nothing after, 32-bit; then its
// low 16 bits as a signed value.
bool parseMailArgument(std::string_view text, std::int16_t& value);

// The appending rule: created empty when absent, opened for appending otherwise.
TextWriter openForAppend(GameDir& dir, const std::string& name);
// The writers a night appends its answers through: a mailbox answered into
// many times, and the news, are opened for appending once, at their first
// use, and written through the one writer until close(). A use ends with the
// writer's flush(): the view then holds all of it, for the readers of the
// file and for whatever else appends to it meanwhile (each use starts as an
// append would, after them).
class AppendingWriters {
public:
    explicit AppendingWriters(GameDir& dir) : dir_(dir) {}
    AppendingWriters(const AppendingWriters&) = delete;
    AppendingWriters& operator=(const AppendingWriters&) = delete;

    TextWriter& mailbox(std::int32_t index);
    TextWriter& news();
    void close();

private:
    TextWriter& opened(TextWriter& writer, const std::string& name);

    GameDir& dir_;
    std::vector<TextWriter> mailboxes_;  // by player index
    TextWriter news_;
};

// An empty line, "  `0" + sender + "`2 sent you this...", the mail separator.
void writeMailHeader(TextWriter& mailbox, std::string_view senderName);
void writeNewsSeparator(TextWriter& news);
// One news entry appended to LOGNOW.TXT: the lines as given, each ended
// (the caller gives kNewsSeparator as the last line where one is due).
void appendNewsEntry(GameDir& dir, std::initializer_list<std::string_view> lines);

}  // namespace qiv
