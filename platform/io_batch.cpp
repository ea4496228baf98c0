#include "platform/io_batch.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>
#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace qiv {

namespace {

// Cutting a file through io_uring came with Linux 6.9; older headers lack
// the number, and older kernels refuse it (EINVAL), which falls back below.
constexpr __u8 kOpFtruncate = 55;
// A result the kernel did not report.
constexpr int kNotDone = INT_MIN;
static_assert(IORING_OP_CLOSE == 19);

// One io_uring instance, for one batch: the submission and completion rings
// in one mapping, and the submission entries.
class Ring {
public:
    explicit Ring(unsigned entries) {
        io_uring_params p{};
        fd_ = static_cast<int>(::syscall(SYS_io_uring_setup, entries, &p));
        if (fd_ < 0) return;
        if ((p.features & IORING_FEAT_SINGLE_MMAP) == 0) {
            release();
            return;
        }
        ringBytes_ = std::max<std::size_t>(p.sq_off.array + p.sq_entries * sizeof(__u32),
                                           p.cq_off.cqes + p.cq_entries * sizeof(io_uring_cqe));
        sqeBytes_ = p.sq_entries * sizeof(io_uring_sqe);
        ring_ = ::mmap(nullptr, ringBytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_, IORING_OFF_SQ_RING);
        sqes_ = ::mmap(nullptr, sqeBytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_, IORING_OFF_SQES);
        if (ring_ == MAP_FAILED || sqes_ == MAP_FAILED) {
            release();
            return;
        }
        auto* base = static_cast<char*>(ring_);
        sqTail_ = reinterpret_cast<__u32*>(base + p.sq_off.tail);
        sqMask_ = *reinterpret_cast<__u32*>(base + p.sq_off.ring_mask);
        sqArray_ = reinterpret_cast<__u32*>(base + p.sq_off.array);
        cqHead_ = reinterpret_cast<__u32*>(base + p.cq_off.head);
        cqTail_ = reinterpret_cast<__u32*>(base + p.cq_off.tail);
        cqMask_ = *reinterpret_cast<__u32*>(base + p.cq_off.ring_mask);
        cqes_ = reinterpret_cast<io_uring_cqe*>(base + p.cq_off.cqes);
        entries_ = p.sq_entries;
    }
    ~Ring() { release(); }
    Ring(const Ring&) = delete;
    Ring& operator=(const Ring&) = delete;

    bool ready() const { return fd_ >= 0; }
    unsigned entries() const { return entries_; }

    // A cleared entry at the end of what is queued.
    io_uring_sqe& queue() {
        const __u32 at = (*sqTail_ + queued_) & sqMask_;
        sqArray_[at] = at;
        io_uring_sqe& e = static_cast<io_uring_sqe*>(sqes_)[at];
        std::memset(&e, 0, sizeof e);
        ++queued_;
        return e;
    }

    // Submits what is queued and waits for the completions, handing each to
    // `done(user_data, result)`. Stops early only when the kernel refuses
    // to go on; what it did not report is then the caller's to do.
    template <typename Done>
    void run(Done done) {
        const unsigned count = std::exchange(queued_, 0);
        std::atomic_ref<__u32>(*sqTail_).store(*sqTail_ + count, std::memory_order_release);
        unsigned finished = 0, toSubmit = count;
        while (finished < count) {
            const long r = ::syscall(SYS_io_uring_enter, fd_, toSubmit, count - finished, IORING_ENTER_GETEVENTS, nullptr, 0);
            if (r < 0 && errno != EINTR && errno != EAGAIN && errno != EBUSY) return;
            if (r > 0) toSubmit -= std::min<unsigned>(toSubmit, static_cast<unsigned>(r));
            __u32 head = *cqHead_;
            const __u32 tail = std::atomic_ref<__u32>(*cqTail_).load(std::memory_order_acquire);
            for (; head != tail; ++head, ++finished) {
                const io_uring_cqe& c = cqes_[head & cqMask_];
                done(c.user_data, c.res);
            }
            std::atomic_ref<__u32>(*cqHead_).store(head, std::memory_order_release);
        }
    }

private:
    void release() {
        if (sqes_ != nullptr && sqes_ != MAP_FAILED) ::munmap(sqes_, sqeBytes_);
        if (ring_ != nullptr && ring_ != MAP_FAILED) ::munmap(ring_, ringBytes_);
        sqes_ = ring_ = nullptr;
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    int fd_ = -1;
    void* ring_ = nullptr;
    void* sqes_ = nullptr;
    std::size_t ringBytes_ = 0, sqeBytes_ = 0;
    __u32 *sqTail_ = nullptr, *sqArray_ = nullptr, *cqHead_ = nullptr, *cqTail_ = nullptr;
    __u32 sqMask_ = 0, cqMask_ = 0;
    io_uring_cqe* cqes_ = nullptr;
    unsigned entries_ = 0, queued_ = 0;
};

void note(EndingFailure& first, std::size_t& firstAt, std::size_t at, int err, const FileEnding& f, const char* op) {
    // A close that failed with EINTR, or of a file closed already (a close
    // the kernel made but did not report), has closed the file.
    const bool closing = std::strcmp(op, "close") == 0;
    if (err == 0 || (closing && (err == EINTR || err == EBADF)) || at >= firstAt) return;
    first = {err, f.name, op};
    firstAt = at;
}

// What the ring did not do, one call after another.
void endOne(const FileEnding& f, bool cut, bool close, EndingFailure& first, std::size_t& firstAt, std::size_t at) {
    if (cut && ::ftruncate(f.file, static_cast<off_t>(f.cutTo)) != 0) note(first, firstAt, at, errno, f, "truncate");
    if (close && ::close(f.file) != 0) note(first, firstAt, at, errno, f, "close");
}

}  // namespace

EndingFailure endFiles(const std::vector<FileEnding>& files, bool close) {
    EndingFailure first;
    std::size_t firstAt = files.size();
    if (files.empty()) return first;
    if (!close) {
        // Cuts alone: most give no blocks back, and a ring costs more than
        // they wait.
        for (std::size_t k = 0; k < files.size(); ++k)
            if (files[k].cutTo >= 0 && first.err == 0) endOne(files[k], true, false, first, firstAt, k);
        return first;
    }
    // Two entries a file: the cut, and the close linked after it.
    Ring ring(std::bit_ceil(static_cast<unsigned>(std::min<std::size_t>(2 * files.size(), 4096))));
    std::size_t from = 0;
    if (ring.ready()) {
        const std::size_t perRun = ring.entries() / 2;
        for (; from < files.size();) {
            const std::size_t to = std::min(files.size(), from + perRun);
            std::vector<int> cutResult(to - from, kNotDone), closeResult(to - from, kNotDone);
            for (std::size_t k = from; k < to; ++k) {
                const FileEnding& f = files[k];
                if (f.cutTo >= 0) {
                    io_uring_sqe& cut = ring.queue();
                    cut.opcode = kOpFtruncate;
                    cut.fd = f.file;
                    cut.off = static_cast<__u64>(f.cutTo);
                    cut.flags = IOSQE_IO_LINK;
                    cut.user_data = 2 * (k - from);
                }
                io_uring_sqe& closing = ring.queue();
                closing.opcode = IORING_OP_CLOSE;
                closing.fd = f.file;
                // Alone, a close goes to the kernel's workers too, so that
                // the blocks a deleted file gives back are given side by side.
                if (f.cutTo < 0) closing.flags = IOSQE_ASYNC;
                closing.user_data = 2 * (k - from) + 1;
            }
            ring.run([&](__u64 data, int res) { (data % 2 == 0 ? cutResult : closeResult)[data / 2] = res; });
            for (std::size_t k = from; k < to; ++k) {
                const FileEnding& f = files[k];
                const int cut = cutResult[k - from], closed = closeResult[k - from];
                // What the kernel did not do is done here: a cut it does not
                // know or did not report (cutting again to the same length
                // changes nothing), and a close a failed cut cancelled.
                const bool cutHere = f.cutTo >= 0 && (cut == kNotDone || cut == -EINVAL || cut == -EOPNOTSUPP);
                if (f.cutTo >= 0 && cut < 0 && !cutHere) note(first, firstAt, k, -cut, f, "truncate");
                const bool closeHere = closed == kNotDone || closed == -ECANCELED;
                if (closed < 0 && !closeHere) note(first, firstAt, k, -closed, f, "close");
                if (cutHere || closeHere) endOne(f, cutHere, closeHere, first, firstAt, k);
            }
            from = to;
        }
    }
    for (std::size_t k = from; k < files.size(); ++k) endOne(files[k], files[k].cutTo >= 0, true, first, firstAt, k);
    return first;
}

}  // namespace qiv
