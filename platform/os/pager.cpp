/*
 * Runs a shell command as a child, feeds it a text through a pipe, and looks programs up in PATH.
 * The parent forks, writes, closes its end so that the child sees its input end, and waits.
 * SIGPIPE, SIGINT and SIGQUIT are ignored for just that stretch, then handled as before.
 */
#include "platform/os/pager.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace qiv {

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    const std::string dirs(path);
    for (std::size_t at = 0; at <= dirs.size();) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        // An empty entry stands for the current directory: "a::b" gives "a", "." and "b", and the
        // <= above lets a trailing colon count too.
        const std::string dir = end == at ? "." : dirs.substr(at, end - at);
        if (::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

bool pageThrough(const std::string& command, std::string_view text) {
    int ends[2];
    // Close-on-exec takes the write end from the pager, which would otherwise hold its own input
    // open and never see it end.
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    if (pid == 0) {
        ::dup2(ends[0], STDIN_FILENO);
        if (std::getenv("LESS") == nullptr) ::setenv("LESS", "FRX", 1);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ends[0]);
    // The pager may end before it has read everything (the reader quit):
    // the rest is then not wanted.
    struct sigaction ignore {}, oldPipe {}, oldInt {}, oldQuit {};
    // Set only after the fork: an ignored signal stays ignored through exec, and Ctrl-C would then
    // not reach the pager.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &oldPipe);
    ::sigaction(SIGINT, &ignore, &oldInt);
    ::sigaction(SIGQUIT, &ignore, &oldQuit);
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(ends[1], text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(ends[1]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::sigaction(SIGPIPE, &oldPipe, nullptr);
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGQUIT, &oldQuit, nullptr);
    return true;
}

}  // namespace qiv
