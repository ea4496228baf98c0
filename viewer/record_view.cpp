/*
 * Reads a file of player or monster records and turns it into a text table on a Screen, a JSON
 * document or an HTML fragment. Each public function first loads its records into a vector through
 * loadRoster or loadMonsters, which add what they find odd to the caller's Notes. The text tables
 * are built as rows of cells before anything is printed, since column widths depend on the longest
 * cell. Stored texts keep their code page 437 bytes and colour codes until the moment of output,
 * where each format converts them in its own way. The JSON writer puts the notes into its output,
 * so they must be complete before it runs; the other functions leave showing them to the caller.
 */
#include <algorithm>
#include <cstdio>
#include <ostream>

#include "core/monster_record.hpp"
#include "core/player_record.hpp"
#include "core/text_formats.hpp"
#include "viewer/view.hpp"

namespace qiv::view {

namespace {

constexpr int kHeadingColour = 15;
constexpr int kGroupColour = 14;
constexpr int kRowColour = 7;
constexpr int kMonstersPerLevel = 11;
constexpr std::size_t kRosterLimit = 150;
constexpr std::size_t kScreenColumns = 80;  // the game's screen

// Every whole record of the file, up to the most VARN's record links
// address (a file of gigabytes is not read whole); a trailing partial
// record, an empty file and records left unread are noted.
template <class Record>
std::vector<Record> loadRecords(GameDir& dir, const std::string& name, Notes& notes) {
    RecordFile file(dir, name, Record::kSize, RecordFile::Mode::Read);
    const std::int32_t count = file.recordCount();
    // The vector gets its final size before reading, and the loop below then fills it record by
    // record in file order, so a position in it is the record's number. The cap holds for monsters
    // as well as players, since both load through here.
    std::vector<Record> records(static_cast<std::size_t>(std::min(count, kRosterAddressable)));
    for (Record& r : records) file.read(r.bytes());
    file.close();
    if (count > kRosterAddressable)
        notes.push_back(name + " holds " + std::to_string(count) + " records; the first " +
                        std::to_string(kRosterAddressable) + " are shown");
    // Taken from the size in bytes, because a count of whole records cannot show a remainder: a
    // file one byte longer than two records leaves a rest of 1, reported as "1 byte".
    const auto rest = static_cast<std::size_t>(dir.sizeOf(name)) % Record::kSize;
    if (rest != 0)
        notes.push_back(name + " ends with " + std::to_string(rest) + (rest == 1 ? " byte" : " bytes") +
                        " that are not a whole record of " + std::to_string(Record::kSize) + " bytes");
    if (records.empty()) notes.push_back(name + " holds no records");
    return records;
}

// A counted string whose length byte is over its capacity reads as its
// capacity; say so.
template <class Record, std::size_t N>
void noteLengthBytes(const Record& r, std::size_t index, const std::array<FieldInfo, N>& fields, Notes& notes) {
    // Collects the findings of all fields, so that a record with several bad length bytes still
    // gives a single note, its parts joined by "; ".
    std::string found;
    for (const FieldInfo& f : fields) {
        if (f.type != FieldType::CountedString) continue;
        // The first byte of a counted string's field is its length, so the text has one byte less
        // than the field. A field of 21 bytes holds 20 characters, and a length byte of 200 in it
        // is noted as 200 over 20.
        const std::size_t length = r.bytes()[f.offset], capacity = f.size - 1;
        if (length <= capacity) continue;
        if (!found.empty()) found += "; ";
        found += "the length byte of " + std::string(f.name) + " is " + std::to_string(length) + ", over its " +
                 std::to_string(capacity) + " characters";
    }
    if (!found.empty()) notes.push_back("record " + std::to_string(index) + ": " + found + " (shown cut to fit)");
}

// The first test that holds decides, and "human" is what is left when none does. Callers compare
// the result with the word "human" (the count in showRoster, the label in htmlRoster), so changing
// that text changes them too.
const char* kindName(const PlayerRecord& r) {
    if (isKingNpc(r)) return "King NPC";
    if (isNpc(r)) return "NPC";
    if (isDeletedSlot(r)) return "free";
    return "human";
}

// A flag byte: 5 yes, 0 no, anything else shown as it stands.
std::string flagText(std::uint8_t value, const char* yes) {
    if (value == kYes) return yes;
    // Empty rather than "no", which leaves the table cell blank so that set flags stand out.
    if (value == kNo) return "";
    return std::to_string(value);
}

// ------------------------------------------------------------------ tables

struct Cell {
    std::string text;
    bool codes = false;  // a stored text whose colour codes are rendered
    // The padding goes before the text instead of after it.
    bool right = false;
};

// The cells stand in the order of the headings and must not outnumber them, since the column
// widths are indexed by cell position.
struct Row {
    // Compared with the row just before it alone, so rows of one group must be adjacent or its
    // heading appears again.
    std::string group;  // a heading shown before the first row of each group
    std::vector<Cell> cells;
};

// Columns on the screen, not bytes stored: "`)ab" takes four bytes but counts as 2. One byte is
// one column because the text is still in code page 437 here; measured after conversion to UTF-8
// it could come out too wide.
std::size_t widthOf(const Cell& c) { return c.codes ? withoutColourCodes(c.text).size() : c.text.size(); }

// The first `columns` characters of a stored text, its colour codes kept.
std::string cutToColumns(std::string_view text, std::size_t columns) {
    std::string out;
    std::size_t shown = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The same test as in withoutColourCodes, which widthOf relies on. If the two differed, a
        // text could be cut to another width than the one measured.
        const bool code = text[i] == '`' && i + 1 < text.size() && (colourOfCode(text[i + 1]) >= 0 || text[i + 1] == ')');
        if (code) {
            out += text.substr(i, 2);
            ++i;
            continue;
        }
        // Checked at visible characters alone, so codes directly after the last one that fits are
        // still copied. With 2 columns "`)abc" becomes "`)ab", and "ab`)c" becomes "ab`)"; a code
        // pair is not split.
        if (shown == columns) break;
        out += text[i];
        ++shown;
    }
    return out;
}

void showCells(Screen& screen, const std::vector<Cell>& cells, const std::vector<std::size_t>& widths, int colour) {
    screen.colour(colour);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // A copy, because the text may be cut for display while the caller's row stays whole.
        Cell c = cells[i];
        if (widthOf(c) > widths[i]) c.text = c.codes ? cutToColumns(c.text, widths[i]) : c.text.substr(0, widths[i]);
        // Measured after the cut, so a shortened cell gets no padding. The min keeps the unsigned
        // subtraction from wrapping around.
        const std::size_t pad = widths[i] - std::min(widths[i], widthOf(c));
        // A left-aligned last cell gets no padding, so lines do not end in a run of blanks.
        const bool last = i + 1 == cells.size();
        if (i > 0) screen.text(" ");
        if (c.right) screen.text(std::string(pad, ' '));
        if (c.codes) {
            showInline(screen, c.text);
            // The codes in a stored text may have left another colour set; without this the cells
            // after it would take that colour.
            screen.colour(colour);
        } else {
            screen.text(c.text);
        }
        if (!c.right && !last) screen.text(std::string(pad, ' '));
    }
    screen.endLine();
}

// A table; with a `limit`, its last column is cut so that no line is wider.
void showTable(Screen& screen, const std::vector<Cell>& headings, const std::vector<Row>& rows,
               std::size_t limit = 0) {
    // The headings give the smallest widths and the rows can only widen them. All rows are
    // measured before the first is printed, so every group of the table lines up.
    std::vector<std::size_t> widths(headings.size());
    for (std::size_t i = 0; i < headings.size(); ++i) widths[i] = widthOf(headings[i]);
    for (const Row& row : rows)
        for (std::size_t i = 0; i < row.cells.size(); ++i) widths[i] = std::max(widths[i], widthOf(row.cells[i]));
    // A limit of 0 means no limit. With widths 10, 20 and 60 the line takes 90 plus 2 blanks;
    // against a limit of 80 that is 12 too many, and the last column shrinks to 48. It keeps at
    // least 1 character, so wide columns before it can still exceed the limit. The sum relies on
    // there being at least one heading, and the last one not being empty.
    if (limit > 0) {
        std::size_t total = widths.size() - 1;  // the blanks between the columns
        for (std::size_t w : widths) total += w;
        if (total > limit) widths.back() -= std::min(widths.back() - 1, total - limit);
    }

    // Null means that no row has been shown yet. An empty string could not say so, because it is
    // the group of ungrouped rows, which still need their headings once. The pointer refers into
    // `rows`, which does not change during the loop.
    const std::string* group = nullptr;
    for (const Row& row : rows) {
        if (group == nullptr || row.group != *group) {
            if (group != nullptr) screen.endLine();
            if (!row.group.empty()) {
                screen.colour(kGroupColour);
                screen.text(row.group);
                screen.endLine();
            }
            showCells(screen, headings, widths, kHeadingColour);
            group = &row.group;
        }
        showCells(screen, row.cells, widths, kRowColour);
    }
    // The loop prints the headings along with a first row, so an empty table has to print them
    // here.
    if (rows.empty()) showCells(screen, headings, widths, kHeadingColour);
}

Cell number(std::int64_t value) { return Cell{std::to_string(value), false, true}; }
// `right` should agree with the cells of the column, or the heading stands at the other edge from
// its values.
Cell heading(const char* text, bool right = false) { return Cell{text, false, right}; }

// ------------------------------------------------------------------- JSON

std::string jsonString(std::string_view stored) {
    // Converts to UTF-8 first and escapes afterwards. The bytes of a multi-byte UTF-8 character
    // are all 0x80 or above, so none of them can be mistaken for a quote, a backslash or a control
    // character.
    std::string out = "\"";
    for (char c : cp437ToUtf8(stored)) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default:
            // The cast matters where char is signed: there a UTF-8 byte of 0x80 or above is
            // negative and would be escaped as if it were a control character.
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

// One field of a record as JSON, read by its row of the field table.
template <std::size_t Size>
std::string jsonValue(const RecordBytes<Size>& r, const FieldInfo& f) {
    switch (f.type) {
    // The size in the field table includes the length byte, which getString's capacity does not.
    case FieldType::CountedString: return jsonString(r.getString(f.offset, f.size - 1));
    case FieldType::Int8: return std::to_string(r.getI8(f.offset));
    case FieldType::UInt8: return std::to_string(r.getU8(f.offset));
    case FieldType::Int16: return std::to_string(r.getI16(f.offset));
    case FieldType::Int32: return std::to_string(r.getI32(f.offset));
    case FieldType::Reserved: break;
    }
    // Bytes nobody interprets: their hexadecimal digits, in file order.
    std::string hex = "\"";
    // Two digits for each byte, leading zero kept, so that the string can be split back into
    // bytes: 10 gives "0a".
    for (std::size_t i = 0; i < f.size; ++i) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", r.bytes()[f.offset + i]);
        hex += digits;
    }
    return hex + "\"";
}

// {"file": ..., "records": [{"index": i, <extra>, every field}, ...], "notes": [...]}
template <class Record, std::size_t N, class Extra>
void writeJson(std::ostream& out, const std::string& name, const std::vector<Record>& records,
               const std::array<FieldInfo, N>& fields, const Notes& notes, Extra extra) {
    // `extra` returns pairs of key and value. The key is quoted here but the value goes out as it
    // stands, so it must already be valid JSON: text through jsonString, a number bare.
    out << "{\n  \"file\": " << jsonString(name) << ",\n  \"recordSize\": " << Record::kSize
        << ",\n  \"records\": [";
    for (std::size_t i = 0; i < records.size(); ++i) {
        // The comma goes before each record but the first, which leaves none after the last, as
        // JSON requires.
        out << (i == 0 ? "\n" : ",\n") << "    {\n      \"index\": " << i;
        for (const auto& [key, value] : extra(records[i], i)) out << ",\n      " << jsonString(key) << ": " << value;
        for (const FieldInfo& f : fields)
            out << ",\n      " << jsonString(f.name) << ": " << jsonValue(records[i], f);
        out << "\n    }";
    }
    // An empty list closes at once as [], without a line break inside the brackets.
    out << (records.empty() ? "]" : "\n  ]") << ",\n  \"notes\": [";
    for (std::size_t i = 0; i < notes.size(); ++i) out << (i == 0 ? "\n    " : ",\n    ") << jsonString(notes[i]);
    out << (notes.empty() ? "]" : "\n  ]") << "\n}\n";
}

using Extras = std::vector<std::pair<std::string, std::string>>;

// ------------------------------------------------------------------ roster

// A spouse or lover: the name of that record, "-" for nobody.
Cell partner(std::int16_t index, const std::vector<PlayerRecord>& roster, std::size_t self, const char* what,
             Notes& notes) {
    if (index == kNobody) return Cell{"-"};
    // `codes` is true in this result alone, and htmlRoster takes it as the sign that the index
    // points to a real record. A free slot counts as one here, and its stored name is returned.
    if (index >= 0 && static_cast<std::size_t>(index) < roster.size())
        return Cell{roster[static_cast<std::size_t>(index)].name(), true};
    // The index is kept visible: in a roster of 10, a spouse of 12 is shown as "#12?" and the note
    // names the record that holds it.
    notes.push_back("record " + std::to_string(self) + ": " + what + " " + std::to_string(index) +
                    " is not a record of the roster");
    return Cell{"#" + std::to_string(index) + "?"};
}

std::vector<PlayerRecord> loadRoster(GameDir& dir, const std::string& name, Notes& notes) {
    std::vector<PlayerRecord> roster = loadRecords<PlayerRecord>(dir, name, notes);
    // Counted from the file's size, not from the vector, which loadRecords may have cut short. The
    // note alone follows from it: records from 150 on are still loaded and shown.
    const std::int64_t records = dir.sizeOf(name) / PlayerRecord::kSize;
    if (records > static_cast<std::int64_t>(kRosterLimit))
        notes.push_back(name + " holds " + std::to_string(records) + " records; VARN uses at most " +
                        std::to_string(kRosterLimit));
    for (std::size_t i = 0; i < roster.size(); ++i) noteLengthBytes(roster[i], i, kPlayerFields, notes);
    return roster;
}

// ---------------------------------------------------------------- monsters

std::vector<MonsterRecord> loadMonsters(GameDir& dir, const std::string& name, bool grouped, Notes& notes) {
    std::vector<MonsterRecord> monsters = loadRecords<MonsterRecord>(dir, name, notes);
    // Levels are a matter of position, eleven monsters each. With 27 monsters the remainder is 5
    // and 27 / 11 + 1 is 3, so level 3 is noted as having 5 of its 11. An empty file has no
    // remainder and gets no such note.
    if (grouped && monsters.size() % kMonstersPerLevel != 0)
        notes.push_back("the last level, " + std::to_string(monsters.size() / kMonstersPerLevel + 1) + ", has " +
                        std::to_string(monsters.size() % kMonstersPerLevel) + " of its " +
                        std::to_string(kMonstersPerLevel) + " monsters");
    for (std::size_t i = 0; i < monsters.size(); ++i) noteLengthBytes(monsters[i], i, kMonsterFields, notes);
    return monsters;
}

// Record numbers start at 0 and levels at 1: records 0 to 10 are level 1, and record 11 opens
// level 2.
int levelOf(std::size_t index) { return static_cast<int>(index / kMonstersPerLevel) + 1; }

}  // namespace

void showRoster(Screen& screen, GameDir& dir, const std::string& name, bool wide, Notes& notes) {
    const std::vector<PlayerRecord> roster = loadRoster(dir, name, notes);
    // Spouse comes last because showTable shortens the last column to fit the screen. The order
    // must match the cells of the narrow row below, as that of the wide headings must match the
    // wide row.
    const std::vector<Cell> narrowHeadings{
        heading("#", true), heading("Name"),          heading("Kind"), heading("Sex"),
        heading("Lvl", true), heading("Experience", true), heading("Dead"), heading("Spouse"),
    };
    const std::vector<Cell> wideHeadings{
        heading("#", true),     heading("Name"),         heading("Kind"),         heading("Sex"),
        heading("Level", true), heading("Experience", true), heading("HP", true), heading("Str", true),
        heading("Def", true),   heading("Gold", true),   heading("Bank", true),   heading("Charm", true),
        heading("Dead"),        heading("Inn"),          heading("Spouse"),       heading("Lover"),
    };
    std::vector<Row> rows;
    std::size_t humans = 0, npcs = 0, kings = 0, free = 0;
    for (std::size_t i = 0; i < roster.size(); ++i) {
        const PlayerRecord& r = roster[i];
        // A human is whatever kindName finds no other word for. The other three are counted by
        // their own tests, so a record that passes two of them counts in both.
        humans += std::string_view(kindName(r)) == "human";
        npcs += isNpc(r);
        kings += isKingNpc(r);
        free += isDeletedSlot(r);
        // The narrow row leaves out the lover, so a lover that is not in the roster is noted in
        // the wide listing alone.
        if (!wide) {
            rows.push_back(Row{"",
                               {
                                   number(static_cast<std::int64_t>(i)),
                                   Cell{r.name(), true},
                                   Cell{kindName(r)},
                                   Cell{r.sex() == kFemale ? "F" : "M"},
                                   number(r.level()),
                                   number(r.experience()),
                                   Cell{flagText(r.deadFlag(), "dead")},
                                   partner(r.spouse(), roster, i, "spouse", notes),
                               }});
            continue;
        }
        rows.push_back(Row{"",
                           {
                               number(static_cast<std::int64_t>(i)),
                               Cell{r.name(), true},
                               Cell{kindName(r)},
                               Cell{r.sex() == kFemale ? "F" : "M"},
                               number(r.level()),
                               number(r.experience()),
                               Cell{std::to_string(r.hitPoints()) + "/" + std::to_string(r.maxHitPoints()), false, true},
                               number(r.strength()),
                               number(r.defence()),
                               number(r.gold()),
                               number(r.bank()),
                               number(r.charm()),
                               Cell{flagText(r.deadFlag(), "dead")},
                               Cell{flagText(r.innFlag(), "inn")},
                               partner(r.spouse(), roster, i, "spouse", notes),
                               partner(r.lover(), roster, i, "lover", notes),
                           }});
    }
    if (wide) showTable(screen, wideHeadings, rows);
    else showTable(screen, narrowHeadings, rows, kScreenColumns);
    // After an empty table the colour still set is that of the headings.
    screen.colour(kRowColour);
    screen.text(name + ": " + std::to_string(roster.size()) + (roster.size() == 1 ? " record" : " records") + ", " +
                std::to_string(humans) + " human, " + std::to_string(npcs) + " NPC, " + std::to_string(kings) +
                " King NPC, " + std::to_string(free) + " free");
    screen.endLine();
}

void rosterJson(std::ostream& out, GameDir& dir, const std::string& name, Notes& notes) {
    const std::vector<PlayerRecord> roster = loadRoster(dir, name, notes);
    // Spouse and lover go out as their stored numbers, without a look at the roster, so a number
    // outside it gives no note here as it does in the tables.
    writeJson(out, name, roster, kPlayerFields, notes, [](const PlayerRecord& r, std::size_t) {
        return Extras{{"kind", jsonString(kindName(r))}};
    });
}

void showMonsters(Screen& screen, GameDir& dir, const std::string& name, bool grouped, Notes& notes) {
    const std::vector<MonsterRecord> monsters = loadMonsters(dir, name, grouped, notes);
    const std::vector<Cell> headings{
        heading("#", true),  heading("Name"),       heading("Strength", true),   heading("Gold", true),
        heading("Weapon"),   heading("Experience", true), heading("HP", true), heading("Text"),
    };
    std::vector<Row> rows;
    for (std::size_t i = 0; i < monsters.size(); ++i) {
        const MonsterRecord& m = monsters[i];
        const int level = levelOf(i);
        // The eleven monsters of a level share one group text, which makes showTable print the
        // level and the headings once before them. Without grouping the text is empty and the
        // headings appear once at the top.
        rows.push_back(Row{grouped ? "Level " + std::to_string(level) : "",
                           {
                               number(static_cast<std::int64_t>(i)),
                               Cell{m.monsterName(), true},
                               number(m.monsterStrength()),
                               number(m.monsterGold()),
                               Cell{m.monsterWeapon(), true},
                               number(m.monsterExperience()),
                               number(m.monsterHitPoints()),
                               Cell{m.monsterText(), true},
                           }});
    }
    // No limit is passed, so the last column, the monster's text, is shown in full however long
    // the line gets.
    showTable(screen, headings, rows);
}

void monstersJson(std::ostream& out, GameDir& dir, const std::string& name, bool grouped, Notes& notes) {
    const std::vector<MonsterRecord> monsters = loadMonsters(dir, name, grouped, notes);
    writeJson(out, name, monsters, kMonsterFields, notes, [grouped](const MonsterRecord&, std::size_t i) {
        // The level is a bare number, as writeJson copies the value unquoted. Without grouping the
        // key is absent rather than null.
        return grouped ? Extras{{"level", std::to_string(levelOf(i))}} : Extras{};
    });
}

// ------------------------------------------------------------------- HTML

namespace {

// `html` is finished markup that htmlTable writes without escaping, so any stored text must pass
// through htmlWords or htmlName first.
struct HtmlCell {
    std::string html;
    bool right = false;
};
HtmlCell htmlNumber(std::int64_t value) { return HtmlCell{std::to_string(value), true}; }
// Escapes the text but leaves a backtick as it is, while htmlName turns colour codes into coloured
// spans. Stored names need the latter, or their codes would show as characters.
HtmlCell htmlWords(std::string_view words) { return HtmlCell{htmlEscape(words)}; }
HtmlCell htmlName(std::string_view stored) { return HtmlCell{htmlInline(stored)}; }

void htmlTable(std::ostream& out, const char* what, const std::vector<HtmlCell>& headings,
               const std::vector<std::vector<HtmlCell>>& rows) {
    out << "<table class=\"" << what << "\">\n<thead>\n<tr>";
    for (const HtmlCell& h : headings) out << (h.right ? "<th class=\"n\">" : "<th>") << h.html << "</th>";
    out << "</tr>\n</thead>\n<tbody>\n";
    for (const auto& row : rows) {
        out << "<tr>";
        for (const HtmlCell& c : row) out << (c.right ? "<td class=\"n\">" : "<td>") << c.html << "</td>";
        out << "</tr>\n";
    }
    out << "</tbody>\n</table>\n";
}

}  // namespace

void htmlRoster(std::ostream& out, GameDir& dir, const std::string& name, Notes& notes, bool playerLinks) {
    const std::vector<PlayerRecord> roster = loadRoster(dir, name, notes);
    const std::vector<HtmlCell> headings{
        {"#", true},          {"Name"},        {"Kind"},         {"Level", true},
        {"Experience", true}, {"Kills", true}, {"Married to"},   {"Alive"},
    };
    // Wraps markup that is already escaped, so escaping it again would show the tags as text. The
    // address is relative and works from a page that lies beside the "players" directory.
    auto linked = [&](std::int16_t index, HtmlCell cell) {
        if (playerLinks) cell.html = "<a href=\"players/" + std::to_string(index) + ".html\">" + cell.html + "</a>";
        return cell;
    };
    std::vector<std::vector<HtmlCell>> rows;
    rows.reserve(roster.size());
    std::size_t free = 0;
    for (std::size_t i = 0; i < roster.size(); ++i) {
        const PlayerRecord& r = roster[i];
        // Free slots get no row, but the first column keeps the record number, so it can skip:
        // with record 1 free the rows read 0, 2, 3. Those numbers are also the ones the links are
        // made from.
        if (isDeletedSlot(r)) {
            ++free;
            continue;
        }
        const Cell spouse = partner(r.spouse(), roster, i, "spouse", notes);
        const char* kind = kindName(r);
        // `codes` has to be tested first: it proves that the spouse's index lies inside the roster
        // before the index is used. A spouse whose slot is free has no row in this table and is
        // named without a link.
        const bool spouseListed = spouse.codes && !isDeletedSlot(roster[static_cast<std::size_t>(r.spouse())]);
        rows.push_back({
            htmlNumber(static_cast<std::int64_t>(i)),
            linked(static_cast<std::int16_t>(i), htmlName(r.name())),
            htmlWords(std::string_view(kind) == "human" ? "player" : kind),
            htmlNumber(r.level()),
            htmlNumber(r.experience()),
            htmlNumber(r.playerKills()),
            spouse.codes ? (spouseListed ? linked(r.spouse(), htmlName(spouse.text)) : htmlName(spouse.text))
                         : htmlWords(spouse.text),
            htmlWords(r.deadFlag() == kNo ? "alive" : r.deadFlag() == kYes ? "dead" : flagText(r.deadFlag(), "")),
        });
    }
    // The count below is of rows, so NPCs are among the "players" it gives; the skipped slots are
    // the free places.
    out << "<div class=\"box\">\n";
    htmlTable(out, "roster", headings, rows);
    out << "</div>\n<p>" << rows.size() << (rows.size() == 1 ? " player, " : " players, ") << free
        << (free == 1 ? " free place" : " free places") << "</p>\n";
}

void htmlMonsters(std::ostream& out, GameDir& dir, const std::string& name, bool grouped, Notes& notes) {
    const std::vector<MonsterRecord> monsters = loadMonsters(dir, name, grouped, notes);
    std::vector<HtmlCell> headings{
        {"#", true}, {"Name"}, {"Strength", true}, {"Gold", true}, {"Weapon"}, {"Experience", true}, {"HP", true},
        {"Text"},
    };
    // Goes in under the same condition as the level cell of each row below; if one came without
    // the other, every column would stand under the wrong heading.
    if (grouped) headings.insert(headings.begin(), HtmlCell{"Level", true});
    std::vector<std::vector<HtmlCell>> rows;
    rows.reserve(monsters.size());
    for (std::size_t i = 0; i < monsters.size(); ++i) {
        const MonsterRecord& m = monsters[i];
        std::vector<HtmlCell> row{
            htmlNumber(static_cast<std::int64_t>(i)), htmlName(m.monsterName()),        htmlNumber(m.monsterStrength()),
            htmlNumber(m.monsterGold()),              htmlName(m.monsterWeapon()),      htmlNumber(m.monsterExperience()),
            htmlNumber(m.monsterHitPoints()),         htmlName(m.monsterText()),
        };
        if (grouped) row.insert(row.begin(), htmlNumber(levelOf(i)));
        rows.push_back(std::move(row));
    }
    htmlTable(out, "monsters", headings, rows);
}

}  // namespace qiv::view
