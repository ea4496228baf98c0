// The web site's directory, which the sysop names and which lies outside
// the game: what qivview needs to look at it, make it and tidy it. Nothing
// here follows a link at the last name of a path, and nothing writes a game
// file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/os/clock.hpp"
#include "platform/os/descriptor.hpp"
#include "platform/store/files.hpp"

namespace qiv {

// What a name is, without following a link there.
enum class EntryKind { Missing, File, Directory, Other };
EntryKind entryKind(const std::string& path);

// Makes one directory, readable by the web server; its parent must exist.
void makeDirectoryOutside(const std::string& path);
// The first `limit` bytes of a regular file (a link is not followed).
std::string readStartOutside(const std::string& path, std::size_t limit);
std::string readWholeOutside(const std::string& path);
void removeFileOutside(const std::string& path);
// The names in a directory, sorted, without "." and "..".
std::vector<std::string> namesIn(const std::string& dirPath);

// Holds the directory for one publish while the descriptor is open; an
// empty one when another publish holds it.
Descriptor holdDirectoryOutside(const std::string& path);

// When the file was last changed, in local time.
LocalDateTime modifiedAt(const std::string& path);
// A local time as RFC 3339 with the local zone's offset
// ("2026-12-22T03:15:42+01:00").
std::string rfc3339(const LocalDateTime& local);

}  // namespace qiv
