#include "core/texts_json.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "platform/console.hpp"
#include "platform/io_error.hpp"

namespace qiv {

namespace {

// ------------------------------------------------------------ characters

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Length of the well-formed UTF-8 sequence at the start of `text` (shortest
// form, no surrogates, at most U+10FFFF), or 0 when there is none.
std::size_t utf8SequenceLength(std::string_view text) {
    if (text.empty()) return 0;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto cont = [&](std::size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return i < text.size() && b(i) >= lo && b(i) <= hi;
    };
    const unsigned char lead = b(0);
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return cont(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned char lo = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = lead == 0xED ? 0x9F : 0xBF;
        return cont(1, lo, hi) && cont(2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned char lo = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = lead == 0xF4 ? 0x8F : 0xBF;
        return cont(1, lo, hi) && cont(2) && cont(3) ? 4 : 0;
    }
    return 0;
}

// The code points of well-formed UTF-8.
std::u32string codePoints(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8SequenceLength(text.substr(i));
        const auto b = static_cast<unsigned char>(text[i]);
        char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out += c;
        i += n;
    }
    return out;
}

std::string hex(std::uint32_t value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    while (digits-- > 0 || value != 0) {
        out.insert(out.begin(), kDigits[value & 0xF]);
        value >>= 4;
    }
    return out;
}

std::string codePointName(char32_t c) { return "U+" + hex(c, 4); }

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

// A JSON string for UTF-8 text.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (ch == '\r') {
            out += "\\r";
        } else if (ch == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\u" + hex(c, 4);
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// A path as given, safe for a one-line message.
std::string printable(std::string_view path) {
    std::string out(path);
    for (char& ch : out) {
        if (isControl(static_cast<unsigned char>(ch))) ch = '?';
    }
    return out;
}

// ------------------------------------------------------------ JSON

struct Json {
    enum class Kind { Null, Boolean, Number, String, Array, Object };
    Kind kind = Kind::Null;
    std::string text;               // a string, in UTF-8
    std::vector<Json> items;        // the elements of an array, the values of an object
    std::vector<std::string> keys;  // the keys of an object, one per value
};

class Parser {
public:
    explicit Parser(std::string_view document) : doc_(document) {}

    Json document() {
        // A byte-order mark, as some editors write one, is passed over.
        if (doc_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
        skipBlanks();
        Json v = value(0);
        skipBlanks();
        if (pos_ < doc_.size()) fail("text after the end of the document");
        return v;
    }

private:
    // Far deeper than a texts document goes, and shallow enough for any stack.
    static constexpr int kMaxDepth = 32;

    [[noreturn]] void fail(const std::string& what) const {
        int line = 1, column = 1;
        for (std::size_t i = 0; i < pos_ && i < doc_.size(); ++i) {
            const auto c = static_cast<unsigned char>(doc_[i]);
            if (c == '\n') {
                ++line;
                column = 1;
            } else if ((c & 0xC0) != 0x80) {
                ++column;
            }
        }
        throw TextsFileError("not valid JSON at line " + std::to_string(line) + ", column " + std::to_string(column) +
                             ": " + what);
    }

    bool atEnd() const { return pos_ >= doc_.size(); }
    char peek() const { return atEnd() ? '\0' : doc_[pos_]; }

    void skipBlanks() {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++pos_;
    }

    void expect(char c, const char* what) {
        if (peek() != c || atEnd()) fail(atEnd() ? "the document ends too early" : what);
        ++pos_;
    }

    Json value(int depth) {
        if (depth > kMaxDepth) fail("nested deeper than " + std::to_string(kMaxDepth) + " levels");
        if (atEnd()) fail("the document ends too early");
        switch (peek()) {
        case '{':
            return object(depth);
        case '[':
            return array(depth);
        case '"': {
            Json v;
            v.kind = Json::Kind::String;
            v.text = string();
            return v;
        }
        case 't':
            return word("true", Json::Kind::Boolean);
        case 'f':
            return word("false", Json::Kind::Boolean);
        case 'n':
            return word("null", Json::Kind::Null);
        default:
            if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return number();
            fail("expected a value");
        }
    }

    Json object(int depth) {
        Json v;
        v.kind = Json::Kind::Object;
        ++pos_;
        skipBlanks();
        if (peek() == '}' && !atEnd()) {
            ++pos_;
            return v;
        }
        for (;;) {
            skipBlanks();
            if (atEnd()) fail("the document ends too early");
            if (peek() != '"') fail("expected a key in double quotes");
            v.keys.push_back(string());
            skipBlanks();
            expect(':', "expected ':' after the key");
            skipBlanks();
            v.items.push_back(value(depth + 1));
            skipBlanks();
            if (peek() == ',' && !atEnd()) {
                ++pos_;
                continue;
            }
            expect('}', "expected ',' or '}'");
            return v;
        }
    }

    Json array(int depth) {
        Json v;
        v.kind = Json::Kind::Array;
        ++pos_;
        skipBlanks();
        if (peek() == ']' && !atEnd()) {
            ++pos_;
            return v;
        }
        for (;;) {
            skipBlanks();
            v.items.push_back(value(depth + 1));
            skipBlanks();
            if (peek() == ',' && !atEnd()) {
                ++pos_;
                continue;
            }
            expect(']', "expected ',' or ']'");
            return v;
        }
    }

    Json word(std::string_view w, Json::Kind kind) {
        if (doc_.substr(pos_, w.size()) != w) fail("expected a value");
        pos_ += w.size();
        Json v;
        v.kind = kind;
        return v;
    }

    Json number() {
        const auto digit = [&] { return !atEnd() && peek() >= '0' && peek() <= '9'; };
        const auto digits = [&] {
            if (!digit()) fail("malformed number");
            while (digit()) ++pos_;
        };
        if (peek() == '-') ++pos_;
        if (peek() == '0' && !atEnd()) {
            ++pos_;
        } else {
            digits();
        }
        if (peek() == '.' && !atEnd()) {
            ++pos_;
            digits();
        }
        if ((peek() == 'e' || peek() == 'E') && !atEnd()) {
            ++pos_;
            if (peek() == '+' || peek() == '-') ++pos_;
            digits();
        }
        Json v;
        v.kind = Json::Kind::Number;
        return v;
    }

    std::uint32_t hex4() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = peek();
            int d;
            if (atEnd()) fail("the document ends too early");
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else fail("\\u needs four hexadecimal digits");
            v = v * 16 + static_cast<std::uint32_t>(d);
            ++pos_;
        }
        return v;
    }

    // A string, from its opening quote; returns its UTF-8.
    std::string string() {
        std::string out;
        ++pos_;
        for (;;) {
            if (atEnd()) fail("a text is not closed with '\"'");
            const auto c = static_cast<unsigned char>(peek());
            if (c == '"') {
                ++pos_;
                return out;
            }
            if (c == '\\') {
                out += escape();
            } else if (c < 0x20) {
                fail("control character " + codePointName(c) + " in a text (write a line end as \\r or \\n)");
            } else {
                const std::size_t n = utf8SequenceLength(doc_.substr(pos_));
                if (n == 0) fail("invalid UTF-8");
                out.append(doc_.substr(pos_, n));
                pos_ += n;
            }
        }
    }

    std::string escape() {
        const std::size_t start = pos_;
        ++pos_;
        if (atEnd()) fail("the document ends too early");
        const char c = doc_[pos_++];
        switch (c) {
        case '"': return "\"";
        case '\\': return "\\";
        case '/': return "/";
        case 'b': return "\b";
        case 'f': return "\f";
        case 'n': return "\n";
        case 'r': return "\r";
        case 't': return "\t";
        case 'u': break;
        default:
            pos_ = start;
            fail("unknown escape \\" + std::string(1, c));
        }
        std::uint32_t cp = hex4();
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A character beyond U+FFFF: a high surrogate and a low one.
            if (doc_.substr(pos_, 2) == "\\u") {
                pos_ += 2;
                const std::uint32_t low = hex4();
                if (low >= 0xDC00 && low <= 0xDFFF) return utf8(0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00));
            }
            pos_ = start;
            fail("\\u" + hex(cp, 4) + " is half of a surrogate pair without its other half");
        }
        if (cp >= 0xDC00 && cp <= 0xDFFF) {
            pos_ = start;
            fail("\\u" + hex(cp, 4) + " is half of a surrogate pair without its other half");
        }
        return utf8(cp);
    }

    std::string_view doc_;
    std::size_t pos_ = 0;
};

// ------------------------------------------------------------ the document

// What an entry of a pool (or a fixed text) may hold.
struct TextRule {
    std::size_t maxLength;       // characters as stored, placeholders not counted
    bool name = false;           // knows {name}
    bool number = false;         // knows {number}
    bool carriageReturn = false; // may hold a lone CR
    bool expandedWhenUsed = false;  // placeholders and doubled braces are kept for expandEntry
};

constexpr TextRule kNamePiece{.maxLength = 20};
constexpr TextRule kPhrase{.maxLength = 251, .expandedWhenUsed = true};
constexpr TextRule kHeadline{
    .maxLength = 86, .name = true, .number = true, .carriageReturn = true, .expandedWhenUsed = true};
constexpr TextRule kBarRemark{.maxLength = 62, .name = true, .expandedWhenUsed = true};
constexpr TextRule kPickUpLine{.maxLength = 56};
constexpr TextRule kChallengeLine{.maxLength = 70, .name = true, .expandedWhenUsed = true};
constexpr TextRule kLevelMaster{.maxLength = 40};
constexpr TextRule kCredit{.maxLength = 79};
constexpr TextRule kExtraName{.maxLength = 25};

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

const PoolField kPickUpLines[] = {
    {"bed", &Texts::pickUpBed, 30, kPickUpLine},
    {"dinner", &Texts::pickUpDinner, 30, kPickUpLine},
    {"kiss", &Texts::pickUpKiss, 30, kPickUpLine},
    {"flirt", &Texts::pickUpFlirt, 30, kPickUpLine},
    {"proposal", &Texts::pickUpProposal, 30, kPickUpLine},
};

const FixedField kFixedTexts[] = {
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
const Section kSections[] = {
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
    return quoted(cp437ToUtf8(text));
}

void writePool(std::string& out, const PoolField& f, const Texts& t, const std::string& indent) {
    out += indent + quoted(f.key) + ": [\n";
    const Pool& pool = t.*f.pool;
    for (std::size_t i = 0; i < pool.size(); ++i) {
        out += indent + "  " + exported(pool[i], f.rule) + (i + 1 < pool.size() ? ",\n" : "\n");
    }
    out += indent + "]";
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
    const std::u32string in = codePoints(text);
    std::string out;
    std::size_t length = 0;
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
            out += ph->text;
            i += ph->text.size() - 1;
            continue;
        }
        if (c == '\r' && rule.carriageReturn) {
            out += '\r';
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

Pool readPool(const Json& v, const PoolField& f, const std::string& key) {
    const std::string size = std::to_string(f.size);
    if (v.kind != Json::Kind::Array) refuse(key, "must be a list of " + size + " texts");
    if (v.items.size() != f.size) {
        refuse(key, "holds " + std::to_string(v.items.size()) + (v.items.size() == 1 ? " entry" : " entries") +
                        ", needs " + size);
    }
    Pool pool;
    for (std::size_t i = 0; i < v.items.size(); ++i) {
        const std::string where = key + ", entry " + std::to_string(i + 1);
        if (v.items[i].kind != Json::Kind::String) refuse(where, "must be a text in double quotes");
        pool.push_back(stored(v.items[i].text, f.rule, where));
    }
    return pool;
}

// Calls `use(key, value)` for every member of an object, refusing a key
// given twice.
template <typename Use>
void eachMember(const Json& object, const std::string& prefix, Use use) {
    std::set<std::string, std::less<>> seen;
    for (std::size_t i = 0; i < object.items.size(); ++i) {
        const std::string& key = object.keys[i];
        // Only a known key gets this far twice, so it is printable as it stands.
        if (!seen.insert(key).second) refuse(prefix + key, "given twice");
        use(key, object.items[i]);
    }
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
    if (v.kind != Json::Kind::Object) refuse(key, "must be an object { ... }");
    eachMember(v, key + ".", [&](const std::string& name, const Json& value) {
        const std::string where = key + "." + name;
        if (!s.group.empty()) {
            const PoolField* f = findField(s.group, name);
            if (f == nullptr) unknownKey(key, name);
            t.*f->pool = readPool(value, *f, where);
        } else {
            const FixedField* f = findField(s.fixed, name);
            if (f == nullptr) unknownKey(key, name);
            if (value.kind != Json::Kind::String) refuse(where, "must be a text in double quotes");
            t.*f->text = stored(value.text, f->rule, where);
        }
    });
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

Texts readTextsFile(const GameDir& dir, const std::string& name, const std::string& shown) {
    std::string document;
    try {
        document = readFileStart(dir, name, kTextsFileLimit + 1);
    } catch (const IoError& e) {
        throw TextsFileError(shown + ": cannot be read (" + e.report() + ")");
    }
    if (document.size() > kTextsFileLimit) {
        throw TextsFileError(shown + ": larger than " + std::to_string(kTextsFileLimit) + " bytes");
    }
    try {
        return textsFromJson(document, Texts::builtIn());
    } catch (const TextsFileError& e) {
        throw TextsFileError(shown + ": " + e.what());
    }
}

}  // namespace

std::string textsToJson(const Texts& texts) {
    std::string out = "{\n";
    for (std::size_t i = 0; i < std::size(kSections); ++i) {
        const Section& s = kSections[i];
        if (s.pool.pool != nullptr) {
            writePool(out, s.pool, texts, "  ");
        } else {
            out += "  " + quoted(s.pool.key) + ": {\n";
            for (std::size_t k = 0; k < s.group.size(); ++k) {
                writePool(out, s.group[k], texts, "    ");
                out += k + 1 < s.group.size() ? ",\n" : "\n";
            }
            for (std::size_t k = 0; k < s.fixed.size(); ++k) {
                const FixedField& f = s.fixed[k];
                out += "    " + quoted(f.key) + ": " + exported(texts.*f.text, f.rule);
                out += k + 1 < s.fixed.size() ? ",\n" : "\n";
            }
            out += "  }";
        }
        out += i + 1 < std::size(kSections) ? ",\n" : "\n";
    }
    return out + "}\n";
}

Texts textsFromJson(std::string_view document, const Texts& base) {
    const Json root = Parser(document).document();
    if (root.kind != Json::Kind::Object) throw TextsFileError("the document must be an object { ... }");
    Texts t = base;
    eachMember(root, "", [&](const std::string& key, const Json& value) {
        const auto s = std::find_if(std::begin(kSections), std::end(kSections),
                                    [&](const Section& section) { return section.pool.key == key; });
        if (s == std::end(kSections)) unknownKey("", key);
        readSection(t, *s, value);
    });
    checkMiddlePieces(t.femaleFirstNames, t.femaleMiddlePieces, "femaleMiddlePieces");
    checkMiddlePieces(t.maleFirstNames, t.maleMiddlePieces, "maleMiddlePieces");
    return t;
}

Texts loadRunTexts(const GameDir& gameDir, const char* variable) {
    if (variable != nullptr && *variable != '\0') {
        const std::string path = variable;
        const std::size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        try {
            const GameDir dir(folder);
            return readTextsFile(dir, name, printable(path));
        } catch (const IoError& e) {
            throw TextsFileError(printable(path) + ": cannot be read (" + e.report() + ")");
        }
    }
    if (gameDir.exists(kTextsFile)) return readTextsFile(gameDir, kTextsFile, kTextsFile);
    return Texts::builtIn();
}

}  // namespace qiv
