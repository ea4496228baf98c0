/*
 * Gives system errors the DOS numbers and words that the program reports. dosErrorFromErrno picks
 * the number for an errno value, and IoError joins a number, its meaning, the operation and the
 * file into the message that report() returns. Both lookups have a default, so an unlisted value
 * still gets an answer.
 */
#include "platform/io_error.hpp"

#include <cerrno>

namespace qiv {

std::string dosErrorMeaning(int code) {
    switch (code) {
    case dos::kFileNotFound: return "file not found";
    case dos::kPathNotFound: return "path not found";
    case dos::kTooManyOpenFiles: return "too many open files";
    case dos::kAccessDenied: return "access denied";
    case dos::kReadPastEnd: return "read past end of file";
    case dos::kWriteFault: return "disk write error";
    case dos::kFileNotOpen: return "file not open";
    case dos::kInvalidNumber: return "invalid numeric format";
    default: return "I/O failure";
    }
}

int dosErrorFromErrno(int err, bool writing) {
    switch (err) {
    case ENOENT: return dos::kFileNotFound;
    case ENOTDIR: return dos::kPathNotFound;
    case EMFILE:
    case ENFILE: return dos::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return dos::kAccessDenied;
    case EBADF: return dos::kFileNotOpen;
    // The direction decides here: ENOSPC while writing gives kWriteFault.
    default: return writing ? dos::kWriteFault : dos::kReadPastEnd;
    }
}

// The base is built first, so the message reads both strings before they are moved into the
// members.
IoError::IoError(int code, std::string file, std::string operation, int systemError)
    : std::runtime_error("I/O error " + std::to_string(code) + " (" + dosErrorMeaning(code) + "): " + operation +
                         " " + file),
      code_(code), systemError_(systemError), file_(std::move(file)), operation_(std::move(operation)) {}

std::string IoError::report() const { return what(); }

}  // namespace qiv
