// How the command reads the forms a request may take: numbers in exponent form, angles
// that are infinities or too large, CRLF lines at the length limit, series, rotation and
// table lines in a batch, and an explanation that cannot be written.  Each case is the
// whole output, the whole standard error and the exit status.
#include "run_tool.hpp"

#include <ondrel.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace tool_test;

const std::string kValue = "-0.5773502691896257\n";  // 3j 1 1 0 0 0 0
const std::string kLine = "3j 1 1 0 0 0 0\n";

// A batch line of exactly `bytes` bytes before its line end.
std::string line_of(size_t bytes, const std::string &end) {
    return "3j 1 1 0 0 0 0" + std::string(bytes - 14, ' ') + end;
}

TEST(ToolRequestForms, EachCaseItsOutputMessageAndStatus) {
    const std::string too_long = "ondrel: line 1: longer than 1048576 bytes; skipped\n";
    const std::string table_line =
        "table is not a batch line: a table is a command of its own (ondrel table FAMILY --max-j J)";
    const struct Case {
        const char *what;
        std::string prefix, words, input, out, err;
        int status;
    } cases[] = {
        // Decimals in exponent form, judged by their exact value.
        {"1e0", "", "--exact 3j 1e0 1 0 0 0 0", "", "-sqrt(3)/3\n", "", 0},
        {"exponent forms", "", "--exact 3j 15e-1 .1E+1 5e-1 5e-1 -1e0 50E-2", "", "sqrt(3)/6\n",
         "", 0},
        {"exponent form with --two-j", "", "--two-j 3j 2e0 2 0 0 0 0", "", "",
         "ondrel: malformed number '2e0' (--two-j takes integers)\n", 2},
        {"a quarter in exponent form", "", "3j 25e-2 1 1 0 0 0", "", "",
         "ondrel: '25e-2' is not an integer or half-integer\n", 2},
        {"a tiny decimal", "", "3j 1e-400 1 1 0 0 0", "", "",
         "ondrel: '1e-400' is not an integer or half-integer\n", 2},
        {"a decimal past the range", "", "3j 1e400 1 1 0 0 0", "", "",
         "ondrel: '1e400' is out of range (twice its value must lie within +-2147483647)\n", 2},
        {"the largest half-integer", "", "3j 10737418235e-1 1 1 0 0 0", "", "0\n", "", 0},
        {"zero with a huge exponent", "", "--exact 3j 0e99999999999999999999 1 1 0 0 0", "",
         "-sqrt(3)/3\n", "", 0},
        {"no exponent digits", "", "3j 1e+ 1 1 0 0 0", "", "", "ondrel: malformed number '1e+'\n",
         2},
        // Angles.
        {"-inf as an angle", "", "rotation d 1 0 0 -inf", "", "nan\n", "", 0},
        {"-Infinity as an angle", "", "rotation D 1 0 0 0 -Infinity 0", "", "nan nan\n", "", 0},
        {"-inf as a momentum", "", "3j -inf 1 1 0 0 0", "", "", "ondrel: malformed number '-inf'\n",
         2},
        {"an angle past the doubles", "", "rotation d 1 0 0 1e400", "", "",
         "ondrel: '1e400' is too large for an angle (beyond the largest double)\n", 2},
        {"a negative one", "", "rotation D 1 0 0 0 0 -1e400", "", "",
         "ondrel: '-1e400' is too large for an angle (beyond the largest double)\n", 2},
        {"an angle past the floats", "", "--float rotation d 1 0 0 1e39", "", "",
         "ondrel: '1e39' is too large for an angle (beyond the largest float)\n", 2},
        {"in a batch", "", "--batch", "rotation d 1 0 0 1e400\n" + kLine, "\n" + kValue,
         "ondrel: line 1: '1e400' is too large for an angle (beyond the largest double)\n", 2},
        // The CR of a CRLF line end does not count towards the limit.
        {"1 MiB and CRLF", "", "--batch", line_of(1 << 20, "\r\n") + kLine, kValue + kValue, "", 0},
        {"1 MiB and a CR at the end", "", "--batch", line_of(1 << 20, "\r"), kValue, "", 0},
        {"1 MiB + 1 and CRLF", "", "--batch", line_of((1 << 20) + 1, "\r\n") + kLine,
         "\n" + kValue, too_long, 2},
        {"1 MiB + 1 and LF", "", "--batch", line_of((1 << 20) + 1, "\n") + kLine, "\n" + kValue,
         too_long, 2},
        // Series and rotation lines in a batch; a table line is refused by name.
        {"series line", "", "--batch", "series 3j 1 1 0 0\n",
         "0 -0.5773502691896257, 1 0, 2 0.3651483716701107\n", "", 0},
        {"series line, its own options", "", "--batch --threads 2",
         "--exact series gaunt 1 0 1 0\n--two-j --fixed series cg 1 1 1 -1\n",
         "0 1/(2*sqrt(pi)), 1 0, 2 sqrt(5)/(5*sqrt(pi))\n0 0.7071067811865475, 2 0.7071067811865475\n",
         "", 0},
        {"series without members", "", "--batch", "series 3j 1 1 2 0\n" + kLine, "\n" + kValue, "",
         0},
        {"series past the limits", "", "--batch", "series 3j 10000 10000 0 0\n" + kLine,
         "\n" + kValue,
         "ondrel: line 1: momenta too large: the evaluation needs factorial arguments up to 40001, "
         "beyond the library's limit 20020\n",
         2},
        {"rotation lines", "", "--batch",
         "--exact rotation half-pi 1 1 0\nrotation D 1 1 0 0.3 0.7 0.5\n",
         "-sqrt(2)/2\n-0.43518509504712843 0.13461852518788614\n", "", 0},
        {"table line", "", "--batch", "table 3j --max-j 1\n" + kLine, "\n" + kValue,
         "ondrel: line 1: " + table_line + "\n", 2},
        {"table line after options", "", "--batch", "--digits 3 table 6j --max-j 1 --format csv\n",
         "\n", "ondrel: line 1: " + table_line + "\n", 2},
        {"table as an argument", "", "--batch", "3j table 1 1 0 0 0\n", "\n",
         "ondrel: line 1: malformed number 'table'\n", 2},
        // An explanation asked for and not written is a failure.
        {"--why to a full disk", "exec 2>/dev/full;", "--why 3j 1 1 3 0 0 0", "", "0\n", "", 1},
        {"--why, nothing to explain", "exec 2>/dev/full;", "--why 3j 1 1 0 0 0 0", "", kValue, "",
         0},
    };
    for (const Case &c : cases) {
        const Result r = c.prefix.empty() ? run(c.words, c.input)
                                          : run_shell(c.prefix, c.words, c.input);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err.substr(0, 400);
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

// A series or rotation line of a batch prints what the command prints for it alone, its
// lines joined by ", ", at every output option.
TEST(ToolRequestForms, BatchLinesAgreeWithTheCommandsAlone) {
    const std::vector<std::string> requests = {
        "series 3j 5/2 3/2 1/2 -1/2",    "--float series 6j 2 2 2 2 2",
        "--long-double series cg 3 1 2 -1", "--digits 20 series gaunt 3 1 2 0",
        "--exact series 6j 3/2 1 3/2 1 1", "--two-j series 3j 3 3 1 -1",
        "rotation half-pi 5/2 1/2 -3/2", "--float rotation d 3 2 -1 0.25",
        "rotation D 2 1 -1 0.5 -1.5 inf", "--fixed --long-double rotation half-pi 7 3 -2",
    };
    std::string input, expected;
    for (const std::string &request : requests) {
        input += request + "\n";
        const Result alone = run(request);
        ASSERT_EQ(alone.status, 0) << request << ": " << alone.err;
        std::string joined;
        for (const std::string &line : split(alone.out, '\n'))
            if (!line.empty()) joined += (joined.empty() ? "" : ", ") + line;
        expected += joined + "\n";
    }
    for (const char *threads : {"1", "4"}) {
        const Result batch = run({"--batch", "--threads", threads}, input);
        EXPECT_EQ(batch.status, 0) << batch.err;
        EXPECT_EQ(batch.out, expected) << threads << " threads";
        EXPECT_EQ(batch.err, "");
    }
}

// Numbers in exponent form are the values they denote: the same bits as their plain form.
TEST(ToolRequestForms, ExponentFormsAreTheirValues) {
    const Result plain = run("--batch", "6j 3/2 1 5/2 2 3/2 1\n");
    const Result exponent = run("--batch", "6j 15e-1 1e0 25E-1 0.2e1 150e-2 +1.0e0\n");
    ASSERT_EQ(plain.status, 0);
    EXPECT_EQ(exponent.status, 0) << exponent.err;
    EXPECT_EQ(exponent.out, plain.out);
    EXPECT_EQ(plain.out, run("--batch", "--two-j 6j 3 2 5 4 3 2\n").out);
}

}  // namespace
