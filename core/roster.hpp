// PLAYER.DAT as the run uses it: a file of 236-byte PlayerRecords addressed
// by 0-based index, with a current position. The roster reads and writes
// one copy of the file, taken when it is opened. While it is open nothing
// else reads or writes PLAYER.DAT, so a staged run's view of the file takes
// the records written when the roster closes (the mail intake rewrites the
// same records over and over); a write-through directory takes
// each record as it is written. Either way the view ends with every record
// written, laid over the file where it was written.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/player_record.hpp"
#include "platform/store/files.hpp"

namespace qiv {

inline constexpr const char* kRosterFile = "PLAYER.DAT";
inline constexpr std::int32_t kRosterLimit = 150;

class PlayerRoster {
public:
    // Opens the existing file for reading and writing, position 0 (an open
    // roster is closed first).
    void open(GameDir& dir, const char* name = kRosterFile);
    bool isOpen() const { return file_.isOpen(); }

    std::int32_t recordCount() const {
        requireOpen("size");
        return count_;
    }
    std::int32_t position() const {
        requireOpen("position");
        return position_;
    }
    bool atEnd() const { return position() >= recordCount(); }
    // Any index may be set; reading beyond the last record fails with 100.
    void seek(std::int32_t index) {
        requireOpen("seek");
        if (index < 0) failPastEnd("seek");
        position_ = index;
    }
    void readNext(PlayerRecord& buffer) {
        requireOpen("read");
        if (position_ >= count_) failPastEnd("read");
        std::memcpy(buffer.bytes().data(), recordBytes(position_), PlayerRecord::kSize);
        ++position_;
    }
    // Writes at the position (appending at recordCount; a gap before it is
    // filled with zero bytes) and advances the position.
    void write(const PlayerRecord& buffer) {
        requireOpen("write");
        if (!staged_ || position_ >= count_) return writeThroughOrAppend(buffer);
        std::memcpy(recordBytes(position_), buffer.bytes().data(), PlayerRecord::kSize);
        written_[static_cast<std::size_t>(position_)] = true;
        ++position_;
    }
    void writeBack(const PlayerRecord& buffer, std::int32_t index) {
        seek(index);
        write(buffer);
    }
    // Reads record `index` into `buffer` (the position then follows it).
    void readAt(std::int32_t index, PlayerRecord& buffer) {
        seek(index);
        readNext(buffer);
    }
    // The realName of record `index` where the roster holds it, the record
    // left unread and the position where it was; beyond the last record it
    // fails with 100 as a read does.
    std::string_view realNameAt(std::int32_t index) const {
        requireOpen("read");
        if (index < 0 || index >= count_) failPastEnd("read");
        return PlayerRecord::realNameIn(recordBytes(index));
    }
    // Hands the records written to the file, then closes it; a staged run
    // must close the roster before its commit.
    void close();

private:
    void requireOpen(const char* operation) const {
        if (!file_.isOpen()) failNotOpen(operation);
    }
    [[noreturn]] void failNotOpen(const char* operation) const;
    [[noreturn]] void failPastEnd(const char* operation) const;
    const std::uint8_t* recordBytes(std::int32_t index) const {
        return reinterpret_cast<const std::uint8_t*>(records_.data()) +
               static_cast<std::size_t>(index) * PlayerRecord::kSize;
    }
    char* recordBytes(std::int32_t index) { return records_.data() + static_cast<std::size_t>(index) * PlayerRecord::kSize; }
    void writeThroughOrAppend(const PlayerRecord& buffer);

    RecordFile file_;
    bool staged_ = false;  // the view takes the records written at close()
    std::string records_;  // the file's whole records
    std::int32_t count_ = 0;  // how many
    std::int32_t position_ = 0;
    std::vector<bool> written_;  // per record of a staged run: written since the open
};

}  // namespace qiv
