// Opening a game file without leaving the game directory: a name that is a
// symbolic link leading out of it, or anything but a regular file (a
// directory, a FIFO, a socket, a device), is refused as access denied, and
// nothing is opened in a way that could wait (a FIFO never hangs the run).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/descriptor.hpp"

namespace qiv {

struct OpenedFile {
    Descriptor fd;
    std::int64_t size = 0;
    // The file's identity, when it was looked at (size >= 0).
    dev_t device = 0;
    ino_t inode = 0;
    nlink_t links = 1;
    std::int64_t changed = 0;   // the last change of its bytes or inode (changeTime)
    std::int64_t modified = 0;  // the last change of its bytes (modifyTime)
};

// A file's last change of its bytes or inode, in nanoseconds: what no
// program can set back.
inline std::int64_t changeTime(const struct stat& st) {
    return std::int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec;
}
// The last change of its bytes, in nanoseconds, which a program may set.
inline std::int64_t modifyTime(const struct stat& st) {
    return std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// `size` is -1 when `knownRegular` (the directory said the name is a regular
// file): then the look at the opened file is left out, and its first read
// tells its size.
OpenedFile openBeneath(int dirFd, const std::string& name, bool forWriting, const char* operation,
                       bool knownRegular = false);

// Opens the file `name` of the directory for reading and writing, creating
// it when there is none (then `created`); a symbolic link under the name is
// never followed, wherever it leads, and anything but a regular file is
// refused (5). A file it created is removed again when it fails.
OpenedFile createBeneath(int dirFd, const std::string& name, const char* operation, bool& created);

// The first `limit` bytes of a file that the sysop names (all of it when it
// is shorter): the name may be a link leading anywhere, but what it names
// must be a regular file (else 5), and the open never waits (a FIFO does not
// hang the run).
std::string readNamedFileStart(int dirFd, const std::string& name, std::size_t limit);

// A name in the directory, with what the directory says it is.
struct ListedName {
    std::string name;
    bool mayBeFile;  // false for directories, FIFOs, sockets and devices
    bool isFile;     // a regular file for certain (not a link, not unknown)
};
std::vector<ListedName> listNames(int dirFd, const std::string& dirPath);

}  // namespace qiv
