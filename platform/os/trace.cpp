/*
 * Keeps a trace in a file whose path comes from an environment variable. The descriptor is the
 * whole state: while it is -1, line does nothing. openFromEnvironment does not check where the
 * file lies, so a caller asks unfit first.
 */
#include "platform/os/trace.hpp"

#include <cstdlib>
#include <iostream>
#include <unistd.h>

#include "platform/formats/io_error.hpp"
#include "platform/os/outside_files.hpp"

namespace qiv {

TraceFile::~TraceFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::string TraceFile::unfit(const char* variable, const std::string& gameDir) {
    const char* path = std::getenv(variable);
    if (path == nullptr || *path == '\0') return "";
    const std::string why = unfitForLog(path, gameDir);
    if (why.empty()) return "";
    return std::string(variable) + "=" + shownName(path) + " is refused: " + why +
           "; the trace must be a file of its own outside the game directory";
}

void TraceFile::openFromEnvironment(const char* variable) {
    const char* path = std::getenv(variable);
    if (path == nullptr || *path == '\0') return;
    std::string error;
    fd_ = openLogForAppend(path, error);
    if (fd_ < 0) std::cerr << variable << "=" << shownName(path) << " cannot be written: " << error << "; no trace is kept\n";
}

void TraceFile::line(std::string_view text) {
    if (fd_ < 0) return;
    std::string out(text);
    out.push_back('\n');
    // Text and newline go out in one write, so that another writer's line cannot land between
    // them.
    if (::write(fd_, out.data(), out.size()) < 0) {
        // A trace that cannot be written is dropped; it never stops a run.
        ::close(fd_);
        // Later lines are skipped, and the destructor does not close a number that may by then
        // belong to another file.
        fd_ = -1;
    }
}

}  // namespace qiv
