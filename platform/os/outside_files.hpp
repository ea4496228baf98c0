// The only files written outside the game directory, none of them a game
// file, so they are written at once and not staged: the web pages the viewer
// publishes into the directory the sysop names, and the night log.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace qiv {

// The directory part of `path` ("." for a bare name) and its last name.
std::pair<std::string, std::string> splitPath(const std::string& path);
// The process's umask, left as it is.
mode_t currentUmask();

// A file written whole under a temporary name beside the one it replaces
// (the name begins with a dot, which web servers do not serve), with the
// mode of the file it replaces or, new, what the umask leaves, and not yet
// in place.
struct StagedFile {
    std::string dir, temp, target;
};
StagedFile stageFileOutside(const std::string& dirPath, const std::string& name, std::string_view text);
// A name stageFileOutside gives its temporary files (".index.html.Ab3dE9").
bool isStagedFileName(std::string_view name);
// Flushes every staged file to the disk, then renames each over its target
// in the order given (so a reader sees each old file or its new one whole,
// and the earlier ones first), then flushes the directories' entries. A
// failure stops there and removes the temporaries not yet in place.
void placeStagedFiles(const std::vector<StagedFile>& files);
// Removes the temporaries, none of them in place.
void discardStagedFiles(const std::vector<StagedFile>& files);


// Whether `path` is the directory `dirPath` or lies beneath it, however it is
// written (".", "./sub/..", an absolute path, symbolic links followed, a
// bind mount of it): a path that does not exist yet counts by the directory
// it would be made in. False when no part of it can be opened.
bool liesWithin(const std::string& path, const std::string& dirPath);

// Why the file at `path` cannot take a log's lines (empty when it can): it
// must be a regular file, not a symbolic link, or a new name in a directory
// that exists, and neither lie in the game directory at `gameDir` nor be a
// hard link of a file there.
std::string unfitForLog(const std::string& path, const std::string& gameDir);

// Opens the file at `path` to append lines to, creating it when missing;
// a symbolic link in its place is not followed and the open never waits (a
// FIFO does not hang the run). -1 with the system's words in `error` when it
// cannot, or when what it opened is not a regular file.
int openLogForAppend(const std::string& path, std::string& error);
// Appends `text` in one write, so lines of two programs never mix. On
// failure returns false with the system's words in `error`.
bool appendLineToLog(int fd, std::string_view text, std::string& error);

}  // namespace qiv
