#include <gtest/gtest.h>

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

// The Debian package of the build tree holds the three programs and their
// manual pages, and the programs run from where it puts them.
TEST(DebianPackage, InstallsTheProgramsAndTheirManualPages) {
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
    const test::ProcessResult made =
        test::runProgram(cpack,
                         {"-G", "DEB", "--config", std::string(QIV_BINARY_DIR) + "/CPackConfig.cmake", "-D",
                          "CPACK_CMAKE_GENERATOR=Ninja", "-B", work},
                         work);
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;

    std::string deb;
    {
        const GameDir dir(work);
        for (const std::string& name : listDirectory(dir))
            if (name.ends_with(".deb")) deb = work + "/" + name;
    }
    ASSERT_FALSE(deb.empty()) << made.out;

    const test::ProcessResult fields = test::runProgram(dpkgDeb, {"-f", deb, "Package", "Maintainer", "Depends"}, work);
    ASSERT_EQ(fields.exitCode, 0) << fields.err;
    EXPECT_NE(fields.out.find("Package: qivvarn\n"), std::string::npos) << fields.out;
    EXPECT_NE(fields.out.find("Maintainer: "), std::string::npos) << fields.out;
    EXPECT_NE(fields.out.find("libc6"), std::string::npos) << fields.out;
    EXPECT_NE(fields.out.find("libstdc++6"), std::string::npos) << fields.out;

    const std::string root = work + "/root";
    ASSERT_EQ(test::runProgram(dpkgDeb, {"-x", deb, root}, work).exitCode, 0);
    const std::pair<const char*, const char*> programs[] = {
        {"qivvarn", "qivvarn (QIV VARN) "}, {"qivcol", "qivcol (QIV COL) "}, {"qivview", "qivview (QIV VARN) "}};
    for (const auto& [program, version] : programs) {
        SCOPED_TRACE(program);
        const test::ProcessResult r = test::runProgram(root + "/usr/bin/" + program, {"--version"}, work);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(r.out.starts_with(version)) << r.out;
        const GameDir manuals(root + "/usr/share/man/man1");
        EXPECT_TRUE(manuals.exists(std::string(program) + ".1"));
    }
    removeTree(work);
}

}  // namespace
}  // namespace qiv
