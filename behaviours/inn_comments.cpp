// Talk in the Velkor Inn (BAR.TXT) and the Dark Cloak Tavern (DARKBAR.TXT):
// about every other night an NPC adds a remark to one of them. A remark is two
// lines, and each new one pushes the oldest two lines out, so the files keep
// their length.
#include <algorithm>
#include <string>

#include "behaviours/behaviours.hpp"
#include "behaviours/frame.hpp"
#include "core/banner.hpp"

namespace qiv {

namespace {

constexpr const char* kInnFile = "BAR.TXT";
constexpr const char* kTavernFile = "DARKBAR.TXT";
constexpr const char* kRotationFile = "BAR.TMP";
// Room for a remark and what may follow it in one night.
constexpr std::size_t kRemarkRoom = 4 * 1024;
constexpr std::int64_t kMostRoomAhead = 4 * 1024 * 1024;

// Drops the first two lines of the talk file. The rest is copied line by line
// into BAR.TMP (longer lines cut to 255 characters, every line ended with
// CR LF), which is then renamed over the talk file in one step: the talk file
// is never missing, and it holds either the whole old talk or the whole
// rotated talk. Only lines count; whether they pair up into
// remarks is neither checked nor repaired.
void rotate(RunState& s, const char* file) {
    TextReader talk(s.dir, file);
    TextWriter rotated(s.dir, kRotationFile, TextWriter::Mode::Create);
    useSharedTextBuffer(rotated);
    // The rotated talk is about as long as the old, and the remark added
    // after it is short: room for both at once, up to what a talk file of
    // the game holds (a larger one mostly drops out, its lines cut).
    rotated.reserve(static_cast<std::size_t>(std::min(s.dir.sizeOf(file), kMostRoomAhead)) + kRemarkRoom);
    talk.skipLine();
    if (!talk.atEnd()) talk.skipLine();
    while (!talk.atEnd()) rotated.writeLine(talk.nextLine());
    talk.close();
    rotated.close();
    s.dir.rename(kRotationFile, file);
}

}  // namespace

std::string barRemark(RunState& s) {
    return expandEntry(drawEntry(s.rng, s.texts.barRemarks, "bar remark"), s.actor.name());
}

void innComments(RunState& s) {
    if (rollPercent(s, "inn comments: roll") < 50) return;
    pickActor(s);
    s.console.write(s.actor.name() + " Commenting In ");

    const bool inn = s.rng.random(6, "inn comments: which bar") + 1 <= 3;
    const char* file = inn ? kInnFile : kTavernFile;
    s.console.setColour(10);
    s.console.line(inn ? "Velkor Inn!" : "Dark Cloak Tavern!");
    s.console.setColour(2);

    if (s.dir.exists(file)) rotate(s, file);
    TextWriter talk = openForAppend(s.dir, file);
    talk.writeLine({"  `%", s.actor.nameView(), ":"});
    talk.writeLine({"  `2`0", barRemark(s)});
    talk.close();
}

}  // namespace qiv
