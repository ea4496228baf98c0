// The commit's system calls on the real disk: plain names of the game
// directory behind its descriptor, opened beneath it and never through a
// link, every call through the fault seam of the tests.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "platform/store/commit.hpp"
#include "platform/os/descriptor.hpp"
#include "platform/os/fault_injection.hpp"
#include "platform/formats/io_error.hpp"
#include "platform/os/open_beneath.hpp"

namespace qiv {

namespace {

class PosixDisk final : public CommitDisk {
public:
    PosixDisk(int dirFd, std::string path, bool seam, HeldFiles held)
        : dir_(dirFd), path_(std::move(path)), seam_(seam), held_(std::move(held)) {}

    int create(const std::string& name, const std::string& like) override {
        pass(name, "commit create");
        const int fd = ::openat(dir_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) failWithErrno(errno, true, name, "create");
        // The file a scratch file stands in for gives it its owner and mode;
        // a new file made by root belongs to the directory's owner.
        Descriptor made(fd);
        try {
            takeOwner(made.get(), name, like);
        } catch (...) {
            ::unlinkat(dir_, name.c_str(), 0);  // a file it made, and only that
            throw;
        }
        return made.release();
    }
    int openExisting(const std::string& name) override {
        pass(name, "commit open");
        if (const auto it = held_.find(name); it != held_.end()) return it->second;
        return openBeneath(dir_, name, true, "open").fd.release();
    }
    void write(int file, std::int64_t offset, std::string_view bytes, const std::string& name) override {
        pass(name, "commit write");
        writeAt(file, bytes.data(), bytes.size(), offset, name);
    }
    void truncate(int file, std::int64_t size, const std::string& name) override {
        pass(name, "commit truncate");
        if (::ftruncate(file, static_cast<off_t>(size)) != 0) failWithErrno(errno, true, name, "truncate");
    }
    void setModified(int file, std::int64_t at, const std::string& name) override {
        pass(name, "commit set time");
        // Seconds rounded down, so the nanoseconds of a time before 1970 are not negative.
        constexpr std::int64_t kBillion = 1'000'000'000;
        const std::int64_t seconds = at / kBillion - (at % kBillion < 0 ? 1 : 0);
        const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), static_cast<long>(at - seconds * kBillion)}};
        // Only the file's owner may set it (a run by a member of its group may not).
        if (::futimens(file, times) != 0 && errno != EPERM) failWithErrno(errno, true, name, "set time");
    }
    void close(int file, const std::string& name) override {
        pass(name, "commit close");
        if (held(name, file)) return;
        if (::close(file) != 0 && errno != EINTR) failWithErrno(errno, true, name, "close");
    }
    void rename(const std::string& from, const std::string& to) override {
        pass(from, "commit rename");
        if (::renameat(dir_, from.c_str(), dir_, to.c_str()) != 0) failWithErrno(errno, true, from, "rename");
    }
    bool link(const std::string& from, const std::string& to) override {
        pass(from, "commit link");
        if (::linkat(dir_, from.c_str(), dir_, to.c_str(), 0) == 0) return true;
        if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK) return false;
        failWithErrno(errno, true, from, "link");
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
    bool readPieces(const std::string& name, std::int64_t from, std::int64_t limit, const Pieces& each,
                    Identity* seen) override {
        std::optional<OpenedFile> file;
        int fd = -1;
        if (const auto it = held_.find(name); it != held_.end()) {
            // The name's file, which is the one held unless another
            // program put a new file under the name.
            struct stat st {};
            if (::fstatat(dir_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) failWithErrno(errno, false, name, "look up");
            file.emplace(OpenedFile{Descriptor(), st.st_size, st.st_dev, st.st_ino, st.st_nlink, changeTime(st),
                                    modifyTime(st)});
            fd = it->second;
        } else if ((file = opened(name))) {
            fd = file->fd.get();
        } else {
            return false;
        }
        if (seen != nullptr) *seen = {static_cast<std::uint64_t>(file->inode), file->size, file->changed, file->modified};
        const std::int64_t end = limit < 0 ? file->size : std::min(limit, file->size);
        constexpr std::int64_t kPiece = 1 << 20;
        // Not filled before it is read into: every piece is all read bytes.
        const std::unique_ptr<char[]> buffer(new char[static_cast<std::size_t>(std::clamp<std::int64_t>(end - from, 1, kPiece))]);
        for (std::int64_t at = from; at < end;) {
            const auto want = static_cast<std::size_t>(std::min(kPiece, end - at));
            const std::size_t got = readAt(fd, buffer.get(), want, at, name);
            if (got == 0) break;
            each(at, {buffer.get(), got});
            at += static_cast<std::int64_t>(got);
        }
        return true;
    }
    std::vector<std::string> scratchNames() override {
        std::vector<std::string> out;
        for (ListedName& n : listNames(dir_, path_))
            if (isScratchName(n.name)) out.push_back(std::move(n.name));
        return out;
    }
    std::uint64_t directoryIdentity() override {
        struct stat st {};
        if (::fstat(dir_, &st) != 0) failWithErrno(errno, false, path_, "look up");
        // The device and the inode in one number: another disk or another
        // directory gives another.
        return (static_cast<std::uint64_t>(st.st_dev) << 40) ^ static_cast<std::uint64_t>(st.st_ino);
    }
    std::optional<Identity> identify(const std::string& name) override {
        struct stat st {};
        if (::fstatat(dir_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            return Identity{static_cast<std::uint64_t>(st.st_ino), static_cast<std::int64_t>(st.st_size), changeTime(st),
                            modifyTime(st)};
        if (errno == ENOENT) return std::nullopt;
        failWithErrno(errno, false, name, "look up");
    }

private:
    // The file opened for reading, or nullopt when there is none.
    std::optional<OpenedFile> opened(const std::string& name) const {
        try {
            return openBeneath(dir_, name, false, "open");
        } catch (const IoError& e) {
            if (e.systemError() == ENOENT) return std::nullopt;
            throw;
        }
    }
    // The owner, group and mode a new file gets (see create). Not root, the
    // run may still give it the group, as a member of the group.
    void takeOwner(int fd, const std::string& name, const std::string& like) {
        struct stat st {};
        const bool model = !like.empty() && ::fstatat(dir_, like.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (!model && !like.empty() && errno != ENOENT) failWithErrno(errno, false, like, "look up");
        if (!model && ::fstat(dir_, &st) != 0) failWithErrno(errno, false, path_, "look up");
        const bool root = ::geteuid() == 0;
        if (::fchown(fd, root ? st.st_uid : static_cast<uid_t>(-1), st.st_gid) != 0 && errno != EPERM)
            failWithErrno(errno, true, name, "create");
        if (model && ::fchmod(fd, st.st_mode & 07777) != 0) failWithErrno(errno, true, name, "create");
        if (model) copyAccessList(fd, name, like);
    }
    // The access list of `like`, where the file system keeps one: the users
    // and groups it names beside the owner and the group keep their rights
    // (the group's bits of the mode are only the list's mask).
    void copyAccessList(int fd, const std::string& name, const std::string& like) {
        static constexpr const char* kAccessList = "system.posix_acl_access";
        const Descriptor model(::openat(dir_, like.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!model.isOpen() && errno == EACCES) return;  // a file the run may write, not read: no list to copy
        if (!model.isOpen()) failWithErrno(errno, false, like, "open");
        std::string list(4096, '\0');
        ssize_t size = ::fgetxattr(model.get(), kAccessList, list.data(), list.size());
        if (size < 0 && errno == ERANGE && (size = ::fgetxattr(model.get(), kAccessList, nullptr, 0)) > 0) {
            list.resize(static_cast<std::size_t>(size));
            size = ::fgetxattr(model.get(), kAccessList, list.data(), list.size());
        }
        if (size < 0) {
            if (errno == ENODATA || errno == ENOTSUP) return;  // none, or none kept here
            failWithErrno(errno, false, like, "read");
        }
        if (::fsetxattr(fd, kAccessList, list.data(), static_cast<std::size_t>(size), 0) != 0)
            failWithErrno(errno, true, name, "create");
    }

    bool held(const std::string& name, int file) const {
        const auto it = held_.find(name);
        return it != held_.end() && it->second == file;
    }

    int dir_;
    std::string path_;
    bool seam_;
    HeldFiles held_;

    void pass(const std::string& name, const char* operation) const {
        if (seam_) fault::checkpoint(name, operation);
    }
};

}  // namespace

std::unique_ptr<CommitDisk> posixDisk(int dirFd, const std::string& dirPath, bool seam, HeldFiles held) {
    return std::make_unique<PosixDisk>(dirFd, dirPath, seam, std::move(held));
}

}  // namespace qiv
