// QIVCOL: colours or uncolours the player names in VARN's PLAYER.DAT.
#include <iostream>
#include <optional>
#include <string>

#include "colour/colouring.hpp"
#include "core/banner.hpp"
#include "platform/dir_lock.hpp"
#include "platform/io_error.hpp"

namespace {

// Asking for help or the version counts as success, so both leave with 0.
constexpr int kUsageExit = 0;
constexpr int kClockExit = 64;

void printUsage() {
    std::cout << "Usage: qivcol [/ | * | # | @]\n"
                 "\n"
                 "Run by hand in VARN's directory, never while QIVVARN runs.\n"
                 "  (none)  colour the names of real players (King NPCs included)\n"
                 "  /       remove every colour code from the names\n"
                 "  *       remove the codes, then colour the real players\n"
                 "  #       remove the codes, then colour every record, NPCs included\n"
                 "  @       colour every record, NPCs included\n"
                 "A name that already holds a code is not coloured again; slots marked\n"
                 "\"X\" are skipped.\n"
                 "\n"
                 "Exit codes: 0 done, otherwise the DOS I/O error number (2 PLAYER.DAT not\n"
                 "found, 5 access denied, 100 PLAYER.DAT empty).\n"
                 "QIV_CLOCK=\"YYYY-MM-DD HH:MM:SS.CC\" fixes the clock for a reproducible run.\n";
}

}  // namespace

int main(int argc, char** argv) {
    using namespace qiv;
    // Only the first argument is looked at; further ones are ignored without a message.
    const std::string parameter = argc > 1 ? argv[1] : "";
    // Answered before the clock, the lock or PLAYER.DAT is touched. The comparison takes the whole
    // parameter, so a bare "/" goes on as the strip command.
    if (parameter == "--help" || parameter == "-h" || parameter == "/?") {
        printUsage();
        return kUsageExit;
    }
    if (parameter == "--version") {
        std::cout << "qivcol (QIV COL) 2\n";
        return kUsageExit;
    }

    // Stands outside the try block so that the handlers can still flush it and reset its colour.
    Console console = Console::forStandardOutput();
    int code = 0;
    try {
        // Comes before the lock and the banner, so a malformed QIV_CLOCK ends the run with the
        // screen and the roster untouched.
        const Clock clock = Clock::fromEnvironment();
        GameDir dir(".");
        // Lives until the try block ends, by return or by exception, and so spans the whole of
        // runQivcol. In a narrower scope it would be given up while the roster is still being
        // rewritten.
        const std::optional<DirectoryLock> lock = DirectoryLock::acquire(dir);
        if (!lock) {
            std::cerr << "qivcol: another QIVVARN or QIVCOL run is using this game directory (" << kLockFile
                      << "); try again when it has finished\n";
            return kLockedExit;
        }
        Rng rng;
        // Must precede runQivcol, or its first draws would be absent from the trace.
        rng.traceFromEnvironment();
        printBanner(console);
        code = runQivcol(dir, console, clock, rng, parameter);
    } catch (const ClockFormatError& e) {
        console.flush();
        std::cerr << "qivcol: " << e.what() << '\n';
        return kClockExit;
    } catch (const IoError& e) {
        // The colour and the pending text go out before the message, so that the two streams
        // appear in order.
        console.setColour(7);
        console.flush();
        std::cerr << "qivcol: " << e.report() << '\n';
        return e.code();
    }
    // The DOS screen gave the prompt its own colour back; a terminal keeps
    // the last one, so hand it back in light grey.
    console.setColour(7);
    console.flush();
    return code;
}
