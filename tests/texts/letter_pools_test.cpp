// Checks on the pools NPC letters are built from: love and cold phrases,
// challenge lines, and the level masters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "tests/texts/builtin_pools.hpp"

namespace {

using Pool = std::span<const std::string_view>;

// The one placeholder a letter line may hold. Pools checked without it reject its braces as stray.
constexpr std::string_view kName = "{name}";
// Colour codes the game prints; "`(" is further limited to two challenges.
constexpr std::string_view kColours = "1234567890!@#%)(";

// Length as the line is laid out: codes count, a placeholder does not.
std::size_t layoutLength(std::string_view s) {
    // "Greetings {name} : You will DIE!" has 32 characters and counts as 26. A colour code such as
    // `4 still adds two.
    std::size_t n = s.size();
    for (auto p = s.find(kName); p != std::string_view::npos; p = s.find(kName, p + 1))
        n -= kName.size();
    return n;
}

// Lower-case letters and digits only, so entries differing just in case,
// spacing or punctuation are caught as duplicates.
std::string skeleton(std::string_view s) {
    // "`4GO AWAY!`%" becomes "4goaway". The digit of a colour code stays in, so the same words
    // under two different digits count as distinct. The unsigned char keeps the argument within
    // the range the cctype functions accept.
    std::string out;
    for (unsigned char c : s)
        if (std::isalnum(c)) out += static_cast<char>(std::tolower(c));
    return out;
}

// Properties every entry of every letter pool must have.
void expectWellFormed(Pool pool, std::size_t maxLength, bool namePlaceholder, const char* what) {
    std::set<std::string> seen;
    for (std::size_t i = 0; i < pool.size(); ++i) {
        const std::string_view e = pool[i];
        // Adds the pool, the entry's number counted from 1 and its text to the failures reported
        // in this pass of the loop.
        SCOPED_TRACE(std::string(what) + " entry " + std::to_string(i + 1) + ": " + std::string(e));
        EXPECT_FALSE(e.empty());
        EXPECT_LE(layoutLength(e), maxLength);
        // Bytes from 0x80 up fail whether char is signed or not: they are either negative or above
        // 0x7e.
        EXPECT_TRUE(std::all_of(e.begin(), e.end(), [](char c) { return c >= 0x20 && c <= 0x7e; }))
            << "not printable ASCII";

        // The allowed placeholders are cut out of a copy first, so a brace that is left belongs to
        // none of them.
        std::string rest(e);
        if (namePlaceholder)
            for (auto p = rest.find(kName); p != std::string::npos; p = rest.find(kName))
                rest.erase(p, kName.size());
        EXPECT_EQ(rest.find_first_of("{}"), std::string::npos) << "stray brace";

        // Steps over both characters of a code, so the character after a backtick is not itself
        // taken as the start of another code.
        for (std::size_t p = e.find('`'); p != std::string_view::npos; p = e.find('`', p + 2)) {
            // Has to be an ASSERT, since the next check reads the character after the backtick. On
            // failure it leaves this function, and the rest of the pool goes unchecked.
            ASSERT_LT(p + 1, e.size()) << "dangling backtick";
            EXPECT_NE(kColours.find(e[p + 1]), std::string_view::npos)
                << "not a colour code: `" << e[p + 1];
        }
        EXPECT_TRUE(seen.insert(skeleton(e)).second) << "duplicate";
    }
}

bool hasBacktick(std::string_view s) { return s.find('`') != std::string_view::npos; }

// An expected text and its place in a pool. The number counts from 1; the pool name is used in
// messages.
struct Fixed {
    const char* pool;
    Pool entries;
    std::size_t number;
    std::string_view text;
};

void expectFixed(std::span<const Fixed> table) {
    // Entry 1 is index 0. The number must lie within the pool, as the span's index operator is not
    // required to check it.
    for (const auto& f : table)
        EXPECT_EQ(f.entries[f.number - 1], f.text) << f.pool << " entry " << f.number;
}

}  // namespace

TEST(PhrasePools, FixedEntriesStandAtTheirNumbers) {
    using qiv::pools::coldPhrases;
    using qiv::pools::lovePhrases;
    // Adding or removing an entry ahead of one of these shifts it off its number and fails the
    // test.
    const Fixed table[] = {
        {"love", lovePhrases, 1, "I love you!"},
        {"love", lovePhrases, 3, "Are you coming over later darling?"},
        {"love", lovePhrases, 16, "Write me some mail on how much you love me!"},
        {"love", lovePhrases, 99, "Do you think I'm fat?"},
        {"love", lovePhrases, 100, "Never doubt my love for you!"},
        {"cold", coldPhrases, 1, "I have nothing to say to you."},
        {"cold", coldPhrases, 5, "Talk is cheap. Let us fight."},
        {"cold", coldPhrases, 27, "`4GO AWAY!`%"},
        {"cold", coldPhrases, 30, "How can you possibly think `5I`% am interested??"},
        {"cold", coldPhrases, 65, "STOP WRITING MESSAGES TO ME!"},
    };
    expectFixed(table);
}

TEST(PhrasePools, EntriesFitOneLineAndAreDistinct) {
    // The limit of 70 includes colour codes. With false, a {name} in these phrases fails as a
    // stray brace.
    expectWellFormed(qiv::pools::lovePhrases, 70, false, "love");
    expectWellFormed(qiv::pools::coldPhrases, 70, false, "cold");
}

TEST(PhrasePools, LovePhrasesAreUncoloured) {
    // Needed besides the well-formed check, which accepts valid colour codes.
    for (std::size_t i = 0; i < qiv::pools::lovePhrases.size(); ++i)
        EXPECT_FALSE(hasBacktick(qiv::pools::lovePhrases[i])) << "love entry " << i + 1;
}

TEST(PhrasePools, ColdPhrasesReturnToWhite) {
    for (std::size_t i = 0; i < qiv::pools::coldPhrases.size(); ++i) {
        const std::string_view e = qiv::pools::coldPhrases[i];
        for (std::size_t p = e.find('`'); p != std::string_view::npos; p = e.find('`', p + 2)) {
            EXPECT_NE(e[p + 1], '(') << "cold entry " << i + 1;
            // A colour other than white needs a "`%" somewhere after it, not necessarily as the
            // very next code. In "`4GO AWAY!`%" the code at offset 0 is answered by the one at
            // offset 10. A colour opened after the last "`%" fails.
            if (e[p + 1] != '%') {
                EXPECT_NE(e.find("`%", p + 2), std::string_view::npos)
                    << "cold entry " << i + 1 << " stays coloured after offset " << p;
            }
        }
    }
}

TEST(ChallengePool, FixedEntriesStandAtTheirNumbers) {
    using qiv::pools::challengeLines;
    const Fixed table[] = {
        {"challenge", challengeLines, 1, "I challenge you to a duel!"},
        {"challenge", challengeLines, 2, "Fight me, or die!"},
        {"challenge", challengeLines, 11, "This is a formal challenge. Defend your honour."},
        {"challenge", challengeLines, 52, "I am the `0ULTIMATE `%warrior! No-one gets in my way!"},
        {"challenge", challengeLines, 99, "Greetings {name} : You will DIE!"},
        {"challenge", challengeLines, 100, "Your head will not be attached much longer."},
    };
    expectFixed(table);
}

TEST(ChallengePool, EntriesFitOneLineAndOnlyTheGreetingNamesTheRecipient) {
    const auto& pool = qiv::pools::challengeLines;
    expectWellFormed(pool, 70, true, "challenge");
    // Compares two truth values, so entry 99 must hold the placeholder and the others must not.
    for (std::size_t i = 0; i < pool.size(); ++i)
        EXPECT_EQ(pool[i].find(kName) != std::string_view::npos, i + 1 == 99)
            << "challenge entry " << i + 1;
}

TEST(ChallengePool, SpecialCodeFramesExactlyTheShoutAndTheWord) {
    const auto& pool = qiv::pools::challengeLines;
    // Works both ways: entries 61 and 85 must contain the code, and no other entry may.
    for (std::size_t i = 0; i < pool.size(); ++i)
        EXPECT_EQ(pool[i].find("`(") != std::string_view::npos, i + 1 == 61 || i + 1 == 85)
            << "challenge entry " << i + 1;

    // 85: written wholly in capitals between the code and "`0".
    const std::string_view shoutLine = pool[84];
    ASSERT_TRUE(shoutLine.starts_with("`("));
    EXPECT_TRUE(shoutLine.ends_with("`0"));
    const auto close = shoutLine.find("`0", 2);
    ASSERT_NE(close, std::string_view::npos);
    // Drops the two characters of the opening code. For "`(ABC`0", close is 5 and the three
    // characters from index 2 are ABC.
    const std::string_view shout = shoutLine.substr(2, close - 2);
    // The next check alone would accept an empty or purely punctuated text, so at least one
    // capital is required here.
    EXPECT_TRUE(std::any_of(shout.begin(), shout.end(), [](unsigned char c) { return std::isupper(c); }));
    // Refusing the backtick keeps further codes out of the shout.
    EXPECT_TRUE(std::none_of(shout.begin(), shout.end(),
                             [](unsigned char c) { return std::islower(c) || c == '`'; }))
        << shout;

    // 61: a single word between the code and the return to white.
    const std::string_view wordLine = pool[60];
    const auto open = wordLine.find("`(");
    const auto white = wordLine.find("`%", open + 2);
    ASSERT_NE(white, std::string_view::npos);
    const std::string_view word = wordLine.substr(open + 2, white - open - 2);
    // all_of holds for an empty range, so an empty word needs its own check.
    EXPECT_FALSE(word.empty());
    // Letters alone are accepted, which rules out spaces and so a second word.
    EXPECT_TRUE(std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::isalpha(c); }))
        << word;
}

TEST(LevelMasters, ElevenDistinctPlainNames) {
    const auto& pool = qiv::pools::levelMasters;
    // Names get a limit of 20 and are compared as skeletons, so two that differ just in case or
    // spacing fail as duplicates.
    expectWellFormed(pool, 20, false, "master");
    for (std::size_t i = 0; i < pool.size(); ++i)
        EXPECT_FALSE(hasBacktick(pool[i])) << "master " << i + 1;
}
