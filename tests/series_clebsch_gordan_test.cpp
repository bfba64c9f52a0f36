// The Clebsch-Gordan series over J: the range and count rules, cap, the
// limits, and every member bit for bit the correctly rounded single call in
// every precision.
#include <ondrel.h>

#include <gtest/gtest.h>

#include "support/precisions.hpp"
#include "support/series.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

namespace {

using support::SeriesCalls;

// The arguments interleave each momentum with its projection, unlike the 3j series, and the single
// calls take x and then tM. The sum is formed in 64 bits because the row INT_MAX INT_MAX 1 1 below
// makes tm1 + tm2 equal to 2^31, which no int holds.
SeriesCalls calls(int tj1, int tm1, int tj2, int tm2) {
    // Only read for members, whose projections fit an int; clamped for the others.
    const int tM = static_cast<int>(std::clamp(int64_t{tm1} + tm2, int64_t{INT_MIN}, int64_t{INT_MAX}));
    SeriesCalls c;
    c.f = [=](float *o, int cap, int *first) {
        return clebsch_gordan_series_j_cr_f(tj1, tm1, tj2, tm2, o, cap, first);
    };
    c.d = [=](double *o, int cap, int *first) {
        return clebsch_gordan_series_j_cr(tj1, tm1, tj2, tm2, o, cap, first);
    };
    c.l = [=](long double *o, int cap, int *first) {
        return clebsch_gordan_series_j_cr_l(tj1, tm1, tj2, tm2, o, cap, first);
    };
    c.m = [=](mpfr_t *o, int cap, int *first, mpfr_rnd_t rnd, int *t) {
        return clebsch_gordan_series_j_cr_mpfr(tj1, tm1, tj2, tm2, o, cap, first, rnd, t);
    };
    c.single_f = [=](int x) { return clebsch_gordan_cr_f(tj1, tm1, tj2, tm2, x, tM); };
    c.single_d = [=](int x) { return clebsch_gordan_cr(tj1, tm1, tj2, tm2, x, tM); };
    c.single_l = [=](int x) { return clebsch_gordan_cr_l(tj1, tm1, tj2, tm2, x, tM); };
    c.single_m = [=](mpfr_ptr r, int x, mpfr_rnd_t rnd) {
        return clebsch_gordan_cr_mpfr(r, tj1, tm1, tj2, tm2, x, tM, rnd);
    };
    return c;
}

std::string name(int tj1, int tm1, int tj2, int tm2) {
    return "CG series " + support::spaced({tj1, tm1, tj2, tm2});
}

// The lowest J in doubled units: for 3 3 2 2 it is max(1, 5) = 5, where the projections and not
// the momenta set the bound. Plain int arithmetic, so only for arguments of moderate size.
int first_of(int tj1, int tm1, int tj2, int tm2) {
    return std::max(std::abs(tj1 - tj2), std::abs(tm1 + tm2));
}

// The range ends at tj1 + tj2, as no second pair of momenta limits it. For 2 0 2 0 it runs from 0
// to 4, giving 3 members. The arguments must form a series that has members.
int expect_full(int tj1, int tm1, int tj2, int tm2, mpfr_prec_t prec = 113,
                mpfr_rnd_t rnd = MPFR_RNDN) {
    const int first = first_of(tj1, tm1, tj2, tm2);
    return support::expect_series(calls(tj1, tm1, tj2, tm2), first, (tj1 + tj2 - first) / 2 + 1,
                                  name(tj1, tm1, tj2, tm2), prec, rnd);
}

TEST(SeriesClebschGordanTest, KnownSeries) {
    // <1/2 1/2 1/2 -1/2 | J 0> for J = 0, 1: 1/sqrt(2) both.
    double d[2];
    // Starts at -1 because the right answer is 0, which an untouched variable could otherwise
    // fake.
    int first = -1;
    ASSERT_EQ(clebsch_gordan_series_j_cr(1, 1, 1, -1, d, 2, &first), 2);
    EXPECT_EQ(first, 0);
    // Exact comparison is fair here: sqrt(0.5) is itself the correctly rounded double.
    EXPECT_EQ(d[0], std::sqrt(0.5));
    EXPECT_EQ(d[1], std::sqrt(0.5));
    // <1 0 1 0 | J 0> for J = 0, 1, 2: -1/sqrt(3), 0, sqrt(2/3).
    double e[3];
    ASSERT_EQ(clebsch_gordan_series_j_cr(2, 0, 2, 0, e, 3, &first), 3);
    EXPECT_EQ(e[0], -0.5773502691896257);  // the nearest double to -1/sqrt(3)
    // j1 + j2 + J = 3 is odd with all projections zero, so symmetry makes this member vanish.
    EXPECT_TRUE(support::is_positive_zero(e[1]));
    EXPECT_EQ(e[2], 0.816496580927726);  // and to sqrt(2/3)
    // The stretched coefficient alone: 1.
    ASSERT_EQ(clebsch_gordan_series_j_cr(3, 3, 2, 2, e, 3, &first), 1);
    // m1 + m2 already equals j1 + j2, so J = 5/2 is the one value left. The buffer has room for 3,
    // but the count reports 1 and only e[0] is read.
    EXPECT_EQ(first, 5);
    EXPECT_EQ(e[0], 1.0);
}

TEST(SeriesClebschGordanTest, EmptyAndBeyondTheLimits) {
    // In turn: a projection larger than its momentum, a projection of the wrong parity, and two
    // negative momenta.
    const int empty[][4] = {{2, 4, 2, 0}, {2, 0, 2, 1}, {-2, 0, 2, 0}, {INT_MIN, 0, 0, 0}};
    for (const auto &r : empty)
        support::expect_no_series(calls(r[0], r[1], r[2], r[3]), 0, name(r[0], r[1], r[2], r[3]));
    // The first two rows have tj1 + tj2 + 1 = 20021, just past the table; in the third tj1 + tj2
    // itself no longer fits an int.
    const int beyond[][4] = {{10010, 0, 10010, 0}, {20019, 1, 1, 1}, {INT_MAX, INT_MAX, 1, 1}};
    for (const auto &r : beyond)
        support::expect_no_series(calls(r[0], r[1], r[2], r[3]), -1, name(r[0], r[1], r[2], r[3]));
    expect_full(10009, 10009, 10009, 10009);  // 2J + 1 = 20019: the last one in the table
}

TEST(SeriesClebschGordanTest, RandomSeriesMemberByMember) {
    std::mt19937 rng(5);
    const mpfr_rnd_t modes[] = {MPFR_RNDN, MPFR_RNDZ, MPFR_RNDU, MPFR_RNDD, MPFR_RNDA};
    for (int i = 0; i < 100; ++i) {
        const int top = i < 80 ? 30 : 300;
        const int tj1 = static_cast<int>(rng() % top), tj2 = static_cast<int>(rng() % top);
        // Stepping by 2 from -tj1 keeps the parity and stays within the momentum: tj1 = 3 gives
        // -3, -1, 1 or 3, and tj1 = 0 gives only 0. Every draw is therefore a series with members
        // and none has to be rejected. Every seventh draw puts m1 at its upper edge and every
        // fifth puts m2 at its lower one, both at once for i = 0, 35 and 70.
        const int tm1 = i % 7 == 0 ? tj1 : -tj1 + 2 * static_cast<int>(rng() % (tj1 + 1));
        const int tm2 = i % 5 == 0 ? -tj2 : -tj2 + 2 * static_cast<int>(rng() % (tj2 + 1));
        expect_full(tj1, tm1, tj2, tm2, 24 + static_cast<int>(rng() % 300), modes[rng() % 5]);
    }
}

}  // namespace
