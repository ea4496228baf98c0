// Opening a game file without leaving the game directory: a name that is a
// symbolic link leading out of it, or anything but a regular file (a
// directory, a FIFO, a socket, a device), is refused as access denied, and
// nothing is opened in a way that could wait (a FIFO never hangs the run).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/descriptor.hpp"

namespace qiv {

struct OpenedFile {
    Descriptor fd;
    std::int64_t size = 0;
};

// `size` is -1 when `knownRegular` (the directory said the name is a regular
// file): then the look at the opened file is left out, and its first read
// tells its size.
OpenedFile openBeneath(int dirFd, const std::string& name, bool forWriting, const char* operation,
                       bool knownRegular = false);

// A name in the directory, with what the directory says it is.
struct ListedName {
    std::string name;
    bool mayBeFile;  // false for directories, FIFOs, sockets and devices
    bool isFile;     // a regular file for certain (not a link, not unknown)
};
std::vector<ListedName> listNames(int dirFd, const std::string& dirPath);

}  // namespace qiv
