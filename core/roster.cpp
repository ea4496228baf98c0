#include "core/roster.hpp"

namespace qiv {

void PlayerRoster::open(const GameDir& dir, const char* name) {
    file_.open(dir, name, PlayerRecord::kSize, RecordFile::Mode::ReadWrite);
}

}  // namespace qiv
