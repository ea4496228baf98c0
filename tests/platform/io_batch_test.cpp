// Files cut and closed together: each ends at its length and closed, and a
// call that fails is reported by the file it failed on while every other
// file is still cut and closed.
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/io_batch.hpp"
#include "tests/support/fixture.hpp"

namespace qiv::test {
namespace {

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

std::int64_t sizeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

TEST(EndFiles, EachFileIsCutToItsLengthAndClosedAndAFailureNamesItsFile) {
    TempGameDir t;
    const std::string names[] = {"MAIL1.DAT", "MAIL2.DAT", "MAIL3.DAT", "MAIL4.DAT", "MAIL5.DAT"};
    const std::string body(9000, 'x');
    std::vector<FileEnding> files;
    for (const std::string& name : names) {
        const std::string path = t.path() + "/" + name;
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, body.data(), body.size()), static_cast<ssize_t>(body.size()));
        files.push_back({fd, -1, &name});
    }
    files[0].cutTo = 500;
    files[2].cutTo = 0;
    files[4].cutTo = 8999;
    EXPECT_EQ(endFiles(files).err, 0);
    for (const FileEnding& f : files) {
        EXPECT_FALSE(isOpen(f.file)) << *f.name;
        EXPECT_EQ(sizeOf(t.path() + "/" + *f.name), f.cutTo >= 0 ? f.cutTo : 9000) << *f.name;
    }

    // A file open for reading only cannot be cut: that is the failure, and
    // the files after it are cut and closed all the same.
    std::vector<FileEnding> again;
    for (const std::string& name : names) {
        const int fd = ::open((t.path() + "/" + name).c_str(), name == "MAIL2.DAT" ? O_RDONLY : O_RDWR);
        ASSERT_GE(fd, 0);
        again.push_back({fd, 100, &name});
    }
    const EndingFailure failed = endFiles(again);
    EXPECT_NE(failed.err, 0);
    ASSERT_NE(failed.name, nullptr);
    EXPECT_EQ(*failed.name, "MAIL2.DAT");
    EXPECT_STREQ(failed.operation, "truncate");
    for (const FileEnding& f : again) {
        EXPECT_FALSE(isOpen(f.file)) << *f.name;
        EXPECT_EQ(sizeOf(t.path() + "/" + *f.name), *f.name == "MAIL2.DAT" ? 9000 : 100) << *f.name;
    }
}

}  // namespace
}  // namespace qiv::test
