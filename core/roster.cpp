#include "core/roster.hpp"

#include "platform/formats/io_error.hpp"

namespace qiv {

namespace {
constexpr auto kSize = static_cast<std::size_t>(PlayerRecord::kSize);
}

void PlayerRoster::open(GameDir& dir, const char* name) {
    close();
    file_.open(dir, name, PlayerRecord::kSize, RecordFile::Mode::ReadWrite);
    staged_ = dir.isStaged();
    records_ = file_.readAll();
    count_ = static_cast<std::int32_t>(records_.size() / kSize);
    position_ = 0;
    written_.assign(static_cast<std::size_t>(count_), false);
}

void PlayerRoster::failNotOpen(const char* operation) const {
    throw IoError(dos::kFileNotOpen, file_.name(), operation);
}

void PlayerRoster::failPastEnd(const char* operation) const {
    throw IoError(dos::kReadPastEnd, file_.name(), operation);
}

void PlayerRoster::writeThroughOrAppend(const PlayerRecord& buffer) {
    const auto at = static_cast<std::size_t>(position_) * kSize;
    if (position_ >= count_) {
        // Appended; a gap before it holds zero bytes, which the file is
        // given as it takes the record.
        records_.resize(at + kSize, '\0');
        count_ = position_ + 1;
        written_.resize(static_cast<std::size_t>(count_), false);
    }
    std::memcpy(records_.data() + at, buffer.bytes().data(), kSize);
    if (staged_) {
        written_[static_cast<std::size_t>(position_)] = true;
    } else {
        file_.seek(position_);
        file_.write(buffer.bytes());
    }
    ++position_;
}

void PlayerRoster::close() {
    // The records a staged run wrote go to its view where they were
    // written, each run of neighbours in one piece, as they would have one
    // by one.
    for (std::size_t first = 0; first < written_.size(); ++first) {
        if (!written_[first]) continue;
        std::size_t end = first + 1;
        while (end < written_.size() && written_[end]) ++end;
        file_.seek(static_cast<std::int32_t>(first));
        file_.writeRecords(std::span(reinterpret_cast<const std::uint8_t*>(records_.data()) + first * kSize,
                                     (end - first) * kSize));
        first = end;
    }
    file_.close();
    records_ = std::string();
    count_ = 0;
    position_ = 0;
    written_.clear();
}

}  // namespace qiv
