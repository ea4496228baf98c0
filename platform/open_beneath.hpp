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

// The names in the directory, each with whether it may be a regular file
// (false for directories, FIFOs, sockets and devices).
std::vector<std::pair<std::string, bool>> listNames(int dirFd, const std::string& dirPath);

}  // namespace qiv
