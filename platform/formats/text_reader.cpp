/*
 * Reads lines and counter numbers from a snapshot of a file's content taken at open. Reading moves
 * through a window: piece_ is the bytes in hand, at_ the next of them, next_ the file offset after
 * the piece, and nextPiece refills it when it is used up. A line inside one piece is handed out as
 * a view of it; one that crosses pieces is gathered in joined_. Until letGo, the reader also
 * counts as a user of the directory's entry.
 */
#include "platform/formats/text_reader.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <utility>

#include "platform/os/fault_injection.hpp"
#include "platform/formats/io_error.hpp"

namespace qiv {

namespace {
constexpr char kCtrlZ = 26;
constexpr std::size_t kPiece = 64 * 1024;
// A number longer than this is no number, whatever follows.
constexpr std::size_t kMaxNumber = 64;

// Takes peek's result as it is; the -1 of the file's end matches none of these, so loops test for
// it separately.
bool isSeparator(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

TextReader::TextReader(GameDir& dir, std::string name) { open(dir, std::move(name)); }

TextReader::~TextReader() { letGo(); }

TextReader::TextReader(TextReader&& other) noexcept { *this = std::move(other); }

TextReader& TextReader::operator=(TextReader&& other) noexcept {
    if (this != &other) {
        letGo();
        // A piece in hand from the snapshot's tail follows the tail, which
        // a short one does not do by itself (it is kept in the string).
        const std::string& tail = other.snapshot_.tail;
        // std::less_equal orders pointers into unrelated memory consistently, which the built-in
        // <= does not promise; the piece may lie outside the tail.
        const std::less_equal<const char*> notAfter;
        const bool inTail = !other.piece_.empty() && notAfter(tail.data(), other.piece_.data()) &&
                            notAfter(other.piece_.data() + other.piece_.size(), tail.data() + tail.size());
        // The offset has to be taken before the snapshot moves, while both pointers still belong
        // to the same string.
        const auto tailAt = inTail ? static_cast<std::size_t>(other.piece_.data() - tail.data()) : 0;
        open_ = std::exchange(other.open_, false);
        name_ = std::move(other.name_);
        dir_ = std::exchange(other.dir_, nullptr);
        snapshot_ = std::move(other.snapshot_);
        next_ = other.next_;
        piece_ = std::exchange(other.piece_, {});
        // Only the size of the old view is used here; its bytes are found again in the moved tail.
        if (inTail) piece_ = std::string_view(snapshot_.tail).substr(tailAt, piece_.size());
        buffer_ = std::move(other.buffer_);
        joined_ = std::move(other.joined_);
        at_ = other.at_;
        ended_ = other.ended_;
    }
    return *this;
}

// The reader holds its own snapshot; the view's entry is free again.
void TextReader::letGo() {
    // Does nothing when no use is held, so the destructor may follow close without lowering the
    // count twice.
    if (dir_ == nullptr) return;
    GameDir* dir = std::exchange(dir_, nullptr);
    if (auto it = dir->entries_.find(name_); it != dir->entries_.end() && it->second.users > 0) --it->second.users;
    dir->release(name_);
}

void TextReader::open(GameDir& dir, std::string name) {
    letGo();
    fault::checkpoint(name, "open");
    GameDir::Entry& e = dir.entry(name);
    if (!e.present) failWithErrno(ENOENT, false, name, "open");
    if (e.onDisk && !e.changed) dir.openOnDisk(e, name, false, "open");
    fault::checkpoint(name, "read");
    // Just the content is copied. The use is counted on the directory's own entry below, not on
    // this copy.
    snapshot_ = GameDir::Entry{};
    snapshot_.present = true;
    snapshot_.base = e.base;
    snapshot_.baseLen = e.baseLen;
    snapshot_.patches = e.patches;
    snapshot_.tail = e.tail;
    ++e.users;
    dir_ = &dir;
    name_ = std::move(name);
    // An empty piece with at_ at 0 makes the first peek fetch from the start of the file.
    next_ = 0;
    piece_ = {};
    at_ = 0;
    ended_ = false;
    open_ = true;
}

void TextReader::failNotOpen(const char* operation) const { throw IoError(dos::kFileNotOpen, name_, operation); }

// Returns the first byte of the new piece without consuming it, as peek does. The piece comes from
// the tail, from the disk file held whole, or from a copy in buffer_; patched content takes the
// copy.
int TextReader::nextPiece() {
    if (ended_ || next_ >= snapshot_.size()) return -1;
    // Without patches the content is the disk file's first bytes and then
    // the tail: each is read where it stands, the disk file's where the run
    // holds it whole (and keeps it while it holds the lock), the tail in the
    // reader's own snapshot.
    std::string_view whole;
    const bool unpatched = snapshot_.patches.empty();
    if (unpatched && next_ < snapshot_.baseLen && snapshot_.base) whole = dir_->wholeDiskFile(*snapshot_.base);
    if (unpatched && next_ >= snapshot_.baseLen) {
        piece_ = std::string_view(snapshot_.tail).substr(static_cast<std::size_t>(next_ - snapshot_.baseLen));
    } else if (static_cast<std::int64_t>(whole.size()) >= snapshot_.baseLen && !whole.empty()) {
        // Stops at baseLen even if the disk file is longer, because what follows there comes from
        // the tail.
        piece_ = whole.substr(static_cast<std::size_t>(next_), static_cast<std::size_t>(snapshot_.baseLen - next_));
    } else {
        // At most 64 KB at a time: 150000 bytes come as 65536, 65536 and 18928.
        const auto size = static_cast<std::size_t>(std::min<std::int64_t>(kPiece, snapshot_.size() - next_));
        char* room = buffer_.take(size);
        piece_ = {room, dir_->read(snapshot_, next_, size, room)};
    }
    next_ += static_cast<std::int64_t>(piece_.size());
    at_ = 0;
    // Cuts the piece before the marker; ended_ then keeps later calls from reading on. A marker as
    // the first byte leaves an empty piece, hence the -1 below.
    if (const auto z = piece_.find(kCtrlZ); z != std::string_view::npos) {
        piece_ = piece_.substr(0, z);
        ended_ = true;
    }
    return at_ < piece_.size() ? static_cast<unsigned char>(piece_[at_]) : -1;
}

std::string TextReader::readLine() { return std::string(nextLine()); }

void TextReader::readLine(std::string& line) { line.assign(nextLine()); }

// Called by nextLine with at_ still at the line's start. Each turn takes what the piece has up to
// a LF, and peek brings the next piece.
std::string_view TextReader::joinedLine() {
    joined_.clear();
    std::size_t length = 0;  // characters of the line, kept or not
    bool lastWasCr = false;
    while (peek() >= 0) {
        const std::string_view rest = piece_.substr(at_);
        const std::size_t lf = rest.find('\n');
        const std::size_t take = lf != std::string_view::npos ? lf : rest.size();
        if (length < kMaxLine) joined_.append(rest.substr(0, std::min(take, kMaxLine - length)));
        // Left alone when nothing is taken, so a CR ending one piece is remembered when the next
        // begins with LF: "AB\r" then "\n" gives "AB".
        if (take > 0) lastWasCr = rest[take - 1] == '\r';
        length += take;
        at_ += take;
        if (lf != std::string_view::npos) {
            ++at_;
            // The CR is in joined_ only if it fell within the limit. After 255 characters and a
            // CR, length is 256 and the CR was never kept, so popping would lose a real character.
            if (lastWasCr && length <= kMaxLine) joined_.pop_back();
            break;
        }
    }
    return joined_;
}

// After readNumber, which leaves the separator unread, this moves to the start of the next line,
// even when that separator is the LF itself.
void TextReader::skipLine() {
    requireOpen("read");
    while (peek() >= 0) {
        const std::size_t lf = piece_.find('\n', at_);
        if (lf != std::string_view::npos) {
            at_ = lf + 1;
            return;
        }
        at_ = piece_.size();
    }
}

std::int32_t TextReader::readNumber() {
    requireOpen("read");
    int c = peek();
    while (c >= 0 && isSeparator(c)) {
        ++at_;
        c = peek();
    }
    if (c < 0) return 0;
    std::string token;
    for (; c >= 0 && !isSeparator(c); c = peek()) {
        // Grows to 65 characters at most, one over the limit, which is enough to fail the check
        // below. The rest is still consumed, so a later read starts after the bad token.
        if (token.size() <= kMaxNumber) token.push_back(static_cast<char>(c));
        ++at_;
    }
    std::int32_t value = 0;
    if (token.size() > kMaxNumber || !parseCounterNumber(token, value))
        throw IoError(dos::kInvalidNumber, name_, "read number");
    return value;
}

// Fails on a reader that is not open, unlike the destructor, which only lets go. The name stays
// for later error reports.
void TextReader::close() {
    requireOpen("close");
    letGo();
    open_ = false;
    snapshot_ = GameDir::Entry{};
    piece_ = {};
    buffer_ = ReadBuffer();
    joined_ = std::string();
}

// The whole text must be the number, blanks included in what is refused, and value is written only
// on success. The sign comes before the "$": "-$10" is -16.
bool parseCounterNumber(std::string_view text, std::int32_t& value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size()) return false;
    std::uint64_t magnitude = 0;
    if (text[i] == '$') {
        ++i;
        if (i >= text.size()) return false;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            int digit;
            if (c >= '0' && c <= '9') digit = c - '0';
            else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            else return false;
            magnitude = magnitude * 16 + static_cast<std::uint64_t>(digit);
            // Checked after each digit, so the next multiplication cannot overflow 64 bits however
            // many digits follow.
            if (magnitude > 0xFFFFFFFFull) return false;
        }
        // Hexadecimal gives the 32-bit pattern: $FFFFFFFF is -1.
        std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
        // Unsigned negation wraps: "-$1" gives the pattern FFFFFFFF, which is -1.
        if (negative) bits = 0u - bits;
        value = static_cast<std::int32_t>(bits);
        return true;
    }
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
        // Lets 2147483648 through, as it is valid with a minus; the check after the loop refuses
        // it without one.
        if (magnitude > 2147483648ull) return false;
    }
    if (!negative && magnitude > 2147483647ull) return false;
    // Negated in 64 bits, since 2147483648 itself does not fit the 32-bit type although
    // -2147483648 does.
    value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude)) : static_cast<std::int32_t>(magnitude);
    return true;
}

}  // namespace qiv
