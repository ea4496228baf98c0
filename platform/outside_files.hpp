// The only files written outside the game directory, none of them a game
// file, so they are written at once and not staged: the web pages the viewer
// publishes into the directory the sysop names, and the night log.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qiv {

// A file written whole under a temporary name beside the one it replaces
// (the name begins with a dot, which web servers do not serve), readable by
// everybody, as a web server needs it, and not yet in place.
struct StagedFile {
    std::string dir, temp, target;
};
StagedFile stageFileOutside(const std::string& dirPath, const std::string& name, std::string_view text);
// Flushes every staged file to the disk, then renames each over its target
// in the order given (so a reader sees each old file or its new one whole,
// and the earlier ones first), then flushes the directories' entries. A
// failure stops there and removes the temporaries not yet in place.
void placeStagedFiles(const std::vector<StagedFile>& files);
// Removes the temporaries, none of them in place.
void discardStagedFiles(const std::vector<StagedFile>& files);


// Appends `text` to the file at `path` (created when missing) in one write,
// so lines of two programs never mix. On failure returns false with the
// system's words in `error`.
bool appendLineToLog(const std::string& path, std::string_view text, std::string& error);

}  // namespace qiv
