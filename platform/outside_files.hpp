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

// Appends `text` to the file at `path` (created when missing) in one write,
// so lines of two programs never mix. On failure returns false with the
// system's words in `error`.
bool appendLineToLog(const std::string& path, std::string_view text, std::string& error);

}  // namespace qiv
