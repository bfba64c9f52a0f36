// Instructions per member of a whole 3j series (J J j3; M -M 0), j3 = 0 .. 2J,
// against one correctly rounded single call per member and against a plain
// double-precision three-term recursion (the floor: fast, and inexact near sign
// changes and at large j).  One warm pass, then the counted passes between
// callgrind's instrumentation markers:
//
//   valgrind --tool=callgrind --instr-atstart=no ondrel_series_bench MODE TJ
//
// MODE is series, single or double; TJ is 2J (cg: the Clebsch-Gordan series
// <J M J -M | j 0>, float: the 3j series in float, gaunt: the Gaunt series
// (J M, J -M) over l3 for an even J, sixj: {J J j3; J J J}, counted the same
// way).  bench/series.sh runs every mode
// and size and prints the table.  Nothing here checks a result's time.
#include <ondrel.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Schulten and Gordon's recursion in j3 for (j1 j2 j3; m1 m2 m3), from both ends
// towards the middle (into the classically allowed region, where it is stable),
// the two halves matched at the middle member, then normalised by
// sum (2 j3 + 1) f^2 = 1 and signed by the last member, (-1)^(j1 - j2 - m3).
// Integer momenta only.
void double_recursion(int j1, int j2, int m1, int m2, double *f) {
    const int m3 = -m1 - m2;
    const int lo = std::max(std::abs(j1 - j2), std::abs(m3)), hi = j1 + j2;
    auto A = [&](double j) {
        return std::sqrt((j * j - double(j1 - j2) * (j1 - j2)) *
                         ((double(j1) + j2 + 1) * (double(j1) + j2 + 1) - j * j) *
                         (j * j - double(m3) * m3));
    };
    auto B = [&](double j) {
        return -(2 * j + 1) * ((double(j1) * (j1 + 1) - double(j2) * (j2 + 1)) * m3 -
                               j * (j + 1) * (m2 - m1));
    };
    const int n = hi - lo + 1, mid = n / 2;
    // Forward to the middle.  The second member from the first: the two-term
    // relation at lo > 0; at lo = 0 (j1 = j2, m3 = 0), (j j 1; m -m 0) / (j j 0; m -m 0)
    // = m / sqrt(j (j + 1)).
    f[0] = 1;
    if (n > 1)
        f[1] = lo == 0 ? m1 / std::sqrt(double(j1) * (j1 + 1)) : -B(lo) / (lo * A(lo + 1));
    for (int k = 1; k < mid; ++k) {
        const double j = lo + k;
        f[k + 1] = -(B(j) * f[k] + (j + 1) * A(j) * f[k - 1]) / (j * A(j + 1));
    }
    // Backward to the middle into a second array, from the last member, whose
    // relation has no term above it.
    std::vector<double> g(static_cast<size_t>(n));
    g[n - 1] = 1;
    if (n > 1) g[n - 2] = -B(hi) / ((hi + 1) * A(hi));
    for (int k = n - 2; k >= mid && k >= 1; --k) {
        const double j = lo + k;
        g[k - 1] = -(B(j) * g[k] + j * A(j + 1) * g[k + 1]) / ((j + 1) * A(j));
    }
    // Match at the middle (or next to it where the middle member vanishes).
    int c = mid;
    if (n > 2 && std::fabs(f[c]) < 1e-300) c = mid - 1;
    const double r = f[c] / g[c];
    for (int k = mid + 1; k < n; ++k) f[k] = g[k] * r;
    double norm = 0;
    for (int k = 0; k < n; ++k) norm += (2.0 * (lo + k) + 1) * f[k] * f[k];
    double scale = 1 / std::sqrt(norm);
    const bool negative = ((j1 - j2 - m3) % 2 != 0);
    if ((f[n - 1] < 0) != negative) scale = -scale;
    for (int k = 0; k < n; ++k) f[k] *= scale;
}

int members(int tj) { return tj + 1; }

void pass(const char *mode, int tj, std::vector<double> &out) {
    const int tm = 2 * (tj / 4);  // M = J / 2, rounded down to an integer
    if (std::strcmp(mode, "series") == 0) {
        wigner3j_series_j3_cr(tj, tj, tm, -tm, out.data(), members(tj), nullptr);
    } else if (std::strcmp(mode, "sixj") == 0) {
        wigner6j_series_j3_cr(tj, tj, tj, tj, tj, out.data(), members(tj), nullptr);
    } else if (std::strcmp(mode, "gaunt") == 0) {
        gaunt_series_l3_cr(tj, tm, tj, -tm, out.data(), members(tj), nullptr);
    } else if (std::strcmp(mode, "cg") == 0) {
        clebsch_gordan_series_j_cr(tj, tm, tj, -tm, out.data(), members(tj), nullptr);
    } else if (std::strcmp(mode, "float") == 0) {
        std::vector<float> f(out.size());
        wigner3j_series_j3_cr_f(tj, tj, tm, -tm, f.data(), members(tj), nullptr);
        for (size_t k = 0; k < f.size(); ++k) out[k] = f[k];
    } else if (std::strcmp(mode, "single") == 0) {
        for (int k = 0; k < members(tj); ++k) out[k] = wigner3j_cr(tj, tj, 2 * k, tm, -tm, 0);
    } else {
        double_recursion(tj / 2, tj / 2, tm / 2, -tm / 2, out.data());
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s series|cg|float|gaunt|sixj|single|double TJ\n", argv[0]);
        return 2;
    }
    const char *mode = argv[1];
    const int tj = std::atoi(argv[2]);
    std::vector<double> out(members(tj));
    pass(mode, tj, out);  // warm: the thread's workspace, state and factorial cache
    const int passes = tj >= 2000 ? 1 : tj >= 200 ? 5 : 50;
    CALLGRIND_START_INSTRUMENTATION;
    for (int p = 0; p < passes; ++p) pass(mode, tj, out);
    CALLGRIND_STOP_INSTRUMENTATION;
    std::printf("members=%d passes=%d\n", members(tj) * passes, passes);
    // The floor is checked against the exact values loosely, so that it is a
    // recursion that works, not a loop of nothing.
    if (std::strcmp(mode, "double") == 0) {
        std::vector<double> exact(members(tj));
        pass("series", tj, exact);
        double worst = 0;
        for (int k = 0; k < members(tj); ++k)
            worst = std::max(worst, std::fabs(out[k] - exact[k]));
        std::printf("double recursion: largest absolute error %.3g\n", worst);
    }
    return 0;
}
