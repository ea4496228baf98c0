#include "platform/os/outside_files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/descriptor.hpp"
#include "platform/store/files.hpp"
#include "platform/formats/io_error.hpp"
#include "platform/os/open_beneath.hpp"

namespace qiv {

namespace {

[[noreturn]] void fail(int err, const std::string& path, const char* operation) {
    throw IoError(dosErrorFromErrno(err, true), path, operation, err);
}

}  // namespace

// The temporary file's name: a dot, the target's name, a dot and the six
// characters mkstemp puts in place of "XXXXXX".
constexpr std::string_view kStagedSuffix = ".XXXXXX";

bool isStagedFileName(std::string_view name) {
    const std::size_t n = name.size();
    if (n <= 1 + kStagedSuffix.size() + 1 || name[0] != '.' || name[n - kStagedSuffix.size()] != '.') return false;
    return std::all_of(name.end() - 6, name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

std::pair<std::string, std::string> splitPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

StagedFile stageFileOutside(const std::string& dirPath, const std::string& name, std::string_view text) {
    StagedFile f{dirPath, dirPath + "/." + name + std::string(kStagedSuffix), dirPath + "/" + name};
    const int fd = ::mkstemp(f.temp.data());
    if (fd < 0) fail(errno, f.target, "create");
    auto abandon = [&](const char* operation) {
        const int err = errno;
        ::close(fd);
        ::unlink(f.temp.c_str());
        fail(err, f.target, operation);
    };
    // A page replaced keeps its mode; a new one gets what the umask leaves
    // of a file for all to read and write, as any file made would.
    struct stat was {};
    mode_t mode = 0666;
    if (::lstat(f.target.c_str(), &was) == 0 && S_ISREG(was.st_mode)) {
        mode = was.st_mode & 07777;
    } else {
        mode &= ~currentUmask();
    }
    if (::fchmod(fd, mode) != 0) abandon("create");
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

namespace {

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }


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
    // Names that do not exist yet ("sub/.." with no sub) are read as written:
    // the nearest directory that exists decides.
    std::string at;
    try {
        at = resolvedPath(path);
    } catch (const IoError&) {
        return false;
    }
    for (;;) {
        const int fd = ::open(at.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) return walksUpTo(fd, dirFd);
        if ((errno != ENOENT && errno != ENOTDIR) || at == "/") return false;
        at = splitPath(at).first;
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
    constexpr int kFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = -1;
    bool created = false;
    do {
        fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
        created = fd >= 0;
        if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), kFlags);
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
    // A log root makes in another user's folder is that user's, so that the
    // BBS user's later runs can add to it, as to the game's files.
    struct stat folder {};
    if (created && ::geteuid() == 0 && ::stat(splitPath(path).first.c_str(), &folder) == 0 && folder.st_uid != 0 &&
        ::fchown(fd, folder.st_uid, folder.st_gid) != 0) {
        // The log stays root's; a later run as the BBS user says it cannot write it.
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


}  // namespace qiv
