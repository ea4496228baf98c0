#include "platform/commit.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include "platform/descriptor.hpp"
#include "platform/fault_injection.hpp"
#include "platform/io_error.hpp"

namespace qiv {

namespace {

constexpr std::string_view kMagic{"QIVJNL1\n", 8};

void putNumber(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// FNV-1a over eight bytes at a time: enough to tell a whole journal from a
// torn or damaged one, and cheap on the megabytes a night may journal.
std::uint64_t checksum(std::string_view bytes) {
    std::uint64_t h = 1469598103934665603ull;
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + i, 8);
        h = (h ^ word) * 1099511628211ull;
    }
    for (; i < bytes.size(); ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;
    return h;
}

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

void writeWhole(CommitDisk& disk, const std::string& name, std::string_view bytes) {
    const int file = disk.create(name);
    disk.write(file, 0, bytes, name);
    disk.close(file, name);
}

// Whether the commit keeps a copy of the file an action does away with on
// disk (NAME.QIVOLD) so a failure can put it back; a small file's old bytes
// are held in the plan instead.
bool keepsOldCopy(const CommitAction& a) {
    return a.kind != CommitAction::Kind::Patch && a.existed && !a.old.has_value();
}

// Carries out one action of the journal; safe to repeat. `fresh`: the
// action has not been begun and the disk is as the plan found it (the
// commit itself, which can still put everything back); otherwise (a journal
// finished at a start) each step looks whether it was done already, and no
// old copies are kept: a journal is only ever finished.
void carryOut(const CommitAction& a, CommitDisk& disk, bool fresh) {
    switch (a.kind) {
    case CommitAction::Kind::Replace:
        if (!fresh && !disk.exists(scratchName(a.name))) return;  // done already
        if (fresh && keepsOldCopy(a)) disk.link(a.name, oldCopyName(a.name));
        disk.rename(scratchName(a.name), a.name);
        return;
    case CommitAction::Kind::Patch: {
        const int file = disk.openExisting(a.name);
        for (const CommitAction::Range& r : a.ranges) disk.write(file, r.offset, r.bytes, a.name);
        if (a.finalSize < a.oldSize) disk.truncate(file, a.finalSize, a.name);
        disk.close(file, a.name);
        return;
    }
    case CommitAction::Kind::Delete:
        if (fresh && keepsOldCopy(a)) disk.rename(a.name, oldCopyName(a.name));
        else disk.remove(a.name);
        return;
    }
}

void writeNamed(CommitDisk& disk, const std::string& name, std::string_view bytes) {
    disk.remove(scratchName(name));
    writeWhole(disk, scratchName(name), bytes);
    disk.rename(scratchName(name), name);
}

// Puts back what carryOut changed, from the old copies, the old bytes the
// plan holds and the bytes each range had before.
void undo(const CommitAction& a, CommitDisk& disk) {
    switch (a.kind) {
    case CommitAction::Kind::Replace:
        if (a.old) {
            writeNamed(disk, a.name, *a.old);
        } else if (disk.exists(oldCopyName(a.name))) {
            disk.rename(oldCopyName(a.name), a.name);
            // Renaming one link of a file over another does nothing at all.
            disk.remove(oldCopyName(a.name));
        } else if (!a.existed && !disk.exists(scratchName(a.name))) {
            disk.remove(a.name);
        }
        disk.remove(scratchName(a.name));
        return;
    case CommitAction::Kind::Patch: {
        const int file = disk.openExisting(a.name);
        for (const CommitAction::Range& r : a.ranges)
            if (!r.before.empty()) disk.write(file, r.offset, r.before, a.name);
        disk.truncate(file, a.oldSize, a.name);
        disk.close(file, a.name);
        return;
    }
    case CommitAction::Kind::Delete:
        if (a.old) {
            if (!disk.exists(a.name)) writeNamed(disk, a.name, *a.old);
        } else if (disk.exists(oldCopyName(a.name))) {
            disk.rename(oldCopyName(a.name), a.name);
        }
        return;
    }
}

void dropOldCopies(const CommitPlan& plan, CommitDisk& disk) {
    for (const CommitAction& a : plan.actions)
        if (keepsOldCopy(a)) disk.remove(oldCopyName(a.name));
}

// Best effort after a failure: the first failure is the one reported.
template <typename Step>
void quietly(Step step) {
    try {
        step();
    } catch (...) {
    }
}

}  // namespace

std::string encodeJournal(const CommitPlan& plan) {
    std::size_t size = kMagic.size() + 12;
    for (const CommitAction& a : plan.actions) {
        size += 5 + a.name.size() + 20;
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
        if (a.kind != CommitAction::Kind::Patch) continue;
        putNumber(out, static_cast<std::uint64_t>(a.finalSize), 8);
        putNumber(out, static_cast<std::uint64_t>(a.oldSize), 8);
        putNumber(out, a.ranges.size(), 4);
        for (const CommitAction::Range& r : a.ranges) {
            putNumber(out, static_cast<std::uint64_t>(r.offset), 8);
            putNumber(out, r.bytes.size(), 8);
            out += r.bytes;
        }
    }
    putNumber(out, checksum(out), 8);
    return out;
}

std::optional<CommitPlan> decodeJournal(std::string_view bytes) {
    if (bytes.size() < kMagic.size() + 12 || bytes.substr(0, kMagic.size()) != kMagic) return std::nullopt;
    const std::string_view body = bytes.substr(0, bytes.size() - 8);
    Cursor tail(bytes.substr(bytes.size() - 8));
    std::uint64_t sum = 0;
    if (!tail.number(sum, 8) || sum != checksum(body)) return std::nullopt;
    Cursor c(body.substr(kMagic.size()));
    CommitPlan plan;
    std::uint64_t count = 0;
    if (!c.number(count, 4)) return std::nullopt;
    for (std::uint64_t i = 0; i < count; ++i) {
        CommitAction a;
        std::uint64_t kind = 0, size = 0;
        if (!c.number(kind, 1) || kind < 1 || kind > 3 || !c.number(size, 4) || !c.text(a.name, size))
            return std::nullopt;
        a.kind = static_cast<CommitAction::Kind>(kind);
        if (a.kind == CommitAction::Kind::Patch) {
            std::uint64_t finalSize = 0, oldSize = 0, ranges = 0;
            if (!c.number(finalSize, 8) || !c.number(oldSize, 8) || !c.number(ranges, 4)) return std::nullopt;
            a.finalSize = static_cast<std::int64_t>(finalSize);
            a.oldSize = static_cast<std::int64_t>(oldSize);
            for (std::uint64_t k = 0; k < ranges; ++k) {
                CommitAction::Range r;
                std::uint64_t offset = 0;
                if (!c.number(offset, 8) || !c.number(size, 8) || !c.text(r.bytes, size)) return std::nullopt;
                r.offset = static_cast<std::int64_t>(offset);
                a.ranges.push_back(std::move(r));
            }
        }
        plan.actions.push_back(std::move(a));
    }
    if (!c.done()) return std::nullopt;
    return plan;
}

void executeCommit(const CommitPlan& plan, CommitDisk& disk, const std::vector<std::string>& scratchOnDisk) {
    if (plan.empty()) return;
    const auto stale = [&](const std::string& name) {
        if (std::find(scratchOnDisk.begin(), scratchOnDisk.end(), name) != scratchOnDisk.end()) disk.remove(name);
    };
    // 1. The files replaced whole, under their scratch names; 2. the journal.
    try {
        for (const CommitAction& a : plan.actions)
            if (a.kind == CommitAction::Kind::Replace) {
                stale(scratchName(a.name));
                writeWhole(disk, scratchName(a.name), a.data);
            }
        stale(kJournalScratchFile);
        writeWhole(disk, kJournalScratchFile, encodeJournal(plan));
        disk.syncAll();
        // 3. The night becomes current.
        disk.rename(kJournalScratchFile, kJournalFile);
    } catch (...) {
        // Nothing of the game was touched: only the scratch files go.
        for (const CommitAction& a : plan.actions)
            if (a.kind == CommitAction::Kind::Replace) quietly([&] { disk.remove(scratchName(a.name)); });
        quietly([&] { disk.remove(kJournalScratchFile); });
        throw;
    }
    // 4. The game files. A failure here puts back what was done, so the run
    // still saves nothing; should that fail too, the journal stays and the
    // next start finishes the commit.
    std::size_t done = 0;
    try {
        disk.syncAll();
        for (; done < plan.actions.size(); ++done) carryOut(plan.actions[done], disk, true);
        disk.syncAll();
        // 5. Done: the journal goes first, then the old copies.
        disk.remove(kJournalFile);
        disk.syncAll();
    } catch (const IoError& failure) {
        bool undone = false;
        quietly([&] {
            for (std::size_t k = std::min(done + 1, plan.actions.size()); k-- > 0;) undo(plan.actions[k], disk);
            for (const CommitAction& a : plan.actions)
                if (a.kind == CommitAction::Kind::Replace) disk.remove(scratchName(a.name));
            disk.syncAll();
            disk.remove(kJournalFile);
            disk.syncAll();
            dropOldCopies(plan, disk);
            undone = true;
        });
        if (!undone) throw CommitLeftPending{failure.code(), failure.report()};
        throw;
    }
    // What is left is litter, no part of the game: should deleting it fail,
    // the next start deletes it.
    quietly([&] { dropOldCopies(plan, disk); });
}

void applyDirectly(const CommitPlan& plan, CommitDisk& disk) {
    for (const CommitAction& a : plan.actions) {
        switch (a.kind) {
        case CommitAction::Kind::Replace: {
            disk.remove(scratchName(a.name));
            const int file = disk.create(scratchName(a.name));
            disk.write(file, 0, a.data, a.name);
            disk.close(file, a.name);
            disk.rename(scratchName(a.name), a.name);
            break;
        }
        case CommitAction::Kind::Patch: {
            const int file = disk.openExisting(a.name);
            for (const CommitAction::Range& r : a.ranges) disk.write(file, r.offset, r.bytes, a.name);
            disk.truncate(file, a.finalSize, a.name);
            disk.close(file, a.name);
            break;
        }
        case CommitAction::Kind::Delete: disk.remove(a.name); break;
        }
    }
}

Recovery recoverInterruptedCommit(CommitDisk& disk) {
    if (std::optional<std::string> journal = disk.read(kJournalFile)) {
        const std::optional<CommitPlan> plan = decodeJournal(*journal);
        if (!plan) throw IoError(dos::kDeviceFault, kJournalFile, "read journal");
        for (const CommitAction& a : plan->actions) carryOut(a, disk, false);
        disk.syncAll();
        for (const std::string& name : disk.list())
            if (name.ends_with(kScratchSuffix) || name.ends_with(kOldCopySuffix)) disk.remove(name);
        disk.remove(kJournalFile);
        disk.syncAll();
        return Recovery::Finished;
    }
    bool found = false;
    for (const std::string& name : disk.list())
        if (name == kJournalScratchFile || name.ends_with(kScratchSuffix) || name.ends_with(kOldCopySuffix))
            found = disk.remove(name) || found;
    if (!found) return Recovery::None;
    disk.syncAll();
    return Recovery::Undone;
}

// ------------------------------------------------------------ the real disk

namespace {

class PosixDisk final : public CommitDisk {
public:
    PosixDisk(int dirFd, std::string path, std::unordered_map<std::string, int> handed, bool seam)
        : dir_(dirFd), path_(std::move(path)), handed_(std::move(handed)), seam_(seam) {}
    ~PosixDisk() override {
        for (const auto& [name, fd] : handed_) ::close(fd);
    }
    PosixDisk(const PosixDisk&) = delete;
    PosixDisk& operator=(const PosixDisk&) = delete;

    int create(const std::string& name) override {
        pass(name, "commit create");
        const int fd = ::openat(dir_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) failWithErrno(errno, true, name, "create");
        return fd;
    }
    int openExisting(const std::string& name) override {
        if (auto it = handed_.find(name); it != handed_.end()) {
            const int fd = it->second;
            handed_.erase(it);
            return fd;
        }
        pass(name, "commit open");
        const int fd = ::openat(dir_, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) failWithErrno(errno, true, name, "open");
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            const int err = errno;
            ::close(fd);
            failWithErrno(err, true, name, "open");
        }
        if (!S_ISREG(st.st_mode)) {
            ::close(fd);
            throw IoError(dos::kAccessDenied, name, "open");
        }
        return fd;
    }
    void write(int file, std::int64_t offset, std::string_view bytes, const std::string& name) override {
        pass(name, "commit write");
        writeAt(file, bytes.data(), bytes.size(), offset, name);
    }
    void truncate(int file, std::int64_t size, const std::string& name) override {
        pass(name, "commit truncate");
        if (::ftruncate(file, static_cast<off_t>(size)) != 0) failWithErrno(errno, true, name, "truncate");
    }
    void close(int file, const std::string& name) override {
        pass(name, "commit close");
        if (::close(file) != 0 && errno != EINTR) failWithErrno(errno, true, name, "close");
    }
    void rename(const std::string& from, const std::string& to) override {
        pass(from, "commit rename");
        if (::renameat(dir_, from.c_str(), dir_, to.c_str()) != 0) failWithErrno(errno, true, from, "rename");
    }
    void link(const std::string& from, const std::string& to) override {
        pass(from, "commit link");
        if (::linkat(dir_, from.c_str(), dir_, to.c_str(), 0) != 0) failWithErrno(errno, true, from, "link");
    }
    bool remove(const std::string& name) override {
        pass(name, "commit delete");
        if (::unlinkat(dir_, name.c_str(), 0) == 0) return true;
        if (errno == ENOENT) return false;
        failWithErrno(errno, true, name, "delete");
    }
    void syncAll() override {
        pass(path_, "commit flush");
        // One call makes every file written and every name changed durable.
        if (::syncfs(dir_) != 0) failWithErrno(errno, true, path_, "flush");
    }
    std::optional<std::string> read(const std::string& name) override {
        const int fd = ::openat(dir_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) return std::nullopt;
            failWithErrno(errno, false, name, "open");
        }
        Descriptor file(fd);
        struct stat st {};
        if (::fstat(fd, &st) != 0) failWithErrno(errno, false, name, "open");
        if (!S_ISREG(st.st_mode)) throw IoError(dos::kAccessDenied, name, "open");
        std::string out(static_cast<std::size_t>(st.st_size), '\0');
        out.resize(readAt(fd, out.data(), out.size(), 0, name));
        return out;
    }
    bool exists(const std::string& name) override {
        struct stat st {};
        if (::fstatat(dir_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
        if (errno == ENOENT) return false;
        failWithErrno(errno, false, name, "look up");
    }
    std::vector<std::string> list() override {
        std::vector<std::string> names;
        const int fd = ::openat(dir_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) failWithErrno(errno, false, path_, "list directory");
        DIR* d = ::fdopendir(fd);
        if (d == nullptr) {
            const int err = errno;
            ::close(fd);
            failWithErrno(err, false, path_, "list directory");
        }
        errno = 0;
        while (dirent* e = ::readdir(d)) {
            const std::string_view n = e->d_name;
            if (n != "." && n != "..") names.emplace_back(n);
            errno = 0;
        }
        const int err = errno;
        ::closedir(d);
        if (err != 0) failWithErrno(err, false, path_, "list directory");
        return names;
    }

private:
    int dir_;
    std::string path_;
    std::unordered_map<std::string, int> handed_;  // open for writing already, the disk's to close
    bool seam_;

    void pass(const std::string& name, const char* operation) const {
        if (seam_) fault::checkpoint(name, operation);
    }
};

}  // namespace

std::unique_ptr<CommitDisk> posixDisk(int dirFd, const std::string& dirPath,
                                      std::unordered_map<std::string, int> openForWriting, bool seam) {
    return std::make_unique<PosixDisk>(dirFd, dirPath, std::move(openForWriting), seam);
}

}  // namespace qiv
