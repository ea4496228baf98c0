#include "platform/files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fault_injection.hpp"
#include "platform/io_error.hpp"

namespace qiv {

namespace {

constexpr char kCtrlZ = 26;

// The one file whose write waits (see writeOutWaitingWrites): a text writer
// with a filled buffer or a record file with written records.
TextWriter* gWaiting = nullptr;
RecordFile* gWaitingRecords = nullptr;

// An operation on what the program already holds: it shows nothing outside,
// so a waiting write need not go out before it, unless it fails.
template <typename Operation>
auto fromMemory(Operation operation) -> decltype(operation()) {
    try {
        return operation();
    } catch (...) {
        writeOutWaitingWrites();
        throw;
    }
}

[[noreturn]] void fail(int err, bool writing, const std::string& name, const char* operation) {
    throw IoError(dosErrorFromErrno(err, writing), name, operation);
}

void pwriteAll(int fd, const void* bytes, std::size_t size, off_t offset, const std::string& name) {
    fault::checkpoint(name, "write");
    const char* data = static_cast<const char*>(bytes);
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

// Reads everything from fd starting at its current offset into `out` (a
// string or a byte vector). `expected` is the size the file had when it was
// opened: a read of one byte more then finds the end at once, unless the
// file has grown since.
template <typename Bytes>
void slurpInto(int fd, const std::string& name, std::int64_t expected, Bytes& out) {
    fault::checkpoint(name, "read");
    const auto known = static_cast<std::size_t>(std::max<std::int64_t>(expected, 0));
    out.clear();
    std::size_t want = known + 1;
    for (;;) {
        const std::size_t at = out.size();
        out.resize(at + want);
        const ssize_t n = ::read(fd, out.data() + at, want);
        if (n < 0) {
            out.resize(at);
            if (errno == EINTR) continue;
            fail(errno, false, name, "read");
        }
        out.resize(at + static_cast<std::size_t>(n));
        if (n == 0) break;
        // A short read at or past the known size is the end of a file.
        if (static_cast<std::size_t>(n) < want && out.size() >= known) break;
        want = 65536;
    }
}

std::string slurp(int fd, const std::string& name, std::int64_t expected) {
    std::string out;
    slurpInto(fd, name, expected, out);
    return out;
}

// Opens `name` in the directory; a directory where a file is expected is
// refused with access denied. The status of the opened file goes to `st`.
int openAt(const GameDir& dir, const std::string& name, int flags, const char* operation, struct stat& st) {
    fault::checkpoint(name, operation);
    int fd = ::openat(dir.fd(), name.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) fail(errno, (flags & O_CREAT) != 0, name, operation);
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        fail(err, false, name, operation);
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw IoError(dos::kAccessDenied, name, operation);
    }
    return fd;
}

int openAt(const GameDir& dir, const std::string& name, int flags, const char* operation) {
    struct stat st {};
    return openAt(dir, name, flags, operation, st);
}

GameDir::FileState stateOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::int64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
            static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
}

// The kept handles take at most a quarter of the process's file limit.
std::size_t keptHandleLimit() {
    rlimit limit {};
    std::uint64_t soft = 1024;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) soft = limit.rlim_cur;
    return static_cast<std::size_t>(std::min<std::uint64_t>(256, soft / 4));
}

}  // namespace

// ---------------------------------------------------------------- GameDir

GameDir::GameDir(const std::string& path) : path_(path), keptLimit_(keptHandleLimit()) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) fail(errno == ENOENT ? ENOTDIR : errno, false, path, "open directory");
}

GameDir::~GameDir() {
    // Everything was written when each file was closed; what is left to
    // give back are the handles.
    for (auto& [name, kept] : kept_)
        if (kept.fd >= 0) ::close(kept.fd);
    if (fd_ >= 0) ::close(fd_);
}

bool GameDir::exists(std::string_view name) const {
    writeOutWaitingWrites();
    forgetLooks();
    struct stat st {};
    // A file the run holds open is there while its handle still names a
    // linked file: the run holds the directory lock, and the run's own
    // deletes and renames close the handle first.
    if (auto it = kept_.find(name); it != kept_.end() && it->second.fd >= 0) {
        if (::fstat(it->second.fd, &st) == 0 && st.st_nlink > 0 && st.st_size == it->second.size) {
            checked_ = &it->second;
            return true;
        }
    }
    std::string n(name);
    if (::fstatat(fd_, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISREG(st.st_mode)) {
        lookedUpName_ = std::move(n);
        lookedUpState_ = stateOf(st);
    }
    return true;
}

bool GameDir::lookedUp(std::string_view name, FileState& state) const {
    if (lookedUpName_.empty() || lookedUpName_ != name) return false;
    state = lookedUpState_;
    return true;
}

void GameDir::forgetLooks() const {
    checked_ = nullptr;
    lookedUpName_.clear();
}

std::int64_t GameDir::sizeOf(std::string_view name) const {
    writeOutWaitingWrites();
    forgetLooks();
    struct stat st {};
    std::string n(name);
    if (::fstatat(fd_, n.c_str(), &st, 0) != 0) return 0;
    return st.st_size;
}

void GameDir::remove(std::string_view name) const {
    writeOutWaitingWrites();
    forgetLooks();
    std::string n(name);
    drop(n);
    fault::checkpoint(n, "delete");
    if (::unlinkat(fd_, n.c_str(), 0) != 0) fail(errno, false, n, "delete");
}

void GameDir::rename(std::string_view from, std::string_view to) const {
    writeOutWaitingWrites();
    forgetLooks();
    std::string f(from), t(to);
    drop(f);
    drop(t);
    fault::checkpoint(f, "rename");
    if (::renameat(fd_, f.c_str(), fd_, t.c_str()) != 0) fail(errno, false, f, "rename");
}

bool GameDir::takeKept(const std::string& name, KeptText& out) const {
    read_.erase(name);  // the run is about to write the file
    auto it = kept_.find(name);
    if (it == kept_.end() || it->second.fd < 0) return false;
    KeptText& kept = it->second;
    const bool checked = checked_ == &kept;
    forgetLooks();
    const int fd = kept.fd;
    kept.fd = -1;
    --keptCount_;
    // Deleted, replaced or written by somebody else since: open it afresh.
    struct stat st {};
    if (!checked && (::fstat(fd, &st) != 0 || st.st_nlink == 0 || st.st_size != kept.size)) {
        ::close(fd);
        return false;
    }
    out.fd = fd;
    out.size = kept.size;
    out.tail = std::move(kept.tail);
    return true;
}

void GameDir::keep(const std::string& name, KeptText kept) const {
    forgetLooks();
    auto it = kept_.find(name);
    if (it != kept_.end() && it->second.fd >= 0) drop(name);  // a second writer of the same file
    if (keptCount_ >= keptLimit_) {
        // The least recently used handle makes room; with no room at all
        // nothing is kept.
        const std::string* oldest = nullptr;
        std::uint64_t oldestUse = 0;
        for (const auto& [n, k] : kept_)
            if (k.fd >= 0 && (oldest == nullptr || k.lastUse < oldestUse)) {
                oldest = &n;
                oldestUse = k.lastUse;
            }
        if (oldest != nullptr) drop(*oldest);
        if (keptCount_ >= keptLimit_) {
            if (::close(kept.fd) != 0 && errno != EINTR) fail(errno, true, name, "close");
            return;
        }
    }
    kept.lastUse = ++uses_;
    if (it == kept_.end()) it = kept_.emplace(name, KeptText{}).first;
    it->second = std::move(kept);
    ++keptCount_;
}

void GameDir::drop(std::string_view name) const {
    forgetLooks();
    if (auto r = read_.find(name); r != read_.end()) read_.erase(r);
    auto it = kept_.find(name);
    if (it == kept_.end() || it->second.fd < 0) return;
    const int fd = it->second.fd;
    it->second.fd = -1;
    --keptCount_;
    if (::close(fd) != 0 && errno != EINTR) fail(errno, true, it->first, "close");
}

void GameDir::syncEntries() const {
    writeOutWaitingWrites();
    forgetLooks();
    ::fsync(fd_);  // best effort: some file systems refuse fsync on directories
}

// ------------------------------------------------------------- RecordFile

RecordFile::RecordFile(const GameDir& dir, std::string name, std::size_t recordSize, Mode mode) {
    open(dir, std::move(name), recordSize, mode);
}

RecordFile::~RecordFile() {
    if (gWaitingRecords == this) {
        try {
            writeOutWaiting();
        } catch (...) {
            // The run is already stopping with an error; keep what was written.
        }
    }
    if (fd_ >= 0) ::close(fd_);
}

RecordFile::RecordFile(RecordFile&& other) noexcept { *this = std::move(other); }

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
    if (this != &other) {
        if (gWaitingRecords == this) {
            try {
                writeOutWaiting();
            } catch (...) {
                // Written as far as it would go, as the write would have been.
            }
        }
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
        name_ = std::move(other.name_);
        recordSize_ = other.recordSize_;
        position_ = other.position_;
        data_ = std::move(other.data_);
        waitFrom_ = other.waitFrom_;
        waitTo_ = other.waitTo_;
        if (gWaitingRecords == &other) gWaitingRecords = this;
    }
    return *this;
}

void RecordFile::open(const GameDir& dir, std::string name, std::size_t recordSize, Mode mode) {
    writeOutWaitingWrites();
    close();
    name_ = std::move(name);
    recordSize_ = recordSize;
    position_ = 0;
    data_.clear();
    int flags = mode == Mode::Read ? O_RDONLY : O_RDWR;
    if (mode == Mode::Create) flags |= O_CREAT | O_TRUNC;
    dir.drop(name_);
    struct stat st {};
    fd_ = openAt(dir, name_, flags, "open", st);
    if (mode != Mode::Create) {
        try {
            slurpInto(fd_, name_, st.st_size, data_);
        } catch (...) {
            ::close(fd_);
            fd_ = -1;
            throw;
        }
        data_.resize(data_.size() / recordSize_ * recordSize_);
    }
}

void RecordFile::requireOpen(const char* operation) const {
    if (fd_ < 0) throw IoError(dos::kFileNotOpen, name_, operation);
}

std::int32_t RecordFile::recordCount() const {
    return fromMemory([&] {
        requireOpen("size");
        return static_cast<std::int32_t>(data_.size() / recordSize_);
    });
}

std::int32_t RecordFile::position() const {
    return fromMemory([&] {
        requireOpen("position");
        return position_;
    });
}

bool RecordFile::atEnd() const { return position() >= recordCount(); }

void RecordFile::seek(std::int32_t index) {
    fromMemory([&] {
        requireOpen("seek");
        if (index < 0) throw IoError(dos::kReadPastEnd, name_, "seek");
        position_ = index;
    });
}

void RecordFile::read(std::span<std::uint8_t> out) {
    fromMemory([&] {
        requireOpen("read");
        fault::checkpoint(name_, "read");
        if (position_ >= recordCount()) throw IoError(dos::kReadPastEnd, name_, "read");
        std::memcpy(out.data(), data_.data() + static_cast<std::size_t>(position_) * recordSize_, recordSize_);
        ++position_;
    });
}

void RecordFile::write(std::span<const std::uint8_t> record) {
    if (gWaitingRecords != this) writeOutWaitingWrites();
    requireOpen("write");
    const std::size_t offset = static_cast<std::size_t>(position_) * recordSize_;
    // DOS extends the file with whatever the disk holds; we extend it with
    // zero bytes so no stale data appears between the records.
    const std::size_t from = std::min(offset, data_.size());
    const std::size_t to = offset + recordSize_;
    if (to > data_.size()) data_.resize(to, 0);
    std::memcpy(data_.data() + offset, record.data(), recordSize_);
    ++position_;
    // A write next to or over the waiting bytes joins them.
    if (gWaitingRecords == this) {
        if (from <= waitTo_ && to >= waitFrom_) {
            waitFrom_ = std::min(waitFrom_, from);
            waitTo_ = std::max(waitTo_, to);
            return;
        }
        writeOutWaiting();
    }
    waitFrom_ = from;
    waitTo_ = to;
    gWaitingRecords = this;
}

void RecordFile::writeOutWaiting() {
    gWaitingRecords = nullptr;
    pwriteAll(fd_, data_.data() + waitFrom_, waitTo_ - waitFrom_, static_cast<off_t>(waitFrom_), name_);
}

void RecordFile::sync() {
    writeOutWaitingWrites();
    requireOpen("flush");
    fault::checkpoint(name_, "flush");
    if (::fsync(fd_) != 0 && errno != EINVAL) fail(errno, true, name_, "flush");
}

void RecordFile::close() {
    writeOutWaitingWrites();
    if (fd_ >= 0) {
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR) fail(errno, true, name_, "close");
    }
}

// ------------------------------------------------------------- TextReader

TextReader::TextReader(const GameDir& dir, std::string name) { open(dir, std::move(name)); }

void TextReader::open(const GameDir& dir, std::string name) {
    writeOutWaitingWrites();
    name_ = std::move(name);
    if (auto kept = dir.read_.find(name_); kept != dir.read_.end()) {
        GameDir::FileState now;
        struct stat st {};
        bool looked = dir.lookedUp(name_, now);
        if (!looked && ::fstatat(dir.fd(), name_.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode)) {
            now = stateOf(st);
            looked = true;
        }
        dir.forgetLooks();
        if (looked && now == kept->second.state) {
            // The same operations as a read of the file, for the fault plan.
            fault::checkpoint(name_, "open");
            fault::checkpoint(name_, "read");
            text_ = kept->second.text;
            pos_ = 0;
            open_ = true;
            return;
        }
        dir.read_.erase(kept);
    }
    dir.forgetLooks();
    struct stat st {};
    int fd = openAt(dir, name_, O_RDONLY, "open", st);
    try {
        text_ = slurp(fd, name_, st.st_size);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    if (auto z = text_.find(kCtrlZ); z != std::string::npos) text_.resize(z);
    pos_ = 0;
    open_ = true;
    if (S_ISREG(st.st_mode) && st.st_size <= GameDir::kReadKeptLimit &&
        static_cast<std::int64_t>(text_.size()) <= st.st_size)
        dir.read_[name_] = GameDir::ReadText{stateOf(st), text_};
}

// Reading takes what the reader already holds, so a waiting write need not
// go out before it, unless the read fails.
void TextReader::requireOpen(const char* operation) const {
    if (!open_) {
        writeOutWaitingWrites();
        throw IoError(dos::kFileNotOpen, name_, operation);
    }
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
    if (!parseCounterNumber(std::string_view(text_).substr(start, pos_ - start), value)) {
        writeOutWaitingWrites();
        throw IoError(dos::kInvalidNumber, name_, "read number");
    }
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
    if (gWaiting == this) gWaiting = nullptr;
    if (fd_ >= 0) {
        try {
            writeOut(buffer_.size());
        } catch (...) {
            // The run is already stopping with an error; keep what was written.
        }
        ::close(fd_);
    }
}

TextWriter::TextWriter(TextWriter&& other) noexcept { *this = std::move(other); }

TextWriter& TextWriter::operator=(TextWriter&& other) noexcept {
    if (this != &other) {
        if (gWaiting == this) {
            try {
                writeOutDue();
            } catch (...) {
                // Written as far as it would go, as the write would have been.
            }
        }
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
        dir_ = other.dir_;
        name_ = std::move(other.name_);
        buffer_ = std::move(other.buffer_);
        bufferSize_ = other.bufferSize_;
        due_ = other.due_;
        other.due_ = 0;
        size_ = other.size_;
        tail_ = std::move(other.tail_);
        if (gWaiting == &other) gWaiting = this;
    }
    return *this;
}

void TextWriter::open(const GameDir& dir, std::string name, Mode mode) {
    writeOutWaitingWrites();
    if (fd_ >= 0) close();
    dir_ = &dir;
    name_ = std::move(name);
    if (buffer_.capacity() < dir.spareBuffer_.capacity()) buffer_.swap(dir.spareBuffer_);
    buffer_.clear();
    due_ = 0;
    size_ = 0;
    tail_.clear();
    if (mode == Mode::Create) {
        dir.drop(name_);
        fd_ = openAt(dir, name_, O_WRONLY | O_CREAT | O_TRUNC, "create");
        return;
    }
    GameDir::KeptText kept;
    if (dir.takeKept(name_, kept)) {
        // Still open from the run's last message to it: the end and its last
        // bytes are known.
        fd_ = kept.fd;
        size_ = kept.size;
        tail_ = std::move(kept.tail);
    }
    try {
        if (fd_ < 0) {
            struct stat st {};
            fd_ = openAt(dir, name_, O_RDWR, "open", st);
            size_ = st.st_size;
            fault::checkpoint(name_, "read");
            const auto block = static_cast<std::size_t>(std::min<std::int64_t>(size_, kAppendBlock));
            tail_.resize(block);
            std::size_t got = 0;
            while (got < block) {
                const ssize_t n = ::pread(fd_, tail_.data() + got, block - got,
                                          static_cast<off_t>(size_ - static_cast<std::int64_t>(block - got)));
                if (n < 0) {
                    if (errno == EINTR) continue;
                    fail(errno, false, name_, "read");
                }
                if (n == 0) break;
                got += static_cast<std::size_t>(n);
            }
            tail_.resize(got);
        } else {
            // The same operations as a fresh open, for the fault plan.
            fault::checkpoint(name_, "open");
            fault::checkpoint(name_, "read");
        }
        // Appending starts at the first Ctrl-Z of the file's last block, as
        // DOS's append does: the end marker a DOS program left is dropped,
        // and the new text follows what the readers see. Looking at the last
        // block only keeps an append as cheap on a news file of 100 MB as on
        // one of 1 KB.
        if (const auto z = tail_.find(kCtrlZ); z != std::string::npos) {
            const std::int64_t cut = size_ - static_cast<std::int64_t>(tail_.size() - z);
            if (::ftruncate(fd_, static_cast<off_t>(cut)) != 0) fail(errno, true, name_, "truncate");
            size_ = cut;
            tail_.resize(z);
        }
    } catch (...) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        throw;
    }
}

void TextWriter::requireOpen(const char* operation) const {
    if (fd_ < 0) throw IoError(dos::kFileNotOpen, name_, operation);
}

void TextWriter::setBufferSize(std::size_t bytes) { bufferSize_ = bytes == 0 ? 1 : bytes; }

void TextWriter::write(std::string_view text) {
    if (gWaiting != this) writeOutWaitingWrites();
    requireOpen("write");
    buffer_.append(text);
    // Full: everything gathered so far is due.
    if (buffer_.size() - due_ >= bufferSize_) {
        due_ = buffer_.size();
        gWaiting = this;
    }
}

void TextWriter::writeLine(std::string_view text) {
    if (gWaiting != this) writeOutWaitingWrites();
    requireOpen("write");
    buffer_.append(text);
    buffer_.append("\r\n");
    if (buffer_.size() - due_ >= bufferSize_) {
        due_ = buffer_.size();
        gWaiting = this;
    }
}

void TextWriter::writeOut(std::size_t bytes) {
    if (bytes == 0) return;
    if (gWaiting == this) gWaiting = nullptr;
    due_ = 0;
    try {
        pwriteAll(fd_, buffer_.data(), bytes, static_cast<off_t>(size_), name_);
    } catch (...) {
        // What was gathered after the failed write had not been gathered
        // yet when the write failed: it goes too.
        buffer_.clear();
        throw;
    }
    size_ += static_cast<std::int64_t>(bytes);
    if (bytes >= kAppendBlock) {
        tail_.assign(buffer_, bytes - kAppendBlock, kAppendBlock);
    } else {
        tail_.append(buffer_, 0, bytes);
        if (tail_.size() > kAppendBlock) tail_.erase(0, tail_.size() - kAppendBlock);
    }
    buffer_.erase(0, bytes);
}

void TextWriter::writeOutDue() { writeOut(due_); }

void TextWriter::flush() {
    // What is due and what follows it go out together.
    if (gWaiting != this) writeOutWaitingWrites();
    requireOpen("write");
    writeOut(buffer_.size());
}

void TextWriter::sync() {
    flush();
    fault::checkpoint(name_, "flush");
    if (::fsync(fd_) != 0 && errno != EINVAL) fail(errno, true, name_, "flush");
}

void TextWriter::close() {
    if (gWaiting != this) writeOutWaitingWrites();
    requireOpen("close");
    writeOut(buffer_.size());
    const int fd = fd_;
    fd_ = -1;
    if (dir_ != nullptr) {
        // The buffer's storage serves the next writer.
        if (buffer_.capacity() > dir_->spareBuffer_.capacity()) buffer_.swap(dir_->spareBuffer_);
        dir_->keep(name_, GameDir::KeptText{fd, size_, std::move(tail_), 0});
        return;
    }
    if (::close(fd) != 0 && errno != EINTR) fail(errno, true, name_, "close");
}

void writeOutWaitingWrites() {
    if (gWaiting != nullptr) gWaiting->writeOutDue();
    if (gWaitingRecords != nullptr) gWaitingRecords->writeOutWaiting();
}

// ------------------------------------------------------------------ misc

std::string readWholeFile(const GameDir& dir, std::string_view name) {
    writeOutWaitingWrites();
    std::string n(name);
    struct stat st {};
    int fd = openAt(dir, n, O_RDONLY, "open", st);
    std::string out;
    try {
        out = slurp(fd, n, st.st_size);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return out;
}

std::string readFileStart(const GameDir& dir, std::string_view name, std::size_t limit) {
    writeOutWaitingWrites();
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
    writeOutWaitingWrites();
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) fail(errno, true, path, "make directory");
}

std::string makeTempDirectory(const std::string& prefix) {
    writeOutWaitingWrites();
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/" + prefix + "XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) fail(errno, true, templ, "make directory");
    return buf.data();
}

void removeTree(const std::string& path) {
    writeOutWaitingWrites();
    ::nftw(
        path.c_str(),
        [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

std::vector<std::string> listDirectory(const GameDir& dir) {
    writeOutWaitingWrites();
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
