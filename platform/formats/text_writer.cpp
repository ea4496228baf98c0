#include "platform/formats/text_writer.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/os/fault_injection.hpp"
#include "platform/formats/io_error.hpp"

namespace qiv {

namespace {
constexpr char kCtrlZ = 26;
}

TextWriter::TextWriter(GameDir& dir, std::string name, Mode mode) { open(dir, std::move(name), mode); }

TextWriter::~TextWriter() {
    try {
        close();
    } catch (...) {
        // The run is stopping with an error already, and saves nothing.
    }
}

TextWriter::TextWriter(TextWriter&& other) noexcept { *this = std::move(other); }

TextWriter& TextWriter::operator=(TextWriter&& other) noexcept {
    if (this != &other) {
        try {
            close();
        } catch (...) {
        }
        dir_ = std::exchange(other.dir_, nullptr);
        name_ = std::move(other.name_);
        entry_ = std::exchange(other.entry_, {});
        buffer_ = std::move(other.buffer_);
        room_ = std::exchange(other.room_, 0);
        used_ = std::exchange(other.used_, 0);
        bufferSize_ = other.bufferSize_;
    }
    return *this;
}

void TextWriter::open(GameDir& dir, std::string name, Mode mode) {
    close();
    used_ = 0;
    GameDir::Entry* e = nullptr;
    if (mode == Mode::AppendOrCreate) {
        // The existence test, which is no file operation of its own. A staged
        // view keeps the entry it finds for the open below; a write-through
        // view lets go of it, as GameDir::exists() does.
        e = &dir.entry(name);
        mode = e->present ? Mode::Append : Mode::Create;
        if (!dir.isStaged()) {
            dir.release(name);
            e = nullptr;
        }
    }
    if (mode == Mode::Create) {
        fault::checkpoint(name, "create");
        if (e == nullptr) e = &dir.entry(name);
        if (e->onDisk && !e->changed) {
            dir.openOnDisk(*e, name, true, "create");
        } else if (!e->onDisk) {
            dir.requireWritableDirectory(name, "create");
        } else if (!e->diskIsFile) {
            throw IoError(dos::kAccessDenied, name, "create");
        }
        dir.clear(*e);
    } else {
        fault::checkpoint(name, "open");
        if (e == nullptr) e = &dir.entry(name);
        if (!e->present) failWithErrno(ENOENT, true, name, "open");
        if (e->onDisk && (!e->changed || !e->disk || !e->disk->writable)) dir.openOnDisk(*e, name, true, "open");
        fault::checkpoint(name, "read");
        dropEndMarker(dir, *e);
    }
    ++e->users;
    if (room_ < bufferSize_ + 256) makeRoom(bufferSize_ + 256);  // a full buffer and the line that filled it
    dir_ = &dir;
    name_ = std::move(name);
    entry_ = {e, dir.generation_};
    if (mode == Mode::Create) dir.settle(name_);
}

// Appending starts at the first Ctrl-Z of the file's last block, as DOS's
// append does: the end marker a DOS program left is dropped, and the new text
// follows what the readers see. Looking at the last block only keeps an
// append as cheap on a news file of 100 MB as on one of 1 KB.
void TextWriter::dropEndMarker(GameDir& dir, GameDir::Entry& e) {
    if (e.endHasNoCtrlZ) return;
    const std::int64_t size = e.size();
    const auto block = static_cast<std::size_t>(std::min<std::int64_t>(size, kAppendBlock));
    char last[kAppendBlock];
    dir.read(e, size - static_cast<std::int64_t>(block), block, last);
    if (const auto* z = static_cast<const char*>(std::memchr(last, kCtrlZ, block)); z != nullptr)
        dir.cut(e, size - static_cast<std::int64_t>(block) + (z - last));
    else
        e.endHasNoCtrlZ = true;
}

void TextWriter::resumeAppending() {
    requireOpen("open");
    writeOut();
    GameDir::Entry& e = dir_->entry(name_, entry_);
    if (e.present) {
        dropEndMarker(*dir_, e);
        return;
    }
    GameDir& dir = *dir_;
    const std::size_t bufferSize = bufferSize_;
    open(dir, std::string(name_), Mode::AppendOrCreate);
    setBufferSize(bufferSize);
}

void TextWriter::failNotOpen(const char* operation) const { throw IoError(dos::kFileNotOpen, name_, operation); }

void TextWriter::setBufferSize(std::size_t bytes) {
    bufferSize_ = bytes == 0 ? 1 : bytes;
    if (buffer_ && room_ < bufferSize_ + 256) makeRoom(bufferSize_ + 256);
}

void TextWriter::reserve(std::size_t bytes) {
    requireOpen("write");
    GameDir::Entry& e = dir_->entry(name_, entry_);
    e.tail.reserve(e.tail.size() + used_ + bytes);
}

void TextWriter::grow(std::size_t more) { makeRoom(std::max(2 * room_, used_ + more)); }

void TextWriter::makeRoom(std::size_t size) {
    auto bigger = std::make_unique_for_overwrite<char[]>(size);
    if (used_ > 0) std::memcpy(bigger.get(), buffer_.get(), used_);
    buffer_ = std::move(bigger);
    room_ = size;
}

void TextWriter::writeOut() {
    if (used_ == 0) return;
    try {
        fault::checkpoint(name_, "write");
    } catch (...) {
        used_ = 0;  // a write that fails takes its text with it
        throw;
    }
    GameDir::Entry& e = dir_->entry(name_, entry_);
    dir_->write(e, e.size(), std::string_view(buffer_.get(), used_));
    used_ = 0;
    dir_->settle(name_);
}

void TextWriter::flush() {
    requireOpen("write");
    writeOut();
}

void TextWriter::close() {
    if (dir_ == nullptr) return;
    writeOut();
    GameDir* dir = std::exchange(dir_, nullptr);
    if (GameDir::Entry* e = dir->knownEntry(name_, entry_); e != nullptr && e->users > 0) --e->users;
    dir->release(name_);
}

}  // namespace qiv
