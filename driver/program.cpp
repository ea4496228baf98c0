#include "driver/program.hpp"

#include <iostream>
#include <string>
#include <string_view>

#include "core/banner.hpp"
#include "driver/driver.hpp"
#include "platform/io_error.hpp"

namespace qiv {

namespace {

constexpr int kUsageExit = 0;
constexpr int kClockExit = 64;

void printUsage() {
    std::cout << "Usage: qivvarn [* | / | !]\n"
                 "\n"
                 "Run once a night from VARN's directory, after VARN's own maintenance.\n"
                 "  (none)  the normal night: mail, new NPCs, the NPCs' deeds\n"
                 "  *       delete every NPC and create 25 new ones, then stop\n"
                 "  /       delete every NPC, then stop\n"
                 "  !       clean-up: remove mail of free slots and re-equip every NPC\n"
                 "\n"
                 "Exit codes: 0 done (or VARN's day counter unchanged), 1 PLAYER.DAT not\n"
                 "found, 2 already run today, otherwise the DOS I/O error number.\n"
                 "QIV_CLOCK=\"YYYY-MM-DD HH:MM:SS.CC\" fixes the clock for a reproducible run.\n";
}

}  // namespace

int qivvarnMain(int argc, char** argv) {
    const std::string parameter = argc > 1 ? argv[1] : "";
    if (parameter == "--help" || parameter == "-h" || parameter == "/?") {
        printUsage();
        return kUsageExit;
    }
    if (parameter == "--version") {
        std::cout << "qivvarn (QIV VARN) " << kProgramVersion << '\n';
        return kUsageExit;
    }

    Console console = Console::forStandardOutput();
    int code = 0;
    try {
        Clock clock = Clock::fromEnvironment();
        GameDir dir(".");
        RunState state(dir, console, clock, Texts::builtIn());
        state.mode = parseRunMode(parameter);
        state.rng.traceFromEnvironment();
        printBanner(console);
        code = runNightly(state);
    } catch (const ClockFormatError& e) {
        console.flush();
        std::cerr << "qivvarn: " << e.what() << '\n';
        return kClockExit;
    } catch (const IoError& e) {
        console.restartLine();
        console.setColour(7);
        console.flush();
        std::cerr << "qivvarn: " << e.report() << '\n';
        return e.code();
    }
    console.flush();
    return code;
}

}  // namespace qiv
