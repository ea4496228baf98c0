// The only files written outside the game directory, none of them a game
// file, so they are written at once and not staged: the web pages the viewer
// publishes into the directory the sysop names, and the night log.
#pragma once

#include <string>
#include <string_view>

namespace qiv {

// Replaces DIR/NAME with `text`: written whole under a temporary name that
// begins with a dot (which web servers do not serve), flushed, and renamed
// over the old name in one step, so a reader sees the old file or the new.
// A caller replacing many files in one directory may leave the directory's
// own flush to syncDirectory, once at the end.
enum class DirectorySync { Now, Later };
void replaceFileOutside(const std::string& dirPath, const std::string& name, std::string_view text,
                        DirectorySync sync = DirectorySync::Now);
// Flushes a directory's entries (renames, new names) to the disk.
void syncDirectory(const std::string& dirPath);

// Whether two paths name the same directory.
bool sameDirectory(const std::string& a, const std::string& b);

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
