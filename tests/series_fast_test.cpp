// The double-double fast path of the 3j and Clebsch-Gordan series: its values
// against MPFR at 300 bits within the claimed bound, every rounding it decides
// the correctly rounded one, the exact path for every member when the bound is
// widened, and the decision against errors on both sides of a boundary.
#include "series_fast.hpp"
#include "series_fast_gaunt.hpp"
#include "series_fast_sixj.hpp"

#include <ondrel.h>

#include <gtest/gtest.h>

#include "support/mpfr.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace ondrel::series;
using support::Mpfr;

struct StateHolder {
    State *s = ondrel::series_state_create();
    ~StateHolder() { ondrel::series_state_destroy(s); }
    StateHolder() = default;
    StateHolder(const StateHolder &) = delete;
    StateHolder &operator=(const StateHolder &) = delete;
};

struct Args {
    int tj1, tj2, tm1, tm2;
    bool cg;
};

std::string name(const Args &a) {
    return std::string(a.cg ? "CG" : "3j") + " series " + std::to_string(a.tj1) + " " +
           std::to_string(a.tj2) + " " + std::to_string(a.tm1) + " " + std::to_string(a.tm2);
}

// Every member at 300 bits, correctly rounded (the exact path's MPFR form).
std::vector<__mpfr_struct> reference(const Args &a, int n) {
    std::vector<__mpfr_struct> store(n);
    auto *m = reinterpret_cast<mpfr_t *>(store.data());
    for (int k = 0; k < n; ++k) mpfr_init2(m[k], 300);
    const int got = a.cg ? clebsch_gordan_series_j_cr_mpfr(a.tj1, a.tm1, a.tj2, a.tm2, m, n,
                                                           nullptr, MPFR_RNDN, nullptr)
                         : wigner3j_series_j3_cr_mpfr(a.tj1, a.tj2, a.tm1, a.tm2, m, n, nullptr,
                                                      MPFR_RNDN, nullptr);
    EXPECT_EQ(got, n) << name(a);
    return store;
}
void clear(std::vector<__mpfr_struct> &store) {
    for (auto &v : store) mpfr_clear(&v);
}

// The series from the library's double and float entry points, member by
// member the reference rounded once (300 bits lie far from every boundary
// that a 53- or 24-bit rounding could meet twice).
void expect_entry_points(const Args &a, const std::vector<__mpfr_struct> &ref) {
    const int n = static_cast<int>(ref.size());
    std::vector<double> d(n);
    std::vector<float> f(n);
    if (a.cg) {
        clebsch_gordan_series_j_cr(a.tj1, a.tm1, a.tj2, a.tm2, d.data(), n, nullptr);
        clebsch_gordan_series_j_cr_f(a.tj1, a.tm1, a.tj2, a.tm2, f.data(), n, nullptr);
    } else {
        wigner3j_series_j3_cr(a.tj1, a.tj2, a.tm1, a.tm2, d.data(), n, nullptr);
        wigner3j_series_j3_cr_f(a.tj1, a.tj2, a.tm1, a.tm2, f.data(), n, nullptr);
    }
    for (int k = 0; k < n; ++k) {
        const double want_d = mpfr_get_d(&ref[k], MPFR_RNDN);
        const float want_f = mpfr_get_flt(&ref[k], MPFR_RNDN);
        EXPECT_EQ(d[k], want_d) << name(a) << " member " << k;
        EXPECT_EQ(std::signbit(d[k]), std::signbit(want_d)) << name(a) << " member " << k;
        EXPECT_EQ(f[k], want_f) << name(a) << " member " << k << " (float)";
    }
}

// The fast values against the reference: within their bound, the largest
// ratio |error| / bound returned.  Counts the members the bound decides.
double worst_ratio(const Args &a, const std::vector<__mpfr_struct> &ref, int64_t *decided,
                   int64_t *considered) {
    const Threej s(a.tj1, a.tj2, a.tm1, a.tm2);
    std::vector<fast::Slot> slots(s.count());
    fast::JzSeries z(s);
    double worst = 0;
    Mpfr v(400);
    *decided = *considered = 0;
    const bool ok = fast::evaluate(s, slots.data(), 1.0, [&](int64_t k, const fast::Member &cgm) {
        if (z.b_vanishes && (k & 1)) return;  // zero by symmetry, not from the bound
        ++*considered;
        const fast::Member m = a.cg ? cgm : fast::threej_from_cg(cgm, s.first + 2 * k, s.phase());
        mpfr_set_d(v.v, m.value.hi, MPFR_RNDN);
        mpfr_add_d(v.v, v.v, m.value.lo, MPFR_RNDN);
        mpfr_mul_2si(v.v, v.v, m.e2, MPFR_RNDN);
        mpfr_sub(v.v, v.v, &ref[k], MPFR_RNDN);
        mpfr_abs(v.v, v.v, MPFR_RNDN);
        mpfr_div_d(v.v, v.v, m.err, MPFR_RNDU);
        mpfr_mul_2si(v.v, v.v, -m.e2, MPFR_RNDU);
        const double ratio = mpfr_get_d(v.v, MPFR_RNDU);
        EXPECT_LE(ratio, 1.0) << name(a) << " member " << k;
        worst = std::max(worst, ratio);
        double d;
        float f;
        if (ondrel::series::wide::decide(m.value, m.err, m.e2, &d)) {
            ++*decided;
            EXPECT_EQ(d, mpfr_get_d(&ref[k], MPFR_RNDN)) << name(a) << " member " << k;
        }
        if (ondrel::series::wide::decide(m.value, m.err, m.e2, &f)) {
            EXPECT_EQ(f, mpfr_get_flt(&ref[k], MPFR_RNDN)) << name(a) << " member " << k;
        }
    });
    EXPECT_TRUE(ok) << name(a);
    return worst;
}

// Series across the shapes of the range: oscillating in the middle, decaying
// at one end or both, alternating tails, zeros by symmetry, half-integers,
// members below the normal range of double (the last ones of the
// (j j J; j -j 0) series at 2j = 3000), and 2J = 2000 and 20009.
const Args kShapes[] = {
    {40, 40, 10, -10, false},     {200, 200, 100, -100, false}, {200, 200, 100, -100, true},
    {401, 399, 1, -399, false},   {401, 399, 1, -399, true},    {2000, 2000, 1000, -1000, false},
    {2000, 1000, -1000, 1000, true}, {2000, 1000, 1000, -1000, false},
    {1999, 999, -999, -1, false}, {600, 600, 0, 0, false},      {600, 600, 100, 100, true},
    {3000, 3000, 3000, -3000, false}, {3000, 3000, 3000, -3000, true},
    {20000, 9, 20000, -1, false}, {19990, 19, 7000, 19, true},
};

TEST(SeriesFastTest, WithinTheBoundAndCorrectlyRounded) {
    double worst = 0;
    int64_t decided = 0, members = 0;
    for (const Args &a : kShapes) {
        const int n = static_cast<int>(Threej(a.tj1, a.tj2, a.tm1, a.tm2).count());
        auto ref = reference(a, n);
        int64_t d = 0, m = 0;
        worst = std::max(worst, worst_ratio(a, ref, &d, &m));
        decided += d;
        members += m;
        expect_entry_points(a, ref);
        clear(ref);
    }
    std::printf("largest |error| / bound %.3g; %lld of %lld members (zeros by symmetry aside) "
                "decided in double\n",
                worst, static_cast<long long>(decided), static_cast<long long>(members));
    RecordProperty("largest_ratio", std::to_string(worst));
    EXPECT_GT(decided, members * 99 / 100);
}

TEST(SeriesFastTest, RandomSeriesAgainstTheReference) {
    std::mt19937 rng(26);
    auto projection = [&](int tj) {
        switch (rng() % 4) {
        case 0: return tj;
        case 1: return -tj;
        default: return -tj + 2 * static_cast<int>(rng() % (tj + 1));
        }
    };
    double worst = 0;
    int64_t decided = 0, members = 0;
    for (int i = 0; i < 60; ++i) {
        const int top = i < 50 ? 120 : 1000;
        const int tj1 = 12 + static_cast<int>(rng() % top), tj2 = 12 + static_cast<int>(rng() % top);
        const Args a{tj1, tj2, projection(tj1), projection(tj2), (i & 1) != 0};
        const int n = static_cast<int>(Threej(a.tj1, a.tj2, a.tm1, a.tm2).count());
        auto ref = reference(a, n);
        if (n >= fast::kMinMembers) {
            int64_t d = 0, m = 0;
            worst = std::max(worst, worst_ratio(a, ref, &d, &m));
            decided += d;
            members += m;
        }
        expect_entry_points(a, ref);
        clear(ref);
    }
    std::printf("largest |error| / bound %.3g; %lld of %lld members decided in double\n", worst,
                static_cast<long long>(decided), static_cast<long long>(members));
}

// The Gaunt series from the two 3j series: every member of the float and
// double entry points the reference rounded once, and the fast members within
// their bound, with the exact path for every member when it is widened.
TEST(SeriesFastTest, GauntSeries) {
    StateHolder st;
    const int rows[][4] = {{200, 100, 200, -100}, {400, 0, 600, 0},     {2000, 1000, 2000, -1000},
                           {1000, 40, 998, 2},    {3000, 3000, 3000, -3000}, {60, 60, 80, -6}};
    for (const auto &r : rows) {
        const Gaunt g(r[0], r[1], r[2], r[3]);
        const int n = static_cast<int>(g.count());
        std::vector<__mpfr_struct> store(n);
        auto *m = reinterpret_cast<mpfr_t *>(store.data());
        for (int k = 0; k < n; ++k) mpfr_init2(m[k], 300);
        ASSERT_EQ(gaunt_series_l3_cr_mpfr(r[0], r[1], r[2], r[3], m, n, nullptr, MPFR_RNDN, nullptr), n);
        std::vector<double> d(n), want(n);
        std::vector<float> f(n);
        gaunt_series_l3_cr(r[0], r[1], r[2], r[3], d.data(), n, nullptr);
        gaunt_series_l3_cr_f(r[0], r[1], r[2], r[3], f.data(), n, nullptr);
        const std::string where = "Gaunt series " + std::to_string(r[0]) + " " + std::to_string(r[1]) +
                                  " " + std::to_string(r[2]) + " " + std::to_string(r[3]);
        for (int k = 0; k < n; ++k) {
            want[k] = mpfr_get_d(m[k], MPFR_RNDN);
            EXPECT_EQ(d[k], want[k]) << where << " member " << k;
            EXPECT_EQ(std::signbit(d[k]), std::signbit(want[k])) << where << " member " << k;
            EXPECT_EQ(f[k], mpfr_get_flt(m[k], MPFR_RNDN)) << where << " member " << k;
        }
        // The fast members alone: every one the bound decides is the reference's.
        std::vector<fast::Slot> slots(2 * g.zero.count());
        std::vector<double> fast_out(n, 7.0);
        int64_t undecided[fast::kFewUndecided];
        const int64_t left = fast::gaunt_members(g, slots.data(), fast_out.data(), undecided, 1.0);
        EXPECT_EQ(left, 0) << where;
        if (left == 0) {
            EXPECT_EQ(fast_out, want) << where;
        }
        // Widened past every value: the exact path takes the series.
        int walks = 0;
        std::vector<double> out(n, 7.0);
        EXPECT_EQ(fast::gaunt_series(st.s, g, out.data(), [&] { ++walks; out = want; }, 0x1p300), -1);
        EXPECT_EQ(walks, 1);
        for (int k = 0; k < n; ++k) mpfr_clear(m[k]);
    }
}

// The 6j series: every member of the float and double entry points the
// reference rounded once, the fast values within their bound (the largest
// ratio printed), every member decided, and the exact path for every member
// when the bound is widened.
TEST(SeriesFastTest, SixjSeries) {
    StateHolder st;
    const int rows[][5] = {{200, 200, 200, 200, 200}, {600, 500, 400, 700, 300},
                           {201, 199, 101, 299, 100}, {2000, 2000, 2000, 2000, 2000},
                           {1001, 999, 11, 1009, 1000}, {300, 300, 20, 20, 300},
                           {100, 80, 90, 110, 60},   {4000, 3000, 3500, 3500, 1000}};
    double worst = 0;
    for (const auto &r : rows) {
        const Sixj s(r[0], r[1], r[2], r[3], r[4]);
        const int n = static_cast<int>(s.count());
        std::vector<__mpfr_struct> store(n);
        auto *m = reinterpret_cast<mpfr_t *>(store.data());
        for (int k = 0; k < n; ++k) mpfr_init2(m[k], 300);
        ASSERT_EQ(wigner6j_series_j3_cr_mpfr(r[0], r[1], r[2], r[3], r[4], m, n, nullptr, MPFR_RNDN,
                                             nullptr),
                  n);
        std::vector<double> d(n), want(n);
        std::vector<float> f(n);
        wigner6j_series_j3_cr(r[0], r[1], r[2], r[3], r[4], d.data(), n, nullptr);
        wigner6j_series_j3_cr_f(r[0], r[1], r[2], r[3], r[4], f.data(), n, nullptr);
        std::string where = "6j series";
        for (int v : r) where += " " + std::to_string(v);
        for (int k = 0; k < n; ++k) {
            want[k] = mpfr_get_d(m[k], MPFR_RNDN);
            EXPECT_EQ(d[k], want[k]) << where << " member " << k;
            EXPECT_EQ(f[k], mpfr_get_flt(m[k], MPFR_RNDN)) << where << " member " << k;
        }
        // The fast values against the reference, within their bound.
        const fast::SixjSeries z(s);
        const int phase = ((r[0] + r[1] + r[2] + r[3]) / 2) % 2 != 0 ? -1 : 1;
        std::vector<fast::Slot> slots(n);
        Mpfr e(400);
        EXPECT_TRUE(fast::evaluate_series(z, slots.data(), 1.0, [&](int64_t k, const fast::Member &hm) {
            const fast::Member v = fast::over_root(hm, double(z.x_of(k) + 1) * (r[4] + 1), phase);
            mpfr_set_d(e.v, v.value.hi, MPFR_RNDN);
            mpfr_add_d(e.v, e.v, v.value.lo, MPFR_RNDN);
            mpfr_mul_2si(e.v, e.v, v.e2, MPFR_RNDN);
            mpfr_sub(e.v, e.v, m[k], MPFR_RNDN);
            mpfr_abs(e.v, e.v, MPFR_RNDN);
            mpfr_div_d(e.v, e.v, v.err, MPFR_RNDU);
            mpfr_mul_2si(e.v, e.v, -v.e2, MPFR_RNDU);
            const double ratio = mpfr_get_d(e.v, MPFR_RNDU);
            EXPECT_LE(ratio, 1.0) << where << " member " << k;
            worst = std::max(worst, ratio);
        })) << where;
        std::vector<double> fast_out(n, 7.0);
        int64_t undecided[fast::kFewUndecided];
        const int64_t left = fast::sixj_members(s, slots.data(), fast_out.data(), undecided, 1.0);
        EXPECT_EQ(left, 0) << where;
        if (left == 0) {
            EXPECT_EQ(fast_out, want) << where;
        }
        int walks = 0;
        std::vector<double> out(n, 7.0);
        EXPECT_EQ(fast::sixj_series(st.s, s, out.data(), [&] { ++walks; out = want; }, 0x1p300), -1);
        EXPECT_EQ(walks, 1);
        for (int k = 0; k < n; ++k) mpfr_clear(m[k]);
    }
    std::printf("6j: largest |error| / bound %.3g\n", worst);
}

// A bound widened past every value sends every member to the exact path;
// widened less, only some members, each then from a single exact evaluation.
TEST(SeriesFastTest, WidenedBoundTakesTheExactPath) {
    StateHolder st;
    for (const Args &a : {Args{200, 200, 100, -100, false}, Args{301, 299, 1, -99, true}}) {
        const Threej s(a.tj1, a.tj2, a.tm1, a.tm2);
        const int n = static_cast<int>(s.count());
        auto ref = reference(a, n);
        std::vector<double> want(n);
        for (int k = 0; k < n; ++k) want[k] = mpfr_get_d(&ref[k], MPFR_RNDN);
        int exact_walks = 0;
        auto exact_all = [&](std::vector<double> &out) {
            return [&] {
                ++exact_walks;
                out = want;
            };
        };
        std::vector<double> out(n, 7.0);
        EXPECT_EQ(fast::threej_series(st.s, s, a.cg, out.data(), exact_all(out), 0x1p300), -1);
        EXPECT_EQ(exact_walks, 1);
        EXPECT_EQ(out, want) << name(a);
        // The widening at which the first members leave the fast path, by
        // bisection: there they come one by one from the single evaluations.
        bool seen_few = false;
        double lo = 0, hi = 300;
        for (int i = 0; i < 60 && !seen_few; ++i) {
            const double p = 0.5 * (lo + hi);
            std::fill(out.begin(), out.end(), 7.0);
            exact_walks = 0;
            const int64_t left = fast::threej_series(st.s, s, a.cg, out.data(), exact_all(out),
                                                     std::exp2(p));
            EXPECT_EQ(out, want) << name(a) << " widened 2^" << p;
            if (left == 0) {
                lo = p;
            } else {
                hi = p;
                if (left > 0) {
                    seen_few = true;
                    EXPECT_EQ(exact_walks, 0);
                }
            }
        }
        EXPECT_TRUE(seen_few) << name(a);
        clear(ref);
    }
}

// The decision against an error bound just below and just above the distance
// to the nearest boundary of a rounding interval, in every range of double and
// float: the bound alone changes the answer.
TEST(SeriesFastTest, DecisionFollowsTheBound) {
    using ondrel::series::wide::dd;
    using ondrel::series::wide::decide;
    struct Row {
        double t;  // a value of the format
        int e;     // the scale: the candidate is t 2^-e
        bool is_float;
    } rows[] = {
        {0.7, 0, false},          {-0.3, 0, false},          {1.0, 0, false},
        {0x1.8p-1040, -1100, false}, {0x1p-1074, -1100, false}, {0x1.5p3, -700, false},
        {0x1.666666p-1, 0, true}, {-0x1.4p-130, -200, true}, {0x1p-149, -200, true},
        {0x1.1p-2, -300, true},
    };
    for (const Row &r : rows) {
        const int digits = r.is_float ? 24 : 53, emin = r.is_float ? -126 : -1022;
        const int ex = std::ilogb(r.t);
        const bool normal_double = !r.is_float && ex >= emin;
        // The quantum of t and the half-widths of its interval, in the units of v.
        const double q = std::ldexp(1.0, std::max(ex, emin) - digits + 1 - r.e);
        const bool narrow = std::ldexp(1.0, ex) == std::fabs(r.t) && ex > emin;
        const double half = (narrow ? 0.25 : 0.5) * q;
        const double v_hi = std::ldexp(r.t, -r.e);
        for (double frac : {0.2, -0.15, 0.45}) {
            if (narrow && std::fabs(frac) >= 0.25) continue;
            // A normal double's offset is the low part; otherwise it moves hi.
            const dd v = normal_double ? dd{v_hi, frac * q} : dd{v_hi + frac * q, 0};
            const double dist = half - std::fabs((v.hi - v_hi) + v.lo);
            double d;
            float f;
            const bool below = r.is_float ? decide(v, dist * (1 - 0x1p-20), r.e, &f)
                                          : decide(v, dist * (1 - 0x1p-20), r.e, &d);
            EXPECT_TRUE(below) << r.t << " offset " << frac;
            if (below) {
                EXPECT_EQ(r.is_float ? static_cast<double>(f) : d, r.t) << r.t;
            }
            const bool above = r.is_float ? decide(v, dist * (1 + 0x1p-20), r.e, &f)
                                          : decide(v, dist * (1 + 0x1p-20), r.e, &d);
            EXPECT_FALSE(above) << r.t << " offset " << frac;
        }
    }
}

}  // namespace
