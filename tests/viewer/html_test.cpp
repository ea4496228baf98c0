// The web pages of qivview: what they hold, that every text of the game is
// escaped, that they are valid and load nothing, that --into replaces them
// in one step and writes nowhere else, and what a real browser draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <fcntl.h>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#ifdef QIV_HAVE_ZLIB
#include <zlib.h>
#endif

#include "core/player_record.hpp"
#include "core/text_formats.hpp"
#include "tests/support/fixture.hpp"
#include "platform/store/dir_lock.hpp"
#include "platform/os/web_files.hpp"
#include "viewer/view.hpp"

namespace qiv {
namespace {

// The one time that runs through qivview() see, so a page's "made 2026-12-22 03:15" can be
// compared word for word. The tests of a month of nights need a clock that moves, so they start
// the program through publish(), which sets a date per night.
const std::vector<std::pair<std::string, std::string>> kClock{{"QIV_CLOCK", "2026-12-22 03:15:42.17"}};

// The game directory is the working directory unless args name another, which is why most callers
// pass temp.path() as cwd. The exit code comes back in the result and is not checked here, as many
// tests expect a refusal.
test::ProcessResult qivview(const std::vector<std::string>& args, const std::string& cwd) {
    return test::runProgram(QIV_QIVVIEW_PATH, args, cwd, kClock);
}

// A program found on PATH, or an empty text.
std::string onPath(const std::string& name) {
    // Without a PATH the two usual directories are searched. The text is cut at its colons:
    // "/usr/bin:/bin" gives 0 to 8, then 9 to 13, and the next start, 14, lies past the size of 13
    // and ends the loop.
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        // A relative entry of PATH is passed over: the programs found here are started in other
        // working directories, where a relative path would name something else.
        if (!candidate.starts_with("/")) {
            start = end + 1;
            continue;
        }
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// The search goes on one character after the last match, not after its end, so overlapping matches
// count too: "aa" is found twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// Every value of an attribute (`href="..."`) in a page.
std::vector<std::string> attributeValues(const std::string& page, const std::string& attribute) {
    std::vector<std::string> values;
    // The opening quote is part of the key, so the value starts right behind it and runs to the
    // next quote: href="a.html" gives a.html. A quote in the game's text is written as &quot; and
    // so cannot end a value early or begin a false one.
    const std::string key = attribute + "=\"";
    for (std::size_t p = page.find(key); p != std::string::npos; p = page.find(key, p + 1)) {
        const std::size_t from = p + key.size();
        values.push_back(page.substr(from, page.find('"', from) - from));
    }
    return values;
}

// A page loads nothing and runs nothing: its only links are the pages
// written beside it. Text from the game's files is escaped, so every "<"
// of the page opens a tag of its own.
void expectSelfContained(const std::string& page, const std::string& what) {
    SCOPED_TRACE(what);
    std::set<std::string> elements;
    for (std::size_t p = page.find('<'); p != std::string::npos; p = page.find('<', p + 1)) {
        // The tag with both its brackets. Text such as "&lt;img src=x" lies outside the tags and
        // is not looked at below, so a player's name may hold these words as long as it stays
        // text.
        const std::string tag = page.substr(p, page.find('>', p) - p + 1);
        // The space in " src=" and " on" makes them match where an attribute starts, as in "
        // onerror=". "//" also catches addresses that leave out the scheme. The whole tag is
        // searched, so an attribute's value holding one of these would fail as well.
        for (const char* never : {" src=", "http:", "https:", "//", " on"}) EXPECT_EQ(tag.find(never), std::string::npos) << tag;
        // The name runs from behind "<" to the first space or ">": "<h2>" gives h2. A closing tag
        // goes in with its slash, as "/style", so the names looked up below match opening tags.
        elements.insert(tag.substr(1, tag.find_first_of(" >") - 1));
    }
    for (const char* never : {"script", "img", "iframe", "object", "embed", "base", "form"})
        EXPECT_EQ(elements.count(never), 0u) << never;
    // Two links in the head: the icon, drawn inline, and the feed.
    EXPECT_EQ(occurrences(page, "<link "), 2u);
    // One of the two links must be the icon. The other has no exemption in the loop over the href
    // values below, so it has to be a local name.
    EXPECT_EQ(occurrences(page, "<link rel=\"icon\" href=\"data:image/svg+xml,"), 1u);
    const std::size_t style = page.find("<style>"), styleEnd = page.find("</style>");
    // A fatal assertion returns from this helper alone; the test that called it goes on with its
    // next statement.
    ASSERT_NE(style, std::string::npos);
    const std::string css = page.substr(style, styleEnd - style);
    for (const char* never : {"url(", "@import", "@font-face"}) EXPECT_EQ(css.find(never), std::string::npos) << never;
    for (const std::string& href : attributeValues(page, "href")) {
        if (href.starts_with("data:image/svg+xml,")) continue;
        // A colon would mean a scheme, as in "mailto:" or "http:", so a link without one stays on
        // the site. The icon is let through before this, since its address is the drawing itself.
        EXPECT_EQ(href.find(':'), std::string::npos) << href;
        EXPECT_TRUE(href.ends_with(".html") || href.ends_with("feed.xml")) << href;
    }
}

// tidy's verdict on a page: empty when it finds nothing to say.
std::string tidyVerdict(const std::string& tidy, const std::string& file) {
    // tidy is asked to be quiet and to print errors and warnings without the page. A warning
    // already gives a nonzero exit code, so it fails the page just as an error does. The run is
    // made in "/", so file has to be an absolute path.
    const test::ProcessResult r = test::runProgram(tidy, {"-q", "-e", file}, "/");
    return r.exitCode == 0 && r.err.empty() && r.out.empty() ? std::string()
                                                              : "exit " + std::to_string(r.exitCode) + ": " + r.err + r.out;
}

// The news of the fixtures: a marriage entry, a blinking headline, code page
// 437 characters and a name that is markup.
constexpr const char* kInjection = "<img src=x onerror=alert(1)>";
// The lines are in VARN's own bytes: \x82 has to come out as the UTF-8 for é, and \xDB\xB0 as a
// full block and a light shade. A space follows \x82 and \xB0 in the literals; a letter from a to
// f or a digit there would be read as part of the escape.
std::vector<std::string> fixtureNews() {
    return {
        "`2  `5Magnus`2 was visited by the gods.",
        std::string(kNewsSeparator),
        "`%**  `0" + std::string(kInjection) + "`2 married `0Caf\x82 & \"Bar\" 'x'`2!",
        "`.",
        std::string(kNewsSeparator),
        "`4  YOU ARE `)ULTRA `4SNUBBED! \xDB\xB0 `c",
        std::string(kNewsSeparator),
    };
}

TEST(QivviewHtml, TheNewsPageEscapesEveryTextAndRendersTheCodes) {
    test::TempGameDir temp;
    sample::writeText(temp.dir(), "LOGNOW.TXT", fixtureNews());
    // Without --into the page goes to standard output, so the test reads it from r.out and no file
    // is made.
    const test::ProcessResult r = qivview({"--html", "LOGNOW.TXT"}, temp.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string& page = r.out;
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n")) << page;
    EXPECT_TRUE(page.ends_with("</body>\n</html>\n"));
    const std::string parts[] = {
        "<title>VARN: The daily news</title>",
        "<p class=\"made\">LOGNOW.TXT, made 2026-12-22 03:15</p>",
        // the colours, and the separator without VARN's mark in front
        "<pre><span class=\"c2\">  </span><span class=\"c5\">Magnus</span><span class=\"c2\"> was visited by the gods.</span>\n"
        "<span class=\"c2\">                                -</span><span class=\"c10\">=</span>",
        // the name as text; & " ' escaped; code page 437 as UTF-8
        "<span class=\"c10\">&lt;img src=x onerror=alert(1)&gt;</span><span class=\"c2\"> married </span>"
        "<span class=\"c10\">Caf\xC3\xA9 &amp; &quot;Bar&quot; &#39;x&#39;</span><span class=\"c2\">!</span>\n"
        // "`." alone: an empty line
        "\n<span class=\"c2\">                                -",
        // "`)" blinks in the colour it finds; "`c" is one of VARN's codes, shown dimmed
        "<span class=\"c4\">  YOU ARE </span><span class=\"c4 b\">ULTRA </span><span class=\"c4\">SNUBBED! "
        "\xE2\x96\x88\xE2\x96\x91 </span><span class=\"c8\">`c</span>\n",
        // the sixteen colours of the PC, blinking that stops on request
        ".c5{color:#a0a}",
        ".c2{color:#0a0}",
        ".c14{color:#ff5}",
        "html{background:#000}",
        "@media (prefers-reduced-motion:reduce){.b{animation:none}}",
        "width:80ch",
    };
    // Expectations that do not stop the test: one run reports each missing piece, with the page it
    // was looked for in.
    for (const std::string& part : parts) EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
    expectSelfContained(page, "the news page");
    EXPECT_EQ(page.find("`."), std::string::npos);

    const test::ProcessResult raw = qivview({"--html", "--raw", "LOGNOW.TXT"}, temp.path());
    // With --raw the marks that the plain page leaves out are shown dimmed. The fixture has one
    // mark on a line of its own and three separators with a mark in front, which makes the four.
    EXPECT_EQ(occurrences(raw.out, "<span class=\"c8\">`.</span>"), 4u) << raw.out;
}

TEST(QivviewHtml, TheRosterMailAndMonsterPages) {
    test::TempGameDir temp;
    // A record's place in the vector is its player number: MAIL0.DAT belongs to the first one, and
    // the table counts from 0. The three stand for the three kinds the page tells apart: player,
    // NPC and King NPC. The codes around the first name must turn into a colour in the table and
    // vanish from the title.
    std::vector<PlayerRecord> roster{
        sample::makePlayer("`5<img src=x>`2", "Ann", true, 3),
        sample::makePlayer("Bob & Co", "NPC", false, 7),
        sample::makePlayer("King", "KINGNPC", false, 12),
    };
    roster[1].setPlayerKills(4);
    roster[1].setDeadFlag(kYes);
    roster[1].setExperience(12345);
    // The marriage is set in the records in memory, so it has to come before writeRoster or the
    // file would not hold it. Bob's row then shows the name of player 0 in its "Married to" cell.
    sample::marry(roster, 0, 1);
    sample::writeRoster(temp.dir(), roster);
    sample::writeText(temp.dir(), "MAIL0.DAT", {"`2A letter", "`G500"});
    sample::writeMonsters(temp.dir(), 1);

    const test::ProcessResult r = qivview({"--html", "roster"}, temp.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string parts[] = {
        "<title>VARN: The players</title>",
        "<thead>\n<tr><th class=\"n\">#</th><th>Name</th><th>Kind</th><th class=\"n\">Level</th>"
        "<th class=\"n\">Experience</th><th class=\"n\">Kills</th><th>Married to</th><th>Alive</th></tr>\n</thead>",
        "<tr><td class=\"n\">0</td><td><span class=\"c5\">&lt;img src=x&gt;</span></td><td>player</td>"
        "<td class=\"n\">3</td>",
        "<td>Bob &amp; Co</td><td>NPC</td><td class=\"n\">7</td><td class=\"n\">12345</td><td class=\"n\">4</td>"
        "<td><span class=\"c5\">&lt;img src=x&gt;</span></td><td>dead</td></tr>",
        "<td>King</td><td>King NPC</td>",
        "th{position:sticky;top:0;",
    };
    for (const std::string& part : parts) EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
    expectSelfContained(r.out, "the roster page");

    const test::ProcessResult mail = qivview({"--html", "mail", "0"}, temp.path());
    ASSERT_EQ(mail.exitCode, 0) << mail.err;
    // A title cannot hold coloured spans, so the name's codes are dropped there while its markup
    // is still escaped.
    EXPECT_NE(mail.out.find("<title>VARN: Mail of player 0, &lt;img src=x&gt; (MAIL0.DAT)</title>"), std::string::npos);
    EXPECT_NE(mail.out.find("<pre><span class=\"c2\">A letter</span>\n<span class=\"c8\">[gives 500 gold]</span>\n"),
              std::string::npos)
        << mail.out;

    const test::ProcessResult monsters = qivview({"--html", "monsters"}, temp.path());
    ASSERT_EQ(monsters.exitCode, 0) << monsters.err;
    EXPECT_EQ(occurrences(monsters.out, "<tr><td class=\"n\">1</td>"), 11u) << "eleven monsters of level 1";

    // What cannot be shown is told on the page and in the exit code.
    const test::ProcessResult missing = qivview({"--html", "LOGNOW.TXT", "MAIL0.DAT"}, temp.path());
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.out.find("<h2>LOGNOW.TXT</h2>\n<pre><span class=\"c14\">note: LOGNOW.TXT not found</span>"),
              std::string::npos)
        << missing.out;
    EXPECT_NE(missing.out.find("<title>VARN: VARN&#39;s files</title>"), std::string::npos);
    // Two output formats at once are a usage error, not a matter of the last one winning.
    EXPECT_EQ(qivview({"--html", "--json", "roster"}, temp.path()).exitCode, 64);
}

// The directory's entries and their contents.
std::map<std::string, std::string> contentsOf(const std::string& path) {
    // Used to compare the game before and after a publish. As names and bytes are both in the map,
    // a file added, lost or changed makes the two maps differ.
    GameDir dir(path);
    std::map<std::string, std::string> files;
    for (const std::string& name : listDirectory(dir)) files[name] = readWholeFile(dir, name);
    return files;
}

// Headless chromium on a page; the reason it could not run, or empty.
struct Browser {
    // Looked up when a Browser is made and empty when not found, so a test can ask for it before
    // it runs a page. The "timeout" program is optional: without it chromium runs with no limit on
    // its time.
    std::string program = onPath("chromium");
    std::string timeout = onPath("timeout");

    std::string run(const std::vector<std::string>& options, const std::string& page, test::ProcessResult& r) const {
        // Nothing was run and r is left as it was, so a caller may look at r only after an empty
        // answer.
        if (program.empty()) return "chromium is not installed (apt-get install chromium)";
        // A fresh profile for each run, which also serves as HOME and as working directory: no
        // user's settings are read or changed, and no run finds what an earlier one left. It is
        // removed before the exit code is looked at, so a failed run leaves none behind either.
        const std::string profile = makeTempDirectory("qivchromium-");
        std::vector<std::string> args{"--headless",
                                      "--disable-gpu",
                                      "--disable-quic",
                                      "--no-first-run",
                                      "--disable-background-networking",
                                      "--disable-component-update",
                                      "--disable-sync",
                                      "--user-data-dir=" + profile};
        // Chromium refuses to start as root while its sandbox is on, which is the usual case in a
        // container.
        if (::geteuid() == 0) args.push_back("--no-sandbox");
        args.insert(args.end(), options.begin(), options.end());
        args.push_back("file://" + page);
        if (!timeout.empty()) {
            // Both go in at the front, so the last one inserted comes first: the command becomes
            // timeout 120 chromium --headless and so on. When the 120 seconds run out, timeout
            // gives a nonzero exit code, which is told below as chromium not being able to run.
            args.insert(args.begin(), program);
            args.insert(args.begin(), "120");
        }
        r = test::runProgram(timeout.empty() ? program : timeout, args, profile, {{"HOME", profile}});
        removeTree(profile);
        if (r.exitCode != 0) return "chromium cannot run here (exit " + std::to_string(r.exitCode) + "): " + r.err.substr(0, 600);
        return {};
    }
};

// Every file under a directory, by its path from there, with its contents.
std::map<std::string, std::string> treeOf(const std::string& root, const std::string& sub = "") {
    // Goes down into the folders and keeps their names in the keys, as in "news/2026-11-01.html",
    // the same form that normalized() gives a link. crawl() relies on that to look a link up in
    // this map.
    std::map<std::string, std::string> files;
    for (const std::string& name : namesIn(root + "/" + sub)) {
        const std::string rel = sub.empty() ? name : sub + "/" + name;
        if (entryKind(root + "/" + rel) == EntryKind::Directory) files.merge(treeOf(root, rel));
        else files[rel] = readWholeOutside(root + "/" + rel);
    }
    return files;
}

// A relative path with its "." and ".." taken out.
std::string normalized(const std::string& path) {
    // Turns a link into a key of treeOf(): "players/../news/2026-11-01.html" first collects
    // players, drops it at "..", and ends as "news/2026-11-01.html". A ".." with nothing left to
    // drop is ignored, as a browser does at the top of a site.
    std::vector<std::string> parts;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& part : parts) out += (out.empty() ? "" : "/") + part;
    return out;
}

// The pages reached from index.html by following the local links, and the
// links that lead nowhere.
struct Crawl {
    // Holds other files that are linked, such as the feed, besides pages, so it can be compared
    // with pagesOf() as it is.
    std::set<std::string> reached;
    // Each entry reads "page -> link", with the link as the page writes it, so a failure shows
    // where to look.
    std::vector<std::string> broken;
};
Crawl crawl(const std::map<std::string, std::string>& site) {
    Crawl c;
    std::vector<std::string> todo{"index.html"};
    while (!todo.empty()) {
        const std::string at = todo.back();
        todo.pop_back();
        // A path already reached is not read again; without this the "prev" and "next" links
        // between two days would keep the loop going for ever. A file that is not a page counts as
        // reached but is not searched for links.
        if (!c.reached.insert(at).second || !at.ends_with(".html")) continue;
        // The folder with its slash, or nothing for a page at the top: "news/2026-11-15.html"
        // gives "news/". A link is relative to the page it stands on, so this goes in front of it.
        const std::string dir = at.find('/') == std::string::npos ? "" : at.substr(0, at.rfind('/') + 1);
        // A linked path is put on the list after it was found in the map, so at() can fail for one
        // page alone: a missing index.html, which throws and fails the test.
        for (std::string href : attributeValues(site.at(at), "href")) {
            if (href.starts_with("data:")) continue;
            const std::string path = normalized(dir + href);
            if (site.count(path) == 0) c.broken.push_back(at + " -> " + href);
            else todo.push_back(path);
        }
    }
    return c;
}

// The site's pages (what a web server serves: no dot files).
std::set<std::string> pagesOf(const std::map<std::string, std::string>& site) {
    // The test is on the whole path, so a dot file at the top is left out, but one inside a folder
    // stays in. Such a leftover in news/ would then show as a page that nothing links to.
    std::set<std::string> pages;
    for (const auto& [name, text] : site)
        if (!name.starts_with(".")) pages.insert(name);
    return pages;
}

// Empty when Python or its feedparser module is missing; the tests then leave out what they would
// check with it and go on.
std::string python() {
    const test::ProcessResult r = test::runProgram("/usr/bin/python3", {"-c", "import feedparser"}, "/");
    return r.exitCode == 0 ? "/usr/bin/python3" : "";
}

// The feed as feedparser reads it: "bozo N" then each entry's id and link.
std::string parsedFeed(const std::string& py, const std::string& file) {
    // One line for the verdict and one for each entry, with the link as the second field. Counting
    // " news/" with its leading space therefore counts links. What Python prints as an error is
    // added at the end, so a parser that fails shows up in the compared text.
    const test::ProcessResult r = test::runProgram(
        py,
        {"-c",
         "import sys, feedparser\n"
         "d = feedparser.parse(sys.argv[1])\n"
         "print('bozo', int(d.bozo), d.get('bozo_exception', ''))\n"
         "for e in d.entries: print(e.id, e.link, e.updated, len(e.content[0].value) > 0)\n",
         file},
        "/");
    return r.out + r.err;
}

// A month of nights on the sample world, each published as the nightly
// batch does: VARN's maintenance (a new day counter, a new news file), the
// night with its log line, the site.
class SiteMonth : public ::testing::Test {
protected:
    // First of the members, as log is made from its path and members are set up in the order they
    // are declared.
    test::TempGameDir temp;
    // The folder around it exists, the site itself does not. The first publish makes it, and
    // TearDown removes the folder around it.
    std::string web = makeTempDirectory("qivweb-") + "/site";  // missing: --into makes it
    // Beside the game directory, not in it, so that the log does not show up when the game's files
    // are compared. It is therefore not removed with them, and TearDown does it.
    std::string log = temp.path() + ".log";

    // Nights count from 0 and days from 1: night 0 is 2026-11-01 and night 29 is 2026-11-30.
    // November ends there, so a higher number would give no date of the calendar.
    static std::string dayOf(int night) {
        char text[48];
        std::snprintf(text, sizeof text, "2026-11-%02d", night + 1);
        return text;
    }
    // Publishes five minutes after the night of the same number, which runs at 03:15. The clock
    // can stay on one night for several publishes, and more adds options such as --keep-days at
    // the end.
    test::ProcessResult publish(int night, std::vector<std::string> more = {}) {
        std::vector<std::string> args{"--into", web, "--log", log};
        args.insert(args.end(), more.begin(), more.end());
        return test::runProgram(QIV_QIVVIEW_PATH, args, temp.path(), {{"QIV_CLOCK", dayOf(night) + " 03:20:00"}});
    }
    void night(int n) {
        // Does by hand what VARN's maintenance does before a night: the day counter goes up by
        // one, from 1208 on, and the old news file goes. With the counter unchanged, the night
        // would be taken for one already run.
        sample::writeText(temp.dir(), "TIME.DAT", {std::to_string(1208 + n), "0"});
        if (temp.exists("LOGNOW.TXT")) temp.dir().remove("LOGNOW.TXT");
        // The night comes before the publish, which takes the day's news and the log line that
        // this run writes. An assertion that fails here leaves night() alone, so the tests call it
        // inside ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_EQ(test::runProgram(test::qivvarnPath(), {"--log", log}, temp.path(), {{"QIV_CLOCK", dayOf(n) + " 03:15:00"}})
                      .exitCode,
                  0);
        const test::ProcessResult r = publish(n);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_EQ(r.out, "");
    }
    void TearDown() override {
        // Cuts off "/site" to remove the temporary directory that was made around it. This runs
        // after a failed assertion too.
        removeTree(web.substr(0, web.rfind('/')));
        ::unlink(log.c_str());
    }
};

TEST_F(SiteMonth, KeepsEveryDayLinkedAndPrunesTheOldest) {
    sample::writeSampleWorld(temp.dir());
    for (int n = 0; n < 30; ++n) ASSERT_NO_FATAL_FAILURE(night(n));
    // Taken after the last night, since nights change the game. From here to the end of the test
    // the runs are publishes, which must leave these files as they are.
    const std::map<std::string, std::string> gameBefore = contentsOf(temp.path());
    std::map<std::string, std::string> site = treeOf(web);

    std::set<std::string> days;
    for (const auto& [name, text] : site)
        if (name.starts_with("news/")) days.insert(name);
    ASSERT_EQ(days.size(), 30u) << "one page a day, the sample's news fits one";
    // The set sorts by name, and dates written year first sort by time, so the first name is the
    // oldest day and the last the newest.
    EXPECT_EQ(*days.begin(), "news/2026-11-01.html");
    EXPECT_EQ(*days.rbegin(), "news/2026-11-30.html");
    // Refers into the map, as middle does below, and so holds until site is assigned anew after
    // the days are pruned.
    const std::string& index = site.at("index.html");
    EXPECT_NE(index.find("<title>VARN: The news of 2026-11-30</title>"), std::string::npos);
    EXPECT_NE(index.find("<a href=\"news/2026-11-29.html\" rel=\"prev\">"), std::string::npos);
    EXPECT_EQ(index.find("rel=\"next\""), std::string::npos);
    const std::string& middle = site.at("news/2026-11-15.html");
    // A day's page lies in news/ itself, so its links climb out first, while those on index.html
    // begin with "news/".
    EXPECT_NE(middle.find("<a href=\"../news/2026-11-14.html\" rel=\"prev\">"), std::string::npos);
    EXPECT_NE(middle.find("<a href=\"../news/2026-11-16.html\" rel=\"next\">"), std::string::npos);
    EXPECT_EQ(site.at("news/2026-11-01.html").find("rel=\"prev\""), std::string::npos);
    for (const std::string& day : days) EXPECT_EQ(occurrences(site.at("archive.html"), "href=\"" + day + "\""), 1u) << day;
    EXPECT_NE(site.at("archive.html").find("<h2>November 2026</h2>"), std::string::npos);
    // The charts of the nights: one bar a night.
    EXPECT_EQ(occurrences(site.at("stats.html"), "<tr><td>11-"), 30u * 8) << "eight counters of the log";
    // Eight charts for the counters of the log and the two that the page has without a log, as the
    // test of the maxed news shows.
    EXPECT_EQ(occurrences(site.at("stats.html"), "<svg "), 10u);

    // A player in the news has the day's lines on the page; names link.
    std::size_t linked = 0;
    for (const auto& [name, text] : site)
        if (name.starts_with("players/")) linked += occurrences(text, "<h2><a href=\"../news/2026-11-");
    EXPECT_GT(linked, 30u);
    EXPECT_GT(occurrences(index, "href=\"players/"), 0u);
    // The name is looked for with the brackets around it, as the whole text of an element, so that
    // part of a longer name does not count.
    for (const PlayerRecord& r : temp.roster())
        if (isDeletedSlot(r)) { EXPECT_EQ(site.at("roster.html").find(">" + r.name() + "<"), std::string::npos); }

    const Crawl all = crawl(site);
    // The message after << is built when the expectation fails, and then the vector has a first
    // element; on success front() is not called on an empty vector.
    EXPECT_TRUE(all.broken.empty()) << all.broken.front();
    EXPECT_EQ(all.reached, pagesOf(site)) << "no page that nothing links to";
    // Looks for leftovers of writing: a dot file inside a folder, or a name that still has the
    // pattern of six X that a temporary name is made from.
    for (const auto& [name, text] : site) EXPECT_FALSE(name.find("/.") != std::string::npos || name.find(".XXXXXX") != std::string::npos) << name;

    const std::string py = python();
    std::string feed;
    if (!py.empty()) {
        feed = parsedFeed(py, web + "/feed.xml");
        EXPECT_TRUE(feed.starts_with("bozo 0")) << feed;
        EXPECT_EQ(occurrences(feed, " news/2026-11-"), 30u) << feed;
        // ids stay from publish to publish
        ASSERT_EQ(publish(29).exitCode, 0);
        // The compared text holds ids, links and times of change, so publishing the same news once
        // more must not make an entry look new to a feed reader.
        EXPECT_EQ(parsedFeed(py, web + "/feed.xml"), feed);
    }

    // Seven days kept: the rest goes, and what is kept stays whole.
    const test::ProcessResult seven = publish(29, {"--keep-days", "7"});
    ASSERT_EQ(seven.exitCode, 0) << seven.err;
    site = treeOf(web);
    days.clear();
    for (const auto& [name, text] : site)
        if (name.starts_with("news/")) days.insert(name);
    EXPECT_EQ(days.size(), 7u);
    EXPECT_EQ(*days.begin(), "news/2026-11-24.html");
    // The day before it was pruned, so the oldest page that is left must lose its link back, or it
    // would lead nowhere.
    EXPECT_EQ(site.at("news/2026-11-24.html").find("rel=\"prev\""), std::string::npos);
    EXPECT_EQ(occurrences(site.at("archive.html"), "href=\"news/"), 7u);
    const Crawl kept = crawl(site);
    EXPECT_TRUE(kept.broken.empty()) << kept.broken.front();
    EXPECT_EQ(kept.reached, pagesOf(site));
    if (!py.empty()) { EXPECT_EQ(occurrences(parsedFeed(py, web + "/feed.xml"), " news/2026-11-"), 7u); }
    // Compared with == inside EXPECT_TRUE: EXPECT_EQ would print the whole contents of both maps
    // when they differ.
    EXPECT_TRUE(contentsOf(temp.path()) == gameBefore) << "publishing changes nothing of the game";
}

// A day's first page gone while its state stays (removed by hand, or a
// publish killed between the two): the next night's site links no page
// that is not there.
TEST_F(SiteMonth, ADayWhosePageIsGoneIsNotLinked) {
    sample::writeSampleWorld(temp.dir());
    for (int n = 0; n < 3; ++n) ASSERT_NO_FATAL_FAILURE(night(n));
    // Night 1 is the middle one of three, 2026-11-02, so the days on both sides of it have links
    // that could point at the missing page.
    ASSERT_EQ(::unlink((web + "/news/" + dayOf(1) + ".html").c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(night(3));
    const std::map<std::string, std::string> site = treeOf(web);
    const Crawl all = crawl(site);
    EXPECT_TRUE(all.broken.empty()) << all.broken.front();
    EXPECT_EQ(all.reached, pagesOf(site));
}

// A night whose clock was wrong files its news under another day: ahead,
// it takes the front page; behind the days kept, it is not published. The
// sysop is told either way.
TEST_F(SiteMonth, ANightDatedByAWrongClockIsNoted) {
    sample::writeSampleWorld(temp.dir());
    for (int n = 0; n < 2; ++n) ASSERT_NO_FATAL_FAILURE(night(n));
    // A night as night() runs it, but at a clock of the test's choosing and without a publish,
    // which follows with the right date.
    const auto nightAt = [&](const char* clock) {
        // Takes the character code of the year's last digit for a new day: '6' is 54 and gives
        // 1354 for 2036, '0' is 48 and gives 1348 for 1980. Both differ from the 1208 and 1209 of
        // the nights before, so neither run is refused as done.
        sample::writeText(temp.dir(), "TIME.DAT", {std::to_string(1300 + clock[3]), "0"});
        ASSERT_EQ(test::runProgram(test::qivvarnPath(), {"--log", log}, temp.path(), {{"QIV_CLOCK", clock}}).exitCode, 0);
    };
    ASSERT_NO_FATAL_FAILURE(nightAt("2036-02-07 03:15:00"));
    test::ProcessResult r = publish(2);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("note: the night of 2036-02-07 lies after today (2026-11-03)"), std::string::npos) << r.err;
    ASSERT_NO_FATAL_FAILURE(nightAt("1980-01-01 03:15:00"));
    // A night out of range is told in a note and not as a failure: the exit code stays 0, so the
    // nightly batch goes on.
    r = publish(2, {"--keep-days", "3"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("note: the night of 1980-01-01 is older than the 3 days the site keeps"), std::string::npos)
        << r.err;
}

// News added to the day since its night is published again, and its feed
// entry says when. Once VARN's maintenance has begun the next day's news,
// before the night, a publish would put it under the last night's date:
// it is refused, and the site keeps that day.
TEST_F(SiteMonth, TheNextDaysNewsIsNotPublishedUnderTheLastNight) {
    sample::writeSampleWorld(temp.dir());
    for (int n = 0; n < 2; ++n) ASSERT_NO_FATAL_FAILURE(night(n));
    const std::string page = "news/" + dayOf(1) + ".html";
    // The first publish leaves its own time, 03:20, out of the feed. It appears once the news has
    // been added to, so this line and the one on "<updated>" below show the change together.
    EXPECT_EQ(treeOf(web).at("feed.xml").find(dayOf(1) + "T03:20:00"), std::string::npos);
    // The new line goes behind the text already published, so the file still begins with the
    // night's news. That is what sets this case apart from the next, where the file starts with
    // something else.
    sample::writeBytes(temp.dir(), "LOGNOW.TXT", temp.read("LOGNOW.TXT") + "`%  Hob the Bold slew a dragon today\r\n");
    test::ProcessResult r = publish(1);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::map<std::string, std::string> site = treeOf(web);
    EXPECT_NE(site.at(page).find("slew a dragon today"), std::string::npos);
    EXPECT_NE(site.at("feed.xml").find("<updated>" + dayOf(1) + "T03:20:00"), std::string::npos);

    temp.dir().remove("LOGNOW.TXT");
    sample::writeText(temp.dir(), "LOGNOW.TXT", {"`%  A new day dawns over the realm"});
    r = publish(1);
    // The log's last night is still that of day 1, but the file no longer holds its news. Exit
    // code 75 marks a refusal that a later try may get past, and the site is compared whole to
    // show that nothing was half written.
    EXPECT_EQ(r.exitCode, 75);
    EXPECT_NE(r.err.find("LOGNOW.TXT no longer holds the news of " + dayOf(1)), std::string::npos) << r.err;
    EXPECT_TRUE(treeOf(web) == site);
    // Kept to be put back: a missing news file is refused as well, with a message of its own, and
    // the last part of the test needs the new day's line again.
    const std::string dawn = temp.read("LOGNOW.TXT");
    temp.dir().remove("LOGNOW.TXT");
    r = publish(1);
    EXPECT_EQ(r.exitCode, 75);
    EXPECT_NE(r.err.find("LOGNOW.TXT is not there, and the site holds the news of " + dayOf(1)), std::string::npos) << r.err;
    sample::writeBytes(temp.dir(), "LOGNOW.TXT", dawn);

    // The next night comes on the same date (a missed night run by hand
    // after midnight): its news is published.
    sample::writeText(temp.dir(), "TIME.DAT", {"1300", "0"});
    // The new day counter makes this a night of its own although the date is the same. With its
    // line in the log, the news that was refused above belongs to a night and takes that day's
    // page.
    ASSERT_EQ(test::runProgram(test::qivvarnPath(), {"--log", log}, temp.path(), {{"QIV_CLOCK", dayOf(1) + " 03:30:00"}})
                  .exitCode,
              0);
    r = publish(1);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(treeOf(web).at(page).find("A new day dawns over the realm"), std::string::npos);
}

// One publish at a time: the second would take the first's temporary
// pages for leftovers. It is refused and touches nothing.
TEST_F(SiteMonth, APublishWhileAnotherPublishesIsRefused) {
    sample::writeSampleWorld(temp.dir());
    ASSERT_NO_FATAL_FAILURE(night(0));
    const std::map<std::string, std::string> before = treeOf(web);
    {
        // Holds the site as another publish would, for as long as this block lasts. The block must
        // end before the last publish, which has to find the site free again.
        const Descriptor other = holdDirectoryOutside(web);
        ASSERT_TRUE(other.isOpen());
        const test::ProcessResult r = publish(0);
        EXPECT_EQ(r.exitCode, 75);
        EXPECT_NE(r.err.find("another qivview is publishing into"), std::string::npos) << r.err;
        EXPECT_TRUE(treeOf(web) == before);
    }
    EXPECT_EQ(publish(0).exitCode, 0);
}

// Two nights in one second of the night log (a trial, one night after the
// other) are two nights, told apart by VARN's day: the second replaces the
// day's news, not taken for the first published again.
TEST_F(SiteMonth, TwoNightsOfOneSecondAreTwoNights) {
    sample::writeSampleWorld(temp.dir());
    for (int day = 1208; day <= 1209; ++day) {
        SCOPED_TRACE(day);
        // The clock is the same in both passes, so the two log lines bear the same time and the
        // day counter alone tells the nights apart. If the second were taken for the first, its
        // news would look like the next day's and be refused with 75.
        sample::writeText(temp.dir(), "TIME.DAT", {std::to_string(day), "0"});
        if (temp.exists("LOGNOW.TXT")) temp.dir().remove("LOGNOW.TXT");
        ASSERT_EQ(test::runProgram(test::qivvarnPath(), {"--log", log}, temp.path(), {{"QIV_CLOCK", dayOf(0) + " 03:15:00"}})
                      .exitCode,
                  0);
        const test::ProcessResult r = publish(0);
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
    EXPECT_TRUE(treeOf(web).contains("news/" + dayOf(0) + ".html"));
}

// The site's folders and new pages get what the umask leaves of a file made
// for all to read and write (a site a group shares, with umask 002, is the
// group's to update); a page replaced keeps the mode it had.
TEST_F(SiteMonth, NewPagesFollowTheUmaskAndAReplacedPageKeepsItsMode) {
    struct Umask {
        // umask() sets the new mask and gives back the old, which the destructor restores even
        // when an assertion ends the test early. The mask belongs to the whole process and passes
        // to the programs it starts, so it must be set before the first night makes the site.
        mode_t was = ::umask(002);
        ~Umask() { ::umask(was); }
    } shared;
    sample::writeSampleWorld(temp.dir());
    ASSERT_NO_FATAL_FAILURE(night(0));
    const auto modes = [&] {
        std::map<std::string, mode_t> out;
        struct stat st {};
        for (const auto& entry : std::filesystem::recursive_directory_iterator(web))
            if (::lstat(entry.path().c_str(), &st) == 0) out[entry.path().string().substr(web.size())] = st.st_mode & 07777;
        return out;
    };
    for (const auto& [name, mode] : modes()) {
        SCOPED_TRACE(name);
        // The mask takes the write bit of others away: 0777 becomes 0775 for a folder, 0666
        // becomes 0664 for a file.
        EXPECT_EQ(mode, std::filesystem::is_directory(web + name) ? 0775u : 0664u) << std::oct << mode;
    }
    // A mode that no mask of 002 would give, so the next night shows whether the replaced page
    // took it over. The page that this night adds must still get 0664.
    ASSERT_EQ(::chmod((web + "/index.html").c_str(), 0640), 0);
    ASSERT_NO_FATAL_FAILURE(night(1));
    const std::map<std::string, mode_t> after = modes();
    EXPECT_EQ(after.at("/index.html"), 0640u) << std::oct << after.at("/index.html");
    EXPECT_EQ(after.at("/news/" + dayOf(1) + ".html"), 0664u);
}

TEST_F(SiteMonth, ADayOfMaxedNewsComesInPages) {
    sample::MaxedOptions small;
    // Enough news to fill several pages, with the bars and the mail kept small so that the test
    // stays quick.
    small.newsBytes = 3'000'000;
    small.barLines = 50;
    small.mailVolume = 0.01;
    sample::writeMaxedWorld(temp.dir(), small);
    sample::writeText(GameDir(temp.path()), "x.log", {});
    ::unlink(log.c_str());  // no log: the date is the news file's
    // Started directly, as publish() would pass --log. Without a log there is no night to date the
    // news by.
    const test::ProcessResult r =
        test::runProgram(QIV_QIVVIEW_PATH, {"--into", web}, temp.path(), {{"QIV_CLOCK", "2026-12-22 03:20:00"}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::map<std::string, std::string> site = treeOf(web);
    std::size_t parts = 0, bytes = 0;
    for (const auto& [name, text] : site)
        if (name.starts_with("news/")) {
            ++parts;
            bytes += text.size();
            // Together the bounds keep the parts useful: no page of 700,000 bytes or more, at
            // least six of them, and in all less than three times the size of the news, so the
            // markup cannot outgrow the text without notice.
            EXPECT_LT(text.size(), 700'000u) << name;
        }
    EXPECT_GE(parts, 6u);
    EXPECT_LT(bytes, 3 * temp.read("LOGNOW.TXT").size());
    const Crawl c = crawl(site);
    EXPECT_TRUE(c.broken.empty()) << c.broken.front();
    EXPECT_EQ(c.reached, pagesOf(site));
    EXPECT_NE(site.at("stats.html").find("qivvarn --log FILE"), std::string::npos) << "how to get the nights' charts";
    // With no log the counters of the nights have no charts, and two are left.
    EXPECT_EQ(occurrences(site.at("stats.html"), "<svg "), 2u);
}

TEST(QivviewHtml, IntoWritesNowhereElseAndReplacesOnlyItsOwnPages) {
    test::TempGameDir temp;
    sample::writeSampleWorld(temp.dir());
    const std::map<std::string, std::string> before = contentsOf(temp.path());
    const std::string base = makeTempDirectory("qivweb-");
    const std::string web = base + "/web";
    // A link to the game, outside of it: a path that reaches the game through a link must be
    // refused like the game's own path.
    ASSERT_EQ(::symlink(temp.path().c_str(), (base + "/game").c_str()), 0);
    makeDirectoryOutside(base + "/empty");
    makeDirectoryOutside(base + "/site");
    // Here the target is harmless to look at, but its players folder, which the site writes, is a
    // link to the game. The pages of the players would land among the game's files.
    ASSERT_EQ(::symlink(temp.path().c_str(), (base + "/site/players").c_str()), 0);
    struct Case {
        // The last argument is also the label that names the case when it fails.
        std::vector<std::string> args;
        int code;
        // Compared with the start of the message, so a case may give as much of it as it needs;
        // those that end in a line break fix the whole line.
        std::string err;
    };
    // Each run has the game as its working directory, so "sub" and "./sub/.." are inside it and
    // resolve to it although no sub exists. Wrong targets and wrong options give 64; a missing
    // parent gives 3, as --into makes the last directory of the path alone; a game directory
    // without a PLAYER.DAT gives 2.
    const Case refused[] = {
        {{"--into", "."}, 64, "qivview: . is the game directory; the pages go into a directory of their own\n"},
        {{"--into", temp.path() + "/"}, 64, "qivview: " + temp.path() + "/ is the game directory"},
        {{"--into", "sub"}, 64, "qivview: sub lies in the game directory; the pages go into a directory of their own\n"},
        {{"--into", "./sub/.."}, 64, "qivview: ./sub/.. is the game directory"},
        {{"--into", base + "/game/sub"}, 64, "qivview: " + base + "/game/sub lies in the game directory"},
        {{"--into", base + "/game"}, 64, "qivview: " + base + "/game is the game directory"},
        {{"--into", base + "/no/web"}, 3, "qivview: I/O error 3"},
        {{"--into", base + "/site"}, 64, "qivview: the game directory lies in " + base + "/site/players, which the site writes"},
        {{"--into", web, base + "/empty"}, 2, "qivview: no PLAYER.DAT in " + base + "/empty; nothing is published\n"},
        {{"--into"}, 64, "qivview: --into names the directory for the web pages (qivview --help tells more)\n"},
        {{"--into", "/tmp", ".", "."}, 64, "qivview: --into takes the game directory at most (qivview --help tells more)\n"},
        {{"--into", web, "--keep-days", "0"}, 64, "qivview: --keep-days takes a number of days from 1 to 99999, not 0 (qivview --help tells more)\n"},
        {{"--html", "--log", "x", "LOGNOW.TXT"}, 64, "qivview: --log and --keep-days go with --into (qivview --help tells more)\n"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.args.back());
        const test::ProcessResult r = qivview(c.args, temp.path());
        EXPECT_EQ(r.exitCode, c.code) << r.err;
        EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
    }
    EXPECT_TRUE(contentsOf(temp.path()) == before);
    // Some of the refused runs named this directory, and none may have made it: the checks come
    // before the first write.
    EXPECT_EQ(entryKind(web), EntryKind::Missing);

    // The board's own index.html: refused, and nothing is made beside it.
    const std::string board = base + "/board";
    makeDirectoryOutside(board);
    sample::writeBytes(GameDir(board), "index.html", "<h1>Welcome to the board</h1>\n");
    const test::ProcessResult own = qivview({"--into", board}, temp.path());
    EXPECT_EQ(own.exitCode, 73);
    // The message names the path with its links resolved, so the expected text is built the same
    // way; the temporary directory may itself lie behind a link.
    EXPECT_EQ(own.err, "qivview: " + resolvedPath(board) + "/index.html was not written by qivview; nothing is published\n");
    EXPECT_EQ(namesIn(board), std::vector<std::string>{"index.html"});
    EXPECT_EQ(readWholeOutside(board + "/index.html"), "<h1>Welcome to the board</h1>\n");

    // A missing WEBDIR is made; a page the sysop wrote is never replaced.
    ASSERT_EQ(qivview({"--into", web}, temp.path()).exitCode, 0);
    const std::map<std::string, std::string> published = treeOf(web);
    for (const auto& [name, text] : published) {
        SCOPED_TRACE(name);
        if (name.starts_with(".")) continue;
        // The mark must stand near the top of pages and feed alike. A page without it is taken for
        // the sysop's own, as the refusals further down show.
        EXPECT_NE(text.substr(0, 2048).find("qivview (QIV VARN)"), std::string::npos);
        if (name.ends_with(".html")) expectSelfContained(text, name);
        struct stat st {};
        ASSERT_EQ(::stat((web + "/" + name).c_str(), &st), 0);
        // What a mask of 022 leaves of 0666, so this expects the tests to run with the usual mask.
        EXPECT_EQ(st.st_mode & 0777, 0644u) << "for the web server to read";
    }
    // A reader of yesterday's page, as a web server serving it.
    const int reader = ::open((web + "/index.html").c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(qivview({"--into", web}, temp.path()).exitCode, 0);
    std::string old(published.at("index.html").size(), '\0');
    // The descriptor stays with the file it opened, even after the name has passed to a new one.
    // If that file had been cut short, pread would give a smaller count than asked for.
    EXPECT_EQ(::pread(reader, old.data(), old.size(), 0), static_cast<ssize_t>(old.size()));
    EXPECT_EQ(old, published.at("index.html")) << "the old page is never overwritten in place";
    ::close(reader);
    // A publish killed outright leaves temporary copies of its pages: the
    // next one removes those, and only those.
    sample::writeBytes(GameDir(web), ".index.html.Ab3dE9", published.at("index.html"));
    sample::writeBytes(GameDir(web + "/news"), ".notes.txt.backup", "the sysop's own\n");
    ASSERT_EQ(qivview({"--into", web}, temp.path()).exitCode, 0);
    EXPECT_EQ(entryKind(web + "/.index.html.Ab3dE9"), EntryKind::Missing);
    EXPECT_EQ(readWholeOutside(web + "/news/.notes.txt.backup"), "the sysop's own\n");
    removeFileOutside(web + "/news/.notes.txt.backup");

    // A page at the top, one in a folder and the feed, which is no HTML: the check has to cover
    // the three alike.
    for (const char* mine : {"index.html", "players/0.html", "feed.xml"}) {
        SCOPED_TRACE(mine);
        const std::map<std::string, std::string> site = treeOf(web);
        // The path is split into a folder and a name. For "players/0.html" the name starts behind
        // the slash; for "index.html" find gives npos, and npos + 1 is 0, so the whole text is the
        // name.
        sample::writeBytes(GameDir(web + (std::string(mine).find('/') != std::string::npos ? "/players" : "")),
                           std::string(mine).substr(std::string(mine).find('/') + 1), "<p>The sysop's own page</p>\n");
        std::map<std::string, std::string> expected = site;
        expected[mine] = "<p>The sysop's own page</p>\n";
        const test::ProcessResult r = qivview({"--into", web}, temp.path());
        EXPECT_EQ(r.exitCode, 73);
        EXPECT_EQ(r.err, "qivview: " + resolvedPath(web) + "/" + mine + " was not written by qivview; nothing is published\n");
        EXPECT_TRUE(treeOf(web) == expected) << "nothing is written";
        // Takes the sysop's page away again, or the next pass would be refused because of this one
        // and name the wrong file. The page is not made anew, which is why each pass reads the
        // tree afresh.
        removeFileOutside(web + "/" + mine);
    }
    removeTree(base);
}

TEST(QivviewHtml, HostileNamesStayTextInEveryPageTheChartsAndTheFeed) {
    // Each name tries to break out of another place: an element's text, an attribute's quotes, the
    // style sheet, and a CDATA section of the feed.
    const std::vector<std::string> hostile{"<script>alert(1)</script>", "\"><img src=x onerror=alert(1)>", "</style>",
                                           "]]>"};
    test::TempGameDir temp;
    std::vector<PlayerRecord> roster;
    std::vector<std::string> news;
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        roster.push_back(sample::makePlayer("`4" + hostile[i] + "`2", i % 2 ? "NPC" : "Ann", i % 2 == 0, 3 + static_cast<int>(i)));
        // The experience rises with the number, from 1000 to 4000, so the last name, "]]>", leads
        // the chart whose label is checked near the end.
        roster.back().setExperience(1000 * static_cast<int>(i + 1));
        // Each name marries the next, and the last one the first, so every name stands on both
        // sides of a marriage. The line ends in a mark and a lone backtick, which the loop over
        // the pages expects to be gone.
        news.push_back("`%  `4" + hostile[i] + "`2 married `0" + hostile[(i + 1) % hostile.size()] + "`2! `. `");
        news.push_back(std::string(kNewsSeparator));
    }
    sample::marry(roster, 0, 1);
    sample::writeRoster(temp.dir(), roster);
    sample::writeText(temp.dir(), "LOGNOW.TXT", news);
    sample::writeText(temp.dir(), "BAR.TXT", {"`2" + hostile[0] + " says: " + hostile[3]});
    const std::string log = temp.path() + ".log";
    // The log lies beside the game: its folder is reached with "..", and its name is what follows
    // the last slash of the path.
    sample::writeBytes(GameDir(temp.path() + "/.."), log.substr(log.rfind('/') + 1),
                       "time=2026-12-22T03:15:00 day=1 parameter=\"\" exit=0 outcome=\"done\" created=1 deaths=2 ms=5\n");
    const std::string web = makeTempDirectory("qivweb-");
    const test::ProcessResult r = qivview({"--into", web, "--log", log}, temp.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::map<std::string, std::string> site = treeOf(web);
    const std::string tidy = onPath("tidy");
    Browser browser;
    for (const auto& [name, text] : site) {
        if (name.starts_with(".")) continue;
        SCOPED_TRACE(name);
        EXPECT_EQ(text.find("<script"), std::string::npos);
        EXPECT_EQ(text.find("<img"), std::string::npos);
        EXPECT_EQ(occurrences(text, "</style>"), name.ends_with(".html") ? 1u : 0u);
        // The checks from here on are for HTML; the feed is tested after the loop.
        if (name.ends_with(".xml")) continue;
        expectSelfContained(text, name);
        EXPECT_EQ(text.find("`."), std::string::npos) << "VARN's marks stay off a public page";
        EXPECT_EQ(text.find("! `"), std::string::npos) << "and so does a lone backtick";
        if (!tidy.empty()) { EXPECT_EQ(tidyVerdict(tidy, web + "/" + name), ""); }
        test::ProcessResult dom;
        // An empty answer means that the page was loaded. Otherwise the checks of this page's
        // elements are left out and the test goes on, so it still covers the text of the pages
        // without a browser.
        if (const std::string why = browser.run({"--dump-dom"}, web + "/" + name, dom); why.empty()) {
            EXPECT_EQ(dom.out.find("<img"), std::string::npos);
            EXPECT_EQ(occurrences(dom.out, "<script"), 0u);
            EXPECT_NE(dom.out.find("</html>"), std::string::npos) << dom.out;
            // The browser writes the text back escaped. As many escaped names in its output as in
            // the page mean that it read each of them as text and made none into an element.
            EXPECT_EQ(occurrences(dom.out, "&lt;script&gt;alert(1)&lt;/script&gt;"),
                      occurrences(text, "&lt;script&gt;alert(1)&lt;/script&gt;")) << dom.out;
        }
    }
    EXPECT_NE(site.at("stats.html").find("<text x=\"224.0\" y=\"28.0\" text-anchor=\"end\">]]&gt;</text>"), std::string::npos)
        << "the name with the most experience, as SVG text";
    // Escaped twice: once as HTML, which gives "]]&gt;", and once more as that HTML is put into
    // XML as text, where the "&" becomes "&amp;".
    EXPECT_NE(site.at("feed.xml").find("]]&amp;gt;"), std::string::npos);
    if (const std::string py = python(); !py.empty()) { EXPECT_TRUE(parsedFeed(py, web + "/feed.xml").starts_with("bozo 0")); }
    if (tidy.empty()) std::cout << "[  SKIPPED ] tidy is not installed: the pages are not validated\n";
    if (browser.program.empty()) std::cout << "[  SKIPPED ] chromium is not installed: no page was loaded\n";
    // --raw keeps VARN's marks for the sysop.
    ASSERT_EQ(qivview({"--into", web, "--raw", "--log", log}, temp.path()).exitCode, 0);
    EXPECT_NE(readWholeOutside(web + "/news/2026-12-22.html").find("<span class=\"c8\">`.</span>"), std::string::npos);
    removeTree(web);
    ::unlink(log.c_str());
}

// The log's saved nights, a signal at the commit's end included; of their
// fields, only the counters, each a word.
TEST(QivviewHtml, TheNightLogGivesTheSavedNightsAndTheirCounters) {
    test::TempGameDir temp;
    sample::writeSampleWorld(temp.dir());
    const std::string log = temp.path() + ".log";
    // Three nights: one done, one done although a signal came at its end, and one that failed with
    // exit code 5. The second also carries a field whose name is markup, to show that a field is
    // taken up by what it is and not just because it stands in the line.
    sample::writeBytes(GameDir(temp.path() + "/.."), log.substr(log.rfind('/') + 1),
                       "time=2026-12-22T03:15:00 day=1 parameter=\"2026\" exit=0 outcome=\"done\" created=1 deaths=2\n"
                       "time=2026-12-23T03:15:00 day=2 parameter=\"\" exit=0 outcome=\"done; SIGTERM came at the end and "
                       "did not stop the run\" created=3 deaths=4 \"><script>alert(1)</script><x=5\n"
                       "time=2026-12-24T03:15:00 day=3 parameter=\"\" exit=5 outcome=\"failed: I/O error 5\" created=9\n");
    const std::string web = makeTempDirectory("qivweb-");
    const test::ProcessResult r = qivview({"--into", web, "--log", log}, temp.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::map<std::string, std::string> site = treeOf(web);
    EXPECT_TRUE(site.contains("news/2026-12-23.html")) << "the night saved with a signal at its end is the day";
    // The failed night saved nothing, so although it is the last line of the log, it must not give
    // the news its date.
    EXPECT_FALSE(site.contains("news/2026-12-24.html"));
    const std::string& stats = site.at("stats.html");
    // The nights of the 22nd and 23rd with created and deaths, so four rows. The pattern "12-2"
    // would match the 24th as well, so a row of the failed night would raise the count.
    EXPECT_EQ(occurrences(stats, "<tr><td>12-2"), 2u * 2) << "two nights, two counters";
    EXPECT_EQ(stats.find("script"), std::string::npos);
    EXPECT_EQ(stats.find("parameter"), std::string::npos) << "the run's parameter is no counter";
    removeTree(web);
    ::unlink(log.c_str());
}

TEST(QivviewHtml, PagesPassTidy) {
    const std::string tidy = onPath("tidy");
    if (tidy.empty()) GTEST_SKIP() << "tidy is not installed (apt-get install tidy): the pages are not validated";
    test::TempGameDir temp;
    sample::MaxedOptions small;
    small.newsBytes = 100'000;
    small.barLines = 200;
    small.mailVolume = 0.05;
    sample::writeMaxedWorld(temp.dir(), small);
    // Written over the news of the maxed world, so that the blinking text, the foreign characters
    // and the name that is markup pass through tidy too.
    sample::writeText(temp.dir(), "LOGNOW.TXT", fixtureNews());
    const std::string web = makeTempDirectory("qivweb-");
    ASSERT_EQ(qivview({"--into", web}, temp.path()).exitCode, 0);
    for (const char* args : {"monsters", "MAIL0.DAT", "GOODSAY.DAT"}) {
        const test::ProcessResult r = qivview({"--html", args}, temp.path());
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Saved among the site's files so that the loop below checks these pages together with the
        // published ones.
        sample::writeBytes(GameDir(web), std::string(args) + ".page", r.out);
    }
    for (const auto& [name, text] : treeOf(web))
        if (!name.starts_with(".") && !name.ends_with(".xml")) { EXPECT_EQ(tidyVerdict(tidy, web + "/" + name), "") << name; }
    removeTree(web);
}

// ------------------------------------------------------ in a real browser

#ifdef QIV_HAVE_ZLIB
// An 8-bit RGB or RGBA PNG, as chromium writes its screenshots.
struct Image {
    std::uint32_t width = 0, height = 0;
    // Row after row from the top left. Chromium's alpha channel is dropped when the image is
    // decoded, so a pixel has three bytes whatever the PNG had.
    std::vector<std::array<std::uint8_t, 3>> pixels;
    // No check of the range: x must be below width and y below height, or the index falls into
    // another row or past the end.
    const std::array<std::uint8_t, 3>& at(std::uint32_t x, std::uint32_t y) const { return pixels[y * width + x]; }
};

std::uint32_t bigEndian(const std::string& b, std::size_t at) {
    // The four bytes, highest first: 00 00 03 20 is 3 * 256 + 32 = 800. They go through unsigned
    // char because a plain char may be signed, and a byte from 0x80 on would then fill the upper
    // bits with ones.
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

// Decodes the PNG; the reason it cannot, or empty.
std::string decodePng(const std::string& png, Image& image) {
    if (png.size() < 8 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return "not a PNG";
    std::string data;
    unsigned channels = 0;
    // A chunk is four bytes of length, four of type, the body and four of checksum, so 12 bytes
    // besides the body. The first one starts behind the signature of eight.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = bigEndian(png, at);
        const std::string type = png.substr(at + 4, 4);
        // Checked before the body is used, so a length that is too large ends with a reason and
        // not with a shortened body.
        if (at + 12 + length > png.size()) return "a chunk runs past the end";
        const std::string body = png.substr(at + 8, length);
        if (type == "IHDR") {
            image.width = bigEndian(body, 0);
            image.height = bigEndian(body, 4);
            const int depth = static_cast<unsigned char>(body[8]), colourType = static_cast<unsigned char>(body[9]);
            // Colour type 2 is RGB and 6 is RGBA. The last byte tells of interlacing, where the
            // rows come in another order than the loop below reads them.
            if (depth != 8 || (colourType != 2 && colourType != 6) || body[12] != 0)
                return "a PNG of depth " + std::to_string(depth) + " and colour type " + std::to_string(colourType);
            channels = colourType == 6 ? 4 : 3;
        } else if (type == "IDAT") {
            // The image data is one compressed stream that may be cut anywhere into several
            // chunks, so the bodies are joined first and inflated once.
            data += body;
        } else if (type == "IEND") {
            break;
        }
        at += 12 + length;
    }
    if (channels == 0) return "no IHDR";
    const std::size_t stride = image.width * channels;
    // A row takes one byte more than its pixels, for the number of its filter. An RGBA image of
    // 800 by 300 has a stride of 3200 and inflates to 300 * 3201 = 960300 bytes.
    std::vector<std::uint8_t> raw(image.height * (stride + 1));
    // Goes in as the room there is and comes back as the bytes written. Anything but an exact fit
    // means that the header and the data do not belong together.
    uLongf size = raw.size();
    if (::uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(data.data()), data.size()) != Z_OK ||
        size != raw.size())
        return "the image data does not inflate";
    // Starts as zeros, which is what PNG takes for the row above the first one.
    std::vector<std::uint8_t> previous(stride), row(stride);
    image.pixels.resize(std::size_t{image.width} * image.height);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* line = &raw[y * (stride + 1)];
        for (std::size_t i = 0; i < stride; ++i) {
            // The bytes that a filter predicts from: a is the same channel one pixel to the left,
            // b the one above, c the one above to the left. Left of the first pixel they count as
            // 0.
            const int a = i >= channels ? row[i - channels] : 0, b = previous[i],
                      c = i >= channels ? previous[i - channels] : 0;
            int predicted = 0;
            switch (line[0]) {
            case 0: break;
            case 1: predicted = a; break;
            case 2: predicted = b; break;
            case 3: predicted = (a + b) / 2; break;
            case 4: {
                // Takes the neighbour nearest to a + b - c, and in a tie a before b before c. With
                // a = 10, b = 20 and c = 10 the sum is 20, the distances are 10, 0 and 10, and b
                // is chosen. Another order in a tie would give wrong pixels that spread through
                // the rest of the image.
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                break;
            }
            default: return "an unknown row filter";
            }
            // The sum wraps at 256, as the filter's difference did when it was written: 200 + 100
            // gives 44. The cast does that on purpose.
            row[i] = static_cast<std::uint8_t>(line[1 + i] + predicted);
        }
        for (std::uint32_t x = 0; x < image.width; ++x)
            image.pixels[y * image.width + x] = {row[x * channels], row[x * channels + 1], row[x * channels + 2]};
        // The next row's filters refer to the finished bytes of this one, not to the filtered ones
        // in raw.
        previous = row;
    }
    return {};
}

// The box of the pixels of one hue, as text drawn in a colour of the
// palette on black gives them (the colour times the glyph's coverage).
struct Found {
    // The first pixel found sets all four sides. With none found, left and top keep their huge
    // start values, so a caller looks at count before it trusts the box.
    std::uint32_t left = UINT32_MAX, top = UINT32_MAX, right = 0, bottom = 0;
    std::size_t count = 0;
    int brightest = 0;  // the strongest channel at the glyphs' cores
};
// Takes a plain function, so a lambda can be passed as long as it captures nothing.
Found findHue(const Image& image, bool (*hue)(int r, int g, int b)) {
    Found f;
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const auto& p = image.at(x, y);
            if (!hue(p[0], p[1], p[2])) continue;
            ++f.count;
            f.left = std::min(f.left, x);
            f.right = std::max(f.right, x);
            f.top = std::min(f.top, y);
            f.bottom = std::max(f.bottom, y);
            f.brightest = std::max<int>(f.brightest, std::max({p[0], p[1], p[2]}));
        }
    return f;
}
// Allows for the soft edges of the glyphs: a pixel covered by half has about half of #AA00AA, with
// red and blue still equal and no green. Pixels darker than 40 are left out, as the hue says
// little there.
bool magentaHue(int r, int g, int b) { return r > 40 && g < 12 && std::abs(r - b) < 12; }
bool greenHue(int r, int g, int b) { return g > 40 && r < 12 && b < 12; }
#endif

TEST(QivviewBrowser, DrawsTheNewsInThePalette) {
#ifndef QIV_HAVE_ZLIB
    GTEST_SKIP() << "zlib was not found when the tests were configured (apt-get install zlib1g-dev)";
#else
    test::TempGameDir temp;
    // The name in magenta at columns 2 to 7 of the first line, the rest of
    // the line in green.
    sample::writeText(temp.dir(), "LOGNOW.TXT", {"`2  `5Magnus`2 was visited by the gods."});
    const test::ProcessResult page = qivview({"--html", "LOGNOW.TXT"}, temp.path());
    ASSERT_EQ(page.exitCode, 0) << page.err;
    // The browser opens files, not standard output, so the page is saved first.
    sample::writeBytes(temp.dir(), "news.html", page.out);
    const std::string shot = temp.path() + "/news.png";
    test::ProcessResult r;
    if (const std::string why = Browser().run({"--screenshot=" + shot, "--window-size=800,300",
                                               "--force-device-scale-factor=1", "--hide-scrollbars"},
                                              temp.path() + "/news.html", r);
        !why.empty())
        GTEST_SKIP() << why;
    ASSERT_TRUE(temp.exists("news.png")) << r.err;
    Image image;
    ASSERT_EQ(decodePng(temp.read("news.png"), image), "");
    // The scale factor of 1 makes a pixel of the image a pixel of the page, so the sizes and
    // places below can be given in the page's own measures.
    ASSERT_EQ(image.width, 800u);
    ASSERT_EQ(image.height, 300u);

    // The background is black, at the corners and below the text.
    for (const auto& [x, y] : {std::pair<std::uint32_t, std::uint32_t>{0, 0}, {799, 0}, {0, 299}, {799, 299}, {400, 250}})
        EXPECT_EQ(image.at(x, y), (std::array<std::uint8_t, 3>{0, 0, 0})) << x << "," << y;

    const Found magenta = findHue(image, magentaHue), green = findHue(image, greenHue);
    ASSERT_GT(magenta.count, 20u) << "the name is drawn in magenta";
    ASSERT_GT(green.count, 50u) << "the text is drawn in green";
    // The glyphs' cores are the palette's colours: magenta #AA00AA, green #00AA00.
    EXPECT_NEAR(magenta.brightest, 0xAA, 8);
    EXPECT_NEAR(green.brightest, 0xAA, 8);
    // The name stands on the line of the green text, before it, two columns
    // in from the left edge of the text (the body's padding of 16 pixels).
    EXPECT_LT(magenta.top, green.bottom);
    EXPECT_GT(magenta.bottom, green.top);
    // The two spaces in front of the name are in green as well, but they draw nothing, so the
    // green begins behind the name.
    EXPECT_LT(magenta.right, green.left);
    const double column = (green.right - magenta.left) / 35.0;  // "Magnus was visited by the gods." ends at column 37
    EXPECT_NEAR(magenta.left, 16 + 2 * column, column) << "column width " << column;
    EXPECT_GT(magenta.top, 60u) << "below the page's title";
#endif
}

TEST(QivviewBrowser, AMarkupNameCreatesNoElement) {
    test::TempGameDir temp;
    std::vector<std::string> news = fixtureNews();
    sample::writeText(temp.dir(), "LOGNOW.TXT", news);
    sample::writeRoster(temp.dir(), {sample::makePlayer("<img src=x>", "Ann", true, 3)});
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--html", "LOGNOW.TXT"}, std::vector<std::string>{"--html", "roster"}}) {
        SCOPED_TRACE(args[1]);
        const test::ProcessResult page = qivview(args, temp.path());
        ASSERT_EQ(page.exitCode, 0) << page.err;
        sample::writeBytes(temp.dir(), "page.html", page.out);
        test::ProcessResult dom;
        if (const std::string why = Browser().run({"--dump-dom"}, temp.path() + "/page.html", dom); !why.empty())
            GTEST_SKIP() << why;
        // Shows that the browser wrote out a whole document; in an empty output the two searches
        // for elements below would find nothing either and would pass.
        ASSERT_NE(dom.out.find("</html>"), std::string::npos) << dom.out;
        EXPECT_EQ(dom.out.find("<img"), std::string::npos) << dom.out;
        EXPECT_EQ(dom.out.find("<script"), std::string::npos);
        // The two pages hold different names, the roster's being shorter, so the text looked for
        // depends on the page.
        EXPECT_NE(dom.out.find(args[1] == "roster" ? "&lt;img src=x&gt;" : "&lt;img src=x onerror=alert(1)&gt;"),
                  std::string::npos)
            << dom.out;
    }
}

}  // namespace
}  // namespace qiv

namespace qiv {
namespace {

// How a page lies in a browser of the given width: the document's width
// against the viewport's, and how many news separators it holds and how
// many of them take more than one line. A probe page of the test's own
// loads the page in a frame of that width and writes what it measures into
// its own DOM, which --dump-dom shows.
struct Layout {
    // The first two are pixels of the framed page. They are equal when it does not scroll
    // sideways; a wider document means that something sticks out.
    int documentWidth = 0, viewportWidth = 0, separators = 0, wrapped = 0;
};
std::string measure(const Browser& browser, const std::string& page, int width, int height, Layout& l) {
    const std::string dir = makeTempDirectory("qivprobe-");
    // The frame gives the page exactly the width asked for, which need not be the window's. A
    // separator on one line is about one line height tall and one on two lines about two, so 1.5
    // divides them.
    sample::writeBytes(GameDir(dir), "probe.html",
                       "<!DOCTYPE html><html><body style=\"margin:0\">\n<iframe id=\"f\" src=\"file://" + page +
                           "\" style=\"width:" + std::to_string(width) + "px;height:" + std::to_string(height) +
                           "px;border:0\"></iframe>\n<script>\n"
                           "f.addEventListener('load', () => {\n"
                           "  const d = f.contentDocument, e = d.documentElement;\n"
                           "  let seps = 0, wrapped = 0;\n"
                           "  for (const s of d.querySelectorAll('.s')) {\n"
                           "    ++seps;\n"
                           "    if (s.getBoundingClientRect().height > 1.5 * parseFloat(getComputedStyle(s).lineHeight)) ++wrapped;\n"
                           "  }\n"
                           "  document.body.setAttribute('data-layout', [e.scrollWidth, e.clientWidth, seps, wrapped].join(' '));\n"
                           "});\n</script></body></html>\n");
    test::ProcessResult r;
    // The option lets the probe look into the frame: chromium otherwise treats each local file as
    // an origin of its own, and the script would get no document.
    std::string why = browser.run({"--allow-file-access-from-files", "--dump-dom"}, dir + "/probe.html", r);
    removeTree(dir);
    if (!why.empty()) return why;
    // The script's own text has the name in single quotes, so this form with = and a double quote
    // appears in the output only after the measuring was done. It is 13 characters long, hence the
    // step to the first number below.
    const std::size_t at = r.out.find("data-layout=\"");
    if (at == std::string::npos) return "the probe measured nothing: " + r.out.substr(0, 300);
    std::istringstream numbers(r.out.substr(at + 13));
    numbers >> l.documentWidth >> l.viewportWidth >> l.separators >> l.wrapped;
    return {};
}

TEST(QivviewBrowser, EveryPageFitsAPhoneAndADeskAndDrawsItsCharts) {
    test::TempGameDir temp;
    sample::writeSampleWorld(temp.dir());
    const std::string log = temp.path() + ".log";
    // A night first, so that there is a log to draw charts from and news that names players.
    ASSERT_EQ(test::runProgram(test::qivvarnPath(), {"--log", log}, temp.path(), kClock).exitCode, 0);
    const std::string web = makeTempDirectory("qivweb-");
    ASSERT_EQ(qivview({"--into", web, "--log", log}, temp.path()).exitCode, 0);
    // A player the news names, with the news on the page.
    const std::string index = readWholeOutside(web + "/index.html");
    const std::size_t link = index.find("href=\"players/");
    ASSERT_NE(link, std::string::npos);
    // Six characters, href=", lie before the path, which then runs to the closing quote. The
    // result, such as "players/0.html", is relative to the site's top, as index.html lies there,
    // and so fits behind web like the other names.
    const std::string player = index.substr(link + 6, index.find('"', link + 6) - link - 6);
    const Browser browser;
    // The first pair is the size of a phone's screen, the second that of a desk's.
    for (const auto& [width, height] : {std::pair{390, 844}, std::pair{1280, 900}}) {
        for (const std::string& page : std::vector<std::string>{"index.html", "roster.html", player, "stats.html"}) {
            SCOPED_TRACE(page + " at " + std::to_string(width));
            Layout l;
            if (const std::string why = measure(browser, web + "/" + page, width, height, l); !why.empty())
                GTEST_SKIP() << why;
            // Leaves up to 20 pixels for a scroll bar, which the width measured inside the frame
            // does not include.
            EXPECT_GT(l.viewportWidth, width - 20);
            EXPECT_EQ(l.documentWidth, l.viewportWidth) << "no page scrolls sideways";
            if (page == "index.html") {
                EXPECT_GT(l.separators, 3);
            }
            EXPECT_EQ(l.wrapped, 0) << "a separator keeps to one line";
        }
#ifdef QIV_HAVE_ZLIB
        // The bars of the charts, in their green, on the screen.
        test::ProcessResult r;
        const std::string shot = web + "/stats.png";
        ASSERT_EQ(browser.run({"--screenshot=" + shot, "--window-size=" + std::to_string(width) + "," + std::to_string(height),
                               "--force-device-scale-factor=1", "--hide-scrollbars"},
                              web + "/stats.html", r),
                  "");
        Image image;
        ASSERT_EQ(decodePng(readWholeOutside(shot), image), "");
        // A narrow window around #55FF55, the palette's bright green. It leaves out the darker
        // green of ordinary text, whose red and blue are 0.
        const Found bars = findHue(image, [](int r, int g, int b) { return r > 0x50 && r < 0x5a && g > 0xfa && b > 0x50 && b < 0x5a; });
        EXPECT_GT(bars.count, 1000u) << "the first chart's bars are drawn";
        EXPECT_GT(bars.bottom - bars.top, 60u) << "standing from the axis";
        EXPECT_LT(bars.right, static_cast<std::uint32_t>(width)) << "within the screen";
        // Removed before the second width, so the next decoding cannot read the picture of the
        // first.
        removeFileOutside(shot);
#endif
    }
    removeTree(web);
    ::unlink(log.c_str());
}

}  // namespace
}  // namespace qiv

namespace qiv {
namespace {

// What an interrupted run left is the sysop's business: told on the
// terminal, never on a page the players read; and the site waits, as what
// the files hold may yet be put back.
TEST(QivviewHtml, ANoteOnTheJournalGoesToTheSysopNotIntoAPage) {
    test::TempGameDir temp;
    sample::writeSampleWorld(temp.dir());
    sample::writeText(temp.dir(), "LOGNOW.TXT", fixtureNews());
    const std::string web = makeTempDirectory("qivweb-");
    // A publish while nothing is pending, so there is a site that the refused one could damage.
    ASSERT_EQ(qivview({"--into", web}, temp.path()).exitCode, 0);
    const std::map<std::string, std::string> published = treeOf(web);
    sample::writeBytes(temp.dir(), "QIVVARN.JNL", "QIVJ");  // torn as it was written
    // Refused with 75, like a site that is busy: once the journal is dealt with, the same command
    // can succeed.
    const test::ProcessResult site = qivview({"--into", web}, temp.path());
    EXPECT_EQ(site.exitCode, 75);
    EXPECT_EQ(site.err, "qivview: an interrupted run left a commit pending (QIVVARN.JNL); the next qivvarn or qivcol puts "
                        "it back, and the files may change then; nothing is published\n");
    EXPECT_TRUE(treeOf(web) == published) << "the last day's pages stay as they were";
    const test::ProcessResult page = qivview({"--html", "LOGNOW.TXT"}, temp.path());
    // A single page asked for by the sysop is still made, with exit code 0. The note goes to the
    // error stream, so a page sent into a file stays free of it.
    ASSERT_EQ(page.exitCode, 0) << page.err;
    EXPECT_TRUE(page.err.starts_with("qivview: note: an interrupted run left a commit pending (QIVVARN.JNL)")) << page.err;
    EXPECT_EQ(page.out.find("QIVVARN.JNL"), std::string::npos);
    EXPECT_NE(qivview({"LOGNOW.TXT"}, temp.path()).out.find("note: an interrupted run left a commit pending"), std::string::npos)
        << "on the terminal the note stands with the text";
    {
        // A run that holds the game is saving it now, not interrupted.
        GameDir held(temp.path());
        const std::optional<DirectoryLock> lock = DirectoryLock::acquire(held);
        ASSERT_TRUE(lock);
        // The journal is the same as before; the lock alone turns the note from an interrupted run
        // into one that is still saving. Publishing has to wait in both cases, with its own
        // message for each.
        EXPECT_NE(qivview({"LOGNOW.TXT"}, temp.path()).out.find("note: a run is saving the game now (QIVVARN.JNL)"), std::string::npos);
        const test::ProcessResult busy = qivview({"--into", web}, temp.path());
        EXPECT_EQ(busy.exitCode, 75);
        EXPECT_TRUE(busy.err.starts_with("qivview: a run is saving the game now")) << busy.err;
    }
    removeTree(web);
}

}  // namespace
}  // namespace qiv
