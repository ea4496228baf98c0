// qivvarn-floor [--undoable] GAME AFTER: the benchmark's floor
// (tools/night_floor.hpp); prints the microseconds it took.
#include <cstdio>
#include <cstring>
#include <exception>

#include "tools/night_floor.hpp"

// The option counts only as the first of exactly three arguments, and the two paths are taken from
// the end of argv, so they are found alike with or without it. Any other count exits with 64.
int main(int argc, char** argv) {
    const bool undoable = argc == 4 && std::strcmp(argv[1], "--undoable") == 0;
    if (argc != 3 && !undoable) {
        std::fprintf(stderr, "usage: qivvarn-floor [--undoable] GAME AFTER\n");
        return 64;
    }
    try {
        std::printf("%lld\n", static_cast<long long>(qiv::bench::runFloor(argv[argc - 2], argv[argc - 1], undoable)));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qivvarn-floor: %s\n", e.what());
        return 1;
    }
    return 0;
}
