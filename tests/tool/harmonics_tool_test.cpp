// ondrel ylm and ondrel real-ylm, run as a separate process: each printed value read
// back bit for bit as the library's correctly rounded call in every format, N correct
// digits against MPFR, batch lines, and the refusals with their exit status.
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

// The status stays -1 until run() fills it in; 128 there stands for a child that did not exit
// normally.
struct Result {
    int status = -1;
    std::string out, err;
};

// A file that cannot be opened reads as an empty string.
std::string slurp(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Goes through the shell with each word in single quotes, so a word must not contain a single
// quote itself. The file names depend only on the process id, so calls within one process must
// follow one another.
Result run(const std::vector<std::string> &words, const std::string &input = "") {
    const std::string base = testing::TempDir() + "harmonics_tool_" + std::to_string(getpid());
    std::string cmd = ONDREL_TOOL;
    for (const std::string &w : words) cmd += " '" + w + "'";
    if (!input.empty()) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the command reads it.
        std::ofstream(base + ".in") << input;
        cmd += " <" + base + ".in";
    }
    cmd += " >" + base + ".out 2>" + base + ".err";
    Result r;
    const int s = std::system(cmd.c_str());
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : 128;
    r.out = slurp(base + ".out");
    r.err = slurp(base + ".err");
    // Without input there is no .in file, and the failed removal is ignored.
    for (const char *ext : {".in", ".out", ".err"}) std::remove((base + ext).c_str());
    return r;
}

// Compares bytes, so +0 and -0 differ and a NaN equals an identical NaN. An x87 long double holds
// its value in 10 bytes; the rest is padding, whose content is unspecified.
template <typename T> bool same(T a, T b) {
    return std::memcmp(&a, &b, sizeof(T) == sizeof(long double) ? 10 : sizeof(T)) == 0;
}

TEST(HarmonicsTool, ValuesReadBackAsTheLibrarys) {
    // tl and tm are twice l and m. The angles stay text so that the tool and the library call
    // start from the same decimal.
    struct Row {
        int tl, tm;
        const char *theta, *phi;
    };
    // Includes negative orders and angles, and zero angles: theta = 0 with m = 1, and phi = 0,
    // where the imaginary part vanishes.
    const Row rows[] = {{2, 2, "0.7", "0.3"}, {20, -6, "2.1", "-1.3"}, {8, 0, "-0.5", "4"},
                        {200, 100, "1.2", "0.3"}, {4, 2, "0", "1"}, {6, -4, "0.5", "0"}};
    for (const Row &q : rows) {
        // The plain command takes l and m themselves: 20 and -6 become "10" and "-3".
        const std::string l = std::to_string(q.tl / 2), m = std::to_string(q.tm / 2);
        const double t = std::strtod(q.theta, nullptr), f = std::strtod(q.phi, nullptr);
        double re, im;
        ondrel_ylm_cr(q.tl, q.tm, t, f, &re, &im);
        Result r = run({"ylm", l, m, q.theta, q.phi});
        ASSERT_EQ(r.status, 0) << r.err;
        char *end;
        // Leaves end just after the real part; the next call skips the space and reads the
        // imaginary part.
        const double got_re = std::strtod(r.out.c_str(), &end);
        const double got_im = std::strtod(end, nullptr);
        EXPECT_TRUE(same(got_re, re) && same(got_im, im)) << r.out;
        // With --two-j the doubled values go in unhalved.
        r = run({"--two-j", "real-ylm", std::to_string(q.tl), std::to_string(q.tm), q.theta, q.phi});
        EXPECT_TRUE(same(std::strtod(r.out.c_str(), nullptr), ondrel_real_ylm_cr(q.tl, q.tm, t, f)))
            << r.out;
        float ref, imf;
        // Parsed directly as float, since 0.7 as a float is a different angle from 0.7 as a
        // double.
        const float tf = std::strtof(q.theta, nullptr), ff = std::strtof(q.phi, nullptr);
        ondrel_ylm_cr_f(q.tl, q.tm, tf, ff, &ref, &imf);
        r = run({"--float", "ylm", l, m, q.theta, q.phi});
        const float gf = std::strtof(r.out.c_str(), &end);
        EXPECT_TRUE(same(gf, ref) && same(std::strtof(end, nullptr), imf)) << r.out;
        long double rel, iml;
        ondrel_ylm_cr_l(q.tl, q.tm, std::strtold(q.theta, nullptr), std::strtold(q.phi, nullptr),
                        &rel, &iml);
        r = run({"--long-double", "ylm", l, m, q.theta, q.phi});
        const long double gl = std::strtold(r.out.c_str(), &end);
        EXPECT_TRUE(same(gl, rel) && same(std::strtold(end, nullptr), iml)) << r.out;
    }
}

// 40 digits of Y(10, 3)(1.2, -0.4) (mpmath at 60 digits) and the zero part.
TEST(HarmonicsTool, Digits) {
    const Result r = run({"--digits", "40", "ylm", "10", "3", "1.2", "-0.4"});
    EXPECT_EQ(r.out,
              "-0.06778446745450545054579222360346076876922 "
              "0.1743519279180749019841493991416659184190\n");
    // For m = 0 the imaginary part is exactly zero and prints as a bare 0, not padded to five
    // digits.
    EXPECT_EQ(run({"--digits", "5", "ylm", "2", "0", "0.5", "0"}).out, "0.41331 0\n");
}

TEST(HarmonicsTool, BatchLines) {
    // A nan angle is answered with nan parts and leaves the status at 0, unlike the unparsable
    // angle x in Refusals.
    const Result r = run({"--batch"}, "ylm 1 1 0.7 0.3\nreal-ylm 1 0 0.1 0\nylm 1 1 nan 0\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "-0.2126325305827379 -0.06577494955546766\n0.48616153450871147\nnan nan\n");
}

TEST(HarmonicsTool, Refusals) {
    struct Row {
        std::vector<std::string> words;
        std::string err;
    };
    // In the last row l + m = 20030 passes the limit of 20020, though l alone does not.
    const Row rows[] = {
        {{"--exact", "ylm", "1", "1", "0.7", "0.3"},
         "ondrel: ylm has no exact form (its values are transcendental); use --digits N\n"},
        {{"--fixed", "real-ylm", "1", "1", "0.7", "0.3"},
         "ondrel: real-ylm has only the correctly rounded form (no --fixed)\n"},
        {{"ylm", "1", "1", "0.7"}, "ondrel: ylm takes 4 arguments: l m theta phi\n"},
        {{"ylm", "1", "1", "x", "0.3"}, "ondrel: 'x' is not an angle\n"},
        {{"ylm", "20000", "30", "0.5", "0.5"},
         "ondrel: momenta too large: a factorial argument would exceed 20020\n"},
    };
    for (const Row &q : rows) {
        const Result r = run(q.words);
        EXPECT_EQ(r.status, 2) << q.err;
        EXPECT_EQ(r.err, q.err);
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
