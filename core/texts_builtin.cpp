// The texts of a run: the built-in ones, read from data/texts.json when the
// program was built, or a sysop's texts file laid over them.
#include "core/texts_json.hpp"

#include "platform/formats/io_error.hpp"
#include "platform/os/open_beneath.hpp"

namespace qiv {

namespace {

Texts textsOfDocument(const std::string& document, const std::string& shown) {
    if (document.size() > kTextsFileLimit) {
        throw TextsFileError(shown + ": larger than " + std::to_string(kTextsFileLimit) + " bytes");
    }
    try {
        return textsFromJson(document, Texts::builtIn());
    } catch (const TextsFileError& e) {
        throw TextsFileError(shown + ": " + e.what());
    }
}

Texts readTextsFile(GameDir& dir, const std::string& name, const std::string& shown) {
    std::string document;
    try {
        document = readFileStart(dir, name, kTextsFileLimit + 1);
    } catch (const IoError& e) {
        throw TextsFileError(shown + ": cannot be read (" + e.report() + ")");
    }
    return textsOfDocument(document, shown);
}

}  // namespace

Texts Texts::builtIn() { return textsOfTable(builtInTextsTable()); }

const Texts& builtInTexts() {
    static const Texts texts = Texts::builtIn();
    return texts;
}

Texts loadRunTexts(GameDir& gameDir, const char* variable) {
    if (variable != nullptr && *variable != '\0') {
        const std::string path = variable;
        const std::size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        // The sysop's own file may be anywhere, behind any link; only a
        // regular file is read.
        std::string document;
        try {
            GameDir dir(folder);
            document = readNamedFileStart(dir.fd(), name, kTextsFileLimit + 1);
        } catch (const IoError& e) {
            throw TextsFileError(shownName(path) + ": cannot be read (" + e.report() + ")");
        }
        return textsOfDocument(document, shownName(path));
    }
    if (gameDir.exists(kTextsFile)) return readTextsFile(gameDir, kTextsFile, kTextsFile);
    return Texts::builtIn();
}

}  // namespace qiv
