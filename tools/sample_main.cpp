// qivvarn-sample [--force] [--maxed [options]] DIR: writes a fresh sample
// VARN game directory, or a full one for measuring a night, never over a
// game it did not make.
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "core/exit_codes.hpp"
#include "core/version.hpp"
#include "platform/io_error.hpp"
#include "tools/sample_target.hpp"
#include "tools/sample_world.hpp"

namespace {

// Help that was asked for goes to standard output and a usage error to standard error. The code is
// handed back so that main can print and return in one statement.
int usage(int code) {
    (code == 0 ? std::cout : std::cerr)
        << "Usage: qivvarn-sample [--force] DIR\n"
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
           "LOGNOW.TXT, --bar-lines the length of BAR.TXT and DARKBAR.TXT.\n";
    return code;
}

// Accepts text only if strtod uses all of it and the value is not negative: 0.5 and 1e6 pass,
// while 10x, an empty argument and -1 fail. out is overwritten even on failure, so use it only
// after a true result.
bool parseNumber(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0' && out >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool maxed = false, scaled = false, force = false;
    qiv::sample::MaxedOptions options;
    std::string target;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Help and version act as soon as they are reached, so arguments after them are not
        // checked.
        if (arg == "--help" || arg == "-h") return usage(0);
        if (arg == "--version") {
            std::cout << "qivvarn-sample (QIV VARN) " << qiv::kProgramVersion << '\n';
            return 0;
        }
        if (arg == "--force") {
            force = true;
            continue;
        }
        if (arg == "--maxed") {
            maxed = true;
            continue;
        }
        if (arg == "--mail-volume" || arg == "--mail-commands" || arg == "--news-bytes" || arg == "--bar-lines") {
            double value = 0;
            // The next argument is always taken as the value, and the increment below keeps it
            // from being read again as an option or the directory.
            if (i + 1 >= argc || !parseNumber(argv[i + 1], value)) return usage(64);
            ++i;
            scaled = true;
            if (arg == "--mail-volume") options.mailVolume = value;
            else if (arg == "--mail-commands") options.mailCommands = value;
            else if (arg == "--news-bytes") options.newsBytes = static_cast<std::int64_t>(value);
            else options.barLines = static_cast<int>(value);
            continue;
        }
        if (!target.empty() || arg.starts_with("-")) return usage(64);
        target = arg;
    }
    // Size options have an effect only on the full game, so giving one without --maxed is refused
    // and not ignored.
    if (target.empty() || (scaled && !maxed)) return usage(64);
    try {
        const qiv::sample::SampleTarget prepared = qiv::sample::prepareSampleDirectory(target, force);
        if (!prepared.refusal.empty()) {
            std::cerr << "qivvarn-sample: " << prepared.refusal << '\n';
            return qiv::exit_code::kCannotCreate;
        }
        {
            // The inner block ends the life of dir before the mark is written. The mark comes
            // last: if writing the world throws, it is skipped, and the directory is not taken for
            // a finished sample.
            qiv::GameDir dir(target);
            if (maxed) qiv::sample::writeMaxedWorld(dir, options);
            else qiv::sample::writeSampleWorld(dir);
        }
        if (prepared.mark) qiv::sample::markSampleDirectory(target);
    } catch (const qiv::IoError& e) {
        std::cerr << "qivvarn-sample: " << e.report() << '\n';
        return e.code();
    }
    return 0;
}
