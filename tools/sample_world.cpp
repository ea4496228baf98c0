/*
 * Builds game directories from fixed tables and arithmetic: a small hand-made one and a full one
 * of 150 records. Both assemble the roster in memory, adjust and marry records there, write it
 * once, and then add mail, monsters, remarks, bar talk and the time file. A record's position in
 * the roster is its identity, used by marriages, mailbox names and mail commands, so records must
 * not move once something refers to them. Random numbers serve only the mail of the full world and
 * start from a fixed seed, so equal options give equal contents.
 */
#include "tools/sample_world.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/rng.hpp"
#include "core/tables/equipment.hpp"
#include "core/tables/levels.hpp"
#include "core/text_formats.hpp"

namespace qiv::sample {

namespace {

// VARN's three remark files, as a fresh installation has them.
void writeRemarkFiles(GameDir& dir) {
    // writeSayFile puts the heading and the count in front, so remarks can be added or dropped
    // here without keeping a number in step.
    writeSayFile(dir, "GOODSAY.DAT",
                 {"`G laughs over the body of `E.", "Nobody mourns `E, least of all `G.",
                  "`G wipes the blade clean.`NThe inn falls silent.", "`E should have stayed in bed."});
    writeSayFile(dir, "BADSAY.DAT",
                 {"`E buries `G in the garden.", "`G picked the wrong door tonight.",
                  "\"Serves `g right,\" says `e."});
    writeSayFile(dir, "NORMSAY.DAT",
                 {"\"Such a waste,\" sighs the old man, looking at `G.", "`E leaves nothing of `G but boots.",
                  "Crows gather where `G fell to `E."});
}

}  // namespace

// Derives the whole record from the level without random numbers, so equal arguments give equal
// records. Callers change single fields afterwards, and marry replaces the kNobody partners set
// here.
PlayerRecord makePlayer(std::string_view name, std::string_view realName, bool female, int level) {
    PlayerRecord r;
    r.setName(name);
    r.setRealName(realName);
    // A level without a slot falls back to the first one, because slot indexes every table below
    // and must not be negative. The level itself is still stored as given.
    const int slot = levelSlot(level) < 0 ? 0 : levelSlot(level);
    const DrawRange hp = hitPointTable[static_cast<std::size_t>(slot)];
    // Takes the middle of the level's range, with the half rounded down: a base of 20 and a span
    // of 11 would give 25.
    r.setHitPoints(hp.base + hp.span / 2);
    r.setMaxHitPoints(hp.base + hp.span / 2);
    // Item numbers start at 1 while the tables start at 0; writeSampleWorld uses number 0 for bare
    // hands.
    const int item = slot + 1;
    r.setWeaponNumber(item);
    r.setWeaponName(weaponTable[static_cast<std::size_t>(slot)].name);
    r.setArmourNumber(item);
    r.setArmourName(armourTable[static_cast<std::size_t>(slot)].name);
    r.setStrength(weaponTable[static_cast<std::size_t>(slot)].power + strengthBonusTable[static_cast<std::size_t>(slot)]);
    r.setDefence(armourTable[static_cast<std::size_t>(slot)].power + defenceBonusTable[static_cast<std::size_t>(slot)]);
    r.setHostWord105(99);
    r.setHostWord107(10);
    // Level 7, for example, gets 3623 gold here and 14077 in the bank.
    r.setGold(500 * level + 123);
    r.setBank(2000 * level + 77);
    r.setCharm(40 + 7 * level);
    r.setLevel(level);
    r.setHostWord129(115);
    r.setGems(3 + level);
    r.setExperience(creationExperienceTable[static_cast<std::size_t>(slot)].base + 50);
    r.setSex(female ? kFemale : 0);
    r.setHostWord164(115);
    r.setHostWord171(115);
    r.setTimeText("00:00");
    // The class cycles through 1 to 3: level 3 gives 1, level 4 gives 2 and level 5 gives 3.
    r.setSkillClass(1 + level % 3);
    r.setHasHorse(level % 2);
    r.setExtraName("Quentin Ivarson");
    r.setLover(kNobody);
    r.setSpouse(kNobody);
    r.setHostWord210(level * 3);
    r.setDeathKnightPoints(2 + level % 5);
    r.setMysticalPoints(1 + level % 7);
    r.setThiefPoints(3 + level % 4);
    // One use for every four full points, plus one, so nobody starts without a use: level 4 has 6
    // points and 2 uses, level 5 has 2 points and 1 use. The calls must follow the setting of the
    // points they read.
    r.setDeathKnightUses(r.deathKnightPoints() / 4 + 1);
    r.setMysticalUses(r.mysticalPoints() / 4 + 1);
    r.setThiefUses(r.thiefPoints() / 4 + 1);
    r.setHostByte220(1);
    r.setHostWord229(5);
    // Bytes the game keeps for itself, so tests see them survive.
    r.bytes()[74] = 0xA5;
    r.bytes()[75] = 0x5A;
    r.bytes()[76] = 0x01;
    r.bytes()[77] = 0x80;
    return r;
}

// A free slot is still a complete level 1 record that keeps its place in the file. Its name is
// always X, and the marker goes into the real name.
PlayerRecord makeFreeSlot(std::string_view marker) {
    PlayerRecord r = makePlayer("X", marker, false, 1);
    return r;
}

// Sets both sides, so the two records always name each other. A former partner is not cleared, so
// marry each record once at most; the indexes are not checked against the roster.
void marry(std::vector<PlayerRecord>& roster, int a, int b) {
    roster[static_cast<std::size_t>(a)].setSpouse(b);
    roster[static_cast<std::size_t>(a)].setLover(b);
    roster[static_cast<std::size_t>(b)].setSpouse(a);
    roster[static_cast<std::size_t>(b)].setLover(a);
}

// Writes the records in vector order, so a record's number in the file equals its index in the
// roster.
void writeRoster(GameDir& dir, const std::vector<PlayerRecord>& records, const char* file) {
    RecordFile f(dir, file, PlayerRecord::kSize, RecordFile::Mode::Create);
    for (const PlayerRecord& r : records) f.write(r.bytes());
    f.close();
}

std::vector<PlayerRecord> readRoster(GameDir& dir, const char* file) {
    RecordFile f(dir, file, PlayerRecord::kSize, RecordFile::Mode::Read);
    // The vector is sized from the file's record count first; each read then fills the next record
    // in file order.
    std::vector<PlayerRecord> out(static_cast<std::size_t>(f.recordCount()));
    for (PlayerRecord& r : out) f.read(r.bytes());
    f.close();
    return out;
}

void writeText(GameDir& dir, std::string_view name, const std::vector<std::string>& lines) {
    TextWriter f(dir, std::string(name), TextWriter::Mode::Create);
    for (const std::string& l : lines) f.writeLine(l);
    f.close();
}

// Unlike writeText, adds no line endings: the bytes go out as given, so a test can make a file
// with an unfinished last line.
void writeBytes(GameDir& dir, std::string_view name, std::string_view bytes) {
    TextWriter f(dir, std::string(name), TextWriter::Mode::Create);
    f.write(bytes);
    f.close();
}

// Splits at CR LF only, so a lone line feed stays inside its line. A closing CR LF adds no empty
// line at the end: a text of A, CR LF, B and one of A, CR LF, B, CR LF both give two lines, and an
// empty file gives none.
std::vector<std::string> readLines(GameDir& dir, std::string_view name) {
    const std::string text = readWholeFile(dir, name);
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

// Strength, gold, experience and hit points grow with the square of the level: level 5 has 300
// strength, 1000 gold, 375 experience and 450 hit points.
MonsterRecord makeMonster(std::string_view name, int level) {
    MonsterRecord m;
    m.setMonsterName(name);
    m.setMonsterStrength(12 * level * level);
    m.setMonsterGold(40 * level * level);
    // Levels below 4 get the first weapon, 4 to 7 the second, and 8 and above the third.
    m.setMonsterWeapon(level < 4 ? "Claws" : level < 8 ? "Rusty Blade" : "Black Flame");
    m.setMonsterExperience(15 * level * level);
    m.setMonsterHitPoints(18 * level * level);
    m.setMonsterText("It snarls and comes at you!");
    return m;
}

// Writes eleven monsters for each level, in level order, so a level can be found by position:
// counting from 0, level 3 fills records 22 to 32.
void writeMonsters(GameDir& dir, int levels) {
    static constexpr std::string_view kKinds[12] = {"Rat",   "Goblin", "Wolf",   "Orc",     "Troll",  "Ogre",
                                                    "Wraith", "Minotaur", "Basilisk", "Wyvern", "Lich", "Demon"};
    static constexpr std::string_view kTempers[11] = {"Rabid",    "Giant",  "Wild",   "Hungry",  "Cave",  "Swamp",
                                                      "Ghostly",  "Armoured", "Shadow", "Ancient", "Cursed"};
    RecordFile f(dir, "LENEMY.DAT", MonsterRecord::kSize, RecordFile::Mode::Create);
    for (int level = 1; level <= levels; ++level) {
        for (std::string_view temper : kTempers) {
            std::string name(temper);
            name += ' ';
            // The kinds repeat after twelve levels, so level 13 would be rats again.
            name += kKinds[(level - 1) % 12];
            f.write(makeMonster(name, level).bytes());
        }
    }
    f.close();
}

void writeSayFile(GameDir& dir, std::string_view name, const std::vector<std::string>& remarks) {
    // The count on the second line is taken from the list, so the two cannot disagree.
    std::vector<std::string> lines{"Remarks of the townsfolk", std::to_string(remarks.size())};
    lines.insert(lines.end(), remarks.begin(), remarks.end());
    writeText(dir, name, lines);
}

// Wraps the body in four lines: an empty one, the sender's name, the separator, and at the end the
// line made from the sender's index. Name and index are not checked against each other, so the
// caller must pass those of the same record.
std::vector<std::string> letter(std::string_view senderName, int from, const std::vector<std::string>& body) {
    std::vector<std::string> lines{"", "  `0" + std::string(senderName) + "`2 sent you this...",
                                   std::string(kMailSeparator)};
    lines.insert(lines.end(), body.begin(), body.end());
    lines.push_back(senderLineText(from));
    return lines;
}

// Everything here is written out by hand, so particular records have known states that can be
// looked up by index. The extra settings below replace values that makePlayer derived from the
// level.
void writeSampleWorld(GameDir& dir) {
    struct Person {
        const char* name;
        const char* owner;
        bool female;
        int level;
    };
    // Index order is record order: the index is each player's identity.
    static constexpr Person kPeople[] = {
        {"`4Morwenna`2", "Alice Hartley", true, 7},     // 0, married to 3
        {"Grimble", "Bob Tanner", false, 2},            // 1
        {"Selune", "Carla Mendes", true, 4},            // 2
        {"Thorgar", "Dave Okafor", false, 9},           // 3, married to 0
        {"Pip", "Erin Walsh", false, 1},                // 4
        {"`!Lady Vex`2", "Fatima Rahal", true, 11},     // 5, married to NPC 21
        {"Bram", "Gus Lindqvist", false, 3},            // 6
        {"Isolda", "Hana Sato", true, 5},               // 7
        {"Krusk", "Ivan Petrov", false, 12},            // 8
        {"X", "X", false, 1},                           // 9, free slot
        {"Wren", "Jo Baptiste", true, 2},               // 10
        {"Old Tam", "Karl Becker", false, 6},           // 11
        {"Nyssa", "Lena Novak", true, 8},               // 12
        {"Dunstan", "Marco Rossi", false, 4},           // 13
        {"x", "x", false, 1},                           // 14, free slot never reused
        {"Fennick", "Nils Berg", false, 10},            // 15
        {"Rosalind", "Olga Ivanova", true, 3},          // 16
        {"Ulric", "Pete Smith", false, 5},              // 17
        {"Ysolde", "Quinn Taylor", true, 1},            // 18
        {"Barnaby", "Raj Patel", false, 6},             // 19
        {"Zora", "Sara Lund", true, 9},                 // 20
        {"Sir Crumpet", "NPC", false, 6},               // 21, NPC married to 5
        {"Mildred Mc`5Gumbo`2", "NPC", true, 3},        // 22
        {"Horsehead", "NPC", false, 8},                 // 23
        {"Landmine", "NPC", true, 5},                   // 24
        {"Wetsock Bobson", "NPC", false, 2},            // 25
        {"Fiona", "NPC", true, 10},                     // 26
        {"Noknok-Axethrow", "NPC", false, 4},           // 27
        {"Countess Vonbatty", "NPC", true, 12},         // 28
        {"`%King Aldric`2", "KINGNPC", false, 12},      // 29
        {"X", "X", false, 1},                           // 30, free slot
        {"Tilly", "Uma Costa", true, 2},                // 31
    };
    std::vector<PlayerRecord> roster;
    for (const Person& p : kPeople) {
        // Free slots go through makePlayer like everybody else; their name and owner alone set
        // them apart.
        PlayerRecord r = makePlayer(p.name, p.owner, p.female, p.level);
        roster.push_back(r);
    }
    marry(roster, 0, 3);
    marry(roster, 5, 21);
    roster[2].setInnFlag(kYes);
    roster[7].setInnFlag(kYes);
    roster[12].setInnFlag(kYes);
    roster[11].setDeadFlag(kYes);
    roster[4].setGold(0);
    roster[4].setBank(0);
    roster[18].setGold(0);
    roster[18].setBank(0);
    // Number and name are changed together, since the record stores both.
    roster[18].setWeaponNumber(0);
    roster[18].setWeaponName("Bare Hands");
    roster[23].setExperience(450000);
    roster[25].setExperience(420);
    roster[26].setCharm(120);
    // Comes after the last change to the roster, because later changes in memory would not reach
    // the file.
    writeRoster(dir, roster);

    // Mail waiting for the NPCs.
    std::vector<std::string> crumpet = letter("`!Lady Vex`2", 5, {"My dear Crumpet,", "", "`4Come home soon, the cat misses you.", "   "});
    writeText(dir, mailboxName(21), crumpet);
    std::vector<std::string> mildred = letter("Grimble", 1, {"Oi Mildred!", "You still owe me for that ale.", "`0>an old quote"});
    // Command lines are added after the sender's closing line and so stand outside the letter. In
    // the next mailbox one is also put in front of the letter, so both places occur.
    mildred.push_back("`G250");
    mildred.push_back("`U1");
    mildred.push_back("`Y13");
    writeText(dir, mailboxName(22), mildred);
    std::vector<std::string> horsehead = letter("Selune", 2, {"Horsehead, you brute.", "Meet me behind the tavern at dawn."});
    horsehead.insert(horsehead.begin(), "`E1500");
    horsehead.push_back("`P2");
    writeText(dir, mailboxName(23), horsehead);
    std::vector<std::string> fiona = letter("Fennick", 15, {"Fiona, would you...", "", "...would you think of me?"});
    fiona.push_back("`P15");
    fiona.push_back("`I4");
    fiona.push_back("`T17");
    writeText(dir, mailboxName(26), fiona);
    // This mailbox holds no letter at all, just command lines around one line of plain text, so
    // nothing in it names a sender.
    writeText(dir, mailboxName(29), {"`b-5000", "`M12", "Long live the King!", "`-008"});

    writeMonsters(dir);
    writeRemarkFiles(dir);
    writeText(dir, "BAR.TXT",
              {"  `%Grimble:", "  `2`0Who took my stool?", "  `%Selune:", "  `2`0Not me, and not tonight.",
               "  `%Thorgar:", "  `2`0Another round for the house!"});
    writeText(dir, "DARKBAR.TXT",
              {"  `%Lady Vex:", "  `2`0Keep your voice down in here.", "  `%Krusk:", "  `2`0I fear no dragon."});
    writeText(dir, "TIME.DAT", {"1207", "0"});
}

// ------------------------------------------------------------ maxed world

namespace {

// maxedSlotKind is laid out for exactly this number: its last King sits at index 149, and the NPC
// count must match the name table.
constexpr int kMaxedRecords = 150;

enum class SlotKind { Player, Npc, King, Free };

// Where each kind sits: NPCs spread through the roster, two King NPCs, two
// free slots, players everywhere else (106 of them).
SlotKind maxedSlotKind(int i) {
    // The single slots are tested before the pattern. Each block of 15 then yields four NPCs, so
    // ten blocks give 40, and 150 less 40 NPCs, 2 Kings and 2 free slots leaves 106 players.
    if (i == 74 || i == 149) return SlotKind::King;
    if (i == 30 || i == 111) return SlotKind::Free;
    const int r = i % 15;
    if (r == 2 || r == 5 || r == 9 || r == 12) return SlotKind::Npc;
    return SlotKind::Player;
}

constexpr std::string_view kHeroNames[] = {
    "Aldous",  "Brenna",  "Cedric",  "Dagny",   "Edric",   "Freya",   "Gareth",   "Hilda",   "Ivor",
    "Jorunn",  "Kestrel", "Leofric", "Maelis",  "Nerys",   "Osric",   "Petra",    "Quill",   "Rowena",
    "Sigurd",  "Tamsin",  "Ulfric",  "Vesna",   "Wystan",  "Xanthe",  "Yorick",   "Zelda",   "Ansel",
    "Brisa",   "Corwin",  "Delphine",
};
// The empty entry comes first, so the first 30 players carry a bare name. Thirty names with four
// endings allow 120 combinations, enough for the 106 players.
constexpr std::string_view kEpithets[] = {"", " the Bold", " Ironhand", " of Velkor"};
constexpr std::string_view kOwnerFirst[] = {"Alice", "Ben",   "Chloe", "Dmitri", "Elena", "Farid", "Greta",
                                            "Hugo",  "Ines",  "Jonas", "Keiko",  "Liam",  "Maya",  "Nico",
                                            "Oona",  "Pavel", "Rosa"};
constexpr std::string_view kOwnerLast[] = {"Adams", "Brandt", "Castillo", "Dubois", "Eriksen", "Fischer", "Garcia",
                                           "Haas",  "Iqbal",  "Jensen",   "Kowalski", "Lopez", "Moreau"};
// One name for each NPC slot, used in order without wrapping round. A change in maxedSlotKind that
// adds NPCs needs more names here, or the index runs past the end.
constexpr std::string_view kNpcNames[40] = {
    "Sir Crumpet",      "Mildred Mc`5Gumbo`2", "Horsehead",       "Landmine",       "Wetsock Bobson",
    "Fiona",            "Noknok-Axethrow",     "Countess Vonbatty", "Grimsby Toadwort", "Lady Ashgrove",
    "Bartleby Quince",  "Old Mother Hubb",     "Thrax the Dull",  "Pennywhistle",   "Gorm Halfbeard",
    "Sister Agathe",    "Muckle John",         "Vera Nightshade", "Hob Tallowmere", "The Widow Crane",
    "Sir Reginald",     "Marjorie Pike",       "Oddwin",          "Bess Copperpot", "Crag",
    "Lilith Vane",      "Fenwick Moss",        "Duchess Plum",    "Brother Tuck",   "Skarra",
    "Mopsy Fairweather", "Ulf Stonefist",      "Griselda",        "Pip Longshanks", "Madame Zora",
    "Hector Brawn",     "Nell Ashby",          "Sir Wimbly",      "Tansy",          "Grubnak",
};
constexpr std::string_view kLetterLines[] = {
    "Dear friend,",
    "I saw you at the inn last night and could not stop staring.",
    "You still owe me for that round of ale.",
    "Meet me behind the tavern at dawn, and come alone.",
    "The forest has been cruel to me this week.",
    "Here is a little something for your troubles.",
    "My sword arm is yours whenever you need it.",
    "Why do you never answer my letters?",
    "The dragon took my horse, my gold and my dignity.",
    "Keep away from my spouse, or else!",
    "I have heard the king is looking for brave souls.",
    "Roses are red, the dragon is green.",
    "You are the fairest in all the realm.",
    "Stop stealing my gems, I know it was you.",
    "Let us hunt together tomorrow.",
    "Yours truly,",
};
constexpr std::string_view kInnRemarks[] = {
    "Who took my stool?",         "Another round for the house!", "Not me, and not tonight.",
    "The stew is off again.",     "Has anyone seen my horse?",    "I fear no dragon.",
    "Barkeep, this mug is dirty!", "Sing us the old song, bard.",
};
constexpr std::string_view kTavernRemarks[] = {
    "Keep your voice down in here.", "I know where the gold is hidden.", "Trust nobody after dark.",
    "The guards are paid to look away.", "Someone will bleed tonight.",     "Pass me the black bottle.",
};

// Rounds to the nearest line but never below one: 300 lines at 1.5 become 450, and 60 lines at
// 0.001 become 1.
int scaledLines(int lines, double volume) {
    return std::max(1, static_cast<int>(std::lround(lines * volume)));
}

// Costs one draw. Draws are shared by all the mail, so one added or removed anywhere changes
// everything generated after it, even with the same seed.
template <typename T, std::size_t N>
const T& pick(Rng& rng, const T (&pool)[N]) {
    return pool[static_cast<std::size_t>(rng.random(static_cast<std::int32_t>(N)))];
}

// The list must not be empty, as there would be no index to return.
int pick(Rng& rng, const std::vector<int>& indexes) {
    return indexes[static_cast<std::size_t>(rng.random(static_cast<std::int32_t>(indexes.size())))];
}

// One code line a player sends along with a letter: a transfer, a gift, or a
// romantic gesture naming the sender.
std::string codeLine(Rng& rng, int from) {
    const std::string who = std::to_string(from);
    // The sixteen outcomes are not spread evenly over the codes: 11 and 12 share one, and 14 and
    // 15 both fall to the default, so those two codes are twice as likely as each of the others.
    switch (rng.random(16)) {
    // With draws from 0 to 39 the amount runs from 50 to 2000 in steps of 50; adding 1 before
    // multiplying keeps it from being zero. The other amounts are built the same way.
    case 0: return "`G" + std::to_string(50 * (1 + rng.random(40)));
    case 1: return "`b" + std::to_string(100 * (1 + rng.random(50)));
    case 2: return "`E" + std::to_string(25 * (1 + rng.random(80)));
    case 3: return "`V" + std::to_string(10 * (1 + rng.random(20)));
    case 4: return "`M" + std::to_string(1 + rng.random(5));
    case 5: return "`D" + std::to_string(1 + rng.random(5));
    case 6: return "`}";
    case 7: return "`K";
    case 8: return "`;" + std::to_string(1 + rng.random(10));
    case 9: return "`P" + who;
    case 10: return "`I" + who;
    case 11:
    case 12: return "`U" + who;
    case 13: return "`Y" + who;
    default: return "`T" + who;
    }
}

// Gives 1 to maxLines lines, plus up to two extra ones below. With a limit of 4 the body has 1 to
// 6 lines, and the finished letter 5 to 10.
std::vector<std::string> letterBody(Rng& rng, int maxLines) {
    std::vector<std::string> body;
    const int lines = 1 + rng.random(maxLines);
    for (int k = 0; k < lines; ++k) {
        std::string l(pick(rng, kLetterLines));
        if (rng.random(5) == 0) l = "`4" + l;  // a colour code, dropped when quoted
        body.push_back(l);
    }
    if (rng.random(6) == 0) body.push_back("`0>" + std::string(pick(rng, kLetterLines)));  // an old quote
    if (rng.random(8) == 0) body.push_back("   ");
    return body;
}

// An NPC's mailbox: letters, mostly from players (now and then from another
// NPC, which gets no answer), each followed by what the sender sent with it.
// With `commands` (0 to 0.95) that share of the lines are command lines.
std::vector<std::string> npcMailbox(Rng& rng, const std::vector<PlayerRecord>& roster, const std::vector<int>& players,
                                    const std::vector<int>& npcs, int lines, double commands) {
    std::vector<std::string> out;
    // Adds whole letters with their extras until the wanted length is reached or passed; the
    // excess is cut off afterwards.
    while (static_cast<int>(out.size()) < lines) {
        const int from = rng.random(10) < 8 ? pick(rng, players) : pick(rng, npcs);
        const std::size_t before = out.size();
        for (std::string& l : letter(roster[static_cast<std::size_t>(from)].name(), from, letterBody(rng, 4)))
            out.push_back(std::move(l));
        // The cap keeps 1 - share well above zero in the division below. At 0.95 a letter already
        // gets 19 command lines for each of its own.
        const double share = std::min(commands, 0.95);
        // A negative value means no fixed share, and a letter gets 0 to 2 command lines at random.
        // Otherwise the number is solved from the share: a letter of 10 lines at 0.5 gets 10 more,
        // so half of the 20 are commands.
        const int extras = commands < 0 ? rng.random(3)
                                        : static_cast<int>(std::lround(static_cast<double>(out.size() - before) *
                                                                       share / (1 - share)));
        for (int k = 0; k < extras; ++k) out.push_back(codeLine(rng, from));
    }
    // Cuts the mailbox to exactly the wanted length, so the last letter may end without its
    // closing line or its commands.
    out.resize(static_cast<std::size_t>(lines));
    return out;
}

// A player's mailbox as VARN leaves it between two visits: letters from
// anybody, now and then a gift of experience that VARN applies on reading.
std::vector<std::string> playerMailbox(Rng& rng, const std::vector<PlayerRecord>& roster,
                                       const std::vector<int>& anybody, int lines) {
    std::vector<std::string> out;
    while (static_cast<int>(out.size()) < lines) {
        const int from = pick(rng, anybody);
        for (std::string& l : letter(roster[static_cast<std::size_t>(from)].name(), from, letterBody(rng, 3)))
            out.push_back(std::move(l));
        // About one letter in four is followed by such a line, with an amount from 100 to 2000 in
        // steps of 100.
        if (rng.random(4) == 0) out.push_back("`E" + std::to_string(100 * (1 + rng.random(20))));
    }
    // As in npcMailbox, the last letter may be cut short to reach the exact length.
    out.resize(static_cast<std::size_t>(lines));
    return out;
}

// Entries of the news in the forms the game writes them, until the file
// holds at least `bytes`.
void writeMaxedNews(GameDir& dir, const std::vector<PlayerRecord>& roster, const std::vector<int>& people,
                    std::int64_t bytes) {
    TextWriter news(dir, kNewsFile, TextWriter::Mode::Create);
    news.setBufferSize(std::size_t{1} << 20);
    std::int64_t written = 0;
    // Every line of the news must go through here: the 2 stands for the line ending, and a line
    // written directly would be missing from the total that ends the loop.
    auto line = [&](const std::string& text) {
        news.writeLine(text);
        written += static_cast<std::int64_t>(text.size()) + 2;
    };
    // Used as a divisor below, so people must not be empty.
    const std::size_t n = people.size();
    // The size is checked only between entries, so the file ends with a complete entry and may
    // pass the goal by part of one. A size of 0 leaves an empty file.
    for (std::size_t k = 0; written < bytes; ++k) {
        const std::string& a = roster[static_cast<std::size_t>(people[k % n])].name();
        // With the 148 people of the full world, a and b are never the same person: their
        // positions differ by 6k + 3, which is odd and so no multiple of 148.
        const std::string& b = roster[static_cast<std::size_t>(people[(k * 7 + 3) % n])].name();
        switch (k % 6) {
        case 0: line("`%  " + a + " `2was slain in the forest by a `4Cave Troll`2!"); break;
        case 1: line("`%**  `0" + a + " `2said YES to `0" + b + "`2's marriage proposal! `%**"); break;
        case 2:
            line("`2  " + a + " `2got into a brawl with " + b + " `2at the inn.");
            line("`2  Neither of them remembers who started it.");
            break;
        case 3: line("`%  " + b + " `2got `)TURNED DOWN `2by " + a + "`2!"); break;
        case 4:
            // Only every sixth k gets here, so k % 12 is 4 or 10 and the level shown is 5 or 11.
            line("`%  " + a + " `2has reached level `%" + std::to_string(1 + k % 12) + "`2!");
            line("`.");
            break;
        default: line("`2  The dragon was seen over the mountains on day " + std::to_string(k) + "."); break;
        }
        // Follows every entry, whether it took one line or two.
        line(std::string(kNewsSeparator));
    }
    news.close();
}

// Fills a file with pairs of lines, a speaker and then a remark, without random numbers. The
// people list must not be empty when lines is above zero.
template <std::size_t N>
void writeMaxedTalk(GameDir& dir, const char* file, const std::vector<PlayerRecord>& roster,
                    const std::vector<int>& people, const std::string_view (&remarks)[N], int lines) {
    TextWriter talk(dir, file, TextWriter::Mode::Create);
    talk.setBufferSize(std::size_t{1} << 16);
    for (int k = 0; k < lines; ++k) {
        const auto remark = static_cast<std::size_t>(k / 2);
        // Even lines name the speaker, so an odd number of lines ends with a name and no remark.
        if (k % 2 == 0)
            talk.writeLine("  `%" + roster[static_cast<std::size_t>(people[(remark * 5) % people.size()])].name() + ":");
        else
            talk.writeLine("  `2`0" + std::string(remarks[remark % N]));
    }
    talk.close();
}

}  // namespace

void writeMaxedWorld(GameDir& dir, const MaxedOptions& options) {
    std::vector<PlayerRecord> roster;
    // All three lists hold roster indexes, not counts within a kind, because mail and marriages
    // refer to records by index.
    std::vector<int> players, npcs, people;  // people: everybody with a name
    int playerNo = 0, npcNo = 0, kingNo = 0;
    for (int i = 0; i < kMaxedRecords; ++i) {
        // Steps of 7 reach all twelve levels in every twelve records: the first ones get 1, 8, 3
        // and 10.
        const int level = 1 + (i * 7) % 12;
        switch (maxedSlotKind(i)) {
        case SlotKind::Player: {
            // p counts players alone and chooses names and flags, while i is the record's place in
            // the roster; the two soon differ, so they must not be mixed up.
            const int p = playerNo++;
            std::string name(kHeroNames[p % std::size(kHeroNames)]);
            // The ending changes after every 30 players: players 0 to 29 get none, 30 to 59 the
            // second entry, and so on.
            const std::string_view epithet = kEpithets[(p / std::size(kHeroNames)) % std::size(kEpithets)];
            // Among the bare names every third is wrapped in colour codes, so the roster holds
            // names both with and without codes.
            if (epithet.empty() && p % 3 == 0) name = "`4" + name + "`2";
            else name += epithet;
            // The lists have 17 and 13 entries, which share no factor, so a pair of first and last
            // name would repeat only after 221 players and each of the 106 owners is different.
            const std::string owner = std::string(kOwnerFirst[p % std::size(kOwnerFirst)]) + " " +
                                      std::string(kOwnerLast[(p * 7) % std::size(kOwnerLast)]);
            PlayerRecord r = makePlayer(name, owner, p % 2 == 1, level);
            if (p % 5 == 1) r.setInnFlag(kYes);
            if (p % 17 == 5) r.setDeadFlag(kYes);
            if (p % 23 == 0) {
                r.setGold(0);
                r.setBank(0);
            }
            // Sets records of the same level apart: records 0 and 12 are both level 1, and their
            // experience differs by 444.
            r.setExperience(r.experience() + 37 * i);
            roster.push_back(r);
            players.push_back(i);
            break;
        }
        case SlotKind::Npc: {
            const int j = npcNo++;
            PlayerRecord r = makePlayer(kNpcNames[j], "NPC", j % 2 == 1, level);
            if (j % 4 == 1) r.setInnFlag(kYes);
            r.setExperience(r.experience() + 101 * i);
            roster.push_back(r);
            npcs.push_back(i);
            break;
        }
        case SlotKind::King: {
            const bool queen = kingNo++ > 0;
            // The first King slot, 74, gets the king and the second, 149, the queen. Both are
            // level 12 whatever their index would give.
            roster.push_back(makePlayer(queen ? "`#Queen Morgause`2" : "`%King Aldric`2", "KINGNPC", queen, 12));
            break;
        }
        case SlotKind::Free: roster.push_back(makeFreeSlot(i == 30 ? "X" : "x")); break;
        }
        // Kings are listed here but not among players or npcs, so they can appear in the news, in
        // the bar talk and as senders of players' mail, but never send mail to an NPC.
        if (maxedSlotKind(i) != SlotKind::Free) people.push_back(i);
    }
    // Ten NPCs married to players, five NPC couples, twenty player couples,
    // and a King NPC married to a player.
    for (int k = 0; k < 10; ++k) marry(roster, npcs[static_cast<std::size_t>(k)], players[static_cast<std::size_t>(k)]);
    // Takes npcs 10 to 19 in neighbouring pairs, after the ten already married above.
    for (int k = 0; k < 5; ++k)
        marry(roster, npcs[static_cast<std::size_t>(10 + 2 * k)], npcs[static_cast<std::size_t>(11 + 2 * k)]);
    // Takes players 10 to 49. The groups do not overlap, so nobody is married twice and no partner
    // is left pointing at someone else.
    for (int k = 0; k < 20; ++k)
        marry(roster, players[static_cast<std::size_t>(10 + 2 * k)], players[static_cast<std::size_t>(11 + 2 * k)]);
    // 74 is the first King's roster index and must follow any change in maxedSlotKind; players[60]
    // lies outside the couples above.
    marry(roster, 74, players[60]);
    writeRoster(dir, roster);

    Rng rng;
    // The fixed seed makes the mail the same on every run with the same options, so measurements
    // can be compared.
    rng.setSeed(1995);
    const int npcLines = scaledLines(300, options.mailVolume);
    const int playerLines = scaledLines(60, options.mailVolume);
    // One generator serves all mailboxes in roster order, so the contents of a mailbox depend on
    // those before it. Kings get the same kind of mail as NPCs, and free slots get no file.
    for (int i = 0; i < kMaxedRecords; ++i) {
        const SlotKind kind = maxedSlotKind(i);
        if (kind == SlotKind::Npc || kind == SlotKind::King)
            writeText(dir, mailboxName(i), npcMailbox(rng, roster, players, npcs, npcLines, options.mailCommands));
        else if (kind == SlotKind::Player)
            writeText(dir, mailboxName(i), playerMailbox(rng, roster, people, playerLines));
    }

    writeMaxedNews(dir, roster, people, options.newsBytes);
    writeMaxedTalk(dir, "BAR.TXT", roster, people, kInnRemarks, options.barLines);
    writeMaxedTalk(dir, "DARKBAR.TXT", roster, people, kTavernRemarks, options.barLines);
    writeMonsters(dir);
    writeRemarkFiles(dir);
    // VARN's special marriages: the first number names a taken record.
    writeText(dir, "MARRAGE.DAT", {std::to_string(players[20])});
    // players[20] and players[21] were married to each other above, so both files name a record
    // that already has a spouse.
    writeText(dir, "MARBARD.DAT", {std::to_string(players[21])});
    writeText(dir, "TIME.DAT", {"1207", "0"});
}

}  // namespace qiv::sample
