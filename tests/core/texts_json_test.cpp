// The sysop's texts file read and written in-process: what a document puts
// in place of the built-in texts, and that no document upsets the reader.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/texts_json.hpp"
#include "tests/support/fixture.hpp"

namespace qiv {
namespace {

// A JSON list of n copies of one entry (given as JSON), with some entries
// (numbered from 1) given otherwise.
std::string list(std::size_t n, const std::string& entry,
                 const std::vector<std::pair<std::size_t, std::string>>& others = {}) {
    // Entries are pasted in as raw JSON, so callers bring their own quotes: list(3, "\"a\"", {{2,
    // "\"b\""}}) gives ["a","b","a"].
    std::string out = "[";
    for (std::size_t k = 1; k <= n; ++k) {
        std::string e = entry;
        // The scan does not stop at a match, so the last of two overrides for one number wins; a
        // number above n is passed over silently.
        for (const auto& [at, other] : others) {
            if (at == k) e = other;
        }
        out += (k > 1 ? "," : "") + e;
    }
    return out + "]";
}

// The built-in texts are data/texts.json read as a sysop's file is: every key
// of the document must be pinned here, so a new pool cannot go untested.
TEST(Texts, ExpansionFillsPlaceholdersAndUndoublesBraces) {
    // Each text is expanded with Gorm for {name} and 42 for {number}.
    struct Case {
        std::string_view text, expanded;
    };
    // A doubled brace is taken as one literal brace before a placeholder is looked for, so
    // {{name}} comes out as {name} and not as {Gorm}. A brace that opens no complete placeholder
    // stays as it is, which is why the unfinished {nam survives.
    const Case cases[] = {
        {"plain text", "plain text"},
        {"{name} meets {name}", "Gorm meets Gorm"},
        {"{number} gold", "42 gold"},
        {"{{name}} and }}{{", "{name} and }{"},
        {"a lone { and } stay", "a lone { and } stay"},
        {"{nam", "{nam"},
        {"}{name}{", "}Gorm{"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(expandEntry(c.text, "Gorm", "42"), c.expanded) << c.text;
}

TEST(BuiltInTexts, EveryPoolHoldsItsEntriesAtTheirNumbers) {
    // The size is the full count of entries in the pool; the pairs are samples, each an entry
    // number counted from 1 and its exact text.
    struct Pin {
        std::size_t size;
        std::vector<std::pair<int, std::string>> entries;
    };
    // Keys are the paths of the JSON document joined by dots, so the bed list inside pickUpLines
    // is pickUpLines.bed. A single fixed text appears as a pool of one entry. A pool added to the
    // document needs a row here, or the size check below fails.
    const std::map<std::string, Pin> pins = {
        {"femaleFirstNames", {100, {{1, "Bronwyn"}, {50, "Henrietta"}, {100, "Ambrosia"}}}},
        {"maleFirstNames", {100, {{1, "Horsehead"}, {50, "Edmund"}, {100, "Gorm"}}}},
        {"femaleMiddlePieces", {100, {{1, " Fifi "}, {50, " Iris "}, {100, " Esme "}}}},
        {"maleMiddlePieces", {100, {{1, " Victor "}, {50, " Stanley "}, {100, " Oddsocks "}}}},
        {"surnames", {100, {{1, "Bobson"}, {50, "Battleaxe"}, {100, "Scrimshaw"}}}},
        {"lovePhrases", {100, {{1, "I love you!"}, {16, "Write me some mail on how much you love me!"},
                               {99, "Do you think I'm fat?"}, {100, "Never doubt my love for you!"}}}},
        {"coldPhrases", {100, {{1, "I have nothing to say to you."}, {27, "`4GO AWAY!`%"},
                               {65, "STOP WRITING MESSAGES TO ME!"}}}},
        {"stopPressHeadlines", {150, {{1, "The `5Dragon`2 flew over the town today. Terror prevails."},
                                      {102, "Does anyone actually read this?"},
                                      {115, "`)This is a flashing headline!"},
                                      {150, "Land value plummets as the terror continues."}}}},
        {"barRemarks", {150, {{1, "That can't be true!"}, {150, "I'm thinking of changing my name.."}}}},
        {"pickUpLines.bed", {30, {{1, "Will you be my lover?"}, {30, "I even shook the fleas out of the mattress."}}}},
        {"pickUpLines.dinner", {30, {{1, "I would love to take you to dinner.."}}}},
        {"pickUpLines.kiss", {30, {{1, "Kiss me, lover!"}, {30, "I have shaved for you. Now kiss me."}}}},
        {"pickUpLines.flirt", {30, {{1, "You are a great warrior!"}}}},
        {"pickUpLines.proposal", {30, {{1, "Be mine forever."}, {30, "Wear my ring and I shall wear your favour."}}}},
        {"challengeLines", {100, {{1, "I challenge you to a duel!"}, {99, "Greetings {name} : You will DIE!"}}}},
        {"levelMasters", {11, {{1, "Old Brannoc"}, {11, "Kelthar Worldsend"}}}},
        {"fixedTexts.titleCredit", {1, {{1, "- NPCs that live in your VARN while you sleep"}}}},
        {"fixedTexts.closingCredit1", {1, {{1, "Thank you for letting the NPC's of QIV VARN loose in your realm!"}}}},
        {"fixedTexts.closingCredit2", {1, {{1, "QIV VARN for Linux - written and kept by the QIV VARN team."}}}},
        {"fixedTexts.extraName", {1, {{1, "Quentin Ivarson"}}}},
    };
    // The document is read over empty texts, so nothing but the document itself can supply an
    // entry that is compared here.
    const auto pools = textsByKey(textsFromJson(builtInTextsDocument(), Texts{}));
    // Equal sizes here and the lookup of every pool key below together prove that both maps hold
    // the same keys: a pin without a pool fails here, a pool without a pin in the loop.
    ASSERT_EQ(pools.size(), pins.size());
    for (const auto& [key, pool] : pools) {
        SCOPED_TRACE(key);
        const auto pin = pins.find(key);
        // This has to be an ASSERT, since the next lines dereference the iterator.
        ASSERT_NE(pin, pins.end()) << "no entries of this pool are pinned";
        EXPECT_EQ(pool.size(), pin->second.size);
        for (const auto& [k, text] : pin->second.entries) EXPECT_EQ(entry(pool, k), text) << "entry " << k;
    }
    // --export-texts writes the embedded document as it stands.
    EXPECT_EQ(textsToJson(Texts::builtIn()), builtInTextsDocument());
}

TEST(TextsJson, ExportReadsBackAsEveryBuiltInText) {
    const std::string json = textsToJson(Texts::builtIn());
    // Over empty texts, so a pool the reader skipped would show as empty.
    const Texts back = textsFromJson(json, Texts{});
    // The expected side comes straight from builtIn() and does not pass through the export, so a
    // text lost or altered on the way out or back shows as a difference.
    const Texts builtIn = Texts::builtIn();
    // Member pointers let one loop compare every listed pool in full, not just samples. The list
    // is kept by hand: a Pool member added to Texts is compared only once it is named here.
    for (Pool Texts::*pool : {&Texts::femaleFirstNames, &Texts::maleFirstNames, &Texts::femaleMiddlePieces,
                              &Texts::maleMiddlePieces, &Texts::surnames, &Texts::lovePhrases, &Texts::coldPhrases,
                              &Texts::stopPressHeadlines, &Texts::barRemarks, &Texts::pickUpBed, &Texts::pickUpDinner,
                              &Texts::pickUpKiss, &Texts::pickUpFlirt, &Texts::pickUpProposal, &Texts::challengeLines,
                              &Texts::levelMasters}) {
        EXPECT_EQ(back.*pool, builtIn.*pool);
    }
    for (std::string Texts::*text :
         {&Texts::titleCredit, &Texts::closingCredit1, &Texts::closingCredit2, &Texts::extraName}) {
        EXPECT_EQ(back.*text, builtIn.*text);
    }
    // Headline 48 contains a carriage return, a control character that JSON allows in a string
    // only when escaped. Finding it after the round trip shows that the writer escaped it and the
    // reader restored it.
    EXPECT_NE(entry(back.stopPressHeadlines, 48).find('\r'), std::string::npos);
}

TEST(TextsJson, DocumentReplacesOnlyWhatItHolds) {
    const Texts builtIn = Texts::builtIn();
    // Entries 1 and 4 to 150 use other lengths or this plain one; entries 2 and 3 come to 62 as
    // well when counted by the rules noted beside them: {name} adds nothing to its 62 letters, and
    // {{ counts as one before 61 letters.
    const std::string remark(62, 'r');
    const std::string doc = "\xEF\xBB\xBF{\n"  // a byte-order mark is passed over
                            "  \"barRemarks\": " +
                            list(150, "\"" + remark + "\"",
                                 {{1, "\"`5{name}`2 reads Caf\\u00e9 \xE2\x96\x91 {{news}}\""},
                                  {2, "\"{name}" + remark + "\""},                   // placeholders do not count
                                  {3, "\"{{" + std::string(61, 'b') + "\""}}) +  // a doubled brace counts once
                            ",\n  \"pickUpLines\": {\"kiss\": " + list(30, "\"Kiss me {{now}}!\"") + "},\n"
                            "  \"coldPhrases\": " + list(100, "\"Go {{away}}!\"") + ",\n"
                            "  \"fixedTexts\": {\"extraName\": \"Zo\xC3\xAB\"}\n}\n";
    // The built-in texts are the base here, so whatever the document leaves out must come through
    // from them.
    const Texts t = textsFromJson(doc, builtIn);

    // Texts expanded when used keep their placeholders and doubled braces ...
    EXPECT_EQ(entry(t.barRemarks, 1), "`5{name}`2 reads Caf\x82 \xB0 {{news}}");
    EXPECT_EQ(expandEntry(entry(t.barRemarks, 1), "Grimble"), "`5Grimble`2 reads Caf\x82 \xB0 {news}");
    EXPECT_EQ(entry(t.barRemarks, 2), "{name}" + remark);
    EXPECT_EQ(entry(t.barRemarks, 150), remark);
    // ... the others are kept as they are printed.
    EXPECT_EQ(entry(t.pickUpKiss, 30), "Kiss me {now}!");
    EXPECT_EQ(entry(t.coldPhrases, 100), "Go {away}!");
    EXPECT_EQ(t.extraName, "Zo\x89");

    // The document has a pickUpLines object with only kiss in it, and a fixedTexts object with
    // only extraName. Their siblings must stay built-in, so a nested object is merged key by key
    // and does not replace the whole group.
    EXPECT_EQ(t.pickUpBed, builtIn.pickUpBed);
    EXPECT_EQ(t.stopPressHeadlines, builtIn.stopPressHeadlines);
    EXPECT_EQ(t.titleCredit, builtIn.titleCredit);

    // The sysop's texts export as they were written and read back the same.
    EXPECT_EQ(textsToJson(textsFromJson(textsToJson(t), Texts{})), textsToJson(t));
}

TEST(TextsJson, NoDocumentUpsetsTheReader) {
    // Every prefix and many one-byte changes of a small document either read
    // or are refused with TextsFileError; nothing else may come of them.
    const std::string doc =
        "{\"levelMasters\": [\"Caf\\u00e9\", \"\\u2591\", \"{{x}}\", \"a\\\"b\\\\c\", \"\xC3\xA9\", \"1\","
        " \"2\", \"3\", \"4\", \"5\", \"6\"], \"pickUpLines\": {}, \"fixedTexts\": {\"extraName\": \"E\"}}";
    // The unchanged document must be accepted first. If it were refused, the loop below could pass
    // with every input refused and would show nothing about the reader. Its eleven levelMasters
    // match the size pinned for that pool.
    ASSERT_EQ(entry(textsFromJson(doc, Texts::builtIn()).levelMasters, 3), "{x}");
    // These sixteen bytes hit the syntax of JSON and the decoding of UTF-8: FF occurs in no valid
    // sequence, while ED and C3 are lead bytes that need continuation bytes. The NUL is added as a
    // char, because inside the literal it would end the string early.
    const std::string bytes = std::string("\"\\{}[],:0-eu") + "\xFF\xED\xC3" + '\0';
    std::vector<std::string> inputs;
    // Both ends count: n = 0 gives an empty document and n = doc.size() the complete one.
    for (std::size_t n = 0; n <= doc.size(); ++n) inputs.push_back(doc.substr(0, n));
    for (std::size_t i = 0; i < doc.size(); ++i) {
        for (char b : bytes) {
            // Each change starts from a fresh copy, so an input differs from the document in at
            // most one byte.
            std::string changed = doc;
            changed[i] = b;
            inputs.push_back(changed);
        }
    }
    for (const std::string& in : inputs) {
        // Reading without an error is as good as a refusal here. An exception of another type is
        // not caught and fails the test.
        try {
            textsFromJson(in, Texts::builtIn());
        } catch (const TextsFileError& e) {
            // The message of a refusal must fit on one line, whatever bytes the document held.
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
        }
    }
}

TEST(TextsJson, VariableNamesTheFileBeforeTheGameDirectory) {
    test::TempGameDir game, elsewhere;
    // Both files set the same field to different words, so the name that comes back tells which
    // file was read.
    sample::writeBytes(game.dir(), kTextsFile, R"({"fixedTexts": {"extraName": "From the game"}})");
    sample::writeBytes(elsewhere.dir(), "MINE.JSON", R"({"fixedTexts": {"extraName": "From elsewhere"}})");
    const std::string mine = elsewhere.path() + "/MINE.JSON";

    EXPECT_EQ(loadRunTexts(game.dir(), mine.c_str()).extraName, "From elsewhere");
    EXPECT_EQ(loadRunTexts(game.dir(), "").extraName, "From the game");
    EXPECT_EQ(loadRunTexts(game.dir(), nullptr).extraName, "From the game");
    // With the file gone and no variable given, loading still succeeds and falls back to the
    // built-in name pinned above.
    game.dir().remove(kTextsFile);
    EXPECT_EQ(loadRunTexts(game.dir(), nullptr).extraName, "Quentin Ivarson");
}

}  // namespace
}  // namespace qiv
