// Standard output and standard error of the command.
#include "run.hpp"

#include <poll.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <cstring>

namespace ondrel_cli {

namespace {

// Writes all of s to fd; false with errno set on failure.
bool write_all(int fd, std::string_view s) {
    while (!s.empty()) {
        const ssize_t n = ::write(fd, s.data(), s.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        s.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

bool report(const std::string &message) {
    // One write, so that lines from several sources do not interleave; a message holds no
    // NUL (tokens are escaped), but its length, not a terminator, says where it ends.
    std::string line = "ondrel: " + message + "\n";
    const int saved = errno;
    const bool written = write_all(STDERR_FILENO, line);
    errno = saved;
    return written;
}

void Output::put(std::string_view s) {
    if (failed_) return;
    buf_.append(s);
    if (buf_.size() >= (64u << 10)) flush();
}

bool Output::flush() {
    if (failed_) return false;
    if (!write_all(STDOUT_FILENO, buf_)) {
        failed_ = true;
        errno_ = errno;
    }
    buf_.clear();
    if (buf_.capacity() > (1u << 20)) std::string().swap(buf_);
    return !failed_;
}

bool Output::reader_present() {
    if (failed_) return false;
    pollfd fd{STDOUT_FILENO, POLLOUT, 0};
    if (poll(&fd, 1, 0) <= 0 || !(fd.revents & POLLERR)) return true;
    // A pipe whose reader has gone: stop as a write to it would, by SIGPIPE where that
    // has its default action, else as a failed write.
    std::raise(SIGPIPE);
    failed_ = true;
    errno_ = EPIPE;
    return false;
}

int Output::failure_status() {
    // A reader that has gone (SIGPIPE ignored) is no error worth a line.
    if (errno_ != EPIPE)
        report(std::string("cannot write standard output: ") + std::strerror(errno_));
    return kExitInternal;
}

}  // namespace ondrel_cli
