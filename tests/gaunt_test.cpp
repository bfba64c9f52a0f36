// Gaunt coefficient: known values, the product of two 3j symbols computed
// independently in MPFR, symmetry, the four precisions, input that must give
// zero, and the fatal paths for momenta beyond the prime table.
#include <ondrel.h>

#include <gtest/gtest.h>

#include "support/bits.hpp"
#include "support/correct_rounding.hpp"
#include "support/death.hpp"
#include "support/over_sqrt_pi.hpp"
#include "support/precisions.hpp"

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace support;

struct Args {
    int tl1, tm1, tl2, tm2, tl3, tm3;
};

TEST(Gaunt, KnownValues) {
    const double inv_2_sqrt_pi = 0.28209479177387814;
    const struct {
        Args a;
        double value;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0}, inv_2_sqrt_pi},
        {{2, 0, 2, 0, 0, 0}, inv_2_sqrt_pi},
        {{2, 2, 2, -2, 0, 0}, -inv_2_sqrt_pi},
        {{4, 2, 2, 0, 2, -2}, -0.218509686118416},
        {{4, 4, 2, -2, 2, -2}, 0.309019361618552},
    };
    for (const auto &c : cases) {
        const Args &a = c.a;
        const double g = gaunt(a.tl1, a.tm1, a.tl2, a.tm2, a.tl3, a.tm3);
        EXPECT_NEAR(g, c.value, 1e-15) << a.tl1 << " " << a.tm1 << " " << a.tl2 << " " << a.tm2
                                       << " " << a.tl3 << " " << a.tm3;
    }
    EXPECT_LE(ulps(gaunt(0, 0, 0, 0, 0, 0), inv_2_sqrt_pi), 2);
}

// The record holds G sqrt(pi) = 1/2 exactly, so the double result is 1/2 divided
// by the fixed constant.
TEST(Gaunt, DividesByTheFixedSqrtPi) {
    EXPECT_EQ(gaunt(0, 0, 0, 0, 0, 0), 0.5 / std::bit_cast<double>(UINT64_C(0x3FFC5BF891B4EF6A)));
    EXPECT_EQ(gaunt_f(0, 0, 0, 0, 0, 0), 0.5f / std::bit_cast<float>(UINT32_C(0x3FE2DFC5)));
    EXPECT_EQ(gaunt_l(0, 0, 0, 0, 0, 0), 0.5L / sqrtl(acosl(-1.0L)));
}

std::vector<Args> all_orders(int lmax);

// Callers depend on these exact bits: every result is the converted record
// divided by one fixed constant per precision.  A neighbouring constant
// changes some of these quotients.
TEST(Gaunt, ResultIsTheConvertedRecordOverSqrtPi) {
    const double c = std::bit_cast<double>(UINT64_C(0x3FFC5BF891B4EF6A));  // 1.7724538509055159
    const float cf = std::bit_cast<float>(UINT32_C(0x3FE2DFC5));           // 1.7724539
    const long double cl = sqrtl(acosl(-1.0L));
    const ondrel_exact *e = &ondrel_scratch_acquire()->exact;
    for (const Args &a : all_orders(3)) {
        const double d = gaunt(a.tl1, a.tm1, a.tl2, a.tm2, a.tl3, a.tm3);
        EXPECT_EQ(d, ondrel_exact_to_double(e) / c);
        const float f = gaunt_f(a.tl1, a.tm1, a.tl2, a.tm2, a.tl3, a.tm3);
        EXPECT_EQ(f, ondrel_exact_to_float(e) / cf);
        const long double l = gaunt_l(a.tl1, a.tm1, a.tl2, a.tm2, a.tl3, a.tm3);
        EXPECT_EQ(l, ondrel_exact_to_long_double(e) / cl);
    }
}

// G = sqrt((2l1+1)(2l2+1)(2l3+1) / (4 pi)) (l1 l2 l3; 0 0 0) (l1 l2 l3; m1 m2 m3),
// evaluated at 256 bits from the 3j family.
void reference(mpfr_ptr out, const Args &a) {
    mpfr_t t, u;
    mpfr_inits2(256, t, u, static_cast<mpfr_ptr>(nullptr));
    wigner3j_mpfr(t, a.tl1, a.tl2, a.tl3, 0, 0, 0, MPFR_RNDN);
    wigner3j_mpfr(u, a.tl1, a.tl2, a.tl3, a.tm1, a.tm2, a.tm3, MPFR_RNDN);
    mpfr_mul(out, t, u, MPFR_RNDN);
    mpfr_set_ui(t, static_cast<unsigned long>(a.tl1 + 1) * (a.tl2 + 1) * (a.tl3 + 1), MPFR_RNDN);
    mpfr_const_pi(u, MPFR_RNDN);
    mpfr_mul_ui(u, u, 4, MPFR_RNDN);
    mpfr_div(t, t, u, MPFR_RNDN);
    mpfr_sqrt(t, t, MPFR_RNDN);
    mpfr_mul(out, out, t, MPFR_RNDN);
    mpfr_clears(t, u, static_cast<mpfr_ptr>(nullptr));
}

// Every (l, m) with l <= lmax and m3 = -m1 - m2, including |m3| > l3.
std::vector<Args> all_orders(int lmax) {
    std::vector<Args> out;
    for (int l1 = 0; l1 <= lmax; ++l1)
        for (int l2 = 0; l2 <= lmax; ++l2)
            for (int l3 = 0; l3 <= lmax; ++l3)
                for (int m1 = -l1; m1 <= l1; ++m1)
                    for (int m2 = -l2; m2 <= l2; ++m2)
                        out.push_back({2 * l1, 2 * m1, 2 * l2, 2 * m2, 2 * l3, -2 * (m1 + m2)});
    return out;
}

TEST(Gaunt, EqualsTheProductOfTwoThreeJSymbols) {
    mpfr_t ref, got, diff;
    mpfr_init2(ref, 256);
    mpfr_init2(got, 200);
    mpfr_init2(diff, 256);
    int nonzero = 0;
    for (const Args &a : all_orders(5)) {
        reference(ref, a);
        gaunt_mpfr(got, a.tl1, a.tm1, a.tl2, a.tm2, a.tl3, a.tm3, MPFR_RNDN);
        const double g = gaunt(a.tl1, a.tm1, a.tl2, a.tm2, a.tl3, a.tm3);
        const double want = mpfr_get_d(ref, MPFR_RNDN);
        if (mpfr_zero_p(ref)) {
            EXPECT_TRUE(mpfr_zero_p(got));
            EXPECT_EQ(g, 0.0);
            EXPECT_FALSE(std::signbit(g));
            continue;
        }
        ++nonzero;
        mpfr_sub(diff, got, ref, MPFR_RNDN);
        mpfr_div(diff, diff, ref, MPFR_RNDN);
        EXPECT_LT(std::fabs(mpfr_get_d(diff, MPFR_RNDN)), std::ldexp(1.0, -190))
            << a.tl1 << " " << a.tm1 << " " << a.tl2 << " " << a.tm2 << " " << a.tl3 << " "
            << a.tm3;
        EXPECT_LE(ulps(g, want), 4) << a.tl1 << " " << a.tm1 << " " << a.tl2 << " " << a.tm2
                                    << " " << a.tl3 << " " << a.tm3 << ": " << g << " vs "
                                    << want;
    }
    EXPECT_GT(nonzero, 500);
    mpfr_clears(ref, got, diff, static_cast<mpfr_ptr>(nullptr));
}

TEST(Gaunt, FourPrecisionsAgree) {
    mpfr_t r;
    mpfr_init2(r, 128);
    for (const Args &a : all_orders(3)) {
        const double d = gaunt(a.tl1, a.tm1, a.tl2, a.tm2, a.tl3, a.tm3);
        const float f = gaunt_f(a.tl1, a.tm1, a.tl2, a.tm2, a.tl3, a.tm3);
        const long double l = gaunt_l(a.tl1, a.tm1, a.tl2, a.tm2, a.tl3, a.tm3);
        gaunt_mpfr(r, a.tl1, a.tm1, a.tl2, a.tm2, a.tl3, a.tm3, MPFR_RNDN);
        const long double m = mpfr_get_ld(r, MPFR_RNDN);
        expect_precisions_agree(f, d, l, m);
    }
    mpfr_clear(r);
}

TEST(Gaunt, NegatingAllOrdersKeepsTheValue) {
    for (const Args &a : all_orders(4)) {
        EXPECT_EQ(gaunt(a.tl1, a.tm1, a.tl2, a.tm2, a.tl3, a.tm3),
                  gaunt(a.tl1, -a.tm1, a.tl2, -a.tm2, a.tl3, -a.tm3));
    }
}

// Odd two-j arguments (half-integer l or m) have no harmonic and give zero.
TEST(Gaunt, InputThatGivesPositiveZero) {
    const Args cases[] = {
        {2, 0, 2, 0, 2, 0},                 // l1 + l2 + l3 odd: the zero-projection sum vanishes
        {2, 2, 2, 0, 2, 0},                 // orders do not sum to zero
        {2, 4, 2, -2, 2, -2},               // |m1| > l1
        {2, 0, 2, 0, 8, 0},                 // broken triangle
        {-2, 0, 2, 0, 2, 0},                // negative degree
        {-2, 0, -2, 0, 0, 0},               // two negative degrees
        {1, 1, 1, -1, 0, 0},                // half-integer degrees
        {2, 1, 2, -1, 0, 0},                // half-integer orders
        {1, 1, 1, 1, 2, -2},                // half-integer l with an even sum
        {3, 1, 3, -1, 2, 0},                // half-integers passing every 3j rule
        {INT_MAX, 0, INT_MAX, 0, 0, 0},     // odd and huge
        {INT_MAX - 1, INT_MIN, 0, INT_MIN, 0, 0},  // orders summing to -2^32, 0 if wrapped
        {0, 0, 0, 0, 0, INT_MIN},           // |m| of INT_MIN
        {INT_MAX - 1, INT_MAX - 1, INT_MAX - 1, INT_MAX - 1, 4, 4},  // orders sum to 2^32
        {INT_MAX - 1, INT_MAX - 1, INT_MAX - 1, 0, 0, 0},  // orders as large as an int allows
        {INT_MAX - 1, 0, INT_MAX - 1, 0, INT_MIN, 0},      // degree difference beyond an int
        {INT_MIN, 0, INT_MIN, 0, INT_MIN, 0},
        {2, INT_MIN, 2, INT_MAX - 1, 2, 0},
        // l1 + l2 + l3 odd beyond the tables: zero before any factorial or 2l + 1.
        {14000, 0, 14000, 0, 14002, 0},
        {20018, 0, 20018, 0, 2, 0},
        {2000000000, 2, 2000000000, -4, 2, 2},
        {INT_MAX - 1, 0, INT_MAX - 1, 0, INT_MAX - 1, 0},
    };
    for (const Args &a : cases) {
        const std::string where = spaced({a.tl1, a.tm1, a.tl2, a.tm2, a.tl3, a.tm3});
        expect_positive_zero(gaunt_f(a.tl1, a.tm1, a.tl2, a.tm2, a.tl3, a.tm3),
                             gaunt(a.tl1, a.tm1, a.tl2, a.tm2, a.tl3, a.tm3),
                             gaunt_l(a.tl1, a.tm1, a.tl2, a.tm2, a.tl3, a.tm3), where);
        expect_mpfr_positive_zero(
            [&](mpfr_ptr r, mpfr_rnd_t rnd) {
                gaunt_mpfr(r, a.tl1, a.tm1, a.tl2, a.tm2, a.tl3, a.tm3, rnd);
            },
            where, {MPFR_RNDN, MPFR_RNDD, MPFR_RNDU});
    }
}

TEST(Gaunt, MaxFactorial) {
    const struct {
        Args a;
        int value;
    } cases[] = {
        {{2, 0, 2, 0, 2, 0}, 4},
        {{0, 0, 0, 0, 0, 0}, 1},
        {{8, 123, 6, -7, 4, 99}, 10},  // orders are not read
        {{INT_MAX, 0, INT_MAX, 0, INT_MAX, 0}, INT_MAX},
        {{INT_MIN, 0, INT_MIN, 0, INT_MIN, 0}, INT_MIN},
        {{-6, 0, 0, 0, 0, 0}, -2},
    };
    for (const auto &c : cases) {
        const Args &a = c.a;
        EXPECT_EQ(gaunt_max_factorial(a.tl1, a.tm1, a.tl2, a.tm2, a.tl3, a.tm3), c.value);
    }
}

TEST(GauntDeathTest, FactorialBeyondTheTable) {
    EXPECT_DEATH(gaunt(20000, 0, 20000, 0, 20000, 0),
                 factorial_limit_lines(30001));
    // Degrees near INT_MAX with an even l1 + l2 + l3: the first factorial,
    // (l1 + l2 - l3)!, is named; no sum of the degrees is formed in 32 bits.
    EXPECT_DEATH(gaunt(INT_MAX - 1, 0, INT_MAX - 1, 0, INT_MAX - 3, 0),
                 factorial_limit_lines(1073741824));
}

// 2l + 1 must be factored over the prime table even when l1 + l2 + l3 + 1 is
// still within the factorial range.
TEST(GauntDeathTest, DegreeBeyondThePrimeTable) {
    EXPECT_DEATH(gaunt(20012, 0, 20012, 0, 0, 0),
                 "^libondrel: pfrac_mul_int argument 20013 exceeds PRIME_SIEVE_LIMIT=20011 "
                 "\\(angular momenta too large for prime table\\)\nlibondrel: aborting\n$");
}

// ---------------------------------------------------------------- correctly rounded

// Each result against the nearest number to the record's value over sqrt(pi), found
// by MPFR at 2p + 64 bits and more with a proven error bound; every small
// coefficient in the three formats, and in MPFR in every mode at several
// precisions.
TEST(Gaunt, CorrectlyRoundedQuotientBySqrtPi) {
    expect_correctly_rounded_over_sqrt_pi({gaunt_cr, gaunt_cr_f, gaunt_cr_l, gaunt_cr_mpfr},
                                          all_orders(5));
}

// Large degrees, whose records take many limbs, and a zero.
TEST(Gaunt, CorrectlyRoundedLargeDegrees) {
    const Args cases[] = {{800, 200, 700, -500, 900, 300},
                          {4000, 0, 3000, 0, 2000, 0},
                          {2000, 2000, 2000, -2000, 4, 0},
                          {4, 2, 2, 0, 2, 0}};
    const ondrel_exact *e = &ondrel_scratch_acquire()->exact;
    for (const Args &a : cases) {
        const double d = gaunt_cr(a.tl1, a.tm1, a.tl2, a.tm2, a.tl3, a.tm3);
        const support::Root v(*e);
        EXPECT_TRUE(same_bits(d, nearest_over_sqrt_pi<double>(v))) << a.tl1;
        for (mpfr_rnd_t rnd : {MPFR_RNDN, MPFR_RNDZ, MPFR_RNDU, MPFR_RNDD, MPFR_RNDA}) {
            Mpfr r(300);
            const int t = gaunt_cr_mpfr(r.v, a.tl1, a.tm1, a.tl2, a.tm2, a.tl3, a.tm3, rnd);
            EXPECT_EQ(mpfr_over_sqrt_pi_failure(v, r.v, t, rnd), "") << a.tl1;
        }
    }
}

}  // namespace
