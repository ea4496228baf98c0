// Shared test support: a fresh game directory per test, a run state wired
// to a captured plain console, and running the built programs.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/run_state.hpp"
#include "platform/store/files.hpp"
#include "tests/support/expectations.hpp"
#include "tools/sample_world.hpp"

namespace qiv::test {

// 2026-12-22 03:15:42.17, which seeds the generator with 705757967.
LocalDateTime defaultTime();

class TempGameDir {
public:
    TempGameDir();
    ~TempGameDir();
    TempGameDir(const TempGameDir&) = delete;
    TempGameDir& operator=(const TempGameDir&) = delete;

    const std::string& path() const { return path_; }
    GameDir& dir() { return *dir_; }
    bool exists(std::string_view name) const { return dir_->exists(name); }
    std::string read(std::string_view name) const { return readWholeFile(*dir_, name); }
    std::vector<std::string> lines(std::string_view name) const { return sample::readLines(*dir_, name); }
    std::vector<PlayerRecord> roster() const { return sample::readRoster(*dir_); }

private:
    std::string path_;
    std::unique_ptr<GameDir> dir_;
};

// A run state in a fresh directory, with the console captured in plain mode.
struct Harness {
    Harness();

    // The captured console, split into lines.
    std::vector<std::string> consoleLines() const;
    // Opens PLAYER.DAT as the schedule does.
    void openRoster() { state.roster.open(temp.dir()); }

    TempGameDir temp;
    std::ostringstream out;
    Console console;
    RunState state;
};

struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a program in `cwd` with extra environment variables, stdout and stderr
// captured (so the program sees no terminal).
ProcessResult runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                         const std::vector<std::pair<std::string, std::string>>& env = {});

// The built programs.
std::string qivvarnPath();
std::string qivcolPath();
std::string samplePath();

}  // namespace qiv::test
