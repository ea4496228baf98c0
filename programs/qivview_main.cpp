// QIVVIEW: shows VARN's files to the sysop; it never writes into the game
// directory.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/os/console.hpp"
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
    qiv::escapeControlsOnStandardError();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const bool terminal = qiv::Console::forStandardOutput().mode() == qiv::Console::Mode::Terminal;
    const char* noColour = std::getenv("NO_COLOR");
    const bool colour = noColour == nullptr || *noColour == '\0';
    return qiv::view::runQivview(args, terminal, colour, resetOnSignals);
}
