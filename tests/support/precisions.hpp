// Checks of one coefficient across the four precisions.
#pragma once

#include <ondrel.h>

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>

#include "mpfr.hpp"

namespace support {

// Arguments for a failure message, separated by spaces.
inline std::string spaced(std::initializer_list<int> args) {
    std::string s;
    for (int a : args) s += (s.empty() ? "" : " ") + std::to_string(a);
    return s;
}

// One value as float, double, long double and MPFR (m, read back as a long
// double): zero in all or in none, and each within its own rounding of the
// wider ones.
inline void expect_precisions_agree(float f, double d, long double l, long double m) {
    EXPECT_EQ(d == 0, f == 0);
    EXPECT_EQ(d == 0, l == 0);
    EXPECT_EQ(d == 0, m == 0);
    EXPECT_NEAR(f, d, 1e-6 * std::fabs(d));
    EXPECT_NEAR(static_cast<double>(l - m), 0.0, 1e-18 * std::fabs(d));
    EXPECT_NEAR(d, static_cast<double>(m), 1e-15 * std::fabs(d));
}

// An input that must give +0 in float, double and long double; where names it.
inline void expect_positive_zero(float f, double d, long double l, const std::string &where) {
    EXPECT_EQ(d, 0.0) << where;
    EXPECT_FALSE(std::signbit(d)) << where;
    EXPECT_EQ(f, 0.0f) << where;
    EXPECT_FALSE(std::signbit(f)) << where;
    EXPECT_EQ(l, 0.0L) << where;
    EXPECT_FALSE(std::signbit(l)) << where;
}

// The same input through the MPFR entry point m(rop, rnd), in each of these
// rounding modes: rop starts nonzero and must be overwritten with +0.
template <typename M>
void expect_mpfr_positive_zero(M m, const std::string &where,
                               std::initializer_list<mpfr_rnd_t> modes = {MPFR_RNDD}) {
    Mpfr r(100);
    for (mpfr_rnd_t rnd : modes) {
        mpfr_set_si(r.v, 5, MPFR_RNDN);
        m(r.v, rnd);
        EXPECT_TRUE(mpfr_zero_p(r.v)) << where << " " << mpfr_print_rnd_mode(rnd);
        EXPECT_FALSE(mpfr_signbit(r.v)) << where << " " << mpfr_print_rnd_mode(rnd);
    }
}

}  // namespace support
