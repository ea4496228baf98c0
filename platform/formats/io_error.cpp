#include "platform/formats/io_error.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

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
    case dos::kWriteDeviceFault: return "device write fault";
    case dos::kReadFault: return "device read fault";
    case dos::kDeviceFault: return "hardware failure";
    default: return "I/O failure";
    }
}

// The one table from the system's error numbers to the DOS ones.
int dosErrorFromErrno(int err, bool writing) {
    switch (err) {
    case ENOENT: return dos::kFileNotFound;
    case ENOTDIR: return dos::kPathNotFound;
    case EMFILE:
    case ENFILE: return dos::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case ELOOP:    // a link where none is followed
    case EISDIR:   // a directory where a file is expected
    case ENXIO:    // a FIFO without a writer, a socket or a device opened as a file
    case ETXTBSY: return dos::kAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return dos::kWriteFault;
    case EBADF: return dos::kFileNotOpen;
    case EIO: return writing ? dos::kWriteDeviceFault : dos::kReadFault;
    default: return dos::kDeviceFault;
    }
}

std::string shownName(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 0x20 && byte != 0x7f) {
            out += ch;
            continue;
        }
        switch (ch) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            out += hex;
        }
        }
    }
    return out;
}

namespace {

// "file not found", or "device read fault: Input/output error" where the
// system's own words tell more than the DOS number does. Absence needs no
// more words than the DOS ones.
std::string meaningWithCause(int code, int systemError) {
    std::string out = dosErrorMeaning(code);
    // A link refused by the open: the system's words ("Invalid cross-device
    // link") would send the sysop looking for a second disk.
    if (code == dos::kAccessDenied && (systemError == EXDEV || systemError == ELOOP))
        return out + ": a symbolic link, not followed";
    if (code == dos::kAccessDenied && systemError == EMLINK) return out + ": a file with a second name (a hard link)";
    if (systemError != 0 && systemError != ENOENT && systemError != ENOTDIR) {
        const char* words = std::strerror(systemError);
        if (words != nullptr && *words != '\0') out += std::string(": ") + words;
    }
    return out;
}

}  // namespace

IoError::IoError(int code, std::string file, std::string operation, int systemError)
    : std::runtime_error("I/O error " + std::to_string(code) + " (" + meaningWithCause(code, systemError) +
                         "): " + shownName(operation) + " " + shownName(file)),
      code_(code), systemError_(systemError), file_(std::move(file)), operation_(std::move(operation)) {}

std::string IoError::report() const { return what(); }

}  // namespace qiv
