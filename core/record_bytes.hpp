// Fixed-size binary records kept whole: typed accessors read and write each
// named field at its fixed offset, little-endian on any host. Bytes nobody
// assigns survive every rewrite.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qiv {

enum class FieldType { CountedString, Int8, UInt8, Int16, Int32, Reserved };

struct FieldInfo {
    std::string_view name;
    FieldType type;
    std::size_t offset;
    std::size_t size;  // bytes occupied; a counted string of capacity N takes N + 1
};

// True when the fields tile the record exactly, in offset order.
template <std::size_t N, std::size_t Count>
constexpr bool fieldsTile(const std::array<FieldInfo, Count>& fields) {
    std::size_t next = 0;
    for (const FieldInfo& f : fields) {
        if (f.offset != next) return false;
        next += f.size;
    }
    return next == N;
}

template <std::size_t N>
class RecordBytes {
public:
    static constexpr std::size_t kSize = N;

    RecordBytes() { bytes_.fill(0); }

    std::span<std::uint8_t> bytes() { return bytes_; }
    std::span<const std::uint8_t> bytes() const { return bytes_; }

    // A counted string: a length byte and `capacity` characters. A length byte
    // above the capacity reads as the capacity.
    std::string getString(std::size_t offset, std::size_t capacity) const { return std::string(viewString(offset, capacity)); }
    // The same characters where they stand in the record: good until the
    // record changes.
    std::string_view viewString(std::size_t offset, std::size_t capacity) const {
        return viewString(bytes_.data(), offset, capacity);
    }
    // The same in the bytes of a record held elsewhere (a file's copy).
    static std::string_view viewString(const std::uint8_t* record, std::size_t offset, std::size_t capacity) {
        std::size_t length = record[offset];
        if (length > capacity) length = capacity;
        return {reinterpret_cast<const char*>(record + offset + 1), length};
    }
    // Stores the length byte and the characters; a longer text is cut to the
    // capacity; the characters after the length keep their old bytes.
    void setString(std::size_t offset, std::size_t capacity, std::string_view text) {
        std::size_t length = text.size() < capacity ? text.size() : capacity;
        bytes_[offset] = static_cast<std::uint8_t>(length);
        for (std::size_t i = 0; i < length; ++i) bytes_[offset + 1 + i] = static_cast<std::uint8_t>(text[i]);
    }

    std::uint8_t getU8(std::size_t offset) const { return bytes_[offset]; }
    void setU8(std::size_t offset, std::uint8_t v) { bytes_[offset] = v; }
    std::int8_t getI8(std::size_t offset) const { return static_cast<std::int8_t>(bytes_[offset]); }
    void setI8(std::size_t offset, std::int8_t v) { bytes_[offset] = static_cast<std::uint8_t>(v); }

    std::int16_t getI16(std::size_t offset) const {
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8)));
    }
    void setI16(std::size_t offset, std::int16_t v) {
        auto u = static_cast<std::uint16_t>(v);
        bytes_[offset] = static_cast<std::uint8_t>(u & 0xFF);
        bytes_[offset + 1] = static_cast<std::uint8_t>(u >> 8);
    }

    std::int32_t getI32(std::size_t offset) const {
        std::uint32_t u = static_cast<std::uint32_t>(bytes_[offset]) | (static_cast<std::uint32_t>(bytes_[offset + 1]) << 8) |
                          (static_cast<std::uint32_t>(bytes_[offset + 2]) << 16) |
                          (static_cast<std::uint32_t>(bytes_[offset + 3]) << 24);
        return static_cast<std::int32_t>(u);
    }
    void setI32(std::size_t offset, std::int32_t v) {
        auto u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i) bytes_[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(u >> (8 * i));
    }

    friend bool operator==(const RecordBytes& a, const RecordBytes& b) { return a.bytes_ == b.bytes_; }

private:
    std::array<std::uint8_t, N> bytes_;
};

// Wrapping 16-bit arithmetic, as the game's 16-bit fields overflow.
constexpr std::int16_t wrap16(std::int32_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) & 0xFFFFu)); }
// Wrapping 32-bit addition.
constexpr std::int32_t add32(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
constexpr std::int32_t sub32(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

}  // namespace qiv
