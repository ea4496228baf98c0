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

OpenedFile openBeneath(int dirFd, const std::string& name, bool forWriting, const char* operation);

// The names in the directory, each with whether it may be a regular file
// (false for directories, FIFOs, sockets and devices).
std::vector<std::pair<std::string, bool>> listNames(int dirFd, const std::string& dirPath);

}  // namespace qiv
