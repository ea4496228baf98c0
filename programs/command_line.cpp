/*
 * Turns a program's arguments into one CommandLine, or into a refusal carried in that same struct.
 * A Grammar picks the option table, parseOptions walks it, and each row's function stores what it
 * read in a Reading. Only then does parse judge the options together, since whether they fit one
 * another does not depend on their order. A refusal keeps what was read before it, so a caller
 * must look at the error before it acts on the action.
 */
#include "programs/command_line.hpp"

#include <string_view>
#include <utility>

#include "programs/options.hpp"

namespace qiv {

namespace {

struct Grammar {
    std::string_view program;
    std::string_view usage;  // the synopsis of a night, for the refusal line
    bool nightOptions;       // --log, --export-texts, --config
};

constexpr Grammar kQivvarn{"qivvarn", "qivvarn [--log FILE] [--dry-run [--into DIR]] [* | / | !]", true};
constexpr Grammar kQivcol{"qivcol", "qivcol [--dry-run [--into DIR]] [/ | * | # | @]", false};

// The options as read, before they are judged together.
struct Reading {
    CommandLine c;
    // One flag per action rather than a single field, so that two actions on one line are both
    // still visible when they are counted; a later one would otherwise overwrite an earlier one.
    bool help = false, version = false, exportTexts = false, config = false, recover = false;
    std::string configWord;  // the word after --config when it is not "set"
    std::string recoverWord;  // the word after --recover when it is neither way
};

using Row = OptionRow<Reading>;

// In these one-line setters the comma stores first and then yields "", which parseOptions takes as
// no problem.
std::string help(Reading& r, std::span<const std::string>) { return r.help = true, ""; }
std::string version(Reading& r, std::span<const std::string>) { return r.version = true, ""; }
std::string dryRun(Reading& r, std::span<const std::string>) { return r.c.dryRun = true, ""; }
// The value is copied because for --into=DIR the span points at a string local to parseOptions.
std::string into(Reading& r, std::span<const std::string> v) { return r.c.intoDir = v[0], ""; }
std::string log(Reading& r, std::span<const std::string> v) { return r.c.logFile = v[0], ""; }
std::string exportTexts(Reading& r, std::span<const std::string>) { return r.exportTexts = true, ""; }
std::string recover(Reading& r, std::span<const std::string> v) {
    r.recover = true;
    if (v[0] == "undo") return r.c.recover = Pending::UndoUnchanged, "";
    if (v[0] == "discard") return r.c.recover = Pending::Discard, "";
    r.recoverWord = v[0];
    return "--recover takes undo or discard, not " + v[0];
}

// --config alone shows the switches; --config set KEY=VALUE ... changes them.
std::string config(Reading& r, std::span<const std::string> rest) {
    r.config = true;
    if (rest.empty()) return "";
    if (rest[0] == "set") {
        r.c.action = CommandLine::Action::SetConfig;
        // Everything after "set" lands here as typed, even a word like --help, because the row
        // takes the rest of the line.
        r.c.assignments.assign(rest.begin() + 1, rest.end());
        return "";
    }
    r.configWord = rest[0];
    return "--config takes nothing (to show the switches) or set KEY=on|off ..., not " + rest[0];
}

constexpr Row kCommonRows[] = {
    {"--help", Takes::Nothing, "", help},
    {"-h", Takes::Nothing, "", help},
    {"/?", Takes::Nothing, "", help},
    {"--version", Takes::Nothing, "", version},
    {"--dry-run", Takes::Nothing, "", dryRun},
    {"--into", Takes::Value, "--into needs a directory", into},
};
// The common rows are copied by index, so a row added to kCommonRows reaches qivcol at once but
// qivvarn only when it is listed here too.
constexpr Row kQivvarnRows[] = {
    kCommonRows[0], kCommonRows[1], kCommonRows[2], kCommonRows[3], kCommonRows[4], kCommonRows[5],
    {"--log", Takes::Value, "--log needs a file", log},
    {"--export-texts", Takes::Nothing, "", exportTexts},
    {"--recover", Takes::Value, "--recover takes undo or discard", recover},
    {"--config", Takes::Rest, "", config},
};

// The usage is left out when a near name is known: --dry-rum given to qivcol yields "qivcol:
// unknown option --dry-rum; did you mean --dry-run? (qivcol --help tells more)".
CommandLine refuse(CommandLine c, const Grammar& g, const OptionRefusal& why) {
    c.problem = why.problem;
    c.error = std::string(g.program) + ": " + why.line() +
              (why.nearest.empty() ? "; usage: " + std::string(g.usage) : std::string()) + " (" +
              std::string(g.program) + " --help tells more)";
    return c;
}
CommandLine refuse(CommandLine c, const Grammar& g, const std::string& problem) {
    return refuse(std::move(c), g, OptionRefusal{problem, ""});
}

CommandLine parse(std::span<const std::string> args, const Grammar& g) {
    Reading r;
    CommandLine& c = r.c;
    std::vector<std::string> words;
    const std::span<const Row> rows = g.nightOptions ? std::span<const Row>(kQivvarnRows) : kCommonRows;
    if (OptionRefusal refused = parseOptions(args, rows, r, words)) {
        constexpr std::string_view kSet[] = {"set"};
        // Dashes are ignored in the comparison, so --config --set is answered with "--config set".
        if (!r.configWord.empty() && !nearestName(r.configWord, kSet).empty()) refused.nearest = "--config set";
        constexpr std::string_view kWays[] = {"undo", "discard"};
        if (const std::string way = nearestName(r.recoverWord, kWays); !r.recoverWord.empty() && !way.empty())
            refused.nearest = "--recover=" + way;
        return refuse(c, g, refused);
    }

    if (words.size() > 1) {
        c.parameter = words.front();
        c.problem = "more than one parameter";
        c.error = std::string(g.program) + " takes one parameter; quote it: " + std::string(g.program) + " '*'";
        return c;
    }
    if (!words.empty()) c.parameter = words.front();
    // An empty intoDir can only mean that --into was not given, as parseOptions refuses an empty
    // value.
    if (!c.intoDir.empty() && !c.dryRun) return refuse(c, g, "--into goes with --dry-run");

    // Only the options the program has are named.
    const std::string alone = g.nightOptions ? "--help, --version, --export-texts, --config and --recover" : "--help and --version";
    // Flags, not occurrences, are summed: --help -h counts 1 and passes, --help --version counts 2
    // and is refused.
    const int actions = r.help + r.version + r.exportTexts + r.config + r.recover;
    if (actions > 1) return refuse(c, g, alone + " go alone");
    // --into needs no test of its own here, because the check above lets it through only with
    // --dry-run.
    if (actions == 1 && (!words.empty() || c.dryRun || !c.logFile.empty()))
        return refuse(c, g, alone + " take no parameter and no other option");
    if (r.help) c.action = CommandLine::Action::Help;
    if (r.version) c.action = CommandLine::Action::Version;
    if (r.exportTexts) c.action = CommandLine::Action::ExportTexts;
    // SetConfig was already chosen while the options were read and must not be turned back into
    // ShowConfig.
    if (r.config && c.action != CommandLine::Action::SetConfig) c.action = CommandLine::Action::ShowConfig;
    if (r.recover) c.action = CommandLine::Action::Recover;
    return c;
}

}  // namespace

CommandLine parseQivvarnCommandLine(std::span<const std::string> args) { return parse(args, kQivvarn); }
CommandLine parseQivcolCommandLine(std::span<const std::string> args) { return parse(args, kQivcol); }

std::vector<std::string> argumentsOf(int argc, char** argv) {
    std::vector<std::string> args;
    // Starts at 1 to skip the program's name; an argc of 0 or 1 gives an empty list.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
}

}  // namespace qiv
