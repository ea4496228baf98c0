#include "viewer/site.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "platform/formats/exit_codes.hpp"
#include "core/player_record.hpp"
#include "core/text_formats.hpp"
#include "core/version.hpp"
#include "platform/formats/io_error.hpp"
#include "platform/os/outside_files.hpp"
#include "platform/os/run_guard.hpp"
#include "platform/os/web_files.hpp"
#include "viewer/svg_chart.hpp"
#include "viewer/view.hpp"

namespace qiv::view {

namespace {

constexpr std::size_t kPartBytes = 500 * 1024;  // a page of a day's news, about
constexpr std::size_t kFeedBytes = 16 * 1024;   // a feed entry's news, at most
constexpr std::size_t kLinesPerDay = 10;        // a player's lines of one day on its page
constexpr std::size_t kPlayerDays = 30;         // the days of news on a player's page
constexpr std::size_t kShortestLinkedName = 3;  // shorter names are words, not links
constexpr std::size_t kMarkReach = 2048;        // where the generator mark must stand
constexpr const char* kStateDir = ".qivview";
constexpr const char* kNewsDir = "news";
constexpr const char* kPlayersDir = "players";
constexpr const char* kStateMark = "qivview (QIV VARN) site data 1";

[[noreturn]] void refuse(const std::string& why) { throw IoError(exit_code::kCannotCreate, why, "refuse"); }

std::string dateText(const LocalDateTime& t) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.year, t.month, t.day);
    return text;
}

std::string replaceAll(std::string text, std::string_view what, std::string_view with) {
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + with.size()))
        text.replace(p, what.size(), with);
    return text;
}

// UTF-8 text as XML character data.
std::string xmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// ------------------------------------------------------------ the night log

// One night of the log that ended normally.
struct LogNight {
    LocalDateTime at;
    std::int64_t day = -1;  // VARN's day counter, when the log gives it
    std::vector<std::pair<std::string, std::int64_t>> counters;
};

// KEY=VALUE fields of a log line; a quoted value keeps its blanks.
using Fields = std::vector<std::pair<std::string, std::string>>;
Fields logFields(std::string_view line) {
    Fields fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        const std::size_t eq = line.find('=', i);
        if (eq == std::string_view::npos) break;
        const std::string key(line.substr(i, eq - i));
        std::string value;
        i = eq + 1;
        if (i < line.size() && line[i] == '"') {
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                if (line[i] == '\\' && i + 1 < line.size()) ++i;
                value += line[i];
            }
            ++i;
        } else {
            while (i < line.size() && line[i] != ' ') value += line[i++];
        }
        fields.emplace_back(key, value);
    }
    return fields;
}

bool wholeNumber(const std::string& text, std::int64_t& value) {
    if (text.empty() || text.size() > 18 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    value = std::stoll(text);
    return true;
}

// A field the log counts something by: a word (it names a chart on the
// page), and none of the run's own (its exit, day, parameter, time taken).
bool counterKey(std::string_view key) {
    const auto wordChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    };
    if (key.empty() || key.size() > 32 || !std::all_of(key.begin(), key.end(), wordChar)) return false;
    return key != "exit" && key != "day" && key != "ms" && key != "parameter";
}

// The nights of the log that ended as they should, oldest first. What the
// log counts are its numbers beyond the run's own (exit, day, time taken).
std::vector<LogNight> readNightLog(const std::string& path) {
    constexpr std::size_t kLogLimit = 64u << 20;
    const std::string bytes = readStartOutside(path, kLogLimit);
    std::vector<LogNight> nights;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find('\n', pos);
        if (end == std::string::npos) end = bytes.size();
        const Fields f = logFields(std::string_view(bytes).substr(pos, end - pos));
        pos = end + 1;
        auto field = [&f](std::string_view key) {
            return std::find_if(f.begin(), f.end(), [&](const auto& kv) { return kv.first == key; });
        };
        const auto time = field("time"), outcome = field("outcome"), code = field("exit");
        // "done; ..." is a night saved with a signal at its end (the batch counts it done).
        const bool done = outcome != f.end() && (outcome->second == "done" || outcome->second.starts_with("done; "));
        if (time == f.end() || code == f.end() || !done || code->second != "0") continue;
        // A time that is no clock reading (2026-13-45) names no day.
        const std::optional<LocalDateTime> at = time->second.size() == 19 ? parseClock(time->second) : std::nullopt;
        if (!at) continue;
        LogNight n;
        n.at = *at;
        if (const auto day = field("day"); day != f.end() && !wholeNumber(day->second, n.day)) n.day = -1;
        for (const auto& [key, value] : f) {
            std::int64_t v = 0;
            if (counterKey(key) && wholeNumber(value, v)) n.counters.emplace_back(key, v);
        }
        nights.push_back(std::move(n));
    }
    return nights;
}

const char* counterTitle(const std::string& key) {
    static const std::map<std::string, const char*> titles{
        {"created", "NPCs created"},   {"deleted", "NPCs deleted"},       {"mailboxes", "Mailboxes served"},
        {"letters", "Letters written"}, {"replies", "Replies to players"}, {"marriages", "Marriages"},
        {"deaths", "Deaths"},          {"news", "News entries"},
    };
    const auto t = titles.find(key);
    return t == titles.end() ? nullptr : t->second;
}

// ------------------------------------------------------- what a day keeps

// The lines of a day's news that name one player (the last ones of the day).
struct Mention {
    std::string name;  // the player's name then, without colour codes
    std::vector<std::string> lines;
    std::size_t more = 0;  // lines of that day not kept
};

struct Day {
    std::string date;     // YYYY-MM-DD
    std::string updated;  // RFC 3339
    // The night the day was published for (RFC 3339), and the news file it
    // was made of: its size and the sum of its start (newsStart), which a
    // news file VARN began anew since does not have.
    std::string night;
    std::int64_t newsSize = 0;
    std::string newsSum;
    int parts = 1;
    std::size_t lines = 0;
    std::string feedHtml;
    std::map<int, Mention> mentions;
};

std::string escapeLine(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

std::string unescapeLine(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

std::string saveDay(const Day& d) {
    std::string out = std::string(kStateMark) + "\ndate " + d.date + "\nupdated " + d.updated + "\nparts " +
                      std::to_string(d.parts) + "\nlines " + std::to_string(d.lines) + "\nnews " +
                      std::to_string(d.newsSize) + " " + d.newsSum + " " + d.night + "\nfeed " +
                      escapeLine(d.feedHtml) + "\n";
    for (const auto& [slot, m] : d.mentions) {
        out += "player " + std::to_string(slot) + " " + escapeLine(m.name) + "\nmore " + std::to_string(m.more) + "\n";
        for (const std::string& line : m.lines) out += "line " + escapeLine(line) + "\n";
    }
    return out;
}

// A day as saved; false when the file is not one qivview wrote.
bool loadDay(const std::string& text, Day& d) {
    if (!text.starts_with(std::string(kStateMark) + "\n")) return false;
    Mention* m = nullptr;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string_view line = std::string_view(text).substr(pos, end - pos);
        pos = end + 1;
        const std::size_t blank = line.find(' ');
        const std::string_view key = line.substr(0, blank);
        const std::string value = blank == std::string_view::npos ? std::string() : std::string(line.substr(blank + 1));
        std::int64_t n = 0;
        if (key == "date") d.date = value;
        else if (key == "updated") d.updated = value;
        else if (key == "parts" && wholeNumber(value, n)) d.parts = static_cast<int>(std::max<std::int64_t>(1, n));
        else if (key == "lines" && wholeNumber(value, n)) d.lines = static_cast<std::size_t>(n);
        else if (key == "news") {
            // SIZE SUM NIGHT
            std::istringstream words(value);
            std::string size;
            if (words >> size >> d.newsSum >> d.night && wholeNumber(size, n)) d.newsSize = n;
        }
        else if (key == "feed") d.feedHtml = unescapeLine(value);
        else if (key == "player") {
            const std::size_t b = value.find(' ');
            if (!wholeNumber(value.substr(0, b), n)) return false;
            m = &d.mentions[static_cast<int>(n)];
            m->name = b == std::string::npos ? std::string() : unescapeLine(std::string_view(value).substr(b + 1));
        } else if (key == "more" && m != nullptr && wholeNumber(value, n)) m->more = static_cast<std::size_t>(n);
        else if (key == "line" && m != nullptr) m->lines.push_back(unescapeLine(value));
    }
    return d.date.size() == 10;
}

// The sum of the first `size` bytes of the news (at most 4 KB of them).
std::string newsStart(std::string_view news, std::int64_t size) {
    std::uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
    for (const char c : news.substr(0, static_cast<std::size_t>(std::min<std::int64_t>(size, 4096))))
        h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

std::string partFile(const std::string& date, int part) {
    return part == 1 ? date + ".html" : date + "-" + std::to_string(part) + ".html";
}

// ------------------------------------------------------- names as links

bool wordByte(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80; }

std::string trimmed(std::string text) {
    const std::size_t from = text.find_first_not_of(' ');
    if (from == std::string::npos) return {};
    return text.substr(from, text.find_last_not_of(' ') - from + 1);
}

// Finds the players' names in stored lines: a name as it reads (colour
// codes aside), as a whole word, the longest name where two could match.
class Linker {
public:
    explicit Linker(const std::vector<PlayerRecord>& roster) {
        for (std::size_t i = 0; i < roster.size(); ++i) {
            if (isDeletedSlot(roster[i])) continue;
            std::string name = trimmed(withoutColourCodes(roster[i].name()));
            if (name.size() < kShortestLinkedName) continue;
            names_.push_back({std::move(name), static_cast<int>(i)});
        }
        // The first of two players of one name keeps it.
        std::stable_sort(names_.begin(), names_.end(), [](const Name& a, const Name& b) { return a.text.size() > b.text.size(); });
        for (std::size_t k = 0; k < names_.size(); ++k) byFirst_[static_cast<unsigned char>(names_[k].text[0])].push_back(k);
    }

    struct Match {
        std::size_t from, to;  // the stored bytes of the name
        int slot;
    };
    std::vector<Match> find(std::string_view raw) const {
        visible_.clear();
        at_.clear();
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '`' && i + 1 < raw.size() && (colourOfCode(raw[i + 1]) >= 0 || raw[i + 1] == ')')) {
                ++i;
                continue;
            }
            visible_ += raw[i];
            at_.push_back(i);
        }
        std::vector<Match> found;
        for (std::size_t i = 0; i < visible_.size();) {
            const auto c = static_cast<unsigned char>(visible_[i]);
            std::size_t length = 0;
            if (!(wordByte(c) && i > 0 && wordByte(static_cast<unsigned char>(visible_[i - 1])))) {
                for (const std::size_t k : byFirst_[c]) {
                    const std::string& n = names_[k].text;
                    if (visible_.compare(i, n.size(), n) != 0) continue;
                    const std::size_t after = i + n.size();
                    if (after < visible_.size() && wordByte(static_cast<unsigned char>(n.back())) &&
                        wordByte(static_cast<unsigned char>(visible_[after])))
                        continue;
                    found.push_back({at_[i], at_[after - 1] + 1, names_[k].slot});
                    length = n.size();
                    break;
                }
            }
            i += length > 0 ? length : 1;
        }
        return found;
    }

private:
    struct Name {
        std::string text;
        int slot;
    };
    std::vector<Name> names_;
    std::array<std::vector<std::size_t>, 256> byFirst_;
    mutable std::string visible_;
    mutable std::vector<std::size_t> at_;
};

std::string playerHref(const std::string& root, int slot) {
    return root + kPlayersDir + "/" + std::to_string(slot) + ".html";
}

// One stored line with its codes rendered and every player's name a link
// to the player's page; returns the slots it named.
std::vector<int> renderLine(Screen& screen, std::ostream& out, std::string_view line, const Linker* linker,
                            const std::string& root) {
    std::vector<int> slots;
    std::size_t done = 0;
    if (linker != nullptr) {
        for (const Linker::Match& m : linker->find(line)) {
            showInline(screen, line.substr(done, m.from - done));
            screen.flush();
            out << "<a href=\"" << playerHref(root, m.slot) << "\">";
            showInline(screen, line.substr(m.from, m.to - m.from));
            screen.flush();
            out << "</a>";
            done = m.to;
            if (std::find(slots.begin(), slots.end(), m.slot) == slots.end()) slots.push_back(m.slot);
        }
    }
    showInline(screen, line.substr(done));
    screen.endLine();
    return slots;
}

// A line of a text as the public page shows it, VARN's marks read as the
// game reads them; false when it is shown as something else than a line.
bool renderMark(Screen& screen, std::ostream& out, const std::string& line) {
    if (screen.marks == Marks::Raw) return false;
    if (line == "`." || line == kBreakLine) {
        screen.endLine();
        return true;
    }
    if (line == kNewsSeparator) {
        screen.flush();
        out << "<span class=\"s\">-<b>=</b>-<b>=</b>-<b>=</b>-</span>\n";
        return true;
    }
    return false;
}

// ------------------------------------------------------- the web directory

class Web {
public:
    explicit Web(std::string root) : root_(std::move(root)) {}
    std::string path(const std::string& name) const { return root_ + "/" + name; }

    // Whether the file may be replaced or removed: missing, or written by
    // qivview. Refuses the whole publishing otherwise.
    void mustBeOurs(const std::string& name) const {
        const std::string p = path(name);
        switch (entryKind(p)) {
        case EntryKind::Missing: return;
        case EntryKind::File:
            if (readStartOutside(p, kMarkReach).find(kGeneratorMark) != std::string::npos) return;
            [[fallthrough]];
        default: refuse(p + " was not written by qivview; nothing is published");
        }
    }
    // A directory of the site: there (a directory, not a link), or missing.
    bool mustBeOurDirectory(const std::string& name) const {
        const EntryKind k = entryKind(path(name));
        if (k != EntryKind::Missing && k != EntryKind::Directory)
            refuse(path(name) + " is not a directory; nothing is published");
        return k == EntryKind::Directory;
    }
    std::vector<std::string> namesOf(const std::string& dir) const {
        return entryKind(path(dir)) == EntryKind::Directory ? namesIn(path(dir)) : std::vector<std::string>{};
    }
    void makeDirectory(const std::string& name) const {
        if (entryKind(path(name)) == EntryKind::Missing) makeDirectoryOutside(path(name));
    }
    // A file of the site, written beside its old self and put in place by
    // place(), all together and in the order written.
    void put(const std::string& name, std::string_view text) {
        const std::size_t slash = name.rfind('/');
        staged_.push_back(slash == std::string::npos
                              ? stageFileOutside(root_, name, text)
                              : stageFileOutside(path(name.substr(0, slash)), name.substr(slash + 1), text));
    }
    // A file of the site as it will be once placed.
    std::string read(const std::string& name) const {
        for (auto f = staged_.rbegin(); f != staged_.rend(); ++f)
            if (f->target == path(name)) return readWholeOutside(f->temp);
        return readWholeOutside(path(name));
    }
    void place() {
        placeStagedFiles(staged_);
        staged_.clear();
    }
    ~Web() { discardStagedFiles(staged_); }
    Web(const Web&) = delete;
    Web& operator=(const Web&) = delete;

    void remove(const std::string& name) const {
        if (entryKind(path(name)) == EntryKind::File) removeFileOutside(path(name));
    }
    // The temporary copies of pages (".index.html.Ab3dE9") that a publish
    // killed outright left in `dir` of the site ("" its top): those that
    // carry qivview's mark go.
    void dropLeftovers(const std::string& dir) const {
        for (const std::string& name : dir.empty() ? namesIn(root_) : namesOf(dir)) {
            const std::string file = path(dir.empty() ? name : dir + "/" + name);
            if (isStagedFileName(name) && entryKind(file) == EntryKind::File &&
                readStartOutside(file, kMarkReach).find(kGeneratorMark) != std::string::npos)
                removeFileOutside(file);
        }
    }

private:
    // Ctrl-C or kill waits until the site is placed whole or its staged
    // files are gone: no temporary copy of a page stays behind.
    StopSignalsWait wait_;
    std::string root_;
    std::vector<StagedFile> staged_;
};

// ------------------------------------------------------------- the pages

struct Site {
    SiteOptions options;
    std::vector<PlayerRecord> roster;
    Linker linker{roster};
    std::vector<Day> days;  // kept, oldest first
    std::string latest;     // the date of the last day
    std::vector<LogNight> nights;
    bool haveLog = false;
};

std::string page(const Site& s, PageInfo info, std::string_view body) {
    info.made = s.options.made;
    std::ostringstream out;
    writePage(out, info, body);
    return out.str();
}

// The links to a day's neighbours and to the archive, one line of its own
// (rewritten in place when a neighbour comes or goes).
std::string dayNav(const std::vector<Day>& days, const std::string& date, const std::string& root) {
    const auto at = std::find_if(days.begin(), days.end(), [&](const Day& d) { return d.date == date; });
    std::string nav = "<nav class=\"days\">";
    if (at != days.end() && at != days.begin())
        nav += "<a href=\"" + root + kNewsDir + "/" + partFile((at - 1)->date, 1) + "\" rel=\"prev\">\u2190 " + (at - 1)->date + "</a>";
    nav += "<a href=\"" + root + "archive.html\">Every day</a>";
    if (at != days.end() && at + 1 != days.end())
        nav += "<a href=\"" + root + kNewsDir + "/" + partFile((at + 1)->date, 1) + "\" rel=\"next\">" + (at + 1)->date + " \u2192</a>";
    return nav + "</nav>\n";
}

std::string partsNav(const std::string& date, int part, int parts, const std::string& root) {
    if (parts < 2) return {};
    std::string nav = "<nav class=\"parts\">Page";
    for (int k = 1; k <= parts; ++k) {
        if (k == part) nav += "<strong>" + std::to_string(k) + "</strong>";
        else nav += "<a href=\"" + root + kNewsDir + "/" + partFile(date, k) + "\">" + std::to_string(k) + "</a>";
    }
    return nav + "</nav>\n";
}

std::string dayTitle(const std::string& date) { return "The news of " + date; }

// The day's news in pages of about kPartBytes, cut after a separator, and
// what the site keeps of it.
std::vector<std::string> renderNews(const Site& s, const TextFile& news, Day& day) {
    const std::string root = "../";
    std::vector<std::string> bodies;
    std::ostringstream out;
    Screen screen(out, Screen::Html{});
    screen.marks = s.options.raw ? Marks::Raw : Marks::Public;
    out << "<pre>";
    for (const std::string& note : news.notes) {
        screen.marker(note);
        screen.endLine();
    }
    bool feedDone = false;
    auto cutFeed = [&] {
        if (feedDone) return;
        const std::string sofar = out.str();
        if (sofar.size() > kFeedBytes) feedDone = true;
        else day.feedHtml = sofar + "</pre>";
    };
    for (const std::string& line : news.lines) {
        if (renderMark(screen, out, line)) {
            if (line != kNewsSeparator) continue;
            cutFeed();
            if (static_cast<std::size_t>(out.tellp()) > kPartBytes) {
                out << "</pre>\n";
                bodies.push_back(out.str());
                out.str({});
                out << "<pre>";
            }
            continue;
        }
        for (const int slot : renderLine(screen, out, line, &s.linker, root)) {
            Mention& m = day.mentions[slot];
            if (m.lines.size() == kLinesPerDay) {
                m.lines.erase(m.lines.begin());
                ++m.more;
            }
            m.lines.push_back(line);
        }
    }
    cutFeed();
    if (!feedDone) day.feedHtml = out.str() + "</pre>";
    else day.feedHtml += "<p>More of the day on its page.</p>";
    // The feed lies at the top of the site: its links lead from there.
    day.feedHtml = replaceAll(day.feedHtml, "href=\"../", "href=\"");
    screen.flush();
    out << "</pre>\n";
    bodies.push_back(out.str());
    day.parts = static_cast<int>(bodies.size());
    day.lines = news.lines.size();
    for (auto& [slot, m] : day.mentions) m.name = trimmed(withoutColourCodes(s.roster[static_cast<std::size_t>(slot)].name()));
    return bodies;
}

std::string dayPage(const Site& s, const Day& day, int part, const std::string& body) {
    PageInfo info;
    info.title = dayTitle(day.date);
    info.files = "LOGNOW.TXT";
    info.root = "../";
    // The other days from the day's first page, which every link to the day leads to.
    info.moreNav = (part == 1 ? dayNav(s.days, day.date, "../") : "") + partsNav(day.date, part, day.parts, "../");
    return page(s, info, body);
}

// The index is the latest day's first page, its links made from the top.
std::string indexPage(const std::string& latestFirstPage) {
    std::string index = replaceAll(latestFirstPage, "href=\"../", "href=\"");
    return replaceAll(index, "<a href=\"index.html\">The daily news</a>", "<strong>The daily news</strong>");
}

const char* kindWords(const PlayerRecord& r) {
    if (isKingNpc(r)) return "King NPC";
    if (isNpc(r)) return "NPC";
    return "player";
}

const char* classWords(int skillClass) {
    switch (skillClass) {
    case 1: return "Death Knight";
    case 2: return "Mystical";
    case 3: return "Thieving";
    }
    return nullptr;
}

std::string partnerHtml(const Site& s, std::int16_t index, const std::string& root) {
    if (index == kNobody) return "nobody";
    if (index < 0 || static_cast<std::size_t>(index) >= s.roster.size()) return "#" + std::to_string(index) + "?";
    const PlayerRecord& r = s.roster[static_cast<std::size_t>(index)];
    if (isDeletedSlot(r)) return "nobody (the place is free)";
    return "<a href=\"" + playerHref(root, index) + "\">" + htmlInline(r.name()) + "</a>";
}

// The archived lines that name the player of `slot` (or whoever held the
// place, for a free one), the last days first.
std::string mentionsHtml(const Site& s, int slot, const std::string* name) {
    std::ostringstream out;
    std::size_t shown = 0;
    for (auto d = s.days.rbegin(); d != s.days.rend() && shown < kPlayerDays; ++d, ++shown) {
        const auto m = d->mentions.find(slot);
        if (m == d->mentions.end() || (name != nullptr && m->second.name != *name)) continue;
        out << "<h2><a href=\"../" << kNewsDir << "/" << partFile(d->date, 1) << "\">" << d->date << "</a>";
        if (name == nullptr) out << ", as " << htmlEscape(m->second.name);
        out << "</h2>\n<pre>";
        Screen screen(out, Screen::Html{});
        screen.marks = s.options.raw ? Marks::Raw : Marks::Public;
        for (auto line = m->second.lines.rbegin(); line != m->second.lines.rend(); ++line)
            renderLine(screen, out, *line, &s.linker, "../");
        screen.flush();
        out << "</pre>\n";
        if (m->second.more > 0)
            out << "<p>and " << m->second.more << " more " << (m->second.more == 1 ? "line" : "lines")
                << " that day</p>\n";
    }
    const std::string lines = out.str();
    return lines.empty() ? "<p>Not in the news of the last " + std::to_string(kPlayerDays) + " days.</p>\n" : lines;
}

std::string playerPage(const Site& s, int slot) {
    const bool inRoster = static_cast<std::size_t>(slot) < s.roster.size() &&
                          !isDeletedSlot(s.roster[static_cast<std::size_t>(slot)]);
    PageInfo info;
    info.files = "PLAYER.DAT, LOGNOW.TXT";
    info.root = "../";
    std::ostringstream body;
    if (!inRoster) {
        info.title = "A free place (" + std::to_string(slot) + ")";
        body << "<p>No one holds this place of the roster now.</p>\n<h2>In the news</h2>\n" << mentionsHtml(s, slot, nullptr);
        return page(s, info, body.str());
    }
    const PlayerRecord& r = s.roster[static_cast<std::size_t>(slot)];
    const std::string name = trimmed(withoutColourCodes(r.name()));
    info.title = name.empty() ? "Player " + std::to_string(slot) : name;
    info.titleHtml = htmlInline(r.name());
    const char* cls = classWords(r.skillClass());
    body << "<dl>\n<dt>Place</dt><dd>" << slot << "</dd>\n<dt>Kind</dt><dd>" << kindWords(r) << "</dd>\n<dt>Level</dt><dd>"
         << r.level() << "</dd>\n<dt>Class</dt><dd>" << (cls != nullptr ? cls : std::to_string(r.skillClass()))
         << "</dd>\n<dt>Experience</dt><dd>" << r.experience() << "</dd>\n<dt>Kills</dt><dd>" << r.playerKills()
         << "</dd>\n<dt>State</dt><dd>" << (r.deadFlag() == kYes ? "dead" : "alive") << "</dd>\n<dt>Spouse</dt><dd>"
         << partnerHtml(s, r.spouse(), "../") << "</dd>\n<dt>Lover</dt><dd>" << partnerHtml(s, r.lover(), "../")
         << "</dd>\n</dl>\n<h2>In the news</h2>\n"
         << mentionsHtml(s, slot, &name);
    return page(s, info, body.str());
}

std::string rosterPage(const Site& s) {
    std::ostringstream body;
    Notes notes;
    try {
        GameDir game(s.options.gameDir);
        htmlRoster(body, game, "PLAYER.DAT", notes, true);
    } catch (const IoError& e) {
        body << "<p>" << htmlEscape(e.report()) << "</p>\n";
    }
    PageInfo info{kPages[2].title, "PLAYER.DAT", "", kPages[2].file, "", "", ""};
    return page(s, info, body.str());
}

std::string innPage(const Site& s) {
    std::ostringstream body;
    GameDir game(s.options.gameDir);
    for (const char* file : {"BAR.TXT", "DARKBAR.TXT"}) {
        body << "<h2>" << file << "</h2>\n<pre>";
        Screen screen(body, Screen::Html{});
        screen.marks = s.options.raw ? Marks::Raw : Marks::Public;
        if (!game.exists(file)) {
            screen.marker(std::string(file) + " is not there");
            screen.endLine();
        } else {
            for (const std::string& line : splitGameText(file, readWholeFile(game, file)).lines)
                if (!renderMark(screen, body, line)) renderLine(screen, body, line, &s.linker, "");
        }
        screen.flush();
        body << "</pre>\n";
    }
    PageInfo info{kPages[3].title, "BAR.TXT, DARKBAR.TXT", "", kPages[3].file, "", "", ""};
    return page(s, info, body.str());
}

std::string archivePage(const Site& s) {
    static const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};
    std::ostringstream body;
    std::string month;
    for (auto d = s.days.rbegin(); d != s.days.rend(); ++d) {
        if (d->date.substr(0, 7) != month) {
            if (!month.empty()) body << "</ul>\n";
            month = d->date.substr(0, 7);
            const int m = std::clamp(std::stoi(d->date.substr(5, 2)), 1, 12);
            body << "<h2>" << kMonths[m - 1] << " " << d->date.substr(0, 4) << "</h2>\n<ul>\n";
        }
        body << "<li><a href=\"" << kNewsDir << "/" << partFile(d->date, 1) << "\">" << d->date << "</a>, " << d->lines
             << (d->lines == 1 ? " line" : " lines");
        if (d->parts > 1) body << " on " << d->parts << " pages";
        body << "</li>\n";
    }
    if (!month.empty()) body << "</ul>\n";
    else body << "<p>No news yet.</p>\n";
    PageInfo info{kPages[1].title, "LOGNOW.TXT", "", kPages[1].file, "", "", ""};
    return page(s, info, body.str());
}

std::string statsPage(const Site& s) {
    std::ostringstream body;
    if (s.haveLog && !s.nights.empty()) {
        std::vector<std::string> keys;
        for (const LogNight& n : s.nights)
            for (const auto& [key, value] : n.counters)
                if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
        const std::size_t from = s.nights.size() > static_cast<std::size_t>(s.options.keepDays)
                                     ? s.nights.size() - static_cast<std::size_t>(s.options.keepDays)
                                     : 0;
        for (const std::string& key : keys) {
            const char* title = counterTitle(key);
            Chart c{"night-" + key, title != nullptr ? title : key, "Night", "Count", {}, false};
            c.title += " each night";
            for (std::size_t i = from; i < s.nights.size(); ++i) {
                std::int64_t v = 0;
                for (const auto& [k, value] : s.nights[i].counters)
                    if (k == key) v = value;
                c.bars.push_back({dateText(s.nights[i].at).substr(5), v});
            }
            writeChart(body, c);
        }
    } else {
        body << "<p>The nights over time (NPCs created, mail served, marriages, deaths and more) are drawn when "
                "qivview is given the night log: <code>qivvarn --log FILE</code> writes it each night, and "
                "<code>qivview --html --into WEBDIR --log FILE</code> reads it.</p>\n";
    }
    std::map<int, std::int64_t> levels;
    std::vector<const PlayerRecord*> players;
    for (const PlayerRecord& r : s.roster)
        if (!isDeletedSlot(r)) {
            ++levels[r.level()];
            players.push_back(&r);
        }
    Chart byLevel{"levels", "The players by level", "Level", "Players", {}, false};
    if (!levels.empty())
        for (int l = std::min(1, levels.begin()->first); l <= levels.rbegin()->first; ++l)
            byLevel.bars.push_back({std::to_string(l), levels.count(l) != 0 ? levels[l] : 0});
    writeChart(body, byLevel);
    std::stable_sort(players.begin(), players.end(),
                     [](const PlayerRecord* a, const PlayerRecord* b) { return a->experience() > b->experience(); });
    Chart top{"experience", "The ten players with the most experience", "Player", "Experience", {}, true};
    for (std::size_t i = 0; i < players.size() && i < 10; ++i)
        top.bars.push_back({trimmed(withoutColourCodes(players[i]->name())), players[i]->experience()});
    writeChart(body, top);
    PageInfo info{kPages[4].title, s.haveLog ? "PLAYER.DAT, the night log" : "PLAYER.DAT", "", kPages[4].file, "", "", ""};
    return page(s, info, body.str());
}

// A stable id: the site's own, and a day's from it.
std::string uuidOf(std::string_view text) {
    std::uint64_t a = 0xcbf29ce484222325ull, b = 0x84222325cbf29ce4ull;
    for (const char c : text) {
        a = (a ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
        b = (b ^ static_cast<unsigned char>(c)) * 0x100000001b3ull + 0x9e3779b97f4a7c15ull;
    }
    char id[48];
    std::snprintf(id, sizeof id, "urn:uuid:%08x-%04x-5%03x-%04x-%012llx", static_cast<unsigned>(a >> 32),
                  static_cast<unsigned>(a >> 16 & 0xffff), static_cast<unsigned>(a & 0xfff),
                  static_cast<unsigned>(0x8000 | (b >> 48 & 0x3fff)), static_cast<unsigned long long>(b & 0xffffffffffffull));
    return id;
}

std::string feed(const Site& s, const std::string& siteId) {
    std::ostringstream out;
    const std::string updated = s.days.empty() ? rfc3339(LocalDateTime{}) : s.days.back().updated;
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\">\n"
        << "<generator version=\"" << kProgramVersion << "\">" << kGeneratorMark << "</generator>\n"
        << "<title>VARN: The daily news</title>\n<id>" << uuidOf(siteId) << "</id>\n<updated>" << updated
        << "</updated>\n<author><name>VARN</name></author>\n<link rel=\"self\" href=\"feed.xml\"/>\n"
        << "<link rel=\"alternate\" type=\"text/html\" href=\"index.html\"/>\n";
    for (auto d = s.days.rbegin(); d != s.days.rend(); ++d)
        out << "<entry>\n<title>" << dayTitle(d->date) << "</title>\n<id>" << uuidOf(siteId + "/" + d->date)
            << "</id>\n<updated>" << d->updated << "</updated>\n<link rel=\"alternate\" type=\"text/html\" href=\""
            << kNewsDir << "/" << partFile(d->date, 1) << "\"/>\n<content type=\"html\">" << xmlEscape(d->feedHtml)
            << "</content>\n</entry>\n";
    out << "</feed>\n";
    return out.str();
}

// Rewrites the day's line of links to its neighbours on its first page.
void renavigate(Web& web, const Site& s, const Day& d) {
    const std::string name = std::string(kNewsDir) + "/" + partFile(d.date, 1);
    if (entryKind(web.path(name)) != EntryKind::File) return;
    std::string text = web.read(name);
    const std::size_t from = text.find("<nav class=\"days\">");
    const std::size_t to = from == std::string::npos ? from : text.find('\n', from);
    if (to == std::string::npos) return;
    const std::string nav = dayNav(s.days, d.date, "../");
    if (text.compare(from, to + 1 - from, nav) == 0) return;
    text.replace(from, to + 1 - from, nav);
    web.put(name, text);
}

std::vector<Day> loadDays(const Web& web) {
    std::vector<Day> days;
    for (const std::string& name : web.namesOf(kStateDir)) {
        if (!name.ends_with(".day") || entryKind(web.path(std::string(kStateDir) + "/" + name)) != EntryKind::File) continue;
        // A day whose first page is gone (removed by hand) is no longer linked.
        Day d;
        if (loadDay(readWholeOutside(web.path(std::string(kStateDir) + "/" + name)), d) && name == d.date + ".day" &&
            entryKind(web.path(std::string(kNewsDir) + "/" + partFile(d.date, 1))) == EntryKind::File)
            days.push_back(std::move(d));
    }
    std::sort(days.begin(), days.end(), [](const Day& a, const Day& b) { return a.date < b.date; });
    return days;
}

std::vector<PlayerRecord> readPlayers(GameDir& game) {
    std::vector<PlayerRecord> roster;
    if (!game.exists("PLAYER.DAT")) return roster;
    RecordFile file(game, "PLAYER.DAT", PlayerRecord::kSize, RecordFile::Mode::Read);
    roster.resize(static_cast<std::size_t>(std::min(file.recordCount(), kRosterAddressable)));
    for (PlayerRecord& r : roster) file.read(r.bytes());
    file.close();
    return roster;
}

int publish(const SiteOptions& options, std::ostream& err) {
    GameDir game(options.gameDir);
    const std::string webPath = resolvedPath(options.webDir);
    if (liesWithin(options.webDir, options.gameDir)) {
        const bool same = webPath == resolvedPath(options.gameDir);
        err << "qivview: " << shownName(options.webDir) << (same ? " is the game directory" : " lies in the game directory")
            << "; the pages go into a directory of their own\n";
        return exit_code::kUsage;
    }
    // The site's own folders are written into and pruned: the game must not be one.
    for (const char* own : {kStateDir, kNewsDir, kPlayersDir}) {
        if (!liesWithin(options.gameDir, options.webDir + "/" + own)) continue;
        err << "qivview: the game directory lies in " << shownName(options.webDir + "/" + own)
            << ", which the site writes; the pages go into a directory of their own\n";
        return exit_code::kUsage;
    }
    // A directory that is not a game (a path mistyped, a volume not mounted)
    // would publish an empty day over the last one.
    if (!game.exists("PLAYER.DAT")) {
        err << "qivview: no PLAYER.DAT in " << shownName(options.gameDir) << "; nothing is published\n";
        return dos::kFileNotFound;
    }
    // A pending commit is the sysop's business, and what the files hold then
    // may yet be put back: the site waits for the run that settles it.
    if (const std::optional<std::string> note = pendingCommitNote(game)) {
        err << "qivview: " << *note << "; nothing is published\n";
        return exit_code::kLocked;
    }

    Site s;
    s.options = options;
    s.roster = readPlayers(game);
    s.linker = Linker(s.roster);
    if (!options.logFile.empty()) {
        s.nights = readNightLog(options.logFile);
        s.haveLog = true;
    }
    const bool haveNews = game.exists("LOGNOW.TXT");
    const std::string newsBytes = haveNews ? readWholeFile(game, "LOGNOW.TXT") : std::string();
    const TextFile news = haveNews ? splitGameText("LOGNOW.TXT", newsBytes) : TextFile{{}, {"LOGNOW.TXT is not there"}};
    // The night the news is of: the log's last night, else when the news last changed.
    // With neither, it is the day of publishing.
    LocalDateTime night = haveNews ? modifiedAt(options.gameDir + "/LOGNOW.TXT") : options.now;
    // Two nights of one second (a trial, night after night) are told apart
    // by VARN's day, where the log gives it.
    std::string nightDay;
    if (!s.nights.empty()) {
        night = s.nights.back().at;
        if (s.nights.back().day >= 0) nightDay = "/" + std::to_string(s.nights.back().day);
    }

    const EntryKind webKind = entryKind(webPath);
    if (webKind == EntryKind::Missing) makeDirectoryOutside(webPath);
    else if (webKind != EntryKind::Directory) refuse(options.webDir + " is not a directory; nothing is published");
    // Two publishes at once would each take the other's pages for leftovers.
    const Descriptor held = holdDirectoryOutside(webPath);
    if (!held.isOpen()) {
        err << "qivview: another qivview is publishing into " << shownName(options.webDir) << "; nothing is published\n";
        return exit_code::kLocked;
    }
    Web web(webPath);
    for (const char* dir : {kStateDir, kNewsDir, kPlayersDir}) web.mustBeOurDirectory(dir);

    Day today;
    today.date = dateText(night);
    today.updated = rfc3339(night);
    std::vector<std::string> bodies = renderNews(s, news, today);

    // The days kept: the earlier ones and this one, the latest keepDays.
    const std::vector<Day> before = loadDays(web);
    s.days = before;
    const Day* old = nullptr;
    for (const Day& d : before)
        if (d.date == today.date) old = &d;
    const int oldParts = old != nullptr ? old->parts : 0;
    today.night = rfc3339(night) + nightDay;
    today.newsSize = static_cast<std::int64_t>(newsBytes.size());
    today.newsSum = newsStart(newsBytes, today.newsSize);
    // The same night published again (another night of the same date, a
    // missed one run by hand, replaces the day as it is).
    if (old != nullptr && old->newsSize > 0 && old->night == today.night) {
        // Published again: the news of the day with what came since, or,
        // once VARN's maintenance has begun the next day's news before the
        // night, no longer that day's, which the site keeps as it is.
        if (today.newsSize < old->newsSize || newsStart(newsBytes, old->newsSize) != old->newsSum) {
            err << "qivview: LOGNOW.TXT " << (haveNews ? "no longer holds" : "is not there, and the site holds")
                << " the news of " << today.date << (haveNews ? " (VARN has begun the next day's)" : "")
                << "; nothing is published: publish after the next night\n";
            return exit_code::kLocked;
        }
        // A feed reader sees an entry change by its time.
        if (today.newsSize != old->newsSize && today.date <= dateText(options.now)) today.updated = rfc3339(options.now);
        else if (today.newsSize == old->newsSize) today.updated = old->updated;
    }
    s.days.erase(std::remove_if(s.days.begin(), s.days.end(), [&](const Day& d) { return d.date == today.date; }), s.days.end());
    s.days.push_back(today);
    std::sort(s.days.begin(), s.days.end(), [](const Day& a, const Day& b) { return a.date < b.date; });
    std::vector<Day> pruned;
    const auto keep = static_cast<std::size_t>(std::max(1, options.keepDays));
    if (s.days.size() > keep) {
        pruned.assign(s.days.begin(), s.days.end() - static_cast<std::ptrdiff_t>(keep));
        s.days.erase(s.days.begin(), s.days.end() - static_cast<std::ptrdiff_t>(keep));
    }
    const bool todayKept = std::any_of(s.days.begin(), s.days.end(), [&](const Day& d) { return d.date == today.date; });
    // A clock set wrong for a night files its news under another day: the
    // sysop hears of it.
    if (!todayKept)
        err << "qivview: note: the night of " << today.date << " is older than the " << keep
            << " days the site keeps; its news is not published\n";
    else if (today.date > dateText(options.now))
        err << "qivview: note: the night of " << today.date << " lies after today (" << dateText(options.now)
            << "); is a clock wrong? The site's front page is of that day\n";

    // The players' pages: everyone in the roster, and a free place that a kept day still names.
    std::set<int> slots;
    for (std::size_t i = 0; i < s.roster.size(); ++i)
        if (!isDeletedSlot(s.roster[i])) slots.insert(static_cast<int>(i));
    for (const Day& d : s.days)
        for (const auto& [slot, m] : d.mentions) slots.insert(slot);
    std::vector<std::string> stalePlayers;
    for (const std::string& name : web.namesOf(kPlayersDir)) {
        std::int64_t n = 0;
        if (name.ends_with(".html") && wholeNumber(name.substr(0, name.size() - 5), n) && slots.count(static_cast<int>(n)) == 0)
            stalePlayers.push_back(std::string(kPlayersDir) + "/" + name);
    }

    // Nothing is written while a file in the way is not qivview's own.
    std::vector<std::string> touched{"index.html", "archive.html", "roster.html", "inn.html", "stats.html", "feed.xml",
                                     std::string(kStateDir) + "/site", std::string(kStateDir) + "/" + today.date + ".day"};
    for (int part = 1; part <= std::max(today.parts, oldParts); ++part)
        touched.push_back(std::string(kNewsDir) + "/" + partFile(today.date, part));
    for (const int slot : slots) touched.push_back(playerHref("", slot));
    for (const Day& d : pruned)
        for (int part = 1; part <= d.parts; ++part) touched.push_back(std::string(kNewsDir) + "/" + partFile(d.date, part));
    touched.insert(touched.end(), stalePlayers.begin(), stalePlayers.end());
    for (const std::string& name : touched) web.mustBeOurs(name);
    for (const char* dir : {kStateDir, kNewsDir, kPlayersDir}) web.makeDirectory(dir);

    std::string siteId = webPath;
    if (entryKind(web.path(std::string(kStateDir) + "/site")) == EntryKind::File) {
        const std::string saved = readStartOutside(web.path(std::string(kStateDir) + "/site"), kMarkReach);
        if (const std::size_t nl = saved.find('\n'); nl != std::string::npos && saved.size() > nl + 1)
            siteId = saved.substr(nl + 1, saved.find('\n', nl + 1) - nl - 1);
    } else {
        web.put(std::string(kStateDir) + "/site", std::string(kGeneratorMark) + " site\n" + siteId + "\n");
    }

    // Each page is written before the pages that link to it: the day, the
    // players (the new ones first), the neighbouring days, then the pages
    // every reader starts from, and last what is no longer linked.
    std::string latestFirstPage;
    // The day's state goes after its pages: a publish killed between them
    // leaves no day that the next one links without its page.
    if (todayKept) {
        for (int part = today.parts; part >= 1; --part) {
            const std::string text = dayPage(s, today, part, bodies[static_cast<std::size_t>(part - 1)]);
            web.put(std::string(kNewsDir) + "/" + partFile(today.date, part), text);
            if (part == 1 && s.days.back().date == today.date) latestFirstPage = text;
        }
        web.put(std::string(kStateDir) + "/" + today.date + ".day", saveDay(today));
    }
    bodies.clear();
    for (const bool fresh : {true, false})
        for (const int slot : slots)
            if ((entryKind(web.path(playerHref("", slot))) == EntryKind::Missing) == fresh)
                web.put(playerHref("", slot), playerPage(s, slot));
    for (const Day& d : s.days)
        if (d.date != today.date) renavigate(web, s, d);
    web.put("roster.html", rosterPage(s));
    web.put("inn.html", innPage(s));
    web.put("stats.html", statsPage(s));
    web.put("archive.html", archivePage(s));
    web.put("feed.xml", feed(s, siteId));
    if (latestFirstPage.empty())
        latestFirstPage = web.read(std::string(kNewsDir) + "/" + partFile(s.days.back().date, 1));
    web.put("index.html", indexPage(latestFirstPage));
    web.place();

    for (int part = today.parts + 1; part <= oldParts; ++part) web.remove(std::string(kNewsDir) + "/" + partFile(today.date, part));
    for (const Day& d : pruned) {
        for (int part = 1; part <= d.parts; ++part) web.remove(std::string(kNewsDir) + "/" + partFile(d.date, part));
        web.remove(std::string(kStateDir) + "/" + d.date + ".day");
    }
    for (const std::string& name : stalePlayers) web.remove(name);
    for (const char* dir : {"", kStateDir, kNewsDir, kPlayersDir}) web.dropLeftovers(dir);
    return exit_code::kDone;
}

}  // namespace

int publishSite(const SiteOptions& options, std::ostream& err) {
    try {
        return publish(options, err);
    } catch (const IoError& e) {
        if (e.code() == exit_code::kCannotCreate) err << "qivview: " << e.file() << '\n';
        else err << "qivview: " << e.report() << '\n';
        return e.code();
    }
}

}  // namespace qiv::view
