// Lines of courtship an NPC writes into a romantic mail to a human
// player, one pool per message kind. At most 56 characters each and no
// colour codes: the mail layout adds its own colours around the line.
// "Love is my only motive.." belongs to the bed, dinner and kiss kinds
// alike.

#include "core/text_pools.hpp"

namespace qiv::pools {

// A night together at the inn.
const std::array<std::string_view, 30> pickUpBed = {{
    // 1..10
    "Will you be my lover?",
    "I have taken the best room at the inn. Join me?",
    "The innkeeper owes me a favour and a soft bed.",
    "Share my candle tonight, and my blanket too.",
    "Love is my only motive..",
    "I have warmed the sheets with a hot brick for you.",
    "Meet me at the inn after the moon rises.",
    "Let us leave the dragon to itself tonight.",
    "I paid for the feather bed, not the straw one!",
    "Spend the night with me. I promise not to snore.",
    // 11..20
    "My door at the inn will be unlatched tonight.",
    "I will bring the wine, you bring the pillow.",
    "Tonight, let the forest wait. Stay with me.",
    "The bard is singing below. Let us sing upstairs.",
    "I bathed. Twice. For you. Come to the inn.",
    "One night at the inn, and I am yours for good.",
    "I took off my armour. It took an hour. Hurry!",
    "Come up to my room. The fireplace is enormous.",
    "I have two mugs of mead and one warm bed.",
    "Stay the night. I will guard you from the dragon.",
    // 21..30
    "My chamber has a view of the stables. Romantic!",
    "Blow out the lantern and whisper my name.",
    "I have chased the rats out of my room for you.",
    "Rest your sword by my bed tonight, dear.",
    "The night is cold and my bed is wide.",
    "I dreamt of you last night. Tonight, no dreams.",
    "Knock three times on my door at the inn.",
    "Do not mind the goat. He sleeps in the hall.",
    "Let us make the innkeeper blush tonight.",
    "I even shook the fleas out of the mattress.",
}};

// An invitation to dinner.
const std::array<std::string_view, 30> pickUpDinner = {{
    // 1..10
    "I would love to take you to dinner..",
    "Dine with me at the inn tonight. I will pay!",
    "The cook is roasting a whole boar. Join me?",
    "Let me buy you a bowl of stew and a loaf of bread.",
    "I caught a trout in the forest stream, just for you.",
    "Supper by candlelight at the tavern, say yes?",
    "I know a table by the fire that seats only two.",
    "Come eat with me. I promise to use a fork.",
    "I have saved my gold for a feast with you.",
    "Pheasant, pie and pudding. And you. Perfect.",
    // 11..20
    "Let us share a plate of honey cakes tonight.",
    "Love is my only motive..",
    "The innkeeper makes a fine mutton pie. Come!",
    "I shall carve the roast, you pour the wine.",
    "Dinner for two, and not a goblin in sight.",
    "I cooked for you. Nobody has died of it yet.",
    "Come hungry. I ordered everything on the board.",
    "Eat with me, and I will tell you of my battles.",
    "A warm meal, a cold ale and your fair company.",
    "I will even let you have the last dumpling.",
    // 21..30
    "Let us feast like kings, or at least like barons.",
    "Join me for supper. I washed my hands and all.",
    "There is a haunch of venison with your name on it.",
    "Bring your appetite, I will bring the cheese.",
    "I set a table under the old oak. Will you come?",
    "Sup with me tonight, I beg you.",
    "My treat tonight: roast goose and plum wine.",
    "I hear the tavern has fresh oysters. Care to try?",
    "Let me feed you grapes like a proper noble.",
    "Dinner at sunset? I will wear a clean tunic.",
}};

// A plea for a kiss.
const std::array<std::string_view, 30> pickUpKiss = {{
    // 1..10
    "Kiss me, lover!",
    "One kiss, and I will slay any dragon you name.",
    "Your lips are the only treasure I seek.",
    "Just one kiss behind the stables?",
    "I have practised on my hand. Let me try you.",
    "Kiss me before I ride into the forest!",
    "A kiss for luck before my next battle?",
    "Pucker up, my sweet. I am coming over.",
    "I would trade my best sword for a single kiss.",
    "Meet me under the mistletoe by the tavern door.",
    // 11..20
    "I chewed mint leaves all morning. Kiss me!",
    "Let me steal a kiss, I am a rogue after all.",
    "Your kiss would heal me better than any potion.",
    "Kiss me now, the bard is watching and jealous.",
    "I dream of kissing you under the full moon.",
    "Close your eyes and count to three...",
    "Love is my only motive..",
    "One little kiss. Maybe two. Perhaps a dozen.",
    "A kiss on the cheek will do. For a start.",
    "Kiss me and I shall never wash that cheek again.",
    // 21..30
    "My lips are chapped from waiting for yours.",
    "Come here and give us a smooch!",
    "I would cross the whole forest for one kiss.",
    "Seal our friendship with a kiss?",
    "Kiss me quick, before the innkeeper looks!",
    "Even the dragon would blush at our kiss.",
    "Your kiss is worth more than a chest of gold.",
    "Lend me your lips, I will give them back.",
    "A kiss at dawn by the forest edge, my love?",
    "I have shaved for you. Now kiss me.",
}};

// Compliments.
const std::array<std::string_view, 30> pickUpFlirt = {{
    // 1..10
    "You are a great warrior!",
    "Your eyes shine brighter than a polished shield.",
    "You swing that sword like a true hero.",
    "The bards should write songs about you.",
    "You are the fairest in all the realm.",
    "Your smile could tame a dragon.",
    "I saw you fight in the forest. Magnificent!",
    "Even your armour looks good on you.",
    "You are stronger than a bull and twice as fine.",
    "Your laugh is sweeter than the tavern mead.",
    // 11..20
    "I would follow you into any dungeon.",
    "The whole inn goes quiet when you walk in.",
    "You have the kindest heart in the land.",
    "Your hair smells of pine and victory.",
    "You are braver than any knight I know.",
    "Your muscles have muscles of their own.",
    "I get weak at the knees when you pass by.",
    "You make that old leather look like silk.",
    "You are wise, brave, and very easy on the eyes.",
    "Goblins flee from you. I run towards you.",
    // 21..30
    "You are the best thing to happen to this town.",
    "Your battle scars are simply dashing.",
    "I lose at dice when you are in the room.",
    "You are as lovely as a summer morning.",
    "Your voice is music to my ears.",
    "Nobody wears mud as well as you do.",
    "You could charm the gold off a dwarf.",
    "The stars are jealous of your sparkle.",
    "I have never met anyone as clever as you.",
    "You fight like a lion and dance like a swan.",
}};

// Marriage.
const std::array<std::string_view, 30> pickUpProposal = {{
    // 1..10
    "Be mine forever.",
    "Will you marry me?",
    "Marry me, and we shall grow old at the inn.",
    "I bought a ring from the weapon shop. Say yes!",
    "Let the priest bind us before the next full moon.",
    "I want to share my gold and my life with you.",
    "Be my spouse and I will never leave your side.",
    "I have asked your parents. Now I ask you.",
    "Wed me and I will build you a cottage in the woods.",
    "I am on one knee. It is muddy. Please hurry.",
    // 11..20
    "My heart is yours. Would you take my hand too?",
    "Marry me, and every dragon shall fear us both.",
    "Let us walk down the aisle of the old chapel.",
    "Till death do us part, and even a bit after.",
    "I cannot live without you. Wed me!",
    "Say yes, and the bard will sing at our wedding.",
    "Join your life to mine, now and always.",
    "I will love you until the mountains crumble.",
    "Be my partner in battle and in marriage.",
    "My sword, my shield and my heart are yours. Wed me?",
    // 21..30
    "I have saved forty gold pieces for our wedding.",
    "Let the whole realm know we are one.",
    "Our wedding feast will last for three days!",
    "I promise to love you and share my potions.",
    "Take my name, or let me take yours.",
    "Stand with me before the priest, my dearest.",
    "I want to wake beside you every morning.",
    "Promise me forever, and I will promise it back.",
    "Make me the happiest fool in the land: marry me!",
    "Wear my ring and I shall wear your favour.",
}};

}  // namespace qiv::pools
