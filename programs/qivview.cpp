/*
 * Reads qivview's options by a table of rows and hands the request to show(), straight to standard
 * output or by way of a pager. runQivview is the outer layer: it parses once to choose the pager,
 * then calls qivviewMain, which parses the same words again and answers on the streams it is
 * given. Without a pager, the state of standard output has a say in the exit code; with one, the
 * output is first gathered in a string. The functions in the rows write into the ViewCommandLine
 * and return an error text, empty when the value was taken.
 */
#include "programs/qivview.hpp"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <sys/stat.h>

#include "core/text_formats.hpp"
#include "platform/formats/exit_codes.hpp"
#include "core/version.hpp"
#include "platform/formats/io_error.hpp"
#include "platform/os/pager.hpp"

namespace qiv::view {

namespace {

// Writes to the stream it is given rather than to std::cout, so a caller of qivviewMain with a
// stream of its own finds the help there.
void printUsage(std::ostream& out) {
    out << "Usage: qivview [OPTION]... FILE...\n"
           "       qivview [OPTION]... roster [PLAYER.DAT] [--wide | --json]\n"
           "       qivview [OPTION]... monsters [LENEMY.DAT] [--json]\n"
           "       qivview [OPTION]... mail N|NAME [DIR]\n"
           "       qivview --html --into WEBDIR [--log FILE] [--keep-days N] [DIR]\n"
           "\n"
           "Shows VARN's files as the players see them. It never writes into the game\n"
           "directory.\n"
           "  FILE...   mail (MAIL<n>.DAT), the news (LOGNOW.TXT), the talk of the inn\n"
           "            and the tavern (BAR.TXT, DARKBAR.TXT), the say files\n"
           "            (GOODSAY.DAT, BADSAY.DAT, NORMSAY.DAT) or any text file of the game;\n"
           "            PLAYER.DAT and LENEMY.DAT are shown as the tables below\n"
           "  roster    the players of PLAYER.DAT as a table of 80 columns\n"
           "  monsters  the forest monsters of LENEMY.DAT, eleven to a level\n"
           "  mail      the mailbox of player N (MAIL<N>.DAT), or of the player of that\n"
           "            name, under a heading naming its owner; DIR is the game directory\n"
           "            (the current one when left out)\n"
           "  --wide    the roster with every column, wider than 80 columns\n"
           "  --json    every field of every record as JSON (roster and monsters)\n"
           "  --plain   plain text even on a terminal: colour codes removed, the game's\n"
           "            commands in mail still told in words\n"
           "  --colour auto|always|never, --color ...\n"
           "            colours on a terminal unless NO_COLOR is set (auto, the default),\n"
           "            always (also into a pipe, as for less -R, and despite NO_COLOR),\n"
           "            or never\n"
           "  --raw     VARN's marks as they stand: a line \"`.\" is otherwise shown as an\n"
           "            empty line and the \"`.\" in front of the news separator not at all\n"
           "  --html    one web page on standard output instead of text\n"
           "  --into WEBDIR\n"
           "            publish the site of the game directory DIR into WEBDIR (made when\n"
           "            missing, never in DIR): the night's news as news/YYYY-MM-DD.html\n"
           "            beside the earlier days, the latest also as index.html, an\n"
           "            archive by month, a page per player, the roster, the inn, charts\n"
           "            (stats.html) and an Atom feed (feed.xml); each file replaced in\n"
           "            one step, and only files qivview wrote (else exit 73)\n"
           "  --log FILE\n"
           "            the night log qivvarn writes (qivvarn --log FILE): its last saved\n"
           "            night dates the news, and its counters are charted; without it the news\n"
           "            is of the day LOGNOW.TXT last changed\n"
           "  --keep-days N\n"
           "            the days of news the site keeps (60; 1 to 99999)\n"
           "  --raw     on the site too: VARN's marks as they stand\n"
           "  --no-pager\n"
           "            write straight to the terminal; otherwise output on a terminal\n"
           "            goes through $PAGER, or less -R when PAGER is not set (LESS=FRX\n"
           "            unless LESS is set: it quits at once when all fits on a screen)\n"
           "  --help, -h, /?  this text; --version: the version\n"
           "Every option that takes a value takes it as --opt VALUE or --opt=VALUE;\n"
           "-- ends the options (qivview -- --odd-name shows the file --odd-name).\n"
           "\n"
           "Exit codes: 0 shown (what is wrong with a file is told in a note), 2 a file\n"
           "or player not found (with --into: DIR holds no PLAYER.DAT), 64 bad usage\n"
           "(WEBDIR in DIR, or DIR in the site's folders, included), 73 a file in WEBDIR\n"
           "that qivview did not write, 75 (with --into) an interrupted run left a\n"
           "commit pending: nothing is published until qivvarn has settled it, otherwise\n"
           "the DOS I/O error number of a file that could not be read or a page that\n"
           "could not be written (101 also: standard output that could not be).\n";
}

using Row = OptionRow<ViewCommandLine>;
using Values = std::span<const std::string>;

// Serves both spellings of the option; `option` is the one the row stands for, so the error
// repeats what was typed. An empty result means taken. The comparison is exact: "Always" is
// refused, and r.colour then keeps the value it had.
std::string colourChoice(ViewRequest& r, std::string_view option, const std::string& value) {
    if (value == "auto") r.colour = ViewRequest::Colour::Auto;
    else if (value == "always") r.colour = ViewRequest::Colour::Always;
    else if (value == "never") r.colour = ViewRequest::Colour::Never;
    else return std::string(option) + " is auto, always or never, not " + value;
    return "";
}

// The days of news the site keeps: a whole number from 1 to 99999.
std::string keepDays(ViewCommandLine& o, const std::string& value) {
    // Starts at 0, a value the last test below refuses, so a number has to be read before anything
    // is accepted.
    std::int32_t days = 0;
    // The length is tested first: five digits reach 99999 at most, which is the upper limit and
    // fits 32 bits. So "100000" fails by its six characters, "-5" by its sign and "0" by the lower
    // limit. An empty value passes all_of, which is true of an empty range, and is left to the two
    // tests after it.
    if (value.size() > 5 || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        !parseCounterNumber(value, days) || days < 1)
        return "--keep-days takes a number of days from 1 to 99999, not " + value;
    // Stored after all the tests, so a refused value leaves the request as it was.
    o.request.keepDays = days;
    return "";
}

// qivview's options, one row each (and a line of printUsage above).
constexpr Row kRows[] = {
    {"--help", Takes::Nothing, "", [](ViewCommandLine& o, Values) { return o.help = true, std::string(); }},
    {"-h", Takes::Nothing, "", [](ViewCommandLine& o, Values) { return o.help = true, std::string(); }},
    {"/?", Takes::Nothing, "", [](ViewCommandLine& o, Values) { return o.help = true, std::string(); }},
    {"--version", Takes::Nothing, "", [](ViewCommandLine& o, Values) { return o.version = true, std::string(); }},
    {"--plain", Takes::Nothing, "", [](ViewCommandLine& o, Values) { return o.request.plain = true, std::string(); }},
    {"--json", Takes::Nothing, "", [](ViewCommandLine& o, Values) { return o.request.json = true, std::string(); }},
    {"--wide", Takes::Nothing, "", [](ViewCommandLine& o, Values) { return o.request.wide = true, std::string(); }},
    {"--raw", Takes::Nothing, "", [](ViewCommandLine& o, Values) { return o.request.raw = true, std::string(); }},
    {"--html", Takes::Nothing, "", [](ViewCommandLine& o, Values) { return o.request.html = true, std::string(); }},
    {"--no-pager", Takes::Nothing, "", [](ViewCommandLine& o, Values) { return o.request.pager = false, std::string(); }},
    {"--into", Takes::Value, "--into names the directory for the web pages",
     [](ViewCommandLine& o, Values v) { return o.request.into = v[0], std::string(); }},
    {"--log", Takes::Value, "--log names the night log",
     [](ViewCommandLine& o, Values v) { return o.request.logFile = v[0], std::string(); }},
    {"--keep-days", Takes::Value, "--keep-days takes a number of days",
     [](ViewCommandLine& o, Values v) { return keepDays(o, v[0]); }},
    {"--colour", Takes::Value, "--colour is auto, always or never",
     [](ViewCommandLine& o, Values v) { return colourChoice(o.request, "--colour", v[0]); }},
    {"--color", Takes::Value, "--color is auto, always or never",
     [](ViewCommandLine& o, Values v) { return colourChoice(o.request, "--color", v[0]); }},
};

// What qivview shows by a word of its own rather than a file's name.
constexpr std::string_view kSubcommands[] = {"roster", "monsters", "mail"};

bool exists(const std::string& path) {
    struct stat st;
    // lstat does not follow a symbolic link, so a link whose target is gone still counts as there.
    // Any failure counts as absent, also a directory on the way that may not be searched.
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

// Prints nothing and ends nothing: a mistake is kept in `refused` for the caller to report. That
// is what lets runQivview parse ahead of qivviewMain without the error being told twice.
ViewCommandLine parseQivviewCommandLine(std::span<const std::string> args) {
    ViewCommandLine c;
    // The rows fill `c` itself, while the words that are no options are collected in
    // c.request.operands, in which qivviewMain looks for a subcommand or a file.
    c.refused = parseOptions(args, std::span<const Row>(kRows), c, c.request.operands, OptionGrammar{true});
    return c;
}

// Whether there is a terminal and whether to use colour are told by the caller, not found out
// here, because `out` may be a string on its way to a pager.
int qivviewMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool terminal,
                bool colour, ColourHook onColour) {
    const ViewCommandLine cl = parseQivviewCommandLine(args);
    // --help and --version answer even beside a mistake after them.
    if (cl.help) {
        printUsage(out);
        return exit_code::kDone;
    }
    // Tested after help, so a command line that asks for both gets the help.
    if (cl.version) {
        out << "qivview (QIV VARN) " << kProgramVersion << '\n';
        return exit_code::kDone;
    }
    // Stands ahead of the operands, so a refused command line is not searched for a misspelt word
    // or shown in part.
    if (cl.refused) return usageError(err, cl.refused.line());
    const std::vector<std::string>& operands = cl.request.operands;
    // A word that names no file but is near one of qivview's own words was
    // meant as that word.
    if (!operands.empty() && !exists(operands[0])) {
        // Looks at the first operand alone, and only when no file has that name: a file called
        // rostr would be shown as a file. The comparison with the operand lets an exact word such
        // as roster go on to show(). If the nearest name to "rostr" is roster, the run ends here
        // with that hint and exit code 2.
        const std::string nearest = nearestName(operands[0], kSubcommands);
        if (!nearest.empty() && nearest != operands[0]) {
            err << "qivview: " << operands[0] << " not found; did you mean qivview " << nearest << "?\n";
            return dos::kFileNotFound;
        }
    }
    return show(cl.request, out, err, terminal, colour, onColour);
}

int runQivview(const std::vector<std::string>& args, bool terminal, bool colour, ColourHook onColour) {
    // Serves the choice of the pager only. Help, version and refusals are answered by qivviewMain,
    // from the same arguments.
    const ViewCommandLine cl = parseQivviewCommandLine(args);
    // An empty command means no pager. Help, version and a refused line get it without
    // pagerCommand being asked; for the rest, PAGER may be a null pointer when it is not set, and
    // the last argument tells whether less is on the path.
    const std::string pager = cl.help || cl.version || cl.refused
                                  ? std::string()
                                  : pagerCommand(cl.request, terminal, std::getenv("PAGER"), onPath("less"));
    if (pager.empty()) {
        const int code = qivviewMain(args, std::cout, std::cerr, terminal, colour, onColour);
        // What is shown is the product: a file or pipe that did not take all
        // of it (a full disk) is a failure, not a view.
        if (std::cout.flush() && !std::cout.fail()) return code;
        std::cerr << "qivview: standard output could not be written; what was shown is cut short\n";
        // A view that had gone well turns into the write fault, 0 into 101; one that had already
        // failed keeps its own code, so a 2 for a missing file stays 2.
        return code == exit_code::kDone ? dos::kWriteFault : code;
    }
    // Gathers the whole output before the pager is started, so the view is finished, and its exit
    // code known, by the time anything is paged.
    std::ostringstream shown;
    const int code = qivviewMain(args, shown, std::cerr, terminal, colour, onColour);
    // Puts the notes on standard error out before a pager takes over the terminal.
    std::cerr.flush();
    // When pageThrough reports that it did not work, the gathered text goes to standard output
    // instead, so the view is not lost with the pager.
    if (!pageThrough(pager, shown.str())) std::cout << shown.str();
    // The exit code is that of the view; how the pager fared does not change it.
    return code;
}

}  // namespace qiv::view
