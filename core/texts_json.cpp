#include "core/texts_json.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/text_formats.hpp"
#include "platform/os/console.hpp"
#include "platform/formats/io_error.hpp"
#include "platform/os/open_beneath.hpp"

namespace qiv {

namespace {

using Json = nlohmann::ordered_json;

// ------------------------------------------------------------ characters

// The code points of UTF-8 text that the JSON parser has already checked.
std::u32string codePoints(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (std::size_t k = 1; k < n && i + k < text.size(); ++k) {
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        out += c;
        i += n;
    }
    return out;
}

std::string codePointName(char32_t c) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string digits;
    for (int n = 0; n < 4 || c != 0; ++n, c >>= 4) digits.insert(digits.begin(), kDigits[c & 0xF]);
    return "U+" + digits;
}

// Code page 437 read backwards: the byte the PC shows as this character.
std::optional<unsigned char> cp437Byte(char32_t c) {
    static const std::vector<std::pair<char32_t, unsigned char>> table = [] {
        std::vector<std::pair<char32_t, unsigned char>> t;
        // Byte 0 shows as a blank too; the blank is byte 32.
        for (int b = 1; b < 256; ++b) {
            const std::u32string shown = codePoints(cp437ToUtf8(static_cast<unsigned char>(b)));
            t.emplace_back(shown.at(0), static_cast<unsigned char>(b));
        }
        std::sort(t.begin(), t.end());
        return t;
    }();
    const auto at = std::lower_bound(table.begin(), table.end(), std::pair<char32_t, unsigned char>(c, 0));
    if (at == table.end() || at->first != c) return std::nullopt;
    return at->second;
}

bool isControl(std::uint32_t c) { return c < 0x20 || c == 0x7F; }

// A key as JSON writes it, for a message.
std::string quoted(const std::string& text) { return Json(text).dump(); }

// A path or a parser's words as given, safe for a one-line message.
std::string printable(std::string_view text) {
    std::string out(text);
    for (char& ch : out) {
        if (isControl(static_cast<unsigned char>(ch))) ch = '?';
    }
    return out;
}

// ------------------------------------------------------------ JSON

// Far deeper than a texts document goes, and shallow enough for any stack.
constexpr int kMaxDepth = 32;

// Where the parser stopped, as the sysop's editor counts: lines from 1, and
// characters (not bytes) from 1 within the line.
std::string position(std::string_view doc, std::size_t offset) {
    int line = 1, column = 1;
    for (std::size_t i = 0; i < offset && i < doc.size(); ++i) {
        const auto c = static_cast<unsigned char>(doc[i]);
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The document as JSON, its members in the order written. The parser's
// callback refuses a key given twice in one object (JSON would keep the last
// silently) and nesting deeper than kMaxDepth.
Json parse(std::string_view doc) {
    struct Level {
        std::string path;  // "" for the document, "key." inside a member
        std::set<std::string, std::less<>> keys;
        std::string lastKey;
    };
    std::vector<Level> levels;
    const auto callback = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (depth > kMaxDepth) {
            throw TextsFileError("not valid JSON: nested deeper than " + std::to_string(kMaxDepth) + " levels");
        }
        switch (event) {
        case Json::parse_event_t::object_start:
        case Json::parse_event_t::array_start:
            // Inside a list (no key) the path stays the list's.
            levels.push_back({levels.empty()                 ? ""
                              : levels.back().lastKey.empty() ? levels.back().path
                                                              : levels.back().path + levels.back().lastKey + ".",
                              {}, {}});
            break;
        case Json::parse_event_t::object_end:
        case Json::parse_event_t::array_end:
            levels.pop_back();
            break;
        case Json::parse_event_t::key: {
            Level& level = levels.back();
            level.lastKey = parsed.get<std::string>();
            if (!level.keys.insert(level.lastKey).second) {
                throw TextsFileError(printable(level.path + level.lastKey) + ": given twice");
            }
            break;
        }
        case Json::parse_event_t::value:
            break;
        }
        return true;
    };
    // The parser would stop at a NUL as at the end, and take what follows for nothing.
    if (const std::size_t nul = doc.find('\0'); nul != std::string_view::npos)
        throw TextsFileError("not valid JSON: a NUL byte at byte " + std::to_string(nul + 1) + "; a texts file is text");
    try {
        return Json::parse(doc.begin(), doc.end(), callback);
    } catch (const Json::parse_error& e) {
        // The parser's own words follow its position and the context it
        // names, and come before the bytes it read last.
        std::string what = e.what();
        const std::size_t words = what.find(": ", what.find("column"));
        what = words == std::string::npos ? what : what.substr(words + 2);
        if (const std::size_t dash = what.find(" - "); what.starts_with("syntax error") && dash != std::string::npos) {
            what = what.substr(dash + 3);
        }
        what = what.substr(0, what.find("; last read:"));
        for (char& ch : what) {
            if (static_cast<unsigned char>(ch) >= 0x80) ch = '?';
        }
        const std::size_t at = e.byte == 0 ? 0 : e.byte - 1;
        throw TextsFileError("not valid JSON at " + position(doc, at) + ": " + printable(what));
    } catch (const Json::exception& e) {
        // A number past what the parser holds (1e400), said in its words.
        std::string what = e.what();
        if (const std::size_t id = what.find("] "); what.starts_with("[json.exception.") && id != std::string::npos)
            what = what.substr(id + 2);
        throw TextsFileError("not valid JSON: " + printable(what));
    }
}

// ------------------------------------------------------------ the document

// What an entry of a pool (or a fixed text) may hold.
struct TextRule {
    std::size_t maxLength;       // characters as stored, placeholders not counted
    bool notEmpty = false;       // a name's piece: an empty one makes an NPC without a name
    bool name = false;           // knows {name}
    bool number = false;         // knows {number}
    bool carriageReturn = false; // may hold a lone CR
    bool expandedWhenUsed = false;  // placeholders and doubled braces are kept for expandEntry
    bool inMail = false;            // reaches a letter, whose mail codes the reader carries out
};

constexpr TextRule kNamePiece{.maxLength = 20, .notEmpty = true, .inMail = true};
constexpr TextRule kPhrase{.maxLength = 251, .inMail = true};
constexpr TextRule kHeadline{
    .maxLength = 86, .name = true, .number = true, .carriageReturn = true, .expandedWhenUsed = true};
constexpr TextRule kBarRemark{.maxLength = 62, .name = true, .expandedWhenUsed = true};
constexpr TextRule kPickUpLine{.maxLength = 56, .inMail = true};
constexpr TextRule kChallengeLine{.maxLength = 70, .name = true, .expandedWhenUsed = true, .inMail = true};
constexpr TextRule kLevelMaster{.maxLength = 40};
constexpr TextRule kCredit{.maxLength = 79};
constexpr TextRule kExtraName{.maxLength = 25, .notEmpty = true, .inMail = true};

struct PoolField {
    std::string_view key;
    Pool Texts::*pool = nullptr;
    std::size_t size = 0;
    TextRule rule{.maxLength = 0};
};

struct FixedField {
    std::string_view key;
    std::string Texts::*text;
    TextRule rule;
};

constexpr PoolField kPickUpLines[] = {
    {"bed", &Texts::pickUpBed, 30, kPickUpLine},
    {"dinner", &Texts::pickUpDinner, 30, kPickUpLine},
    {"kiss", &Texts::pickUpKiss, 30, kPickUpLine},
    {"flirt", &Texts::pickUpFlirt, 30, kPickUpLine},
    {"proposal", &Texts::pickUpProposal, 30, kPickUpLine},
};

constexpr FixedField kFixedTexts[] = {
    {"titleCredit", &Texts::titleCredit, kCredit},
    {"closingCredit1", &Texts::closingCredit1, kCredit},
    {"closingCredit2", &Texts::closingCredit2, kCredit},
    {"extraName", &Texts::extraName, kExtraName},
};

// One key of the document: a pool, or a group of pools, or the fixed texts.
struct Section {
    PoolField pool;
    std::span<const PoolField> group{};
    std::span<const FixedField> fixed{};
};

// The keys of the document in the order they are written.
constexpr Section kSections[] = {
    {{"femaleFirstNames", &Texts::femaleFirstNames, 100, kNamePiece}},
    {{"maleFirstNames", &Texts::maleFirstNames, 100, kNamePiece}},
    {{"femaleMiddlePieces", &Texts::femaleMiddlePieces, 100, kNamePiece}},
    {{"maleMiddlePieces", &Texts::maleMiddlePieces, 100, kNamePiece}},
    {{"surnames", &Texts::surnames, 100, kNamePiece}},
    {{"lovePhrases", &Texts::lovePhrases, 100, kPhrase}},
    {{"coldPhrases", &Texts::coldPhrases, 100, kPhrase}},
    {{"stopPressHeadlines", &Texts::stopPressHeadlines, 150, kHeadline}},
    {{"barRemarks", &Texts::barRemarks, 150, kBarRemark}},
    {{"pickUpLines"}, kPickUpLines},
    {{"challengeLines", &Texts::challengeLines, 100, kChallengeLine}},
    {{"levelMasters", &Texts::levelMasters, 11, kLevelMaster}},
    {{"fixedTexts"}, {}, kFixedTexts},
};

[[noreturn]] void refuse(const std::string& where, const std::string& what) {
    throw TextsFileError(where + ": " + what);
}

// ------------------------------------------------------------ writing

// An entry as the sysop writes it: UTF-8, and in a text printed as stored
// its braces doubled.
std::string exported(std::string_view stored, const TextRule& rule) {
    std::string text;
    for (char ch : stored) {
        if ((ch == '{' || ch == '}') && !rule.expandedWhenUsed) text += ch;
        text += ch;
    }
    return cp437ToUtf8(text);
}

Json exportedPool(const PoolField& f, const Texts& t) {
    Json list = Json::array();
    for (const std::string& e : t.*f.pool) list.push_back(exported(e, f.rule));
    return list;
}

// ------------------------------------------------------------ reading

struct Placeholder {
    std::string_view text;
    bool TextRule::*known;
};
constexpr Placeholder kPlaceholders[] = {{"{name}", &TextRule::name}, {"{number}", &TextRule::number}};

// The placeholder that starts at in[i], if any.
const Placeholder* placeholderAt(const std::u32string& in, std::size_t i) {
    for (const Placeholder& ph : kPlaceholders) {
        if (in.size() - i < ph.text.size()) continue;
        if (std::equal(ph.text.begin(), ph.text.end(), in.begin() + static_cast<std::ptrdiff_t>(i),
                       [](char a, char32_t b) { return static_cast<char32_t>(a) == b; })) {
            return &ph;
        }
    }
    return nullptr;
}

// An entry translated to code page 437 and checked against its rule; the
// text as it is kept in Texts.
std::string stored(const std::string& text, const TextRule& rule, const std::string& where) {
    if (rule.notEmpty && text.empty()) refuse(where, "empty; a name needs at least one character");
    // A mail code in a letter's text would be carried out by the NPC or
    // the player who reads it (`$ is yellow too, but also a marriage).
    for (std::size_t i = 0; rule.inMail && i + 1 < text.size(); ++i) {
        const std::string_view code(text.data() + i, 2);
        if (std::find(kMailCodes.begin(), kMailCodes.end(), code) != kMailCodes.end())
            refuse(where, "holds " + std::string(code) + ", a mail code, which whoever reads the letter carries out");
    }
    // Most texts are plain printable ASCII: stored as they stand.
    if (text.size() <= rule.maxLength &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '{' && c != '}'; }))
        return text;
    const std::u32string in = codePoints(text);
    std::string out;
    std::size_t length = 0;
    std::vector<const Placeholder*> used;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char32_t c = in[i];
        if (c == '{' || c == '}') {
            if (i + 1 < in.size() && in[i + 1] == c) {
                out += static_cast<char>(c);
                if (rule.expandedWhenUsed) out += static_cast<char>(c);
                ++length;
                ++i;
                continue;
            }
            if (c == '}') refuse(where, "a single '}' (write }} for a brace)");
            const Placeholder* ph = placeholderAt(in, i);
            if (ph == nullptr) refuse(where, "a single '{' (write {{ for a brace)");
            if (!(rule.*ph->known)) {
                refuse(where, "the placeholder " + std::string(ph->text) + " is not known in this pool");
            }
            // The length allows for each once: twice, a line could pass VARN's 255 characters.
            if (std::find(used.begin(), used.end(), ph) != used.end())
                refuse(where, "the placeholder " + std::string(ph->text) + " stands twice; it may stand once");
            used.push_back(ph);
            out += ph->text;
            i += ph->text.size() - 1;
            continue;
        }
        if (c == '\r' && rule.carriageReturn) {
            out += '\r';
            ++length;
            continue;
        }
        if (c >= 0x20 && c < 0x7F) {  // printable ASCII is the same byte in code page 437
            out += static_cast<char>(c);
            ++length;
            continue;
        }
        if (isControl(c)) refuse(where, "control character " + codePointName(c));
        const std::optional<unsigned char> b = cp437Byte(c);
        if (!b) refuse(where, "character " + codePointName(c) + " is not in code page 437");
        if (isControl(*b)) {
            refuse(where,
                   "character " + codePointName(c) + " is control code " + std::to_string(*b) + " of code page 437");
        }
        out += static_cast<char>(*b);
        ++length;
    }
    if (length > rule.maxLength) {
        refuse(where, std::to_string(length) + " characters, at most " + std::to_string(rule.maxLength));
    }
    return out;
}

// The text of a JSON string, or a refusal.
const std::string& text(const Json& v, const std::string& where) {
    if (!v.is_string()) refuse(where, "must be a text in double quotes");
    return v.get_ref<const std::string&>();
}

Pool readPool(const Json& v, const PoolField& f, const std::string& key) {
    const std::string size = std::to_string(f.size);
    if (!v.is_array()) refuse(key, "must be a list of " + size + " texts");
    if (v.size() != f.size) {
        refuse(key, "holds " + std::to_string(v.size()) + (v.size() == 1 ? " entry" : " entries") + ", needs " + size);
    }
    Pool pool;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const std::string where = key + ", entry " + std::to_string(i + 1);
        pool.push_back(stored(text(v[i], where), f.rule, where));
    }
    return pool;
}

template <typename Field>
const Field* findField(std::span<const Field> fields, std::string_view key) {
    for (const Field& f : fields) {
        if (f.key == key) return &f;
    }
    return nullptr;
}

[[noreturn]] void unknownKey(const std::string& where, const std::string& key) {
    const std::string what = "unknown key " + quoted(key);
    if (where.empty()) throw TextsFileError(what);
    refuse(where, what);
}

void readSection(Texts& t, const Section& s, const Json& v) {
    const std::string key(s.pool.key);
    if (s.pool.pool != nullptr) {
        t.*s.pool.pool = readPool(v, s.pool, key);
        return;
    }
    if (!v.is_object()) refuse(key, "must be an object { ... }");
    for (const auto& [name, value] : v.items()) {
        const std::string where = key + "." + name;
        if (!s.group.empty()) {
            const PoolField* f = findField(s.group, name);
            if (f == nullptr) unknownKey(key, name);
            t.*f->pool = readPool(value, *f, where);
        } else {
            const FixedField* f = findField(s.fixed, name);
            if (f == nullptr) unknownKey(key, name);
            t.*f->text = stored(text(value, where), f->rule, where);
        }
    }
}

// The name generator draws the middle piece again while it is the first name
// between blanks; a middle pool of nothing but that piece would keep it
// drawing for ever once that first name comes up.
void checkMiddlePieces(const Pool& firstNames, const Pool& middlePieces, const std::string& key) {
    if (middlePieces.empty()) return;
    const std::string& piece = middlePieces.front();
    if (std::any_of(middlePieces.begin(), middlePieces.end(), [&](const std::string& p) { return p != piece; })) return;
    for (const std::string& first : firstNames) {
        if (piece == " " + first + " ") {
            refuse(key, "every entry is the first name " + quoted(cp437ToUtf8(first)) +
                            " between blanks, so no name with that first name could be made");
        }
    }
}

}  // namespace

std::string textsToJson(const Texts& texts) {
    Json doc = Json::object();
    for (const Section& s : kSections) {
        if (s.pool.pool != nullptr) {
            doc[s.pool.key] = exportedPool(s.pool, texts);
            continue;
        }
        Json& group = doc[s.pool.key] = Json::object();
        for (const PoolField& f : s.group) group[f.key] = exportedPool(f, texts);
        for (const FixedField& f : s.fixed) group[f.key] = exported(texts.*f.text, f.rule);
    }
    return doc.dump(2) + "\n";
}

std::vector<std::pair<std::string, Pool>> textsByKey(const Texts& texts) {
    std::vector<std::pair<std::string, Pool>> out;
    for (const Section& s : kSections) {
        const std::string key(s.pool.key);
        if (s.pool.pool != nullptr) out.emplace_back(key, texts.*s.pool.pool);
        for (const PoolField& f : s.group) out.emplace_back(key + "." + std::string(f.key), texts.*f.pool);
        for (const FixedField& f : s.fixed) out.emplace_back(key + "." + std::string(f.key), Pool{texts.*f.text});
    }
    return out;
}

Texts textsOfTable(std::span<const KeyedEntries> table) {
    Texts t;
    std::size_t next = 0;
    const auto entriesOf = [&](const std::string& key) {
        if (next == table.size() || table[next].key != key)
            throw std::logic_error("the texts table does not give " + key + " in its place");
        const std::span<const std::string_view> entries = table[next++].entries;
        return Pool(entries.begin(), entries.end());
    };
    for (const Section& s : kSections) {
        const std::string key(s.pool.key);
        if (s.pool.pool != nullptr) t.*s.pool.pool = entriesOf(key);
        for (const PoolField& f : s.group) t.*f.pool = entriesOf(key + "." + std::string(f.key));
        for (const FixedField& f : s.fixed) t.*f.text = entriesOf(key + "." + std::string(f.key)).at(0);
    }
    if (next != table.size()) throw std::logic_error("the texts table gives more than the document's keys");
    return t;
}

Texts textsFromJson(std::string_view document, const Texts& base) {
    const Json root = parse(document);
    if (!root.is_object()) throw TextsFileError("the document must be an object { ... }");
    Texts t = base;
    for (const auto& member : root.items()) {
        const std::string& key = member.key();
        const auto s = std::find_if(std::begin(kSections), std::end(kSections),
                                    [&](const Section& section) { return section.pool.key == key; });
        if (s == std::end(kSections)) unknownKey("", key);
        readSection(t, *s, member.value());
    }
    checkMiddlePieces(t.femaleFirstNames, t.femaleMiddlePieces, "femaleMiddlePieces");
    checkMiddlePieces(t.maleFirstNames, t.maleMiddlePieces, "maleMiddlePieces");
    return t;
}

}  // namespace qiv
