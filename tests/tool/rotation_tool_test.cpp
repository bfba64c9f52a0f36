// ondrel rotation, run as a separate process: each printed value read back bit for
// bit as the library's correctly rounded call, the exact forms, the two-j form, and
// the errors with their exit status.
#include <ondrel.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The status stays -1 until run() has decoded how the shell ended, so a Result that was never
// filled passes no check for 0 or 2.
struct Result {
    int status = -1;
    std::string out, err;
};

// A file that cannot be opened reads as an empty string, the same as a command that wrote nothing.
std::string slurp(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each word goes to the shell in single quotes, so it arrives unchanged as one argument; a word
// must not contain a single quote itself. The process id keeps test processes that run side by
// side off each other's files, but calls within one process reuse the same two names and have to
// follow one another.
Result run(const std::vector<std::string> &words) {
    const std::string base = testing::TempDir() + "rotation_tool_" + std::to_string(getpid());
    std::string cmd = ONDREL_TOOL;
    for (const std::string &w : words) cmd += " '" + w + "'";
    cmd += " >" + base + ".out 2>" + base + ".err";
    Result r;
    const int s = std::system(cmd.c_str());
    // 128 stands for any end of the shell other than an exit, without saying which signal it was.
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : 128;
    r.out = slurp(base + ".out");
    r.err = slurp(base + ".err");
    std::remove((base + ".out").c_str());
    std::remove((base + ".err").c_str());
    return r;
}

// Compares bits, not values: 0.0 and -0.0 differ here, while a NaN matches a NaN of the same bits.
// With == both would go the other way.
bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(RotationTool, ValuesReadBackAsTheLibrarys) {
    struct Row {
        std::vector<std::string> words;
        double want, want_im;
    };
    // The library takes twice each momentum: the words 7/2 -3/2 1/2 stand for the call (7, -3, 1),
    // and 1 0 1 for (2, 0, 2). The --two-j row gives the doubled numbers itself and must reach the
    // same call. The D rows carry only placeholders, since their two expected parts are computed
    // in the loop.
    const Row rows[] = {
        {{"rotation", "half-pi", "1", "0", "1"}, wigner_d_half_pi_cr(2, 0, 2), NAN},
        {{"rotation", "half-pi", "7/2", "-3/2", "1/2"}, wigner_d_half_pi_cr(7, -3, 1), NAN},
        {{"--two-j", "rotation", "half-pi", "7", "-3", "1"}, wigner_d_half_pi_cr(7, -3, 1), NAN},
        {{"rotation", "half-pi", "2", "0", "1"}, wigner_d_half_pi_cr(4, 0, 2), NAN},
        {{"rotation", "d", "1/2", "1/2", "-1/2", "0.7"}, wigner_small_d_cr(1, 1, -1, 0.7), NAN},
        {{"rotation", "d", "5", "2", "-3", "-2.5"}, wigner_small_d_cr(10, 4, -6, -2.5), NAN},
        {{"rotation", "d", "3", "1", "1", "0x1p-30"}, wigner_small_d_cr(6, 2, 2, 0x1p-30), NAN},
        {{"rotation", "D", "1", "1", "0", "0.3", "0.7", "0.5"}, 0, 0},
        {{"rotation", "D", "3/2", "1/2", "-3/2", "-1", "2", "4"}, 0, 0},
    };
    for (const Row &row : rows) {
        const Result r = run(row.words);
        ASSERT_EQ(r.status, 0) << r.err;
        double got = 0, got_im = 0;
        // This finds the kind only while a D row starts with "rotation"; an option in front would
        // shift the momenta and angles read by index below.
        if (row.words[1] == "D") {
            ASSERT_EQ(std::sscanf(r.out.c_str(), "%lf %lf", &got, &got_im), 2) << r.out;
            // rotation D j m' m alpha beta gamma, the momenta as plain or halves
            auto tj = [](const std::string &s) {
                // atoi stops at the slash, so "3/2" gives 3, which is already twice the value; "1"
                // has no slash and is doubled to 2. Only halves may follow a slash.
                return s.find('/') == std::string::npos ? 2 * std::atoi(s.c_str()) : std::atoi(s.c_str());
            };
            auto angle = [&](int i) { return std::strtod(row.words[i].c_str(), nullptr); };
            double re, im;
            wigner_D_cr(tj(row.words[2]), tj(row.words[3]), tj(row.words[4]), angle(5), angle(6),
                        angle(7), &re, &im);
            EXPECT_TRUE(same(got, re) && same(got_im, im)) << r.out;
        } else {
            got = std::strtod(r.out.c_str(), nullptr);
            EXPECT_TRUE(same(got, row.want)) << r.out;
        }
    }
}

// These rows compare the whole text, newline included, because an exact form or 25 digits cannot
// be checked by reading back a double.
TEST(RotationTool, ExactAndDigits) {
    struct Row {
        std::vector<std::string> words;
        std::string out;
    };
    const Row rows[] = {
        {{"--exact", "rotation", "half-pi", "1", "1", "0"}, "-sqrt(2)/2\n"},
        {{"--exact", "rotation", "half-pi", "1", "0", "0"}, "0\n"},
        {{"--exact", "rotation", "half-pi", "2", "0", "0"}, "-1/2\n"},
        {{"--exact", "rotation", "half-pi", "3/2", "3/2", "-1/2"}, "sqrt(6)/4\n"},
        {{"--digits", "25", "rotation", "half-pi", "1/2", "1/2", "1/2"}, "0.7071067811865475244008444\n"},
        {{"--float", "rotation", "half-pi", "1", "1", "1"}, "0.5\n"},
    };
    for (const Row &row : rows) {
        const Result r = run(row.words);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, row.out);
    }
    const Result f = run({"--float", "rotation", "d", "1", "0", "0", "0.1"});
    // The text has to be read as a float: digits that suffice to identify a float generally name a
    // different double.
    EXPECT_EQ(std::strtof(f.out.c_str(), nullptr), wigner_small_d_cr_f(2, 0, 0, 0.1f));
}

TEST(RotationTool, Errors) {
    struct Row {
        std::vector<std::string> words;
        std::string err;
    };
    // In the half-pi row j + m' = 10011 + 10010 = 20021, one above the 20020 that the message
    // names.
    const Row rows[] = {
        {{"rotation"}, "ondrel: rotation takes a kind (half-pi, d, D) and its arguments\n"},
        {{"rotation", "e", "1"}, "ondrel: unknown rotation 'e'; the kinds are half-pi, d, D\n"},
        {{"rotation", "d", "1", "1", "1"}, "ondrel: rotation d takes 4 arguments: j m' m beta\n"},
        {{"rotation", "d", "1", "1", "1", "x"}, "ondrel: 'x' is not an angle\n"},
        {{"rotation", "half-pi", "10011", "10010", "0"},
         "ondrel: momenta too large: a factorial argument would exceed 20020\n"},
        {{"--exact", "rotation", "d", "1", "1", "1", "0.5"},
         "ondrel: rotation d gives float or double values only (--float, --double)\n"},
    };
    for (const Row &row : rows) {
        const Result r = run(row.words);
        EXPECT_EQ(r.status, 2) << row.words.back();
        EXPECT_EQ(r.err, row.err);
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
