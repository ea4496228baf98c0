// The one failure type of the system: a file operation that failed, with the
// DOS I/O error number the game's own tools would have reported for it.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/formats/exit_codes.hpp"

namespace qiv {

// Short English meaning of a DOS I/O error number ("file not found").
std::string dosErrorMeaning(int code);

// Maps an errno value of a failed open, read, write, rename or delete to the
// DOS number: ENOENT 2; ENOTDIR 3; EMFILE, ENFILE 4; EACCES, EPERM, EROFS,
// ELOOP, EISDIR, ENXIO, ETXTBSY 5; ENOSPC, EDQUOT, EFBIG 101; EBADF 103; EIO
// 160 on a write (`writing`) and 161 otherwise; any other 162.
int dosErrorFromErrno(int err, bool writing);

// A name or path as a report shows it: control characters escaped ("\n",
// "\x1b"), so that the report stays one line and sends nothing to the
// terminal.
std::string shownName(std::string_view text);

class IoError : public std::runtime_error {
public:
    // `systemError` is the errno behind the failure, 0 when there is none.
    IoError(int code, std::string file, std::string operation, int systemError = 0);

    int code() const { return code_; }
    int systemError() const { return systemError_; }
    const std::string& file() const { return file_; }
    const std::string& operation() const { return operation_; }

    // The one-line report: "I/O error 2 (file not found): open PLAYER.DAT",
    // with the system's words for the errno where they tell more:
    // "I/O error 161 (device read fault: Input/output error): open TIME.DAT".
    std::string report() const;

private:
    int code_;
    int systemError_;
    std::string file_;
    std::string operation_;
};

}  // namespace qiv
