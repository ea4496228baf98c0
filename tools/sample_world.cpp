#include "tools/sample_world.hpp"

#include "core/text_formats.hpp"
#include "roster/equipment_tables.hpp"

namespace qiv::sample {

PlayerRecord makePlayer(std::string_view name, std::string_view realName, bool female, int level) {
    PlayerRecord r;
    r.setName(name);
    r.setRealName(realName);
    const int slot = levelSlot(level) < 0 ? 0 : levelSlot(level);
    const DrawRange hp = hitPointTable[static_cast<std::size_t>(slot)];
    r.setHitPoints(hp.base + hp.span / 2);
    r.setMaxHitPoints(hp.base + hp.span / 2);
    const int item = slot + 1;
    r.setWeaponNumber(item);
    r.setWeaponName(weaponTable[static_cast<std::size_t>(slot)].name);
    r.setArmourNumber(item);
    r.setArmourName(armourTable[static_cast<std::size_t>(slot)].name);
    r.setStrength(weaponTable[static_cast<std::size_t>(slot)].power + strengthBonusTable[static_cast<std::size_t>(slot)]);
    r.setDefence(armourTable[static_cast<std::size_t>(slot)].power + defenceBonusTable[static_cast<std::size_t>(slot)]);
    r.setHostWord105(99);
    r.setHostWord107(10);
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
    r.setSkillClass(1 + level % 3);
    r.setHasHorse(level % 2);
    r.setExtraName("Quentin Ivarson");
    r.setLover(kNobody);
    r.setSpouse(kNobody);
    r.setHostWord210(level * 3);
    r.setDeathKnightPoints(2 + level % 5);
    r.setMysticalPoints(1 + level % 7);
    r.setThiefPoints(3 + level % 4);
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

PlayerRecord makeFreeSlot(std::string_view marker) {
    PlayerRecord r = makePlayer("X", marker, false, 1);
    return r;
}

void marry(std::vector<PlayerRecord>& roster, int a, int b) {
    roster[static_cast<std::size_t>(a)].setSpouse(b);
    roster[static_cast<std::size_t>(a)].setLover(b);
    roster[static_cast<std::size_t>(b)].setSpouse(a);
    roster[static_cast<std::size_t>(b)].setLover(a);
}

void writeRoster(const GameDir& dir, const std::vector<PlayerRecord>& records, const char* file) {
    RecordFile f(dir, file, PlayerRecord::kSize, RecordFile::Mode::Create);
    for (const PlayerRecord& r : records) f.write(r.bytes());
    f.close();
}

std::vector<PlayerRecord> readRoster(const GameDir& dir, const char* file) {
    RecordFile f(dir, file, PlayerRecord::kSize, RecordFile::Mode::Read);
    std::vector<PlayerRecord> out(static_cast<std::size_t>(f.recordCount()));
    for (PlayerRecord& r : out) f.read(r.bytes());
    f.close();
    return out;
}

void writeText(const GameDir& dir, std::string_view name, const std::vector<std::string>& lines) {
    TextWriter f(dir, std::string(name), TextWriter::Mode::Create);
    for (const std::string& l : lines) f.writeLine(l);
    f.close();
}

void writeBytes(const GameDir& dir, std::string_view name, std::string_view bytes) {
    TextWriter f(dir, std::string(name), TextWriter::Mode::Create);
    f.write(bytes);
    f.close();
}

std::vector<std::string> readLines(const GameDir& dir, std::string_view name) {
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

MonsterRecord makeMonster(std::string_view name, int level) {
    MonsterRecord m;
    m.setMonsterName(name);
    m.setMonsterStrength(12 * level * level);
    m.setMonsterGold(40 * level * level);
    m.setMonsterWeapon(level < 4 ? "Claws" : level < 8 ? "Rusty Blade" : "Black Flame");
    m.setMonsterExperience(15 * level * level);
    m.setMonsterHitPoints(18 * level * level);
    m.setMonsterText("It snarls and comes at you!");
    return m;
}

void writeMonsters(const GameDir& dir, int levels) {
    static constexpr std::string_view kKinds[12] = {"Rat",   "Goblin", "Wolf",   "Orc",     "Troll",  "Ogre",
                                                    "Wraith", "Minotaur", "Basilisk", "Wyvern", "Lich", "Demon"};
    static constexpr std::string_view kTempers[11] = {"Rabid",    "Giant",  "Wild",   "Hungry",  "Cave",  "Swamp",
                                                      "Ghostly",  "Armoured", "Shadow", "Ancient", "Cursed"};
    RecordFile f(dir, "LENEMY.DAT", MonsterRecord::kSize, RecordFile::Mode::Create);
    for (int level = 1; level <= levels; ++level) {
        for (std::string_view temper : kTempers) {
            std::string name(temper);
            name += ' ';
            name += kKinds[(level - 1) % 12];
            f.write(makeMonster(name, level).bytes());
        }
    }
    f.close();
}

void writeSayFile(const GameDir& dir, std::string_view name, const std::vector<std::string>& remarks) {
    std::vector<std::string> lines{"Remarks of the townsfolk", std::to_string(remarks.size())};
    lines.insert(lines.end(), remarks.begin(), remarks.end());
    writeText(dir, name, lines);
}

std::vector<std::string> letter(std::string_view senderName, int from, const std::vector<std::string>& body) {
    std::vector<std::string> lines{"", "  `0" + std::string(senderName) + "`2 sent you this...",
                                   std::string(kMailSeparator)};
    lines.insert(lines.end(), body.begin(), body.end());
    lines.push_back(senderLineText(from));
    return lines;
}

void writeSampleWorld(const GameDir& dir) {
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
    roster[18].setWeaponNumber(0);
    roster[18].setWeaponName("Bare Hands");
    roster[23].setExperience(450000);
    roster[25].setExperience(420);
    roster[26].setCharm(120);
    writeRoster(dir, roster);

    // Mail waiting for the NPCs.
    std::vector<std::string> crumpet = letter("`!Lady Vex`2", 5, {"My dear Crumpet,", "", "`4Come home soon, the cat misses you.", "   "});
    writeText(dir, mailboxName(21), crumpet);
    std::vector<std::string> mildred = letter("Grimble", 1, {"Oi Mildred!", "You still owe me for that ale.", "`0>an old quote"});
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
    writeText(dir, mailboxName(29), {"`b-5000", "`M12", "Long live the King!", "`-008"});

    writeMonsters(dir);
    writeSayFile(dir, "GOODSAY.DAT",
                 {"`G laughs over the body of `E.", "Nobody mourns `E, least of all `G.",
                  "`G wipes the blade clean.`NThe inn falls silent.", "`E should have stayed in bed."});
    writeSayFile(dir, "BADSAY.DAT",
                 {"`E buries `G in the garden.", "`G picked the wrong door tonight.",
                  "\"Serves `g right,\" says `e."});
    writeSayFile(dir, "NORMSAY.DAT",
                 {"\"Such a waste,\" sighs the old man, looking at `G.", "`E leaves nothing of `G but boots.",
                  "Crows gather where `G fell to `E."});
    writeText(dir, "BAR.TXT",
              {"  `%Grimble:", "  `2`0Who took my stool?", "  `%Selune:", "  `2`0Not me, and not tonight.",
               "  `%Thorgar:", "  `2`0Another round for the house!"});
    writeText(dir, "DARKBAR.TXT",
              {"  `%Lady Vex:", "  `2`0Keep your voice down in here.", "  `%Krusk:", "  `2`0I fear no dragon."});
    writeText(dir, "TIME.DAT", {"1207", "0"});
}

}  // namespace qiv::sample
