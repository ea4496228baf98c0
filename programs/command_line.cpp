#include "programs/command_line.hpp"

#include <string_view>

namespace qiv {

namespace {

struct Grammar {
    std::string_view program;
    std::string_view usage;  // the synopsis of a night, for the refusal line
    bool nightOptions;       // --log, --export-texts, --config
};

constexpr Grammar kQivvarn{"qivvarn", "qivvarn [--log FILE] [--dry-run [--into DIR]] [* | / | !]", true};
constexpr Grammar kQivcol{"qivcol", "qivcol [--dry-run [--into DIR]] [/ | * | # | @]", false};

CommandLine refuse(CommandLine c, const Grammar& g, const std::string& problem) {
    c.problem = problem;
    c.error = std::string(g.program) + ": " + problem + "; usage: " + std::string(g.usage) + " (" +
              std::string(g.program) + " --help tells more)";
    return c;
}

// "--name VALUE" or "--name=VALUE"; false when `arg` is not this option.
bool takeValue(std::span<const std::string> args, std::size_t& i, std::string_view name, std::string& value,
               bool& missing) {
    const std::string& arg = args[i];
    if (arg == name) {
        if (i + 1 >= args.size() || args[i + 1].empty()) {
            missing = true;
            return true;
        }
        value = args[++i];
        return true;
    }
    if (arg.size() > name.size() + 1 && arg.starts_with(name) && arg[name.size()] == '=') {
        value = arg.substr(name.size() + 1);
        return true;
    }
    return false;
}

CommandLine parse(std::span<const std::string> args, const Grammar& g) {
    CommandLine c;
    std::vector<std::string> words;
    bool help = false, version = false, exportTexts = false, config = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        bool missing = false;
        if (arg == "--help" || arg == "-h" || arg == "/?") {
            help = true;
        } else if (arg == "--version") {
            version = true;
        } else if (arg == "--dry-run") {
            c.dryRun = true;
        } else if (takeValue(args, i, "--into", c.intoDir, missing)) {
            if (missing) return refuse(c, g, "--into needs a directory");
        } else if (g.nightOptions && takeValue(args, i, "--log", c.logFile, missing)) {
            if (missing) return refuse(c, g, "--log needs a file");
        } else if (g.nightOptions && arg == "--export-texts") {
            exportTexts = true;
        } else if (g.nightOptions && arg == "--config") {
            config = true;
            if (i + 1 < args.size() && args[i + 1] == "set") {
                c.action = CommandLine::Action::SetConfig;
                c.assignments.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 2, args.end());
                break;
            }
        } else if (arg.starts_with("-")) {
            return refuse(c, g, "unknown option " + arg);
        } else {
            words.push_back(arg);
        }
    }

    if (words.size() > 1) {
        c.parameter = words.front();
        c.problem = "more than one parameter";
        c.error = std::string(g.program) + " takes one parameter; quote it: " + std::string(g.program) + " '*'";
        return c;
    }
    if (!words.empty()) c.parameter = words.front();
    if (!c.intoDir.empty() && !c.dryRun) return refuse(c, g, "--into goes with --dry-run");

    const int actions = help + version + exportTexts + config;
    if (actions > 1) return refuse(c, g, "--help, --version, --export-texts and --config go alone");
    if (actions == 1 && (!words.empty() || c.dryRun || !c.logFile.empty()))
        return refuse(c, g, "--help, --version, --export-texts and --config take no parameter and no other option");
    if (help) c.action = CommandLine::Action::Help;
    if (version) c.action = CommandLine::Action::Version;
    if (exportTexts) c.action = CommandLine::Action::ExportTexts;
    if (config && c.action != CommandLine::Action::SetConfig) c.action = CommandLine::Action::ShowConfig;
    return c;
}

}  // namespace

CommandLine parseQivvarnCommandLine(std::span<const std::string> args) { return parse(args, kQivvarn); }
CommandLine parseQivcolCommandLine(std::span<const std::string> args) { return parse(args, kQivcol); }

std::vector<std::string> argumentsOf(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
}

}  // namespace qiv
