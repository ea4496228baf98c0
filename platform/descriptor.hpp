// A file descriptor that closes itself, and reads and writes that finish
// what they start: an interrupted call is repeated, a short transfer goes on
// where it stopped, and a failure throws IoError with its DOS number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

// Throws IoError for the errno of a failed call on `name`.
[[noreturn]] void failWithErrno(int err, bool writing, const std::string& name, const char* operation);

// Reads up to `size` bytes at `offset`; fewer only at the end of the file.
std::size_t readAt(int fd, void* out, std::size_t size, std::int64_t offset, const std::string& name);
// Writes all `size` bytes at `offset`.
void writeAt(int fd, const void* bytes, std::size_t size, std::int64_t offset, const std::string& name);
// Writes all `size` bytes at the file's current offset.
void writeAll(int fd, const void* bytes, std::size_t size, const std::string& name);

}  // namespace qiv
