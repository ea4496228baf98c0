#include "platform/os/open_beneath.hpp"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/formats/io_error.hpp"

namespace qiv {

namespace {

// openat2 with RESOLVE_BENEATH where the kernel has it (Linux 5.6), else
// openat with O_NOFOLLOW, which refuses every link.
int openInside(int dirFd, const char* name, int flags, std::uint64_t resolve = 0, mode_t mode = 0) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | resolve;
    for (;;) {
        const long fd = ::syscall(SYS_openat2, dirFd, name, &how, sizeof how);
        if (fd >= 0) return static_cast<int>(fd);
        if (errno == EINTR || errno == EAGAIN) continue;
        if (errno != ENOSYS && errno != EPERM) return -1;
        break;  // no openat2 here (or a sandbox that forbids it)
    }
    for (;;) {
        const int fd = ::openat(dirFd, name, flags | O_NOFOLLOW, mode);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

// `knownRegular`: the directory said so, and the look at the opened file is
// left out (the size is then -1, for the first read to tell).
OpenedFile regularFile(int fd, const std::string& name, bool forWriting, const char* operation,
                       bool knownRegular = false) {
    if (fd < 0) {
        // A link that leads out of the directory, or one not followed.
        if (errno == EXDEV || errno == ELOOP) throw IoError(dos::kAccessDenied, name, operation, errno);
        failWithErrno(errno, forWriting, name, operation);
    }
    OpenedFile out{Descriptor(fd), -1};
    if (knownRegular) return out;
    struct stat st {};
    if (::fstat(fd, &st) != 0) failWithErrno(errno, false, name, operation);
    if (!S_ISREG(st.st_mode)) throw IoError(dos::kAccessDenied, name, operation);
    out.size = st.st_size;
    out.device = st.st_dev;
    out.inode = st.st_ino;
    out.links = st.st_nlink;
    out.changed = changeTime(st);
    out.modified = modifyTime(st);
    return out;
}

}  // namespace

OpenedFile openBeneath(int dirFd, const std::string& name, bool forWriting, const char* operation,
                       bool knownRegular) {
    const int flags = (forWriting ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    return regularFile(openInside(dirFd, name.c_str(), flags), name, forWriting, operation, knownRegular);
}

OpenedFile createBeneath(int dirFd, const std::string& name, const char* operation, bool& created) {
    // O_NOFOLLOW as well: with O_CREAT, a dangling link inside the directory
    // would otherwise create the file it names. The file is made with
    // O_EXCL, so that the caller knows whether it is its own to remove; one
    // that is there already is opened as it is, for reading when another
    // user left it (a lock holds on a file read as well).
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    created = false;
    int fd = -1;
    for (int tries = 0; tries < 100; ++tries) {
        fd = openInside(dirFd, name.c_str(), flags | O_RDWR | O_CREAT | O_EXCL, RESOLVE_NO_SYMLINKS, 0644);
        created = fd >= 0;
        if (fd >= 0 || errno != EEXIST) break;
        fd = openInside(dirFd, name.c_str(), flags | O_RDWR, RESOLVE_NO_SYMLINKS);
        if (fd < 0 && errno == EACCES) fd = openInside(dirFd, name.c_str(), flags | O_RDONLY, RESOLVE_NO_SYMLINKS);
        if (fd >= 0 || errno != ENOENT) break;  // ENOENT: the run that had it removed it just now
    }
    try {
        return regularFile(fd, name, true, operation);
    } catch (const IoError&) {
        if (created) ::unlinkat(dirFd, name.c_str(), 0);
        created = false;
        throw;
    }
}

std::string readNamedFileStart(int dirFd, const std::string& name, std::size_t limit) {
    int fd = -1;
    do {
        fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    const OpenedFile opened = regularFile(fd, name, false, "open");
    std::string out(static_cast<std::size_t>(std::min<std::int64_t>(opened.size, static_cast<std::int64_t>(limit))), '\0');
    out.resize(readAt(opened.fd.get(), out.data(), out.size(), 0, name));
    return out;
}

std::vector<ListedName> listNames(int dirFd, const std::string& dirPath) {
    std::vector<ListedName> names;
    const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) failWithErrno(errno, false, dirPath, "list directory");
    const Descriptor dir(fd);
    // The entries straight from the kernel, a buffer at a time.
    alignas(dirent64) char buffer[32 * 1024];
    for (;;) {
        const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failWithErrno(errno, false, dirPath, "list directory");
        if (got == 0) return names;
        for (ssize_t at = 0; at < got;) {
            const auto* e = reinterpret_cast<const dirent64*>(buffer + at);
            at += e->d_reclen;
            const std::string_view n = e->d_name;
            if (n != "." && n != "..")
                names.push_back({std::string(n), e->d_type == DT_REG || e->d_type == DT_LNK || e->d_type == DT_UNKNOWN,
                                 e->d_type == DT_REG});
        }
    }
}

}  // namespace qiv
