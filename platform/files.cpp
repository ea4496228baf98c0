#include "platform/files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fault_injection.hpp"
#include "platform/io_error.hpp"

namespace qiv {

namespace {

constexpr char kCtrlZ = 26;

[[noreturn]] void fail(int err, bool writing, const std::string& name, const char* operation) {
    throw IoError(dosErrorFromErrno(err, writing), name, operation);
}

void writeAll(int fd, const char* data, std::size_t size, const std::string& name) {
    fault::checkpoint(name, "write");
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno, true, name, "write");
        }
        if (n == 0) throw IoError(dos::kWriteFault, name, "write");
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void pwriteAll(int fd, const std::uint8_t* data, std::size_t size, off_t offset, const std::string& name) {
    fault::checkpoint(name, "write");
    while (size > 0) {
        ssize_t n = ::pwrite(fd, data, size, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno, true, name, "write");
        }
        if (n == 0) throw IoError(dos::kWriteFault, name, "write");
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
}

// Reads everything from fd starting at its current offset.
std::string slurp(int fd, const std::string& name) {
    fault::checkpoint(name, "read");
    std::string out;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno, false, name, "read");
        }
        if (n == 0) break;
        out.append(chunk, static_cast<std::size_t>(n));
    }
    return out;
}

int openAt(const GameDir& dir, const std::string& name, int flags, const char* operation) {
    fault::checkpoint(name, operation);
    int fd = ::openat(dir.fd(), name.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) fail(errno, (flags & O_CREAT) != 0, name, operation);
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw IoError(dos::kAccessDenied, name, operation);
    }
    return fd;
}

}  // namespace

// ---------------------------------------------------------------- GameDir

GameDir::GameDir(const std::string& path) : path_(path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) fail(errno == ENOENT ? ENOTDIR : errno, false, path, "open directory");
}

GameDir::~GameDir() {
    if (fd_ >= 0) ::close(fd_);
}

bool GameDir::exists(std::string_view name) const {
    struct stat st {};
    std::string n(name);
    return ::fstatat(fd_, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::int64_t GameDir::sizeOf(std::string_view name) const {
    struct stat st {};
    std::string n(name);
    if (::fstatat(fd_, n.c_str(), &st, 0) != 0) return 0;
    return st.st_size;
}

void GameDir::remove(std::string_view name) const {
    std::string n(name);
    fault::checkpoint(n, "delete");
    if (::unlinkat(fd_, n.c_str(), 0) != 0) fail(errno, false, n, "delete");
}

void GameDir::rename(std::string_view from, std::string_view to) const {
    std::string f(from), t(to);
    fault::checkpoint(f, "rename");
    if (::renameat(fd_, f.c_str(), fd_, t.c_str()) != 0) fail(errno, false, f, "rename");
}

std::int64_t GameDir::knownCleanLength(const std::string& name, std::uint64_t device, std::uint64_t inode) const {
    auto it = cleanText_.find(name);
    if (it == cleanText_.end() || it->second.device != device || it->second.inode != inode) return 0;
    return it->second.length;
}

void GameDir::noteCleanLength(const std::string& name, std::uint64_t device, std::uint64_t inode,
                              std::int64_t length) const {
    cleanText_[name] = CleanExtent{device, inode, length};
}

void GameDir::forgetCleanLength(const std::string& name) const { cleanText_.erase(name); }

void GameDir::syncEntries() const {
    ::fsync(fd_);  // best effort: some file systems refuse fsync on directories
}

// ------------------------------------------------------------- RecordFile

RecordFile::RecordFile(const GameDir& dir, std::string name, std::size_t recordSize, Mode mode) {
    open(dir, std::move(name), recordSize, mode);
}

RecordFile::~RecordFile() {
    if (fd_ >= 0) ::close(fd_);
}

RecordFile::RecordFile(RecordFile&& other) noexcept { *this = std::move(other); }

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
        name_ = std::move(other.name_);
        recordSize_ = other.recordSize_;
        position_ = other.position_;
        data_ = std::move(other.data_);
    }
    return *this;
}

void RecordFile::open(const GameDir& dir, std::string name, std::size_t recordSize, Mode mode) {
    close();
    name_ = std::move(name);
    recordSize_ = recordSize;
    position_ = 0;
    data_.clear();
    int flags = mode == Mode::Read ? O_RDONLY : O_RDWR;
    if (mode == Mode::Create) flags |= O_CREAT | O_TRUNC;
    fd_ = openAt(dir, name_, flags, "open");
    if (mode != Mode::Create) {
        std::string bytes;
        try {
            bytes = slurp(fd_, name_);
        } catch (...) {
            ::close(fd_);
            fd_ = -1;
            throw;
        }
        std::size_t whole = bytes.size() / recordSize_ * recordSize_;
        data_.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(whole));
    }
}

void RecordFile::requireOpen(const char* operation) const {
    if (fd_ < 0) throw IoError(dos::kFileNotOpen, name_, operation);
}

std::int32_t RecordFile::recordCount() const {
    requireOpen("size");
    return static_cast<std::int32_t>(data_.size() / recordSize_);
}

std::int32_t RecordFile::position() const {
    requireOpen("position");
    return position_;
}

bool RecordFile::atEnd() const { return position() >= recordCount(); }

void RecordFile::seek(std::int32_t index) {
    requireOpen("seek");
    if (index < 0) throw IoError(dos::kReadPastEnd, name_, "seek");
    position_ = index;
}

void RecordFile::read(std::span<std::uint8_t> out) {
    requireOpen("read");
    fault::checkpoint(name_, "read");
    if (position_ >= recordCount()) throw IoError(dos::kReadPastEnd, name_, "read");
    std::memcpy(out.data(), data_.data() + static_cast<std::size_t>(position_) * recordSize_, recordSize_);
    ++position_;
}

void RecordFile::write(std::span<const std::uint8_t> record) {
    requireOpen("write");
    std::size_t offset = static_cast<std::size_t>(position_) * recordSize_;
    if (offset > data_.size()) {
        // DOS extends the file with whatever the disk holds; we extend it with
        // zero bytes so no stale data appears between the records.
        std::vector<std::uint8_t> gap(offset - data_.size(), 0);
        pwriteAll(fd_, gap.data(), gap.size(), static_cast<off_t>(data_.size()), name_);
        data_.insert(data_.end(), gap.begin(), gap.end());
    }
    pwriteAll(fd_, record.data(), recordSize_, static_cast<off_t>(offset), name_);
    if (offset == data_.size())
        data_.insert(data_.end(), record.begin(), record.begin() + static_cast<std::ptrdiff_t>(recordSize_));
    else
        std::memcpy(data_.data() + offset, record.data(), recordSize_);
    ++position_;
}

void RecordFile::sync() {
    requireOpen("flush");
    fault::checkpoint(name_, "flush");
    if (::fsync(fd_) != 0 && errno != EINVAL) fail(errno, true, name_, "flush");
}

void RecordFile::close() {
    if (fd_ >= 0) {
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR) fail(errno, true, name_, "close");
    }
}

// ------------------------------------------------------------- TextReader

TextReader::TextReader(const GameDir& dir, std::string name) { open(dir, std::move(name)); }

void TextReader::open(const GameDir& dir, std::string name) {
    name_ = std::move(name);
    int fd = openAt(dir, name_, O_RDONLY, "open");
    try {
        text_ = slurp(fd, name_);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    if (auto z = text_.find(kCtrlZ); z != std::string::npos) text_.resize(z);
    pos_ = 0;
    open_ = true;
}

void TextReader::requireOpen(const char* operation) const {
    if (!open_) throw IoError(dos::kFileNotOpen, name_, operation);
}

bool TextReader::atEnd() const {
    requireOpen("read");
    return pos_ >= text_.size();
}

std::string TextReader::readLine() {
    requireOpen("read");
    std::size_t end = text_.find('\n', pos_);
    std::size_t lineEnd = end == std::string::npos ? text_.size() : end;
    std::size_t contentEnd = lineEnd;
    if (contentEnd > pos_ && text_[contentEnd - 1] == '\r') --contentEnd;
    std::size_t length = std::min(contentEnd - std::min(contentEnd, pos_), kMaxLine);
    std::string line = pos_ < text_.size() ? text_.substr(pos_, length) : std::string();
    pos_ = end == std::string::npos ? text_.size() : end + 1;
    return line;
}

void TextReader::skipLine() {
    requireOpen("read");
    std::size_t end = text_.find('\n', pos_);
    pos_ = end == std::string::npos ? text_.size() : end + 1;
}

std::int32_t TextReader::readNumber() {
    requireOpen("read");
    auto isSeparator = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (pos_ < text_.size() && isSeparator(text_[pos_])) ++pos_;
    if (pos_ >= text_.size()) return 0;
    std::size_t start = pos_;
    while (pos_ < text_.size() && !isSeparator(text_[pos_])) ++pos_;
    std::int32_t value = 0;
    if (!parseCounterNumber(std::string_view(text_).substr(start, pos_ - start), value))
        throw IoError(dos::kInvalidNumber, name_, "read number");
    return value;
}

void TextReader::close() {
    requireOpen("close");
    open_ = false;
    text_.clear();
    text_.shrink_to_fit();
}

// ------------------------------------------------------------- TextWriter

TextWriter::TextWriter(const GameDir& dir, std::string name, Mode mode) { open(dir, std::move(name), mode); }

TextWriter::~TextWriter() {
    if (fd_ >= 0) {
        try {
            flush();
        } catch (...) {
            // The run is already stopping with an error; keep what was written.
        }
        ::close(fd_);
    }
}

TextWriter::TextWriter(TextWriter&& other) noexcept { *this = std::move(other); }

TextWriter& TextWriter::operator=(TextWriter&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
        dir_ = other.dir_;
        name_ = std::move(other.name_);
        buffer_ = std::move(other.buffer_);
        bufferSize_ = other.bufferSize_;
        clean_ = other.clean_;
    }
    return *this;
}

void TextWriter::open(const GameDir& dir, std::string name, Mode mode) {
    if (fd_ >= 0) close();
    dir_ = &dir;
    name_ = std::move(name);
    buffer_.clear();
    clean_ = true;
    if (mode == Mode::Create) {
        fd_ = openAt(dir, name_, O_WRONLY | O_CREAT | O_TRUNC, "create");
        return;
    }
    fd_ = openAt(dir, name_, O_RDWR, "open");
    // Appending starts at the first Ctrl-Z, so every reader sees the new text.
    try {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) fail(errno, false, name_, "open");
        off_t offset = dir.knownCleanLength(name_, st.st_dev, st.st_ino);
        if (offset > st.st_size) offset = 0;  // shortened since: look again
        fault::checkpoint(name_, "read");
        off_t cut = -1;
        const auto unread = static_cast<std::size_t>(st.st_size - offset);
        std::vector<char> chunk(std::min<std::size_t>(std::size_t{1} << 20, unread + 1));
        for (;;) {
            ssize_t n = ::pread(fd_, chunk.data(), chunk.size(), offset);
            if (n < 0) {
                if (errno == EINTR) continue;
                fail(errno, false, name_, "read");
            }
            if (n == 0) break;
            if (const void* z = std::memchr(chunk.data(), kCtrlZ, static_cast<std::size_t>(n))) {
                cut = offset + (static_cast<const char*>(z) - chunk.data());
                break;
            }
            offset += n;
        }
        if (cut >= 0) {
            if (::ftruncate(fd_, cut) != 0) fail(errno, true, name_, "truncate");
        }
        if (::lseek(fd_, 0, SEEK_END) < 0) fail(errno, false, name_, "seek");
    } catch (...) {
        ::close(fd_);
        fd_ = -1;
        throw;
    }
}

void TextWriter::noteWritten() {
    struct stat st {};
    if (dir_ == nullptr) return;
    if (clean_ && ::fstat(fd_, &st) == 0)
        dir_->noteCleanLength(name_, st.st_dev, st.st_ino, st.st_size);
    else
        dir_->forgetCleanLength(name_);
}

void TextWriter::requireOpen(const char* operation) const {
    if (fd_ < 0) throw IoError(dos::kFileNotOpen, name_, operation);
}

void TextWriter::setBufferSize(std::size_t bytes) { bufferSize_ = bytes == 0 ? 1 : bytes; }

void TextWriter::write(std::string_view text) {
    requireOpen("write");
    buffer_.append(text);
    if (buffer_.size() >= bufferSize_) flush();
}

void TextWriter::writeLine(std::string_view text) {
    requireOpen("write");
    buffer_.append(text);
    buffer_.append("\r\n");
    if (buffer_.size() >= bufferSize_) flush();
}

void TextWriter::flush() {
    requireOpen("write");
    if (buffer_.empty()) return;
    std::string pending;
    pending.swap(buffer_);
    if (pending.find(kCtrlZ) != std::string::npos) clean_ = false;
    writeAll(fd_, pending.data(), pending.size(), name_);
}

void TextWriter::sync() {
    flush();
    fault::checkpoint(name_, "flush");
    if (::fsync(fd_) != 0 && errno != EINVAL) fail(errno, true, name_, "flush");
}

void TextWriter::close() {
    requireOpen("close");
    flush();
    noteWritten();
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) fail(errno, true, name_, "close");
}

// ------------------------------------------------------------------ misc

std::string readWholeFile(const GameDir& dir, std::string_view name) {
    std::string n(name);
    int fd = openAt(dir, n, O_RDONLY, "open");
    std::string out;
    try {
        out = slurp(fd, n);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return out;
}

std::string readFileStart(const GameDir& dir, std::string_view name, std::size_t limit) {
    std::string n(name);
    int fd = openAt(dir, n, O_RDONLY, "open");
    std::string out;
    try {
        fault::checkpoint(n, "read");
        char chunk[65536];
        while (out.size() < limit) {
            ssize_t got = ::read(fd, chunk, std::min(sizeof chunk, limit - out.size()));
            if (got < 0) {
                if (errno == EINTR) continue;
                fail(errno, false, n, "read");
            }
            if (got == 0) break;
            out.append(chunk, static_cast<std::size_t>(got));
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return out;
}

bool parseCounterNumber(std::string_view text, std::int32_t& value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size()) return false;
    std::uint64_t magnitude = 0;
    if (text[i] == '$') {
        ++i;
        if (i >= text.size()) return false;
        for (; i < text.size(); ++i) {
            char c = text[i];
            int digit;
            if (c >= '0' && c <= '9') digit = c - '0';
            else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            else return false;
            magnitude = magnitude * 16 + static_cast<std::uint64_t>(digit);
            if (magnitude > 0xFFFFFFFFull) return false;
        }
        // Hexadecimal gives the 32-bit pattern: $FFFFFFFF is -1.
        std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
        if (negative) bits = 0u - bits;
        value = static_cast<std::int32_t>(bits);
        return true;
    }
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return false;
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
        if (magnitude > 2147483648ull) return false;
    }
    if (!negative && magnitude > 2147483647ull) return false;
    value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude)) : static_cast<std::int32_t>(magnitude);
    return true;
}

}  // namespace qiv

#include <algorithm>
#include <dirent.h>
#include <ftw.h>

namespace qiv {

void makeDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) fail(errno, true, path, "make directory");
}

std::string makeTempDirectory(const std::string& prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/" + prefix + "XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) fail(errno, true, templ, "make directory");
    return buf.data();
}

void removeTree(const std::string& path) {
    ::nftw(
        path.c_str(),
        [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

std::vector<std::string> listDirectory(const GameDir& dir) {
    std::vector<std::string> names;
    int fd = ::openat(dir.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail(errno, false, dir.path(), "list directory");
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) {
        ::close(fd);
        fail(errno, false, dir.path(), "list directory");
    }
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace qiv
