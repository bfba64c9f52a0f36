// Runs the ondrel command as a separate process, for the command's tests.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

namespace tool_test {

// A status of -1 means that the command was never started, because its pipes could not be made.
struct Result {
    int status = -1;
    std::string out, err;
};

// With a space as separator empty parts are dropped, so doubled spaces make no empty argument.
// With '\n' they are kept, since an empty output line is an answer too: "a\n\nb\n" gives "a", ""
// and "b", the final newline adding nothing.
inline std::vector<std::string> split(const std::string &s, char sep = ' ') {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep))
        if (!part.empty() || sep == '\n') parts.push_back(part);
    return parts;
}

// Runs argv (the command itself unless argv0 is given) with the given standard input;
// the status is 128 + signal if it died.
inline Result run_argv(const std::vector<std::string> &args, const std::string &input,
                       const char *argv0) {
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err)) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // The child must drop its copy of in[1] above all: while it held a write end of its own
        // input, it would never see the end of that input.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        std::vector<char *> argv{const_cast<char *>(argv0)};
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv0, argv.data());
        // Reached only when execv fails. _exit leaves alone the stdio buffers copied from the
        // parent, which exit would flush a second time.
        _exit(127);
    }
    // While the parent held a write end of either output pipe, read would never report its end and
    // the loop below would not finish.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    Result r;
    size_t written = 0;
    int to_child = in[1];
    if (input.empty()) {
        close(to_child);
        to_child = -1;
    } else {
        // A blocking write of several megabytes could wait for a child that is itself waiting for
        // someone to empty its full output pipe.
        fcntl(to_child, F_SETFL, O_NONBLOCK);
    }
    bool out_open = true, err_open = true;
    char buf[65536];
    // The loop ends with the two outputs, not with the input, as the command may finish without
    // reading everything.
    while (out_open || err_open) {
        pollfd fds[3] = {{out[0], static_cast<short>(out_open ? POLLIN : 0), 0},
                         {err[0], static_cast<short>(err_open ? POLLIN : 0), 0},
                         {to_child, POLLOUT, 0}};
        poll(fds, to_child >= 0 ? 3 : 2, -1);
        for (int k = 0; k < 2; ++k) {
            // The end of a pipe can be reported as POLLHUP without POLLIN, so both lead to the
            // read that returns 0.
            if (!(fds[k].revents & (POLLIN | POLLHUP))) continue;
            const ssize_t n = read(fds[k].fd, buf, sizeof buf);
            if (n <= 0)
                (k == 0 ? out_open : err_open) = false;
            else
                (k == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
        }
        if (to_child >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = write(to_child, input.data() + written, input.size() - written);
            // A write may take only part of the input; the next round goes on from here. Closing
            // after the last byte gives the child its end of file.
            if (n > 0) written += static_cast<size_t>(n);
            if (n < 0 || written == input.size()) {
                close(to_child);
                to_child = -1;
            }
        }
    }
    if (to_child >= 0) close(to_child);
    close(out[0]);
    close(err[0]);
    int status = 0;
    // Waiting comes after the outputs are drained, since a child blocked on a full pipe would
    // never exit.
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

inline Result run(const std::vector<std::string> &args, const std::string &input = "") {
    return run_argv(args, input, ONDREL_TOOL);
}

// There is no quoting: every space separates arguments, so one that contains a space needs the
// vector form.
inline Result run(const std::string &words, const std::string &input = "") {
    return run(split(words), input);
}

// Runs the command through /bin/sh after `prefix` (such as "ulimit -v 100000;").
inline Result run_shell(const std::string &prefix, const std::string &words,
                        const std::string &input = "") {
    // exec puts the command in the shell's place, so the limits set by the prefix hold for it and
    // its exit status or signal is seen directly. Unlike in run(), the shell interprets special
    // characters in the words.
    return run_argv({"-c", prefix + " exec " ONDREL_TOOL " " + words}, input, "/bin/sh");
}

// Runs the command, reads its output up to the first newline, then closes the reading
// end: what the command does when its reader goes away.
struct FirstLine {
    std::string line, err;
    int status = -1;
};

inline FirstLine first_line_then_close(const std::vector<std::string> &args, bool ignore_sigpipe) {
    int out[2], err[2];
    if (pipe(out) || pipe(err)) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        // An ignored signal stays ignored across execv, so the command gets a write error instead
        // of being killed.
        if (ignore_sigpipe) signal(SIGPIPE, SIG_IGN);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // If the child kept out[0], the pipe would still have a reader after the parent's close,
        // and its writes would not fail.
        for (int fd : {null, out[0], out[1], err[0], err[1]}) close(fd);
        std::vector<char *> argv{const_cast<char *>(ONDREL_TOOL)};
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(ONDREL_TOOL, argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    FirstLine r;
    // Reading single bytes stops right at the newline; an end of file stops it too, with whatever
    // came before.
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') r.line += c;
    // This closes the last read end, so the command's next write to its output fails. Only then is
    // standard error read to its end.
    close(out[0]);
    char buf[4096];
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;)
        r.err.append(buf, static_cast<size_t>(n));
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

}  // namespace tool_test
