// Calls that each wait on the disk, made side by side: cutting files short
// and closing them. A file cut shorter, or the last handle of a deleted file
// closed, gives its blocks back to the file system, and where that discards
// them on the device each such call waits for it; made together through
// io_uring, they wait once. Where the kernel has no io_uring (or refuses a
// call through it), the calls are made one after another.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qiv {

struct FileEnding {
    int file = -1;
    std::int64_t cutTo = -1;  // the length to cut the file to; -1: not cut
    const std::string* name = nullptr;
};

// What failed of a batch: the first failure in the order given.
struct EndingFailure {
    int err = 0;
    const std::string* name = nullptr;
    const char* operation = nullptr;  // "truncate" or "close"
};

// Cuts and closes every file given; every file is closed whatever fails.
// Returns the first failure, if any (err 0: none). With `close` false the
// files are only cut, one after another, and stay open (a caller that closes
// them late: platform/late_close.hpp).
EndingFailure endFiles(const std::vector<FileEnding>& files, bool close = true);

}  // namespace qiv
