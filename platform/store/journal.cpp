// The journal as bytes: a header with the journal's size, one entry per
// file through one table of its fields, and a checksum over all before it.
// A journal torn by a power loss before the first flush is a prefix of
// what was written (or holds a block that never reached the disk, zeros):
// nothing else was done then. A journal of its whole size whose sum is
// wrong was damaged after it was flushed, and may have been acted on: it
// is refused, as a whole journal is still data from the disk whose names
// and numbers are checked before anything is done by them.
#include <algorithm>
#include <cstring>
#include <set>
#include <type_traits>

#include "platform/store/commit.hpp"

namespace qiv {

namespace {

constexpr std::string_view kMagic{"QIVJNL9\n", 8};  // the last digit: the version
constexpr std::size_t kHeader = kMagic.size() + 8;   // and the journal's size
constexpr std::size_t kBlock = 4096;                  // what a disk writes at once

// Every field of an entry, in the order the journal holds them: `io` writes
// or reads each and says whether it could.
template <typename Io>
bool fields(Io& io, JournalFile& f) {
    const auto range = [&io](auto& r) {
        return io(r.offset) && io(r.before) && io.list(r.afterSums, [&io](std::uint64_t& v) { return io(v); });
    };
    return io(f.how) && io(f.name) && io(f.existed) && io(f.inode) && io(f.oldSize) && io(f.newSize) &&
           io(f.untouchedSum) && io(f.untouchedFrom) && io(f.newSum) && io(f.modified) && io(f.cut) &&
           io.list(f.ranges, range) && io.list(f.tailSums, [&io](std::uint64_t& v) { return io(v); });
}

// Both ways through the table: numbers as eight bytes, low first; texts
// as their size and their bytes. Reading says whether the bytes held them.
struct Codec {
    bool reading;
    std::string out;
    std::string_view in;
    bool number(std::uint64_t& v) {
        if (!reading) {
            char bytes[8];
            for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(v >> (8 * i));
            return out.append(bytes, 8), true;
        }
        if (in.size() < 8) return false;
        v = 0;
        for (int i = 0; i < 8; ++i) v |= std::uint64_t{static_cast<unsigned char>(in[i])} << (8 * i);
        in.remove_prefix(8);
        return true;
    }
    template <typename T>
    bool operator()(T& v) requires(std::is_integral_v<T> || std::is_enum_v<T>) {
        auto u = static_cast<std::uint64_t>(v);
        return number(u) && (v = static_cast<T>(u), true);
    }
    bool operator()(std::string& s) {
        std::uint64_t size = s.size();
        if (!number(size) || (reading && size > in.size())) return false;
        if (!reading) return out += s, true;
        s.assign(in.substr(0, size));
        in.remove_prefix(size);
        return true;
    }
    template <typename T, typename Each>
    bool list(std::vector<T>& items, const Each& each) {
        std::uint64_t count = items.size();
        if (!number(count)) return false;
        for (std::uint64_t i = 0; i < count; ++i)
            if (!each(reading ? items.emplace_back() : items[i])) return false;
        return true;
    }
};

// What is wrong with a whole journal's entry, if anything.
std::string problemOf(const JournalFile& f) {
    using How = JournalFile::How;
    if (!isPlainGameName(f.name)) {
        std::string shown = f.name.size() > 40 ? f.name.substr(0, 40) + "..." : f.name;
        return "it names \"" + shown + "\", no file of the game";
    }
    if (f.how != How::Patch && f.how != How::Replace && f.how != How::Delete)
        return "it does to " + f.name + " what no commit does";
    // Sizes past what a run may hold are weighed against the file on disk
    // where the journal is read; past a file system's, they are not sizes.
    const auto within = [](std::int64_t v) { return v >= 0 && v <= kMostGameFileBytes; };
    if (!within(f.oldSize) || !within(f.newSize)) return "it gives " + f.name + " a size past what a run may hold";
    if (!f.existed && (f.how != How::Replace || f.oldSize != 0))
        return "it changes " + f.name + ", which it says was not there";
    const std::int64_t below = std::min(f.oldSize, f.newSize);
    if (f.untouchedFrom < 0 || f.untouchedFrom > below) return "it sums bytes of " + f.name + " past its end";
    for (const JournalRange& r : f.ranges)
        if (f.how != How::Patch || r.offset < 0 || r.offset > below ||
            static_cast<std::int64_t>(r.before.size()) > below - r.offset)
            return "it writes " + f.name + " past its end";
        else if (r.afterSums.size() != sectorCount(r.offset, r.before.size()))
            return "its sums of bytes written over in " + f.name + " do not fit them";
    const std::int64_t cut = f.how == How::Patch ? std::max<std::int64_t>(0, f.oldSize - f.newSize) : 0;
    if (static_cast<std::int64_t>(f.cut.size()) != cut) return "its bytes cut from " + f.name + " do not fit the sizes";
    if (f.how == How::Delete && f.newSize != 0) return "it deletes " + f.name + " but gives it a size";
    const bool grows = f.how == How::Patch && f.newSize > f.oldSize;
    if (f.tailSums.size() != (grows ? sectorCount(f.oldSize, static_cast<std::size_t>(f.newSize - f.oldSize), kTailBlock) : 0))
        return "its sums of the bytes added to " + f.name + " do not fit them";
    return {};
}

}  // namespace

bool isScratchName(std::string_view name) {
    for (const std::string_view prefix : {kNewCopyPrefix, kOldCopyPrefix}) {
        if (!name.starts_with(prefix)) continue;
        const std::string_view k = name.substr(prefix.size());
        return !k.empty() && k.size() <= 9 && k.find_first_not_of("0123456789") == std::string_view::npos;
    }
    return false;
}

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

// Fletcher's two running sums, over the bytes taken as 64-bit words in
// eight lanes that the processor adds two at a time: a word changed, torn
// or moved changes them, at a fraction of an instruction per byte.
namespace {
using Pair = std::uint64_t __attribute__((vector_size(16)));
Pair load(const char* at) {
    Pair v;
    std::memcpy(&v, at, sizeof v);
    return v;
}
}  // namespace

void ChecksumStream::add(std::string_view bytes) {
    const std::size_t held = size_ % kBlock;
    size_ += bytes.size();
    if (held + bytes.size() < kBlock) {
        std::memcpy(held_ + held, bytes.data(), bytes.size());
        return;
    }
    // Held in eight variables, the compiler keeps them in registers.
    const char* const first = reinterpret_cast<const char*>(first_);
    const char* const second = reinterpret_cast<const char*>(second_);
    Pair a0 = load(first), a1 = load(first + 16), a2 = load(first + 32), a3 = load(first + 48);
    Pair b0 = load(second), b1 = load(second + 16), b2 = load(second + 32), b3 = load(second + 48);
    const auto block = [&](const char* at) {
        a0 += load(at), a1 += load(at + 16), a2 += load(at + 32), a3 += load(at + 48);
        b0 += a0, b1 += a1, b2 += a2, b3 += a3;
    };
    if (held > 0) {
        std::memcpy(held_ + held, bytes.data(), kBlock - held);
        bytes.remove_prefix(kBlock - held);
        block(held_);
    }
    for (; bytes.size() >= kBlock; bytes.remove_prefix(kBlock)) block(bytes.data());
    std::memcpy(held_, bytes.data(), bytes.size());
    const Pair firsts[4] = {a0, a1, a2, a3}, seconds[4] = {b0, b1, b2, b3};
    std::memcpy(first_, firsts, 64);
    std::memcpy(second_, seconds, 64);
}

std::uint64_t ChecksumStream::finish() const {
    ChecksumStream last = *this;
    const std::size_t held = size_ % kBlock;
    static constexpr char kZeros[kBlock] = {};
    if (held > 0) last.add(std::string_view(kZeros, kBlock - held));  // the last block, filled up
    // MurmurHash3's finisher: every bit of a lane's sums reaches every bit.
    const auto mix = [](std::uint64_t x) {
        x = (x ^ (x >> 33)) * 0xff51afd7ed558ccdull;
        x = (x ^ (x >> 33)) * 0xc4ceb9fe1a85ec53ull;
        return x ^ (x >> 33);
    };
    std::uint64_t h = mix(size_);
    for (int k = 0; k < 8; ++k) h = mix(mix(h ^ last.first_[k]) ^ last.second_[k]);
    return h;
}

std::uint64_t sectorChecksum(std::string_view bytes) {
    // The stream's two sums in its eight lanes, over whole blocks (the last
    // filled up with zeros), then each lane mixed in once.
    Pair a0{}, a1{}, a2{}, a3{}, b0{}, b1{}, b2{}, b3{};
    const auto block = [&](const char* at) {
        a0 += load(at), a1 += load(at + 16), a2 += load(at + 32), a3 += load(at + 48);
        b0 += a0, b1 += a1, b2 += a2, b3 += a3;
    };
    constexpr std::size_t kLanes = 64;
    std::size_t at = 0;
    for (; at + kLanes <= bytes.size(); at += kLanes) block(bytes.data() + at);
    if (at < bytes.size()) {
        char last[kLanes] = {};
        std::memcpy(last, bytes.data() + at, bytes.size() - at);
        block(last);
    }
    const Pair sums[8] = {a0, a1, a2, a3, b0, b1, b2, b3};
    std::uint64_t lanes[16];
    std::memcpy(lanes, sums, sizeof lanes);
    std::uint64_t h = bytes.size() * 0x9e3779b97f4a7c15ull;
    for (const std::uint64_t lane : lanes) {
        h = (h ^ lane) * 0xff51afd7ed558ccdull;
        h ^= h >> 29;
    }
    return h;
}

std::uint64_t contentChecksum(std::string_view bytes) {
    ChecksumStream sum;
    sum.add(bytes);
    return sum.finish();
}

std::string encodeJournal(const Journal& journal) {
    Codec w{false, std::string(kMagic), {}};
    // Room for it all at once: its texts, and eight bytes a number.
    std::size_t size = kHeader + 24;
    for (const JournalFile& f : journal.files) {
        size += 17 * 8 + f.name.size() + f.cut.size() + 8 * f.tailSums.size();
        for (const JournalRange& r : f.ranges) size += 4 * 8 + r.before.size() + 8 * r.afterSums.size();
    }
    w.out.reserve(size);
    w.out.resize(kHeader);
    // Writing leaves the journal as it is.
    std::uint64_t directory = journal.directory;
    w.number(directory);
    w.list(const_cast<Journal&>(journal).files, [&w](JournalFile& f) { return fields(w, f); });
    Codec whole{false, {}, {}};
    std::uint64_t total = w.out.size() + 8;
    whole.number(total);
    w.out.replace(kMagic.size(), 8, whole.out);
    std::uint64_t sum = contentChecksum(w.out);
    w.number(sum);
    return std::move(w.out);
}

std::optional<Journal> decodeJournal(std::string_view bytes) {
    // Another version's journal, whole or not, is not to be misread.
    if (bytes.size() >= kMagic.size() && bytes.starts_with(kMagic.substr(0, 6)) && !bytes.starts_with(kMagic))
        throw JournalRefused{"it was written by another version of QIVVARN, which puts the game back when started once"};
    const JournalRefused damaged{"its bytes are not those the run wrote (damaged since)"};
    // What a power loss leaves of a journal being written: a prefix of it,
    // or a block that never reached the disk (zeros).
    const auto lostBlock = [&bytes] {
        for (std::size_t at = 0; at < bytes.size(); at += kBlock)
            if (bytes.substr(at, kBlock).find_first_not_of('\0') == std::string_view::npos) return true;
        return false;
    };
    if (bytes.size() < kHeader) {
        const bool prefix = bytes.size() <= kMagic.size() ? kMagic.starts_with(bytes) : bytes.starts_with(kMagic);
        if (prefix || lostBlock()) return std::nullopt;
        throw damaged;
    }
    if (!bytes.starts_with(kMagic)) {
        if (lostBlock()) return std::nullopt;
        throw damaged;
    }
    Codec header{true, {}, bytes.substr(kMagic.size(), 8)};
    std::uint64_t total = 0;
    header.number(total);
    if (total < kHeader + 24 || total > static_cast<std::uint64_t>(kMostFileBytes) || bytes.size() > total) throw damaged;
    if (bytes.size() < total) return std::nullopt;
    Codec sum{true, {}, bytes.substr(bytes.size() - 8)};
    std::uint64_t expected = 0;
    if (!sum.number(expected) || expected != contentChecksum(bytes.substr(0, bytes.size() - 8))) {
        if (lostBlock()) return std::nullopt;
        throw damaged;
    }
    Codec r{true, {}, bytes.substr(kHeader, bytes.size() - kHeader - 8)};
    Journal journal;
    if (!r.number(journal.directory) || !r.list(journal.files, [&r](JournalFile& f) { return fields(r, f); }) ||
        !r.in.empty())
        throw damaged;
    std::set<std::string> names;
    for (const JournalFile& f : journal.files) {
        if (const std::string problem = problemOf(f); !problem.empty()) throw JournalRefused{problem};
        if (!names.insert(f.name).second) throw JournalRefused{"it names " + f.name + " twice"};
    }
    return journal;
}

}  // namespace qiv
