// A decision of correct rounding for G = v / sqrt(pi), v = +-sqrt(P / Q): G at
// W = 2p + 64 bits by MPFR with a proven error bound, and W doubled until the
// interval that holds G rounds to one number.  G is transcendental for v != 0, so
// the loop ends.
#pragma once

#include <ondrel.h>

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "bits.hpp"
#include "correct_rounding.hpp"
#include "mpfr.hpp"

namespace support {

// lo <= G <= hi, exact dyadics of 2W bits.  P and Q set at W bits err by 2^-W
// relative each, their quotient adds one such unit and its root halves the three
// and adds one; pi and its root give 1.5, the final quotient one: 5.01 units in
// all, second order included, below 2^(3 - W), so |g - G| < 2^(4 - W) |g|.
inline void sqrt_pi_interval(const Root &v, mpfr_prec_t w, mpfr_t lo, mpfr_t hi) {
    Mpfr p(w), q(w), pi(w);
    mpz_t z;
    mpz_init(z);
    fmpz_get_mpz(z, v.p);
    mpfr_set_z(p.v, z, MPFR_RNDN);
    fmpz_get_mpz(z, v.q);
    mpfr_set_z(q.v, z, MPFR_RNDN);
    mpz_clear(z);
    mpfr_div(p.v, p.v, q.v, MPFR_RNDN);
    mpfr_sqrt(p.v, p.v, MPFR_RNDN);
    mpfr_const_pi(pi.v, MPFR_RNDN);
    mpfr_sqrt(pi.v, pi.v, MPFR_RNDN);
    mpfr_div(p.v, p.v, pi.v, MPFR_RNDN);
    if (v.sign < 0) mpfr_neg(p.v, p.v, MPFR_RNDN);
    Mpfr d(2 * w);
    mpfr_abs(d.v, p.v, MPFR_RNDN);
    mpfr_mul_2si(d.v, d.v, 4 - static_cast<long>(w), MPFR_RNDN);
    mpfr_set_prec(lo, 2 * w);
    mpfr_set_prec(hi, 2 * w);
    mpfr_sub(lo, p.v, d.v, MPFR_RNDN);  // exact at 2W bits
    mpfr_add(hi, p.v, d.v, MPFR_RNDN);
}

template <typename T> T nearest_of(mpfr_srcptr x);
template <> inline float nearest_of<float>(mpfr_srcptr x) { return mpfr_get_flt(x, MPFR_RNDN); }
template <> inline double nearest_of<double>(mpfr_srcptr x) { return mpfr_get_d(x, MPFR_RNDN); }
template <> inline long double nearest_of<long double>(mpfr_srcptr x) {
    return mpfr_get_ld(x, MPFR_RNDN);
}

// The nearest T to v / sqrt(pi) (+0 for v = 0).
template <typename T> T nearest_over_sqrt_pi(const Root &v) {
    if (v.sign == 0) return T(0);
    constexpr int digits = std::numeric_limits<T>::digits;
    for (mpfr_prec_t w = 2 * digits + 64;; w *= 2) {
        Mpfr lo(w), hi(w);
        sqrt_pi_interval(v, w, lo.v, hi.v);
        const T a = nearest_of<T>(lo.v), b = nearest_of<T>(hi.v);
        if (a == b) return a;
    }
}

// Why r (precision p) with ternary t is not v / sqrt(pi) rounded in rnd; empty
// if it is.  RNDF accepts the result of RNDD or RNDU.
inline std::string mpfr_over_sqrt_pi_failure(const Root &v, mpfr_srcptr r, int t, mpfr_rnd_t rnd) {
    const mpfr_prec_t p = mpfr_get_prec(r);
    if (v.sign == 0) return mpfr_zero_p(r) && !mpfr_signbit(r) && t == 0 ? "" : "exact zero";
    if (rnd == MPFR_RNDF) {
        for (mpfr_rnd_t m : {MPFR_RNDD, MPFR_RNDU}) {
            for (mpfr_prec_t w = 2 * p + 64;; w *= 2) {
                Mpfr lo(w), hi(w), a(p), b(p);
                sqrt_pi_interval(v, w, lo.v, hi.v);
                mpfr_set(a.v, lo.v, m);
                mpfr_set(b.v, hi.v, m);
                if (mpfr_equal_p(a.v, b.v)) {
                    if (mpfr_equal_p(a.v, r)) return "";
                    break;
                }
            }
        }
        return "neither neighbour";
    }
    for (mpfr_prec_t w = 2 * p + 64;; w *= 2) {
        Mpfr lo(w), hi(w), a(p), b(p);
        sqrt_pi_interval(v, w, lo.v, hi.v);
        mpfr_set(a.v, lo.v, rnd);
        mpfr_set(b.v, hi.v, rnd);
        // Decided when both ends round alike and the result is not within the
        // interval (so that the ternary value is known too).
        if (!mpfr_equal_p(a.v, b.v) || (mpfr_lessequal_p(lo.v, a.v) && mpfr_lessequal_p(a.v, hi.v)))
            continue;
        if (!mpfr_equal_p(a.v, r)) return "not the rounded value";
        const int want = mpfr_less_p(a.v, lo.v) ? -1 : 1;
        return (t > 0 ? 1 : t < 0 ? -1 : 0) == want ? "" : "ternary value";
    }
}

// The correctly rounded forms of a family whose record holds its value times
// sqrt(pi).
struct OverSqrtPiForms {
    double (*d)(int, int, int, int, int, int);
    float (*f)(int, int, int, int, int, int);
    long double (*l)(int, int, int, int, int, int);
    int (*mpfr)(mpfr_ptr, int, int, int, int, int, int, mpfr_rnd_t);
};

// Each form on every argument set of `all` (a struct of tl1, tm1, ..., tm3)
// against the nearest number to the record's value over sqrt(pi): the three
// formats each time, and MPFR at the precisions and modes below taken in turn, so
// that a long walk meets every pair.  Returns how many of the values are nonzero.
template <typename Args>
int expect_correctly_rounded_over_sqrt_pi(const OverSqrtPiForms &cr, const std::vector<Args> &all) {
    const mpfr_rnd_t modes[] = {MPFR_RNDN, MPFR_RNDZ, MPFR_RNDU, MPFR_RNDD, MPFR_RNDA, MPFR_RNDF};
    const mpfr_prec_t precisions[] = {1, 2, 24, 53, 113, 256};
    const ondrel_exact *e = &ondrel_scratch_acquire()->exact;
    size_t k = 0;
    int nonzero = 0;
    for (const Args &a : all) {
        const std::string where = std::to_string(a.tl1) + " " + std::to_string(a.tm1) + " " +
                                  std::to_string(a.tl2) + " " + std::to_string(a.tm2) + " " +
                                  std::to_string(a.tl3) + " " + std::to_string(a.tm3);
        const double d = cr.d(a.tl1, a.tm1, a.tl2, a.tm2, a.tl3, a.tm3);
        const Root v(*e);  // the coefficient times sqrt(pi)
        nonzero += v.sign != 0;
        EXPECT_TRUE(same_bits(d, nearest_over_sqrt_pi<double>(v))) << where;
        EXPECT_TRUE(same_bits(cr.f(a.tl1, a.tm1, a.tl2, a.tm2, a.tl3, a.tm3),
                              nearest_over_sqrt_pi<float>(v)))
            << where;
        EXPECT_TRUE(same_bits(cr.l(a.tl1, a.tm1, a.tl2, a.tm2, a.tl3, a.tm3),
                              nearest_over_sqrt_pi<long double>(v)))
            << where;
        const mpfr_prec_t prec = precisions[k % std::size(precisions)];
        const mpfr_rnd_t rnd = modes[(k / std::size(precisions)) % std::size(modes)];
        ++k;
        Mpfr r(prec);
        const int t = cr.mpfr(r.v, a.tl1, a.tm1, a.tl2, a.tm2, a.tl3, a.tm3, rnd);
        EXPECT_EQ(mpfr_over_sqrt_pi_failure(v, r.v, t, rnd), "")
            << where << " prec " << prec << " " << mpfr_print_rnd_mode(rnd);
    }
    return nonzero;
}

}  // namespace support
