// The web pages of qivview: what they hold, that every text of the game is
// escaped, that they are valid and load nothing, that --into replaces them
// in one step and writes nowhere else, and what a real browser draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#ifdef QIV_HAVE_ZLIB
#include <zlib.h>
#endif

#include "core/player_record.hpp"
#include "core/text_formats.hpp"
#include "tests/support/fixture.hpp"
#include "viewer/view.hpp"

namespace qiv {
namespace {

const std::vector<std::pair<std::string, std::string>> kClock{{"QIV_CLOCK", "2026-12-22 03:15:42.17"}};

test::ProcessResult qivview(const std::vector<std::string>& args, const std::string& cwd) {
    return test::runProgram(QIV_QIVVIEW_PATH, args, cwd, kClock);
}

// A program found on PATH, or an empty text.
std::string onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (!candidate.starts_with("/")) {
            start = end + 1;
            continue;
        }
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// Every value of an attribute (`href="..."`) in a page.
std::vector<std::string> attributeValues(const std::string& page, const std::string& attribute) {
    std::vector<std::string> values;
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
        const std::string tag = page.substr(p, page.find('>', p) - p + 1);
        for (const char* never : {" src=", "http:", "https:", "//", " on"}) EXPECT_EQ(tag.find(never), std::string::npos) << tag;
        elements.insert(tag.substr(1, tag.find_first_of(" >") - 1));
    }
    for (const char* never : {"script", "img", "link", "iframe", "object", "embed", "base", "form"})
        EXPECT_EQ(elements.count(never), 0u) << never;
    const std::size_t style = page.find("<style>"), styleEnd = page.find("</style>");
    ASSERT_NE(style, std::string::npos);
    const std::string css = page.substr(style, styleEnd - style);
    for (const char* never : {"url(", "@import", "@font-face"}) EXPECT_EQ(css.find(never), std::string::npos) << never;
    for (const std::string& href : attributeValues(page, "href"))
        EXPECT_TRUE(href == "index.html" || href == "roster.html" || href == "inn.html") << href;
}

// tidy's verdict on a page: empty when it finds nothing to say.
std::string tidyVerdict(const std::string& tidy, const std::string& file) {
    const test::ProcessResult r = test::runProgram(tidy, {"-q", "-e", file}, "/");
    return r.exitCode == 0 && r.err.empty() && r.out.empty() ? std::string()
                                                              : "exit " + std::to_string(r.exitCode) + ": " + r.err + r.out;
}

// The news of the fixtures: a marriage entry, a blinking headline, code page
// 437 characters and a name that is markup.
constexpr const char* kInjection = "<img src=x onerror=alert(1)>";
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
    for (const std::string& part : parts) EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
    expectSelfContained(page, "the news page");
    EXPECT_EQ(attributeValues(page, "href").size(), 0u) << "a page on its own links to nothing";
    EXPECT_EQ(page.find("`."), std::string::npos);

    const test::ProcessResult raw = qivview({"--html", "--raw", "LOGNOW.TXT"}, temp.path());
    EXPECT_EQ(occurrences(raw.out, "<span class=\"c8\">`.</span>"), 4u) << raw.out;
}

TEST(QivviewHtml, TheRosterMailAndMonsterPages) {
    test::TempGameDir temp;
    std::vector<PlayerRecord> roster{
        sample::makePlayer("`5<img src=x>`2", "Ann", true, 3),
        sample::makePlayer("Bob & Co", "NPC", false, 7),
        sample::makePlayer("King", "KINGNPC", false, 12),
    };
    roster[1].setPlayerKills(4);
    roster[1].setDeadFlag(kYes);
    roster[1].setExperience(12345);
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
    EXPECT_EQ(qivview({"--html", "--json", "roster"}, temp.path()).exitCode, 64);
}

// The directory's entries and their contents.
std::map<std::string, std::string> contentsOf(const std::string& path) {
    const GameDir dir(path);
    std::map<std::string, std::string> files;
    for (const std::string& name : listDirectory(dir)) files[name] = readWholeFile(dir, name);
    return files;
}

TEST(QivviewHtml, IntoWritesThreeLinkedPagesAndNothingElse) {
    const std::set<std::string> pages{"index.html", "inn.html", "roster.html"};
    for (const bool maxed : {false, true}) {
        SCOPED_TRACE(maxed ? "maxed world" : "sample world");
        test::TempGameDir temp;
        if (maxed) {
            sample::MaxedOptions small;
            small.newsBytes = 200'000;
            small.barLines = 300;
            small.mailVolume = 0.05;
            sample::writeMaxedWorld(temp.dir(), small);
        } else {
            sample::writeSampleWorld(temp.dir());
            ASSERT_EQ(test::runProgram(test::qivvarnPath(), {}, temp.path(), kClock).exitCode, 0);
        }
        const std::map<std::string, std::string> before = contentsOf(temp.path());
        const std::string web = makeTempDirectory("qivweb-");
        const test::ProcessResult r = qivview({"--html", "--into", web}, temp.path());
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(contentsOf(temp.path()) == before) << "the game directory is left as it was";

        const std::map<std::string, std::string> written = contentsOf(web);
        std::set<std::string> names;
        for (const auto& [name, page] : written) names.insert(name);
        EXPECT_EQ(names, pages) << "no temporary file is left";
        for (const auto& [name, page] : written) {
            SCOPED_TRACE(name);
            expectSelfContained(page, name);
            EXPECT_EQ(attributeValues(page, "href").size(), 2u) << "a link to each other page";
            EXPECT_NE(page.find(", made 2026-12-22 03:15</p>"), std::string::npos);
            struct stat st {};
            ASSERT_EQ(::stat((web + "/" + name).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0644u) << "for the web server to read";
        }
        const std::vector<PlayerRecord> roster = temp.roster();
        EXPECT_EQ(occurrences(written.at("roster.html"), "<tr><td class=\"n\">"), roster.size());
        EXPECT_NE(written.at("index.html").find("<title>VARN: The daily news</title>"), std::string::npos);
        EXPECT_NE(written.at("inn.html").find("<h2>BAR.TXT</h2>\n<pre>"), std::string::npos);
        EXPECT_NE(written.at("inn.html").find("<h2>DARKBAR.TXT</h2>\n<pre>"), std::string::npos);
        removeTree(web);
    }
}

TEST(QivviewHtml, IntoReplacesEachPageInOneStep) {
    test::TempGameDir temp;
    sample::writeSampleWorld(temp.dir());
    const std::string web = makeTempDirectory("qivweb-");
    sample::writeBytes(GameDir(web), "index.html", "yesterday's page");
    sample::writeBytes(GameDir(web), "style.css", "a file of the web site");
    // A reader of yesterday's page, as a web server serving it.
    const int reader = ::open((web + "/index.html").c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);

    ASSERT_EQ(qivview({"--into", web}, temp.path()).exitCode, 0);
    char old[64] = {};
    EXPECT_EQ(::pread(reader, old, sizeof old, 0), 16);
    EXPECT_STREQ(old, "yesterday's page") << "the old page is never overwritten in place";
    ::close(reader);
    const std::map<std::string, std::string> written = contentsOf(web);
    EXPECT_EQ(written.size(), 4u);
    EXPECT_TRUE(written.at("index.html").starts_with("<!DOCTYPE html>"));
    EXPECT_EQ(written.at("style.css"), "a file of the web site");

    // A file the page shows that is not there is told on the page.
    GameDir(temp.path()).remove("DARKBAR.TXT");
    ASSERT_EQ(qivview({"--into", web}, temp.path()).exitCode, 0);
    EXPECT_NE(readWholeFile(GameDir(web), "inn.html").find("note: DARKBAR.TXT is not there"), std::string::npos);
    removeTree(web);
}

TEST(QivviewHtml, IntoRefusesTheGameDirectoryAndAMissingOne) {
    test::TempGameDir temp;
    sample::writeSampleWorld(temp.dir());
    const std::map<std::string, std::string> before = contentsOf(temp.path());
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err;
    };
    const Case cases[] = {
        {{"--into", "."}, 64, "qivview: . is the game directory; the pages go into a directory of their own\n"},
        {{"--into", temp.path()}, 64, "qivview: " + temp.path() + " is the game directory"},
        {{"--into=" + temp.path() + "/", "."}, 64, "qivview: " + temp.path() + "/ is the game directory"},
        {{"--into", temp.path() + "/NODIR"}, 3, "qivview: I/O error 3"},
        {{"--into"}, 64, "qivview: --into names the directory for the web pages\n"},
        {{"--into", "/tmp", ".", "."}, 64, "qivview: --into takes the game directory at most\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const test::ProcessResult r = qivview(c.args, temp.path());
        EXPECT_EQ(r.exitCode, c.code) << r.err;
        EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
    }
    EXPECT_TRUE(contentsOf(temp.path()) == before);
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
    sample::writeText(temp.dir(), "LOGNOW.TXT", fixtureNews());
    const std::string web = makeTempDirectory("qivweb-");
    ASSERT_EQ(qivview({"--into", web}, temp.path()).exitCode, 0);
    for (const char* args : {"monsters", "MAIL0.DAT", "GOODSAY.DAT"}) {
        const test::ProcessResult r = qivview({"--html", args}, temp.path());
        ASSERT_EQ(r.exitCode, 0) << r.err;
        sample::writeBytes(GameDir(web), std::string(args) + ".page", r.out);
    }
    for (const std::string& name : listDirectory(GameDir(web))) EXPECT_EQ(tidyVerdict(tidy, web + "/" + name), "") << name;
    removeTree(web);
}

// ------------------------------------------------------ in a real browser

// Headless chromium on a page; the reason it could not run, or empty.
struct Browser {
    std::string program = onPath("chromium");
    std::string timeout = onPath("timeout");

    std::string run(const std::vector<std::string>& options, const std::string& page, test::ProcessResult& r) const {
        if (program.empty()) return "chromium is not installed (apt-get install chromium)";
        const std::string profile = makeTempDirectory("qivchromium-");
        std::vector<std::string> args{"--headless",
                                      "--disable-gpu",
                                      "--disable-quic",
                                      "--no-first-run",
                                      "--disable-background-networking",
                                      "--disable-component-update",
                                      "--disable-sync",
                                      "--user-data-dir=" + profile};
        if (::geteuid() == 0) args.push_back("--no-sandbox");
        args.insert(args.end(), options.begin(), options.end());
        args.push_back("file://" + page);
        if (!timeout.empty()) {
            args.insert(args.begin(), program);
            args.insert(args.begin(), "120");
        }
        r = test::runProgram(timeout.empty() ? program : timeout, args, profile, {{"HOME", profile}});
        removeTree(profile);
        if (r.exitCode != 0) return "chromium cannot run here (exit " + std::to_string(r.exitCode) + "): " + r.err.substr(0, 600);
        return {};
    }
};

#ifdef QIV_HAVE_ZLIB
// An 8-bit RGB or RGBA PNG, as chromium writes its screenshots.
struct Image {
    std::uint32_t width = 0, height = 0;
    std::vector<std::array<std::uint8_t, 3>> pixels;
    const std::array<std::uint8_t, 3>& at(std::uint32_t x, std::uint32_t y) const { return pixels[y * width + x]; }
};

std::uint32_t bigEndian(const std::string& b, std::size_t at) {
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
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = bigEndian(png, at);
        const std::string type = png.substr(at + 4, 4);
        if (at + 12 + length > png.size()) return "a chunk runs past the end";
        const std::string body = png.substr(at + 8, length);
        if (type == "IHDR") {
            image.width = bigEndian(body, 0);
            image.height = bigEndian(body, 4);
            const int depth = static_cast<unsigned char>(body[8]), colourType = static_cast<unsigned char>(body[9]);
            if (depth != 8 || (colourType != 2 && colourType != 6) || body[12] != 0)
                return "a PNG of depth " + std::to_string(depth) + " and colour type " + std::to_string(colourType);
            channels = colourType == 6 ? 4 : 3;
        } else if (type == "IDAT") {
            data += body;
        } else if (type == "IEND") {
            break;
        }
        at += 12 + length;
    }
    if (channels == 0) return "no IHDR";
    const std::size_t stride = image.width * channels;
    std::vector<std::uint8_t> raw(image.height * (stride + 1));
    uLongf size = raw.size();
    if (::uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(data.data()), data.size()) != Z_OK ||
        size != raw.size())
        return "the image data does not inflate";
    std::vector<std::uint8_t> previous(stride), row(stride);
    image.pixels.resize(std::size_t{image.width} * image.height);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* line = &raw[y * (stride + 1)];
        for (std::size_t i = 0; i < stride; ++i) {
            const int a = i >= channels ? row[i - channels] : 0, b = previous[i],
                      c = i >= channels ? previous[i - channels] : 0;
            int predicted = 0;
            switch (line[0]) {
            case 0: break;
            case 1: predicted = a; break;
            case 2: predicted = b; break;
            case 3: predicted = (a + b) / 2; break;
            case 4: {
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                break;
            }
            default: return "an unknown row filter";
            }
            row[i] = static_cast<std::uint8_t>(line[1 + i] + predicted);
        }
        for (std::uint32_t x = 0; x < image.width; ++x)
            image.pixels[y * image.width + x] = {row[x * channels], row[x * channels + 1], row[x * channels + 2]};
        previous = row;
    }
    return {};
}

// The box of the pixels of one hue, as text drawn in a colour of the
// palette on black gives them (the colour times the glyph's coverage).
struct Found {
    std::uint32_t left = UINT32_MAX, top = UINT32_MAX, right = 0, bottom = 0;
    std::size_t count = 0;
    int brightest = 0;  // the strongest channel at the glyphs' cores
};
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
        ASSERT_NE(dom.out.find("</html>"), std::string::npos) << dom.out;
        EXPECT_EQ(dom.out.find("<img"), std::string::npos) << dom.out;
        EXPECT_EQ(dom.out.find("<script"), std::string::npos);
        EXPECT_NE(dom.out.find(args[1] == "roster" ? "&lt;img src=x&gt;" : "&lt;img src=x onerror=alert(1)&gt;"),
                  std::string::npos)
            << dom.out;
    }
}

}  // namespace
}  // namespace qiv
