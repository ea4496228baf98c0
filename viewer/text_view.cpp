/*
 * Turns the game's text files into lines on a Screen, with remarks on what the game would do with
 * them. kindOf tells the kind of file from its name, splitGameText cuts its bytes into lines and
 * notes what is odd about them, and showText draws the lines according to the kind. For mail,
 * showText asks mailCommandWords about each line and shows the words it gets instead of the code.
 * The notes of splitGameText stay in the TextFile; showText adds its own to the list it is given.
 */
#include <algorithm>
#include <cctype>
#include <cstdint>

#include "core/text_formats.hpp"
#include "viewer/view.hpp"

namespace qiv::view {

namespace {

constexpr char kCtrlZ = 26;
constexpr std::string_view kEmptyMark = "`.";

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// bytes above 127 may be as plain char.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Empty text is no number, which keeps MAIL.DAT from counting as a mailbox.
bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string plural(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// "player 7, Anna" when the roster has record 7.
std::string playerWords(std::int32_t index, const PlayerNames& names) {
    // Without a roster the number stands alone. With one, a negative index or one past its end is
    // said to be missing from it.
    std::string words = "player " + std::to_string(index);
    if (index >= 0 && static_cast<std::size_t>(index) < names.size())
        words += ", " + names[static_cast<std::size_t>(index)];
    else if (!names.empty())
        words += ", not in the roster";
    return words;
}

// What each mail code does for the player whose mailbox holds it.
struct CommandWords {
    // The second character of the mail code, the one after the backtick.
    char code;
    enum { Amount, Player, None } argument;
    const char* before;  // words before the argument
    const char* after;   // words after it
};
// Row i describes kMailCodes[i], because mailCommandWords finds a code there and uses its position
// here. A new code must go into both tables at the same place.
constexpr CommandWords kCommandWords[] = {
    {'G', CommandWords::Amount, "gives ", " gold"},
    {'b', CommandWords::Amount, "puts ", " gold in the bank"},
    {'E', CommandWords::Amount, "gives ", " experience"},
    {'V', CommandWords::Amount, "takes ", " experience"},
    {'$', CommandWords::Player, "now married to ", ""},
    {'{', CommandWords::None, "one more night with a partner", ""},
    {'}', CommandWords::None, "charm +1", ""},
    {'+', CommandWords::Amount, "charm becomes ", ""},
    {'K', CommandWords::None, "hostWord210 +1", ""},
    {'M', CommandWords::Amount, "strength +", ""},
    {'D', CommandWords::Amount, "defence +", ""},
    {',', CommandWords::Amount, "hostWord105 +", ""},
    {':', CommandWords::Amount, "hostWord107 +", ""},
    {';', CommandWords::Amount, "maximum hit points +", ""},
    {'P', CommandWords::Player, "marriage proposal from ", ""},
    {'U', CommandWords::Player, "dinner invitation from ", ""},
    {'I', CommandWords::Player, "invitation to bed from ", ""},
    {'Y', CommandWords::Player, "a kiss from ", ""},
    {'T', CommandWords::Player, "a smile from ", ""},
    {'-', CommandWords::Player, "from ", ""},
};
// The sizes are compared first, so the loop can't run past the shorter table. It is constexpr, so
// a row out of order stops the build rather than giving a mail code the wrong words.
constexpr bool wordsFollowTheCodes() {
    if (std::size(kCommandWords) != kMailCodes.size()) return false;
    for (std::size_t i = 0; i < kMailCodes.size(); ++i)
        if (kMailCodes[i][1] != kCommandWords[i].code) return false;
    return true;
}
static_assert(wordsFollowTheCodes(), "the words of each mail code stand in the order of kMailCodes");

}  // namespace

// Upper and lower case count as the same. A name that matches nothing here is plain text.
FileKind kindOf(std::string_view fileName) {
    const std::string n = upper(fileName);
    if (n == "LOGNOW.TXT") return FileKind::News;
    if (n == "BAR.TXT" || n == "DARKBAR.TXT" || n == "BAR.TMP") return FileKind::Bar;
    if (n == "GOODSAY.DAT" || n == "BADSAY.DAT" || n == "NORMSAY.DAT") return FileKind::Say;
    if (n == "PLAYER.DAT" || n == "PLAYER.QIV" || n == "PLAYER.TMP") return FileKind::Roster;
    if (n == "LENEMY.DAT" || n == "LENEMY.BKP" || n == "LENEMY.QIV") return FileKind::Monsters;
    if (n.starts_with("MAIL")) {
        // After MAIL comes an optional X, then digits up to the first dot, then one of two
        // endings: mailx12.dat leaves 12 and .DAT and is mail, while MAILBOX.DAT is plain text.
        // The view points into n, which must outlive it.
        std::string_view rest = std::string_view(n).substr(4);
        if (rest.starts_with("X")) rest.remove_prefix(1);
        const std::size_t dot = rest.find('.');
        if (dot != std::string_view::npos && allDigits(rest.substr(0, dot))) {
            const std::string_view ext = rest.substr(dot);
            if (ext == ".DAT" || ext == ".XXX") return FileKind::Mail;
        }
    }
    return FileKind::Text;
}

TextFile splitGameText(std::string_view name, std::string_view bytes) {
    TextFile file;
    const std::string n(name);
    // The cut comes before the NUL count and the splitting, so both see just what stands before
    // the mark. A mark that is the very last byte earns no note.
    if (const std::size_t z = bytes.find(kCtrlZ); z != std::string_view::npos) {
        if (z + 1 < bytes.size())
            file.notes.push_back(n + " holds " + plural(bytes.size() - z - 1, "byte", "bytes") +
                                 " after its end-of-file mark (Ctrl-Z); the game never reads them");
        bytes = bytes.substr(0, z);
    }
    if (const auto nul = std::count(bytes.begin(), bytes.end(), '\0'); nul > 0)
        file.notes.push_back(n + " holds " + plural(static_cast<std::size_t>(nul), "NUL byte", "NUL bytes") +
                             ": it may not be a text file");
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find('\n', pos);
        // A last line without a line feed still counts, and a line feed at the very end adds no
        // empty line: "a\r\nb" and "a\r\nb\r\n" both give two lines.
        const std::size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
        if (end == std::string_view::npos) end = bytes.size();
        if (end > pos && bytes[end - 1] == '\r') --end;
        std::string_view line = bytes.substr(pos, end - pos);
        // The current line is not yet in file.lines, so its number is the size plus one. The note
        // gives the full length, so it must be made before the cut.
        if (line.size() > TextReader::kMaxLine) {
            file.notes.push_back("line " + std::to_string(file.lines.size() + 1) + " of " + n + " is " +
                                 std::to_string(line.size()) + " characters long; the game reads only its first " +
                                 std::to_string(TextReader::kMaxLine));
            line = line.substr(0, TextReader::kMaxLine);
        }
        file.lines.emplace_back(line);
        pos = next;
    }
    // Also true of a file that starts with Ctrl-Z, since nothing is left of it after the cut.
    if (file.lines.empty()) file.notes.push_back(n + " is empty");
    return file;
}

// Returns the words for a mail code in brackets, or an empty string when the line is ordinary
// text, which tells showText to draw it as it is. The line is read in both ways, the night's and
// VARN's, so that a player's mail can also tell where an NPC would fare differently.
std::string mailCommandWords(std::string_view line, const PlayerNames& names, MailReader reader) {
    // Colour codes (and the blink code) in front of the mail code. "`$" is
    // the marriage code, never taken for yellow here.
    std::size_t at = 0;
    // Each turn skips one two-character code and leaves at least one character behind it. For
    // "`2`G50" at becomes 2 and the command is "`G50".
    while (at + 2 < line.size() && line[at] == '`' && std::string_view("0123456789!@#%)").find(line[at + 1]) !=
                                                          std::string_view::npos)
        at += 2;
    const std::string_view command = line.substr(at);
    if (command.size() < 2) return {};
    const auto code = std::find(kMailCodes.begin(), kMailCodes.end(), command.substr(0, 2));
    if (code == kMailCodes.end()) return {};
    // The position in kMailCodes serves as the index here, which the static_assert above makes
    // sound.
    const CommandWords& w = kCommandWords[code - kMailCodes.begin()];
    // A code without a number does its work wherever it stands in the line.
    if (w.argument == CommandWords::None) return "[" + std::string(w.before) + "]";

    auto told = [&](std::int32_t value) {
        const std::string what = w.argument == CommandWords::Player ? playerWords(value, names) : std::to_string(value);
        return std::string(w.before) + what + w.after;
    };
    // The night removes the line's first two characters, wherever the code
    // stood, and reads the rest. The sender index is written with three
    // digits: its leading zeros go before it is read.
    std::string_view npcArgument = line.substr(2);
    // At most two zeros go, so one digit is left of three: 007 becomes 7, 010 becomes 10 and 000
    // becomes 0.
    if (w.code == '-') {
        if (npcArgument.starts_with("00")) npcArgument.remove_prefix(2);
        else if (npcArgument.starts_with("0")) npcArgument.remove_prefix(1);
    }
    std::int16_t npcValue = 0;
    const bool npcReads = parseMailArgument(npcArgument, npcValue);
    const std::string noNumber = "[" + std::string(command.substr(0, 2)) + " with no number the game can read: \"" +
                                 std::string(command.substr(2)) + "\"]";

    if (reader == MailReader::Npc) {
        // Behind a colour code the first two characters are the colour, so what the night would
        // read still starts with the mail code: "`2`G50" leaves "`G50".
        if (at > 0)
            return "[" + std::string(command.substr(0, 2)) +
                   " behind a colour code: the night reads no number there and does nothing]";
        return npcReads ? "[" + told(npcValue) + "]" : noNumber;
    }
    // VARN reads the number as written, 32 bits wide.
    const std::string_view written = command.substr(2);
    const std::size_t start = written.find_first_not_of(' ');
    std::int32_t value = 0;
    // The test for npos must come first, since substr would throw on it when nothing but spaces
    // follows the code.
    if (start == std::string_view::npos || !parseCounterNumber(written.substr(start), value)) return noNumber;
    // Whether the NPC reads a number is settled before the two values are compared, as npcValue
    // means nothing otherwise. A value such as 70000 can't fit its 16 bits, so it ends in one of
    // these two remarks.
    if (!npcReads) return "[" + told(value) + "; an NPC would read no number there and do nothing]";
    if (npcValue != value) return "[" + told(value) + "; an NPC would take it as " + std::to_string(npcValue) + "]";
    return "[" + told(value) + "]";
}

// Draws the lines one by one, after the two header lines of a say file. The order of the tests
// matters: a mail code is tried first, then VARN's marks, then the break line, and what is left is
// drawn as a remark or as plain text.
void showText(Screen& screen, const TextFile& file, FileKind kind, const PlayerNames& names, Notes& notes,
              MailReader reader) {
    std::size_t first = 0;
    std::size_t remarks = file.lines.size();  // of a say file: the lines the game may pick
    if (kind == FileKind::Say) {
        // A say file: a free first line, the number of remarks, the remarks.
        if (!file.lines.empty()) {
            screen.marker(file.lines[0]);
            screen.endLine();
        }
        const std::string countLine = file.lines.size() > 1 ? file.lines[1] : std::string();
        const std::size_t from = countLine.find_first_not_of(" \t");
        const std::size_t to = countLine.find_last_not_of(" \t");
        const std::string trimmed = from == std::string::npos ? std::string() : countLine.substr(from, to - from + 1);
        // The test keeps the unsigned subtraction from wrapping round when the file has fewer than
        // two lines.
        const std::size_t present = file.lines.size() > 2 ? file.lines.size() - 2 : 0;
        // May lie past the end of a short file; the loop below then draws nothing.
        first = 2;
        std::int32_t count = 0;
        // Without a usable count, remarks keeps the number of all lines, so no remark is marked as
        // unused below.
        if (!parseCounterNumber(trimmed, count)) {
            screen.marker("[no number of remarks]");
            notes.push_back("line 2 should hold the number of remarks, but holds \"" + trimmed +
                            "\"; the nightly run stops there with I/O error 106");
        } else if (count < 0) {
            screen.marker("[" + std::to_string(count) + " remarks]");
            notes.push_back("line 2 holds the number of remarks as " + std::to_string(count) +
                            "; the game may pick an empty line instead of a remark");
        } else {
            const auto announced = static_cast<std::size_t>(count);
            screen.marker("[" + plural(announced, "remark", "remarks") + "]");
            // A count of 0 draws Random(0) + 1: the first remark, always.
            const std::size_t counted = std::max<std::size_t>(announced, 1);
            remarks = std::min(present, counted);
            // The order counts: a file without remarks is told first, and a count of 0 before any
            // surplus, so that each file gets one note at most.
            if (present == 0)
                notes.push_back("the file holds no remarks; the game picks an empty line");
            else if (announced == 0)
                notes.push_back("line 2 counts no remarks; the game then always picks the first one");
            else if (present < counted)
                notes.push_back("line 2 announces " + plural(counted, "remark", "remarks") + " but only " +
                                std::to_string(present) + " follow; the game may pick an empty line instead");
            else if (present == counted + 1)
                notes.push_back("line " + std::to_string(file.lines.size()) +
                                " comes after the remarks that line 2 counts; the game never picks it");
            else if (present > counted)
                notes.push_back("lines " + std::to_string(counted + 3) + " to " + std::to_string(file.lines.size()) +
                                " come after the remarks that line 2 counts; the game never picks them");
        }
        screen.endLine();
    }

    for (std::size_t i = first; i < file.lines.size(); ++i) {
        const std::string& line = file.lines[i];
        if (kind == FileKind::Mail) {
            // The words take the place of the whole line; ordinary text gives none and goes on to
            // the tests below.
            if (const std::string words = mailCommandWords(line, names, reader); !words.empty()) {
                screen.marker(words);
                screen.endLine();
                continue;
            }
        }
        // VARN's own marks, read as the game shows them: "`." alone is an
        // empty line, and the separator of news entries is shown without
        // the "`." in front of it.
        if (screen.marks == Marks::Read) {
            if (line == kEmptyMark) {
                screen.endLine();
                continue;
            }
            if (line == kNewsSeparator) {
                showInline(screen, line.substr(kEmptyMark.size()));
                screen.endLine();
                continue;
            }
        }
        // Stands outside the test for Marks::Read, so a break is shown as a marker even when the
        // marks are left as they are.
        if (line == kBreakLine) {
            screen.marker("[break]");
            screen.endLine();
            continue;
        }
        if (kind == FileKind::Say) {
            if (i - first >= remarks) screen.marker("[not used] ");
            // The placeholders: "`N" a new line, "`G" the NPC, "`E" the other.
            std::string shown;
            for (std::size_t k = 0; k < line.size(); ++k) {
                // A backtick at the end of the line has nothing after it and stays text, as do
                // colour codes, which showInline gets whole.
                const char c = k + 1 < line.size() && line[k] == '`' ? line[k + 1] : '\0';
                if (c == 'N' || c == 'n' || c == 'G' || c == 'g' || c == 'E' || c == 'e') {
                    // What was gathered so far must go out before the placeholder, or the words
                    // would change places: "Hi `G!" is drawn as "Hi ", "[NPC]" and "!".
                    showInline(screen, shown);
                    shown.clear();
                    if (c == 'N' || c == 'n') {
                        screen.marker("[new line]");
                        screen.endLine();
                    } else {
                        screen.colour(c == 'G' || c == 'g' ? 10 : 5);
                        screen.text(c == 'G' || c == 'g' ? "[NPC]" : "[other]");
                        // Sets the colour for the text after the name, whatever colour was in
                        // force before it.
                        screen.colour(2);
                    }
                    // Steps over the letter; the loop's own step takes care of the backtick.
                    ++k;
                    continue;
                }
                shown += line[k];
            }
            // Draws what follows the last placeholder, or the whole remark if it has none.
            showInline(screen, shown);
            screen.endLine();
            continue;
        }
        showInline(screen, line);
        screen.endLine();
    }
}

}  // namespace qiv::view
