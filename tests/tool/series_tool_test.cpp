// ondrel series, run as a separate process: every member line against the library's
// correctly rounded single call bit for bit, --fixed, --exact and --digits against the single
// requests' own output, the two-j form, and the errors.
#include <ondrel.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// As long as run() has not set it, the status is -1, which no expected status equals.
struct Result {
    int status = -1;
    std::string out, err;
};

// Gives the file's bytes as they are, newlines included; a file that cannot be opened gives an
// empty string.
std::string slurp(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the command with these words (no shell quoting needed: numbers and names only).
Result run(const std::vector<std::string> &words) {
    // The names are unique to the process, not to the call, so two calls must not overlap. Both
    // files are removed before the result is returned.
    const std::string base = testing::TempDir() + "series_tool_" + std::to_string(getpid());
    std::string cmd = ONDREL_TOOL;
    for (const std::string &w : words) cmd += " '" + w + "'";
    cmd += " >" + base + ".out 2>" + base + ".err";
    Result r;
    const int s = std::system(cmd.c_str());
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : 128;
    r.out = slurp(base + ".out");
    r.err = slurp(base + ".err");
    std::remove((base + ".out").c_str());
    std::remove((base + ".err").c_str());
    return r;
}

// A newline at the end adds no empty element, so the size is the number of members printed.
std::vector<std::string> lines(const std::string &s) {
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

// A two-j value as the command prints it: "1", "-3/2".
std::string physical(int t) { return t % 2 == 0 ? std::to_string(t / 2) : std::to_string(t) + "/2"; }

// One series described in several ways: the arguments for the command, the library call in three
// precisions and the words of a single request. All take the two-j value x of the running momentum
// and hold the rest fixed, so a change to args has to be repeated in each function of the case.
struct Case {
    std::string kind;
    // In the order of the command's arguments, which first_of and last_of index by position: j1 j2
    // m1 m2 for 3j, j1 j2 j4 j5 j6 for 6j, and each momentum followed by its projection for cg and
    // gaunt.
    std::vector<int> args;  // two-j
    // The single correctly rounded call of the member at two-j x.
    std::function<double(int)> single;
    std::function<float(int)> single_f;
    std::function<long double(int)> single_l;
    std::function<std::vector<std::string>(int)> single_words;  // the single request
};

std::vector<Case> cases() {
    std::vector<Case> c;
    // The series leaves out the third projection, which has to bring the sum to zero: 3 - 1 - 2 =
    // 0 in two-j values, hence -2 in the calls and "-1" in the words.
    c.push_back({"3j", {7, 5, 3, -1},
                 [](int x) { return wigner3j_cr(7, 5, x, 3, -1, -2); },
                 [](int x) { return wigner3j_cr_f(7, 5, x, 3, -1, -2); },
                 [](int x) { return wigner3j_cr_l(7, 5, x, 3, -1, -2); },
                 [](int x) {
                     return std::vector<std::string>{"3j", "7/2", "5/2", physical(x), "3/2", "-1/2", "-1"};
                 }});
    // The running momentum is the third of the six, so x stands between args[1] and args[2].
    c.push_back({"6j", {4, 6, 4, 2, 4},
                 [](int x) { return wigner6j_cr(4, 6, x, 4, 2, 4); },
                 [](int x) { return wigner6j_cr_f(4, 6, x, 4, 2, 4); },
                 [](int x) { return wigner6j_cr_l(4, 6, x, 4, 2, 4); },
                 [](int x) {
                     return std::vector<std::string>{"6j", "2", "3", physical(x), "2", "1", "2"};
                 }});
    // Here the last projection is the sum of the other two, 1 - 2 = -1, not its negative as for 3j
    // and gaunt.
    c.push_back({"cg", {3, 1, 4, -2},
                 [](int x) { return clebsch_gordan_cr(3, 1, 4, -2, x, -1); },
                 [](int x) { return clebsch_gordan_cr_f(3, 1, 4, -2, x, -1); },
                 [](int x) { return clebsch_gordan_cr_l(3, 1, 4, -2, x, -1); },
                 [](int x) {
                     return std::vector<std::string>{"cg", "3/2", "1/2", "2", "-1", physical(x), "-1/2"};
                 }});
    // The projections 2, 0 and -2 add up to zero. Members whose three degrees have an odd sum
    // vanish, such as 3, 2, 2 at x = 4, but they still need their line.
    c.push_back({"gaunt", {6, 2, 4, 0},
                 [](int x) { return gaunt_cr(6, 2, 4, 0, x, -2); },
                 [](int x) { return gaunt_cr_f(6, 2, 4, 0, x, -2); },
                 [](int x) { return gaunt_cr_l(6, 2, 4, 0, x, -2); },
                 [](int x) {
                     return std::vector<std::string>{"gaunt", "3", "1", "2", "0", physical(x), "-1"};
                 }});
    return c;
}

// Options come before the word "series". The arguments are written as plain numbers or halves, so
// the options passed in must not include --two-j: the 3j case gives 7/2 5/2 3/2 -1/2.
std::vector<std::string> series_words(const Case &c, const std::vector<std::string> &options) {
    std::vector<std::string> w = options;
    w.push_back("series");
    w.push_back(c.kind);
    for (int a : c.args) w.push_back(physical(a));
    return w;
}

// The first and last two-j momentum of each case, written out.
int first_of(const Case &c) {
    // The lower end is the larger of two bounds. For 6j the running momentum closes two triangles,
    // |4 - 6| = 2 and |4 - 2| = 2. For the others one bound is the triangle and the other the size
    // of the projection: the cg case has |3 - 4| = 1 and |1 - 2| = 1, so it starts at 1, which is
    // 1/2.
    const auto &a = c.args;
    if (c.kind == "6j") return std::max(std::abs(a[0] - a[1]), std::abs(a[2] - a[3]));
    if (c.kind == "3j") return std::max(std::abs(a[0] - a[1]), std::abs(a[2] + a[3]));
    return std::max(std::abs(a[0] - a[2]), std::abs(a[1] + a[3]));
}
// Only 6j has two upper bounds, min(4 + 6, 4 + 2) = 6. The other cases end at 12 for 3j, 7 for cg
// and 10 for gaunt, which with their first members makes 6, 3, 4 and 5 lines for 3j, 6j, cg and
// gaunt.
int last_of(const Case &c) {
    const auto &a = c.args;
    if (c.kind == "6j") return std::min(a[0] + a[1], a[2] + a[3]);
    if (c.kind == "3j") return a[0] + a[1];
    return a[0] + a[2];
}

TEST(SeriesToolTest, EveryMemberIsTheCorrectlyRoundedSingleValue) {
    for (const Case &c : cases()) {
        for (const char *precision : {"--double", "--float", "--long-double"}) {
            const Result r = run(series_words(c, {precision}));
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            const std::vector<std::string> got = lines(r.out);
            // The loop below runs over the lines that were printed, so without this count a series
            // cut short would pass.
            ASSERT_EQ(static_cast<int>(got.size()), (last_of(c) - first_of(c)) / 2 + 1) << c.kind;
            for (size_t k = 0; k < got.size(); ++k) {
                // Neighbouring members differ by 1, which is 2 in two-j values; all members of a
                // series are therefore integers or all are halves.
                const int x = first_of(c) + 2 * static_cast<int>(k);
                const size_t space = got[k].find(' ');
                ASSERT_NE(space, std::string::npos);
                EXPECT_EQ(got[k].substr(0, space), physical(x)) << c.kind;
                const std::string value = got[k].substr(space + 1);
                if (std::strcmp(precision, "--double") == 0) {
                    const double v = std::strtod(value.c_str(), nullptr), want = c.single(x);
                    // Comparing bits also catches a zero printed with the wrong sign, which ==
                    // would accept.
                    EXPECT_EQ(std::memcmp(&v, &want, sizeof v), 0) << c.kind << ' ' << got[k];
                } else if (std::strcmp(precision, "--float") == 0) {
                    // Each precision is read with its own function; going through double could
                    // round the text twice or compare at the wrong precision.
                    const float v = std::strtof(value.c_str(), nullptr), want = c.single_f(x);
                    EXPECT_EQ(std::memcmp(&v, &want, sizeof v), 0) << c.kind << ' ' << got[k];
                } else {
                    const long double v = std::strtold(value.c_str(), nullptr), want = c.single_l(x);
                    // An x87 long double has 10 bytes of value; the bytes after them are padding
                    // with no defined content and must stay out of the comparison.
                    EXPECT_EQ(std::memcmp(&v, &want, 10), 0) << c.kind << ' ' << got[k];
                }
            }
        }
    }
}

// Compares text with text: each member line has to be the momentum, a space and exactly what the
// single request prints under the same options. With 18 members and four sets of options this
// starts 72 single commands besides the 16 series.
TEST(SeriesToolTest, FixedExactAndDigitsAsTheSingleRequests) {
    for (const Case &c : cases())
        for (const std::vector<std::string> &options :
             {std::vector<std::string>{"--exact"}, std::vector<std::string>{"--digits", "25"},
              std::vector<std::string>{"--fixed"}, std::vector<std::string>{"--fixed", "--float"}}) {
            const Result r = run(series_words(c, options));
            ASSERT_EQ(r.status, 0) << r.err;
            const std::vector<std::string> got = lines(r.out);
            ASSERT_EQ(static_cast<int>(got.size()), (last_of(c) - first_of(c)) / 2 + 1);
            for (size_t k = 0; k < got.size(); ++k) {
                const int x = first_of(c) + 2 * static_cast<int>(k);
                std::vector<std::string> w = options;
                for (const std::string &s : c.single_words(x)) w.push_back(s);
                const Result single = run(w);
                ASSERT_EQ(single.status, 0);
                // single.out still has its newline, which lines() took off the member's line.
                EXPECT_EQ(got[k] + "\n", physical(x) + " " + single.out) << c.kind;
            }
        }
}

// The option governs the output as well: the first column reads 0, 2, 4 for the momenta 0, 1, 2.
// The middle member is zero and is printed all the same.
TEST(SeriesToolTest, TwoJArgumentsAndMomenta) {
    const Result r = run({"--two-j", "series", "3j", "2", "2", "0", "0"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0 -0.5773502691896257\n2 0\n4 0.3651483716701107\n");
}

// With m1 = 2 above j1 = 1 there is no member at all. That counts as an answer, not an error, so
// the status is 0 and standard error stays empty.
TEST(SeriesToolTest, EmptySeriesPrintsNothing) {
    const Result r = run({"series", "3j", "1", "1", "2", "0"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

// A refused request leaves standard output empty, so no members appear ahead of the message. In
// the last row the top member is 5005 + 5005 = 10010, and the sum of the three momenta plus one is
// 20021, just past the limit.
TEST(SeriesToolTest, Errors) {
    struct Row {
        std::vector<std::string> words;
        std::string err;
    } rows[] = {
        {{"series"}, "ondrel: series takes a kind (3j, 6j, cg, gaunt) and its arguments\n"},
        {{"series", "9j", "1"}, "ondrel: unknown series '9j'; the series are 3j, 6j, cg, gaunt\n"},
        {{"series", "3j", "1", "1", "0"}, "ondrel: series 3j takes 4 arguments: j1 j2 m1 m2\n"},
        {{"series", "6j", "1", "1", "1", "1"}, "ondrel: series 6j takes 5 arguments: j1 j2 j4 j5 j6\n"},
        {{"series", "gaunt", "1/2", "1/2", "1", "0"},
         "ondrel: series gaunt: degrees and orders are integers, not 1/2\n"},
        {{"series", "3j", "5005", "5005", "0", "0"},
         "ondrel: momenta too large: the evaluation needs factorial arguments up to 20021, "
         "beyond the library's limit 20020\n"},
    };
    for (const Row &row : rows) {
        const Result r = run(row.words);
        EXPECT_EQ(r.status, 2) << row.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, row.err);
    }
}

}  // namespace
