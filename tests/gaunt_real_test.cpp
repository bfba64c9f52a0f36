// Real Gaunt coefficient: known values, the expansion of the real harmonics
// through the real-to-complex matrix and complex Gaunt coefficients, the four
// precisions, and input that must give zero.
#include <ondrel.h>

#include <gtest/gtest.h>

#include "support/bits.hpp"
#include "support/correct_rounding.hpp"
#include "support/death.hpp"
#include "support/mpfr.hpp"
#include "support/over_sqrt_pi.hpp"
#include "support/precisions.hpp"

#include <bit>
#include <climits>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace support;

struct Args {
    int tl1, tm1, tl2, tm2, tl3, tm3;
};

// Every (l, m) with l <= lmax and |m| <= l in each place, in lexicographic order.
std::vector<Args> every_order(int lmax) {
    std::vector<Args> out;
    for (int l1 = 0; l1 <= lmax; ++l1)
        for (int l2 = 0; l2 <= lmax; ++l2)
            for (int l3 = 0; l3 <= lmax; ++l3)
                for (int m1 = -l1; m1 <= l1; ++m1)
                    for (int m2 = -l2; m2 <= l2; ++m2)
                        for (int m3 = -l3; m3 <= l3; ++m3)
                            out.push_back({2 * l1, 2 * m1, 2 * l2, 2 * m2, 2 * l3, 2 * m3});
    return out;
}

TEST(GauntReal, KnownValues) {
    const double inv_2_sqrt_pi = 0.28209479177387814;
    const double r = 0.218509686118416;  // sqrt(3 / (20 pi))
    const struct {
        Args a;
        double value;
    } cases[] = {
        {{2, 2, 2, 2, 0, 0}, inv_2_sqrt_pi},
        {{2, -2, 2, -2, 0, 0}, inv_2_sqrt_pi},
        {{0, 0, 0, 0, 0, 0}, inv_2_sqrt_pi},
        {{2, 2, 2, 2, 4, 4}, r},
        {{2, 2, 2, -2, 4, -4}, r},
        {{2, -2, 2, -2, 4, 4}, -r},
        {{2, 2, 2, 2, 4, 0}, -0.126156626101008},
        {{4, 2, 4, -2, 4, -4}, 0.156078347227440},
    };
    for (const auto &c : cases) {
        const Args &a = c.a;
        EXPECT_NEAR(gaunt_real(a.tl1, a.tm1, a.tl2, a.tm2, a.tl3, a.tm3), c.value, 1e-15)
            << a.tl1 << " " << a.tm1 << " " << a.tl2 << " " << a.tm2 << " " << a.tl3 << " "
            << a.tm3;
    }
    // The total 2 and the factor (1/sqrt(2))^2 are exact powers of two, so the
    // real coefficient has the very bits of its complex one.
    EXPECT_EQ(gaunt_real(4, -4, 4, -4, 0, 0), gaunt(4, 4, 4, -4, 0, 0));
}

std::vector<std::complex<long double>> matrix(int l) {
    std::vector<std::complex<long double>> u(static_cast<size_t>((2 * l + 1) * (2 * l + 1)));
    ondrel_real_ylm_in_complex_ylm_l(l, u.data());
    return u;
}

// R(l1 m1, l2 m2, l3 m3) = sum over mu of U1[mu1][m1] U2[mu2][m2] U3[mu3][m3]
// G(l1 mu1, l2 mu2, l3 mu3), the definition of the real harmonics applied
// to the integral; only mu3 = -mu1 - mu2 contributes.
TEST(GauntReal, EqualsTheMatrixExpansionOfComplexCoefficients) {
    const int lmax = 4;
    std::vector<std::vector<std::complex<long double>>> u;
    for (int l = 0; l <= lmax; ++l) u.push_back(matrix(l));
    int nonzero = 0;
    for (int l1 = 0; l1 <= lmax; ++l1)
        for (int l2 = 0; l2 <= lmax; ++l2)
            for (int l3 = 0; l3 <= lmax; ++l3)
                for (int m1 = -l1; m1 <= l1; ++m1)
                    for (int m2 = -l2; m2 <= l2; ++m2)
                        for (int m3 = -l3; m3 <= l3; ++m3) {
                            std::complex<long double> sum = 0;
                            for (int mu1 = -l1; mu1 <= l1; ++mu1) {
                                const auto a = u[l1][(mu1 + l1) * (2 * l1 + 1) + (m1 + l1)];
                                if (a == std::complex<long double>(0)) continue;
                                for (int mu2 = -l2; mu2 <= l2; ++mu2) {
                                    const int mu3 = -mu1 - mu2;
                                    if (std::abs(mu3) > l3) continue;
                                    const auto b = u[l2][(mu2 + l2) * (2 * l2 + 1) + (m2 + l2)];
                                    const auto c = u[l3][(mu3 + l3) * (2 * l3 + 1) + (m3 + l3)];
                                    sum += a * b * c *
                                           gaunt_l(2 * l1, 2 * mu1, 2 * l2, 2 * mu2, 2 * l3,
                                                   2 * mu3);
                                }
                            }
                            const long double got =
                                gaunt_real_l(2 * l1, 2 * m1, 2 * l2, 2 * m2, 2 * l3, 2 * m3);
                            const double got_d =
                                gaunt_real(2 * l1, 2 * m1, 2 * l2, 2 * m2, 2 * l3, 2 * m3);
                            const auto where = ::testing::Message()
                                               << l1 << " " << m1 << " " << l2 << " " << m2
                                               << " " << l3 << " " << m3;
                            EXPECT_NEAR(static_cast<double>(sum.imag()), 0.0, 1e-18) << where;
                            if (std::fabs(static_cast<double>(sum.real())) < 1e-17) {
                                EXPECT_EQ(got, 0.0L) << where;
                                EXPECT_EQ(got_d, 0.0) << where;
                                EXPECT_FALSE(std::signbit(got_d)) << where;
                                continue;
                            }
                            ++nonzero;
                            EXPECT_NEAR(static_cast<double>(got - sum.real()), 0.0, 1e-18) << where;
                            EXPECT_LE(ulps(got_d, static_cast<double>(sum.real())), 4) << where;
                        }
    EXPECT_GT(nonzero, 500);
}

TEST(GauntReal, FourPrecisionsAgree) {
    mpfr_t r;
    mpfr_init2(r, 128);
    for (const Args &a : every_order(3)) {
        const double d = gaunt_real(a.tl1, a.tm1, a.tl2, a.tm2, a.tl3, a.tm3);
        const float f = gaunt_real_f(a.tl1, a.tm1, a.tl2, a.tm2, a.tl3, a.tm3);
        const long double l = gaunt_real_l(a.tl1, a.tm1, a.tl2, a.tm2, a.tl3, a.tm3);
        gaunt_real_mpfr(r, a.tl1, a.tm1, a.tl2, a.tm2, a.tl3, a.tm3, MPFR_RNDN);
        const long double m = mpfr_get_ld(r, MPFR_RNDN);
        expect_precisions_agree(f, d, l, m);
    }
    mpfr_clear(r);
}

TEST(GauntReal, InputThatGivesPositiveZero) {
    const Args cases[] = {
        {2, 2, 2, -2, 0, 0},             // one negative order
        {2, -2, 2, -2, 2, -2},           // three negative orders
        {2, 2, 2, 0, 2, 0},              // a single non-zero order
        {2, 0, 2, 0, 2, 0},              // l1 + l2 + l3 odd
        {2, 4, 2, 4, 0, 0},              // |m| > l
        {2, 0, 2, 0, 8, 0},              // broken triangle
        {-2, 0, -2, 0, 0, 0},            // negative degrees
        {2, 2, 2, 2, -4, 0},             // a negative degree
        {1, 1, 1, -1, 0, 0},             // half-integers
        {2, 2, 2, 2, 4, 1},              // one odd order
        {INT_MAX, 0, INT_MAX, 0, 0, 0},  // odd and huge
        {0, INT_MIN, 0, INT_MIN, 0, 0},  // |INT_MIN| is no int
        {INT_MAX - 1, INT_MIN, INT_MAX - 1, INT_MIN, 0, 0},
        {INT_MIN, 0, INT_MIN, 0, INT_MIN, 0},
        // l1 + l2 + l3 odd beyond the tables: zero before any factorial or 2l + 1.
        {14000, 0, 14000, 0, 14002, 0},
        {20018, 0, 20018, 0, 2, 0},
        {2000000000, 2, 2000000000, -4, 2, -2},
        {INT_MAX - 1, 0, INT_MAX - 1, 0, INT_MAX - 1, 0},
    };
    for (const Args &a : cases) {
        const std::string where = spaced({a.tl1, a.tm1, a.tl2, a.tm2, a.tl3, a.tm3});
        expect_positive_zero(gaunt_real_f(a.tl1, a.tm1, a.tl2, a.tm2, a.tl3, a.tm3),
                             gaunt_real(a.tl1, a.tm1, a.tl2, a.tm2, a.tl3, a.tm3),
                             gaunt_real_l(a.tl1, a.tm1, a.tl2, a.tm2, a.tl3, a.tm3), where);
        expect_mpfr_positive_zero(
            [&](mpfr_ptr r, mpfr_rnd_t rnd) {
                gaunt_real_mpfr(r, a.tl1, a.tm1, a.tl2, a.tm2, a.tl3, a.tm3, rnd);
            },
            where);
    }
}

TEST(GauntReal, MaxFactorial) {
    EXPECT_EQ(gaunt_real_max_factorial(2, 0, 2, 0, 2, 0), 4);
    EXPECT_EQ(gaunt_real_max_factorial(4, -4, 4, 2, 4, 2), 7);
    EXPECT_EQ(gaunt_real_max_factorial(INT_MAX, 0, INT_MAX, 0, INT_MAX, 0), INT_MAX);
    EXPECT_EQ(gaunt_real_max_factorial(INT_MIN, 0, INT_MIN, 0, INT_MIN, 0), INT_MIN);
}

TEST(GauntRealDeathTest, FactorialBeyondTheTable) {
    EXPECT_DEATH(gaunt_real(20000, 2, 20000, 2, 20000, 4),
                 factorial_limit_lines(30001));
}

// Each correctly rounded result against the nearest number to the record's value
// over sqrt(pi), found by MPFR at 2p + 64 bits and more with a proven error bound:
// every small coefficient, in MPFR in every mode at several precisions too.
TEST(GauntReal, CorrectlyRoundedQuotientBySqrtPi) {
    EXPECT_GT(expect_correctly_rounded_over_sqrt_pi(
                  {gaunt_real_cr, gaunt_real_cr_f, gaunt_real_cr_l, gaunt_real_cr_mpfr},
                  every_order(4)),
              500);
}

}  // namespace
