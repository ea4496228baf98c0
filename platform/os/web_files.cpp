/*
 * Looks at, reads, makes and removes files and directories by path, and turns file times into
 * text. Failed system calls mostly leave as an IoError that carries the path, the operation and
 * the errno. Two outcomes are answers instead of errors: a missing name, when asked for its kind
 * or removed, and a directory that is already locked.
 */
#include "platform/os/web_files.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/formats/io_error.hpp"

namespace qiv {

namespace {

[[noreturn]] void fail(int err, const std::string& path, const char* operation, bool writing) {
    throw IoError(dosErrorFromErrno(err, writing), path, operation, err);
}

// A descriptor closed where it was opened.
struct Fd {
    // Closes on every way out, also when fail throws in the middle of a read.
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

std::string readUpTo(const std::string& path, std::size_t limit) {
    // O_NONBLOCK keeps the open from hanging on a FIFO. The type is then checked on the open
    // descriptor, so it is that of the very file the bytes come from.
    const Fd f{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    if (f.fd < 0) fail(errno, path, "open", false);
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) fail(errno, path, "open", false);
    if (!S_ISREG(st.st_mode)) fail(EISDIR, path, "open", false);
    std::string bytes;
    char buffer[65536];
    while (bytes.size() < limit) {
        // Never asks for more than is left: a limit of 100000 allows 65536 bytes at first, then at
        // most 34464. A shorter file just gives fewer bytes.
        const ssize_t n = ::read(f.fd, buffer, std::min(sizeof buffer, limit - bytes.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(errno, path, "read", false);
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

}  // namespace

EntryKind entryKind(const std::string& path) {
    struct stat st {};
    // lstat looks at the link itself, so even a link to a directory is Other.
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return EntryKind::Missing;
        fail(errno, path, "open", false);
    }
    if (S_ISREG(st.st_mode)) return EntryKind::File;
    if (S_ISDIR(st.st_mode)) return EntryKind::Directory;
    return EntryKind::Other;
}

void makeDirectoryOutside(const std::string& path) {
    // A missing parent is a directory of the path that does not exist.
    if (::mkdir(path.c_str(), 0777) != 0) fail(errno == ENOENT ? ENOTDIR : errno, path, "create", true);
}

std::string readStartOutside(const std::string& path, std::size_t limit) { return readUpTo(path, limit); }

std::string readWholeOutside(const std::string& path) { return readUpTo(path, SIZE_MAX); }

Descriptor holdDirectoryOutside(const std::string& path) {
    Descriptor dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.isOpen()) failWithErrno(errno, false, path, "open");
    // The lock belongs to the open directory and goes when its descriptor is closed, also when the
    // process dies, so no stale lock can stay behind.
    while (::flock(dir.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return Descriptor();
        if (errno != EINTR) failWithErrno(errno, false, path, "lock");
    }
    return dir;
}

void removeFileOutside(const std::string& path) {
    // A file already gone counts as removed.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) fail(errno, path, "delete", true);
}

std::vector<std::string> namesIn(const std::string& dirPath) {
    DIR* dir = ::opendir(dirPath.c_str());
    if (dir == nullptr) fail(errno, dirPath, "open", false);
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    // readdir promises no order; sorting gives the same list for the same names.
    std::sort(names.begin(), names.end());
    return names;
}

LocalDateTime modifiedAt(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) fail(errno, path, "open", false);
    std::tm tm {};
    const std::time_t when = st.st_mtime;
    ::localtime_r(&when, &tm);
    return LocalDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0};
}

std::string rfc3339(const LocalDateTime& t) {
    std::tm tm {};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    // Lets mktime work out whether summer time held at that date, which decides the offset. If
    // mktime fails, the offset stays 0 and is written as +00:00.
    tm.tm_isdst = -1;
    long offset = 0;
    if (::mktime(&tm) != static_cast<std::time_t>(-1)) offset = tm.tm_gmtoff;
    const char sign = offset < 0 ? '-' : '+';
    // The sign is taken off first, so that hours and minutes divide as positive numbers: -12600
    // seconds gives '-', 3 and 210 % 60 = 30, written "-03:30".
    offset = offset < 0 ? -offset : offset;
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, sign, offset / 3600, offset / 60 % 60);
    return text;
}

}  // namespace qiv
