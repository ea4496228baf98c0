// Files with DOS semantics in the game directory: the directory and its
// staged view, record files, text readers and writers, and a few helpers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/game_dir.hpp"
#include "platform/formats/record_file.hpp"
#include "platform/formats/text_reader.hpp"
#include "platform/formats/text_writer.hpp"

namespace qiv {

// A whole file as the run sees it, as bytes.
std::string readWholeFile(GameDir& dir, std::string_view name);
// The same through a directory opened for this one read.
inline std::string readWholeFile(GameDir&& dir, std::string_view name) { return readWholeFile(dir, name); }
// The first `limit` bytes of a file (all of it when it is shorter).
std::string readFileStart(GameDir& dir, std::string_view name, std::size_t limit);

// Directory helpers for the sample maker and tests.
void makeDirectory(const std::string& path);  // no error when it exists
// Makes the directory and every missing directory above it, as mkdir -p.
void makeDirectories(const std::string& path);
// What a path names, following symbolic links.
enum class PathKind { Missing, Directory, RegularFile, Other };
PathKind pathKind(const std::string& path);
// The path with every link resolved. A path that does not exist yet is its
// resolved parent and its last name; a missing parent is I/O error 3.
std::string resolvedPath(const std::string& path);
std::string makeTempDirectory(const std::string& prefix);
void removeTree(const std::string& path);
std::vector<std::string> listDirectory(GameDir& dir);  // sorted names, as on disk
inline std::vector<std::string> listDirectory(GameDir&& dir) { return listDirectory(dir); }

}  // namespace qiv
