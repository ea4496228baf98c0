// Every shell block of the README and of the sysop's guide, run as a reader
// would run them: one after the other in one shell, on a sample game in a
// scratch directory, with the built programs on PATH. A block that cannot run
// there says so in a comment just above it, and is skipped visibly:
//   <!-- doc test: skip, WHY -->
//   <!-- doc test: the file FILE, ... -->   the block is FILE, byte for byte
// The paths of a live board lead into the scratch directory instead: /tmp/
// to tmp/ in it, /bbs/doors/varn to the sample game the guide makes there,
// the batch's night log to the night log of the guide's month, /var/www/bbs/varn
// to www/, and the packaged examples to doc/examples/.
#include <gtest/gtest.h>

#include <unistd.h>

#include "tests/support/fixture.hpp"

namespace qiv {
namespace {

struct ShellBlock {
    int line = 0;        // of the opening fence
    std::string marker;  // what the doc test comment above it says, or empty
    std::string text;
};

std::vector<ShellBlock> shellBlocks(const std::string& markdown) {
    std::vector<ShellBlock> blocks;
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; at < markdown.size(); at = end + 1) {
        end = markdown.find('\n', at);
        if (end == std::string::npos) end = markdown.size();
        lines.push_back(markdown.substr(at, end - at));
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != "```sh") continue;
        ShellBlock block;
        block.line = static_cast<int>(i) + 1;
        const std::string prefix = "<!-- doc test: ";
        if (i > 0 && lines[i - 1].starts_with(prefix) && lines[i - 1].ends_with(" -->"))
            block.marker = lines[i - 1].substr(prefix.size(), lines[i - 1].size() - prefix.size() - 4);
        for (++i; i < lines.size() && lines[i] != "```"; ++i) block.text += lines[i] + "\n";
        blocks.push_back(block);
    }
    return blocks;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

class DocShellBlocks : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = temp_.path();
        for (const char* dir : {"/tmp", "/www", "/bin", "/home"}) makeDirectory(root_ + dir);
        for (const auto& [program, path] : {std::pair<std::string, std::string>{"qivvarn", test::qivvarnPath()},
                                            {"qivview", QIV_QIVVIEW_PATH},
                                            {"qivvarn-sample", test::samplePath()},
                                            {"qivcol", test::qivcolPath()}})
            if (!path.empty()) {
                ASSERT_EQ(::symlink(path.c_str(), (root_ + "/bin/" + program).c_str()), 0);
            }
    }

    // Runs the blocks of one file that can run, in order, in one shell that
    // stops at the first failing command; the blocks skipped are told.
    test::ProcessResult run(const std::string& file) {
        const std::string source = QIV_SOURCE_DIR;
        std::string script = "set -e\n";
        for (const ShellBlock& b : shellBlocks(readWholeFile(GameDir(source), file))) {
            const std::string where = file + ":" + std::to_string(b.line);
            if (b.marker.starts_with("skip, ")) {
                std::cout << "[ doc test ] skipped " << where << ": " << b.marker.substr(6) << '\n';
                continue;
            }
            if (b.marker.starts_with("the file ")) {
                const std::string named = b.marker.substr(9, b.marker.find(',') - 9);
                EXPECT_EQ(b.text, readWholeFile(GameDir(source), named)) << where << " is not " << named;
                std::cout << "[ doc test ] " << where << " is " << named << ", run by its own test\n";
                continue;
            }
            EXPECT_EQ(b.marker, "") << where << ": a doc test comment this test does not know";
            std::string text = b.text;
            // /tmp/ first: the scratch directory may itself lie in /tmp.
            text = replaceAll(text, "/tmp/", root_ + "/tmp/");
            text = replaceAll(text, "/usr/share/doc/qivvarn/examples/", source + "/doc/examples/");
            text = replaceAll(text, "/bbs/doors/varn", root_ + "/tmp/varn");
            text = replaceAll(text, "/bbs/logs/qivvarn-nights.log", root_ + "/tmp/nights.log");
            text = replaceAll(text, "/var/www/bbs/varn", root_ + "/www");
            script += "echo '=== " + where + "' >&2\n" + text;
            ++ran_;
        }
        return test::runProgram("/bin/sh", {"-c", script}, root_,
                                {{"PATH", root_ + "/bin:/usr/bin:/bin"},
                                 {"HOME", root_ + "/home"},
                                 {"QIV_CLOCK", "2026-12-22 03:15:42.17"},
                                 {"EDITOR", "true"}});
    }

    test::TempGameDir temp_;
    std::string root_;
    int ran_ = 0;
};

TEST_F(DocShellBlocks, TheReadmeRunsOrSaysWhyNot) {
    const test::ProcessResult r = run("README.md");
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// The guide from its first block to its last; its first month ends with its
// clean-up night done, as the night log shows.
TEST_F(DocShellBlocks, TheGuideRunsFromTheFirstMonthToTheWebPages) {
    const test::ProcessResult r = run("doc/guide.md");
    ASSERT_EQ(r.exitCode, 0) << "the block that failed is the last one named:\n" << r.err.substr(r.err.size() > 3000 ? r.err.size() - 3000 : 0);
    EXPECT_GT(ran_, 8);

    const std::string log = readWholeFile(GameDir(root_ + "/tmp"), "nights.log");
    std::vector<std::string> nights;
    for (std::size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1)
        nights.push_back(log.substr(at, end - at));
    ASSERT_EQ(nights.size(), 30u) << log;
    EXPECT_NE(nights[0].find("parameter=\"!\" exit=0 outcome=\"done\""), std::string::npos) << nights[0];
    for (const std::string& night : nights) EXPECT_NE(night.find("outcome=\"done\""), std::string::npos) << night;
    EXPECT_TRUE(GameDir(root_ + "/www").exists("index.html")) << "the web pages of the last block";
}

}  // namespace
}  // namespace qiv
