// The command lines of qivvarn and qivcol. A bare word is the game's one
// parameter; anything that begins with "-" must be one of the program's own
// options; a second bare word is refused (an unquoted * that the shell
// expanded into file names must not run a night).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/store/commit.hpp"

namespace qiv {

struct CommandLine {
    enum class Action {
        Run,          // the night (qivvarn) or the colouring (qivcol)
        Help,         // --help, -h, /?
        Version,      // --version
        ExportTexts,  // qivvarn --export-texts
        ShowConfig,   // qivvarn --config
        SetConfig,    // qivvarn --config set KEY=VALUE ...
        Recover,      // qivvarn --recover=undo | --recover=discard
    };
    Action action = Action::Run;
    std::string parameter;  // the one bare word, or empty
    bool dryRun = false;    // --dry-run
    std::string intoDir;    // --into DIR (with --dry-run)
    std::string logFile;    // --log FILE (qivvarn)
    std::vector<std::string> assignments;  // after --config set
    Pending recover = Pending::Undo;        // with Action::Recover

    // Set when the command line is refused (exit code 64): the one line for
    // standard error, without the program's name in front.
    std::string error;
    // The same in a few words, for the night log ("unknown option --bogus").
    std::string problem;
};

CommandLine parseQivvarnCommandLine(std::span<const std::string> args);
CommandLine parseQivcolCommandLine(std::span<const std::string> args);

// argv[1..argc) as texts.
std::vector<std::string> argumentsOf(int argc, char** argv);

}  // namespace qiv
