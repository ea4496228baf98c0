#include "platform/outside_files.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/descriptor.hpp"
#include "platform/files.hpp"
#include "platform/io_error.hpp"
#include "platform/open_beneath.hpp"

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

namespace {

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The directory part of `path` ("." for a bare name) and its last name.
std::pair<std::string, std::string> splitPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Whether the directory open as `fd` (which this closes) is `dirFd`'s or
// lies beneath it: its parents are walked up to the root.
bool walksUpTo(int fd, int dirFd) {
    struct stat target {};
    if (::fstat(dirFd, &target) != 0) {
        ::close(fd);
        return false;
    }
    struct stat here {};
    for (int depth = 0; fd >= 0 && depth < 4096 && ::fstat(fd, &here) == 0; ++depth) {
        if (sameFile(here, target)) {
            ::close(fd);
            return true;
        }
        const int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = parent;
        struct stat up {};
        if (fd >= 0 && ::fstat(fd, &up) == 0 && sameFile(up, here)) break;  // the root
    }
    if (fd >= 0) ::close(fd);
    return false;
}

}  // namespace

bool liesWithin(const std::string& path, const std::string& dirPath) {
    const int dirFd = ::open(dirPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return false;
    const Descriptor game(dirFd);
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) return walksUpTo(fd, dirFd);
    if (errno != ENOENT) return false;
    // A path not made yet counts by the nearest directory above it that
    // exists, its links resolved and a ".." after a missing name read as
    // written ("./sub/.." is the directory itself).
    std::string at;
    try {
        at = resolvedPath(path);
    } catch (const IoError&) {
        return false;
    }
    for (;; at = splitPath(at).first) {
        const int nearest = ::open(at.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (nearest >= 0) return walksUpTo(nearest, dirFd);
        if (errno != ENOENT || at == "/") return false;
    }
}

std::string unfitForLog(const std::string& path, const std::string& gameDir) {
    const int gameDirFd = ::open(gameDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (gameDirFd < 0) return "";  // no game directory: the run itself says so
    const Descriptor game(gameDirFd);
    const auto [dirPath, name] = splitPath(path);
    if (name.empty() || name == "." || name == "..") return "a directory, not a file";
    const int dirFd = ::open(dirPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return std::string("its directory cannot be opened: ") + std::strerror(errno);
    struct stat st {};
    const bool exists = ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    const int err = errno;
    if (walksUpTo(dirFd, gameDirFd)) return "it lies in the game directory";
    if (!exists) return err == ENOENT ? "" : std::strerror(err);
    if (S_ISLNK(st.st_mode)) return "a symbolic link, not followed";
    if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? "a directory, not a file" : "not a regular file";
    if (st.st_nlink > 1) {
        // A hard link of a game file elsewhere: the same file by another name.
        try {
            for (const ListedName& n : listNames(gameDirFd, "."))  {
                struct stat game {};
                if (::fstatat(gameDirFd, n.name.c_str(), &game, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(game, st))
                    return "a hard link of " + n.name + " of the game directory";
            }
        } catch (const IoError& e) {
            return e.report();
        }
    }
    return "";
}

int openLogForAppend(const std::string& path, std::string& error) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = errno == ELOOP ? "a symbolic link, not followed" : std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "not a regular file";
        ::close(fd);
        return -1;
    }
    return fd;
}

bool appendLineToLog(int fd, std::string_view text, std::string& error) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n != static_cast<ssize_t>(text.size())) {
        error = n < 0 ? std::strerror(errno) : "the line was cut short";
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
