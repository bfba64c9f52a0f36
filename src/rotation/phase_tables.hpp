// Phases e^(-i phi) for the D matrices in double-double with proven bounds:
// tables of e^(-i k x / 2) built from one value of e^(-i x / 2), and small phases
// from the exact phase itself.  Header only (the tests reach the bounds directly); never
// installed.
#pragma once

#include "small_d_rows.hpp"
#include "wide_float.hpp"
#include "wide_trig.hpp"

#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <memory_resource>
#include <vector>

namespace ondrel::rotation {

struct Complex {
    dd re, im;
};

// Each part within 8.02 u^2 (|a||c| + |b||d|) <= 8.02 u^2 |z||w| of the product
// (two products of 5 u^2 and a sum of 3.01 u^2): the complex error is at most
// 11.4 u^2 |z||w|.
[[gnu::always_inline]] inline Complex mul(const Complex &z, const Complex &w) {
    using ondrel::dd_mul;
    using ondrel::dd_sub;
    using ondrel::dd_add;
    return {dd_sub(dd_mul(z.re, w.re), dd_mul(z.im, w.im)),
            dd_add(dd_mul(z.re, w.im), dd_mul(z.im, w.re))};
}

// The table t_k = e^(-i k x / 2), k = -n, -n + 2, ..., n, at index (k + n) / 2,
// from one value z = e^(-i x / 2) within e0 of itself (complex modulus).  Errors
// of products of numbers of modulus 1 add, plus 11.4 u^2 a product: the step
// z^2 = e^(-i x) is within 2 e0 + 11.4 u^2; by squaring, a power p^(2^k) is within
// 2^k (e0 + 11.5 u^2), so the first entry conj(z)^n is within
// n (e0 + 11.5 u^2) + 11.5 log2(n + 1) u^2; each entry after it adds the step's
// error and a product's, 2 e0 + 22.8 u^2, below 2 e0 + 24 u^2 with the second order.
//
// z comes from wide_trig's sin_cos of the exact x / 2 where that applies (|x / 2|
// < 2^20 and its relative bound rel at most 2^-90: each part within rel of
// itself, so e0 <= rel |z~| <= 1.001 rel), and otherwise from MPFR at 128 bits
// (e0 = 1.5 u^2: two parts of 1.01 u^2; the bounds below for e0 = 1.5 u^2).
constexpr double kPhaseStep = 27 * ondrel::kWideU2;

inline double phase_start_err(int64_t n) {
    const int bits = 64 - __builtin_clzll(static_cast<unsigned long long>(n) + 1);
    return (13.0 * static_cast<double>(n) + 12.0 * bits + 2) * ondrel::kWideU2;
}

// The bounds of a table: entry i within start + step i.
struct PhaseBound {
    double start, step;
};

inline PhaseBound phase_bound(int64_t n, double e0) {
    if (e0 <= 1.5 * ondrel::kWideU2) return {phase_start_err(n), kPhaseStep};
    const int bits = 64 - __builtin_clzll(static_cast<unsigned long long>(n) + 1);
    const double u2 = ondrel::kWideU2, m = 1 + 0x1p-20;
    return {(static_cast<double>(n) * (e0 + 11.5 * u2) + (12.0 * bits + 2) * u2) * m,
            (2 * e0 + 24 * u2) * m};
}

ONDREL_WIDE_INLINE PhaseBound phases(int64_t n, double x, std::pmr::vector<Complex> *t) {
    Complex z;  // e^(-i x / 2)
    double e0 = 1.5 * ondrel::kWideU2;
    wide_trig::SinCos sc;
    const double half = 0.5 * x;  // exact: |x| >= 2^-900 or zero
    if (wide_trig::sin_cos(dd_from(half), &sc) && sc.rel <= 0x1p-90) {
        z = {sc.c, ondrel::dd_neg(sc.s)};
        e0 = 1.001 * sc.rel;
    } else {
        mpfr_t a, s, c, scratch;
        mpfr_inits2(128, a, s, c, scratch, static_cast<mpfr_ptr>(nullptr));
        mpfr_set_d(a, x, MPFR_RNDN);  // exact (flags are the caller's concern)
        mpfr_div_2ui(a, a, 1, MPFR_RNDN);
        mpfr_sin_cos(s, c, a, MPFR_RNDN);
        z = {dd_of(c, scratch), ondrel::dd_neg(dd_of(s, scratch))};
        mpfr_clears(a, s, c, scratch, static_cast<mpfr_ptr>(nullptr));
    }
    const Complex step = mul(z, z);
    Complex first{{1, 0}, {0, 0}}, power{z.re, ondrel::dd_neg(z.im)};  // conj(z) = e^(i x / 2)
    for (uint64_t e = static_cast<uint64_t>(n); e; e >>= 1) {
        if (e & 1) first = mul(first, power);
        if (e > 1) power = mul(power, power);
    }
    Complex v = first;
    (*t)[0] = v;
    for (int64_t i = 1; i <= n; ++i) (*t)[static_cast<size_t>(i)] = v = mul(v, step);
    return phase_bound(n, e0);
}

// Whether the error-free products of the phase test are exact: x zero or of a
// magnitude in [2^-900, 2^900].
inline bool phase_products_exact(double x) {
    const double a = std::fabs(x);
    return a == 0 || (a >= 0x1p-900 && a <= 0x1p900);
}

struct Exact2 {
    double p, e;  // k x = p + e exactly
};

inline Exact2 product(int64_t k, double x) {
    Exact2 r;
    ondrel::two_prod(static_cast<double>(k), x, r.p, r.e);
    return r;
}

// e^(-i phi) for a small phase, |phi| < 2^-18, from phi itself: the table's
// absolute error would be too large beside sin(phi).  2 phi = tmp alpha + tm
// gamma is the sum of the four error-free parts (relative error 3.01 u^2 from
// one double-double sum); then
//   sin x = x (1 - x^2 K),  K = 1/6 - x^2 / 120 + x^4 / 5040,
//   cos x = 1 - x^2 L,      L = 1/2 - x^2 / 24 + x^4 / 720,
// truncated below 2^-140, the small parts of K and L in double (their errors times
// x^2 fall below 2^-125), 1/6 as a double-double.  sin keeps x's 3.01 u^2 and
// adds 3.01 + 5 from the last sum and product; cos 3.01: 16 u^2 covers both, with
// the second order.
constexpr double kSmallPhaseError = 16 * ondrel::kWideU2;

[[gnu::always_inline]] inline bool small_phase(const Exact2 &x, const Exact2 &y, Complex *p) {
    double s, t, u, v;
    ondrel::two_sum(x.p, y.p, s, t);
    if (!(std::fabs(s) < 0x1p-17)) return false;
    ondrel::two_sum(x.e, y.e, u, v);
    const dd ph2 = ondrel::dd_add(dd{s, t}, dd{u, v});
    const dd ph{0.5 * ph2.hi, 0.5 * ph2.lo};
    const dd x2 = ondrel::dd_mul(ph, ph);
    const double q = x2.hi;
    constexpr dd kSixth{0x1.5555555555555p-3, 0x1.5555555555555p-57};
    const dd K = ondrel::dd_add(kSixth, -q * (1.0 / 120 - q / 5040));
    const dd L = ondrel::dd_add(dd{0.5, 0}, -q * (1.0 / 24 - q / 720));
    const dd sn = ondrel::dd_mul(ph, ondrel::dd_add(dd{1, 0}, ondrel::dd_neg(ondrel::dd_mul(x2, K))));
    const dd cs = ondrel::dd_add(dd{1, 0}, ondrel::dd_neg(ondrel::dd_mul(x2, L)));
    *p = {cs, ondrel::dd_neg(sn)};
    return true;
}

}  // namespace ondrel::rotation
