/*
 * Positioned reads and writes loop from the caller's offset, leaving the descriptor's own file
 * position unused, and a failed call ends in failWithErrno, which puts both the DOS number and the
 * errno into the IoError.
 */
#include "platform/os/descriptor.hpp"

#include <cerrno>
#include <unistd.h>

#include "platform/formats/io_error.hpp"

namespace qiv {

void Descriptor::reset() {
    if (fd_ >= 0) ::close(fd_);  // every descriptor here is read or flushed before it is closed
    // With -1 here, a second reset or the destructor cannot close a number the system has since
    // reused.
    fd_ = -1;
}

void failWithErrno(int err, bool writing, const std::string& name, const char* operation) {
    throw IoError(dosErrorFromErrno(err, writing), name, operation, err);
}

std::size_t readAt(int fd, void* out, std::size_t size, std::int64_t offset, const std::string& name, bool shortIsEnd) {
    auto* data = static_cast<char*>(out);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, data + got, size - got, static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
        if (n < 0) {
            if (errno == EINTR) continue;
            failWithErrno(errno, false, name, "read");
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
        // With 4096 bytes asked for and 100 left, this returns 100 after one call.
        if (shortIsEnd) break;
    }
    return got;
}

void writeAt(int fd, const void* bytes, std::size_t size, std::int64_t offset, const std::string& name) {
    const auto* data = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            failWithErrno(errno, true, name, "write");
        }
        // A zero result sets no errno, and going on could loop forever.
        if (n == 0) throw IoError(dos::kWriteFault, name, "write");
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
}

}  // namespace qiv
