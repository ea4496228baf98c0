#include <gtest/gtest.h>

#include <regex>
#include <fcntl.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/fixture.hpp"

namespace qiv {
namespace {

// The full path of a program on PATH, or an empty text.
std::string onPath(const std::string& program) {
    const test::ProcessResult r = test::runProgram("/bin/sh", {"-c", "command -v " + program}, "/");
    std::string path = r.out.substr(0, r.out.find('\n'));
    return r.exitCode == 0 && path.starts_with("/") ? path : std::string();
}

// cpack and `cmake --install` both write the build tree's
// install_manifest.txt, which the uninstall target reads: the tests that run
// them take turns, or an uninstall may read the package's list of files.
class BuildTreeTurn {
public:
    BuildTreeTurn()
        : fd_(::open((std::string(QIV_BINARY_DIR) + "/.install-tests.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~BuildTreeTurn() {
        if (fd_ >= 0) ::close(fd_);
    }
    BuildTreeTurn(const BuildTreeTurn&) = delete;
    BuildTreeTurn& operator=(const BuildTreeTurn&) = delete;

private:
    int fd_;
};

bool isFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Every installed path the README, the guide, the reference and the manual
// pages name: the programs, the manual pages and the documentation with its
// examples.
std::set<std::string> documentedPaths() {
    GameDir source(QIV_SOURCE_DIR);
    std::string docs = readWholeFile(source, "README.md");
    GameDir doc(std::string(QIV_SOURCE_DIR) + "/doc");
    for (const char* page : {"guide.md", "reference.md"}) docs += readWholeFile(doc, page);
    GameDir manuals(std::string(QIV_SOURCE_DIR) + "/man");
    for (const std::string& page : listDirectory(manuals)) docs += readWholeFile(manuals, page);
    // Manual pages escape the hyphen.
    for (std::size_t at; (at = docs.find("\\-")) != std::string::npos;) docs.erase(at, 1);
    const std::regex path(R"(/usr/(bin|share/man/man1|share/doc/qivvarn)(/[A-Za-z0-9._-]+)+)");
    std::set<std::string> paths;
    for (auto it = std::sregex_iterator(docs.begin(), docs.end(), path); it != std::sregex_iterator(); ++it) {
        std::string p = it->str();
        while (p.ends_with(".")) p.pop_back();  // the end of a sentence
        paths.insert(p);
    }
    return paths;
}

// The Debian package of the build tree holds the programs, their manual
// pages and the documentation where the README and the manual pages say,
// and the programs run from where it puts them.
TEST(DebianPackage, InstallsEveryFileWhereTheDocumentationSays) {
    const std::string cpack = QIV_CPACK_COMMAND;
    const std::string dpkgDeb = onPath("dpkg-deb");
    if (cpack.empty() || ::access(cpack.c_str(), X_OK) != 0 || dpkgDeb.empty())
        GTEST_SKIP() << "cpack or dpkg-deb is not installed";

    // The package is made from the build tree's own configuration, into a
    // scratch directory. With the Makefile generator cpack first runs the
    // tree's "preinstall" target, which builds everything out of date (this
    // very test binary included); naming a generator without that step
    // packages the programs as they are built.
    const std::string work = makeTempDirectory("qivdeb-");
    const BuildTreeTurn turn;
    const test::ProcessResult made =
        test::runProgram(cpack,
                         {"-G", "DEB", "--config", std::string(QIV_BINARY_DIR) + "/CPackConfig.cmake", "-D",
                          "CPACK_CMAKE_GENERATOR=Ninja", "-B", work},
                         work);
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;

    std::string deb;
    {
        GameDir dir(work);
        for (const std::string& name : listDirectory(dir))
            if (name.ends_with(".deb")) deb = work + "/" + name;
    }
    ASSERT_FALSE(deb.empty()) << made.out;

    const test::ProcessResult fields =
        test::runProgram(dpkgDeb, {"-f", deb, "Package", "Version", "Maintainer", "Depends"}, work);
    ASSERT_EQ(fields.exitCode, 0) << fields.err;
    EXPECT_NE(fields.out.find("Package: qivvarn\n"), std::string::npos) << fields.out;
    EXPECT_NE(fields.out.find("Maintainer: "), std::string::npos) << fields.out;
    EXPECT_NE(fields.out.find("libc6"), std::string::npos) << fields.out;
    EXPECT_NE(fields.out.find("libstdc++6"), std::string::npos) << fields.out;
    const std::size_t v = fields.out.find("Version: ");
    ASSERT_NE(v, std::string::npos);
    const std::string version = fields.out.substr(v + 9, fields.out.find('\n', v) - v - 9);

    const std::string root = work + "/root";
    ASSERT_EQ(test::runProgram(dpkgDeb, {"-x", deb, root}, work).exitCode, 0);

    const std::set<std::string> documented = documentedPaths();
    for (const char* expected :
         {"/usr/bin/qivvarn", "/usr/bin/qivcol", "/usr/bin/qivview", "/usr/bin/qivvarn-sample",
          "/usr/share/man/man1/qivvarn.1.gz", "/usr/share/man/man1/qivvarn-sample.1.gz",
          "/usr/share/doc/qivvarn/README.md", "/usr/share/doc/qivvarn/guide.md",
          "/usr/share/doc/qivvarn/reference.md", "/usr/share/doc/qivvarn/copyright",
          "/usr/share/doc/qivvarn/changelog.gz", "/usr/share/doc/qivvarn/examples/nightly",
          "/usr/share/doc/qivvarn/examples/crontab", "/usr/share/doc/qivvarn/examples/qivvarn-nightly.service",
          "/usr/share/doc/qivvarn/examples/qivvarn-nightly.timer"})
        EXPECT_TRUE(documented.count(expected)) << expected << " is not named by the documentation";
    for (const std::string& path : documented) EXPECT_TRUE(isFile(root + path)) << path << " is not in the package";
    for (const char* page : {"qivvarn.1.gz", "qivcol.1.gz", "qivview.1.gz", "qivvarn-sample.1.gz"})
        EXPECT_TRUE(isFile(root + "/usr/share/man/man1/" + page)) << page;
    // The installed documents' links lead to files installed beside them.
    const std::string docDir = root + "/usr/share/doc/qivvarn/";
    const std::regex link(R"(\]\(([^)#:]+)[^)]*\))");
    for (const char* page : {"README.md", "guide.md", "reference.md", "development.md"}) {
        GameDir installed(docDir);
        const std::string text = readWholeFile(installed, page);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), link); it != std::sregex_iterator(); ++it)
            EXPECT_TRUE(isFile(docDir + (*it)[1].str())) << page << " links to " << (*it)[1] << ", not installed";
    }

    const std::pair<const char*, const char*> programs[] = {
        {"qivvarn", "qivvarn (QIV VARN) "}, {"qivcol", "qivcol (QIV COL) "}, {"qivview", "qivview (QIV VARN) "}};
    for (const auto& [program, banner] : programs) {
        SCOPED_TRACE(program);
        const test::ProcessResult r = test::runProgram(root + "/usr/bin/" + program, {"--version"}, work);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(r.out.starts_with(banner)) << r.out;
    }

    // The packaged sample maker makes a game the packaged qivvarn runs a night in.
    const std::string game = work + "/game";
    ASSERT_EQ(test::runProgram(root + "/usr/bin/qivvarn-sample", {game}, work).exitCode, 0);
    const test::ProcessResult night =
        test::runProgram(root + "/usr/bin/qivvarn", {}, game, {{"QIV_CLOCK", "2026-12-22 03:15:42.17"}});
    EXPECT_EQ(night.exitCode, 0) << night.err;

    // The examples: the batch is a shell script that sh reads, and the
    // changelog's newest entry is this version's.
    const std::string examples = root + "/usr/share/doc/qivvarn/examples/";
    EXPECT_EQ(::access((examples + "nightly").c_str(), X_OK), 0) << "the batch is executable";
    EXPECT_EQ(test::runProgram("/bin/sh", {"-n", examples + "nightly"}, work).exitCode, 0);
    const std::string changelog =
        test::runProgram("/bin/sh", {"-c", "gzip -dc " + root + "/usr/share/doc/qivvarn/changelog.gz"}, work).out;
    EXPECT_TRUE(changelog.starts_with("qivvarn (" + version + ") ")) << version << "\n" << changelog;

    // lintian accepts the package: any error or warning fails, unless an
    // override in the package explains it in a comment beside it.
    if (const std::string lintian = onPath("lintian"); lintian.empty()) {
        removeTree(work);
        GTEST_SKIP() << "lintian is not installed (apt-get install lintian; .ci/run installs it)";
    } else {
        const test::ProcessResult checked =
            test::runProgram(lintian, {"--fail-on", "error,warning", "--tag-display-limit", "0", deb}, work);
        EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
        EXPECT_EQ(checked.out.find("E: "), std::string::npos) << checked.out;
        EXPECT_EQ(checked.out.find("W: "), std::string::npos) << checked.out;
    }
    removeTree(work);
}

// `cmake --build build --target uninstall` takes away what `cmake --install`
// put in place and the directories it made, and nothing else: not a file it
// did not install, not a directory that was there before, empty or not.
TEST(Install, UninstallRemovesWhatInstallPutInPlace) {
    const std::string cmake = QIV_CMAKE_COMMAND;
    const BuildTreeTurn turn;
    const std::string prefix = makeTempDirectory("qivinst-");
    const std::string mine = prefix + "/share/doc/keep.txt";
    for (const char* dir : {"/bin", "/share", "/share/doc"}) makeDirectory(prefix + dir);
    {
        GameDir doc(prefix + "/share/doc");
        sample::writeBytes(doc, "keep.txt", "not installed by qivvarn");
    }
    const test::ProcessResult installed = test::runProgram(cmake, {"--install", QIV_BINARY_DIR, "--prefix", prefix}, prefix);
    ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
    ASSERT_TRUE(isFile(prefix + "/bin/qivvarn"));
    ASSERT_TRUE(isFile(prefix + "/share/doc/qivvarn/examples/nightly"));
    ASSERT_TRUE(isFile(prefix + "/share/man/man1/qivvarn-sample.1.gz"));

    const test::ProcessResult removed =
        test::runProgram(cmake, {"--build", QIV_BINARY_DIR, "--target", "uninstall"}, prefix);
    ASSERT_EQ(removed.exitCode, 0) << removed.out << removed.err;
    GameDir top(prefix);
    GameDir share(prefix + "/share");
    EXPECT_TRUE(top.exists("bin") && listDirectory(GameDir(prefix + "/bin")).empty())
        << "bin was there before: it stays, emptied";
    EXPECT_FALSE(share.exists("man")) << "share/man and share/man/man1 were made by the install";
    EXPECT_FALSE(GameDir(prefix + "/share/doc").exists("qivvarn")) << "the documentation folder goes too";
    EXPECT_TRUE(isFile(mine)) << "what was not installed stays";

    // A package built since (cpack) leaves the manifest naming its own paths:
    // the uninstall then removes nothing, beneath the prefix or elsewhere.
    ASSERT_EQ(test::runProgram(cmake, {"--install", QIV_BINARY_DIR, "--prefix", prefix}, prefix).exitCode, 0);
    const std::string elsewhere = prefix + "-elsewhere";
    {
        GameDir outside(prefix.substr(0, prefix.rfind('/')));
        sample::writeBytes(outside, elsewhere.substr(elsewhere.rfind('/') + 1), "a package's file");
        GameDir build(QIV_BINARY_DIR);
        sample::writeBytes(build, "install_manifest.txt", prefix + "/bin/qivvarn\n" + elsewhere + "\n");
    }
    const test::ProcessResult refused =
        test::runProgram(cmake, {"--build", QIV_BINARY_DIR, "--target", "uninstall"}, prefix);
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE((refused.out + refused.err).find("Nothing was removed"), std::string::npos) << refused.out << refused.err;
    EXPECT_TRUE(isFile(elsewhere)) << "a file outside the prefix stays";
    EXPECT_TRUE(isFile(prefix + "/bin/qivvarn")) << "nothing is removed";
    ::unlink(elsewhere.c_str());
    ASSERT_EQ(test::runProgram(cmake, {"--install", QIV_BINARY_DIR, "--prefix", prefix}, prefix).exitCode, 0);
    ASSERT_EQ(test::runProgram(cmake, {"--build", QIV_BINARY_DIR, "--target", "uninstall"}, prefix).exitCode, 0);
    removeTree(prefix);
}

}  // namespace
}  // namespace qiv
