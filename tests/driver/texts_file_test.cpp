// The sysop's texts as the nightly batch meets them: --export-texts, a night
// with the exported file, a night with the sysop's own texts, and the files
// the program refuses before it touches the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "core/texts_json.hpp"
#include "platform/formats/io_error.hpp"
#include "tests/support/fixture.hpp"

namespace qiv {
namespace {

using test::ProcessResult;
using test::TempGameDir;

const std::pair<std::string, std::string> kClock{"QIV_CLOCK", "2026-12-22 03:15:42.17"};

// Without QIV_TEXTS in the list, the program looks for its default file and uses its built-in
// texts if there is none.
ProcessResult night(TempGameDir& t, const std::vector<std::pair<std::string, std::string>>& env = {}) {
    std::vector<std::pair<std::string, std::string>> all = env;
    all.push_back(kClock);
    return test::runProgram(test::qivvarnPath(), {}, t.path(), all);
}

// Every entry of the directory with its bytes.
std::map<std::string, std::string> snapshot(TempGameDir& t) {
    std::map<std::string, std::string> files;
    for (const std::string& name : listDirectory(t.dir())) {
        try {
            files[name] = t.read(name);
        } catch (const IoError&) {
            // Directories, pipes and sockets cannot be read as files. They are kept under their
            // name with a fixed text, so that their disappearance would still be noticed.
            files[name] = "(not a file)";
        }
    }
    return files;
}

// "key": [n copies of entry], with some entries (numbered from 1) given otherwise.
std::string pool(const std::string& key, std::size_t n, const std::string& entry,
                 const std::vector<std::pair<std::size_t, std::string>>& others = {}) {
    std::string out = "\"" + key + "\": [";
    for (std::size_t k = 1; k <= n; ++k) {
        std::string e = entry;
        for (const auto& [at, other] : others) {
            // A position beyond n matches nothing and is silently left out, so the number must lie
            // between 1 and n.
            if (at == k) e = other;
        }
        out += (k > 1 ? ", \"" : "\"") + e + "\"";
    }
    return out + "]";
}

TEST(SysopTexts, ExportedTextsGiveTheSameNight) {
    // The texts file is kept in a third directory. In the game directory it would be an extra
    // entry, and the snapshots could not be equal.
    TempGameDir plain, exported, store;
    sample::writeSampleWorld(plain.dir());
    sample::writeSampleWorld(exported.dir());

    const std::map<std::string, std::string> before = snapshot(exported);
    const ProcessResult dump = test::runProgram(test::qivvarnPath(), {"--export-texts"}, exported.path(), {kClock});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    // Standard output is the document itself, so anything the program has to say besides must not
    // be mixed into it; here there is nothing to say.
    EXPECT_EQ(dump.err, "");
    EXPECT_EQ(snapshot(exported), before);  // exporting touches no file

    sample::writeBytes(store.dir(), "MINE.JSON", dump.out);
    const ProcessResult a = night(plain);
    const ProcessResult b = night(exported, {{"QIV_TEXTS", store.path() + "/MINE.JSON"}});
    ASSERT_EQ(a.exitCode, 0) << a.err;
    EXPECT_EQ(b.exitCode, 0) << b.err;
    // The console output must match too, which covers texts that never reach a file.
    EXPECT_EQ(b.out, a.out);
    EXPECT_EQ(snapshot(exported), snapshot(plain));

    // The sysop's file may stand behind a link that leads anywhere.
    TempGameDir linked, links;
    sample::writeSampleWorld(linked.dir());
    ASSERT_EQ(::symlink((store.path() + "/MINE.JSON").c_str(), (links.path() + "/LINK.JSON").c_str()), 0);
    // The link and its target are in different directories, both outside the game directory, so
    // the link has to be followed by its full path.
    const ProcessResult c = night(linked, {{"QIV_TEXTS", links.path() + "/LINK.JSON"}});
    EXPECT_EQ(c.exitCode, 0) << c.err;
    EXPECT_EQ(c.out, a.out);
    EXPECT_EQ(snapshot(linked), snapshot(plain));
}

TEST(SysopTexts, OwnHeadlinesAndCreditShowInThatNight) {
    TempGameDir t;
    sample::writeSampleWorld(t.dir());
    // All 150 headlines are the same, so whichever is drawn must be this one. The other pools are
    // not given and keep their built-in texts, which shows that a file may hold just a part. The
    // doubled braces stand for plain ones, while {name} is replaced.
    sample::writeBytes(t.dir(), kTextsFile,
                       "{" + pool("stopPressHeadlines", 150, "`4Caf\xC3\xA9 {{news}}: `5{name}`2 was seen!") +
                           ", \"fixedTexts\": {\"titleCredit\": \"- the sysop's own\"}}");
    const ProcessResult r = night(t);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("QIV VARN 5.1 - the sysop's own\n"), std::string::npos) << r.out;

    const std::vector<std::string> news = t.lines("LOGNOW.TXT");
    // In the game's files the text is in code page 437: the two UTF-8 bytes C3 A9 have become the
    // single byte 82, and {{news}} has become {news}.
    const std::string before = "`2  `4Caf\x82 {news}: `5", after = "`2 was seen!";
    const auto headline = std::find_if(news.begin(), news.end(), [&](const std::string& l) {
        return l.starts_with(before) && l.ends_with(after);
    });
    // Asserted, since the iterator is used right after it and must not be the end of the list.
    ASSERT_NE(headline, news.end());
    // The featured player is somebody of the roster.
    const std::string featured = headline->substr(before.size(), headline->size() - before.size() - after.size());
    const std::vector<PlayerRecord> roster = t.roster();
    EXPECT_TRUE(std::any_of(roster.begin(), roster.end(), [&](const PlayerRecord& p) { return p.name() == featured; }))
        << featured;
}

TEST(SysopTexts, BadFileIsReportedAndTheGameLeftAlone) {
    // Far deeper than the 32 levels allowed. A parser that calls itself for each bracket could run
    // out of stack here, so the limit has to apply while reading.
    const std::string nested(100000, '[');
    struct Case {
        std::string document;  // QIVTEXTS.JSON
        // Compared in full, so a changed wording, position or limit in the program must be changed
        // here as well.
        std::string error;     // after "qivvarn: QIVTEXTS.JSON: "
    };
    // Positions count from 1: in {"levelMasters": ["a",]} the stray bracket is character 23. A
    // placeholder does not count towards a length, so {name} with 63 letters is reported as 63.
    // The case with the NUL byte passes an explicit length, as a plain literal would end at that
    // byte. Where substr is used it cuts off the start of a pool: 15 characters remove
    // "barRemarks": [ so that a 7 can be put before 149 entries, making the needed 150, and 5
    // characters remove "x": and leave the list.
    const std::vector<Case> cases = {
        // Not JSON.
        {"", "not valid JSON at line 1, column 1: unexpected end of input; expected '[', '{', or a literal"},
        {"{\"levelMasters\": [\"a\",]}", "not valid JSON at line 1, column 23: unexpected ']'; expected '[', '{', or a literal"},
        {"{}\n{}", "not valid JSON at line 2, column 1: unexpected '{'; expected end of input"},
        {"{\"levelMasters\": [\"a\n\"]}",
         "not valid JSON at line 1, column 21: invalid string: control character U+000A (LF) must be escaped to "
         "\\u000A or \\n"},
        {"{\"levelMasters\": [\"\xC3\"]}", "not valid JSON at line 1, column 21: invalid string: ill-formed UTF-8 byte"},
        {"{\"levelMasters\": [\"\xED\xA0\x80\"]}",
         "not valid JSON at line 1, column 21: invalid string: ill-formed UTF-8 byte"},
        {"{\"levelMasters\": [\"\\ud83d x\"]}",
         "not valid JSON at line 1, column 26: invalid string: surrogate U+D800..U+DBFF must be followed by "
         "U+DC00..U+DFFF"},
        {"{\"levelMasters\": " + nested, "not valid JSON: nested deeper than 32 levels"},
        {"{\"barRemarks\": 1e400}", "not valid JSON: number overflow parsing '1e400'"},
        {std::string("{}\0{\"barRemarks\": 5}", 19), "not valid JSON: a NUL byte at byte 3; a texts file is text"},
        {"{\"barRemarks\": [{\"a\": 1, \"a\": 2}]}", "barRemarks.a: given twice"},
        {"{\"levelMasters\": [\"a", "not valid JSON at line 1, column 21: invalid string: missing closing quote"},
        {std::string(kTextsFileLimit, ' ') + "{}", "larger than 1048576 bytes"},
        // Not a texts document.
        {"[]", "the document must be an object { ... }"},
        {"{\"barRemark\": []}", "unknown key \"barRemark\""},
        {"{\"pickUpLines\": {\"hug\": []}}", "pickUpLines: unknown key \"hug\""},
        {"{\"pickUpLines\": []}", "pickUpLines: must be an object { ... }"},
        {"{\"fixedTexts\": {\"extraName\": 5}}", "fixedTexts.extraName: must be a text in double quotes"},
        {"{" + pool("levelMasters", 11, "a") + ", " + pool("levelMasters", 11, "b") + "}", "levelMasters: given twice"},
        {"{" + pool("barRemarks", 149, "a") + "}", "barRemarks: holds 149 entries, needs 150"},
        {"{\"barRemarks\": {}}", "barRemarks: must be a list of 150 texts"},
        {"{\"barRemarks\": [7, " + pool("barRemarks", 149, "a").substr(15) + "}",
         "barRemarks, entry 1: must be a text in double quotes"},
        // Entries the pool does not allow.
        {"{" + pool("barRemarks", 150, "a", {{3, "{name}" + std::string(63, 'x')}}) + "}",
         "barRemarks, entry 3: 63 characters, at most 62"},
        {"{\"fixedTexts\": {\"extraName\": \"" + std::string(26, 'x') + "\"}}",
         "fixedTexts.extraName: 26 characters, at most 25"},
        {"{\"fixedTexts\": {\"extraName\": \"\"}}", "fixedTexts.extraName: empty; a name needs at least one character"},
        {"{" + pool("surnames", 100, "Smith", {{9, ""}}) + "}", "surnames, entry 9: empty; a name needs at least one character"},
        {"{" + pool("barRemarks", 150, "a", {{150, "5 \xE2\x82\xAC"}}) + "}",
         "barRemarks, entry 150: character U+20AC is not in code page 437"},
        {"{" + pool("barRemarks", 150, "a", {{7, "\\ud83d\\ude00"}}) + "}",
         "barRemarks, entry 7: character U+1F600 is not in code page 437"},
        {"{" + pool("barRemarks", 150, "a", {{2, "a\\tb"}}) + "}", "barRemarks, entry 2: control character U+0009"},
        {"{" + pool("barRemarks", 150, "a", {{2, "a\\rb"}}) + "}", "barRemarks, entry 2: control character U+000D"},
        {"{" + pool("barRemarks", 150, "a", {{2, "\xE2\x98\xBA"}}) + "}",
         "barRemarks, entry 2: character U+263A is control code 1 of code page 437"},
        {"{" + pool("barRemarks", 150, "a", {{4, "{number} of them"}}) + "}",
         "barRemarks, entry 4: the placeholder {number} is not known in this pool"},
        {"{" + pool("lovePhrases", 100, "a", {{5, "Dear {name}"}}) + "}",
         "lovePhrases, entry 5: the placeholder {name} is not known in this pool"},
        {"{" + pool("barRemarks", 150, "a", {{8, "{name} and {name}"}}) + "}",
         "barRemarks, entry 8: the placeholder {name} stands twice; it may stand once"},
        // A letter's mail codes are carried out by whoever reads it.
        {"{" + pool("lovePhrases", 100, "a", {{6, "I love you `}}"}}) + "}",
         "lovePhrases, entry 6: holds `}, a mail code, which whoever reads the letter carries out"},
        {"{" + pool("surnames", 100, "Smith", {{3, "`$Gold"}}) + "}",
         "surnames, entry 3: holds `$, a mail code, which whoever reads the letter carries out"},
        {"{\"pickUpLines\": {\"bed\": " + pool("x", 30, "a", {{30, "{nam}"}}).substr(5) + "}}",
         "pickUpLines.bed, entry 30: a single '{' (write {{ for a brace)"},
        {"{" + pool("stopPressHeadlines", 150, "a", {{1, "a}b"}}) + "}",
         "stopPressHeadlines, entry 1: a single '}' (write }} for a brace)"},
        // Pools that would keep the name generator drawing for ever.
        {"{" + pool("maleMiddlePieces", 100, " Horsehead ") + "}",
         "maleMiddlePieces: every entry is the first name \"Horsehead\" between blanks, so no name with that first "
         "name could be made"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        TempGameDir t;
        // A valid roster, so the texts file is the one reason for the run to stop.
        sample::writeRoster(t.dir(), {sample::makePlayer("Grimble", "Bob", false, 2),
                                      sample::makePlayer("Sir Crumpet", "NPC", false, 6)});
        sample::writeBytes(t.dir(), kTextsFile, c.document);
        // Taken after the texts file is written, so that the file itself has to survive unchanged
        // too.
        const std::map<std::string, std::string> before = snapshot(t);
        const ProcessResult r = night(t);
        EXPECT_EQ(r.exitCode, 78);
        // The whole of standard error is compared: just the first problem is reported, on one
        // line.
        EXPECT_EQ(r.err, "qivvarn: QIVTEXTS.JSON: " + c.error + "\n");
        // Even the title is not printed, so the texts are checked before the console output
        // begins.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(snapshot(t), before);
    }
}

TEST(SysopTexts, UnreadableFileIsReportedAndTheGameLeftAlone) {
    // A missing file gives 2 and a missing directory on the way to it gives 3. An entry that
    // exists but is not a regular file gives 5. The names are relative and are looked up in the
    // game directory, where the loop creates the pipe and the socket.
    const std::vector<std::pair<std::string, std::string>> cases = {
        // QIV_TEXTS (empty: QIVTEXTS.JSON, here a directory), and the error line.
        {"", "qivvarn: QIVTEXTS.JSON: cannot be read (I/O error 5 (access denied): open QIVTEXTS.JSON)\n"},
        {"NONE.JSON", "qivvarn: NONE.JSON: cannot be read (I/O error 2 (file not found): open NONE.JSON)\n"},
        {"NODIR/A.JSON",
         "qivvarn: NODIR/A.JSON: cannot be read (I/O error 3 (path not found): open directory NODIR)\n"},
        // Only a regular file is read, and nothing waits for a writer.
        {"PIPE.JSON", "qivvarn: PIPE.JSON: cannot be read (I/O error 5 (access denied): open PIPE.JSON)\n"},
        {"SOCKET.JSON",
         "qivvarn: SOCKET.JSON: cannot be read (I/O error 5 (access denied: No such device or address): open "
         "SOCKET.JSON)\n"},
        // Control characters in the path are shown escaped, in one line.
        {"\x1b[2JA\nB.JSON",
         "qivvarn: \\x1b[2JA\\nB.JSON: cannot be read (I/O error 2 (file not found): open \\x1b[2JA\\nB.JSON)\n"},
    };
    for (const auto& [variable, error] : cases) {
        SCOPED_TRACE(variable);
        TempGameDir t;
        sample::writeRoster(t.dir(), {sample::makePlayer("Grimble", "Bob", false, 2)});
        // Stands under the default name in every case, although only the empty variable leads to
        // it. The other cases report their own file, so a bad path does not fall back to the
        // default one.
        makeDirectory(t.path() + "/" + kTextsFile);
        // Nobody ever writes to this pipe. A plain blocking open for reading would wait for ever,
        // and the test would hang instead of failing.
        ASSERT_EQ(::mkfifo((t.path() + "/PIPE.JSON").c_str(), 0644), 0);
        {
            // Binding creates the entry in the directory, and it stays there after the socket is
            // closed, so the program meets a socket that nobody serves.
            const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            const std::string at = t.path() + "/SOCKET.JSON";
            // At most one byte less than the field is copied. The structure was filled with zeros,
            // so the path always ends with one.
            at.copy(addr.sun_path, sizeof addr.sun_path - 1);
            ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
            ::close(s);
        }
        const std::map<std::string, std::string> before = snapshot(t);
        const ProcessResult r = night(t, {{"QIV_TEXTS", variable}});
        // The same exit code as for a document with errors, so a batch can treat both as a problem
        // with the texts.
        EXPECT_EQ(r.exitCode, 78);
        EXPECT_EQ(r.err, error);
        // The directory, the pipe and the socket are all still there, and no lock or log has been
        // added.
        EXPECT_EQ(snapshot(t), before);
    }
}

}  // namespace
}  // namespace qiv
