// QIVVIEW: the sysop's read-only look into VARN's files. Mail, news, bar
// talk and say files are shown as a player sees them (colour codes rendered,
// the game's own codes and the mail command lines marked in words), the
// roster and the forest monsters as tables or as JSON, on a terminal or as
// web pages. It never writes into the game directory: the only files it
// writes are the web pages, into the directory named for them.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/console.hpp"
#include "platform/store/files.hpp"

namespace qiv::view {

// What a file holds, judged by its name (case does not matter).
enum class FileKind {
    Mail,      // MAIL<n>.DAT, MAILX<n>.DAT, MAIL<n>.XXX
    News,      // LOGNOW.TXT
    Bar,       // BAR.TXT, DARKBAR.TXT, BAR.TMP
    Say,       // GOODSAY.DAT, BADSAY.DAT, NORMSAY.DAT
    Roster,    // PLAYER.DAT, PLAYER.QIV, PLAYER.TMP
    Monsters,  // LENEMY.DAT, LENEMY.BKP, LENEMY.QIV
    Text,      // anything else: shown as text with colour codes
};
FileKind kindOf(std::string_view fileName);

// How the viewer reads VARN's own marks: a line that is exactly "`." is
// an empty line, and the "`." in front of the news separator is not shown;
// raw shows both as they stand. A public page shows the text as the players
// see it: none of VARN's own codes ("`.", "`c", "`(", "``") and no lone
// backtick.
enum class Marks { Read, Raw, Public };

// The viewer's output: a Console for the text and its colours, over the
// stream it writes to; or, for a web page, the same text as HTML (every
// byte escaped and translated from code page 437 to UTF-8, each colour a
// span of its class).
class Screen {
public:
    Screen(std::ostream& out, Console::Mode mode, bool colour);
    struct Html {};
    Screen(std::ostream& out, Html);
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    bool terminal() const { return !html_ && console_.mode() == Console::Mode::Terminal; }
    bool html() const { return html_; }
    Console& console() { return console_; }
    // Whether colour sequences go out.
    bool writesColour() const { return terminal() && colourOn_; }
    // Hands the terminal back as it was before the first colour (ESC[0m);
    // nothing when no colour goes out.
    void resetTerminal();

    Marks marks = Marks::Read;

    // The colour of the text that follows (0..15, above 15 blinking).
    void colour(int colour);
    int currentColour() const { return colour_; }
    // Stored bytes (code page 437), shown as they stand. BEL, and a CR or LF
    // inside a line, are shown as their glyphs, so they neither ring, nor
    // overwrite, nor break the line.
    void text(std::string_view bytes);
    // The viewer's own words about the text (a marked code, a command line,
    // perhaps a stored name in them): dark grey in a terminal, then the
    // colour before; stored bytes in them shown as text() shows them.
    void marker(std::string_view words);
    void endLine();
    // Writes out what is waiting, and in HTML closes the open span.
    void flush();

private:
    void htmlText(std::string_view bytes, int colour);
    void terminalText(std::string_view bytes);

    std::ostream& out_;
    Console console_;
    int colour_ = 7;
    bool colourOn_ = false;
    bool html_ = false;
    int span_ = -1;  // the colour of the open span in HTML, -1: none
};

// A stored text (code page 437) as HTML text: UTF-8, with & < > " '
// escaped, and BEL and CR as the glyphs the PC shows for them.
std::string htmlEscape(std::string_view bytes);
// A stored text with its colour codes rendered as HTML spans, as
// showInline renders it on a terminal.
std::string htmlInline(std::string_view stored);

// What the viewer found wrong or hidden in a file, one sentence each.
using Notes = std::vector<std::string>;

// Each note as a line "note: ...", in yellow on a terminal.
void showNotes(Screen& screen, const Notes& notes);
// The note on a commit an interrupted run left pending, if there is one.
std::optional<std::string> pendingCommitNote(GameDir& dir);

// The names of the roster's records with their colour codes removed, for
// the words of mail command lines; empty when there is no roster.
using PlayerNames = std::vector<std::string>;

// Removes every colour code (and the blink code) from a stored text.
std::string withoutColourCodes(std::string_view text);

// Shows one stored line with its codes rendered and returns the number of
// screen columns it took. Colour codes set the colour; "`)" makes the text
// after it blink; "`.", "`c", "`(" and a pair of backticks, whose meaning is
// VARN's, are shown as they stand in dark grey; any other backtick pair is
// ordinary text.
std::size_t showInline(Screen& screen, std::string_view line);

// The lines of a text file as the game reads them (CR LF or LF ends, a
// Ctrl-Z ends the file, at most 255 characters a line), with notes on what
// that reading hides.
struct TextFile {
    std::vector<std::string> lines;
    Notes notes;
};
TextFile splitGameText(std::string_view name, std::string_view bytes);

// Who reads a mailbox: VARN, for a real player, or the night's mail intake,
// for an NPC. They read a code's number differently: VARN the number as
// written, also behind colour codes; the night only a code that opens the
// line, and its number cut to 16 bits ("`E59093" gives -6443).
enum class MailReader { Player, Npc };

// The words for a mail command line ("`G500" gives "[gives 500 gold]"), or
// an empty text when the line is not one: a command line begins with one of
// the twenty mail codes, perhaps behind colour codes ("`%`E3796"). Told as
// `reader` takes it; in a player's mailbox also how an NPC would take it,
// where that differs.
std::string mailCommandWords(std::string_view line, const PlayerNames& names, MailReader reader);

// Shows a text file of the given kind: mail with its command lines in
// words (as `reader` takes them), a say file with its count and
// placeholders marked.
void showText(Screen& screen, const TextFile& file, FileKind kind, const PlayerNames& names, Notes& notes,
              MailReader reader = MailReader::Player);

// The roster as a table (or every named field as JSON); the monsters, grouped
// by level (eleven to a level) unless `grouped` is false, likewise. What is
// wrong with the file is added to `notes` (the JSON carries its own).
// The roster table fits 80 columns unless `wide`, which shows every column.
void showRoster(Screen& screen, GameDir& dir, const std::string& name, bool wide, Notes& notes);
void rosterJson(std::ostream& out, GameDir& dir, const std::string& name, Notes& notes);
void showMonsters(Screen& screen, GameDir& dir, const std::string& name, bool grouped, Notes& notes);
void monstersJson(std::ostream& out, GameDir& dir, const std::string& name, bool grouped, Notes& notes);

// The roster and the monsters as HTML tables, with the header row kept in
// view when the page scrolls. The roster leaves the free places out (it
// counts them), and with `playerLinks` each name links to the player's page
// (players/SLOT.html).
void htmlRoster(std::ostream& out, GameDir& dir, const std::string& name, Notes& notes,
                bool playerLinks = false);
void htmlMonsters(std::ostream& out, GameDir& dir, const std::string& name, bool grouped, Notes& notes);

// One whole page: the title, the file's name and the date it was made, the
// links to the site's pages (and the feed), more links of its own, and the
// body. Every page names its maker in <meta name="generator">, which is
// how --into tells its own pages from the sysop's.
struct PageInfo {
    std::string title;      // "The daily news"
    std::string files;      // "LOGNOW.TXT"
    std::string made;       // "2026-12-22 03:15"
    std::string current;    // the page's own file name among the site's
    std::string root;       // the way from the page up to the site's top: "" or "../"
    std::string titleHtml;  // the heading as HTML (a name in its colours); the title when empty
    std::string moreNav;    // links of the page's own (other days, the parts of a day)
};
void writePage(std::ostream& out, const PageInfo& info, std::string_view body);
// What every page and file of the site carries near its start.
inline constexpr std::string_view kGeneratorMark = "qivview (QIV VARN)";

// The site's pages in the order of their links.
struct PageName {
    const char* file;
    const char* title;
};
inline constexpr PageName kPages[] = {
    {"index.html", "The daily news"},
    {"archive.html", "The archive"},
    {"roster.html", "The players"},
    {"inn.html", "The talk of the inn"},
    {"stats.html", "The realm in numbers"},
};

// Called once, before the first colour sequence goes out (main makes a
// signal hand the terminal back then).
using ColourHook = void (*)();

// What the sysop asked to see, as qivview's command line gives it.
inline constexpr int kKeepDays = 60;
struct ViewRequest {
    enum class Colour { Auto, Always, Never };
    bool plain = false, json = false, wide = false, raw = false, html = false;
    Colour colour = Colour::Auto;
    std::string into;                   // --into WEBDIR: the web pages; empty: none
    bool pager = true;                  // --no-pager: false
    std::string logFile;                // --log FILE: the night log, for the site's dates and charts
    int keepDays = kKeepDays;           // --keep-days N: the days of news the site keeps
    std::vector<std::string> operands;  // FILE..., or roster, monsters or mail and theirs
};

// The pager the output of `request` goes through, or empty for none: only
// on a terminal, and not with --no-pager or for the web pages of --into.
// $PAGER (`pagerVariable`, null when unset) when it is set, where empty or
// "cat" means none; else "less -R" when less is there.
std::string pagerCommand(const ViewRequest& request, bool terminal, const char* pagerVariable, bool lessThere);

// Shows what `request` names on `out` (in terminal mode when `terminal`,
// with colours unless `colour` is false, which is NO_COLOR; the request's
// colour overrides both), reports failures on `err`, and returns the exit
// code: 0 shown, 64 bad usage, otherwise the DOS number of the first file
// that could not be read (2 when a file is missing). Whatever wrote colour
// ends with ESC[0m.
int show(ViewRequest request, std::ostream& out, std::ostream& err, bool terminal, bool colour,
         ColourHook onColour = nullptr);

// The refusal of a request: the problem on `err`, with the hint at --help;
// returns 64.
int usageError(std::ostream& err, const std::string& problem);

}  // namespace qiv::view
