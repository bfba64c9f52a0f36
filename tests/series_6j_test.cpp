// The 6j series over j3: the range and count rules, the all-zero series,
// cap, the limits, and every member bit for bit the correctly rounded single
// call in every precision.
#include <ondrel.h>

#include <gtest/gtest.h>

#include "support/coupling.hpp"
#include "support/precisions.hpp"
#include "support/series.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using support::SeriesCalls;

// Every form takes the five fixed momenta in the order t1, t2, t4, t5, t6, while the single calls
// also take the running j3, here x, as their third argument. The lambdas capture by value, so the
// returned object stays usable once this function's parameters are gone.
SeriesCalls calls(int t1, int t2, int t4, int t5, int t6) {
    SeriesCalls c;
    c.f = [=](float *o, int cap, int *first) {
        return wigner6j_series_j3_cr_f(t1, t2, t4, t5, t6, o, cap, first);
    };
    c.d = [=](double *o, int cap, int *first) {
        return wigner6j_series_j3_cr(t1, t2, t4, t5, t6, o, cap, first);
    };
    c.l = [=](long double *o, int cap, int *first) {
        return wigner6j_series_j3_cr_l(t1, t2, t4, t5, t6, o, cap, first);
    };
    c.m = [=](mpfr_t *o, int cap, int *first, mpfr_rnd_t rnd, int *t) {
        return wigner6j_series_j3_cr_mpfr(t1, t2, t4, t5, t6, o, cap, first, rnd, t);
    };
    c.single_f = [=](int x) { return wigner6j_cr_f(t1, t2, x, t4, t5, t6); };
    c.single_d = [=](int x) { return wigner6j_cr(t1, t2, x, t4, t5, t6); };
    c.single_l = [=](int x) { return wigner6j_cr_l(t1, t2, x, t4, t5, t6); };
    c.single_m = [=](mpfr_ptr r, int x, mpfr_rnd_t rnd) {
        return wigner6j_cr_mpfr(r, t1, t2, x, t4, t5, t6, rnd);
    };
    return c;
}

std::string name(int t1, int t2, int t4, int t5, int t6) {
    return "6j series " + support::spaced({t1, t2, t4, t5, t6});
}

// The range written out: j3 from max(|j1-j2|, |j4-j5|) to min(j1+j2, j4+j5).
int first_of(int t1, int t2, int t4, int t5) { return std::max(std::abs(t1 - t2), std::abs(t4 - t5)); }
// Together with first_of this gives the range for expect_full. Both work in plain int, so the
// INT_MAX rows below go straight to expect_no_series and never reach these sums. t6 has no part in
// the range: it enters only the two fixed triads.
int last_of(int t1, int t2, int t4, int t5) { return std::min(t1 + t2, t4 + t5); }

// Needs a range that is not empty and t1 + t2 + t4 + t5 even, or the count below is meaningless.
// For 4 2 6 6 4 the range is max(2, 0) = 2 to min(6, 12) = 6, so (6 - 2) / 2 + 1 = 3 members. The
// fixed triads may fail. Callers use the result as the number of zero members.
int expect_full(int t1, int t2, int t4, int t5, int t6, mpfr_prec_t prec = 113,
                mpfr_rnd_t rnd = MPFR_RNDN) {
    const int first = first_of(t1, t2, t4, t5);
    return support::expect_series(calls(t1, t2, t4, t5, t6), first,
                                  (last_of(t1, t2, t4, t5) - first) / 2 + 1,
                                  name(t1, t2, t4, t5, t6), prec, rnd);
}

TEST(Series6jTest, RangeAndCount) {
    struct Row {
        int t1, t2, t4, t5, t6, first, n;
    } rows[] = {
        {0, 0, 0, 0, 0, 0, 1},   {2, 2, 2, 2, 2, 0, 3},  {1, 1, 1, 1, 0, 0, 2},
        {4, 2, 6, 6, 4, 2, 3},   {8, 2, 3, 5, 5, 6, 2},  {10, 10, 3, 7, 7, 4, 4},
        {6, 6, 12, 0, 6, 12, 1}, {1, 2, 1, 2, 1, 1, 2},
    };
    for (const Row &r : rows) {
        // expect_full derives its expectation from the same two helpers, so they are first held
        // against the numbers written in the row.
        ASSERT_EQ(first_of(r.t1, r.t2, r.t4, r.t5), r.first);
        ASSERT_EQ((last_of(r.t1, r.t2, r.t4, r.t5) - r.first) / 2 + 1, r.n);
        expect_full(r.t1, r.t2, r.t4, r.t5, r.t6);
    }
}

TEST(Series6jTest, EmptySeries) {
    // No j3 in the range, or a parity no j3 fits, or a negative momentum.
    const int rows[][5] = {
        {2, 2, 10, 2, 0}, {2, 4, 1, 2, 2},  {1, 2, 2, 2, 1},  {-2, 2, 2, 2, 2},
        {2, 2, 2, -2, 2}, {0, 0, 4, 6, 2},  {INT_MAX, 0, 0, 1, 0},
    };
    // 2 2 10 2 would start at 8 and end at 4; 2 4 1 2 pairs an even j1 + j2 sum with an odd j4 +
    // j5 one.
    for (const auto &r : rows)
        support::expect_no_series(calls(r[0], r[1], r[2], r[3], r[4]), 0,
                                  name(r[0], r[1], r[2], r[3], r[4]));
}

TEST(Series6jTest, FailingFixedTriadWritesZeros) {
    // (j1 j5 j6) or (j4 j2 j6) fails: every member is +0, whatever their size.
    const int rows[][5] = {
        {2, 2, 2, 2, 6}, {2, 2, 2, 2, 1}, {4, 4, 4, 4, -2}, {6, 2, 2, 6, 10},
        {20000, 20000, 20000, 20000, 40002},
    };
    // In 6 2 2 6 10 only the second triad fails: (6 6 10) holds, (2 2 10) does not. The last row
    // reaches far beyond the factorial table, yet a count is expected and not -1, since zeros need
    // no factorials.
    for (const auto &r : rows) {
        const int first = first_of(r[0], r[1], r[2], r[3]);
        const int n = (last_of(r[0], r[1], r[2], r[3]) - first) / 2 + 1;
        // Only the 20000 row, with 20001 members, comes here; it is checked in double alone. The
        // buffer starts at 1.0 so that a member left unwritten shows up.
        if (n > 100) {
            std::vector<double> d(n, 1.0);
            int got_first = -1;
            ASSERT_EQ(wigner6j_series_j3_cr(r[0], r[1], r[2], r[3], r[4], d.data(), n, &got_first), n);
            EXPECT_EQ(got_first, first);
            for (double v : d) EXPECT_TRUE(support::is_positive_zero(v));
            continue;
        }
        // The zero count must equal the member count, so not one member may be nonzero.
        EXPECT_EQ(expect_full(r[0], r[1], r[2], r[3], r[4]), n) << name(r[0], r[1], r[2], r[3], r[4]);
    }
}

TEST(Series6jTest, MinusOneBeyondTheFactorialTable) {
    // The last member's smallest quadruple sum + 1 passes 20020.
    const int rows[][5] = {
        {10010, 10010, 10010, 10010, 10010},
        {20016, 4, 20016, 4, 20016},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX, 0},
    };
    // In the second row j3 runs from 20012 to 20020 in doubled units. Its first member has
    // smallest quadruple sum 20018 and fits, its last has 20020, plus 1 is 20021, and does not:
    // members that fit do not rescue a series.
    for (const auto &r : rows)
        support::expect_no_series(calls(r[0], r[1], r[2], r[3], r[4]), -1,
                                  name(r[0], r[1], r[2], r[3], r[4]));
    // Just inside: the smallest quadruple sum + 1 is 20019 at every member.
    expect_full(20014, 4, 20010, 4, 20012);
}

TEST(Series6jTest, MinusOneExactlyWhenAMemberPassesTheLimits) {
    std::mt19937 rng(61);
    int minus = 0, counted = 0;
    for (int i = 0; i < 2000; ++i) {
        int t[5];
        // j1, j4, j6 near 10^4 and j2, j5 small: the quadruple sums straddle the table's end.
        for (int k = 0; k < 5; ++k)
            t[k] = k % 2 == 0 ? 19950 + static_cast<int>(rng() % 90) : static_cast<int>(rng() % 60);
        const int first = first_of(t[0], t[1], t[2], t[3]), last = last_of(t[0], t[1], t[2], t[3]);
        // Draws with an empty range, a wrong parity or a failing fixed triad are dropped. Those
        // give 0 or a count of zeros whatever their size, so the limit check below would predict
        // the wrong answer for them.
        if (first > last || ((t[0] + t[1] + t[2] + t[3]) & 1) || !support::triangle(t[0], t[3], t[4]) ||
            !support::triangle(t[2], t[1], t[4]))
            continue;
        // The expectation comes from asking about each member separately, independent of how the
        // series call decides for the whole range.
        bool any_beyond = false;
        for (int x = first; x <= last; x += 2)
            any_beyond |= !wigner6j_within_limits(t[0], t[1], x, t[2], t[3], t[4]);
        // With no buffer and cap 0 the call reports only the size, which keeps thousands of large
        // draws cheap.
        const int got = wigner6j_series_j3_cr(t[0], t[1], t[2], t[3], t[4], nullptr, 0, nullptr);
        EXPECT_EQ(got, any_beyond ? -1 : (last - first) / 2 + 1) << name(t[0], t[1], t[2], t[3], t[4]);
        minus += got == -1;
        counted += got > 0;
    }
    // Both outcomes must occur, or the comparison above could pass without ever crossing the
    // limit.
    EXPECT_GT(minus, 5);
    EXPECT_GT(counted, 5);
}

TEST(Series6jTest, RandomSeriesMemberByMember) {
    std::mt19937 rng(6);
    const mpfr_rnd_t modes[] = {MPFR_RNDN, MPFR_RNDZ, MPFR_RNDU, MPFR_RNDD, MPFR_RNDA};
    int done = 0, zeros = 0;
    // Only accepted draws advance done, so the loop ends with exactly 150 series: 120 with doubled
    // momenta below 24, 25 below 120 and 5 below 600. The few large ones bound the running time.
    while (done < 150) {
        const int top = done < 120 ? 24 : done < 145 ? 120 : 600;
        int t[5];
        for (int &v : t) v = static_cast<int>(rng() % top);
        if (first_of(t[0], t[1], t[2], t[3]) > last_of(t[0], t[1], t[2], t[3]) ||
            ((t[0] + t[1] + t[2] + t[3]) & 1) || !support::triangle(t[0], t[3], t[4]) ||
            !support::triangle(t[2], t[1], t[4]))
            continue;
        // The MPFR precision varies from 24 to 323 bits, along with the rounding mode.
        zeros += expect_full(t[0], t[1], t[2], t[3], t[4], 24 + static_cast<int>(rng() % 300),
                             modes[rng() % 5]);
        ++done;
    }
    EXPECT_GT(zeros, 0);  // zeros inside a series, exact
}

}  // namespace
