// Independent references for Wigner's rotation matrices: the textbook factorial
// form of Wigner's sum,
//
//   d^j_{m'm}(beta) = sum_k (-1)^(k-m+m') sqrt((j+m')! (j-m')! (j+m)! (j-m)!)
//       / ((j+m-k)! k! (j-k-m')! (k-m+m')!) cos(beta/2)^(2j-2k+m-m') sin(beta/2)^(2k-m+m'),
//
// term by term, in exact rationals at beta = pi/2 and in MPFR at a precision
// raised until its own error bound decides the rounding.
#pragma once

#include <ondrel.h>

#include <flint/fmpq.h>
#include <flint/fmpz.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "exact.hpp"
#include "mpfr.hpp"

namespace support {

struct Element {
    long j2, a, b, c, d;  // 2j; j+m', j-m', j+m, j-m
    long kmin, kmax;
    long shift;  // m' - m
};

inline bool element_of(int tj, int tmp, int tm, Element *e) {
    if (tj < 0 || std::abs(tmp) > tj || std::abs(tm) > tj) return false;
    if ((tj - tmp) % 2 != 0 || (tj - tm) % 2 != 0) return false;
    e->j2 = tj;
    e->a = (tj + tmp) / 2;
    e->b = (tj - tmp) / 2;
    e->c = (tj + tm) / 2;
    e->d = (tj - tm) / 2;
    e->shift = (tmp - tm) / 2;
    // (j+m-k), k, (j-m'-k), (k-m+m') >= 0
    e->kmin = std::max(0L, -e->shift);
    e->kmax = std::min(e->c, e->b);
    return true;
}

// d^j_{m'm}(pi/2) exactly: its sign and its square.
inline void half_pi_reference(int tj, int tmp, int tm, SignedSquare *out) {
    Element e;
    out->sign = 0;
    fmpq_zero(out->square);
    if (!element_of(tj, tmp, tm, &e)) return;
    fmpq_t sum, term;
    fmpz_t f;
    fmpq_init(sum);
    fmpq_init(term);
    fmpz_init(f);
    for (long k = e.kmin; k <= e.kmax; ++k) {
        fmpz_one(f);
        fmpz_t g;
        fmpz_init(g);
        for (long n : {e.c - k, k, e.b - k, k + e.shift}) {
            fmpz_fac_ui(g, static_cast<ulong>(n));
            fmpz_mul(f, f, g);
        }
        fmpz_clear(g);
        fmpq_one(term);
        fmpq_div_fmpz(term, term, f);
        if ((k + e.shift) & 1) fmpq_neg(term, term);
        fmpq_add(sum, sum, term);
    }
    out->sign = fmpq_sgn(sum);
    // square = sum^2 (j+m')! (j-m')! (j+m)! (j-m)! / 2^(2j)
    fmpq_mul(out->square, sum, sum);
    for (long n : {e.a, e.b, e.c, e.d}) {
        fmpz_fac_ui(f, static_cast<ulong>(n));
        fmpq_mul_fmpz(out->square, out->square, f);
    }
    fmpq_div_2exp(out->square, out->square, static_cast<ulong>(e.j2));
    fmpq_clear(sum);
    fmpq_clear(term);
    fmpz_clear(f);
}

// d^j_{m'm}(beta) at precision p into r, with |r - d| <= 2^(*err) returned.
inline void small_d_reference_at(mpfr_ptr r, const Element &e, mpfr_srcptr beta, mpfr_prec_t p,
                                 mpfr_exp_t *err) {
    Mpfr half(mpfr_get_prec(beta)), c(p), s(p), t(p), u(p), sum(p), abs_sum(p);
    mpfr_div_2ui(half.v, beta, 1, MPFR_RNDN);
    mpfr_cos(c.v, half.v, MPFR_RNDN);
    mpfr_sin(s.v, half.v, MPFR_RNDN);
    mpfr_set_zero(sum.v, 1);
    mpfr_set_zero(abs_sum.v, 1);
    for (long k = e.kmin; k <= e.kmax; ++k) {
        mpfr_set_ui(t.v, 1, MPFR_RNDN);
        for (long n : {e.a, e.b, e.c, e.d}) {
            mpfr_fac_ui(u.v, static_cast<unsigned long>(n), MPFR_RNDN);
            mpfr_mul(t.v, t.v, u.v, MPFR_RNDN);
        }
        mpfr_sqrt(t.v, t.v, MPFR_RNDN);
        for (long n : {e.c - k, k, e.b - k, k + e.shift}) {
            mpfr_fac_ui(u.v, static_cast<unsigned long>(n), MPFR_RNDN);
            mpfr_div(t.v, t.v, u.v, MPFR_RNDN);
        }
        mpfr_pow_ui(u.v, c.v, static_cast<unsigned long>(e.j2 - 2 * k - e.shift), MPFR_RNDN);
        mpfr_mul(t.v, t.v, u.v, MPFR_RNDN);
        mpfr_pow_ui(u.v, s.v, static_cast<unsigned long>(2 * k + e.shift), MPFR_RNDN);
        mpfr_mul(t.v, t.v, u.v, MPFR_RNDN);
        if ((k + e.shift) & 1) mpfr_neg(t.v, t.v, MPFR_RNDN);
        mpfr_add(sum.v, sum.v, t.v, MPFR_RNDN);
        mpfr_abs(t.v, t.v, MPFR_RNDN);
        mpfr_add(abs_sum.v, abs_sum.v, t.v, MPFR_RNDN);
    }
    mpfr_set(r, sum.v, MPFR_RNDN);
    // Each term: about 20 roundings and the 2j of the powers; the sum: one per
    // term.  (8 * 2j + 64) * 2^-p of twice the computed sum of magnitudes.
    const double bound = std::log2(8.0 * static_cast<double>(e.j2) + 64) + 1;
    *err = mpfr_zero_p(abs_sum.v) ? -p : mpfr_get_exp(abs_sum.v) + static_cast<mpfr_exp_t>(std::ceil(bound)) - p;
}

// Whether r within 2^err decides rounding to `bits` significant bits at r's
// exponent in every mode, the format's normal range starting at emin.
inline bool reference_decides(mpfr_srcptr r, mpfr_exp_t err, mpfr_prec_t bits, mpfr_exp_t emin) {
    if (mpfr_zero_p(r)) return false;
    const mpfr_exp_t e = mpfr_get_exp(r);
    if (e < emin) bits -= std::min<mpfr_exp_t>(bits, emin - e);
    return e - err > 2 && mpfr_can_round(r, e - err, MPFR_RNDN, MPFR_RNDZ, bits + 1);
}

// d^j_{m'm}(beta) at a precision where the rounding to `bits` bits is decided,
// starting at twice `bits` plus 64; r takes that precision.
inline void small_d_reference(mpfr_ptr r, int tj, int tmp, int tm, mpfr_srcptr beta,
                              mpfr_prec_t bits, mpfr_exp_t emin) {
    Element e;
    if (!element_of(tj, tmp, tm, &e)) {
        mpfr_set_zero(r, 1);
        return;
    }
    // The two exact values: d^0 = 1, and the identity at beta = 0.
    if (tj == 0 || mpfr_zero_p(beta)) {
        mpfr_set_prec(r, bits);
        mpfr_set_ui(r, tj == 0 || tmp == tm ? 1 : 0, MPFR_RNDN);
        return;
    }
    for (mpfr_prec_t p = 2 * bits + 64;; p *= 2) {
        mpfr_set_prec(r, p);
        mpfr_exp_t err;
        small_d_reference_at(r, e, beta, p, &err);
        if (reference_decides(r, err, bits, emin) || p > (1 << 16)) return;
    }
}

// The reference rounded to nearest in T.
template <typename T> T small_d_nearest(int tj, int tmp, int tm, T beta) {
    Mpfr b(std::numeric_limits<T>::digits), r(64);
    if constexpr (std::is_same_v<T, float>)
        mpfr_set_flt(b.v, beta, MPFR_RNDN);
    else
        mpfr_set_d(b.v, beta, MPFR_RNDN);
    constexpr mpfr_exp_t emin = std::numeric_limits<T>::min_exponent;
    small_d_reference(r.v, tj, tmp, tm, b.v, std::numeric_limits<T>::digits, emin);
    if constexpr (std::is_same_v<T, float>)
        return mpfr_get_flt(r.v, MPFR_RNDN);
    else
        return mpfr_get_d(r.v, MPFR_RNDN);
}

}  // namespace support
