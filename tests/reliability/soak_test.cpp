// Years of nights on one game: between two nights a small stand-in for VARN
// plays the day (players read and apply their mail, write to the NPCs, court
// them, fight, rise, die and come back, join and leave) and does VARN's
// maintenance (the day counter moves on, the news of the day is put aside).
// After every night the roster, every NPC in it, the mail and the talk of the
// inn must be in order, and nothing but the day's news may keep growing.
//
// Once a month the sysop runs the clean-up night ("!"), which also removes
// the mail that keeps coming for free slots (the horse event, the thieves and
// the romance replies do not spare them, and nobody reads it).
//
// The normal test run plays one year; QIV_SOAK_NIGHTS=3650 plays ten.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/tables/advancement.hpp"
#include "core/tables/equipment.hpp"
#include "core/tables/levels.hpp"
#include "core/text_formats.hpp"
#include "driver/driver.hpp"
#include "tests/reliability/night_support.hpp"

namespace qiv::test {
namespace {

constexpr const char* kOldNewsFile = "LOGOLD.TXT";
// No file but the news of the day may grow past this; a mailbox holds a few
// days of letters and notices at most.
constexpr std::int64_t kFileLimit = 64 * 1024;

int soakNights() {
    const char* v = std::getenv("QIV_SOAK_NIGHTS");
    return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : 365;
}

bool isPerson(const PlayerRecord& r) { return !isNpc(r) && !isKingNpc(r) && !isDeletedSlot(r); }

// VARN between two nights, its every choice drawn from the program's own
// generator with a fixed seed.
class HostGame {
public:
    HostGame(GameDir& dir, std::uint32_t seed) : dir_(dir) { rng_.setSeed(seed); }

    void playDay(int dayCounter) {
        std::vector<PlayerRecord> roster = sample::readRoster(dir_);
        for (std::size_t i = 0; i < roster.size(); ++i) {
            PlayerRecord& r = roster[i];
            if (r.deadFlag() == kYes) {  // a new day brings the dead back
                r.setDeadFlag(kNo);
                r.setHitPoints(r.maxHitPoints());
            }
            if (!isPerson(r)) continue;
            const auto index = static_cast<std::int32_t>(i);
            if (chance(60)) readMail(r, index);
            if (chance(30)) fight(r);
            if (chance(15)) writeToAnNpc(roster, r, index);
            if (rng_.random(2000, "host game") == 0) leave(roster, index);
        }
        if (chance(15)) join(roster);
        sample::writeRoster(dir_, roster);

        // VARN's maintenance: yesterday's news is put aside, the day counter
        // moves on.
        if (dir_.exists(kNewsFile)) dir_.rename(kNewsFile, kOldNewsFile);
        sample::writeText(dir_, "TIME.DAT", {std::to_string(dayCounter), "0"});
    }

    // The maintenance batch starts the night some time after three.
    LocalDateTime nightClock(int night) {
        LocalDateTime t = daysLater(defaultTime(), night);
        t.hour = 3;
        t.minute = rng_.random(60, "host game");
        t.second = rng_.random(60, "host game");
        t.hundredths = rng_.random(100, "host game");
        return t;
    }

private:
    bool chance(int percent) { return rng_.random(100, "host game") < percent; }

    // The player reads the mail and VARN applies its codes, then empties it.
    void readMail(PlayerRecord& r, std::int32_t index) {
        const std::string box = mailboxName(index);
        if (!dir_.exists(box)) return;
        for (const std::string& line : sample::readLines(dir_, box)) {
            std::int16_t n = 0;
            const bool number = line.size() > 2 && parseMailArgument(line.substr(2), n);
            if (line.rfind("`G", 0) == 0 && number) r.setGold(add32(r.gold(), n));
            if (line.rfind("`b", 0) == 0 && number) r.setBank(add32(r.bank(), n));
            if (line.rfind("`E", 0) == 0 && number) r.setExperience(add32(r.experience(), n));
            if (line.rfind("`V", 0) == 0 && number) r.setExperience(std::max(0, sub32(r.experience(), n)));
            if (line.rfind("`$", 0) == 0 && number) {
                r.setSpouse(n);
                r.setLover(n);
            }
            if (line == "`{") r.setLaidCount(r.laidCount() + 1);
        }
        dir_.remove(box);
    }

    // A day in the forest: experience, a level now and then, or death.
    void fight(PlayerRecord& r) {
        if (r.deadFlag() == kYes) return;
        if (chance(5)) {
            r.setDeadFlag(kYes);
            r.setHitPoints(0);
            return;
        }
        r.setExperience(add32(r.experience(), r.level() * 40 + rng_.random(200, "host game")));
        const std::int32_t* next = experienceThreshold(r.level());
        if (next != nullptr && r.experience() >= *next) {
            const std::int32_t level = r.level() + 1;
            const DrawRange hp = hitPointTable[static_cast<std::size_t>(level - 1)];
            r.setLevel(level);
            r.setMaxHitPoints(hp.base + hp.span / 2);
            r.setHitPoints(r.maxHitPoints());
        }
    }

    // A letter, perhaps with gold, or a romantic gesture, to one NPC.
    void writeToAnNpc(const std::vector<PlayerRecord>& roster, const PlayerRecord& r, std::int32_t index) {
        std::vector<std::int32_t> npcs;
        for (std::size_t k = 0; k < roster.size(); ++k)
            if (isNpc(roster[k])) npcs.push_back(static_cast<std::int32_t>(k));
        if (npcs.empty()) return;
        const std::int32_t to = npcs[static_cast<std::size_t>(rng_.random(static_cast<std::int32_t>(npcs.size()), "host game"))];
        std::vector<std::string> mail;
        static const char* const kGestures[] = {"`P", "`U", "`I", "`Y", "`T"};
        if (chance(50)) {
            mail = sample::letter(r.name(), index, {"Dear friend,", "`4Meet me at the inn tonight.", "   "});
            if (chance(30)) mail.push_back("`G" + std::to_string(rng_.random(500, "host game") + 1));
        } else {
            mail.push_back(std::string(kGestures[rng_.random(5, "host game")]) + std::to_string(index));
        }
        TextWriter box = openForAppend(dir_, mailboxName(to));
        for (const std::string& l : mail) box.writeLine(l);
        box.close();
    }

    // A player deletes the character: the slot is freed, links to it go.
    void leave(std::vector<PlayerRecord>& roster, std::int32_t index) {
        unlink(roster, index);
        roster[static_cast<std::size_t>(index)] = sample::makeFreeSlot();
        if (dir_.exists(mailboxName(index))) dir_.remove(mailboxName(index));
    }

    // A new player takes the first free slot, or the end while there is room.
    // Whoever is still linked to the slot (a gesture answered for a player
    // who had already left) forgets it, as it does when an NPC moves in.
    void join(std::vector<PlayerRecord>& roster) {
        ++joined_;
        const PlayerRecord newcomer = sample::makePlayer("Newcomer " + std::to_string(joined_),
                                                         "Person " + std::to_string(joined_), joined_ % 2 == 0, 1);
        for (std::size_t i = 0; i < roster.size(); ++i)
            if (roster[i].realName() == "X") {
                unlink(roster, static_cast<std::int32_t>(i));
                // What came for the slot while it stood empty is not the newcomer's.
                if (dir_.exists(mailboxName(static_cast<std::int32_t>(i)))) dir_.remove(mailboxName(static_cast<std::int32_t>(i)));
                roster[i] = newcomer;
                return;
            }
        if (roster.size() < static_cast<std::size_t>(kRosterLimit)) roster.push_back(newcomer);
    }

    static void unlink(std::vector<PlayerRecord>& roster, std::int32_t index) {
        for (PlayerRecord& other : roster) {
            if (other.spouse() == index) other.setSpouse(kNobody);
            if (other.lover() == index) other.setLover(kNobody);
        }
    }

    GameDir& dir_;
    Rng rng_;
    int joined_ = 0;
};

// An NPC as the system creates, equips and raises it.
void expectNpcInRange(const PlayerRecord& npc, std::int32_t index, const std::vector<PlayerRecord>& roster) {
    SCOPED_TRACE("NPC " + std::to_string(index) + " " + npc.name());
    const std::int32_t level = npc.level();
    ASSERT_GE(level, 1);
    ASSERT_LE(level, 12);
    const auto slot = static_cast<std::size_t>(level - 1);
    EXPECT_FALSE(npc.name().empty());
    EXPECT_TRUE(npc.deadFlag() == kNo || npc.deadFlag() == kYes);
    EXPECT_TRUE(npc.innFlag() == kNo || npc.innFlag() == kYes);
    EXPECT_TRUE(npc.sex() == 0 || npc.sex() == kFemale);

    const ItemRow* weapon = weaponRow(npc.weaponNumber());
    const ItemRow* armour = armourRow(npc.armourNumber());
    ASSERT_NE(weapon, nullptr) << "weapon " << npc.weaponNumber();
    ASSERT_NE(armour, nullptr) << "armour " << npc.armourNumber();
    // A hero back at level 1 takes the beginner's rows 1..4; otherwise the
    // rows follow the level.
    EXPECT_GE(npc.weaponNumber(), level);
    EXPECT_LE(npc.weaponNumber(), level + 3);
    EXPECT_GE(npc.armourNumber(), level);
    EXPECT_LE(npc.armourNumber(), level + 3);
    EXPECT_EQ(npc.weaponName(), weapon->name);
    EXPECT_EQ(npc.armourName(), armour->name);
    EXPECT_EQ(npc.strength(), weapon->power + strengthBonusTable[slot]);
    EXPECT_EQ(npc.defence(), armour->power + defenceBonusTable[slot]);

    const DrawRange hp = hitPointTable[slot];
    EXPECT_GE(npc.hitPoints(), hp.base);
    EXPECT_LE(npc.hitPoints(), hp.base + std::max(hp.span - 1, 0));
    EXPECT_EQ(npc.maxHitPoints(), npc.hitPoints());

    EXPECT_GE(npc.experience(), 1);
    EXPECT_GE(npc.gold(), 0);
    EXPECT_GE(npc.charm(), 1);
    EXPECT_LE(npc.charm(), 150);
    EXPECT_GE(npc.gems(), 1);
    EXPECT_LE(npc.gems(), 100);
    EXPECT_GE(npc.skillClass(), 1);
    EXPECT_LE(npc.skillClass(), 3);
    for (int points : {npc.deathKnightPoints(), npc.mysticalPoints(), npc.thiefPoints()}) {
        EXPECT_GE(points, 1);
        EXPECT_LE(points, 40);
    }
    for (int uses : {npc.deathKnightUses(), npc.mysticalUses(), npc.thiefUses()}) {
        EXPECT_GE(uses, 1);
        EXPECT_LE(uses, 11);
    }
    const auto records = static_cast<std::int32_t>(roster.size());
    for (std::int32_t link : {static_cast<std::int32_t>(npc.spouse()), static_cast<std::int32_t>(npc.lover())})
        EXPECT_TRUE(link == kNobody || (link >= 0 && link < records)) << "link " << link;
    if (npc.spouse() >= 0 && npc.spouse() < records) {
        const PlayerRecord& partner = roster[static_cast<std::size_t>(npc.spouse())];
        EXPECT_EQ(partner.spouse(), index) << "married to " << partner.name() << ", who is not married to it";
    }
}

void expectNightInOrder(GameDir& dir, const std::string& when) {
    SCOPED_TRACE(when);
    const std::vector<PlayerRecord> roster = sample::readRoster(dir);
    ASSERT_LE(roster.size(), static_cast<std::size_t>(kRosterLimit));
    EXPECT_EQ(dir.sizeOf(kRosterFile) % static_cast<std::int64_t>(PlayerRecord::kSize), 0);
    for (std::size_t i = 0; i < roster.size(); ++i)
        if (isNpc(roster[i])) expectNpcInRange(roster[i], static_cast<std::int32_t>(i), roster);

    const std::vector<std::string> files = listDirectory(dir);
    EXPECT_LE(files.size(), 200u);
    for (const std::string& name : files) {
        const bool mailbox = name.rfind("MAIL", 0) == 0 && name.size() > 8 && name.substr(name.size() - 4) == ".DAT";
        if (mailbox || name == "BAR.TXT" || name == "DARKBAR.TXT" || name == kNewsFile) {
            EXPECT_TRUE(isWholeLines(readWholeFile(dir, name))) << name;
        }
        if (name != kNewsFile) {
            EXPECT_LE(dir.sizeOf(name), kFileLimit) << name << " keeps growing";
        }
    }
    for (const char* gone : {"PLAYER.TMP", "BAR.TMP"}) EXPECT_FALSE(dir.exists(gone)) << gone;
}

TEST(Soak, NightAfterNightTheGameStaysInOrder) {
    const int nights = soakNights();
    RecordProperty("nights", std::to_string(nights));
    TempGameDir temp;
    GameDir& dir = temp.dir();
    sample::writeSampleWorld(dir);
    HostGame varn(dir, 20261222);
    const std::int64_t barLines = static_cast<std::int64_t>(temp.lines("BAR.TXT").size());

    for (int night = 0; night < nights; ++night) {
        const std::string when = "night " + std::to_string(night + 1);
        const bool cleanUp = night % 30 == 29;
        const NightResult r = runNightInProcess(temp.path(), varn.nightClock(night), cleanUp ? "!" : "");
        ASSERT_EQ(r.exitCode, 0) << when << ": " << r.report;
        ASSERT_NE(r.console.find("Done!"), std::string::npos) << when << " did no work";
        expectNightInOrder(dir, when);
        // The inn's talk keeps its length: each remark pushes the oldest out.
        ASSERT_EQ(static_cast<std::int64_t>(temp.lines("BAR.TXT").size()), barLines) << when;
        if (::testing::Test::HasFailure()) return;
        varn.playDay(1208 + night);
    }
    RecordProperty("records", std::to_string(temp.roster().size()));
}

}  // namespace
}  // namespace qiv::test
