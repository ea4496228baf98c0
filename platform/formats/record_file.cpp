/*
 * Turns record indexes into byte offsets in a file whose bytes a GameDir holds. A successful open
 * counts one use on the directory's entry, and close gives it back. In between, reads and writes
 * find the entry by name through a cached handle, start at position times record size, and move
 * the position on. A null dir_ is the closed state.
 */
#include "platform/formats/record_file.hpp"

#include <cerrno>
#include <utility>

#include "platform/os/fault_injection.hpp"
#include "platform/formats/io_error.hpp"

namespace qiv {

RecordFile::RecordFile(GameDir& dir, std::string name, std::size_t recordSize, Mode mode) {
    open(dir, std::move(name), recordSize, mode);
}

RecordFile::~RecordFile() {
    try {
        close();
    } catch (...) {
        // Closing a record file only gives back its use; nothing is lost.
    }
}

RecordFile::RecordFile(RecordFile&& other) noexcept { *this = std::move(other); }

// The source's dir_ becomes null, so its later close does nothing and the one counted use passes
// to this object. A failure to close the file held before is dropped, since nothing may leave a
// noexcept function.
RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
    if (this != &other) {
        try {
            close();
        } catch (...) {
        }
        dir_ = std::exchange(other.dir_, nullptr);
        name_ = std::move(other.name_);
        entry_ = std::exchange(other.entry_, {});
        recordSize_ = other.recordSize_;
        position_ = other.position_;
        writable_ = other.writable_;
    }
    return *this;
}

void RecordFile::open(GameDir& dir, std::string name, std::size_t recordSize, Mode mode) {
    close();
    fault::checkpoint(name, "open");
    GameDir::Entry& e = dir.entry(name);
    if (mode == Mode::Create) {
        if (e.onDisk && !e.changed) {
            dir.openOnDisk(e, name, true, "open");
        } else if (!e.onDisk) {
            dir.requireWritableDirectory(name, "open");
        } else if (!e.diskIsFile) {
            // Reached when the entry is on disk and already changed by the run, but what the disk
            // holds is no regular file.
            throw IoError(dos::kAccessDenied, name, "open");
        }
        dir.clear(e);
    } else {
        if (!e.present) failWithErrno(ENOENT, false, name, "open");
        // A plain read of an entry the run has changed needs no disk open; ReadWrite asks for one
        // either way.
        if (e.onDisk && (!e.changed || mode == Mode::ReadWrite)) dir.openOnDisk(e, name, mode == Mode::ReadWrite, "open");
        fault::checkpoint(name, "read");
    }
    e.recordSize = recordSize;
    // Counted after the checks above, so a refused open leaves no use behind.
    ++e.users;
    dir_ = &dir;
    name_ = std::move(name);
    entry_ = {};
    recordSize_ = recordSize;
    position_ = 0;
    writable_ = mode != Mode::Read;
    if (mode == Mode::Create) dir.settle(name_);
}

void RecordFile::failNotOpen(const char* operation) const { throw IoError(dos::kFileNotOpen, name_, operation); }
void RecordFile::failPastEnd(const char* operation) const { throw IoError(dos::kReadPastEnd, name_, operation); }

std::int32_t RecordFile::recordCount() const {
    requireOpen("size");
    // Integer division drops a partial record: 25 bytes of 10-byte records count as 2.
    return static_cast<std::int32_t>(dir_->entry(name_, entry_).size() / static_cast<std::int64_t>(recordSize_));
}

std::int32_t RecordFile::position() const {
    requireOpen("position");
    return position_;
}

bool RecordFile::atEnd() const { return position() >= recordCount(); }


void RecordFile::read(std::span<std::uint8_t> out) {
    requireOpen("read");
    fault::checkpoint(name_, "read");
    const GameDir::Entry& e = dir_->entry(name_, entry_);
    // Past the last whole record (a partial one at the end is no record).
    const std::int64_t at = static_cast<std::int64_t>(position_) * static_cast<std::int64_t>(recordSize_);
    // With 10-byte records in 25 bytes, position 1 ends at 20 and is read; position 2 would end at
    // 30 and fails.
    if (at + static_cast<std::int64_t>(recordSize_) > e.size()) failPastEnd("read");
    dir_->read(e, at, recordSize_, reinterpret_cast<char*>(out.data()));
    ++position_;
}

void RecordFile::writeRecords(std::span<const std::uint8_t> records) {
    requireOpen("write");
    if (!writable_) throw IoError(dos::kFileNotOpen, name_, "write");
    fault::checkpoint(name_, "write");
    GameDir::Entry& e = dir_->entry(name_, entry_);
    dir_->write(e, static_cast<std::int64_t>(position_) * static_cast<std::int64_t>(recordSize_),
                std::string_view(reinterpret_cast<const char*>(records.data()), records.size()));
    // Moves only after the directory took the bytes: 30 bytes of 10-byte records advance it by 3.
    position_ += static_cast<std::int32_t>(records.size() / recordSize_);
    dir_->settle(name_);
}

std::string RecordFile::readAll() const {
    requireOpen("read");
    fault::checkpoint(name_, "read");
    const GameDir::Entry& e = dir_->entry(name_, entry_);
    // Dividing first rounds down to whole records: 25 / 10 * 10 is 20.
    const std::int64_t whole = e.size() / static_cast<std::int64_t>(recordSize_) * static_cast<std::int64_t>(recordSize_);
    std::string out = dir_->readAll(e);
    out.resize(static_cast<std::size_t>(whole));  // a partial record at the end is none
    return out;
}

void RecordFile::close() {
    if (dir_ == nullptr) return;
    // Cleared before release, so that if release throws, the file is closed already and a second
    // close returns at once.
    GameDir* dir = std::exchange(dir_, nullptr);
    if (auto it = dir->entries_.find(name_); it != dir->entries_.end() && it->second.users > 0) --it->second.users;
    dir->release(name_);
}

}  // namespace qiv
