// Batch mode of the ondrel command, run as a separate process: one answer per line, in
// input order at every thread count, failing lines named.
#include "run_tool.hpp"

#include <ondrel.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace tool_test;

TEST(ToolBatch, OneAnswerPerLineAndFailingLinesNamed) {
    const Result r = run("--batch --threads 3",
                         "3j 1 1 0 0 0 0\n"
                         "\n"
                         "# a comment\n"
                         "3j 1 1\n"
                         "--exact 6j 1 1 1 1 1 1\n"
                         "  \t gaunt   0 0 0 0 0 0  \r\n"
                         "--threads 2 3j 1 1 0 0 0 0\n"
                         "--two-j 3j 2 2 0 0 0 0");  // no final newline
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out,
              "-0.5773502691896257\n\n\n\n1/6\n0.28209479177387814\n\n"
              "-0.5773502691896257\n");
    EXPECT_EQ(r.err,
              "ondrel: line 4: 3j takes 6 arguments (j1 j2 j3 m1 m2 m3), got 2\n"
              "ondrel: line 7: option --threads belongs on the command line\n");

    const Result defaults = run("--exact --batch", "3j 1 1 0 0 0 0\n--double 3j 1 1 0 0 0 0\n");
    EXPECT_EQ(defaults.status, 0);
    EXPECT_EQ(defaults.out, "-sqrt(3)/3\n-0.5773502691896257\n");
    EXPECT_EQ(defaults.err, "");

    const Result large =
        run("--batch", "3j 1 1 0 0 0 0\n3j 10000 10000 10000 0 0 0\n6j 1 1 1 1 1 1\n");
    EXPECT_EQ(large.status, 2);
    EXPECT_EQ(large.out, "-0.5773502691896257\n\n0.16666666666666666\n");
    EXPECT_EQ(large.err.rfind("ondrel: line 2: momenta too large", 0), 0u) << large.err;
}

TEST(ToolBatch, ManyThreadsKeepInputOrder) {
    std::string input;
    std::vector<double> expected;
    for (int a = 0; a <= 12; ++a)
        for (int b = 0; b <= 12; ++b)
            for (int m = -2; m <= 2; m += 2) {
                // 3j (a/2 b/2 c/2; m/2 -m/2 0) and 6j {a/2 b/2 1; b/2 a/2 1} alternately.
                const int c = std::abs(a - b) + 2 * ((a + b) % 3);  // sometimes no triangle
                input += "--two-j 3j " + std::to_string(a) + " " + std::to_string(b) + " " +
                         std::to_string(c) + " " + std::to_string(m) + " " + std::to_string(-m) +
                         " 0\n";
                expected.push_back(wigner3j_cr(a, b, c, m, -m, 0));
                input += "--two-j 6j " + std::to_string(a) + " " + std::to_string(b) + " 2 " +
                         std::to_string(b) + " " + std::to_string(a) + " 2\n";
                expected.push_back(wigner6j_cr(a, b, 2, b, a, 2));
            }
    input += "3j 1 1 bad 0 0 0\n";
    const Result many = run("--batch --threads 8", input);
    const Result one = run("--batch --threads 1", input);
    EXPECT_EQ(many.status, 2);
    EXPECT_EQ(many.out, one.out);
    EXPECT_EQ(many.err,
              "ondrel: line " + std::to_string(expected.size() + 1) + ": malformed number 'bad'\n");
    const std::vector<std::string> lines = split(many.out, '\n');
    ASSERT_EQ(lines.size(), expected.size() + 1);
    for (size_t i = 0; i < expected.size(); ++i) {
        const double printed = std::strtod(lines[i].c_str(), nullptr);
        EXPECT_EQ(std::memcmp(&printed, &expected[i], sizeof printed), 0) << "line " << i + 1;
    }
    EXPECT_EQ(lines.back(), "");
}

// A caller that writes one request and waits for its answer gets it before it writes the
// next, with several worker threads too.
TEST(ToolBatch, EachAnswerComesBeforeTheNextRequest) {
    for (const char *threads : {"1", "4"}) {
        int in[2], out[2];
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(pipe(out), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
            execl(ONDREL_TOOL, ONDREL_TOOL, "--batch", "--threads", threads, nullptr);
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        auto answer = [&] {
            std::string line;
            char c;
            while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
            return line;
        };
        const std::string requests[] = {"3j 1 1 0 0 0 0\n", "--exact 6j 1 1 1 1 1 1\n", "\n",
                                        "cg j1=1/2 m1=1/2 j2=1/2 m2=-1/2 J=0 M=0\n"};
        const char *answers[] = {"-0.5773502691896257", "1/6", "", "0.7071067811865476"};
        for (size_t i = 0; i < 4; ++i) {
            ASSERT_EQ(write(in[1], requests[i].data(), requests[i].size()),
                      static_cast<ssize_t>(requests[i].size()));
            EXPECT_EQ(answer(), answers[i]) << threads << " threads, request " << i;
        }
        close(in[1]);
        EXPECT_EQ(answer(), "");  // end of output
        close(out[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << threads;
    }
}

// Lines answered before a slow one go out while it is still in work, at every thread
// count: with several threads a worker's share of lines holds fast lines and the slow one
// together.  Input ends at once (the waiting is then the end of input's) or stays open (the
// reader's).  The child is killed once the fast answers are in; the slow line is still
// being evaluated then.
TEST(ToolBatch, AnswersBeforeASlowLineAreNotHeldBack) {
    constexpr int kFast = 1000;
    std::string input;
    for (int i = 0; i < kFast; ++i) input += "3j 1 1 0 0 0 0\n";
    input += "9j 1500 1500 1500 1500 1500 1500 1500 1500 1500\n";
    for (const char *threads : {"1", "3", "15"})
        for (const bool close_input : {true, false}) {
            int in[2], out[2];
            ASSERT_EQ(pipe(in), 0);
            ASSERT_EQ(pipe(out), 0);
            const pid_t pid = fork();
            if (pid == 0) {
                dup2(in[0], 0);
                dup2(out[1], 1);
                for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
                execl(ONDREL_TOOL, ONDREL_TOOL, "--batch", "--threads", threads, nullptr);
                _exit(127);
            }
            close(in[0]);
            close(out[1]);
            ASSERT_EQ(write(in[1], input.data(), input.size()),
                      static_cast<ssize_t>(input.size()));  // fits a pipe's buffer
            if (close_input) close(in[1]);
            // Bounded wait: at most 60 s for the answers (they come within milliseconds).
            std::string got;
            int lines = 0;
            for (int waited = 0; lines < kFast && waited < 600; ++waited) {
                pollfd fd{out[0], POLLIN, 0};
                if (poll(&fd, 1, 100) <= 0) continue;
                char buf[4096];
                const ssize_t n = read(out[0], buf, sizeof buf);
                if (n <= 0) break;
                got.append(buf, static_cast<size_t>(n));
                lines = static_cast<int>(std::count(got.begin(), got.end(), '\n'));
            }
            int status = 0;
            const pid_t ended = waitpid(pid, &status, WNOHANG);
            kill(pid, SIGKILL);
            if (ended == 0) waitpid(pid, &status, 0);
            if (!close_input) close(in[1]);
            close(out[0]);
            EXPECT_EQ(lines, kFast) << threads << " threads";
            EXPECT_EQ(ended, 0) << threads << " threads: the slow line ended first";
            std::string expected;
            for (int i = 0; i < kFast; ++i) expected += "-0.5773502691896257\n";
            EXPECT_EQ(got, expected) << threads << " threads";
        }
}

}  // namespace
