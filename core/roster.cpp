#include "core/roster.hpp"

#include <cstring>

#include "platform/formats/io_error.hpp"

namespace qiv {

namespace {
constexpr auto kSize = static_cast<std::size_t>(PlayerRecord::kSize);
}

void PlayerRoster::open(GameDir& dir, const char* name) {
    file_.open(dir, name, PlayerRecord::kSize, RecordFile::Mode::ReadWrite);
    records_ = file_.readAll();
    position_ = 0;
}

void PlayerRoster::requireOpen(const char* operation) const {
    if (!file_.isOpen()) throw IoError(dos::kFileNotOpen, file_.name(), operation);
}

std::int32_t PlayerRoster::recordCount() const {
    requireOpen("size");
    return static_cast<std::int32_t>(records_.size() / kSize);
}

std::int32_t PlayerRoster::position() const {
    requireOpen("position");
    return position_;
}

void PlayerRoster::seek(std::int32_t index) {
    requireOpen("seek");
    if (index < 0) throw IoError(dos::kReadPastEnd, file_.name(), "seek");
    position_ = index;
}

void PlayerRoster::readNext(PlayerRecord& buffer) {
    requireOpen("read");
    const auto at = static_cast<std::size_t>(position_) * kSize;
    if (at + kSize > records_.size()) throw IoError(dos::kReadPastEnd, file_.name(), "read");
    std::memcpy(buffer.bytes().data(), records_.data() + at, kSize);
    ++position_;
}

void PlayerRoster::write(const PlayerRecord& buffer) {
    requireOpen("write");
    file_.seek(position_);
    file_.write(buffer.bytes());
    const auto at = static_cast<std::size_t>(position_) * kSize;
    if (at + kSize > records_.size()) records_.resize(at + kSize, '\0');
    std::memcpy(records_.data() + at, buffer.bytes().data(), kSize);
    ++position_;
}

void PlayerRoster::close() {
    file_.close();
    records_ = std::string();
    position_ = 0;
}

}  // namespace qiv
