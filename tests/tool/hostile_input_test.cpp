// The command under hostile input and small memory limits: every case ends in one line of
// output per request, one message per failing request, and the right exit status.
#include "run_tool.hpp"

#include <ondrel.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace tool_test;

const std::string kValue = "-0.5773502691896257\n";  // 3j 1 1 0 0 0 0
const std::string kLine = "3j 1 1 0 0 0 0\n";

// Standard error holds exactly `expected`, possibly after a note that fewer worker
// threads were started than asked for.
void expect_err(const std::string &err, const std::string &expected, const std::string &what) {
    std::string rest = err;
    if (rest.rfind("ondrel: note: started ", 0) == 0) rest = rest.substr(rest.find('\n') + 1);
    EXPECT_EQ(rest, expected) << what;
}

TEST(ToolHostile, EachCaseOneLineAndItsStatus) {
    const std::string long_line = "3j 1 1 0 0 0 " + std::string(5 << 20, '0') + "\n";
    const std::string too_long = "ondrel: line 2: longer than 1048576 bytes; skipped\n";
    const std::string table = run("table 3j --max-j 1 --exact").out;  // without a limit
    ASSERT_FALSE(table.empty());
    // Requests whose memory the library's figure plans exactly: answered under a limit as
    // without one (a single request as in a batch).
    const std::string big_6j = "6j 5000 5000 5000 5000 5000 5000";
    const std::string big_6j_value = run(big_6j).out;
    ASSERT_EQ(big_6j_value, "-8.618099298111675e-07\n");
    const std::string million = run("--digits 1000000 3j 1 1 0 0 0 0").out;
    ASSERT_EQ(million.size(), 1000004u);
    ASSERT_EQ(million.substr(0, 24), "-0.577350269189625764509");
    std::string eighty_ones = "3j";
    for (int i = 0; i < 80; ++i) eighty_ones += " 1";
    eighty_ones += "\n";
    struct Case {
        const char *what;
        bool limits;  // runs under ulimit -v, which the sanitizers cannot
        std::string prefix, words, input, out, err;
        int status;
    } cases[] = {
        {"batch under 100 MB", true, "ulimit -v 100000;", "--batch", kLine, kValue, "", 0},
        {"batch, 8 threads asked, under 100 MB", true, "ulimit -v 100000;", "--batch --threads 8",
         kLine + kLine, kValue + kValue, "", 0},
        {"5 MB line among good lines", false, "", "--batch --threads 2", kLine + long_line + kLine,
         kValue + "\n" + kValue, too_long, 2},
        {"10 MB line under 300 MB", true, "ulimit -v 300000;", "--batch",
         kLine + "#" + std::string(10 << 20, 'x') + "\n" + kLine, kValue + "\n" + kValue, too_long,
         2},
        {"5 MB without a newline", false, "", "--batch", kLine + std::string(5 << 20, ' '),
         kValue + "\n", too_long, 2},
        {"NUL byte", false, "", "--batch", std::string("3j 1 1 \0x 0 0 0\n", 16), "\n",
         "ondrel: line 1: malformed number '\\0x'\n", 2},
        {"terminal escapes", false, "", "--batch", "3j 1 1 \x1b[2J\x9b 0 0 0\n", "\n",
         "ondrel: line 1: malformed number '\\x1b[2J\\x9b'\n", 2},
        {"600 kB token", false, "", "--batch", "6j " + std::string(600000, '7') + "x 1 1 1 1 1\n",
         "\n", "ondrel: line 1: malformed number '" + std::string(40, '7') + "' (600001 bytes)\n",
         2},
        {"too many words", false, "", "--batch", eighty_ones, "\n",
         "ondrel: line 1: 81 words: a request has at most 64\n", 2},
        {"a comment after a request", false, "", "--batch", "3j 1 1 0 0 0 0 # (1 1 0; 0 0 0)\n",
         kValue, "", 0},
        {"the table under 100 MB", true, "ulimit -v 100000;", "table 3j --max-j 1 --exact", "",
         table, "", 0},
        {"6j of j = 5000 under 150 MB", true, "ulimit -v 150000;", big_6j, "", big_6j_value, "",
         0},
        {"the same line in a batch under 150 MB", true, "ulimit -v 150000;", "--batch",
         big_6j + "\n", big_6j_value, "", 0},
        {"a million digits under 100 MB", true, "ulimit -v 100000;",
         "--digits 1000000 3j 1 1 0 0 0 0", "", million, "", 0},
    };
    for (const Case &c : cases) {
        if (c.limits && ONDREL_TOOL_SANITIZED) continue;
        const Result r = run_shell(c.prefix, c.words, c.input);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err.substr(0, 400);
        EXPECT_EQ(r.out, c.out) << c.what;
        expect_err(r.err, c.err, c.what);
    }
}

// Fifteen 6j symbols with every j = 5000 need about 89 MiB each: under a 1 GB limit the
// threads take turns rather than stop the process.
TEST(ToolHostile, LargeLinesShareTheMemory) {
    if (ONDREL_TOOL_SANITIZED) GTEST_SKIP() << "ulimit -v and sanitizers do not mix";
    std::string input;
    for (int i = 0; i < 15; ++i) input += "6j 5000 5000 5000 5000 5000 5000\n";
    const Result r = run_shell("ulimit -v 1000000;", "--batch --threads 15", input);
    ASSERT_EQ(r.status, 0) << r.err;
    expect_err(r.err, "", "fifteen 6j");
    const std::vector<std::string> lines = split(r.out, '\n');
    ASSERT_EQ(lines.size(), 15u);
    const double expected = wigner6j(10000, 10000, 10000, 10000, 10000, 10000);
    ondrel_thread_cleanup();
    for (const std::string &line : lines)
        EXPECT_NEAR(std::strtod(line.c_str(), nullptr), expected, 1e-15 * std::fabs(expected));
}

// A request whose working memory cannot fit is refused before it starts, in a batch as a
// line in error, alone with status 1.
TEST(ToolHostile, WhatCannotFitIsRefused) {
    if (ONDREL_TOOL_SANITIZED) GTEST_SKIP() << "ulimit -v and sanitizers do not mix";
    const std::string needs = "needs about 30";  // 3 GiB for a million digits of 401 x 401
    const Result single = run_shell("ulimit -v 200000;", "--digits 1000000 ylm-matrix 200");
    EXPECT_EQ(single.status, 1);
    EXPECT_EQ(single.out, "");
    EXPECT_EQ(single.err.rfind("ondrel: " + needs, 0), 0u) << single.err;
    EXPECT_NE(single.err.find(" MiB of memory, more than the "), std::string::npos);
    const Result batch = run_shell("ulimit -v 200000;", "--batch",
                                   kLine + "--digits 1000000 ylm-matrix 200\n" + kLine);
    EXPECT_EQ(batch.status, 2);
    EXPECT_EQ(batch.out, kValue + "\n" + kValue);
    EXPECT_EQ(batch.err.rfind("ondrel: line 2: " + needs, 0), 0u) << batch.err;
}

// Under a 32 KiB stack limit every mode answers as it does with the usual stack: the
// evaluations run on threads whose stacks the command sets, and GMP's large products need
// more than the limit (a series of 6j symbols with j = 5000 takes about 90 KiB).
TEST(ToolHostile, ASmallStackLimitChangesNothing) {
    const std::string big6j = "6j 2000 2000 2000 2000 2000 2000\n";
    const struct {
        std::string words, input;
    } cases[] = {
        {"series 6j 5000 5000 5000 5000 5000", ""},
        {"--digits 30 6j 2000 2000 2000 2000 2000 2000", ""},
        {"--exact 3j 300 300 300 0 0 0", ""},
        {"--digits 30 table 6j --max-j 1 --fix j1=2000 --fix j2=2000 --fix j4=2000 --fix j5=2000",
         ""},
        {"rotation d 2000 0 0 0.5", ""},
        {"--batch --threads 1", kLine + big6j},
        {"--batch --threads 3", big6j + kLine + big6j},
    };
    for (const auto &c : cases) {
        const Result usual = run(c.words, c.input);
        ASSERT_EQ(usual.status, 0) << c.words << ": " << usual.err;
        ASSERT_FALSE(usual.out.empty()) << c.words;
        const Result small = run_shell("ulimit -s 32;", c.words, c.input);
        EXPECT_EQ(small.status, 0) << c.words << ": " << small.err;
        EXPECT_EQ(small.out, usual.out) << c.words;
        EXPECT_EQ(small.err, "") << c.words;
    }
}

// A reader that goes away after the first line stops the command at once, by SIGPIPE or,
// where SIGPIPE is ignored, with status 1 and no message; a table without a bar starts
// printing at once however large J is.
TEST(ToolHostile, ClosedOutputStopsAtOnce) {
    const std::vector<std::vector<std::string>> commands = {
        {"table", "3j", "--max-j", "6673"},
        {"table", "6j", "--max-j", "30", "--no-progress"},
        {"table", "9j", "--max-j", "1000000", "--threads", "3", "--format", "csv"},
        {"table", "ylm-matrix", "--max-j", "200", "--exact"},
    };
    for (const auto &args : commands)
        for (bool ignored : {false, true}) {
            const FirstLine r = first_line_then_close(args, ignored);
            EXPECT_FALSE(r.line.empty()) << args[1];
            if (ignored) {
                EXPECT_EQ(r.status, 1) << args[1];
                EXPECT_EQ(r.err, "") << args[1];
            } else {
                EXPECT_EQ(r.status, 128 + SIGPIPE) << args[1] << ": " << r.err;
            }
        }
    const FirstLine batch = first_line_then_close({"--batch"}, false);  // empty input
    EXPECT_EQ(batch.status, 0);
}

}  // namespace
