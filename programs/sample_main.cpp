// qivvarn-sample [--force] [--maxed [options]] DIR: writes a fresh sample
// VARN game directory, or a full one for measuring a night, never over a
// game it did not make.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "platform/formats/exit_codes.hpp"
#include "core/version.hpp"
#include "platform/formats/io_error.hpp"
#include "programs/command_line.hpp"
#include "programs/options.hpp"
#include "platform/os/console.hpp"
#include "tools/sample_target.hpp"
#include "tools/sample_world.hpp"

namespace {

// The limits in the closing lines are typed here by hand and again as the last argument of each
// number() call in kRows, so a change to one needs the other.
constexpr const char* kUsage =
    "Usage: qivvarn-sample [--force] DIR\n"
    "       qivvarn-sample [--force] --maxed [--mail-volume F] [--mail-commands F] [--news-bytes N]\n"
    "                      [--bar-lines N] DIR\n"
    "       qivvarn-sample --help | --version\n"
    "Writes a sample VARN game directory into DIR, made with its parents if\n"
    "missing. A directory that is not empty is refused (exit code 73) unless\n"
    "--force is given; a VARN game that is not a sample made there is never\n"
    "written over, not even with --force.\n"
    "--maxed writes a full game instead: 150 players (40 NPCs, 2 King NPCs),\n"
    "300 lines of mail for every NPC and mail for every player, a 10 MB news\n"
    "file and 10,000 lines of talk in each bar. --mail-volume scales every\n"
    "mailbox, --mail-commands F makes that share of the NPCs' mail command\n"
    "lines (gold, experience, romance codes), --news-bytes sets the size of\n"
    "LOGNOW.TXT, --bar-lines the length of BAR.TXT and DARKBAR.TXT. Each takes\n"
    "its value as --opt F or --opt=F; -- ends the options. The limits: a mail\n"
    "volume of 100, a share of 1, 2^40 bytes of news, 10,000,000 lines of talk.\n";

// What the option rows write and main reads once the whole command line is parsed. `scaled`
// records that some scaling option was accepted, which lets main refuse one given without --maxed,
// whichever came first.
struct Reading {
    bool help = false, version = false, maxed = false, scaled = false, force = false;
    qiv::sample::MaxedOptions options;
};

// A number from 0 to `most` for a scaling option, or what is wrong with it.
std::string number(Reading& r, const std::string& option, const std::string& text, double& out, double most) {
    // strtod leaves `end` at the first character it could not use: at the start for empty text, at
    // the x for "5x". Both are refused, while "1e3" is read whole as 1000.
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // Written as !(out >= 0) and not out < 0 because strtod also reads "nan", for which every
    // comparison is false; this form refuses it.
    if (end == text.c_str() || *end != '\0' || !(out >= 0)) return option + " takes a number of at least 0, not " + text;
    // Infinity passes the test above and is stopped here, as is a number too large for a double,
    // such as "1e999", which strtod returns as infinity.
    if (!(out <= most)) {
        char limit[32];
        // Printed without a fraction or exponent: the largest limit, 2^40, comes out as
        // 1099511627776, well within the buffer.
        std::snprintf(limit, sizeof limit, "%.0f", most);
        return option + " takes a number of at most " + limit + ", not " + text;
    }
    // Reached only by an accepted value; a refused one leaves the flag alone, though `out` has
    // already been overwritten.
    r.scaled = true;
    return "";
}

using Row = qiv::OptionRow<Reading>;
using Values = std::span<const std::string>;
// Each handler returns an empty string for success or the problem as text. The flag rows use the
// comma operator to set their flag and return the empty string in one expression. The rows marked
// Takes::Value read v[0], so they depend on being handed a value.
constexpr Row kRows[] = {
    {"--help", qiv::Takes::Nothing, "", [](Reading& r, Values) { return r.help = true, std::string(); }},
    {"-h", qiv::Takes::Nothing, "", [](Reading& r, Values) { return r.help = true, std::string(); }},
    {"--version", qiv::Takes::Nothing, "", [](Reading& r, Values) { return r.version = true, std::string(); }},
    {"--maxed", qiv::Takes::Nothing, "", [](Reading& r, Values) { return r.maxed = true, std::string(); }},
    {"--force", qiv::Takes::Nothing, "", [](Reading& r, Values) { return r.force = true, std::string(); }},
    {"--mail-volume", qiv::Takes::Value, "--mail-volume needs a number",
     [](Reading& r, Values v) { return number(r, "--mail-volume", v[0], r.options.mailVolume, 100); }},
    {"--mail-commands", qiv::Takes::Value, "--mail-commands needs a number",
     [](Reading& r, Values v) { return number(r, "--mail-commands", v[0], r.options.mailCommands, 1); }},
    {"--news-bytes", qiv::Takes::Value, "--news-bytes needs a number",
     [](Reading& r, Values v) {
         double n = 0;
         // The count goes through a local double because number() fills one; a double holds 2^40
         // exactly, and an accepted fraction is cut, so 10.7 becomes 10.
         std::string problem = number(r, "--news-bytes", v[0], n, 0x1p40);
         r.options.newsBytes = static_cast<std::int64_t>(n);
         return problem;
     }},
    {"--bar-lines", qiv::Takes::Value, "--bar-lines needs a number",
     [](Reading& r, Values v) {
         double n = 0;
         // The bound of ten million also keeps an accepted count within an int.
         std::string problem = number(r, "--bar-lines", v[0], n, 1e7);
         r.options.barLines = static_cast<int>(n);
         return problem;
     }},
};

// For mistakes in the command line only; it returns the exit code for main to pass on. A directory
// that is turned down is reported in main with kCannotCreate and without the hint about --help.
int refuse(const std::string& problem) {
    std::cerr << "qivvarn-sample: " << problem << " (qivvarn-sample --help tells more)\n";
    return qiv::exit_code::kUsage;
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before parsing because the messages quote arguments as they were typed, control
    // characters included.
    qiv::escapeControlsOnStandardError();
    const std::vector<std::string> args = qiv::argumentsOf(argc, argv);
    Reading r;
    std::vector<std::string> operands;
    const qiv::OptionRefusal refused = qiv::parseOptions(args, std::span<const Row>(kRows), r, operands);
    // DOS's way to ask for help, as the other programs take it.
    if (r.help || (operands.size() == 1 && operands[0] == "/?")) {
        std::cout << kUsage;
        return qiv::exit_code::kDone;
    }
    if (r.version) {
        std::cout << "qivvarn-sample (QIV VARN) " << qiv::kProgramVersion << '\n';
        return qiv::exit_code::kDone;
    }
    // Looked at only after help and version, so either of those, once set, is answered even when
    // the parser also reports a refusal.
    if (refused) return refuse(refused.line());
    if (operands.size() != 1) return refuse(operands.empty() ? "name the directory" : "one directory at most");
    if (r.scaled && !r.maxed) return refuse("--mail-volume, --mail-commands, --news-bytes and --bar-lines go with --maxed");
    const std::string& target = operands[0];
    try {
        // Decides whether DIR may be used before any world is written; --force is passed on as a
        // request, and a refusal can still come back.
        const qiv::sample::SampleTarget prepared = qiv::sample::prepareSampleDirectory(target, r.force);
        if (!prepared.refusal.empty()) {
            std::cerr << "qivvarn-sample: " << prepared.refusal << '\n';
            return qiv::exit_code::kCannotCreate;
        }
        // Marked first: a sample that fails part way (a full disk) is still
        // the sample's to write over with --force.
        if (prepared.mark) qiv::sample::markSampleDirectory(target);
        qiv::GameDir dir(target);
        // The scaling options matter only on this branch; without --maxed they were refused above,
        // so they are never silently dropped.
        if (r.maxed) qiv::sample::writeMaxedWorld(dir, r.options);
        else qiv::sample::writeSampleWorld(dir);
    } catch (const qiv::IoError& e) {
        std::cerr << "qivvarn-sample: " << e.report() << '\n';
        // The exit code comes from the error itself, so failures in preparing, marking and writing
        // all end through this one handler.
        return e.code();
    }
    return qiv::exit_code::kDone;
}
