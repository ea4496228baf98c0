// qiv-reap-time OUT COMMAND [ARGS...]: runs COMMAND and writes to OUT the
// microseconds until the last process it made is gone. The timer is the
// subreaper of everything the command starts, so a process the command
// leaves behind is waited for too. Exits with the command's exit status.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: qiv-reap-time OUT COMMAND [ARGS...]\n");
        return 64;
    }
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        std::perror("qiv-reap-time: prctl");
        return 71;
    }
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("qiv-reap-time: fork");
        return 71;
    }
    if (child == 0) {
        ::execvp(argv[2], argv + 2);
        std::perror("qiv-reap-time: exec");
        ::_exit(127);
    }
    int code = 0;
    for (;;) {
        int status = 0;
        const pid_t gone = ::wait(&status);
        if (gone < 0) {
            if (errno == EINTR) continue;
            break;  // ECHILD: nothing of the run is left
        }
        if (gone == child) code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    const auto t1 = std::chrono::steady_clock::now();
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror("qiv-reap-time: open OUT");
        return 73;
    }
    std::fprintf(out, "%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(t1 - t0).count()));
    std::fclose(out);
    return code;
}
