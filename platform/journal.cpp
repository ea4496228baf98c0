// The journal of a commit as bytes: a header, the actions with their names,
// the ranges written over old bytes, the lengths and checksums of the bytes
// written apart, and a checksum that tells a whole journal from a torn or
// damaged one.
#include "platform/commit.hpp"

#include <cstring>

namespace qiv {

namespace {

// decodeJournal refuses bytes that do not begin with these eight, so another layout needs another
// value here.
constexpr std::string_view kMagic{"QIVJNL2\n", 8};

// Lowest byte first, whatever the machine's own order: 258 in four bytes is 02 01 00 00. Bits
// above the given width are dropped without notice. Cursor::number reads the same order back.
void putNumber(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

// FNV-1a over eight bytes at a time, in four lanes that the processor works
// on side by side: enough to tell whole bytes from torn or damaged ones, and
// cheap on the megabytes a night writes.
std::uint64_t contentChecksum(std::string_view bytes) {
    constexpr std::uint64_t kPrime = 1099511628211ull, kBasis = 1469598103934665603ull;
    // Copied with memcpy because the text may start at any address. The word takes the machine's
    // byte order, so the sum depends on it.
    const auto word = [&](std::size_t at) {
        std::uint64_t w = 0;
        std::memcpy(&w, bytes.data() + at, 8);
        return w;
    };
    // The lanes start apart: with equal starts, swapping the words of a and b would leave a ^ b,
    // and so the sum, unchanged.
    std::uint64_t a = kBasis, b = kBasis ^ 1, c = kBasis ^ 2, d = kBasis ^ 3;
    std::size_t i = 0;
    for (; i + 32 <= bytes.size(); i += 32) {
        a = (a ^ word(i)) * kPrime;
        b = (b ^ word(i + 8)) * kPrime;
        c = (c ^ word(i + 16)) * kPrime;
        d = (d ^ word(i + 24)) * kPrime;
    }
    // Below 32 bytes the lanes still hold their starting values here. A text of 45 bytes takes one
    // round of the lanes, then one word, then five single bytes, and its length goes in last.
    std::uint64_t h = (((a ^ b) * kPrime ^ c) * kPrime ^ d) * kPrime;
    for (; i + 8 <= bytes.size(); i += 8) h = (h ^ word(i)) * kPrime;
    for (; i < bytes.size(); ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * kPrime;
    return (h ^ bytes.size()) * kPrime;
}

namespace {

// Reads a journal from front to back. A read that asks for more than is left returns false and
// does not move, so pos_ never passes the end and the subtractions below cannot wrap.
class Cursor {
public:
    explicit Cursor(std::string_view bytes) : bytes_(bytes) {}
    bool number(std::uint64_t& v, int bytes) {
        if (bytes_.size() - pos_ < static_cast<std::size_t>(bytes)) return false;
        v = 0;
        for (int i = 0; i < bytes; ++i) v |= std::uint64_t{static_cast<unsigned char>(bytes_[pos_ + i])} << (8 * i);
        pos_ += static_cast<std::size_t>(bytes);
        return true;
    }
    bool text(std::string& out, std::uint64_t size) {
        // `size` comes from the journal and may be huge. It is compared with what is left, since
        // pos_ + size could wrap round and pass.
        if (bytes_.size() - pos_ < size) return false;
        out.assign(bytes_.substr(pos_, size));
        pos_ += size;
        return true;
    }
    bool done() const { return pos_ == bytes_.size(); }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

}  // namespace

// decodeJournal reads the fields in exactly this order, so the two must change together. A Delete
// ends after its name, a Replace adds the existed byte, and a Patch adds its old and appended
// sizes and its ranges.
std::string encodeJournal(const CommitPlan& plan) {
    std::size_t size = kMagic.size() + 12;
    for (const CommitAction& a : plan.actions) {
        // An upper bound for reserve, not the exact size: 5 is the kind and the name's length, and
        // the longest fixed part after the name, a Patch's, takes 36 of the 44 bytes.
        size += 5 + a.name.size() + 44;
        for (const CommitAction::Range& r : a.ranges) size += 16 + r.bytes.size();
    }
    std::string out;
    out.reserve(size);
    out += kMagic;
    putNumber(out, plan.actions.size(), 4);
    for (const CommitAction& a : plan.actions) {
        out.push_back(static_cast<char>(a.kind));
        putNumber(out, a.name.size(), 4);
        out += a.name;
        if (a.kind == CommitAction::Kind::Delete) continue;
        putNumber(out, static_cast<std::uint64_t>(a.finalSize), 8);
        putNumber(out, a.checksum, 8);
        if (a.kind == CommitAction::Kind::Replace) out.push_back(a.existed ? 1 : 0);
        if (a.kind != CommitAction::Kind::Patch) continue;
        putNumber(out, static_cast<std::uint64_t>(a.oldSize), 8);
        putNumber(out, static_cast<std::uint64_t>(a.appendedSize), 8);
        putNumber(out, a.ranges.size(), 4);
        for (const CommitAction::Range& r : a.ranges) {
            putNumber(out, static_cast<std::uint64_t>(r.offset), 8);
            putNumber(out, r.bytes.size(), 8);
            out += r.bytes;
        }
    }
    // The sum is worked out before its own eight bytes are appended, and covers everything before
    // them, the magic included.
    putNumber(out, contentChecksum(out), 8);
    return out;
}

std::optional<CommitPlan> decodeJournal(std::string_view bytes) {
    // The shortest journal, one without actions, has 20 bytes: magic, count and checksum. Testing
    // this first keeps size() - 8 from wrapping below.
    if (bytes.size() < kMagic.size() + 12 || bytes.substr(0, kMagic.size()) != kMagic) return std::nullopt;
    const std::string_view body = bytes.substr(0, bytes.size() - 8);
    Cursor tail(bytes.substr(bytes.size() - 8));
    std::uint64_t sum = 0;
    // The sum is compared before a single field is read, so a torn journal yields no partial plan.
    if (!tail.number(sum, 8) || sum != contentChecksum(body)) return std::nullopt;
    Cursor c(body.substr(kMagic.size()));
    CommitPlan plan;
    std::uint64_t count = 0;
    if (!c.number(count, 4)) return std::nullopt;
    for (std::uint64_t i = 0; i < count; ++i) {
        CommitAction a;
        std::uint64_t kind = 0, size = 0;
        // The order of the tests matters: the name's length must be read before the name. A kind
        // outside 1 to 3 is refused before the cast to the enumeration.
        if (!c.number(kind, 1) || kind < 1 || kind > 3 || !c.number(size, 4) || !c.text(a.name, size))
            return std::nullopt;
        a.kind = static_cast<CommitAction::Kind>(kind);
        if (a.kind != CommitAction::Kind::Delete) {
            std::uint64_t finalSize = 0;
            if (!c.number(finalSize, 8) || !c.number(a.checksum, 8)) return std::nullopt;
            a.finalSize = static_cast<std::int64_t>(finalSize);
        }
        if (a.kind == CommitAction::Kind::Replace) {
            std::uint64_t existed = 0;
            if (!c.number(existed, 1) || existed > 1) return std::nullopt;
            a.existed = existed == 1;
        }
        if (a.kind == CommitAction::Kind::Patch) {
            std::uint64_t oldSize = 0, appended = 0, ranges = 0;
            if (!c.number(oldSize, 8) || !c.number(appended, 8) || !c.number(ranges, 4)) return std::nullopt;
            a.oldSize = static_cast<std::int64_t>(oldSize);
            a.appendedSize = static_cast<std::int64_t>(appended);
            for (std::uint64_t k = 0; k < ranges; ++k) {
                CommitAction::Range r;
                std::uint64_t offset = 0;
                // `size` is used again for the range's length; the name it measured has already
                // been read.
                if (!c.number(offset, 8) || !c.number(size, 8) || !c.text(r.bytes, size)) return std::nullopt;
                r.offset = static_cast<std::int64_t>(offset);
                a.ranges.push_back(std::move(r));
            }
        }
        plan.actions.push_back(std::move(a));
    }
    // Bytes left over mean that the counts do not match the content, so the whole journal is
    // refused.
    if (!c.done()) return std::nullopt;
    return plan;
}

}  // namespace qiv
