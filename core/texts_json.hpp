// The sysop's texts file: every pool of texts the NPCs draw from, and the
// fixed texts of the credits and of new NPCs, as one JSON document in UTF-8.
//
//   qivvarn --export-texts > QIVTEXTS.JSON
//
// writes the built-in texts; a sysop edits the copy, and every pool it still
// holds replaces the built-in one (a pool left out stays built-in). The file
// is QIV_TEXTS when that names one, otherwise QIVTEXTS.JSON in the game
// directory.
//
// Entries are translated between UTF-8 and code page 437. Inside an entry,
// {{ and }} are literal braces, and the pools that embed a value know the
// placeholders {name} (headlines, bar remarks, challenge lines) and {number}
// (headlines). The pools whose entries are expanded when they are used keep
// placeholders and doubled braces as written; the others (names, pick-up
// lines, level masters, the fixed texts) are stored as they are printed, with
// their braces single.
#pragma once

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/texts.hpp"
#include "platform/store/files.hpp"

namespace qiv {

inline constexpr const char* kTextsFile = "QIVTEXTS.JSON";
inline constexpr const char* kTextsVariable = "QIV_TEXTS";
// A texts file larger than this is refused unread.
inline constexpr std::size_t kTextsFileLimit = 1024 * 1024;

// A texts file that cannot be used; what() is the one-line reason, naming the
// file, the key, the entry (from 1) and what is wrong.
class TextsFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The built-in texts as a document: data/texts.json, embedded at build time.
std::string_view builtInTextsDocument();
// The same document already read and checked at build time (by
// tools/texts_table.cpp, with textsFromJson): every pool and fixed text under
// its key, in the order of textsByKey, its entries as stored. A run makes its
// built-in texts from it without reading any JSON.
struct KeyedEntries {
    std::string_view key;
    std::span<const std::string_view> entries;
};
std::span<const KeyedEntries> builtInTextsTable();
// Texts::builtIn() is made of builtInTextsTable(); builtInTexts() is one kept
// copy of it, for the callers that only look.
const Texts& builtInTexts();

// The whole document for these texts, pretty-printed, ending with a line end.
std::string textsToJson(const Texts& texts);

// Every pool and fixed text under its key in the document ("surnames",
// "pickUpLines.kiss", "fixedTexts.extraName"), in the order written; a fixed
// text is a pool of one entry.
std::vector<std::pair<std::string, Pool>> textsByKey(const Texts& texts);
// The texts a table gives, its pools under the keys and in the order of
// textsByKey (as builtInTextsTable() has them); throws std::logic_error for a
// table that does not.
Texts textsOfTable(std::span<const KeyedEntries> table);

// Reads a document and returns `base` with every pool and fixed text the
// document holds put in its place. Throws TextsFileError (without a file
// name) for anything that is not a valid texts document.
Texts textsFromJson(std::string_view document, const Texts& base);

// The texts of a run: the file named by `variable` (the value of QIV_TEXTS,
// a path relative to the current directory; null or empty when unset),
// otherwise QIVTEXTS.JSON in the game directory, otherwise the built-in
// texts. Throws TextsFileError when the file is there but cannot be used.
Texts loadRunTexts(GameDir& gameDir, const char* variable);

}  // namespace qiv
