/*
 * Reads files through the run's view of the game and offers path helpers that work on the file
 * system directly. readWholeFile is readFileStart without a limit, so both see staged changes,
 * while listDirectory shows the names on disk. Failed system calls are thrown as errors, except in
 * removeTree, which reports nothing.
 */
#include "platform/store/files.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/fault_injection.hpp"
#include "platform/formats/io_error.hpp"
#include "platform/os/open_beneath.hpp"

namespace qiv {

std::string readWholeFile(GameDir& dir, std::string_view name) {
    return readFileStart(dir, name, static_cast<std::size_t>(-1));
}

std::string readFileStart(GameDir& dir, std::string_view name, std::size_t limit) {
    const std::string n(name);
    fault::checkpoint(n, "open");
    GameDir::Entry& e = dir.entry(n);
    if (!e.present) failWithErrno(ENOENT, false, n, "open");
    // The size of an unchanged file is known here only once it is opened, as openOnDisk sets its
    // base and baseLen; a changed entry already holds its content.
    if (e.onDisk && !e.changed) dir.openOnDisk(e, n, false, "open");
    fault::checkpoint(n, "read");
    // The limit is capped before it turns signed: readWholeFile's largest size_t would become -1
    // and win the min. For a file of 500 bytes it gives 500, and a limit of 128 gives 128.
    std::string out(static_cast<std::size_t>(std::min<std::int64_t>(e.size(), static_cast<std::int64_t>(std::min<std::size_t>(limit, 1ull << 62)))), '\0');
    out.resize(dir.read(e, 0, out.size(), out.data()));
    dir.release(n);
    return out;
}

void makeDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) failWithErrno(errno, true, path, "make directory");
}

void makeDirectories(const std::string& path) {
    // Starts at 1 to skip the root's slash and passes over doubled ones: a//b/c makes a, then
    // a//b, and at last the whole path.
    for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        if (path[at - 1] != '/') makeDirectory(path.substr(0, at));
    makeDirectory(path);
}

PathKind pathKind(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return PathKind::Missing;
        failWithErrno(errno, false, path, "look up");
    }
    if (S_ISDIR(st.st_mode)) return PathKind::Directory;
    return S_ISREG(st.st_mode) ? PathKind::RegularFile : PathKind::Other;
}

std::string resolvedPath(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
    if (errno != ENOENT) failWithErrno(errno, false, path, "open");
    // Past the first name that does not exist, no name can be a link: the
    // rest is read as it is written.
    std::string whole = path;
    if (!whole.starts_with("/")) {
        if (::getcwd(resolved, sizeof resolved) == nullptr) failWithErrno(errno, false, path, "open");
        whole = std::string(resolved) + "/" + path;
    }
    std::string at = "/";
    bool missing = false;
    for (std::size_t start = 0; start <= whole.size();) {
        std::size_t end = whole.find('/', start);
        if (end == std::string::npos) end = whole.size();
        const std::string name = whole.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            // Drops the last name: /a/b becomes /a, and /a becomes /, as the max keeps the first
            // slash.
            at = at.substr(0, std::max<std::size_t>(1, at.rfind('/')));
            continue;
        }
        const std::string next = (at == "/" ? "" : at) + "/" + name;
        if (!missing && ::realpath(next.c_str(), resolved) != nullptr) {
            at = resolved;
        } else {
            if (!missing && errno != ENOENT) failWithErrno(errno, false, path, "open");
            // From here on names are no longer looked up. If /link leads to /data and /data/new is
            // missing, /link/new/x becomes /data/new/x.
            missing = true;
            at = next;
        }
    }
    return at;
}

std::string makeTempDirectory(const std::string& prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/" + prefix + "XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) failWithErrno(errno, true, templ, "make directory");
    return templ;
}

// FTW_DEPTH visits a directory after its contents, as remove needs it empty, and FTW_PHYS has a
// link removed rather than followed. The first failure ends the walk.
void removeTree(const std::string& path) {
    ::nftw(
        path.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

std::vector<std::string> listDirectory(GameDir& dir) {
    std::vector<std::string> names;
    for (ListedName& n : listNames(dir.fd(), dir.path())) names.push_back(std::move(n.name));
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace qiv
