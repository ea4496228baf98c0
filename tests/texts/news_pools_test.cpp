/*
 * Checks the stop-press headlines and the bar remarks for content, length and allowed codes. Both
 * pools go through the same well-formedness check with their own length limits, and tables tie
 * chosen texts to their entry numbers. Most other tests use numbersWhere, which turns a condition
 * into the list of entries that meet it, so a test can say exactly where names, numbers, line
 * breaks or colours occur. Entry numbers count from 1, and entry() converts them to indexes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/texts/builtin_pools.hpp"

namespace {

using qiv::pools::barRemarks;
using qiv::pools::stopPressHeadlines;

using Pool = qiv::pools::PoolView;

// The two placeholders an entry may contain. They count as absent when a length is measured, and
// braces outside them are rejected.
constexpr std::string_view kName = "{name}";
constexpr std::string_view kNumber = "{number}";

// Entry k (numbered from 1) of a pool.
std::string_view entry(const Pool& pool, std::size_t k) { return pool.at(k - 1); }

// Numbers of the entries for which pred holds.
template <typename Pred>
std::vector<std::size_t> numbersWhere(const Pool& pool, Pred pred) {
    // The numbers come out in ascending order, so a result can be compared directly with a sorted
    // list.
    std::vector<std::size_t> out;
    for (std::size_t k = 1; k <= pool.size(); ++k) {
        if (pred(entry(pool, k))) out.push_back(k);
    }
    return out;
}

bool holds(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

std::size_t countOf(std::string_view text, std::string_view part) {
    std::size_t n = 0;
    // Moving on by one character is enough: neither placeholder can overlap itself, so each
    // occurrence counts once.
    for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Length as stored, with every placeholder counted as absent.
std::size_t storedLength(std::string_view text) {
    // "{name} bows to no-one." has 22 characters and counts as 16. Colour codes and '\r' are not
    // deducted.
    return text.size() - countOf(text, kName) * kName.size() - countOf(text, kNumber) * kNumber.size();
}

using Fixed = std::vector<std::pair<std::size_t, std::string_view>>;

void expectFixed(const Pool& pool, const Fixed& table) {
    for (const auto& [k, text] : table) {
        // entry() uses at(), so a number beyond the end of the pool throws and fails the test
        // instead of reading outside it.
        EXPECT_EQ(entry(pool, k), text) << "entry " << k;
    }
}

void expectWellFormed(const Pool& pool, std::size_t maxLength) {
    std::set<std::string_view> seen;
    for (std::size_t k = 1; k <= pool.size(); ++k) {
        const std::string_view text = entry(pool, k);
        EXPECT_FALSE(text.empty()) << "entry " << k;
        EXPECT_LE(storedLength(text), maxLength) << "entry " << k << ": " << text;
        // Compares exact texts, so two entries that differ in case or punctuation are accepted as
        // distinct.
        EXPECT_TRUE(seen.insert(text).second) << "entry " << k << " repeats: " << text;
        EXPECT_EQ(text.find('\n'), std::string_view::npos) << "entry " << k;

        // Removes both placeholders from a copy, so that the brace check sees just what lies
        // outside them.
        std::string rest(text);
        for (const std::string_view ph : {kName, kNumber}) {
            for (auto at = rest.find(ph); at != std::string::npos; at = rest.find(ph)) rest.erase(at, ph.size());
        }
        EXPECT_EQ(rest.find_first_of("{}"), std::string::npos) << "stray brace in entry " << k;

        for (std::size_t i = 0; i < text.size(); ++i) {
            // Unsigned, so that bytes from 0x80 up compare as large values whatever the sign of
            // char.
            const auto c = static_cast<unsigned char>(text[i]);
            // '\r' is the one control character let through; some headlines use it to break the
            // line.
            EXPECT_TRUE(c < 0x80 && (c >= 0x20 || c == '\r')) << "entry " << k << " byte " << i;
            if (c == '`') {
                // A backtick must start a colour or flash code, never a mail command.
                ASSERT_LT(i + 1, text.size()) << "trailing backtick in entry " << k;
                // The opening parenthesis is not among these codes, so "`(" fails in both news
                // pools.
                constexpr std::string_view kCodes = "1234567890!@#%)";
                EXPECT_TRUE(holds(kCodes, text.substr(i + 1, 1))) << "entry " << k << ": " << text;
            }
        }
    }
}

TEST(StopPressPool, FixedHeadlinesAtTheirNumbers) {
    // Texts are compared whole, with colour codes, placeholders and '\r'. An entry inserted near
    // the front would push the later ones off their numbers.
    expectFixed(stopPressHeadlines,
                {
                    {1, "The `5Dragon`2 flew over the town today. Terror prevails."},
                    {23, "Earthquake reveals buried treasure. No other damage."},
                    {40, "`5{name}`2 accused of witchcraft by superstitious townsfolk."},
                    {41, "`5{name}`2 has made many enemies......"},
                    {44, "Popular opinion states `5{name}`2 is afraid of the `5Dragon`2."},
                    {48, "Hopes ran high today when it was rumoured that `5{name}`2\r had slain the `5Dragon`2."},
                    {52, "`5{name} voted least likely to succeed!"},
                    {55, "A plot to murder `5{name}`2 is thwarted."},
                    {58, "`5{name}`2: My life. Exclusive in tomorrow's news!"},
                    {72, "`5{name}`2 wins our \"Visit the `5Dragon`2\" contest- \rand refuses the prize!"},
                    {78, "Another quiet day today. Only `0{number}`2 children went missing."},
                    {82, "`5{name}`2 accused of petty thievery!"},
                    {93, "`5{name}`2 under suspicion of robbing the `0Bank`2..."},
                    {102, "Does anyone actually read this?"},
                    {109, "`5{name}`2 tipped to marry `0Horse`2!!"},
                    {115, "`)This is a flashing headline!"},
                    {131, "`5{name} in Scandal of some sort or other!"},
                    {150, "Land value plummets as the terror continues."},
                });
}

TEST(StopPressPool, QuarrelHeadlinesEndOnTheNamedPlayer) {
    for (const std::size_t k : {42u, 51u}) {
        const std::string_view text = entry(stopPressHeadlines, k);
        constexpr std::string_view kEnd = "`5{name}`2!";
        // Must come first: with a shorter text the subtraction below would wrap around to a huge
        // offset. Being strictly longer also means that something stands before the closing name.
        ASSERT_GT(text.size(), kEnd.size()) << "entry " << k;
        EXPECT_EQ(text.substr(text.size() - kEnd.size()), kEnd) << "entry " << k;
        EXPECT_EQ(text.substr(0, 2), "`5") << "entry " << k << " opens on its own character";
        // Together with the ending checked above, a count of one means the name occurs nowhere
        // else in the headline.
        EXPECT_EQ(countOf(text, kName), 1u) << "entry " << k;
    }
}

TEST(StopPressPool, PlaceholdersAndLineBreaksOnlyWhereExpected) {
    // The complete list, so a headline that gains a name fails just like one that loses it.
    const std::vector<std::size_t> named{40, 41, 42, 44, 48, 51, 52, 55, 58, 72, 82, 93, 109, 131};
    EXPECT_EQ(numbersWhere(stopPressHeadlines, [](auto t) { return holds(t, kName); }), named);
    EXPECT_EQ(numbersWhere(stopPressHeadlines, [](auto t) { return holds(t, kNumber); }),
              std::vector<std::size_t>{78});
    // The same two headlines appear with their '\r' in the table of fixed entries, so moving a
    // break means changing both places.
    EXPECT_EQ(numbersWhere(stopPressHeadlines, [](auto t) { return holds(t, "\r"); }),
              (std::vector<std::size_t>{48, 72}));
}

TEST(StopPressPool, ExactlyThreeHeadlinesFlash) {
    const auto flashing = numbersWhere(stopPressHeadlines, [](auto t) { return holds(t, "`)"); });
    EXPECT_EQ(flashing.size(), 3u);
    // Just entry 115 is tied to a number; the other two flashing headlines may stand anywhere.
    EXPECT_NE(std::find(flashing.begin(), flashing.end(), 115u), flashing.end());
}

// The limit of 86 takes in colour codes and '\r', but not placeholders.
TEST(StopPressPool, EntriesAreWellFormed) { expectWellFormed(stopPressHeadlines, 86); }

TEST(BarRemarkPool, FixedRemarksAtTheirNumbers) {
    expectFixed(barRemarks, {
                                {1, "That can't be true!"},
                                {28, "Hi.. my name is {name}.. how are you?"},
                                {34, "My name's {name}... can I buy you a drink?"},
                                {64, "{name} bows to no-one."},
                                {150, "I'm thinking of changing my name.."},
                            });
    // These two remarks must be in the pool, at no particular number.
    for (const std::string_view text : {"Do you come here often?", "Slaying the Dragon sounds like hard work..."}) {
        EXPECT_NE(std::find(barRemarks.begin(), barRemarks.end(), text), barRemarks.end()) << text;
    }
}

TEST(BarRemarkPool, OnlyTheIntroductionsHoldAName) {
    // These three are also in the table of fixed remarks, so their wording and their places are
    // both held.
    EXPECT_EQ(numbersWhere(barRemarks, [](auto t) { return holds(t, kName); }),
              (std::vector<std::size_t>{28, 34, 64}));
    EXPECT_TRUE(numbersWhere(barRemarks, [](auto t) { return holds(t, kNumber); }).empty());
    EXPECT_TRUE(numbersWhere(barRemarks, [](auto t) { return holds(t, "\r"); }).empty());
}

TEST(BarRemarkPool, OneShoutedLineAndNoOtherColour) {
    const auto coloured = numbersWhere(barRemarks, [](auto t) { return holds(t, "`"); });
    // An ASSERT, because front() on an empty list is undefined.
    ASSERT_EQ(coloured.size(), 1u);
    const std::string_view shout = entry(barRemarks, coloured.front());
    EXPECT_EQ(shout.substr(0, 2), "`4");
    // The one backtick is that of the opening "`4", so the remark holds no code that changes the
    // colour back.
    EXPECT_EQ(countOf(shout, "`"), 1u) << shout;
}

// Remarks get a tighter limit than headlines, 62 against 86, measured in the same way.
TEST(BarRemarkPool, EntriesAreWellFormed) { expectWellFormed(barRemarks, 62); }

}  // namespace
