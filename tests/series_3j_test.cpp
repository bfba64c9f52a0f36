// The 3j series over j3: the range and count rules, cap, the limits, and every
// member bit for bit the correctly rounded single call in every precision.
#include <ondrel.h>

#include <gtest/gtest.h>

#include "support/precisions.hpp"
#include "support/series.hpp"
#include "support/threads.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using support::SeriesCalls;

SeriesCalls calls(int tj1, int tj2, int tm1, int tm2) {
    // Only read for members, whose projections fit an int; clamped for the others.
    const int tm3 = static_cast<int>(std::clamp(-int64_t{tm1} - tm2, int64_t{INT_MIN}, int64_t{INT_MAX}));
    SeriesCalls c;
    c.f = [=](float *o, int cap, int *first) {
        return wigner3j_series_j3_cr_f(tj1, tj2, tm1, tm2, o, cap, first);
    };
    c.d = [=](double *o, int cap, int *first) {
        return wigner3j_series_j3_cr(tj1, tj2, tm1, tm2, o, cap, first);
    };
    c.l = [=](long double *o, int cap, int *first) {
        return wigner3j_series_j3_cr_l(tj1, tj2, tm1, tm2, o, cap, first);
    };
    c.m = [=](mpfr_t *o, int cap, int *first, mpfr_rnd_t rnd, int *t) {
        return wigner3j_series_j3_cr_mpfr(tj1, tj2, tm1, tm2, o, cap, first, rnd, t);
    };
    c.single_f = [=](int x) { return wigner3j_cr_f(tj1, tj2, x, tm1, tm2, tm3); };
    c.single_d = [=](int x) { return wigner3j_cr(tj1, tj2, x, tm1, tm2, tm3); };
    c.single_l = [=](int x) { return wigner3j_cr_l(tj1, tj2, x, tm1, tm2, tm3); };
    c.single_m = [=](mpfr_ptr r, int x, mpfr_rnd_t rnd) {
        return wigner3j_cr_mpfr(r, tj1, tj2, x, tm1, tm2, tm3, rnd);
    };
    return c;
}

std::string name(int tj1, int tj2, int tm1, int tm2) {
    return "3j series " + support::spaced({tj1, tj2, tm1, tm2});
}

// The range written out: j3 from max(|j1-j2|, |m1+m2|) to j1+j2.
int first_of(int tj1, int tj2, int tm1, int tm2) {
    return std::max(std::abs(tj1 - tj2), std::abs(tm1 + tm2));
}

void expect_full(int tj1, int tj2, int tm1, int tm2, mpfr_prec_t prec = 113,
                 mpfr_rnd_t rnd = MPFR_RNDN) {
    const int first = first_of(tj1, tj2, tm1, tm2);
    support::expect_series(calls(tj1, tj2, tm1, tm2), first, (tj1 + tj2 - first) / 2 + 1,
                           name(tj1, tj2, tm1, tm2), prec, rnd);
}

TEST(Series3jTest, RangeAndCount) {
    struct Row {
        int tj1, tj2, tm1, tm2, first, n;
    } rows[] = {
        {0, 0, 0, 0, 0, 1},            // (0 0 0; 0 0 0) alone
        {2, 2, 0, 0, 0, 3},            // j3 = 0, 1, 2: the middle one zero (odd J)
        {1, 1, 1, -1, 0, 2},           // half-integers
        {3, 4, 3, 4, 7, 1},            // both m at their edges: the stretched member only
        {3, 4, -3, 4, 1, 4},           // |m1 + m2| = |j1 - j2| = 1/2
        {10, 4, 2, 4, 6, 5},           // |m1 + m2| = |j1 - j2| = 3
        {10, 4, 10, 4, 14, 1},
        {7, 5, -7, 5, 2, 6},
        {2, 8, 2, 8, 10, 1},           // |m1 + m2| = 5 above |j1 - j2| = 3
        {2, 8, 0, 6, 6, 3},
        {40, 2, 0, 2, 38, 3},
        {9, 9, 9, -9, 0, 10},
    };
    for (const Row &r : rows) {
        ASSERT_EQ(first_of(r.tj1, r.tj2, r.tm1, r.tm2), r.first);
        support::expect_series(calls(r.tj1, r.tj2, r.tm1, r.tm2), r.first, r.n,
                               name(r.tj1, r.tj2, r.tm1, r.tm2));
    }
}

TEST(Series3jTest, EmptySeries) {
    const int rows[][4] = {
        {2, 2, 4, 0},   {2, 2, 0, -4},   {2, 2, 1, 0},   {2, 3, 0, 0},   {-2, 2, 0, 0},
        {2, -2, 0, 0},  {-1, 1, -1, 1},  {INT_MIN, 0, INT_MIN, 0},       {0, 0, 0, INT_MIN},
        {INT_MAX, INT_MAX, INT_MAX - 1, 0},                               {4, 4, 6, -6},
    };
    for (const auto &r : rows)
        support::expect_no_series(calls(r[0], r[1], r[2], r[3]), 0, name(r[0], r[1], r[2], r[3]));
}

TEST(Series3jTest, MinusOneBeyondTheFactorialTable) {
    // The last member (j1 j2 j1+j2) needs (2(j1+j2) + 1)!: 20020! is the last
    // one in the table.
    const int rows[][4] = {
        {10010, 10010, 0, 0},        {10010, 10010, 10010, 10010},   {20019, 1, 1, 1},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, {INT_MAX, 1, INT_MAX, 1}, {20000, 20000, -2, 2},
        {INT_MAX, INT_MAX, 1, -1},  // 2^31 members: more than an int counts
    };
    for (const auto &r : rows) {
        support::expect_no_series(calls(r[0], r[1], r[2], r[3]), -1,
                                  name(r[0], r[1], r[2], r[3]));
    }
    // Just inside: 2(j1 + j2) + 1 = 20019, a single member at the edge of m.
    expect_full(10009, 10009, 10009, 10009);
    expect_full(10010, 10008, 10010, 10008);
    expect_full(10000, 10008, 10000, 9980);  // 15 members up to J + 1 = 20009
}

TEST(Series3jTest, MinusOneExactlyWhenAMemberPassesTheLimits) {
    // Near the table's end, -1 exactly when some member's own evaluation would
    // stop; asked for the size only, so nothing is evaluated.
    int minus = 0, counted = 0;
    for (int sum = 20014; sum <= 20024; ++sum)
        for (int tj1 : {sum / 2, sum - 3, sum}) {
            const int tj2 = sum - tj1;
            for (int tm1 : {tj1, -tj1, tj1 - 2 * (tj1 / 2)})
                for (int tm2 : {tj2, -tj2 + 2 * (tj2 / 2)}) {
                    const int first = first_of(tj1, tj2, tm1, tm2);
                    bool any_beyond = false;
                    for (int x = first; x <= tj1 + tj2; x += 2)
                        any_beyond |= !wigner3j_within_limits(tj1, tj2, x, tm1, tm2, -tm1 - tm2);
                    const int got = wigner3j_series_j3_cr(tj1, tj2, tm1, tm2, nullptr, 0, nullptr);
                    EXPECT_EQ(got, any_beyond ? -1 : (tj1 + tj2 - first) / 2 + 1)
                        << name(tj1, tj2, tm1, tm2);
                    minus += got == -1;
                    counted += got > 0;
                }
        }
    EXPECT_GT(minus, 10);
    EXPECT_GT(counted, 10);
}

// The projection of tj, often at an edge.
int projection(std::mt19937 &rng, int tj) {
    switch (rng() % 5) {
    case 0: return tj;
    case 1: return -tj;
    case 2: return tj - 2 * std::min(tj, 1);
    default: return -tj + 2 * static_cast<int>(rng() % (tj + 1));
    }
}

TEST(Series3jTest, RandomSeriesMemberByMember) {
    std::mt19937 rng(3);
    const mpfr_rnd_t modes[] = {MPFR_RNDN, MPFR_RNDZ, MPFR_RNDU, MPFR_RNDD, MPFR_RNDA};
    for (int i = 0; i < 120; ++i) {
        const int top = i < 90 ? 30 : i < 115 ? 200 : 1200;
        const int tj1 = static_cast<int>(rng() % top), tj2 = static_cast<int>(rng() % top);
        expect_full(tj1, tj2, projection(rng, tj1), projection(rng, tj2),
                    24 + static_cast<int>(rng() % 300), modes[rng() % 5]);
    }
}

TEST(Series3jTest, ZerosInsideTheSeries) {
    // (j j j3; 0 0 0) vanishes for odd j3, and (j1 j2 j3; m1 m2 m3) has zeros
    // that no rule predicts; both are exact zeros, +0 in every form.
    EXPECT_EQ(support::expect_series(calls(40, 40, 0, 0), 0, 41, name(40, 40, 0, 0)), 20);
    int zeros = 0;
    for (int tj1 = 0; tj1 <= 8; ++tj1)
        for (int tj2 = 0; tj2 <= 8; ++tj2)
            for (int tm1 = -tj1; tm1 <= tj1; tm1 += 2)
                for (int tm2 = -tj2; tm2 <= tj2; tm2 += 2) {
                    const int first = first_of(tj1, tj2, tm1, tm2);
                    zeros += support::expect_series(calls(tj1, tj2, tm1, tm2), first,
                                                    (tj1 + tj2 - first) / 2 + 1,
                                                    name(tj1, tj2, tm1, tm2));
                }
    EXPECT_GT(zeros, 10);
}

TEST(Series3jTest, ThreadsAgreeWithOneThread) {
    // Two threads at once, each on its own series and on the other's.
    std::vector<double> want[2];
    for (int t = 0; t < 2; ++t) {
        want[t].resize(401);
        ASSERT_EQ(wigner3j_series_j3_cr(400, 400, 2 * t, -2 * t, want[t].data(), 401, nullptr), 401);
    }
    support::run_threads(2, [&](int t) {
        std::vector<double> got(401);
        for (int rep = 0; rep < 4; ++rep) {
            const int s = (t + rep) % 2;
            ASSERT_EQ(wigner3j_series_j3_cr(400, 400, 2 * s, -2 * s, got.data(), 401, nullptr), 401);
            for (int k = 0; k < 401; ++k) EXPECT_TRUE(support::same_bits(got[k], want[s][k]));
        }
    });
}

// Once this thread has run a series, running it again allocates nothing
// through the library's allocators: any allocation would fail and abort.  The
// state is shared by every kind of series, so all four run.
TEST(Series3jDeathTest, WarmThreadDoesNotAllocate) {
    const auto twice = [] {
        std::vector<double> a(1001), b(1001), c(1001);
        std::vector<long double> l(1001);
        std::vector<__mpfr_struct> store(1001);
        auto *m = reinterpret_cast<mpfr_t *>(store.data());
        for (int k = 0; k < 1001; ++k) mpfr_init2(m[k], 200);
        auto all = [&](std::vector<double> &out) {
            wigner3j_series_j3_cr(1000, 1000, 20, -20, out.data(), 1001, nullptr);
            wigner3j_series_j3_cr_l(1000, 1000, 20, -20, l.data(), 1001, nullptr);
            wigner3j_series_j3_cr_mpfr(1000, 1000, 20, -20, m, 1001, nullptr, MPFR_RNDN, nullptr);
            wigner6j_series_j3_cr(600, 500, 400, 700, 300, c.data(), 1001, nullptr);
            clebsch_gordan_series_j_cr(500, 3, 501, -1, c.data(), 1001, nullptr);
            gaunt_series_l3_cr(400, 4, 600, -2, c.data(), 1001, nullptr);
        };
        all(a);
        xalloc_set_test_failure_countdown(0);
        all(b);
        xalloc_set_test_failure_countdown(-1);
        for (int k = 0; k < 1001; ++k) mpfr_clear(m[k]);
        std::exit(a == b ? 0 : 1);
    };
    EXPECT_EXIT(twice(), testing::ExitedWithCode(0), "^$");
}

}  // namespace
