#include "viewer/view.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>

#include "platform/formats/exit_codes.hpp"
#include "core/player_record.hpp"
#include "core/text_formats.hpp"
#include "platform/os/clock.hpp"
#include "platform/store/files.hpp"
#include "platform/formats/io_error.hpp"
#include "platform/store/dir_lock.hpp"
#include "platform/os/outside_files.hpp"
#include "viewer/site.hpp"

namespace qiv::view {

int usageError(std::ostream& err, const std::string& problem) {
    err << "qivview: " << problem << " (qivview --help tells more)\n";
    return exit_code::kUsage;
}

namespace {

constexpr int kShownExit = exit_code::kDone;
constexpr int kTitleColour = 15;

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

// The name under which the directory holds `name`: as given when it is
// there, else the one entry that matches it in any case (VARN's files have
// DOS names, which DOS finds in any case); as given when there is none.
std::string nameInDirectory(GameDir& dir, const std::string& name) {
    if (dir.exists(name)) return name;
    const std::string wanted = upper(name);
    if (dir.exists(wanted)) return wanted;
    std::string found;
    for (const std::string& entry : listDirectory(dir)) {
        if (upper(entry) != wanted) continue;
        if (!found.empty()) return name;  // two of them: neither is meant more than the other
        found = entry;
    }
    return found.empty() ? name : found;
}

bool isDirectory(const std::string& path) {
    try {
        return pathKind(path) == PathKind::Directory;
    } catch (const IoError&) {
        return false;  // told when it is read
    }
}

// The names of the roster beside a mailbox, for the words of its command
// lines; none when there is no readable roster.
PlayerNames playerNames(GameDir& dir) {
    PlayerNames names;
    const std::string file = nameInDirectory(dir, "PLAYER.DAT");
    if (!dir.exists(file)) return names;
    try {
        RecordFile roster(dir, file, PlayerRecord::kSize, RecordFile::Mode::Read);
        PlayerRecord r;
        while (!roster.atEnd() && names.size() < static_cast<std::size_t>(kRosterAddressable)) {
            roster.read(r.bytes());
            names.push_back(withoutColourCodes(r.name()));
        }
        roster.close();
    } catch (const IoError&) {
        names.clear();  // the words then go without names
    }
    return names;
}

// Who reads the mailbox MAIL<n>.DAT: the night when record n of the roster
// beside it is an NPC or a King NPC, VARN otherwise (also when there is no
// roster to tell).
MailReader mailReaderOf(GameDir& dir, const std::string& mailbox) {
    const std::string name = upper(mailbox);
    std::int32_t index = -1;
    if (!name.starts_with("MAIL") || !name.ends_with(".DAT") ||
        !parseCounterNumber(name.substr(4, name.size() - 8), index) || index < 0)
        return MailReader::Player;
    const std::string file = nameInDirectory(dir, "PLAYER.DAT");
    if (!dir.exists(file)) return MailReader::Player;
    try {
        RecordFile roster(dir, file, PlayerRecord::kSize, RecordFile::Mode::Read);
        PlayerRecord r;
        for (std::int32_t i = 0; i <= index; ++i) {
            if (roster.atEnd()) return MailReader::Player;
            roster.read(r.bytes());
        }
        roster.close();
        return isNpc(r) || isKingNpc(r) ? MailReader::Npc : MailReader::Player;
    } catch (const IoError&) {
        return MailReader::Player;
    }
}

enum class What { ByName, Roster, Monsters };

struct Show {
    bool json = false;
    bool wide = false;
    bool html = false;
    bool missingIsNote = false;  // the pages: a file not there is told on the page
};

// Shows one file; returns 0, or the DOS number when it cannot be read. In
// HTML the text goes into <pre> blocks and the tables are HTML tables.
int showFile(Screen& screen, std::ostream& out, std::ostream& err, const std::string& path, What what,
             const Show& how) {
    Place place = placeOf(path);
    bool inPre = false;
    try {
        GameDir dir(place.dir);
        place.name = nameInDirectory(dir, place.name);
        if (dir.exists(place.name) && isDirectory(place.dir + "/" + place.name)) {
            screen.flush();
            err << "qivview: " << path << " is a directory, not a file; name a file in it (qivview FILE " << path
                << ")\n";
            return dos::kAccessDenied;
        }
        if (!dir.exists(place.name)) {
            screen.flush();
            const std::string problem = path + " not found";
            if (how.html) {
                out << "<pre>";
                showNotes(screen, {how.missingIsNote ? place.name + " is not there" : problem});
                screen.flush();
                out << "</pre>\n";
            }
            if (how.missingIsNote) return kShownExit;
            err << "qivview: " << problem << '\n';
            return dos::kFileNotFound;
        }
        FileKind kind = kindOf(place.name);
        if (what == What::Roster) kind = FileKind::Roster;
        if (what == What::Monsters) kind = FileKind::Monsters;
        // LENEMY.QIV holds the one monster put aside for a day, of no level.
        const bool grouped = upper(place.name) != "LENEMY.QIV";

        Notes notes;
        if (std::optional<std::string> note = pendingCommitNote(dir)) notes.push_back(std::move(*note));
        // A web page is for the players: the sysop hears of a pending commit on the terminal.
        if (how.html) {
            for (const std::string& note : notes) err << "qivview: note: " << note << '\n';
            notes.clear();
        }
        if (kind == FileKind::Roster && how.json) {
            rosterJson(out, dir, place.name, notes);
        } else if (kind == FileKind::Monsters && how.json) {
            monstersJson(out, dir, place.name, grouped, notes);
        } else if (how.html && (kind == FileKind::Roster || kind == FileKind::Monsters)) {
            if (kind == FileKind::Roster) htmlRoster(out, dir, place.name, notes);
            else htmlMonsters(out, dir, place.name, grouped, notes);
            if (!notes.empty()) {
                out << "<pre>";
                showNotes(screen, notes);
                screen.flush();
                out << "</pre>\n";
            }
        } else {
            if (how.html) out << "<pre>";
            inPre = how.html;
            if (kind == FileKind::Roster) {
                showRoster(screen, dir, place.name, how.wide, notes);
            } else if (kind == FileKind::Monsters) {
                showMonsters(screen, dir, place.name, grouped, notes);
            } else {
                const TextFile file = splitGameText(place.name, readWholeFile(dir, place.name));
                notes.insert(notes.end(), file.notes.begin(), file.notes.end());
                if (kind == FileKind::Mail)
                    showText(screen, file, kind, playerNames(dir), notes, mailReaderOf(dir, place.name));
                else
                    showText(screen, file, kind, {}, notes);
            }
            showNotes(screen, notes);
            screen.flush();
            if (how.html) out << "</pre>\n";
        }
        screen.flush();
        return kShownExit;
    } catch (const IoError& e) {
        if (!how.json && !how.html) screen.resetTerminal();
        screen.flush();
        if (inPre) out << "</pre>\n";
        err << "qivview: " << e.report() << '\n';
        return e.code();
    }
}

// The mailbox that `mail WHO [DIR]` names, and the heading naming its owner.
struct Mailbox {
    std::string path;
    std::string owner;  // "player 7, Anna"
    std::string heading;
};

// Finds the mailbox of player N or of the player called NAME (compared
// without colour codes, in any case); returns 0, or the exit code after
// telling what went wrong.
int findMailbox(const std::string& who, const std::string& dirPath, std::ostream& err, Mailbox& found) {
    GameDir dir(dirPath);
    const PlayerNames names = playerNames(dir);
    std::int32_t index = -1;
    if (!who.empty() && std::all_of(who.begin(), who.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        if (who.size() > 4 || !parseCounterNumber(who, index)) {
            err << "qivview: " << who << " is not a player's number\n";
            return exit_code::kUsage;
        }
    } else {
        std::vector<std::int32_t> matches;
        for (std::size_t i = 0; i < names.size(); ++i)
            if (upper(names[i]) == upper(who)) matches.push_back(static_cast<std::int32_t>(i));
        if (matches.empty()) {
            err << "qivview: no player named " << who << " in " << dirPath << "/PLAYER.DAT\n";
            return dos::kFileNotFound;
        }
        if (matches.size() > 1) {
            err << "qivview: " << matches.size() << " players are named " << who << ":";
            for (std::int32_t m : matches) err << ' ' << m;
            err << "; name one by its number\n";
            return exit_code::kUsage;
        }
        index = matches[0];
    }
    const std::string box = mailboxName(index);
    found.path = dirPath + "/" + box;
    found.owner = "player " + std::to_string(index);
    if (static_cast<std::size_t>(index) < names.size()) found.owner += ", " + names[static_cast<std::size_t>(index)];
    else if (!names.empty()) found.owner += ", not in the roster";
    found.heading = "Mail of " + found.owner + " (" + box + ")";
    return kShownExit;
}

std::string madeAt(const LocalDateTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
    return text;
}

std::string pageTitle(FileKind kind) {
    switch (kind) {
    case FileKind::News: return "The daily news";
    case FileKind::Bar: return "The talk of the inn";
    case FileKind::Mail: return "Mail";
    case FileKind::Say: return "Remarks";
    case FileKind::Roster: return "The players";
    case FileKind::Monsters: return "The forest monsters";
    case FileKind::Text: break;
    }
    return "A file of the game";
}

}  // namespace

std::string pagerCommand(const ViewRequest& request, bool terminal, const char* pagerVariable, bool lessThere) {
    if (!terminal || !request.pager || !request.into.empty()) return {};
    if (pagerVariable != nullptr) {
        const std::string pager(pagerVariable);
        return pager == "cat" ? std::string() : pager;
    }
    return lessThere ? "less -R" : "";
}

int show(ViewRequest request, std::ostream& out, std::ostream& err, bool terminal, bool colour,
         ColourHook onColour) {
    const bool plain = request.plain, json = request.json, wide = request.wide, raw = request.raw;
    bool html = request.html;
    const ViewRequest::Colour choice = request.colour;
    using ColourChoice = ViewRequest::Colour;
    const std::string into = request.into;
    const bool intoGiven = !into.empty();
    const std::string logFile = request.logFile;
    const int keepDays = request.keepDays;
    std::vector<std::string> operands = std::move(request.operands);
    if (intoGiven) html = true;
    if (json && html) return usageError(err, "--json and --html do not go together");
    if (!intoGiven && (!logFile.empty() || keepDays != kKeepDays)) return usageError(err, "--log and --keep-days go with --into");
    if (operands.empty() && !intoGiven) return usageError(err, "name a file, or roster, monsters or mail");

    std::string made;
    LocalDateTime now;
    if (html) {
        try {
            now = Clock::fromEnvironment().now();
            made = madeAt(now);
        } catch (const ClockFormatError& e) {
            err << "qivview: " << e.what() << '\n';
            return exit_code::kUsage;
        }
    }
    if (intoGiven) {
        if (operands.size() > 1) return usageError(err, "--into takes the game directory at most");
        SiteOptions site;
        site.gameDir = operands.empty() ? "." : operands[0];
        site.webDir = into;
        site.logFile = logFile;
        site.keepDays = keepDays;
        site.raw = raw;
        site.made = made;
        site.now = now;
        return publishSite(site, err);
    }

    What what = What::ByName;
    std::string heading;  // of a mailbox: whose it is
    // A last operand that is a directory is the game directory, as for
    // `mail N DIR`: the files named before it are read there.
    if (operands.size() >= 2 && operands[0] != "mail" && isDirectory(operands.back())) {
        const std::string gameDir = operands.back();
        operands.pop_back();
        const bool word = operands[0] == "roster" || operands[0] == "monsters";
        for (std::size_t i = word ? 1 : 0; i < operands.size(); ++i)
            if (operands[i].find('/') == std::string::npos) operands[i] = gameDir + "/" + operands[i];
        if (word && operands.size() == 1) operands.push_back(gameDir + (operands[0] == "roster" ? "/PLAYER.DAT" : "/LENEMY.DAT"));
    }
    if (operands[0] == "roster" || operands[0] == "monsters") {
        what = operands[0] == "roster" ? What::Roster : What::Monsters;
        if (operands.size() > 2) return usageError(err, operands[0] + " shows one file, and a directory");
        const std::string file = operands.size() == 2 ? operands[1] : what == What::Roster ? "PLAYER.DAT" : "LENEMY.DAT";
        operands = {file};
    } else if (json) {
        return usageError(err, "--json goes with roster or monsters");
    }
    if (wide && what != What::Roster) return usageError(err, "--wide goes with roster");
    if (operands[0] == "mail") {
        if (operands.size() < 2 || operands.size() > 3) return usageError(err, "mail takes N or NAME, and a directory");
        Mailbox box;
        try {
            if (const int found = findMailbox(operands[1], operands.size() == 3 ? operands[2] : ".", err, box);
                found != kShownExit)
                return found;
        } catch (const IoError& e) {
            err << "qivview: " << e.report() << '\n';
            return e.code();
        }
        // No mailbox is no mail to show, as no player of that name is.
        const Place place = placeOf(box.path);
        try {
            GameDir dir(place.dir);
            if (!dir.exists(nameInDirectory(dir, place.name))) {
                err << "qivview: " << shownName(box.owner) << (box.owner.find(',') != std::string::npos ? "," : "")
                    << " has no mail: there is no " << place.name << " in " << place.dir
                    << '\n';
                return dos::kFileNotFound;
            }
        } catch (const IoError& e) {
            err << "qivview: " << e.report() << '\n';
            return e.code();
        }
        heading = box.heading;
        operands = {box.path};
    }

    std::ostringstream body;  // the page's body, in HTML
    const bool colours = choice == ColourChoice::Always || (choice == ColourChoice::Auto && terminal && colour);
    const bool coloured = !plain && choice != ColourChoice::Never && (choice == ColourChoice::Always || terminal);
    Screen screen = html ? Screen(body, Screen::Html{})
                         : Screen(out, coloured ? Console::Mode::Terminal : Console::Mode::Plain, colours);
    screen.marks = raw ? Marks::Raw : Marks::Read;
    if (!json && screen.writesColour() && onColour != nullptr) onColour();
    Show how;
    how.json = json;
    how.wide = wide;
    how.html = html;
    int code = kShownExit;
    std::string files;
    for (std::size_t i = 0; i < operands.size(); ++i) {
        files += (i == 0 ? "" : ", ") + placeOf(operands[i]).name;
        if (!heading.empty()) {
            if (!html) {  // a page's title names the mailbox already
                screen.colour(kTitleColour);
                screen.text("=== " + heading + " ===");
                screen.endLine();
                screen.colour(7);
            }
        } else if (operands.size() > 1) {
            if (html) {
                body << "<h2>" << htmlEscape(operands[i]) << "</h2>\n";
            } else {
                if (i > 0) screen.endLine();
                screen.colour(kTitleColour);
                screen.text("=== " + operands[i] + " ===");
                screen.endLine();
                screen.colour(7);
            }
        }
        const int shown = showFile(screen, html ? body : out, err, operands[i], what, how);
        if (code == kShownExit) code = shown;
    }
    if (html) {
        FileKind kind = kindOf(placeOf(operands[0]).name);
        if (what == What::Roster) kind = FileKind::Roster;
        if (what == What::Monsters) kind = FileKind::Monsters;
        std::string title = operands.size() > 1 ? "VARN's files" : pageTitle(kind);
        if (!heading.empty()) title = heading;
        writePage(out, PageInfo{title, files, made, "", "", "", ""}, body.str());
    } else if (!json) {
        // A terminal gets its own colours back.
        screen.resetTerminal();
    }
    out.flush();
    return code;
}

// The note on a journal an interrupted run left, if there is one: what the
// next run does with it, or which files changed since.
std::optional<std::string> pendingCommitNote(GameDir& dir) {
    try {
        const std::optional<std::vector<std::string>> since = dir.pendingCommit();
        if (!since) return std::nullopt;
        // A run that holds the game is committing now: its journal is no
        // interrupted run's.
        const bool live = [&dir] {
            try {
                return !DirectoryLock::acquire(dir, DirectoryLock::Use::Read);
            } catch (const IoError&) {
                return false;  // no lock to be had: no run to tell of either
            }
        }();
        if (live) return std::string("a run is saving the game now (") + kJournalFile + "): what the files hold may change within seconds";
        std::string note = std::string("an interrupted run left a commit pending (") + kJournalFile + ")";
        if (since->empty()) return note + "; the next qivvarn or qivcol puts it back, and the files may change then";
        note += ", but";
        for (std::size_t k = 0; k < since->size(); ++k) note += (k == 0 ? " " : ", ") + (*since)[k];
        return note + " changed since; the next qivvarn or qivcol refuses until qivvarn --recover=undo or --recover=discard";
    } catch (const JournalRefused& e) {
        return std::string(kJournalFile) + " cannot be trusted: " + e.problem + "; see qivvarn --recover=discard";
    }
}

}  // namespace qiv::view
