// The journal as bytes: a header, one entry per file, and a checksum that
// tells a whole journal from a torn or damaged one. A whole journal is still
// data from the disk: its names and numbers are checked before anything is
// done by them.
#include <algorithm>
#include <cstring>
#include <set>

#include "platform/store/commit.hpp"

namespace qiv {

namespace {

constexpr std::string_view kMagic{"QIVJNL3\n", 8};

void put(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void putBytes(std::string& out, std::string_view bytes) {
    put(out, bytes.size(), 8);
    out += bytes;
}

class Cursor {
public:
    explicit Cursor(std::string_view bytes) : bytes_(bytes) {}
    template <typename T>
    bool number(T& v, int bytes) {
        if (bytes_.size() - pos_ < static_cast<std::size_t>(bytes)) return false;
        std::uint64_t u = 0;
        for (int i = 0; i < bytes; ++i) u |= std::uint64_t{static_cast<unsigned char>(bytes_[pos_ + i])} << (8 * i);
        pos_ += static_cast<std::size_t>(bytes);
        v = static_cast<T>(u);
        return true;
    }
    bool text(std::string& out, int lengthBytes) {
        std::uint64_t size = 0;
        if (!number(size, lengthBytes) || bytes_.size() - pos_ < size) return false;
        out.assign(bytes_.substr(pos_, size));
        pos_ += size;
        return true;
    }
    bool done() const { return pos_ == bytes_.size(); }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// What is wrong with a whole journal's entry, if anything.
std::string problemOf(const JournalFile& f) {
    if (!isPlainGameName(f.name)) {
        std::string shown = f.name.size() > 40 ? f.name.substr(0, 40) + "..." : f.name;
        return "it names \"" + shown + "\", no file of the game";
    }
    // Sizes past what a run may hold are weighed against the file on disk
    // where the journal is read; past a file system's, they are not sizes.
    const auto within = [](std::int64_t v) { return v >= 0 && v <= kMostGameFileBytes; };
    if (!within(f.oldSize) || !within(f.newSize)) return "it gives " + f.name + " a size past what a run may hold";
    if (!f.existed && (f.how != JournalFile::How::Replace || f.oldSize != 0))
        return "it changes " + f.name + ", which it says was not there";
    const std::int64_t below = std::min(f.oldSize, f.newSize);
    for (const JournalRange& r : f.ranges)
        if (f.how != JournalFile::How::Patch || r.offset < 0 || r.offset > below ||
            static_cast<std::int64_t>(r.before.size()) > below - r.offset)
            return "it writes " + f.name + " past its end";
    const std::size_t cut = f.how == JournalFile::How::Patch && f.newSize < f.oldSize ? f.oldSize - f.newSize : 0;
    if (f.cut.size() != cut) return "its bytes cut from " + f.name + " do not fit the sizes";
    if (f.how == JournalFile::How::Delete && f.newSize != 0) return "it deletes " + f.name + " but gives it a size";
    return {};
}

}  // namespace

bool isPlainGameName(std::string_view name) {
    const std::size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string_view::npos) return false;
    if (dot != std::string_view::npos && ext.empty()) return false;
    for (const char c : name)
        if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7F || c == '/' || c == '\\')
            return false;
    return true;
}

// FNV-1a over eight bytes at a time, in four lanes that the processor works
// on side by side: enough to tell whole bytes from torn or changed ones, and
// cheap on the megabytes a night reads and writes.
void ChecksumStream::add(std::string_view bytes) {
    constexpr std::uint64_t kPrime = 1099511628211ull;
    const auto word = [](const char* at) {
        std::uint64_t w = 0;
        std::memcpy(&w, at, 8);
        return w;
    };
    size_ += bytes.size();
    if (!held_.empty()) {
        const std::size_t more = std::min(bytes.size(), 32 - held_.size());
        held_.append(bytes.substr(0, more));
        bytes.remove_prefix(more);
        if (held_.size() < 32) return;
        lanes_ = {(lanes_[0] ^ word(held_.data())) * kPrime, (lanes_[1] ^ word(held_.data() + 8)) * kPrime,
                  (lanes_[2] ^ word(held_.data() + 16)) * kPrime, (lanes_[3] ^ word(held_.data() + 24)) * kPrime};
        held_.clear();
    }
    // The lanes are kept in locals: written through the member, each would
    // be stored and loaded again at every step, as the bytes may alias them.
    auto [a, b, c, d] = lanes_;
    std::size_t i = 0;
    for (; i + 32 <= bytes.size(); i += 32) {
        const char* at = bytes.data() + i;
        a = (a ^ word(at)) * kPrime;
        b = (b ^ word(at + 8)) * kPrime;
        c = (c ^ word(at + 16)) * kPrime;
        d = (d ^ word(at + 24)) * kPrime;
    }
    lanes_ = {a, b, c, d};
    held_.assign(bytes.substr(i));
}

std::uint64_t ChecksumStream::finish() const {
    constexpr std::uint64_t kPrime = 1099511628211ull;
    const auto& [a, b, c, d] = lanes_;
    std::uint64_t h = (((a ^ b) * kPrime ^ c) * kPrime ^ d) * kPrime;
    std::size_t i = 0;
    for (; i + 8 <= held_.size(); i += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, held_.data() + i, 8);
        h = (h ^ w) * kPrime;
    }
    for (; i < held_.size(); ++i) h = (h ^ static_cast<unsigned char>(held_[i])) * kPrime;
    return (h ^ size_) * kPrime;
}

std::uint64_t contentChecksum(std::string_view bytes) {
    ChecksumStream sum;
    sum.add(bytes);
    return sum.finish();
}

std::string encodeJournal(const Journal& journal) {
    std::string out(kMagic);
    put(out, journal.files.size(), 4);
    for (const JournalFile& f : journal.files) {
        put(out, static_cast<std::uint8_t>(f.how), 1);
        put(out, f.name.size(), 2);
        out += f.name;
        put(out, f.existed ? 1 : 0, 1);
        for (const std::uint64_t v : {f.inode, static_cast<std::uint64_t>(f.oldSize), static_cast<std::uint64_t>(f.newSize),
                                      f.untouchedSum, f.newSum})
            put(out, v, 8);
        putBytes(out, f.cut);
        put(out, f.ranges.size(), 4);
        for (const JournalRange& r : f.ranges) {
            put(out, static_cast<std::uint64_t>(r.offset), 8);
            putBytes(out, r.before);
            put(out, r.afterSum, 8);
        }
    }
    put(out, contentChecksum(out), 8);
    return out;
}

std::optional<Journal> decodeJournal(std::string_view bytes) {
    if (bytes.size() < kMagic.size() + 12 || bytes.substr(0, kMagic.size()) != kMagic) return std::nullopt;
    const std::string_view body = bytes.substr(0, bytes.size() - 8);
    std::uint64_t sum = 0;
    if (!Cursor(bytes.substr(bytes.size() - 8)).number(sum, 8) || sum != contentChecksum(body)) return std::nullopt;
    Cursor c(body.substr(kMagic.size()));
    Journal journal;
    std::uint32_t count = 0;
    if (!c.number(count, 4)) return std::nullopt;
    std::set<std::string> names;
    for (std::uint32_t i = 0; i < count; ++i) {
        JournalFile f;
        std::uint8_t how = 0, existed = 0;
        std::uint32_t ranges = 0;
        if (!c.number(how, 1) || how < 1 || how > 3 || !c.text(f.name, 2) || !c.number(existed, 1) || existed > 1 ||
            !c.number(f.inode, 8) || !c.number(f.oldSize, 8) || !c.number(f.newSize, 8) || !c.number(f.untouchedSum, 8) ||
            !c.number(f.newSum, 8) || !c.text(f.cut, 8) || !c.number(ranges, 4))
            return std::nullopt;
        f.how = static_cast<JournalFile::How>(how);
        f.existed = existed == 1;
        for (std::uint32_t k = 0; k < ranges; ++k) {
            JournalRange r;
            if (!c.number(r.offset, 8) || !c.text(r.before, 8) || !c.number(r.afterSum, 8)) return std::nullopt;
            f.ranges.push_back(std::move(r));
        }
        if (const std::string problem = problemOf(f); !problem.empty()) throw JournalRefused{problem};
        if (!names.insert(f.name).second) throw JournalRefused{"it names " + f.name + " twice"};
        journal.files.push_back(std::move(f));
    }
    if (!c.done()) return std::nullopt;
    return journal;
}

}  // namespace qiv
