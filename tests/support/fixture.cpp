/*
 * Sets up what a test runs in: a temporary game directory that is removed afterwards, a run state
 * with a fixed clock and a captured console, and child processes whose output and exit code come
 * back as values. Harness depends on its member order, because the console takes the stream and
 * the state takes the directory and the console. runProgram forks, sends the child's output to
 * files, waits for it and then reads them.
 */
#include "tests/support/fixture.hpp"

#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace qiv::test {

LocalDateTime defaultTime() { return LocalDateTime{2026, 12, 22, 3, 15, 42, 17}; }

TempGameDir::TempGameDir() : path_(makeTempDirectory("qivtest-")), dir_(std::make_unique<GameDir>(path_)) {}

TempGameDir::~TempGameDir() {
    // Destroys the GameDir while its directory still exists; left to the member destructors, it
    // would go after the tree was removed.
    dir_.reset();
    removeTree(path_);
}

Harness::Harness()
    : console(out, Console::Mode::Plain), state(temp.dir(), console, Clock::fixed(defaultTime()), Texts::builtIn()) {}

std::vector<std::string> Harness::consoleLines() const {
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

namespace {

std::string drain(int fd) {
    std::string s;
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) s.append(buf, static_cast<std::size_t>(n));
    return s;
}

}  // namespace

ProcessResult runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                         const std::vector<std::pair<std::string, std::string>>& env) {
    // Output goes through files, so a large console cannot block the child.
    const std::string outPath = makeTempDirectory("qivproc-");
    const std::string outFile = outPath + "/out", errFile = outPath + "/err";
    pid_t pid = ::fork();
    if (pid == 0) {
        // _exit skips the exit handlers and stream buffers copied from the parent. A relative
        // program path is resolved after this change of directory.
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        int o = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int e = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(o, 1);
        ::dup2(e, 2);
        for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        // execv needs a null pointer at the end of the list.
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ProcessResult r;
    // A child killed by a signal yields 128 plus the signal number: 11 gives 139.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    int o = ::open(outFile.c_str(), O_RDONLY);
    int e = ::open(errFile.c_str(), O_RDONLY);
    r.out = drain(o);
    r.err = drain(e);
    ::close(o);
    ::close(e);
    removeTree(outPath);
    return r;
}

std::string qivvarnPath() { return QIV_QIVVARN_PATH; }
std::string qivcolPath() { return QIV_QIVCOL_PATH; }
std::string samplePath() { return QIV_SAMPLE_PATH; }

}  // namespace qiv::test
