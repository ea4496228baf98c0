// Two nights in a row on a full game (a small maxed world), byte for byte:
// every file the nights leave and everything they print must match the
// digests below, which are those of the same two nights as the game has
// always run them. However the files are read and written, not one byte of
// any file may change.
#include <cstdint>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/fixture.hpp"
#include "tools/sample_world.hpp"

namespace qiv::test {
namespace {

// One row of a table: a file's name and the digest its whole content must have. The name points at
// a string literal, which lets the tables be constexpr. expectDigests turns the rows into a map,
// so their order has no effect on the result; a row left out makes the file show up as new, and a
// row too many as missing.
struct Digest {
    const char* name;
    std::uint64_t fnv;
};

// FNV-1a, 64 bits.
std::uint64_t digestOf(std::string_view bytes) {
    // The starting value is also the digest of no bytes at all. An empty file therefore has an
    // entry of its own and is not confused with a missing one, which has none.
    std::uint64_t h = 0xcbf29ce484222325ull;
    // The bytes are taken as unsigned char. Where char is signed, a byte such as 0xE9 would become
    // a negative number, and its sign bits would flip the upper 56 bits of h as well.
    for (unsigned char c : bytes) {
        // The XOR comes before the multiplication; that order is what makes this FNV-1a. Swapped,
        // the two steps would be FNV-1, and no file's digest would match the tables.
        h ^= c;
        // The product wraps modulo 2 to the 64th, which is defined for unsigned types and part of
        // the hash. For the single byte "a" the result is 0xaf63dc4c8601ec8c. Since each step
        // works on the result of the one before, the order of the bytes counts as well as their
        // values.
        h *= 0x100000001b3ull;
    }
    return h;
}

// After the first night (2026-12-22 03:15:42.17).
constexpr Digest kFirstNight[] = {
    {"BADSAY.DAT", 0x8b5898febbe99e56ull}, {"BAR.TXT", 0x9194d6722396431eull}, {"DARKBAR.TXT", 0x69862c01c9caf8cdull},
    {"GOODSAY.DAT", 0xb4a80e365a1f98a3ull}, {"LENEMY.BKP", 0x30018d21159e6cdcull}, {"LENEMY.DAT", 0xc474c2c390b89433ull},
    {"LENEMY.POS", 0xcd3ac65e44f721b1ull}, {"LENEMY.QIV", 0x2e9def85f3face75ull}, {"LOGNOW.TXT", 0x978a5d65e1ac486cull},
    {"MAIL0.DAT", 0xf9e10a24ff97b701ull}, {"MAIL1.DAT", 0xd6af94451c57deb5ull}, {"MAIL10.DAT", 0x9a6a1f353644b027ull},
    {"MAIL100.DAT", 0x42f0b674078e8729ull}, {"MAIL101.DAT", 0x51138da70c3c97cdull}, {"MAIL102.DAT", 0xb89de81b95778b55ull},
    {"MAIL103.DAT", 0x07396d9ebfebf056ull}, {"MAIL104.DAT", 0x8470e309f6438e84ull}, {"MAIL105.DAT", 0xad188ca5b6ee4b31ull},
    {"MAIL106.DAT", 0x5e46554047671d10ull}, {"MAIL108.DAT", 0xd59a6170faef853cull}, {"MAIL109.DAT", 0x84fc297f7cd42893ull},
    {"MAIL11.DAT", 0xd7a31c7475581a70ull}, {"MAIL112.DAT", 0x1817dd75f87cc0f6ull}, {"MAIL113.DAT", 0xbb495b6f5477e694ull},
    {"MAIL114.DAT", 0xec109475c0775e26ull}, {"MAIL115.DAT", 0x6ec99f3dd8d3f698ull}, {"MAIL116.DAT", 0x57142bff08e662d9ull},
    {"MAIL118.DAT", 0x35670c4dac42dbd7ull}, {"MAIL119.DAT", 0x26248b4dccf9df23ull}, {"MAIL120.DAT", 0xfd43dd0b31f68420ull},
    {"MAIL121.DAT", 0x13e2acc43c16bb41ull}, {"MAIL123.DAT", 0x4ca7e46a6fd4eae5ull}, {"MAIL124.DAT", 0x6eb42102a3836f27ull},
    {"MAIL126.DAT", 0x06363152fa7d4008ull}, {"MAIL127.DAT", 0x1f587a4f87cb1e2cull}, {"MAIL128.DAT", 0xe92bbf89f2c9d873ull},
    {"MAIL13.DAT", 0x90f63068fe336614ull}, {"MAIL130.DAT", 0x53c4adf7bcd2aa30ull}, {"MAIL131.DAT", 0x4326273b213b4eb2ull},
    {"MAIL132.DAT", 0x564fce7fe61b1900ull}, {"MAIL133.DAT", 0x12f8be70c1b8fcedull}, {"MAIL134.DAT", 0x6e5ee916e85b07fbull},
    {"MAIL135.DAT", 0x9b8396dafa77ad09ull}, {"MAIL136.DAT", 0x4a63e43d1f4fba05ull}, {"MAIL138.DAT", 0x38d71d1bdecae2dcull},
    {"MAIL139.DAT", 0x3ae5a44b9f83ceacull}, {"MAIL14.DAT", 0x833f58fec2f67f2full}, {"MAIL141.DAT", 0x106fc48b4b75516dull},
    {"MAIL142.DAT", 0x4f54ae1923730360ull}, {"MAIL143.DAT", 0x290172d22faa5018ull}, {"MAIL145.DAT", 0x67c0b241d46b5675ull},
    {"MAIL146.DAT", 0x3ac9e602776faceeull}, {"MAIL148.DAT", 0x79c56fa145bd5ef7ull}, {"MAIL15.DAT", 0x12cffc1049e8fbb4ull},
    {"MAIL16.DAT", 0x96e47873a1f8ee45ull}, {"MAIL18.DAT", 0x358b3dc13c8f47c7ull}, {"MAIL19.DAT", 0xf9ac4421cce1f895ull},
    {"MAIL20.DAT", 0xea013da43ff93a6eull}, {"MAIL21.DAT", 0x67834fe86ae12f4cull}, {"MAIL22.DAT", 0x574a291e6198f630ull},
    {"MAIL23.DAT", 0xaf9377940e469795ull}, {"MAIL25.DAT", 0x0654ccd802ec51c6ull}, {"MAIL26.DAT", 0x28ec07ab7d212bc3ull},
    {"MAIL27.DAT", 0x6f194f5a6939fc69ull}, {"MAIL28.DAT", 0x3d5d3d454f8049d0ull}, {"MAIL29.DAT", 0x5bf7304b43ef1671ull},
    {"MAIL3.DAT", 0xec7b04d5c63499ffull}, {"MAIL30.DAT", 0xe05f9ec486b2a2e2ull}, {"MAIL31.DAT", 0xf5b94e70ccef1710ull},
    {"MAIL32.DAT", 0xfea68b6006109502ull}, {"MAIL33.DAT", 0xe8d3b8fb67ecd2c1ull}, {"MAIL34.DAT", 0xe53408e093895a72ull},
    {"MAIL35.DAT", 0x4e378f5911929dadull}, {"MAIL36.DAT", 0x09f8f3ad5c583662ull}, {"MAIL37.DAT", 0x0b03634d3154134dull},
    {"MAIL38.DAT", 0xf161217802f948afull}, {"MAIL39.DAT", 0x5704115f8d379b72ull}, {"MAIL4.DAT", 0x0318c1c97b1d19baull},
    {"MAIL40.DAT", 0xa3490e6c84a3137bull}, {"MAIL41.DAT", 0xe7f8735208d400aeull}, {"MAIL42.DAT", 0xb7128ec6616a424dull},
    {"MAIL43.DAT", 0x5ead08f460cdec7cull}, {"MAIL44.DAT", 0x33402d41d30c7403ull}, {"MAIL45.DAT", 0xd6b6f7ef7befc64aull},
    {"MAIL46.DAT", 0x9d6b2130b99e0d51ull}, {"MAIL47.DAT", 0x541851b4341c466cull}, {"MAIL48.DAT", 0x8b33c6132abc7812ull},
    {"MAIL49.DAT", 0xc8e6111df2a3f46full}, {"MAIL50.DAT", 0xe4a03efd5acaef64ull}, {"MAIL51.DAT", 0xee775d1caf3c44c6ull},
    {"MAIL52.DAT", 0x9da39ae39dcdcac7ull}, {"MAIL53.DAT", 0x515dc382a037a279ull}, {"MAIL54.DAT", 0xbf4b734486bde1bfull},
    {"MAIL55.DAT", 0xfbae60f1465c3521ull}, {"MAIL56.DAT", 0x9651c36a94dfdcc9ull}, {"MAIL57.DAT", 0x772097a7cd4d8a7full},
    {"MAIL58.DAT", 0x812a369bff599adbull}, {"MAIL59.DAT", 0x3914ec1736c61e9bull}, {"MAIL6.DAT", 0x993a32a8ea374ee2ull},
    {"MAIL60.DAT", 0x35a9f0ccacbc7f8cull}, {"MAIL61.DAT", 0x42f63c2082ff5f28ull}, {"MAIL62.DAT", 0x905c887afa12f85full},
    {"MAIL63.DAT", 0x72262ae5cfabe427ull}, {"MAIL64.DAT", 0x7b6cc0a5ce224478ull}, {"MAIL65.DAT", 0x7f4c338ab0b995f2ull},
    {"MAIL66.DAT", 0x4ab65340a5f7d8a7ull}, {"MAIL67.DAT", 0xc8438ce01f31c0ebull}, {"MAIL68.DAT", 0x3bf4d53a8d652b72ull},
    {"MAIL69.DAT", 0x2f4b8b8649c450feull}, {"MAIL7.DAT", 0xe115d2c366614577ull}, {"MAIL70.DAT", 0xb6a0d89b0e3e240dull},
    {"MAIL71.DAT", 0x2fa175d16e20658dull}, {"MAIL72.DAT", 0x82f48418bd357eaeull}, {"MAIL73.DAT", 0xb317b1459025a995ull},
    {"MAIL75.DAT", 0x62a37a6ff2a7b81aull}, {"MAIL76.DAT", 0x89c721b161b69b8full}, {"MAIL78.DAT", 0x248ffaf732721786ull},
    {"MAIL79.DAT", 0x87d97a2a4b3165e1ull}, {"MAIL8.DAT", 0x807d2a1120c5f69aull}, {"MAIL81.DAT", 0xc84e7abd2030ff8aull},
    {"MAIL82.DAT", 0x185ed6f8abbeca18ull}, {"MAIL83.DAT", 0x1f70b87ebc217faaull}, {"MAIL84.DAT", 0x71bc9eb988a4e82eull},
    {"MAIL85.DAT", 0x7dda4a908fd97363ull}, {"MAIL86.DAT", 0x92be1f8544b14505ull}, {"MAIL88.DAT", 0x909c99dd84f5142dull},
    {"MAIL89.DAT", 0xdba7c0d15b217389ull}, {"MAIL90.DAT", 0x0b2706e29b2213bbull}, {"MAIL91.DAT", 0xc93a66b2596ef843ull},
    {"MAIL93.DAT", 0x45cd13a7d508ea62ull}, {"MAIL94.DAT", 0x84cd5e0fc9b85062ull}, {"MAIL96.DAT", 0xbacbc05c37498530ull},
    {"MAIL97.DAT", 0x31c37d7c70e43a4aull}, {"MAIL98.DAT", 0x10ec575ced2e4cd7ull}, {"MARBARD.DAT", 0x54bb0f0b57c40433ull},
    {"MARRAGE.DAT", 0x5d5dbe0b5ca63c8cull}, {"NORMSAY.DAT", 0x8bcb8bc67b334ba6ull}, {"PLAYER.DAT", 0xe979e4996f94e31full},
    {"PLAYER.QIV", 0x76256f9c67d4842bull}, {"TIME.DAT", 0x78435e3d45c7321full}, {"VARNTIME.QIV", 0x5de27686d546e5f8ull},
};

// After the second night (VARN's day counter 1208, 2026-12-23 03:15:42.17).
constexpr Digest kSecondNight[] = {
    {"BADSAY.DAT", 0x8b5898febbe99e56ull}, {"BAR.TXT", 0x9194d6722396431eull}, {"DARKBAR.TXT", 0x6f71b996d5a26c58ull},
    {"GOODSAY.DAT", 0xb4a80e365a1f98a3ull}, {"LENEMY.BKP", 0x30018d21159e6cdcull}, {"LENEMY.DAT", 0xf3944c834504faadull},
    {"LENEMY.POS", 0x8b45f16decb25eefull}, {"LENEMY.QIV", 0x9b6b837b4674a16eull}, {"LOGNOW.TXT", 0x7d73e5cfd86a6683ull},
    {"MAIL0.DAT", 0xbabb95611ffee9e0ull}, {"MAIL1.DAT", 0xc9854897599c589dull}, {"MAIL10.DAT", 0x28e780a2c41756ebull},
    {"MAIL100.DAT", 0xaca797682baa861cull}, {"MAIL101.DAT", 0xf6ba46fe15242b83ull}, {"MAIL103.DAT", 0x822930282fcb6941ull},
    {"MAIL104.DAT", 0x4f20e631d813b28full}, {"MAIL105.DAT", 0x8a9ca83e973b672aull}, {"MAIL106.DAT", 0x80b39a0de21ca2f4ull},
    {"MAIL108.DAT", 0x2bfea900a38e77e4ull}, {"MAIL109.DAT", 0xea7c00ba76846aa8ull}, {"MAIL11.DAT", 0xc1a62d882e2fc3ebull},
    {"MAIL112.DAT", 0x0b3ed2763a4ce2f1ull}, {"MAIL113.DAT", 0xae0c90b9895dfe50ull}, {"MAIL115.DAT", 0xf9fba3837842c7f2ull},
    {"MAIL116.DAT", 0xb8baacb74b11a784ull}, {"MAIL118.DAT", 0x5117a3f8ddc00cd1ull}, {"MAIL119.DAT", 0xf5542c7091d82dd9ull},
    {"MAIL120.DAT", 0x933f13b811b3be40ull}, {"MAIL121.DAT", 0x05d78b49b8f35a65ull}, {"MAIL123.DAT", 0xdf53f9f93c0c7310ull},
    {"MAIL124.DAT", 0xd5f8cef437cea5aaull}, {"MAIL126.DAT", 0xec3199450cb997e8ull}, {"MAIL127.DAT", 0x6d4b657fa04aeccfull},
    {"MAIL128.DAT", 0x696ee0705e180122ull}, {"MAIL13.DAT", 0x6b9944fad22e2a14ull}, {"MAIL130.DAT", 0x42e4937c9ec9e6d0ull},
    {"MAIL131.DAT", 0xb0a44c615438defeull}, {"MAIL133.DAT", 0x84d8f970744cfc79ull}, {"MAIL134.DAT", 0x3853e31ef2849afcull},
    {"MAIL135.DAT", 0xc2a5bb786c1a1e83ull}, {"MAIL136.DAT", 0x43cba259ad5a6858ull}, {"MAIL138.DAT", 0xffd74859ba51d0acull},
    {"MAIL139.DAT", 0xbc180c14ee308260ull}, {"MAIL14.DAT", 0x22a1a9fdd72f2335ull}, {"MAIL141.DAT", 0x14757c95c7c9ab67ull},
    {"MAIL142.DAT", 0xdd9bac2098c87ee4ull}, {"MAIL143.DAT", 0x55cd4797865b51f8ull}, {"MAIL145.DAT", 0x32e60348db5428f1ull},
    {"MAIL146.DAT", 0xfbf78d9318ddf8c8ull}, {"MAIL148.DAT", 0xdc11741d9af4101aull}, {"MAIL15.DAT", 0x1b8b1a355792d158ull},
    {"MAIL16.DAT", 0xfd672cbe9e312ddaull}, {"MAIL18.DAT", 0x5e4e669ba3b71885ull}, {"MAIL19.DAT", 0x3f89dfb275d5a3caull},
    {"MAIL21.DAT", 0xbcc6354212b6898aull}, {"MAIL22.DAT", 0x478269698cc50914ull}, {"MAIL23.DAT", 0x3b8fbe761a7afc27ull},
    {"MAIL25.DAT", 0x4e86b7f6c131dbfcull}, {"MAIL26.DAT", 0x202f2772bb11bb3aull}, {"MAIL28.DAT", 0xc2af47236aba7f13ull},
    {"MAIL29.DAT", 0x0b81d0f0828b91a7ull}, {"MAIL3.DAT", 0xb62cfb2668df05fbull}, {"MAIL30.DAT", 0xe05f9ec486b2a2e2ull},
    {"MAIL31.DAT", 0xd456a9c13dadb78bull}, {"MAIL33.DAT", 0x1426ef35eaa3e68cull}, {"MAIL34.DAT", 0xa4e34f57ffed0b32ull},
    {"MAIL36.DAT", 0xf786a948d776fe17ull}, {"MAIL37.DAT", 0x614447abaa0479d9ull}, {"MAIL38.DAT", 0x857329e44a25bcb5ull},
    {"MAIL39.DAT", 0xc5aa6298a9e29da4ull}, {"MAIL4.DAT", 0x667852c20d7b0d18ull}, {"MAIL40.DAT", 0xbd7fe0def24d1d6eull},
    {"MAIL41.DAT", 0xd0d8f7edc55028ceull}, {"MAIL42.DAT", 0xf182afbd7db03e1bull}, {"MAIL43.DAT", 0x84a61a074551e776ull},
    {"MAIL44.DAT", 0xb9f59f59168439d2ull}, {"MAIL45.DAT", 0x2a1e1e72f7f11a3cull}, {"MAIL46.DAT", 0x26fbe937c5807a8full},
    {"MAIL47.DAT", 0xe06ff2699cfe4623ull}, {"MAIL48.DAT", 0x84b8a7a077e427a7ull}, {"MAIL49.DAT", 0x40fa2b690e237947ull},
    {"MAIL50.DAT", 0xf305af89c4259878ull}, {"MAIL51.DAT", 0xeb3939b29339f94dull}, {"MAIL52.DAT", 0x2d45701dea25ca86ull},
    {"MAIL53.DAT", 0x24760b7e2f0bf402ull}, {"MAIL54.DAT", 0xac21d4b1ba987ed5ull}, {"MAIL55.DAT", 0x87a3be4804a92578ull},
    {"MAIL56.DAT", 0xc82900d6f09b1054ull}, {"MAIL57.DAT", 0x72487dd20c471f1eull}, {"MAIL58.DAT", 0x5d50481c7a2a0c68ull},
    {"MAIL59.DAT", 0x51d0dc31ac82ad11ull}, {"MAIL6.DAT", 0x6ff18b9d9a51794cull}, {"MAIL60.DAT", 0x3d0e4c7123417f91ull},
    {"MAIL61.DAT", 0xf7cadce9ac48eb25ull}, {"MAIL62.DAT", 0x23ec8607c93fa1e2ull}, {"MAIL63.DAT", 0x13084246d4199aa3ull},
    {"MAIL64.DAT", 0xf8f6deee173cea50ull}, {"MAIL65.DAT", 0x09b85c59cbd1c697ull}, {"MAIL66.DAT", 0x7098a0707fe606e5ull},
    {"MAIL67.DAT", 0xe206ded3ae642f7dull}, {"MAIL68.DAT", 0xa56c2873d1ce70a5ull}, {"MAIL69.DAT", 0x675ff9e0347019bcull},
    {"MAIL7.DAT", 0x9dae3fe492dc39f1ull}, {"MAIL70.DAT", 0x4d4b837b89ff54fbull}, {"MAIL71.DAT", 0x38414fdbe77cc620ull},
    {"MAIL72.DAT", 0xfdfa9587b87d2f2dull}, {"MAIL73.DAT", 0x1c5cf7065cc86a7aull}, {"MAIL75.DAT", 0xa84aaff33e2df2deull},
    {"MAIL76.DAT", 0x67b19bc2b53ec98full}, {"MAIL78.DAT", 0xede71bb6f445d569ull}, {"MAIL79.DAT", 0x27c12279a67ea7b8ull},
    {"MAIL8.DAT", 0x46fb3c168cc90205ull}, {"MAIL81.DAT", 0x373c4cf8da54a368ull}, {"MAIL82.DAT", 0xfc3d556f9dda5fbcull},
    {"MAIL83.DAT", 0x1b8848df7eb1f956ull}, {"MAIL85.DAT", 0x03ec06e12ab41773ull}, {"MAIL86.DAT", 0xee055744cc08464bull},
    {"MAIL88.DAT", 0x407318c826da65edull}, {"MAIL89.DAT", 0x127e0a0ab94295bfull}, {"MAIL90.DAT", 0x1863537f0ce84c44ull},
    {"MAIL91.DAT", 0xe063dbaf88347095ull}, {"MAIL93.DAT", 0x6461414aa80ce380ull}, {"MAIL94.DAT", 0x875cce0cf6876ba8ull},
    {"MAIL96.DAT", 0x9e1b36fb8c87d40dull}, {"MAIL97.DAT", 0xfaefa09c055a956bull}, {"MAIL98.DAT", 0xa788624e171d7e2dull},
    {"MARBARD.DAT", 0x54bb0f0b57c40433ull}, {"MARRAGE.DAT", 0x5d5dbe0b5ca63c8cull}, {"NORMSAY.DAT", 0x8bcb8bc67b334ba6ull},
    {"PLAYER.DAT", 0xdad757960773a6e9ull}, {"PLAYER.QIV", 0xe979e4996f94e31full}, {"TIME.DAT", 0x46ea2e3d40e5bf34ull},
    {"VARNTIME.QIV", 0x44232586c6c2ce75ull},
};

// What each night printed.
constexpr std::uint64_t kFirstConsole = 0x6899754784cd1f7full;
// Like the first night's value, this covers only the captured output in ProcessResult::out. The
// text in err is not part of either digest.
constexpr std::uint64_t kSecondConsole = 0x7b70f7a46c3fd6f4ull;

// Compares the directory with the table; on a difference, prints the
// directory as a table, for a change of behaviour that is meant.
template <std::size_t N>
void expectDigests(TempGameDir& temp, const Digest (&expected)[N], const std::string& night) {
    // Both sides become maps from name to digest, sorted the same way, so the order in which the
    // directory is listed cannot matter.
    std::map<std::string, std::uint64_t> want, have;
    for (const Digest& d : expected) want[d.name] = d.fnv;
    // Each listed name is read in full and hashed. There is no list of exceptions here, so a stray
    // file that a night leaves behind counts as a difference too.
    for (const std::string& name : listDirectory(temp.dir())) have[name] = digestOf(temp.read(name));
    // Map equality covers the number of names, the names and the digests at once. A new, a missing
    // and a changed file each make it false, and only then is the report below built.
    if (have == want) return;
    std::ostringstream table;
    // This pass walks what is there and so finds new and changed files. A file that is gone can
    // only be found from the other side, in the loop over want.
    for (const auto& [name, fnv] : have) {
        // The count test has to come first: want[name] on an unknown name would insert a zero
        // digest, and the file would then be reported as changed instead of new.
        if (!want.count(name)) table << "new file " << name << "\n";
        else if (want[name] != fnv) table << "changed " << name << "\n";
    }
    // An example from the tables is MAIL20.DAT, which is there after the first night and gone
    // after the second. If the first night dropped it already, this loop would name it.
    for (const auto& [name, fnv] : want)
        if (!have.count(name)) table << "missing " << name << "\n";
    // std::hex stays in force on the stream, so the digests in the next loop come out in
    // hexadecimal without being set again.
    table << "the directory now:\n" << std::hex;
    // Each line has the form of a row in the tables and can be pasted there. Leading zeros are not
    // printed: 0x07396d9ebfebf056 appears as 0x7396d9ebfebf056, which is the same value.
    for (const auto& [name, fnv] : have) table << "{\"" << name << "\", 0x" << fnv << "ull},\n";
    // ADD_FAILURE does not end the test. After a difference in the first night the second still
    // runs, and one run of the test gives both new tables.
    ADD_FAILURE() << "after the " << night << " night:\n" << table.str();
}

// Both nights work on the same directory, so the second starts from the files the first left. A
// difference in the first night will therefore often show up in the second as well; look at the
// first report before the second.
TEST(MaxedNight, TwoNightsLeaveEveryFileByteForByteAsTheyAlwaysHave) {
    TempGameDir temp;
    // The digests hold for this world only. Changing one of the three settings below, or what
    // writeMaxedWorld makes of them, changes the nights' input and calls for new tables and
    // console digests.
    sample::MaxedOptions small;
    small.mailVolume = 0.2;
    small.newsBytes = 64 * 1024;
    small.barLines = 400;
    sample::writeMaxedWorld(temp.dir(), small);

    // The clock is handed in through QIV_CLOCK to the hundredth of a second. With the machine's
    // own time, whatever the night derives from the date or hour would differ from one test run to
    // the next.
    const ProcessResult first = runProgram(qivvarnPath(), {}, temp.path(), {{"QIV_CLOCK", "2026-12-22 03:15:42.17"}});
    // A night that failed ends the test here with its error text. Comparing the files of a broken
    // run would only bury that message under a long list of changes.
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // On a difference the whole output is printed, because a digest alone cannot tell which line
    // has changed.
    EXPECT_EQ(digestOf(first.out), kFirstConsole) << first.out;
    // The first night has to be compared here, before TIME.DAT is rewritten and the second run
    // changes the files in place.
    expectDigests(temp, kFirstNight, "first");

    // The second night needs a new day. When TIME.DAT shows the same day counter that VARNTIME.QIV
    // holds, the run is refused, so without this line the counter would still stand where the
    // first night saw it.
    sample::writeText(temp.dir(), "TIME.DAT", {"1208", "0"});  // VARN's maintenance
    // The clock moves on by exactly 24 hours, in step with the day counter, so that the date is a
    // new one too.
    const ProcessResult second = runProgram(qivvarnPath(), {}, temp.path(), {{"QIV_CLOCK", "2026-12-23 03:15:42.17"}});
    // Exit code 0 is not proof that a night took place: a run refused because the day counter has
    // not moved also ends with 0. The two comparisons that follow are what shows that the second
    // night did its work.
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(digestOf(second.out), kSecondConsole) << second.out;
    // The tables are linked: PLAYER.QIV after the second night has the digest 0xe979e4996f94e31f,
    // the one PLAYER.DAT has after the first. A meant change to the roster in the first night
    // therefore touches at least these two rows, one in each table.
    expectDigests(temp, kSecondNight, "second");
}

}  // namespace
}  // namespace qiv::test
