/*
 * Tells what a commit plan would do to the game, in sentences and, if asked, as a copy of the
 * directory with the plan applied. reportDryRun ends a dry run: it prints the lines describeCommit
 * draws from the plan, then has writeGameInto make the copy. The target must be empty or new,
 * which intoIsEmptyOrNew can test before the run and writeGameInto tests again itself.
 * lookAsTheNextStartLeavesIt gives a view to read with a pending journal laid over it, and
 * reportRecovery words the outcome of a recovery.
 */
#include "platform/store/dry_run.hpp"

#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/descriptor.hpp"
#include "platform/store/dir_lock.hpp"
#include "platform/formats/io_error.hpp"
#include "platform/os/open_beneath.hpp"
#include "platform/os/outside_files.hpp"
#include "platform/os/run_guard.hpp"

namespace qiv {

namespace {

std::string count(std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A size goes in records only when it divides evenly: with records of 100 bytes, 300 is "3
// records" but 250 is "250 bytes". The test for a record size of 0 comes first, as it guards the
// division.
std::string sizeText(std::int64_t bytes, std::size_t recordSize) {
    if (recordSize > 0 && bytes % static_cast<std::int64_t>(recordSize) == 0)
        return count(bytes / static_cast<std::int64_t>(recordSize), "record", "records");
    return count(bytes, "byte", "bytes");
}

// The files of a run's own making that are no game files.
bool isGameFile(const std::string& name) {
    return name != kLockFile && name != kJournalFile && name != kDoneJournalFile && !isScratchName(name);
}

// The line of a file the commit changes in place.
std::string describeChange(const CommitAction& a, const Patch& p) {
    std::vector<std::string> parts;
    if (a.recordSize > 0) {
        const auto size = static_cast<std::int64_t>(a.recordSize);
        std::set<std::int64_t> changed;
        // Counts the old records the ranges touch, each once however many ranges meet in it, hence
        // the set. With records of 100 bytes, an old size of 320 and a range of 100 bytes at 250,
        // k takes 2 and 3 and stops at 4, as 400 is past the old end: 2 records changed.
        for (const Range& r : p.ranges)
            for (std::int64_t k = r.offset / size; k * size < std::min(a.oldSize, r.offset + static_cast<std::int64_t>(r.bytes.size())); ++k)
                changed.insert(k);
        if (!changed.empty()) parts.push_back(count(static_cast<std::int64_t>(changed.size()), "record", "records") + " changed");
        if (p.finalSize > a.oldSize) parts.push_back(sizeText(p.finalSize - a.oldSize, a.recordSize) + " added");
    } else {
        std::int64_t rewritten = 0;
        // Only the part of a range inside the old file is rewritten: 30 bytes at 90 in a file of
        // 100 count as 10. A range that starts past the old end would come out negative, so it
        // counts as 0.
        for (const Range& r : p.ranges)
            rewritten += std::max<std::int64_t>(0, std::min(a.oldSize, r.offset + static_cast<std::int64_t>(r.bytes.size())) - r.offset);
        if (rewritten > 0) parts.push_back(count(rewritten, "byte", "bytes") + " rewritten");
        if (p.finalSize > a.oldSize) parts.push_back(count(p.finalSize - a.oldSize, "byte", "bytes") + " added");
    }
    // A cut is told in bytes for record files too. It excludes growth, so a line has at most two
    // parts.
    if (p.finalSize < a.oldSize) parts.push_back(count(a.oldSize - p.finalSize, "byte", "bytes") + " cut");
    std::string line = "changed " + a.name;
    for (std::size_t i = 0; i < parts.size(); ++i) line += (i == 0 ? ", " : " and ") + parts[i];
    return line;
}

}  // namespace

std::vector<std::string> describeCommit(const CommitPlan& plan) {
    std::vector<std::string> lines;
    for (const CommitAction& a : plan.actions) {
        if (!isGameFile(a.name)) continue;
        if (std::holds_alternative<Delete>(a.change)) {
            lines.push_back("deleted " + a.name);
        } else if (const Patch* p = std::get_if<Patch>(&a.change); p && !a.writtenAnew) {
            lines.push_back(describeChange(a, *p));
        } else {
            // A Patch marked writtenAnew comes here too and is told as a file written whole. It
            // leaves r null, and p, still in scope from the condition above, gives the size.
            const Replace* r = std::get_if<Replace>(&a.change);
            const std::int64_t size = r ? r->fromSize + static_cast<std::int64_t>(r->data.size()) : p->finalSize;
            if (!a.existed) lines.push_back("created " + a.name + ", " + sizeText(size, a.recordSize));
            else
                lines.push_back("replaced " + a.name + ", " + sizeText(size, a.recordSize) + " (was " +
                                sizeText(a.oldSize, a.recordSize) + ")");
        }
    }
    return lines;
}

bool writeGameInto(GameDir& dir, const CommitPlan& plan, const std::string& into) {
    // Remembered so that a copy that fails removes the directory only if this call made it. A name
    // that exists already goes on to the open, where O_DIRECTORY refuses anything but a directory.
    const bool made = ::mkdir(into.c_str(), 0777) == 0;
    if (!made && errno != EEXIST) failWithErrno(errno, true, into, "make directory");
    const int fd = ::open(into.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) failWithErrno(errno, false, into, "open directory");
    const Descriptor target(fd);
    if (!listNames(fd, into).empty()) return false;
    // The target was empty: all it holds now is this copy's, and a copy
    // cut short goes, so that the retry finds the directory as it was.
    const auto removeCopy = [&] {
        try {
            for (const ListedName& listed : listNames(fd, into)) ::unlinkat(fd, listed.name.c_str(), 0);
            if (made) ::rmdir(into.c_str());
        } catch (const IoError&) {
            // The failure that stopped the copy is the one to report.
        }
    };
    // A stop signal waits for the copy to be whole, or gone.
    const StopSignalsWait wait;
    try {
        std::string buffer(1 << 20, '\0');
        for (const ListedName& listed : listNames(dir.fd(), dir.path())) {
            const std::string& name = listed.name;
            if (!listed.mayBeFile || !isGameFile(name)) continue;
            const OpenedFile from = openBeneath(dir.fd(), name, false, "open");
            // O_EXCL makes this fail if the name has appeared since the target was found empty.
            const int to = ::openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (to < 0) failWithErrno(errno, true, into + "/" + name, "create");
            const Descriptor copy(to);
            for (std::int64_t at = 0;;) {
                const std::size_t got = readAt(from.fd.get(), buffer.data(), buffer.size(), at, name);
                if (got == 0) break;
                writeAt(to, buffer.data(), got, at, into + "/" + name);
                at += static_cast<std::int64_t>(got);
            }
        }
        // The copy so far is the game as the disk has it; the plan now changes it through the
        // target's descriptor. The copying has to come first, since a Patch holds only changed
        // ranges and needs the old bytes around them in place.
        applyDirectly(plan, *posixDisk(fd, into, false));
    } catch (...) {
        removeCopy();
        throw;
    }
    // Stopped while it copied: the copy goes, and the signal, let through
    // as `wait` ends, ends the run.
    if (wait.stopWaits()) removeCopy();
    return true;
}

std::unique_ptr<GameDir> lookAsTheNextStartLeavesIt(const std::string& path, std::string& note) {
    auto view = std::make_unique<GameDir>(path, GameDir::Writes::Staged);
    view->neverCommit();
    const std::string pending = std::string("an interrupted run left a commit pending (") + kJournalFile + ")";
    try {
        if (view->viewPendingCommit()) note = pending + ": seen as the next start leaves it";
        return view;
    } catch (const ChangedSince&) {
        note = pending + " whose files changed since: seen as they stand; see qivvarn --recover=undo and --recover=discard";
    } catch (const JournalRefused& e) {
        note = std::string(kJournalFile) + " cannot be trusted (" + e.problem + "): seen as it stands; see qivvarn --recover=discard";
    }
    // The first view is dropped with whatever was laid over it, and a fresh one shows the disk
    // alone. It is opened write-through, the default, so it must only be read.
    return std::make_unique<GameDir>(path);
}

bool intoIsEmptyOrNew(const std::string& into) {
    const int fd = ::open(into.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        // New: made in a directory that is there, where no link to nothing
        // stands (looked at without the slashes that would follow it).
        std::string path = into;
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        struct stat there {};
        // The open found nothing, so a name that lstat still sees is a link whose target is
        // missing, and mkdir would fail on it.
        if (::lstat(path.c_str(), &there) == 0) return false;
        struct stat st {};
        // writeGameInto makes one directory and none above it, so the parent has to be there.
        return ::stat(splitPath(path).first.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    if (fd < 0) return errno != ENOTDIR && errno != ELOOP;  // a file, or links in a ring, where the directory is meant
    const Descriptor target(fd);
    return listNames(fd, into).empty();
}

void reportRecovery(Console& console, Recovery recovery, const std::vector<std::string>& kept,
                    const std::vector<std::string>& keptCopies) {
    if (recovery == Recovery::Undone && !kept.empty()) {
        std::string names;
        for (const std::string& name : kept) names += (names.empty() ? "" : ", ") + name;
        console.line("Put back what an interrupted run had begun to save, but for " + names +
                     (kept.size() == 1 ? ", which changed since and stays as it stands, with what that run wrote into it."
                                       : ", which changed since and stay as they stand, with what that run wrote into them."));
        for (const std::string& copy : keptCopies) {
            // The last .BEFORE is the one cut off, so a name that has one of its own keeps it:
            // A.BEFORE.BEFORE gives A.BEFORE.
            const std::string name = copy.substr(0, copy.rfind(".BEFORE"));
            console.line("What " + name + " held before that run, which replaced or deleted it, is kept as " + copy + ".");
        }
    } else if (recovery == Recovery::Undone)
        console.line("Put back what an interrupted run had begun to save; nothing of that run was saved.");
    else if (recovery == Recovery::Discarded)
        console.line(std::string("Dropped the journal of an interrupted run (") + kJournalFile +
                     "); every file stays as it stands.");
}

void reportDryRun(Console& console, GameDir& dir, const CommitPlan& plan, const std::string& into) {
    const std::vector<std::string> lines = describeCommit(plan);
    console.line();
    console.line(lines.empty() ? "Dry run: nothing was saved, and the run would have changed no file."
                               : "Dry run: nothing was saved. The run would have changed these files:");
    for (const std::string& line : lines) console.line("  " + line);
    if (into.empty()) return;
    // The lines are printed before the copy is tried, so they stand even when it fails or the
    // target is refused.
    if (!writeGameInto(dir, plan, into)) throw IntoNotEmpty{};
    console.line("The game as the run would leave it is in " + into + ".");
}

}  // namespace qiv
