#include "viewer/view.hpp"

#include <cctype>

#include "core/player_record.hpp"
#include "core/version.hpp"
#include "platform/io_error.hpp"

namespace qiv::view {

namespace {

constexpr int kShownExit = 0;
constexpr int kTitleColour = 15;

void printUsage(std::ostream& out) {
    out << "Usage: qivview [--plain] FILE...\n"
           "       qivview [--plain] roster [PLAYER.DAT] [--json]\n"
           "       qivview [--plain] monsters [LENEMY.DAT] [--json]\n"
           "\n"
           "Shows VARN's files as the players see them. It never writes a file.\n"
           "  FILE...   mail (MAIL<n>.DAT), the news (LOGNOW.TXT), the talk of the inn\n"
           "            and the tavern (BAR.TXT, DARKBAR.TXT), the say files\n"
           "            (GOODSAY.DAT, BADSAY.DAT, NORMSAY.DAT) or any text file of the game;\n"
           "            PLAYER.DAT and LENEMY.DAT are shown as the tables below\n"
           "  roster    the players of PLAYER.DAT as a table\n"
           "  monsters  the forest monsters of LENEMY.DAT, eleven to a level\n"
           "  --json    every field of every record as JSON (roster and monsters)\n"
           "  --plain   plain text even on a terminal: colour codes removed, the game's\n"
           "            commands in mail still told in words\n"
           "Colours are shown on a terminal unless NO_COLOR is set.\n"
           "\n"
           "Exit codes: 0 shown (what is wrong with a file is told in a note), 2 a file\n"
           "not found, 64 bad usage, otherwise the DOS I/O error number of a file that\n"
           "could not be read.\n";
}

int usageError(std::ostream& err, const std::string& problem) {
    err << "qivview: " << problem << "\n"
        << "Try 'qivview --help'.\n";
    return kUsageError;
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// A path on the command line: the game directory it is in, and the file's
// exact name there.
struct Place {
    std::string dir;
    std::string name;
};
Place placeOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The names of the roster beside a mailbox, for the words of its command
// lines; none when there is no readable roster.
PlayerNames playerNames(const GameDir& dir) {
    PlayerNames names;
    if (!dir.exists("PLAYER.DAT")) return names;
    try {
        RecordFile roster(dir, "PLAYER.DAT", PlayerRecord::kSize, RecordFile::Mode::Read);
        PlayerRecord r;
        while (!roster.atEnd()) {
            roster.read(r.bytes());
            names.push_back(withoutColourCodes(r.name()));
        }
        roster.close();
    } catch (const IoError&) {
        names.clear();  // the words then go without names
    }
    return names;
}

enum class What { ByName, Roster, Monsters };

// Shows one file; returns 0, or the DOS number when it cannot be read.
int showFile(Screen& screen, std::ostream& out, std::ostream& err, const std::string& path, What what, bool json) {
    const Place place = placeOf(path);
    try {
        const GameDir dir(place.dir);
        if (!dir.exists(place.name)) {
            screen.console().flush();
            err << "qivview: " << path << " not found";
            if (const std::string game = upper(place.name); game != place.name && dir.exists(game))
                err << " (the game's file is " << game << ")";
            err << '\n';
            return dos::kFileNotFound;
        }
        FileKind kind = kindOf(place.name);
        if (what == What::Roster) kind = FileKind::Roster;
        if (what == What::Monsters) kind = FileKind::Monsters;
        // LENEMY.QIV holds the one monster put aside for a day, of no level.
        const bool grouped = upper(place.name) != "LENEMY.QIV";

        Notes notes;
        if (kind == FileKind::Roster && json) {
            rosterJson(out, dir, place.name, notes);
        } else if (kind == FileKind::Monsters && json) {
            monstersJson(out, dir, place.name, grouped, notes);
        } else {
            if (kind == FileKind::Roster) {
                showRoster(screen, dir, place.name, notes);
            } else if (kind == FileKind::Monsters) {
                showMonsters(screen, dir, place.name, grouped, notes);
            } else {
                const TextFile file = splitGameText(place.name, readWholeFile(dir, place.name));
                notes = file.notes;
                showText(screen, file, kind, kind == FileKind::Mail ? playerNames(dir) : PlayerNames{}, notes);
            }
            showNotes(screen, notes);
        }
        screen.console().flush();
        return kShownExit;
    } catch (const IoError& e) {
        if (!json) screen.colour(7);
        screen.console().flush();
        err << "qivview: " << e.report() << '\n';
        return e.code();
    }
}

}  // namespace

int qivviewMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool terminal,
                bool colour) {
    bool plain = false, json = false, options = true;
    std::vector<std::string> operands;
    for (const std::string& a : args) {
        if (options && (a == "--help" || a == "-h" || a == "/?")) {
            printUsage(out);
            return kShownExit;
        }
        if (options && a == "--version") {
            out << "qivview (QIV VARN) " << kProgramVersion << '\n';
            return kShownExit;
        }
        if (options && a == "--") {
            options = false;
        } else if (options && a == "--plain") {
            plain = true;
        } else if (options && a == "--json") {
            json = true;
        } else if (options && a.size() > 1 && a[0] == '-') {
            return usageError(err, "unknown option " + a);
        } else {
            operands.push_back(a);
        }
    }
    if (operands.empty()) return usageError(err, "name a file, or roster or monsters");

    What what = What::ByName;
    if (operands[0] == "roster" || operands[0] == "monsters") {
        what = operands[0] == "roster" ? What::Roster : What::Monsters;
        if (operands.size() > 2) return usageError(err, operands[0] + " shows one file");
        const std::string file = operands.size() == 2 ? operands[1] : what == What::Roster ? "PLAYER.DAT" : "LENEMY.DAT";
        operands = {file};
    } else if (json) {
        return usageError(err, "--json goes with roster or monsters");
    }

    Screen screen(out, terminal && !plain ? Console::Mode::Terminal : Console::Mode::Plain, colour);
    int code = kShownExit;
    for (std::size_t i = 0; i < operands.size(); ++i) {
        if (operands.size() > 1) {
            if (i > 0) screen.endLine();
            screen.colour(kTitleColour);
            screen.text("=== " + operands[i] + " ===");
            screen.endLine();
            screen.colour(7);
        }
        const int shown = showFile(screen, out, err, operands[i], what, json);
        if (code == kShownExit) code = shown;
    }
    // A terminal keeps the last colour; hand it back in light grey.
    if (!json) screen.colour(7);
    screen.console().flush();
    return code;
}

}  // namespace qiv::view
