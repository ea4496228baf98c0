#include "platform/outside_files.hpp"

#include <algorithm>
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

StagedFile stageFileOutside(const std::string& dirPath, const std::string& name, std::string_view text) {
    StagedFile f{dirPath, dirPath + "/." + name + ".XXXXXX", dirPath + "/" + name};
    const int fd = ::mkstemp(f.temp.data());
    if (fd < 0) fail(errno, f.target, "create");
    auto abandon = [&](const char* operation) {
        const int err = errno;
        ::close(fd);
        ::unlink(f.temp.c_str());
        fail(err, f.target, operation);
    };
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
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(f.temp.c_str());
        fail(err, f.target, "close");
    }
    return f;
}

void discardStagedFiles(const std::vector<StagedFile>& files) {
    for (const StagedFile& f : files) ::unlink(f.temp.c_str());
}

void placeStagedFiles(const std::vector<StagedFile>& files) {
    std::size_t placed = 0;
    try {
        // Flushed together: the first flush takes the others' data with it.
        for (const StagedFile& f : files) {
            const int fd = ::open(f.temp.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) fail(errno, f.target, "write");
            const bool flushed = ::fsync(fd) == 0;
            const int err = errno;
            ::close(fd);
            if (!flushed) fail(err, f.target, "write");
        }
        for (; placed < files.size(); ++placed)
            if (::rename(files[placed].temp.c_str(), files[placed].target.c_str()) != 0)
                fail(errno, files[placed].target, "rename");
    } catch (const IoError&) {
        discardStagedFiles(std::vector<StagedFile>(files.begin() + static_cast<std::ptrdiff_t>(placed), files.end()));
        throw;
    }
    // The renames reach the disk with the directories' entries.
    std::vector<std::string> dirs;
    for (const StagedFile& f : files)
        if (std::find(dirs.begin(), dirs.end(), f.dir) == dirs.end()) dirs.push_back(f.dir);
    for (const std::string& dir : dirs)
        if (const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
            ::fsync(dirFd);
            ::close(dirFd);
        }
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



}  // namespace qiv
