// The sysop's texts file read and written in-process: what a document puts
// in place of the built-in texts, and that no document upsets the reader.
#include <gtest/gtest.h>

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
    std::string out = "[";
    for (std::size_t k = 1; k <= n; ++k) {
        std::string e = entry;
        for (const auto& [at, other] : others) {
            if (at == k) e = other;
        }
        out += (k > 1 ? "," : "") + e;
    }
    return out + "]";
}

TEST(TextsJson, ExportReadsBackAsEveryBuiltInText) {
    const std::string json = textsToJson(Texts::builtIn());
    // Over empty texts, so a pool the reader skipped would show as empty.
    const Texts back = textsFromJson(json, Texts{});
    const Texts builtIn = Texts::builtIn();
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
    EXPECT_NE(entry(back.stopPressHeadlines, 48).find('\r'), std::string::npos);
}

TEST(TextsJson, DocumentReplacesOnlyWhatItHolds) {
    const Texts builtIn = Texts::builtIn();
    const std::string remark(62, 'r');
    const std::string doc = "\xEF\xBB\xBF{\n"  // a byte-order mark is passed over
                            "  \"barRemarks\": " +
                            list(150, "\"" + remark + "\"",
                                 {{1, "\"`5{name}`2 reads Caf\\u00e9 \xE2\x96\x91 {{news}}\""},
                                  {2, "\"{name}" + remark + "\""},                   // placeholders do not count
                                  {3, "\"{{" + std::string(61, 'b') + "\""}}) +  // a doubled brace counts once
                            ",\n  \"pickUpLines\": {\"kiss\": " + list(30, "\"Kiss me {{now}}!\"") + "},\n"
                            "  \"fixedTexts\": {\"extraName\": \"Zo\xC3\xAB\"}\n}\n";
    const Texts t = textsFromJson(doc, builtIn);

    // Texts expanded when used keep their placeholders and doubled braces ...
    EXPECT_EQ(entry(t.barRemarks, 1), "`5{name}`2 reads Caf\x82 \xB0 {{news}}");
    EXPECT_EQ(expandEntry(entry(t.barRemarks, 1), "Grimble"), "`5Grimble`2 reads Caf\x82 \xB0 {news}");
    EXPECT_EQ(entry(t.barRemarks, 2), "{name}" + remark);
    EXPECT_EQ(entry(t.barRemarks, 150), remark);
    // ... the others are kept as they are printed.
    EXPECT_EQ(entry(t.pickUpKiss, 30), "Kiss me {now}!");
    EXPECT_EQ(t.extraName, "Zo\x89");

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
    ASSERT_EQ(entry(textsFromJson(doc, Texts::builtIn()).levelMasters, 3), "{x}");
    const std::string bytes = std::string("\"\\{}[],:0-eu") + "\xFF\xED\xC3" + '\0';
    std::vector<std::string> inputs;
    for (std::size_t n = 0; n <= doc.size(); ++n) inputs.push_back(doc.substr(0, n));
    for (std::size_t i = 0; i < doc.size(); ++i) {
        for (char b : bytes) {
            std::string changed = doc;
            changed[i] = b;
            inputs.push_back(changed);
        }
    }
    for (const std::string& in : inputs) {
        try {
            textsFromJson(in, Texts::builtIn());
        } catch (const TextsFileError& e) {
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
        }
    }
}

TEST(TextsJson, VariableNamesTheFileBeforeTheGameDirectory) {
    test::TempGameDir game, elsewhere;
    sample::writeBytes(game.dir(), kTextsFile, R"({"fixedTexts": {"extraName": "From the game"}})");
    sample::writeBytes(elsewhere.dir(), "MINE.JSON", R"({"fixedTexts": {"extraName": "From elsewhere"}})");
    const std::string mine = elsewhere.path() + "/MINE.JSON";

    EXPECT_EQ(loadRunTexts(game.dir(), mine.c_str()).extraName, "From elsewhere");
    EXPECT_EQ(loadRunTexts(game.dir(), "").extraName, "From the game");
    EXPECT_EQ(loadRunTexts(game.dir(), nullptr).extraName, "From the game");
    game.dir().remove(kTextsFile);
    EXPECT_EQ(loadRunTexts(game.dir(), nullptr).extraName, "Quentin Ivarson");
}

}  // namespace
}  // namespace qiv
