// A file of fixed-size records in the game directory, read and written
// through the run's view of it (platform/store/game_dir.hpp). A trailing partial
// record is invisible; reading past the last whole record fails with 100.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/store/game_dir.hpp"

namespace qiv {

class RecordFile {
public:
    enum class Mode {
        Read,       // existing file, read only
        ReadWrite,  // existing file, read and write
        Create,     // created empty (truncated when it exists), read and write
    };

    RecordFile() = default;
    RecordFile(GameDir& dir, std::string name, std::size_t recordSize, Mode mode);
    ~RecordFile();
    RecordFile(RecordFile&& other) noexcept;
    RecordFile& operator=(RecordFile&& other) noexcept;

    void open(GameDir& dir, std::string name, std::size_t recordSize, Mode mode);
    bool isOpen() const { return dir_ != nullptr; }
    const std::string& name() const { return name_; }

    std::int32_t recordCount() const;
    std::int32_t position() const;
    bool atEnd() const;
    // Any index may be set; reading beyond the last record fails with 100.
    void seek(std::int32_t index) {
        requireOpen("seek");
        if (index < 0) failPastEnd("seek");
        position_ = index;
    }
    // Reads the record at the position into `out` (recordSize bytes) and
    // advances the position.
    void read(std::span<std::uint8_t> out);
    // Writes the record at the position (appending at recordCount; a gap
    // before it is filled with zero bytes) and advances the position.
    void write(std::span<const std::uint8_t> record) { writeRecords(record.first(recordSize_)); }
    // Writes whole records one after another from the position, in one
    // piece, and advances past them.
    void writeRecords(std::span<const std::uint8_t> records);
    // Every whole record, in one piece; the position stays.
    std::string readAll() const;
    void close();

private:
    void requireOpen(const char* operation) const {
        if (dir_ == nullptr) failNotOpen(operation);
    }
    [[noreturn]] void failNotOpen(const char* operation) const;
    [[noreturn]] void failPastEnd(const char* operation) const;

    GameDir* dir_ = nullptr;
    std::string name_;
    mutable GameDir::EntryCache entry_;
    std::size_t recordSize_ = 0;
    std::int32_t position_ = 0;
    bool writable_ = false;
};

}  // namespace qiv
