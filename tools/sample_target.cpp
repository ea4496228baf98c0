#include "tools/sample_target.hpp"

#include <sys/stat.h>
#include <vector>

#include "platform/store/files.hpp"
#include "tools/sample_world.hpp"

namespace qiv::sample {
namespace {

// A name as DOS writes it: up to eight upper-case letters, digits or '_',
// then optionally a dot and up to three more. Every file of a VARN game and of
// the nights that ran in it is named so.
bool isDosName(const std::string& name) {
    const std::size_t dot = name.find('.');
    const std::size_t stem = dot == std::string::npos ? name.size() : dot;
    if (stem == 0 || stem > 8 || (dot != std::string::npos && name.size() - dot - 1 > 3)) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (i == dot) continue;
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

// "PLAYER.DAT and 46 more", PLAYER.DAT named first when it is there.
std::string whatItHolds(const std::vector<std::string>& names, bool hasRoster) {
    const std::string first = hasRoster ? std::string("PLAYER.DAT") : names.front();
    const std::size_t more = names.size() - 1;
    return more == 0 ? first : first + " and " + std::to_string(more) + " more";
}

}  // namespace

SampleTarget prepareSampleDirectory(const std::string& path, bool force) {
    const PathKind kind = pathKind(path);
    if (kind == PathKind::Missing) {
        makeDirectories(path);
        return {.refusal = {}, .mark = true};
    }
    if (kind != PathKind::Directory) return {.refusal = path + " is there and is not a directory"};

    GameDir dir(path);
    const std::vector<std::string> names = listDirectory(dir);
    if (names.empty()) return {.refusal = {}, .mark = true};
    const bool hasRoster = dir.exists("PLAYER.DAT");
    const bool ours = dir.exists(kSampleMark);
    const std::string holds = whatItHolds(names, hasRoster);
    if (hasRoster && !ours)
        return {.refusal = path + " holds a VARN game (" + holds +
                           ") that is not a sample qivvarn-sample made there, and a game is never written over: "
                           "move it away (mv " + resolvedPath(path) + " " + resolvedPath(path) + ".old) or name another directory"};
    if (!force)
        return {.refusal = path + " is not empty (it holds " + holds +
                           "); name an empty or new directory, or add --force to " +
                           (ours ? "write a fresh sample over the sample made there"
                                 : "write the sample beside what is there")};
    if (!ours) return {};
    // Every file the sample may go is looked at before any goes: a link in
    // its place stops the writing with nothing removed.
    std::vector<std::string> going;
    for (const std::string& name : names) {
        struct stat st {};
        if (!isDosName(name) || ::lstat((path + "/" + name).c_str(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode))
            return {.refusal = path + " holds the symbolic link " + name +
                               "; a fresh sample is written only over the sample's own files: remove the link first"};
        if (S_ISREG(st.st_mode)) going.push_back(name);
    }
    for (const std::string& name : going) dir.remove(name);
    return {.refusal = {}, .mark = true};
}

void markSampleDirectory(const std::string& path) {
    GameDir dir(path);
    writeText(dir, kSampleMark,
              {"A sample VARN game, written by qivvarn-sample for trying the programs.",
               "qivvarn-sample --force may write a fresh sample over it; it never writes over a game without this "
               "file."});
}

}  // namespace qiv::sample
