#include "platform/outside_files.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/io_error.hpp"

namespace qiv {

namespace {

[[noreturn]] void fail(int err, const std::string& path, const char* operation) {
    throw IoError(dosErrorFromErrno(err, true), path, operation, err);
}

}  // namespace

void syncDirectory(const std::string& dirPath) {
    if (const int dirFd = ::open(dirPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

void replaceFileOutside(const std::string& dirPath, const std::string& name, std::string_view text, DirectorySync sync) {
    const std::string target = dirPath + "/" + name;
    // The temporary file's name begins with a dot, which web servers do not
    // serve, and it lives in the same directory, so the rename is one step.
    std::string temp = dirPath + "/." + name + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) fail(errno, target, "create");
    auto abandon = [&](const char* operation) {
        const int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        fail(err, target, operation);
    };
    // A page is for everybody to read, as a web server needs it.
    if (::fchmod(fd, 0644) != 0) abandon("create");
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            abandon("write");
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) abandon("write");
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        fail(err, target, "close");
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        fail(err, target, "rename");
    }
    // The rename itself reaches the disk with the directory's entries.
    if (sync == DirectorySync::Now) syncDirectory(dirPath);
}

bool appendLineToLog(const std::string& path, std::string_view text, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    const ssize_t n = ::write(fd, text.data(), text.size());
    const int writeErrno = errno;
    const bool closed = ::close(fd) == 0;
    if (n != static_cast<ssize_t>(text.size())) {
        error = n < 0 ? std::strerror(writeErrno) : "the line was cut short";
        return false;
    }
    if (!closed) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}


bool sameDirectory(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace qiv
