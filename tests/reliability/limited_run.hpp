// Running a built program under the limits a hostile machine sets: a time
// guard that ends a run that hangs, and resource limits set in the child
// before it starts; with the run's peak resident memory and how long it took.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/store/files.hpp"

namespace qiv::test {

struct Limits {
    unsigned guardSeconds = 20;  // SIGALRM ends the run after this long
    rlim_t addressSpace = 0;     // RLIMIT_AS in bytes; 0 leaves it alone
    rlim_t fileSize = 0;         // RLIMIT_FSIZE in bytes; 0 leaves it alone
    rlim_t openFiles = 0;        // RLIMIT_NOFILE, soft and hard; 0 leaves it alone
};

struct LimitedResult {
    int exitCode = -1;  // 128 + the signal when a signal ended it
    std::string out, err;
    long peakKilobytes = 0;  // ru_maxrss of the run
    double seconds = 0;
    double cpuSeconds = 0;  // user and system time of the run, whatever else the machine does
    bool timedOut() const { return exitCode == 128 + SIGALRM; }
};

namespace limited_detail {
inline std::string drainFile(const std::string& path) {
    std::string s;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return s;
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) s.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return s;
}
}  // namespace limited_detail

// Runs `argv` (argv[0] the program's path) in `cwd` with extra environment
// variables and standard input closed to /dev/null.
inline LimitedResult runLimited(const std::vector<std::string>& argv, const std::string& cwd,
                                const std::vector<std::pair<std::string, std::string>>& env, const Limits& limits) {
    const std::string outPath = makeTempDirectory("qivlimited-");
    const std::string outFile = outPath + "/out", errFile = outPath + "/err";
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        const int in = ::open("/dev/null", O_RDONLY);
        const int o = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
        // No core file from a run that dies here.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        if (limits.addressSpace != 0) {
            const rlimit as{limits.addressSpace, limits.addressSpace};
            ::setrlimit(RLIMIT_AS, &as);
        }
        if (limits.fileSize != 0) {
            const rlimit fs{limits.fileSize, limits.fileSize};
            ::setrlimit(RLIMIT_FSIZE, &fs);
        }
        if (limits.openFiles != 0) {
            const rlimit files{limits.openFiles, limits.openFiles};
            ::setrlimit(RLIMIT_NOFILE, &files);
        }
        std::signal(SIGALRM, SIG_DFL);
        ::alarm(limits.guardSeconds);  // a pending alarm outlives exec
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    LimitedResult r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.peakKilobytes = usage.ru_maxrss;
    const auto inSeconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    r.cpuSeconds = inSeconds(usage.ru_utime) + inSeconds(usage.ru_stime);
    r.out = limited_detail::drainFile(outFile);
    r.err = limited_detail::drainFile(errFile);
    removeTree(outPath);
    return r;
}

// Whether the program under test was built with AddressSanitizer, whose
// shadow memory neither fits an address-space limit nor a resident bound.
inline constexpr bool kBuiltWithAddressSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

}  // namespace qiv::test
