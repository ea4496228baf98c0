// QIVVIEW: shows VARN's files to the sysop; it never writes a file.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "platform/console.hpp"
#include "viewer/view.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const bool terminal = qiv::Console::forStandardOutput().mode() == qiv::Console::Mode::Terminal;
    const char* noColour = std::getenv("NO_COLOR");
    const bool colour = noColour == nullptr || *noColour == '\0';
    return qiv::view::qivviewMain(args, std::cout, std::cerr, terminal, colour);
}
