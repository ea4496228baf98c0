// The DOS numbers of the system's errors and the one-line report that
// carries them.
#include <cerrno>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/formats/exit_codes.hpp"
#include "platform/store/files.hpp"
#include "platform/formats/io_error.hpp"

namespace qiv {
namespace {

TEST(IoErrorNumbers, EachSystemErrorHasTheDosNumberThatDescribesIt) {
    struct Row {
        int err;
        int reading, writing;
    };
    const Row rows[] = {
        {ENOENT, 2, 2},     {ENOTDIR, 3, 3},    {EMFILE, 4, 4},     {ENFILE, 4, 4},     {EACCES, 5, 5},
        {EPERM, 5, 5},      {EROFS, 5, 5},      {ELOOP, 5, 5},      {EISDIR, 5, 5},     {ETXTBSY, 5, 5},
        {ENXIO, 5, 5},      {ENOSPC, 101, 101}, {EDQUOT, 101, 101}, {EFBIG, 101, 101},  {EBADF, 103, 103},
        {EIO, 161, 160},    {EXDEV, 162, 162},  {ENOMEM, 162, 162}, {EINVAL, 162, 162}, {ENAMETOOLONG, 162, 162},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.err);
        EXPECT_EQ(dosErrorFromErrno(r.err, false), r.reading);
        EXPECT_EQ(dosErrorFromErrno(r.err, true), r.writing);
        // Every number the table gives has a meaning of its own.
        EXPECT_NE(dosErrorMeaning(r.reading), dosErrorMeaning(0));
        EXPECT_NE(dosErrorMeaning(r.writing), dosErrorMeaning(0));
    }
}

// The sysop's guide gives the numbers the program gives: each row of its
// table of DOS numbers has the program's meaning, and each system error it
// names has that number; the exit codes it lists are the program's.
TEST(IoErrorNumbers, TheGuidesTablesAreTheProgramsOwn) {
    const std::string guide = readWholeFile(GameDir(std::string(QIV_SOURCE_DIR) + "/doc"), "guide.md");
    const std::map<std::string, int> errnos{
        {"ENOENT", ENOENT}, {"ENOTDIR", ENOTDIR}, {"EMFILE", EMFILE}, {"ENFILE", ENFILE}, {"EACCES", EACCES},
        {"EPERM", EPERM},   {"EROFS", EROFS},     {"EISDIR", EISDIR}, {"ETXTBSY", ETXTBSY}, {"ELOOP", ELOOP},
        {"ENXIO", ENXIO},   {"ENOSPC", ENOSPC},   {"EDQUOT", EDQUOT}, {"EFBIG", EFBIG},   {"EBADF", EBADF},
        {"EINVAL", EINVAL}, {"EIO", EIO},
    };
    std::set<int> numbers, exitCodes;
    const std::regex row(R"(\| (\d+) \| ([^|]+) \| (.*)\|)");
    std::istringstream in(guide);
    for (std::string line; std::getline(in, line);) {
        // "| 5 | access denied | `EACCES`, ... |" and "| 75 | `qivvarn`, `qivcol` | ..."
        std::smatch m;
        if (!std::regex_match(line, m, row)) continue;
        const int number = std::stoi(m[1]);
        const std::string second = m[2];
        if (second.starts_with("`") || second.starts_with("all")) {
            exitCodes.insert(number);
            continue;
        }
        SCOPED_TRACE(line);
        numbers.insert(number);
        EXPECT_EQ(dosErrorMeaning(number), second);
        const std::string names = m[3];
        const std::regex errnoName("`(E[A-Z]+)`");
        for (std::sregex_iterator e(names.begin(), names.end(), errnoName), end; e != end; ++e) {
            const std::string name = (*e)[1];
            if (name == "EXDEV") continue;  // 5 from an open's link, 162 from a rename: both named
            ASSERT_TRUE(errnos.contains(name)) << name;
            const int err = errnos.at(name);
            if (err == EIO) {
                EXPECT_EQ(dosErrorFromErrno(EIO, number == dos::kWriteDeviceFault), number);
            } else {
                EXPECT_EQ(dosErrorFromErrno(err, false), number) << name;
                EXPECT_EQ(dosErrorFromErrno(err, true), number) << name;
            }
        }
    }
    EXPECT_EQ(numbers, (std::set<int>{2, 3, 4, 5, 100, 101, 103, 106, 160, 161, 162}));
    // 5 stands there too: access denied, and the untrusted journal's refusal.
    EXPECT_EQ(exitCodes, (std::set<int>{exit_code::kDone, exit_code::kNoRoster, exit_code::kAlreadyRunToday,
                                        dos::kAccessDenied, exit_code::kUsage, exit_code::kChangedSince, exit_code::kCannotCreate,
                                        exit_code::kLocked, exit_code::kTextsRefused, exit_code::kRosterTooLong,
                                        exit_code::kOutOfMemory}));
}

TEST(IoErrorReport, NamesTheCauseInTheSystemsWordsAndStaysOneLine) {
    struct Case {
        IoError error;
        const char* report;
    };
    const Case cases[] = {
        {IoError(161, "TIME.DAT", "open", EIO), "I/O error 161 (device read fault: Input/output error): open TIME.DAT"},
        {IoError(160, "PLAYER.DAT", "flush", EIO),
         "I/O error 160 (device write fault: Input/output error): flush PLAYER.DAT"},
        {IoError(162, "BAR.TMP", "rename", EXDEV),
         "I/O error 162 (hardware failure: Invalid cross-device link): rename BAR.TMP"},
        {IoError(101, "LOGNOW.TXT", "write", ENOSPC),
         "I/O error 101 (disk write error: No space left on device): write LOGNOW.TXT"},
        // A link refused by the open says so, not what the kernel calls it.
        {IoError(5, "MAIL5.DAT", "open", EXDEV), "I/O error 5 (access denied: a symbolic link, not followed): open MAIL5.DAT"},
        {IoError(5, "QIVVARN.LCK", "create", ELOOP),
         "I/O error 5 (access denied: a symbolic link, not followed): create QIVVARN.LCK"},
        // Absence needs no more words; a failure without an errno has none.
        {IoError(2, "LENEMY.DAT", "open", ENOENT), "I/O error 2 (file not found): open LENEMY.DAT"},
        {IoError(3, "NODIR", "open directory", ENOTDIR), "I/O error 3 (path not found): open directory NODIR"},
        {IoError(100, "PLAYER.DAT", "read"), "I/O error 100 (read past end of file): read PLAYER.DAT"},
        // Control characters of a name are escaped.
        {IoError(2, "/bbs/\x1b[2J\nA\tB\x7f.JSON", "open", ENOENT),
         "I/O error 2 (file not found): open /bbs/\\x1b[2J\\nA\\tB\\x7f.JSON"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.report(), c.report);
        EXPECT_EQ(c.error.report().find_first_of("\n\r\x1b"), std::string::npos);
    }
    EXPECT_EQ(shownName("caf\xc3\xa9 \x01"), "caf\xc3\xa9 \\x01");  // bytes above 127 stay as they are
}

}  // namespace
}  // namespace qiv
