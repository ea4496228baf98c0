// The commit's system calls on the real disk: the game directory behind
// its descriptor, every call through the fault seam of the tests.
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/commit.hpp"
#include "platform/descriptor.hpp"
#include "platform/fault_injection.hpp"
#include "platform/io_error.hpp"
#include "platform/late_close.hpp"
#include "platform/open_beneath.hpp"

namespace qiv {

namespace {

// Carries out a commit's file operations on real files, each named relative to one directory
// descriptor, so the directory is reached through that descriptor and not looked up again by path.
// The operations that change files go through pass() before their system call, while read, exists
// and list do not. Files come from create or openExisting, and the caller hands them back through
// close, release or endFiles. Descriptors received at construction and never used up are given to
// late_close by the destructor.
class PosixDisk final : public CommitDisk {
public:
    PosixDisk(int dirFd, std::string path, std::unordered_map<std::string, int> handed, bool seam,
              std::vector<int> closeAtEnd)
        : dir_(dirFd), path_(std::move(path)), handed_(std::move(handed)), closeAtEnd_(std::move(closeAtEnd)), seam_(seam) {}
    ~PosixDisk() override {
        for (const auto& [name, fd] : handed_) late_close::keep(fd);
        for (const int fd : closeAtEnd_) late_close::keep(fd);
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
        // A descriptor handed over at construction is given out once and then belongs to the
        // caller. Erasing it keeps the destructor from ending it a second time, and a later open
        // of the same name goes to the disk.
        if (auto it = handed_.find(name); it != handed_.end()) {
            const int fd = it->second;
            handed_.erase(it);
            return fd;
        }
        pass(name, "commit open");
        // O_NONBLOCK keeps a FIFO under this name from hanging the open; the fstat below then
        // refuses whatever is not a regular file.
        const int fd = ::openat(dir_, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) failWithErrno(errno, true, name, "open");
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            // Saved first, as the close may overwrite errno.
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
        // On Linux the descriptor is gone even when close reports EINTR, so this counts as closed;
        // a retry could hit a number already reused.
        if (::close(file) != 0 && errno != EINTR) failWithErrno(errno, true, name, "close");
    }
    void release(int file) override { late_close::keep(file); }
    void endFiles(const std::vector<FileEnding>& files) override {
        // All checkpoints run before the first real cut or close, so one that throws leaves every
        // file at its present length, with its descriptor passed to late_close.
        for (const FileEnding& f : files) {
            try {
                if (f.cutTo >= 0) pass(*f.name, "commit truncate");
                pass(*f.name, "commit close");
            } catch (...) {
                quietlyEnd(files);
                throw;
            }
        }
        std::vector<FileEnding> all = files;
        // Static because a FileEnding holds only a pointer to its name.
        static const std::string kHeld = "a deleted or replaced file";
        // The exchange empties the member, so the destructor does not end these descriptors again;
        // -1 means no cut.
        for (const int fd : std::exchange(closeAtEnd_, {})) all.push_back({fd, -1, &kHeld});
        // Closed late where the program allows it: closing these files (the
        // deleted and replaced ones above all) gives blocks back.
        const bool late = late_close::armed();
        const EndingFailure failed = qiv::endFiles(all, !late);
        if (late)
            for (const FileEnding& f : all) late_close::keep(f.file);
        // Thrown only after the descriptors were handed over above, so a failure does not leave
        // them without an owner.
        if (failed.err != 0) failWithErrno(failed.err, true, *failed.name, failed.operation);
    }
    void rename(const std::string& from, const std::string& to) override {
        pass(from, "commit rename");
        if (::renameat(dir_, from.c_str(), dir_, to.c_str()) != 0) failWithErrno(errno, true, from, "rename");
    }
    void link(const std::string& from, const std::string& to) override {
        pass(from, "commit link");
        // With flags 0 a symbolic link is itself linked, not its target. Unlike rename, this fails
        // when the new name exists.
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
    std::optional<std::string> read(const std::string& name) override { return read(name, 0, -1); }
    // A negative size reads to the end, and a range past the end is shortened: 300 bytes from
    // offset 900 of a 1000-byte file give 100. An offset beyond the end gives an empty string;
    // nullopt means only that the name is absent.
    std::optional<std::string> read(const std::string& name, std::int64_t offset, std::int64_t size) override {
        const int fd = ::openat(dir_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) return std::nullopt;
            failWithErrno(errno, false, name, "open");
        }
        Descriptor file(fd);
        struct stat st {};
        if (::fstat(fd, &st) != 0) failWithErrno(errno, false, name, "open");
        if (!S_ISREG(st.st_mode)) throw IoError(dos::kAccessDenied, name, "open");
        const std::int64_t there = std::max<std::int64_t>(0, st.st_size - offset);
        std::string out(static_cast<std::size_t>(size < 0 ? there : std::min(size, there)), '\0');
        // Cut to what was really read, in case the file shrank after the fstat.
        out.resize(readAt(fd, out.data(), out.size(), offset, name));
        return out;
    }
    bool exists(const std::string& name) override {
        struct stat st {};
        // The name itself is looked up, so a symbolic link with a missing target still exists.
        if (::fstatat(dir_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
        if (errno == ENOENT) return false;
        failWithErrno(errno, false, name, "look up");
    }
    std::vector<std::string> list() override {
        std::vector<std::string> names;
        for (ListedName& n : listNames(dir_, path_)) names.push_back(std::move(n.name));
        return names;
    }

private:
    // Borrowed: it is not closed here and must stay open as long as this object is used.
    int dir_;
    // Serves for messages, checkpoints and listing; the system calls go by dir_.
    std::string path_;
    std::unordered_map<std::string, int> handed_;  // open for writing already, the disk's to close
    std::vector<int> closeAtEnd_;
    bool seam_;

    // Leaves out the cuts, so cutTo is ignored.
    static void quietlyEnd(const std::vector<FileEnding>& files) {
        for (const FileEnding& f : files) late_close::keep(f.file);
    }

    // Called ahead of the system call, so a checkpoint that throws leaves that operation undone.
    void pass(const std::string& name, const char* operation) const {
        if (seam_) fault::checkpoint(name, operation);
    }
};

}  // namespace

// The descriptors in openForWriting and closeAtEnd pass to the returned disk, and the caller must
// not close them; dirFd stays the caller's.
std::unique_ptr<CommitDisk> posixDisk(int dirFd, const std::string& dirPath,
                                      std::unordered_map<std::string, int> openForWriting, bool seam,
                                      std::vector<int> closeAtEnd) {
    return std::make_unique<PosixDisk>(dirFd, dirPath, std::move(openForWriting), seam, std::move(closeAtEnd));
}

}  // namespace qiv
