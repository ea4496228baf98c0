// QIVVIEW: shows VARN's files to the sysop; it never writes into the game
// directory.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/formats/exit_codes.hpp"
#include "platform/os/console.hpp"
#include "platform/os/run_guard.hpp"
#include "programs/qivview.hpp"

namespace {

// A signal that ends the viewer while it writes colour hands the terminal
// back first, then ends it as the signal would.
extern "C" void resetAndStop(int signal) {
    static const char kReset[] = "\x1b[0m";
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, kReset, sizeof kReset - 1);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void resetOnSignals() {
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(s, resetAndStop);
}

}  // namespace

int main(int argc, char** argv) {
    // What is short of memory before anything is caught says so in its own name.
    qiv::setProgramName("qivview", "a site is left as it was");
    // A file size limit fails the write that meets it (101), and the pages
    // staged so far are removed, instead of the signal ending it half way.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        qiv::escapeControlsOnStandardError();
        const std::vector<std::string> args(argv + 1, argv + argc);
        const bool terminal = qiv::Console::forStandardOutput().mode() == qiv::Console::Mode::Terminal;
        const char* noColour = std::getenv("NO_COLOR");
        const bool colour = noColour == nullptr || *noColour == '\0';
        return qiv::view::runQivview(args, terminal, colour, resetOnSignals);
    } catch (const std::bad_alloc&) {
        // Caught, the staged pages are removed on the way out.
        std::cerr << "qivview: out of memory (heap overflow); a site is left as it was\n";
        return qiv::exit_code::kOutOfMemory;
    }
}
