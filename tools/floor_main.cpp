// qivvarn-floor GAME AFTER: the benchmark's floor (tools/night_floor.hpp);
// prints the microseconds it took.
#include <cstdio>
#include <exception>

#include "tools/night_floor.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qivvarn-floor GAME AFTER\n");
        return 64;
    }
    try {
        std::printf("%lld\n", static_cast<long long>(qiv::bench::runFloor(argv[1], argv[2])));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qivvarn-floor: %s\n", e.what());
        return 1;
    }
    return 0;
}
