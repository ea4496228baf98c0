// A file descriptor that closes itself, and reads and writes that finish
// what they start: an interrupted call is repeated, a short transfer goes on
// where it stopped, and a failure throws IoError with its DOS number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace qiv {

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset();

private:
    int fd_ = -1;
};

// Bytes read from a file: growing it leaves the new room as it is, since a
// read is about to fill it (a string would clear it first).
class ReadBuffer {
public:
    // Room for `size` bytes, their value unspecified; earlier bytes are lost.
    char* take(std::size_t size) {
        if (size > capacity_) {
            data_ = std::make_unique_for_overwrite<char[]>(size);
            capacity_ = size;
        }
        size_ = size;
        return data_.get();
    }
    // Room for `size` bytes, the bytes held kept.
    char* extend(std::size_t size) {
        if (size > capacity_) {
            auto bigger = std::make_unique_for_overwrite<char[]>(size);
            if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
            data_ = std::move(bigger);
            capacity_ = size;
        }
        size_ = size;
        return data_.get();
    }
    void cut(std::size_t size) { size_ = size < size_ ? size : size_; }
    void clear() { size_ = 0; }
    const char* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    std::string_view view() const { return {data_.get(), size_}; }

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0, capacity_ = 0;
};

// Throws IoError for the errno of a failed call on `name`.
[[noreturn]] void failWithErrno(int err, bool writing, const std::string& name, const char* operation);

// Reads up to `size` bytes at `offset`; fewer only at the end of the file.
// With `shortIsEnd`, a read of fewer bytes than asked is taken as the end
// (as it is on a regular file), which saves the read that would find it.
std::size_t readAt(int fd, void* out, std::size_t size, std::int64_t offset, const std::string& name,
                   bool shortIsEnd = false);
// Writes all `size` bytes at `offset`.
void writeAt(int fd, const void* bytes, std::size_t size, std::int64_t offset, const std::string& name);

}  // namespace qiv
