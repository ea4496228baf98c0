// qivvarn-sample DIR: writes a fresh sample VARN game directory.
#include <iostream>
#include <string>

#include "platform/io_error.hpp"
#include "tools/sample_world.hpp"

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
        std::cout << "Usage: qivvarn-sample DIR\n"
                     "Writes a sample VARN game directory into DIR (created if missing).\n";
        return argc == 2 ? 0 : 64;
    }
    try {
        qiv::makeDirectory(argv[1]);
        qiv::GameDir dir(argv[1]);
        qiv::sample::writeSampleWorld(dir);
    } catch (const qiv::IoError& e) {
        std::cerr << "qivvarn-sample: " << e.report() << '\n';
        return e.code();
    }
    return 0;
}
