#include "core/roster.hpp"

#include "platform/formats/io_error.hpp"

namespace qiv {

namespace {
constexpr auto kSize = static_cast<std::size_t>(PlayerRecord::kSize);
}

void PlayerRoster::open(GameDir& dir, const char* name) {
    file_.open(dir, name, PlayerRecord::kSize, RecordFile::Mode::ReadWrite);
    records_ = file_.readAll();
    count_ = static_cast<std::int32_t>(records_.size() / kSize);
    position_ = 0;
}

void PlayerRoster::failNotOpen(const char* operation) const {
    throw IoError(dos::kFileNotOpen, file_.name(), operation);
}

void PlayerRoster::failPastEnd(const char* operation) const {
    throw IoError(dos::kReadPastEnd, file_.name(), operation);
}

void PlayerRoster::write(const PlayerRecord& buffer) {
    requireOpen("write");
    file_.seek(position_);
    file_.write(buffer.bytes());
    const auto at = static_cast<std::size_t>(position_) * kSize;
    if (position_ >= count_) {
        records_.resize(at + kSize, '\0');
        count_ = position_ + 1;
    }
    std::memcpy(records_.data() + at, buffer.bytes().data(), kSize);
    ++position_;
}

void PlayerRoster::close() {
    file_.close();
    records_ = std::string();
    count_ = 0;
    position_ = 0;
}

}  // namespace qiv
