// d^j_{m'm}(pi/2): the exact record against Wigner's factorial sum in exact
// rationals, closed forms, the selection rules, the correctly rounded forms
// decided by exact integer comparisons, and the factorial limit.
#include <ondrel.h>

#include <gtest/gtest.h>

#include "support/bits.hpp"
#include "support/correct_rounding.hpp"
#include "support/death.hpp"
#include "support/exact.hpp"
#include "support/mpfr.hpp"
#include "support/rotation.hpp"

#include <climits>
#include <cmath>
#include <random>
#include <string>

namespace {

using namespace support;

std::string where(int tj, int tmp, int tm) {
    return "(" + std::to_string(tj) + ", " + std::to_string(tmp) + ", " + std::to_string(tm) + ")";
}

// Both sides are compared as exact values, not as rounded numbers, so a discrepancy too small to
// change a double still fails.
void expect_exact(int tj, int tmp, int tm) {
    Record r;
    wigner_d_half_pi_exact(tj, tmp, tm, &r.e);
    SignedSquare got, want;
    value_of(&got, r.e);
    half_pi_reference(tj, tmp, tm, &want);
    EXPECT_TRUE(got.equals(want)) << where(tj, tmp, tm);
}

// The arguments are twice j, m' and m: 24 means j = 12, and steps of 2 keep the projections at the
// parity of 2j. Other steps would land on triples that the selection rules turn to zero.
TEST(WignerDHalfPi, EveryElementUpToJ12MatchesTheFactorialSum) {
    for (int tj = 0; tj <= 24; ++tj)
        for (int tmp = -tj; tmp <= tj; tmp += 2)
            for (int tm = -tj; tm <= tj; tm += 2) expect_exact(tj, tmp, tm);
}

TEST(WignerDHalfPi, RandomLargeElementsMatchTheFactorialSum) {
    std::mt19937 rng(18);
    for (int i = 0; i < 60; ++i) {
        const int tj = std::uniform_int_distribution<int>(25, 400)(rng);
        // For tj = 25 the draw 0 gives -25 and the draw 25 gives 25, so the result is in range and
        // has the right parity. C++ leaves open which of the two calls below runs first, so m' and
        // m may trade places between compilers under one seed.
        auto projection = [&] { return -tj + 2 * std::uniform_int_distribution<int>(0, tj)(rng); };
        expect_exact(tj, projection(), projection());
    }
}

TEST(WignerDHalfPi, ClosedFormsOfSpinHalfAndOne) {
    // An IEEE square root is correctly rounded and 0.5 is exact, so r is the double nearest to
    // 1/sqrt(2) and can be compared bit for bit.
    const double r = std::sqrt(0.5);
    struct Row {
        int tj, tmp, tm;
        double value;
    };
    const Row rows[] = {
        {1, 1, 1, r},     {1, 1, -1, -r},   {1, -1, 1, r},    {1, -1, -1, r},
        {2, 2, 2, 0.5},   {2, 2, 0, -r},    {2, 2, -2, 0.5},  {2, 0, 2, r},
        {2, 0, 0, 0.0},   {2, 0, -2, -r},   {2, -2, 2, 0.5},  {2, -2, 0, r},
        {2, -2, -2, 0.5}, {0, 0, 0, 1.0},   {4, 0, 0, -0.5},
    };
    for (const Row &row : rows) {
        const double got = wigner_d_half_pi_cr(row.tj, row.tmp, row.tm);
        EXPECT_TRUE(same_bits(got, row.value)) << where(row.tj, row.tmp, row.tm) << " " << got;
        // The plain form is not held to the nearest double: it may miss by up to 3e-16, under
        // three ulps for a value near 0.707.
        EXPECT_TRUE(same_bits(wigner_d_half_pi(row.tj, row.tmp, row.tm), row.value) ||
                    std::fabs(wigner_d_half_pi(row.tj, row.tmp, row.tm) - row.value) < 3e-16);
    }
}

TEST(WignerDHalfPi, SelectionRulesGivePositiveZeroWithoutFactorials) {
    // Besides negative j, |m| > j and parity mismatches, the rows probe the ends of int: INT_MIN
    // cannot be negated in an int, and INT_MAX is odd, so m' = m = 0 fails on parity. The last row
    // has a large j but also fails on parity.
    const int rows[][3] = {{-1, 1, 1},       {-2, 0, 0},  {2, 4, 0},      {2, 0, -4},
                           {2, 1, 0},        {3, 1, 0},   {3, 2, 1},      {INT_MAX, 0, 0},
                           {INT_MIN, 0, 0},  {INT_MAX, INT_MIN, 1}, {40000, 1, 0}};
    for (const auto &a : rows) {
        Record r;
        wigner_d_half_pi_exact(a[0], a[1], a[2], &r.e);
        EXPECT_EQ(r.e.is_zero, 1) << where(a[0], a[1], a[2]);
        EXPECT_TRUE(is_positive_zero(wigner_d_half_pi(a[0], a[1], a[2])));
        EXPECT_TRUE(is_positive_zero(wigner_d_half_pi_f(a[0], a[1], a[2])));
        EXPECT_TRUE(is_positive_zero(wigner_d_half_pi_l(a[0], a[1], a[2])));
        EXPECT_TRUE(is_positive_zero(wigner_d_half_pi_cr(a[0], a[1], a[2])));
        Mpfr m(100);
        // Rounding down is the telling mode here, since MPFR gives an exactly cancelling sum the
        // sign -0 in it. The zero must still be +0, with ternary 0.
        EXPECT_EQ(wigner_d_half_pi_cr_mpfr(m.v, a[0], a[1], a[2], MPFR_RNDD), 0);
        EXPECT_TRUE(mpfr_zero_p(m.v) && !mpfr_signbit(m.v));
        EXPECT_EQ(wigner_d_half_pi_within_limits(a[0], a[1], a[2]), 1);
    }
    // A sum that cancels: an exact zero that passes the rules, also +0.
    Record r;
    // d^1_{00}(pi/2) is 1/2 - 1/2. The triple is allowed, so is_zero stays 0 and the zero shows in
    // the sum instead; code that looks for zeros through is_zero alone would miss this one.
    wigner_d_half_pi_exact(2, 0, 0, &r.e);
    EXPECT_EQ(r.e.is_zero, 0);
    EXPECT_TRUE(bigint_is_zero(&r.e.sum));
    EXPECT_TRUE(is_positive_zero(wigner_d_half_pi_cr(6, 0, 0)));
}

TEST(WignerDHalfPi, CorrectlyRoundedInEveryFormat) {
    const mpfr_rnd_t modes[] = {MPFR_RNDN, MPFR_RNDZ, MPFR_RNDU, MPFR_RNDD, MPFR_RNDA};
    auto check = [&](int tj, int tmp, int tm) {
        Record r;
        wigner_d_half_pi_exact(tj, tmp, tm, &r.e);
        // Each check returns a text that is empty on success, so a failing comparison prints its
        // own reason.
        const Root v(r.e);
        EXPECT_EQ(nearest_failure(v, wigner_d_half_pi_cr_f(tj, tmp, tm)), "") << where(tj, tmp, tm);
        EXPECT_EQ(nearest_failure(v, wigner_d_half_pi_cr(tj, tmp, tm)), "") << where(tj, tmp, tm);
        EXPECT_EQ(nearest_failure(v, wigner_d_half_pi_cr_l(tj, tmp, tm)), "") << where(tj, tmp, tm);
        for (mpfr_prec_t prec : {24, 113})
            for (mpfr_rnd_t rnd : modes) {
                Mpfr m(prec);
                const int t = wigner_d_half_pi_cr_mpfr(m.v, tj, tmp, tm, rnd);
                EXPECT_EQ(mpfr_failure(v, m.v, t, rnd), "") << where(tj, tmp, tm);
            }
    };
    for (int tj = 0; tj <= 12; ++tj)
        for (int tmp = -tj; tmp <= tj; tmp += 2)
            for (int tm = -tj; tm <= tj; tm += 2) check(tj, tmp, tm);
    // Values below the smallest normal double: 2^-j at the corners for j > 1022.
    check(2100, 2100, 2100);
    // Here j = 1050 and the magnitude is 2^-1050, a subnormal double that is still exact.
    check(2100, 2100, -2100);
    // The magnitude is sqrt(2151) 2^-1075.5, about 16.4 times the smallest subnormal 2^-1074, so
    // rounding must happen at the few bits left there.
    check(2151, 2151, 2149);
    // About 2^-1094.4, less than half the smallest subnormal: the nearest double is a zero.
    check(2200, 2198, -2200);
}

TEST(WignerDHalfPi, TheFourPrecisionsAgreeWithTheRecord) {
    for (int tj = 0; tj <= 9; ++tj)
        for (int tmp = -tj; tmp <= tj; tmp += 2)
            for (int tm = -tj; tm <= tj; tm += 2) {
                Record r;
                wigner_d_half_pi_exact(tj, tmp, tm, &r.e);
                EXPECT_TRUE(same_bits(wigner_d_half_pi(tj, tmp, tm), ondrel_exact_to_double(&r.e)));
                EXPECT_TRUE(same_bits(wigner_d_half_pi_f(tj, tmp, tm), ondrel_exact_to_float(&r.e)));
                EXPECT_TRUE(
                    same_bits(wigner_d_half_pi_l(tj, tmp, tm), ondrel_exact_to_long_double(&r.e)));
                Mpfr a(150), b(150);
                wigner_d_half_pi_mpfr(a.v, tj, tmp, tm, MPFR_RNDN);
                ondrel_exact_to_mpfr(b.v, &r.e, MPFR_RNDN);
                EXPECT_TRUE(mpfr_equal_p(a.v, b.v) || (mpfr_zero_p(a.v) && mpfr_zero_p(b.v)));
            }
}

TEST(WignerDHalfPi, MaxFactorialAndLimits) {
    struct Row {
        int tj, tmp, tm, max_factorial, within;
    };
    // The largest factorial argument is (2j + max(|m'|, |m|)) / 2: (5 + 3) / 2 = 4 in the third
    // row. It is within limits up to 20020, whatever 2j itself is, so 2j = 40000 passes with m' =
    // m = 0. In the last row 2j + 1 would overflow an int, yet the answer 2^30 is expected.
    const Row rows[] = {
        {0, 0, 0, 0, 1},
        {2, 2, 0, 2, 1},
        {5, -3, 1, 4, 1},
        {20020, 20020, 0, 20020, 1},
        {20020, 0, -20020, 20020, 1},
        {20021, 1, 1, 10011, 1},
        {20021, 20021, 1, 20021, 0},
        {20021, 1, -20021, 20021, 0},
        {20022, -20022, 0, 20022, 0},
        {40000, 0, 0, 20000, 1},
        {40042, 2, 0, 20022, 0},
        {INT_MAX, 1, 1, INT_MAX / 2 + 1, 0},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(wigner_d_half_pi_max_factorial(r.tj, r.tmp, r.tm), r.max_factorial)
            << where(r.tj, r.tmp, r.tm);
        EXPECT_EQ(wigner_d_half_pi_within_limits(r.tj, r.tmp, r.tm), r.within)
            << where(r.tj, r.tmp, r.tm);
    }
}

// The first factorial beyond the table in the order (j+m')!, (j-m')!, (j+m)!, (j-m)!.
TEST(WignerDHalfPiDeathTest, TheLimitLineNamesTheFirstFactorialBeyondTheTable) {
    struct Row {
        int tj, tmp, tm, named;
    };
    // The named argument need not be the largest. For (20023, 20021, 20023), j + m' = 20022 comes
    // first and is reported, although j + m = 20023 is larger.
    const Row rows[] = {
        {20021, 20021, 1, 20021},
        {20021, 1, -20021, 20021},
        {20022, -20022, 0, 20022},
        {20023, 20021, 20023, 20022},
        {40042, 2, 0, 20022},
    };
    for (const Row &r : rows) {
        const std::string line = "libondrel: factorial argument " + std::to_string(r.named) +
                                 " exceeds MAX_FACTORIAL_ARG=20020 (angular momenta too large "
                                 "for prime table)";
        // The call aborts, so gtest runs it in a child process and matches what that process
        // writes to stderr.
        EXPECT_DEATH(wigner_d_half_pi(r.tj, r.tmp, r.tm),
                     exact_lines({line, "libondrel: aborting"}))
            << where(r.tj, r.tmp, r.tm);
    }
}

}  // namespace
