// PLAYER.DAT as the run uses it: a file of 236-byte PlayerRecords addressed
// by 0-based index, with a current position.
#pragma once

#include <cstdint>

#include "core/player_record.hpp"
#include "platform/files.hpp"

namespace qiv {

inline constexpr const char* kRosterFile = "PLAYER.DAT";
inline constexpr std::int32_t kRosterLimit = 150;
// The most records VARN's 16-bit record links (spouse, lover, the sender in
// a mail code) can address: a longer roster is refused before any work.
inline constexpr std::int32_t kRosterAddressable = 32767;

class PlayerRoster {
public:
    // Opens the existing file for reading and writing, position 0.
    void open(const GameDir& dir, const char* name = kRosterFile);
    bool isOpen() const { return file_.isOpen(); }

    std::int32_t recordCount() const { return file_.recordCount(); }
    std::int32_t position() const { return file_.position(); }
    bool atEnd() const { return file_.atEnd(); }
    void seek(std::int32_t index) { file_.seek(index); }
    void readNext(PlayerRecord& buffer) { file_.read(buffer.bytes()); }
    void write(const PlayerRecord& buffer) { file_.write(buffer.bytes()); }
    void writeBack(const PlayerRecord& buffer, std::int32_t index) {
        file_.seek(index);
        file_.write(buffer.bytes());
    }
    // Reads record `index` into `buffer` (the position then follows it).
    void readAt(std::int32_t index, PlayerRecord& buffer) {
        file_.seek(index);
        file_.read(buffer.bytes());
    }
    void close() { file_.close(); }

private:
    RecordFile file_;
};

}  // namespace qiv
