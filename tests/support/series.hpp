// A series entry point in its four precisions, checked member by member against
// the correctly rounded single calls, with the rules on the result and on cap.
#pragma once

#include <ondrel.h>

#include <gtest/gtest.h>

#include "bits.hpp"
#include "mpfr.hpp"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace support {

// One series: its four entry points with the series' own arguments bound, and
// the single correctly rounded calls of member x (two-j momentum).
struct SeriesCalls {
    std::function<int(float *, int, int *)> f;
    std::function<int(double *, int, int *)> d;
    std::function<int(long double *, int, int *)> l;
    std::function<int(mpfr_t *, int, int *, mpfr_rnd_t, int *)> m;
    std::function<float(int)> single_f;
    std::function<double(int)> single_d;
    std::function<long double(int)> single_l;
    std::function<int(mpfr_ptr, int, mpfr_rnd_t)> single_m;
};

constexpr double kUntouched = 12345.0;  // what the arrays hold before a call

// The series has `want` members from two-j momentum `first`: the count and the
// first momentum from every form, nothing written by a size query or a cap one
// short, and every member bit for bit the single call in every precision (MPFR
// at prec in rnd, with its ternary value).  Returns the number of zero members.
inline int expect_series(const SeriesCalls &c, int first, int want, const std::string &where,
                         mpfr_prec_t prec = 113, mpfr_rnd_t rnd = MPFR_RNDN) {
    int got_first = -7;
    EXPECT_EQ(c.d(nullptr, 0, &got_first), want) << where;
    EXPECT_EQ(got_first, first) << where;
    EXPECT_EQ(c.d(nullptr, 1 << 30, nullptr), want) << where;

    std::vector<double> d(want + 1, kUntouched);
    got_first = -7;
    EXPECT_EQ(c.d(d.data(), want - 1, &got_first), want) << where;
    EXPECT_EQ(got_first, first) << where;
    for (double v : d) EXPECT_EQ(v, kUntouched) << where << ": written with cap n - 1";

    std::vector<float> f(want + 1, static_cast<float>(kUntouched));
    std::vector<long double> l(want + 1, kUntouched);
    got_first = -7;
    EXPECT_EQ(c.d(d.data(), want, &got_first), want) << where;
    EXPECT_EQ(got_first, first) << where;
    got_first = -7;
    EXPECT_EQ(c.f(f.data(), want + 1, &got_first), want) << where;
    EXPECT_EQ(got_first, first) << where;
    got_first = -7;
    EXPECT_EQ(c.l(l.data(), want, &got_first), want) << where;
    EXPECT_EQ(got_first, first) << where;
    EXPECT_EQ(d[want], kUntouched) << where << ": written past n";
    EXPECT_EQ(f[want], static_cast<float>(kUntouched)) << where << ": written past n";

    // An array of mpfr_t, as a caller holds one.
    std::vector<__mpfr_struct> store(want);
    auto *m = reinterpret_cast<mpfr_t *>(store.data());
    for (int k = 0; k < want; ++k) mpfr_init2(m[k], prec);
    std::vector<int> ternary(want, 7);
    got_first = -7;
    EXPECT_EQ(c.m(m, want, &got_first, rnd, ternary.data()), want) << where;
    EXPECT_EQ(got_first, first) << where;
    Mpfr single(prec);
    int zeros = 0;
    for (int k = 0; k < want; ++k) {
        const int x = first + 2 * k;
        const std::string at = where + " member " + std::to_string(x);
        EXPECT_TRUE(same_bits(d[k], c.single_d(x))) << at << ": " << d[k] << " " << c.single_d(x);
        EXPECT_TRUE(same_bits(f[k], c.single_f(x))) << at;
        EXPECT_TRUE(same_bits(l[k], c.single_l(x))) << at;
        const int t = c.single_m(single.v, x, rnd);
        EXPECT_TRUE(mpfr_equal_p(m[k], single.v) || (mpfr_zero_p(m[k]) && mpfr_zero_p(single.v)))
            << at << " (MPFR)";
        EXPECT_EQ(mpfr_signbit(m[k]), mpfr_signbit(single.v)) << at << " (MPFR)";
        EXPECT_EQ(ternary[k], t) << at << " (ternary)";
        zeros += d[k] == 0;
    }
    // Without a ternary array the same values.
    if (want > 0) {
        EXPECT_EQ(c.m(m, want, nullptr, rnd, nullptr), want) << where;
        c.single_m(single.v, first + 2 * (want - 1), rnd);
        EXPECT_TRUE(mpfr_equal_p(m[want - 1], single.v) || mpfr_zero_p(single.v)) << where;
    }
    for (int k = 0; k < want; ++k) mpfr_clear(m[k]);
    return zeros;
}

// A series without members (0) or beyond a limit (-1): that result from every
// form, nothing written and the first momentum left alone.
inline void expect_no_series(const SeriesCalls &c, int result, const std::string &where) {
    double d[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
    float f[4] = {1, 1, 1, 1};
    long double l[4] = {1, 1, 1, 1};
    mpfr_t m[4];
    int ternary[4] = {7, 7, 7, 7};
    for (mpfr_t &v : m) {
        mpfr_init2(v, 64);
        mpfr_set_ui(v, 1, MPFR_RNDN);
    }
    int first = -7;
    EXPECT_EQ(c.d(d, 4, &first), result) << where;
    EXPECT_EQ(c.f(f, 4, &first), result) << where;
    EXPECT_EQ(c.l(l, 4, &first), result) << where;
    EXPECT_EQ(c.m(m, 4, &first, MPFR_RNDN, ternary), result) << where;
    EXPECT_EQ(c.d(nullptr, 0, nullptr), result) << where;
    EXPECT_EQ(first, -7) << where;
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(d[k], kUntouched) << where;
        EXPECT_EQ(f[k], 1.0f) << where;
        EXPECT_EQ(l[k], 1.0L) << where;
        EXPECT_EQ(mpfr_cmp_ui(m[k], 1), 0) << where;
        EXPECT_EQ(ternary[k], 7) << where;
    }
    for (mpfr_t &v : m) mpfr_clear(v);
}

}  // namespace support
