// An independent reference for the spherical harmonics: the explicit sum of the
// associated Legendre function from Rodrigues' formula,
//
//   Y(l,a) = (-1)^a sqrt((2l+1)/(4 pi) (l-a)!/(l+a)!) sin^a(theta) 2^-l
//            * sum_k (-1)^k C(l,k) C(2l-2k,l) (l-2k)!/(l-2k-a)! cos^(l-2k-a)(theta) e^(i a phi),
//
// with integer coefficients in GMP and the rest in MPFR at a precision raised
// until a rigorous bound on its error decides the rounding.  sin theta is taken
// signed, as the library takes it.  Y(l,-a) = (-1)^a conj Y(l,a).
#pragma once

#include <ondrel.h>

#include <gmp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "mpfr.hpp"

namespace support {

// Re Y(l,m) (part 0), Im Y(l,m) (part 1) or S(l,m) (part 2) at the exact MPFR
// angles, at precision p, with |ref - exact| < 2^(*err).  |m| <= l.
inline void ylm_approx(mpfr_ptr ref, long *err, int l, int m, mpfr_srcptr theta,
                       mpfr_srcptr phi, int part, mpfr_prec_t p) {
    const int a = std::abs(m);
    Mpfr x(p), s(p), t(p), sum(p), mag(p), xa(p), pre(p), trig(p), ph(mpfr_get_prec(phi) + 16);
    mpfr_cos(x.v, theta, MPFR_RNDN);
    mpfr_sin(s.v, theta, MPFR_RNDN);
    mpfr_set_zero(sum.v, 1);
    mpfr_set_zero(mag.v, 1);
    mpz_t c, q;
    mpz_inits(c, q, nullptr);
    for (int k = 0; 2 * k <= l - a; ++k) {
        mpz_bin_uiui(c, l, k);
        mpz_bin_uiui(q, 2 * l - 2 * k, l);
        mpz_mul(c, c, q);
        for (int i = l - 2 * k - a + 1; i <= l - 2 * k; ++i) mpz_mul_ui(c, c, i);
        mpfr_set_z(t.v, c, MPFR_RNDN);
        mpfr_pow_ui(xa.v, x.v, l - 2 * k - a, MPFR_RNDN);
        mpfr_mul(t.v, t.v, xa.v, MPFR_RNDN);
        if (k & 1) mpfr_neg(t.v, t.v, MPFR_RNDN);
        mpfr_add(sum.v, sum.v, t.v, MPFR_RNDN);
        mpfr_abs(t.v, t.v, MPFR_RNDN);
        mpfr_add(mag.v, mag.v, t.v, MPFR_RNDN);
    }
    // (2l+1)/(k pi) (l-a)!/(l+a)!, k = 4, or 2 for S(l, m != 0).
    mpz_fac_ui(c, l - a);
    mpz_fac_ui(q, l + a);
    mpz_mul_ui(c, c, 2 * l + 1);
    mpfr_set_z(pre.v, c, MPFR_RNDN);
    mpfr_div_z(pre.v, pre.v, q, MPFR_RNDN);
    mpfr_const_pi(t.v, MPFR_RNDN);
    mpfr_div(pre.v, pre.v, t.v, MPFR_RNDN);
    mpfr_div_2ui(pre.v, pre.v, part == 2 && m != 0 ? 1 : 2, MPFR_RNDN);
    mpfr_sqrt(pre.v, pre.v, MPFR_RNDN);
    mpfr_div_2ui(pre.v, pre.v, l, MPFR_RNDN);
    mpfr_pow_ui(xa.v, s.v, a, MPFR_RNDN);
    mpfr_mul(pre.v, pre.v, xa.v, MPFR_RNDN);
    mpz_clears(c, q, nullptr);
    mpfr_mul_ui(ph.v, phi, a, MPFR_RNDN);  // exact
    // Y(l,a) = (-1)^a pre sum e^(i a phi); Y(l,-a) = (-1)^a conj Y(l,a);
    // S(l,a) = (-1)^a sqrt2 Re Y(l,a), S(l,-a) = (-1)^a sqrt2 Im Y(l,a).
    bool sine = part == 1 || (part == 2 && m < 0);
    bool negative = a & 1;
    if (part == 2) negative = false;  // (-1)^a twice
    if (part == 1 && m < 0) negative = true;  // -(-1)^a (-1)^a
    if (part == 0 && m < 0) negative = false;  // (-1)^a twice
    if (sine)
        mpfr_sin(trig.v, ph.v, MPFR_RNDN);
    else
        mpfr_cos(trig.v, ph.v, MPFR_RNDN);
    mpfr_mul(ref, sum.v, pre.v, MPFR_RNDN);
    mpfr_mul(ref, ref, trig.v, MPFR_RNDN);
    if (negative) mpfr_neg(ref, ref, MPFR_RNDN);
    // Every rounding has relative error <= 2^-p: the terms carry at most 2l + 4 (the
    // coefficient, the power by at most 2 log2 l + 1 products, the product), the
    // sum adds l of the sum of magnitudes, the prefactor about 2a + 12 and the
    // last products 3: below (8l + 40) 2^-p of the magnitudes' product.
    mpfr_mul(mag.v, mag.v, pre.v, MPFR_RNDU);
    mpfr_abs(mag.v, mag.v, MPFR_RNDU);
    mpfr_mul_ui(mag.v, mag.v, 8 * l + 40, MPFR_RNDU);
    *err = (mpfr_zero_p(mag.v) ? 0 : mpfr_get_exp(mag.v)) + 1 - p;
}

// The reference rounded once to prec bits in rnd, with the spacing of numbers
// below 2^(emin - 1) fixed at emin's (the subnormals of a format), into out at
// precision prec; returns the ternary value.
inline int ylm_reference(mpfr_ptr out, int l, int m, mpfr_srcptr theta, mpfr_srcptr phi, int part,
                         mpfr_rnd_t rnd, long emin) {
    const mpfr_prec_t prec = mpfr_get_prec(out);
    for (mpfr_prec_t p = prec + 2 * l + 64;; p *= 2) {
        Mpfr r(p);
        long err;
        ylm_approx(r.v, &err, l, m, theta, phi, part, p);
        if (mpfr_zero_p(r.v)) continue;
        const long e = mpfr_get_exp(r.v);
        mpfr_prec_t bits = prec;
        if (e < emin) bits -= std::min<long>(prec, emin - e);
        // Below half the smallest subnormal: a zero of the value's sign in RNDN.
        if (bits < 1 && e < emin - prec && e - err > 2 && rnd == MPFR_RNDN) {
            mpfr_set_zero(out, mpfr_signbit(r.v) ? -1 : 1);
            return mpfr_signbit(r.v) ? 1 : -1;
        }
        // Between half the smallest subnormal, 2^(e-1), and the smallest, 2^e: the
        // smallest in RNDN once the error keeps the value above the midpoint.
        if (bits < 1 && e == emin - prec && e - err > 2 && rnd == MPFR_RNDN) {
            Mpfr low(p), eps(2);
            mpfr_abs(low.v, r.v, MPFR_RNDN);
            mpfr_set_si_2exp(eps.v, 1, err, MPFR_RNDN);
            mpfr_sub(low.v, low.v, eps.v, MPFR_RNDD);
            if (mpfr_cmp_si_2exp(low.v, 1, e - 1) > 0) {
                mpfr_set_si_2exp(out, mpfr_signbit(r.v) ? -1 : 1, e, MPFR_RNDN);
                return mpfr_signbit(r.v) ? -1 : 1;
            }
        }
        if (bits >= 1 && e - err > 2 &&
            mpfr_can_round(r.v, e - err, MPFR_RNDN, MPFR_RNDZ, bits + 1)) {
            Mpfr rounded(bits);
            const int t = mpfr_set(rounded.v, r.v, rnd);
            mpfr_set(out, rounded.v, MPFR_RNDN);
            return t;
        }
        if (p > 1 << 16) std::abort();
    }
}

// The reference for a double, float or long double result (by digits), with the
// exact parts of the library's zero cases left to the caller.
template <typename T> T ylm_reference_as(int l, int m, double theta, double phi, int part) {
    constexpr int digits = std::numeric_limits<T>::digits;
    constexpr long emin = std::numeric_limits<T>::min_exponent;
    Mpfr t(64), f(64), out(digits);
    mpfr_set_d(t.v, theta, MPFR_RNDN);
    mpfr_set_d(f.v, phi, MPFR_RNDN);
    ylm_reference(out.v, l, m, t.v, f.v, part, MPFR_RNDN, emin);
    if constexpr (digits == 24) return mpfr_get_flt(out.v, MPFR_RNDN);
    else if constexpr (digits == 53) return mpfr_get_d(out.v, MPFR_RNDN);
    else return mpfr_get_ld(out.v, MPFR_RNDN);
}

}  // namespace support
