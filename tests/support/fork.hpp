// A piece of work run in a forked child, with what it wrote on stderr and how
// it ended: many outcomes per test without re-executing the binary for each,
// as a death test would.  Only for test processes that have started no thread
// of their own when they fork.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace support {

struct Forked {
    int status;    // what the work returned, as the child's exit status; -1 for a signal
    bool aborted;  // the child ended by SIGABRT
    std::string stderr_text;
};

// Runs work in a child, whose exit status is work's result (0 to 255).
inline Forked run_forked(const std::function<int()> &work) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        ADD_FAILURE() << "pipe";
        return {-1, false, ""};
    }
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipe_fds[0]);
        dup2(pipe_fds[1], STDERR_FILENO);
        close(pipe_fds[1]);
        _exit(work());  // no exit handlers, no leak report of the child
    }
    close(pipe_fds[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    close(pipe_fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
            WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT, text};
}

}  // namespace support
