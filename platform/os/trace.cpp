#include "platform/os/trace.hpp"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>



namespace qiv {

TraceFile::~TraceFile() {
    if (fd_ >= 0) ::close(fd_);
}

void TraceFile::openFromEnvironment(const char* variable) {
    const char* path = std::getenv(variable);
    if (path == nullptr || *path == '\0') return;
    fd_ = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

void TraceFile::line(std::string_view text) {
    if (fd_ < 0) return;
    std::string out(text);
    out.push_back('\n');
    if (::write(fd_, out.data(), out.size()) < 0) {
        // A trace that cannot be written is dropped; it never stops a run.
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace qiv
