// The start-up banner of both programs, and the shared 8 KB text buffer.
#pragma once

#include <cstddef>

#include "platform/os/console.hpp"
#include "platform/store/files.hpp"

namespace qiv {

void printBanner(Console& console);

// Text files that the game reads and writes in bulk (the mailbox being
// served, the spouse's mailbox, the news) gather their output in a block of
// 8192 bytes, written out when full and on close, instead of the default 128.
inline constexpr std::size_t kSharedTextBufferSize = 8192;
void useSharedTextBuffer(TextWriter& file);

}  // namespace qiv
