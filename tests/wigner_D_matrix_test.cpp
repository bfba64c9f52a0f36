// The whole D^j(alpha, beta, gamma) matrix: every entry's parts the bits of
// wigner_D_cr (which the D tests check against MPFR), over angles where the fast
// path meets its special cases (phases that vanish exactly or nearly, tiny and
// huge angles, beta near 0 and pi, angles it leaves to the exact path), and at
// larger j on sampled entries; the cap and return rules; no floating-point flag.
#include <ondrel.h>

#include <gtest/gtest.h>

#include "support/bits.hpp"

#include <cfenv>
#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using support::same_bits;
using cplx = std::complex<double>;

std::string where(int tj, int i, int k, double a, double b, double g) {
    char s[160];
    std::snprintf(s, sizeof s, "2j %d entry (%d, %d) at (%a, %a, %a)", tj, i, k, a, b, g);
    return s;
}

// Entries (i, k) of the matrix against wigner_D_cr, all of them or every step-th.
void expect_entries(int tj, double a, double b, double g, int step) {
    const int n = tj + 1;
    std::vector<cplx> m(static_cast<size_t>(n) * n, cplx(7, 7));
    ASSERT_EQ(wigner_D_matrix_cr(tj, a, b, g, m.data(), n * n), n * n);
    for (int idx = 0; idx < n * n; idx += step) {
        const int i = idx / n, k = idx % n;
        double re, im;
        wigner_D_cr(tj, 2 * i - tj, 2 * k - tj, a, b, g, &re, &im);
        const cplx got = m[static_cast<size_t>(idx)];
        const bool nan = std::isnan(re) && std::isnan(got.real()) && std::isnan(im) && std::isnan(got.imag());
        EXPECT_TRUE(nan || (same_bits(got.real(), re) && same_bits(got.imag(), im)))
            << where(tj, i, k, a, b, g) << ": " << got << " vs (" << re << ", " << im << ")";
    }
}

TEST(WignerDMatrix, EveryEntryIsWignerDcr) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double a, b, g;
    } angles[] = {
        {0.7, 1.0, -2.1},        // 2.1 is nearly 3 x 0.7: phases of tm = 3 tmp nearly vanish
        {0.0, 1.3, 0.0},         // every phase exactly zero: re = d, im = +0
        {0.4, 2.0, 0.4},         // zero when m' = -m
        {0.5, 0.9, 0.25},        // zero when m' = -m / 2 exactly
        {1e300, 2.5, -3.0},      // huge angle, reduced exactly
        {1e-310, 1.0, 0.3},      // subnormal alpha: left to the exact path
        {0.3, 1e-200, 0.1},      // tiny beta: the rows refuse, the exact path
        {-2.0, 3.14159, 6.0},    // beta near pi
        {0.2, M_PI, -0.2},
        {1.0, -4.0, 2.0},        // negative beta, cos(beta/2) < 0
        {0.1, 0.0, 0.2},         // beta = 0: the diagonal phases
        {0.1, nan, 0.2},
        {std::numeric_limits<double>::infinity(), 1.0, 0.0},
    };
    for (const auto &x : angles)
        for (int tj : {0, 1, 2, 5, 12, 21}) expect_entries(tj, x.a, x.b, x.g, 1);
}

// Larger matrices on sampled entries: rows where the d entries leave double's
// exponent range (beta = 0.05 at 2j = 400), a half-integer j.
TEST(WignerDMatrix, LargerMatricesOnSampledEntries) {
#ifdef ONDREL_FORCE_EXACT
    GTEST_SKIP() << "every entry takes the exact path in this build: too slow here";
#endif
    expect_entries(400, 0.3, 0.05, -1.7, 997);
    expect_entries(301, -2.5, 2.2, 0.9, 499);
}

TEST(WignerDMatrix, CapAndReturnRules) {
    std::vector<cplx> m(10, cplx(3, 3));
    EXPECT_EQ(wigner_D_matrix_cr(2, 0.1, 0.5, 0.2, m.data(), 8), 9);
    for (const cplx &v : m) EXPECT_EQ(v, cplx(3, 3));
    EXPECT_EQ(wigner_D_matrix_cr(2, 0.1, 0.5, 0.2, nullptr, 9), 9);
    EXPECT_EQ(wigner_D_matrix_cr(-3, 0.1, 0.5, 0.2, m.data(), 10), 0);
    EXPECT_EQ(wigner_D_matrix_cr(20021, 0.1, 0.5, 0.2, m.data(), 10), -1);
    EXPECT_EQ(wigner_D_matrix_cr(2, 0.1, 0.5, 0.2, m.data(), 9), 9);
    EXPECT_EQ(m[9], cplx(3, 3));  // nothing past the matrix
}

// The double-double arithmetic's own flags do not reach the caller: results are
// bounded by 1, and callers (NumPy among them) report such flags.
TEST(WignerDMatrix, RaisesNoFloatingPointFlag) {
    const int flags = FE_OVERFLOW | FE_UNDERFLOW | FE_INVALID | FE_DIVBYZERO;
    std::vector<cplx> m(401 * 401);
#ifdef ONDREL_FORCE_EXACT
    const int large = 12;  // the exact path on every entry
#else
    const int large = 400;
#endif
    for (double b : {1e300, 1e-300, 4.9e-324, 3.0, 0.05}) {
        const double a = b == 4.9e-324 ? b : 0.5 * b;
        std::feclearexcept(FE_ALL_EXCEPT);
        wigner_D_matrix_cr(b == 0.05 ? large : 6, a, b, -b, m.data(), 401 * 401);
        EXPECT_EQ(std::fetestexcept(flags), 0) << "D matrix at " << b;
        std::feclearexcept(FE_ALL_EXCEPT);
        wigner_small_d_matrix_cr(b == 0.05 ? large : 6, b, reinterpret_cast<double *>(m.data()), 401 * 401);
        EXPECT_EQ(std::fetestexcept(flags), 0) << "d matrix at " << b;
    }
}

}  // namespace
