// Name pieces and courtship lines: the shape of every entry, the mix of
// kinds in the middle pieces, and the lines the game relies on.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tests/texts/builtin_pools.hpp"

namespace {

using qiv::pools::femaleFirstNames;
using qiv::pools::femaleMiddlePieces;
using qiv::pools::maleFirstNames;
using qiv::pools::maleMiddlePieces;
using qiv::pools::surnames;

using Pool = std::span<const std::string_view>;

// Braces are refused, so placeholders fail too. Backticks pass, and so does an empty text; callers
// that care test for those themselves.
bool isPlainText(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) {
        return c >= 0x20 && c < 0x7f && c != '{' && c != '}';
    });
}

// The match is exact, spaces included: " Fiona " and "Fiona" are different entries.
bool contains(Pool pool, std::string_view entry) {
    return std::find(pool.begin(), pool.end(), entry) != pool.end();
}

int countOf(Pool pool, std::string_view entry) {
    return static_cast<int>(std::count(pool.begin(), pool.end(), entry));
}

// The shapes a middle piece can have, told apart by its spaces and punctuation. Unknown means that
// no rule matched, which the test of the mix reports as a failure.
enum class Kind { Blank, Hyphen, Prefix, Initial, Article, Nickname, Coloured, Given, Unknown };

bool isWord(std::string_view s) {
    // Emptiness is tested first because all_of holds for an empty range.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalpha(static_cast<unsigned char>(c)) != 0;
    });
}

// The first rule that matches decides. " The " has to be tested before Given, whose rule it also
// meets: a word with a space on each side.
Kind classify(std::string_view p) {
    if (p == " ") return Kind::Blank;
    if (p == "-") return Kind::Hyphen;
    if (p == " The ") return Kind::Article;
    if (p.find('`') != std::string_view::npos) return Kind::Coloured;
    // The minimum of 4 keeps the two ends from sharing one quote: a lone quote between two spaces
    // has size 3 and would otherwise match both.
    if (p.size() >= 4 && p.starts_with(" \"") && p.ends_with("\" ")) return Kind::Nickname;
    // Matches one capital with a full stop, such as " T. ", spaces included.
    if (p.size() == 4 && p[0] == ' ' && std::isupper(static_cast<unsigned char>(p[1])) &&
        p.substr(2) == ". ")
        return Kind::Initial;
    if (p.size() >= 3 && p.front() == ' ' && p.back() == ' ' && isWord(p.substr(1, p.size() - 2)))
        return Kind::Given;
    // A prefix opens with a space and has no other, so it attaches directly to what follows: " Mc"
    // and " Smythe-" both match.
    if (p.size() >= 2 && p.front() == ' ' && p.back() != ' ' &&
        p.find(' ', 1) == std::string_view::npos)
        return Kind::Prefix;
    return Kind::Unknown;
}

// One middle pool with the first names it is compared with and the results expected of it. A kind
// that does not occur must be left out of counts, because an entry of 0 would make the maps
// unequal.
struct MiddleMix {
    const char* label;
    Pool pool;
    Pool firstNames;
    std::map<Kind, int> counts;
    std::set<std::string_view> prefixes;
    std::set<std::string_view> initials;
    std::set<std::string_view> coloured;
};

std::vector<MiddleMix> middleMixes() {
    // The counts add up to 100 for each pool, so matching them also fixes the pool's size. A piece
    // that changes kind alters two counts here, and the prefix, initial and coloured pieces must
    // be listed by text as well.
    return {
        {"female", femaleMiddlePieces, femaleFirstNames,
         {{Kind::Given, 75}, {Kind::Blank, 11}, {Kind::Hyphen, 4}, {Kind::Prefix, 5},
          {Kind::Initial, 2}, {Kind::Article, 1}, {Kind::Nickname, 2}},
         {" Mc", " De", " L'", " Von", " Smythe-"},
         {" T. ", " K. "},
         {}},
        {"male", maleMiddlePieces, maleFirstNames,
         {{Kind::Given, 67}, {Kind::Blank, 15}, {Kind::Hyphen, 7}, {Kind::Prefix, 4},
          {Kind::Initial, 3}, {Kind::Article, 1}, {Kind::Nickname, 2}, {Kind::Coloured, 1}},
         {" Mc", " De", " L'", " Von"},
         {" T. ", " K. ", " Q. "},
         {" `4Anger`2 "}},
    };
}

TEST(NamePools, MiddlePiecesHaveTheExactMixOfKinds) {
    for (const auto& mix : middleMixes()) {
        SCOPED_TRACE(mix.label);
        std::map<Kind, int> counts;
        std::set<std::string_view> prefixes, initials, coloured;
        for (std::string_view p : mix.pool) {
            const Kind k = classify(p);
            EXPECT_NE(k, Kind::Unknown) << "unclassifiable piece [" << p << "]";
            // The index operator starts a new kind at 0, so kinds never met stay absent from the
            // map, as the expected counts need.
            ++counts[k];
            if (k == Kind::Prefix) prefixes.insert(p);
            if (k == Kind::Initial) initials.insert(p);
            if (k == Kind::Coloured) coloured.insert(p);
        }
        EXPECT_EQ(counts, mix.counts);
        // Sets drop repeats, so this compares which prefixes occur; how many there are is covered
        // by the counts.
        EXPECT_EQ(prefixes, mix.prefixes);
        EXPECT_EQ(initials, mix.initials);
        EXPECT_EQ(coloured, mix.coloured);
    }
}

TEST(NamePools, MiddlePiecesRepeatOnlyBlankAndHyphenAndMixThemIn) {
    for (const auto& mix : middleMixes()) {
        SCOPED_TRACE(mix.label);
        std::set<std::string_view> seen;
        for (std::string_view p : mix.pool) {
            // These two are the pieces allowed to recur, so they stay out of the set.
            if (p == " " || p == "-") continue;
            EXPECT_TRUE(seen.insert(p).second) << "repeated piece [" << p << "]";
        }
        // The plain joins are spread through the pool, not bunched up.
        for (std::size_t i = 0; i + 2 < mix.pool.size(); ++i) {
            // Looks at three neighbours at a time, so two joins of one kind in a row still pass.
            // Given names are exempt: they make up 75 and 67 of the 100 pieces, and long runs of
            // them are unavoidable.
            const bool run = classify(mix.pool[i]) == classify(mix.pool[i + 1]) &&
                             classify(mix.pool[i]) == classify(mix.pool[i + 2]) &&
                             classify(mix.pool[i]) != Kind::Given;
            EXPECT_FALSE(run) << "three joins of one kind from entry " << i + 1;
        }
    }
}

TEST(NamePools, SomeMiddleNamesRepeatAFirstNameOfTheSameSex) {
    for (const auto& mix : middleMixes()) {
        SCOPED_TRACE(mix.label);
        int repeats = 0;
        // The first name gets a space on each side to match the form of a middle name: "Fiona" is
        // looked up as " Fiona ".
        for (std::string_view first : mix.firstNames)
            repeats += contains(mix.pool, " " + std::string(first) + " ") ? 1 : 0;
        // A lower limit, applied to each pool separately; more repeats are fine.
        EXPECT_GE(repeats, 3);
    }
    EXPECT_TRUE(contains(femaleFirstNames, "Fiona"));
    EXPECT_TRUE(contains(femaleMiddlePieces, " Fiona "));
}

TEST(NamePools, RequiredEntriesArePresent) {
    const struct {
        Pool pool;
        std::string_view entry;
    } cases[] = {
        {femaleFirstNames, "Bronwyn"},    {femaleFirstNames, "Fiona"},
        {femaleFirstNames, "Stiletto"},   {femaleFirstNames, "Landmine"},
        {femaleFirstNames, "Countess"},   {femaleFirstNames, "Samantha"},
        {maleFirstNames, "Horsehead"},    {maleFirstNames, "Noknok"},
        {maleFirstNames, "Wetsock"},      {maleFirstNames, "Slasher"},
        {maleFirstNames, "Sparrowhawk"},  {femaleMiddlePieces, " Christine "},
        {femaleMiddlePieces, " Fiona "},  {femaleMiddlePieces, " Fifi "},
        {maleMiddlePieces, " Victor "},   {surnames, "Bobson"},
        {surnames, "Crinklecut"},         {surnames, "Axethrow"},
        {surnames, "Knifehand"},          {surnames, "Antmaster"},
    };
    // Presence is enough here; the position in the pool is left open.
    for (const auto& c : cases) EXPECT_TRUE(contains(c.pool, c.entry)) << c.entry;
}

TEST(NamePools, FirstNamesAndSurnamesAreDistinctSingleWords) {
    const struct {
        const char* label;
        Pool pool;
    } pools[] = {{"female first", femaleFirstNames},
                 {"male first", maleFirstNames},
                 {"surnames", surnames}};
    for (const auto& p : pools) {
        SCOPED_TRACE(p.label);
        std::set<std::string_view> seen;
        for (std::string_view n : p.pool) {
            // Lengths from 3 to 14 pass, both ends included.
            EXPECT_GE(n.size(), 3u) << n;
            EXPECT_LE(n.size(), 14u) << n;
            // Just spaces are ruled out here, so a name with an apostrophe or a hyphen still
            // counts as one word.
            EXPECT_EQ(n.find(' '), std::string_view::npos) << "[" << n << "]";
            EXPECT_TRUE(std::isupper(static_cast<unsigned char>(n[0]))) << n;
            EXPECT_TRUE(seen.insert(n).second) << "repeated " << n;
        }
    }
    // Counts surnames that contain an apostrophe, each once however many it has. The total must
    // lie in 8..15.
    const auto apostrophes = std::count_if(surnames.begin(), surnames.end(), [](auto s) {
        return s.find('\'') != std::string_view::npos;
    });
    EXPECT_GE(apostrophes, 8);
    EXPECT_LE(apostrophes, 15);
}

TEST(NamePools, PlainTextAndOneColouredPieceInAllFive) {
    const Pool pools[] = {femaleFirstNames, maleFirstNames, femaleMiddlePieces,
                          maleMiddlePieces, surnames};
    std::vector<std::string_view> withBacktick;
    for (Pool pool : pools) {
        for (std::string_view e : pool) {
            EXPECT_FALSE(e.empty());
            EXPECT_TRUE(isPlainText(e)) << "[" << e << "]";
            // isPlainText lets a backtick through, so coloured entries are gathered here and
            // judged together after the loops.
            if (e.find('`') != std::string_view::npos) withBacktick.push_back(e);
        }
    }
    // Comparing whole lists demands this text and also that it is the sole coloured entry in the
    // five pools.
    EXPECT_EQ(withBacktick, std::vector<std::string_view>{" `4Anger`2 "});
}

// ---------------------------------------------------------------------------

using qiv::pools::pickUpBed;
using qiv::pools::pickUpDinner;
using qiv::pools::pickUpFlirt;
using qiv::pools::pickUpKiss;
using qiv::pools::pickUpProposal;

// The one line that several kinds may have in common. It is counted by itself and left out of the
// check for distinct lines.
constexpr std::string_view kSharedLine = "Love is my only motive..";

// What is expected of one kind of line: fixedLine must occur exactly once, and sharedLines says
// how often kSharedLine occurs.
struct Courtship {
    const char* label;
    Pool pool;
    std::string_view fixedLine;
    int sharedLines;
};

// The spans are taken during static initialisation. That works because the pools are defined
// earlier, in the included header, and so are filled before this table.
const Courtship kCourtship[] = {
    {"bed", pickUpBed, "Will you be my lover?", 1},
    {"dinner", pickUpDinner, "I would love to take you to dinner..", 1},
    {"kiss", pickUpKiss, "Kiss me, lover!", 1},
    {"flirt", pickUpFlirt, "You are a great warrior!", 0},
    {"proposal", pickUpProposal, "Be mine forever.", 0},
};

TEST(PickUpPools, LinesFitTheMailAndCarryNoCodes) {
    for (const auto& c : kCourtship) {
        SCOPED_TRACE(c.label);
        for (std::string_view line : c.pool) {
            EXPECT_FALSE(line.empty());
            // The plain size will do as the length, since codes and placeholders are refused by
            // the checks that follow.
            EXPECT_LE(line.size(), 56u) << line;
            EXPECT_TRUE(isPlainText(line)) << line;
            EXPECT_EQ(line.find('`'), std::string_view::npos) << line;
        }
    }
}

TEST(PickUpPools, FixedAndSharedLinesStandWhereExpected) {
    for (const auto& c : kCourtship) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(countOf(c.pool, c.fixedLine), 1) << c.fixedLine;
        EXPECT_EQ(countOf(c.pool, kSharedLine), c.sharedLines);
    }
}

TEST(PickUpPools, EveryOtherLineIsDistinctAcrossAllKinds) {
    // Maps each line to the kind where it was first met, so a failure can name both places.
    std::map<std::string_view, std::string> owner;
    for (const auto& c : kCourtship) {
        for (std::string_view line : c.pool) {
            if (line == kSharedLine) continue;
            // emplace leaves an existing entry alone, so for a repeat it->second is still the
            // first owner.
            const auto [it, fresh] = owner.emplace(line, c.label);
            EXPECT_TRUE(fresh) << "\"" << line << "\" in " << c.label << " and " << it->second;
        }
    }
    // Bed, dinner and kiss hold the shared line once each and the loop skips it, so 150 lines
    // leave 147 distinct ones.
    EXPECT_EQ(owner.size(), 150u - 3u);
}

}  // namespace
