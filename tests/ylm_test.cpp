// Y(l,m) and S(l,m) at one point: every part against the explicit Legendre sum in
// MPFR, its rounding decided by a rigorous bound, in float, double, long double
// and MPFR in every rounding mode; the rules taken before any evaluation; the
// exact symmetries; results below the normal range; the limit line.
#include <ondrel.h>

#include <gtest/gtest.h>

#include "support/bits.hpp"
#include "support/death.hpp"
#include "support/mpfr.hpp"
#include "support/ylm_reference.hpp"

#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace {

using namespace support;

std::string where(int tl, int tm, double theta, double phi) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "Y(%d/2, %d/2) at (%a, %a)", tl, tm, theta, phi);
    return buf;
}

struct Point {
    int l, m;
    double theta, phi;
};

// Degrees up to 30, every order, angles in (-7, 7) with some far outside.
std::vector<Point> random_points(unsigned seed, int count, int lmax) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> angle(-7.0, 7.0);
    std::vector<Point> points;
    for (int i = 0; i < count; ++i) {
        const int l = std::uniform_int_distribution<int>(0, lmax)(rng);
        const int m = std::uniform_int_distribution<int>(-l, l)(rng);
        const double t = i % 11 == 0 ? 1e5 * angle(rng) : angle(rng);
        points.push_back({l, m, t, angle(rng)});
    }
    return points;
}

template <typename T> void ylm_as(int tl, int tm, T t, T f, T *re, T *im) {
    if constexpr (std::numeric_limits<T>::digits == 24) ondrel_ylm_cr_f(tl, tm, t, f, re, im);
    else if constexpr (std::numeric_limits<T>::digits == 53) ondrel_ylm_cr(tl, tm, t, f, re, im);
    else ondrel_ylm_cr_l(tl, tm, t, f, re, im);
}

template <typename T> T real_as(int tl, int tm, T t, T f) {
    if constexpr (std::numeric_limits<T>::digits == 24) return ondrel_real_ylm_cr_f(tl, tm, t, f);
    else if constexpr (std::numeric_limits<T>::digits == 53) return ondrel_real_ylm_cr(tl, tm, t, f);
    else return ondrel_real_ylm_cr_l(tl, tm, t, f);
}

template <typename T> void check_correctly_rounded(unsigned seed) {
    for (const Point &q : random_points(seed, 120, 30)) {
        const T t = static_cast<T>(q.theta), f = static_cast<T>(q.phi);
        T re, im;
        ylm_as<T>(2 * q.l, 2 * q.m, t, f, &re, &im);
        const double td = static_cast<double>(t), fd = static_cast<double>(f);
        const std::string at = where(2 * q.l, 2 * q.m, td, fd);
        EXPECT_TRUE(same_bits(re, ylm_reference_as<T>(q.l, q.m, td, fd, 0))) << at;
        const T want_im = q.m == 0 ? T(0) : ylm_reference_as<T>(q.l, q.m, td, fd, 1);
        EXPECT_TRUE(same_bits(im, want_im)) << at;
        EXPECT_TRUE(same_bits(real_as<T>(2 * q.l, 2 * q.m, t, f),
                              ylm_reference_as<T>(q.l, q.m, td, fd, 2)))
            << at;
    }
}

TEST(Ylm, DoubleCorrectlyRounded) { check_correctly_rounded<double>(1); }
TEST(Ylm, FloatCorrectlyRounded) { check_correctly_rounded<float>(2); }
TEST(Ylm, LongDoubleCorrectlyRounded) { check_correctly_rounded<long double>(3); }

// Every mode at a precision narrower and one wider than double's, with the
// ternary values, and both parts at different precisions.
TEST(Ylm, MpfrEveryModeAndTernary) {
    const mpfr_rnd_t modes[] = {MPFR_RNDN, MPFR_RNDZ, MPFR_RNDU, MPFR_RNDD, MPFR_RNDA};
    int i = 0;
    for (const Point &q : random_points(4, 40, 25)) {
        const mpfr_rnd_t rnd = modes[i++ % 5];
        Mpfr t(53), f(53), re(40), im(300), s(200), want(40), want_im(300), want_s(200);
        mpfr_set_d(t.v, q.theta, MPFR_RNDN);
        mpfr_set_d(f.v, q.phi, MPFR_RNDN);
        int ternary[2] = {7, 7};
        ondrel_ylm_cr_mpfr(re.v, im.v, 2 * q.l, 2 * q.m, t.v, f.v, rnd, ternary);
        const long emin = mpfr_get_emin();
        const int t_re = ylm_reference(want.v, q.l, q.m, t.v, f.v, 0, rnd, emin);
        const std::string at = where(2 * q.l, 2 * q.m, q.theta, q.phi);
        EXPECT_TRUE(mpfr_equal_p(re.v, want.v)) << at;
        EXPECT_EQ(ternary[0], t_re) << at;
        if (q.m != 0) {
            const int t_im = ylm_reference(want_im.v, q.l, q.m, t.v, f.v, 1, rnd, emin);
            EXPECT_TRUE(mpfr_equal_p(im.v, want_im.v)) << at;
            EXPECT_EQ(ternary[1], t_im) << at;
        } else {
            EXPECT_TRUE(mpfr_zero_p(im.v) && !mpfr_signbit(im.v)) << at;
            EXPECT_EQ(ternary[1], 0) << at;
        }
        const int t_s = ondrel_real_ylm_cr_mpfr(s.v, 2 * q.l, 2 * q.m, t.v, f.v, rnd);
        EXPECT_EQ(t_s, ylm_reference(want_s.v, q.l, q.m, t.v, f.v, 2, rnd, emin)) << at;
        EXPECT_TRUE(mpfr_equal_p(s.v, want_s.v)) << at;
    }
}

// The rules in their order: NaN or infinity first, then the selection rules,
// then the parts that are exactly zero, each +0.
TEST(Ylm, RulesBeforeEvaluation) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        int tl, tm;
        double theta, phi;
        int re, im, s;  // 0: +0, 1: NaN, 2: nonzero
    };
    const Row rows[] = {
        {4, 2, nan, 0.5, 1, 1, 1},       {4, 2, 0.5, inf, 1, 1, 1},
        {4, 6, nan, 0.5, 1, 1, 1},       {-2, 0, -inf, 0.0, 1, 1, 1},
        {100000, 0, nan, 0.0, 1, 1, 1},  // NaN before the table
        {4, 6, 0.5, 0.5, 0, 0, 0},       {-2, 0, 0.5, 0.5, 0, 0, 0},
        {3, 1, 0.5, 0.5, 0, 0, 0},       {4, 1, 0.5, 0.5, 0, 0, 0},
        {4, -6, 0.5, 0.5, 0, 0, 0},      {100000, 100002, 0.5, 0.5, 0, 0, 0},
        {4, 2, 0.0, 0.5, 0, 0, 0},       {4, -2, -0.0, 0.5, 0, 0, 0},
        {4, 0, 0.0, 0.5, 2, 0, 2},       {4, 0, -0.0, -0.0, 2, 0, 2},
        {4, 0, 0.7, 0.5, 2, 0, 2},       {4, 2, 0.7, 0.0, 2, 0, 2},
        {4, -2, 0.7, -0.0, 2, 0, 0},     {0, 0, 3.0, 1.0, 2, 0, 2},
    };
    for (const Row &r : rows) {
        double re, im;
        ondrel_ylm_cr(r.tl, r.tm, r.theta, r.phi, &re, &im);
        const double s = ondrel_real_ylm_cr(r.tl, r.tm, r.theta, r.phi);
        auto is = [](double v, int kind) {
            return kind == 0 ? is_positive_zero(v) : kind == 1 ? std::isnan(v) : v != 0;
        };
        const std::string at = where(r.tl, r.tm, r.theta, r.phi);
        EXPECT_TRUE(is(re, r.re)) << at << " re " << re;
        EXPECT_TRUE(is(im, r.im)) << at << " im " << im;
        EXPECT_TRUE(is(s, r.s)) << at << " S " << s;
        float ref, imf;
        ondrel_ylm_cr_f(r.tl, r.tm, static_cast<float>(r.theta), static_cast<float>(r.phi), &ref,
                        &imf);
        EXPECT_TRUE(is(ref, r.re) && is(imf, r.im)) << at;
        long double rel, iml;
        ondrel_ylm_cr_l(r.tl, r.tm, r.theta, r.phi, &rel, &iml);
        EXPECT_TRUE(is(static_cast<double>(rel), r.re) && is(static_cast<double>(iml), r.im)) << at;
        Mpfr t(53), f(53), mre(80), mim(80), ms(80);
        mpfr_set_d(t.v, r.theta, MPFR_RNDN);
        mpfr_set_d(f.v, r.phi, MPFR_RNDN);
        int ternary[2] = {7, 7};
        ondrel_ylm_cr_mpfr(mre.v, mim.v, r.tl, r.tm, t.v, f.v, MPFR_RNDU, ternary);
        EXPECT_EQ(is(mpfr_get_d(mre.v, MPFR_RNDN), r.re) && is(mpfr_get_d(mim.v, MPFR_RNDN), r.im),
                  true)
            << at;
        if (r.re != 2) {
            EXPECT_EQ(ternary[0], 0) << at;
        }
        if (r.im != 2) {
            EXPECT_EQ(ternary[1], 0) << at;
        }
        const int ts = ondrel_real_ylm_cr_mpfr(ms.v, r.tl, r.tm, t.v, f.v, MPFR_RNDD);
        EXPECT_TRUE(is(mpfr_get_d(ms.v, MPFR_RNDN), r.s)) << at;
        if (r.s != 2) {
            EXPECT_EQ(ts, 0) << at;
        }
    }
    // A null ternary pointer is allowed.
    Mpfr t(53), f(53), re(53), im(53);
    mpfr_set_d(t.v, 0.5, MPFR_RNDN);
    mpfr_set_d(f.v, 0.25, MPFR_RNDN);
    ondrel_ylm_cr_mpfr(re.v, im.v, 6, 2, t.v, f.v, MPFR_RNDN, nullptr);
    double want_re, want_im;
    ondrel_ylm_cr(6, 2, 0.5, 0.25, &want_re, &want_im);
    EXPECT_EQ(mpfr_get_d(re.v, MPFR_RNDN), want_re);
}

// The exact symmetries of the function at the given doubles, bit for bit:
// Y(l,-m) = (-1)^m conj Y(l,m); theta -> -theta multiplies by (-1)^m; phi -> -phi
// conjugates; and S(l,m) is (-1)^m sqrt2 Re or Im of Y, so it changes sign with
// the same rules.
TEST(Ylm, ExactSymmetries) {
    for (const Point &q : random_points(5, 150, 40)) {
        const int tl = 2 * q.l, tm = 2 * q.m;
        double re, im, re_neg_m, im_neg_m, re_neg_t, im_neg_t, re_neg_f, im_neg_f;
        ondrel_ylm_cr(tl, tm, q.theta, q.phi, &re, &im);
        ondrel_ylm_cr(tl, -tm, q.theta, q.phi, &re_neg_m, &im_neg_m);
        ondrel_ylm_cr(tl, tm, -q.theta, q.phi, &re_neg_t, &im_neg_t);
        ondrel_ylm_cr(tl, tm, q.theta, -q.phi, &re_neg_f, &im_neg_f);
        const bool odd = q.m & 1;
        auto sgn = [](bool neg, double v) { return v == 0 ? 0.0 : neg ? -v : v; };
        const std::string at = where(tl, tm, q.theta, q.phi);
        EXPECT_TRUE(same_bits(re_neg_m, sgn(odd, re)) && same_bits(im_neg_m, sgn(!odd, im))) << at;
        EXPECT_TRUE(same_bits(re_neg_t, sgn(odd, re)) && same_bits(im_neg_t, sgn(odd, im))) << at;
        EXPECT_TRUE(same_bits(re_neg_f, re) && same_bits(im_neg_f, sgn(true, im))) << at;
        const double s = ondrel_real_ylm_cr(tl, tm, q.theta, q.phi);
        EXPECT_TRUE(same_bits(ondrel_real_ylm_cr(tl, tm, -q.theta, q.phi), sgn(odd, s))) << at;
        EXPECT_TRUE(same_bits(ondrel_real_ylm_cr(tl, tm, q.theta, -q.phi), sgn(q.m < 0, s))) << at;
    }
}

// Y(l,l) = (-1)^l sqrt((2l+1)!/(4 pi)) / (2^l l!) sin^l(theta) e^(i l phi) is tiny near
// the poles at large l: results below the normal range, rounded once into the
// subnormals of each format (and to a signed zero below them).
TEST(Ylm, SubnormalResultsNearThePoles) {
    int subnormal = 0;
    for (int l : {300, 1000, 2000}) {
        for (int i = 1; i <= 40; ++i) {
            // sin^l(theta) = 2^t for t from -1030 to -1120: the constant is near 1.
            const double theta = std::asin(std::exp2((-1030 - 2.25 * i) / l));
            const double phi = 0.1 * i;
            for (int m : {l, -l, l - 1}) {
                double re, im;
                ondrel_ylm_cr(2 * l, 2 * m, theta, phi, &re, &im);
                const double want_re = ylm_reference_as<double>(l, m, theta, phi, 0);
                const double want_im = ylm_reference_as<double>(l, m, theta, phi, 1);
                const std::string at = where(2 * l, 2 * m, theta, phi);
                EXPECT_TRUE(same_bits(re, want_re)) << at << " " << re << " " << want_re;
                EXPECT_TRUE(same_bits(im, want_im)) << at << " " << im << " " << want_im;
                subnormal += std::fpclassify(want_re) == FP_SUBNORMAL;
                float ref, imf;
                ondrel_ylm_cr_f(2 * l, 2 * m, static_cast<float>(theta), static_cast<float>(phi),
                                &ref, &imf);
                const double tf = static_cast<float>(theta), ff = static_cast<float>(phi);
                EXPECT_TRUE(same_bits(ref, ylm_reference_as<float>(l, m, tf, ff, 0))) << at;
            }
        }
    }
    EXPECT_GT(subnormal, 3);
}

// Consecutive angles, each part against the reference: among a few thousand
// neighbours some lie within a small fraction of an ulp of a rounding boundary, where
// a bound that is too small would show.  The closest one found is reported.
TEST(Ylm, ConsecutiveAnglesNearRoundingBoundaries) {
    double closest = 1;
    double theta = 0.9;
    for (int i = 0; i < 1500; ++i, theta = std::nextafter(theta, 2.0)) {
        const double phi = 0.25;
        double re, im;
        ondrel_ylm_cr(14, 4, theta, phi, &re, &im);
        const std::string at = where(14, 4, theta, phi);
        ASSERT_TRUE(same_bits(re, ylm_reference_as<double>(7, 2, theta, phi, 0))) << at;
        ASSERT_TRUE(same_bits(im, ylm_reference_as<double>(7, 2, theta, phi, 1))) << at;
        // The distance of the real part to the nearest midpoint, in ulps.
        Mpfr t(53), f(53), v(300);
        mpfr_set_d(t.v, theta, MPFR_RNDN);
        mpfr_set_d(f.v, phi, MPFR_RNDN);
        long err;
        ylm_approx(v.v, &err, 7, 2, t.v, f.v, 0, 300);
        mpfr_sub_d(v.v, v.v, re, MPFR_RNDN);
        mpfr_div_d(v.v, v.v, std::nextafter(std::fabs(re), 1.0) - std::fabs(re), MPFR_RNDN);
        closest = std::fmin(closest, std::fabs(0.5 - std::fabs(mpfr_get_d(v.v, MPFR_RNDN))));
        float ref, imf;
        const float tf = static_cast<float>(0.9) + static_cast<float>(i) * 0x1p-24f;
        ondrel_ylm_cr_f(14, 4, tf, 0.25f, &ref, &imf);
        ASSERT_TRUE(same_bits(ref, ylm_reference_as<float>(7, 2, tf, 0.25, 0))) << tf;
    }
    EXPECT_LT(closest, 0.01);
    RecordProperty("closest_to_a_midpoint_ulps", std::to_string(closest));
}

TEST(Ylm, WithinLimits) {
    struct Row {
        int tl, tm, want;
    };
    const Row rows[] = {
        {40040, 0, 1},      {20020, 20020, 1},  {20022, 20020, 0}, {20020, -20022, 1},
        {40040, 2, 0},      {40040, -2, 0},     {40042, 0, 0},     {-2, 0, 1},
        {40041, 1, 1},      {INT_MAX, 0, 1},    {INT_MAX - 1, 0, 0}, {INT_MIN, INT_MIN, 1},
        {2, 4, 1},          {0, 0, 1},
    };
    for (const Row &r : rows)
        EXPECT_EQ(ondrel_ylm_within_limits(r.tl, r.tm), r.want) << r.tl << " " << r.tm;
}

// A single call past the table stops as the rotation matrices do: the first
// factorial of (l+m)!, (l-m)!, l!, l! beyond it is named.
TEST(YlmDeathTest, PastTheTableStops) {
    EXPECT_EXIT(ondrel_real_ylm_cr(20022, 20020, 0.5, 0.5), kAborted, factorial_limit_lines(20021));
    EXPECT_EXIT(ondrel_real_ylm_cr(40042, 0, 0.5, 0.5), kAborted, factorial_limit_lines(20021));
    double re, im;
    EXPECT_EXIT(ondrel_ylm_cr(20022, -20020, 0.0, 0.5, &re, &im), kAborted,
                factorial_limit_lines(20021));
    EXPECT_EXIT(ondrel_ylm_cr(40040, 2, 0.5, 0.0, &re, &im), kAborted,
                factorial_limit_lines(20021));
}

}  // namespace
