// The Gaunt series over l3: the range and count rules, members zero by parity,
// cap, the limits, and every member bit for bit the correctly rounded single
// call in every precision.
#include <ondrel.h>

#include <gtest/gtest.h>

#include "support/precisions.hpp"
#include "support/series.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

namespace {

using support::SeriesCalls;

// Packs one series as callables: the whole-series call and the single-member call, each in float,
// double, long double and MPFR. The lambdas capture by value, so the struct stays usable after
// this function's parameters are gone. The third projection is formed in 64 bits because negating
// or adding ints could overflow: tm1 = INT_MIN, tm2 = 0 gives 2147483648, clamped to INT_MAX.
SeriesCalls calls(int tl1, int tm1, int tl2, int tm2) {
    // Only read for members, whose projections fit an int; clamped for the others.
    const int tm3 = static_cast<int>(std::clamp(-int64_t{tm1} - tm2, int64_t{INT_MIN}, int64_t{INT_MAX}));
    SeriesCalls c;
    c.f = [=](float *o, int cap, int *first) {
        return gaunt_series_l3_cr_f(tl1, tm1, tl2, tm2, o, cap, first);
    };
    c.d = [=](double *o, int cap, int *first) {
        return gaunt_series_l3_cr(tl1, tm1, tl2, tm2, o, cap, first);
    };
    c.l = [=](long double *o, int cap, int *first) {
        return gaunt_series_l3_cr_l(tl1, tm1, tl2, tm2, o, cap, first);
    };
    c.m = [=](mpfr_t *o, int cap, int *first, mpfr_rnd_t rnd, int *t) {
        return gaunt_series_l3_cr_mpfr(tl1, tm1, tl2, tm2, o, cap, first, rnd, t);
    };
    c.single_f = [=](int x) { return gaunt_cr_f(tl1, tm1, tl2, tm2, x, tm3); };
    c.single_d = [=](int x) { return gaunt_cr(tl1, tm1, tl2, tm2, x, tm3); };
    c.single_l = [=](int x) { return gaunt_cr_l(tl1, tm1, tl2, tm2, x, tm3); };
    c.single_m = [=](mpfr_ptr r, int x, mpfr_rnd_t rnd) {
        return gaunt_cr_mpfr(r, tl1, tm1, tl2, tm2, x, tm3, rnd);
    };
    return c;
}

std::string name(int tl1, int tm1, int tl2, int tm2) {
    return "Gaunt series " + support::spaced({tl1, tm1, tl2, tm2});
}

// Doubled l3 of the first member: the larger of the triangle bound |l1 - l2| and the projection
// bound |m1 + m2|. For tl1 = 4, tm1 = 4, tl2 = 2, tm2 = 2 it is max(2, 6) = 6. The plain int
// arithmetic needs small arguments, so the empty and out-of-limit cases below don't come through
// here.
int first_of(int tl1, int tm1, int tl2, int tm2) {
    return std::max(std::abs(tl1 - tl2), std::abs(tm1 + tm2));
}

int expect_full(int tl1, int tm1, int tl2, int tm2, mpfr_prec_t prec = 113,
                mpfr_rnd_t rnd = MPFR_RNDN) {
    // Members run from first to tl1 + tl2 in doubled steps of 2. With tl1 = 4, tl2 = 2 and zero
    // projections, first is 2 and the count (6 - 2) / 2 + 1 = 3, for l3 = 1, 2, 3.
    const int first = first_of(tl1, tm1, tl2, tm2);
    return support::expect_series(calls(tl1, tm1, tl2, tm2), first, (tl1 + tl2 - first) / 2 + 1,
                                  name(tl1, tm1, tl2, tm2), prec, rnd);
}

TEST(SeriesGauntTest, EverySmallSeries) {
    // Every series with l1, l2 <= 4: members with l1 + l2 + l3 odd are +0.
    int zeros = 0, members = 0;
    for (int l1 = 0; l1 <= 4; ++l1)
        for (int l2 = 0; l2 <= 4; ++l2)
            for (int m1 = -l1; m1 <= l1; ++m1)
                for (int m2 = -l2; m2 <= l2; ++m2) {
                    zeros += expect_full(2 * l1, 2 * m1, 2 * l2, 2 * m2);
                    // The same count as in expect_full, but in undoubled units, where l3 steps by
                    // 1.
                    members += l1 + l2 - std::max(std::abs(l1 - l2), std::abs(m1 + m2)) + 1;
                }
    // The last member has the even sum 2(l1 + l2), so parity zeroes half the members of a series,
    // rounded down, and none in a series of one. The threshold is therefore a third rather than a
    // half.
    EXPECT_GT(zeros, members / 3);
}

TEST(SeriesGauntTest, EmptyAndBeyondTheLimits) {
    // Half-integer degrees or orders have no harmonic; |m| > l; negative l.
    const int empty[][4] = {{1, 1, 2, 0}, {2, 0, 2, 1}, {2, 4, 2, 0}, {-2, 0, 2, 0},
                            {INT_MIN, 0, 0, 0}, {2, 0, 0, 2}};
    // These must report 0, an empty series, as distinct from the -1 expected for the limits below.
    for (const auto &r : empty)
        support::expect_no_series(calls(r[0], r[1], r[2], r[3]), 0, name(r[0], r[1], r[2], r[3]));
    // The last member has 2 l3 + 1 = 2(l1 + l2) + 1, which must be a tabulated prime's
    // neighbour: at most 20011.
    const int beyond[][4] = {{10006, 0, 10006, 0}, {20012, 0, 0, 0}, {INT_MAX - 1, 0, 2, 0}};
    // In the last row tl1 + tl2 is 2147483648, one more than an int holds, so the range has to be
    // worked out without int overflow.
    for (const auto &r : beyond)
        support::expect_no_series(calls(r[0], r[1], r[2], r[3]), -1, name(r[0], r[1], r[2], r[3]));
    // Both projections at their maximum push first up to tl1 + tl2 = 20010, which leaves that
    // single member.
    expect_full(10004, 10004, 10006, 10006);  // 2 l3 + 1 = 20011, one member
}

TEST(SeriesGauntTest, MinusOneExactlyWhenAMemberPassesTheLimits) {
    int minus = 0, counted = 0;
    // sum is l1 + l2, so the last member has 2 l3 + 1 = 2 sum + 1. The loop straddles the limit of
    // 20011, which sum = 10005 meets exactly.
    for (int sum = 10000; sum <= 10012; ++sum)
        for (int l1 : {sum / 2, sum - 1, sum})
            for (int m1 : {l1, 0})
                for (int m2 : {sum - l1, 0}) {
                    const int tl1 = 2 * l1, tl2 = 2 * (sum - l1), tm1 = 2 * m1, tm2 = 2 * m2;
                    const int first = first_of(tl1, tm1, tl2, tm2);
                    // One member outside the limits is enough to turn the whole series into -1, so
                    // the expectation asks gaunt_within_limits about each l3 in turn.
                    bool any_beyond = false;
                    for (int x = first; x <= tl1 + tl2; x += 2)
                        any_beyond |= !gaunt_within_limits(tl1, tm1, tl2, tm2, x, -tm1 - tm2);
                    // With no output array, a cap of 0 and no place for first, the call is used
                    // for its return value alone, which is still the full count.
                    const int got = gaunt_series_l3_cr(tl1, tm1, tl2, tm2, nullptr, 0, nullptr);
                    EXPECT_EQ(got, any_beyond ? -1 : (tl1 + tl2 - first) / 2 + 1)
                        << name(tl1, tm1, tl2, tm2);
                    minus += got == -1;
                    counted += got > 0;
                }
    // Both outcomes must occur, or the loop would have tested only one side of the limit.
    EXPECT_GT(minus, 5);
    EXPECT_GT(counted, 5);
}

TEST(SeriesGauntTest, RandomSeriesMemberByMember) {
    std::mt19937 rng(8);
    const mpfr_rnd_t modes[] = {MPFR_RNDN, MPFR_RNDZ, MPFR_RNDU, MPFR_RNDD, MPFR_RNDA};
    for (int i = 0; i < 60; ++i) {
        const int top = i < 50 ? 20 : 150;
        const int l1 = static_cast<int>(rng() % top), l2 = static_cast<int>(rng() % top);
        // Every sixth series puts m1 at its upper edge and every fourth puts m2 at its lower edge;
        // at i = 0, 12, 24 and so on both happen together. Otherwise the remainder modulo 2l + 1
        // covers -l to l, and it is never a division by zero since l = 0 gives 1.
        const int m1 = i % 6 == 0 ? l1 : -l1 + static_cast<int>(rng() % (2 * l1 + 1));
        const int m2 = i % 4 == 0 ? -l2 : -l2 + static_cast<int>(rng() % (2 * l2 + 1));
        expect_full(2 * l1, 2 * m1, 2 * l2, 2 * m2, 24 + static_cast<int>(rng() % 300),
                    modes[rng() % 5]);
    }
}

}  // namespace
