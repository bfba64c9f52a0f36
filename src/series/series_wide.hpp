// Double-double arithmetic for the series' fast paths, and the decision
// whether a value known within a bound rounds to one float or double.
//
// A pair (hi, lo) stands for hi + lo with |lo| <= ulp(hi) / 2.  With u = 2^-53,
// the relative error of each operation below is at most (Joldes, Muller and
// Popescu, "Tight and rigorous error bounds for basic building blocks of
// double-word arithmetic", 2017): add 3u^2 / (1 - 4u), mul (without FMA, no
// lo * lo term) 7u^2, mul by a double 2u^2, div 15u^2, and for div_d of two
// doubles and sqrt a few u^2.  Every bound in the series code takes
// kOpError = 2^-100 > 16u^2 = 2^-102 per operation, a margin for all of them.
#pragma once

#include "internal.hpp"
#include "wide_float.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

// The namespace of one instruction set: these headers are compiled once as
// they stand and once for processors with fused multiply-add
// (series_fast_fma.cpp), and the two copies must not meet at link time.
#ifndef ONDREL_SERIES_ISA
#define ONDREL_SERIES_ISA generic
#endif

namespace ondrel::series {
inline namespace ONDREL_SERIES_ISA {
namespace wide {

struct dd {
    double hi, lo;
};

constexpr double kOpError = 0x1p-100;  // relative error of one operation, see above

ONDREL_ALWAYS_INLINE dd two_sum(double a, double b) {
    const double s = a + b, bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}
ONDREL_ALWAYS_INLINE dd fast_two_sum(double a, double b) {  // |a| >= |b| or a = 0
    const double s = a + b;
    return {s, b - (s - a)};
}
// a * b exactly as hi + lo (Dekker), for |a|, |b| below 2^995.  With a fused
// multiply-add the products below are exact anyway, so contraction changes nothing.
ONDREL_ALWAYS_INLINE dd two_prod(double a, double b) {
    const double p = a * b;
#if defined(__FP_FAST_FMA) || defined(ONDREL_SERIES_FMA)
    return {p, __builtin_fma(a, b, -p)};
#else
    constexpr double kSplit = 134217729.0;  // 2^27 + 1
    const double ca = kSplit * a, ah = ca - (ca - a), al = a - ah;
    const double cb = kSplit * b, bh = cb - (cb - b), bl = b - bh;
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
#endif
}

ONDREL_ALWAYS_INLINE dd neg(dd a) { return {-a.hi, -a.lo}; }
ONDREL_ALWAYS_INLINE dd add(dd a, dd b) {
    const dd s = two_sum(a.hi, b.hi), t = two_sum(a.lo, b.lo);
    const dd v = fast_two_sum(s.hi, s.lo + t.hi);
    return fast_two_sum(v.hi, t.lo + v.lo);
}
ONDREL_ALWAYS_INLINE dd mul(dd a, dd b) {
    const dd p = two_prod(a.hi, b.hi);
    return fast_two_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}
ONDREL_ALWAYS_INLINE dd mul_d(dd a, double b) {
    const dd p = two_prod(a.hi, b);
    return fast_two_sum(p.hi, p.lo + a.lo * b);
}
ONDREL_ALWAYS_INLINE dd div(dd a, dd b) {
    const double th = a.hi / b.hi;
    const dd r = mul_d(b, th);
    const double d = (a.hi - r.hi) + (a.lo - r.lo);
    return fast_two_sum(th, d / b.hi);
}
// a / b for doubles a, b.
ONDREL_ALWAYS_INLINE dd div_d(double a, double b) {
    const double q = a / b;
    const dd p = two_prod(q, b);
    return fast_two_sum(q, ((a - p.hi) - p.lo) / b);
}
ONDREL_ALWAYS_INLINE dd sqrt(dd a) {
    const double s = std::sqrt(a.hi);
    const dd p = two_prod(s, s);
    return fast_two_sum(s, (((a.hi - p.hi) - p.lo) + a.lo) / (2 * s));
}
// An integer below 2^106 in magnitude, exactly.
ONDREL_ALWAYS_INLINE dd from_i128(__int128 v) {
    const double hi = static_cast<double>(v);
    return {hi, static_cast<double>(v - static_cast<__int128>(hi))};
}
// An integer below 2^63 in magnitude, exactly.
ONDREL_ALWAYS_INLINE dd from_i64(int64_t v) {
    const double hi = static_cast<double>(v);
    return {hi, static_cast<double>(v - static_cast<int64_t>(hi))};
}
// 2^e for -1022 <= e <= 1023, from its bits.
ONDREL_ALWAYS_INLINE double pow2(int e) {
    const uint64_t bits = static_cast<uint64_t>(e + 1023) << 52;
    double r;
    std::memcpy(&r, &bits, sizeof r);
    return r;
}
// x 2^e, rounded once as ldexp rounds (the product by a power of two in range
// is exact unless it falls below the normal range, and then rounded once).
ONDREL_ALWAYS_INLINE double times_pow2(double x, int e) {
    if (e >= -1022 && e <= 1023) return x * pow2(e);
    return std::ldexp(x, e);
}
ONDREL_ALWAYS_INLINE dd scaled(dd a, int e) {
    if (e >= -1022 && e <= 1023) {
        const double f = pow2(e);
        return {a.hi * f, a.lo * f};
    }
    return {std::ldexp(a.hi, e), std::ldexp(a.lo, e)};
}
// The exponent of a normal double x != 0: 2^ex <= |x| < 2^(ex+1).
ONDREL_ALWAYS_INLINE int exponent_of(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return static_cast<int>((bits >> 52) & 0x7ff) - 1023;
}
// 1 / sqrt(a) for a double a >= 1: one Newton step from the double
// approximation, whose correction is computed from the exact square of it;
// within 2 kOpError.
ONDREL_ALWAYS_INLINE dd rsqrt(double a) {
    const double r = 1 / std::sqrt(a);
    const dd r2 = two_prod(r, r);
    const dd p = two_prod(a, r2.hi);
    // eps = 1 - a r^2, |eps| <= 2^-51, to about 2^-105: 1 - p.hi is exact.
    const double eps = (1 - p.hi) - (p.lo + a * r2.lo);
    // 1/sqrt(a) = r (1 + eps/2 + 3 eps^2/8 + ...): the step leaves 2^-103.4.
    return fast_two_sum(r, 0.5 * r * eps);
}

// The format's precision p, smallest normal exponent and quantum of its subnormals.
template <typename T> struct Format;
template <> struct Format<double> {
    static constexpr int digits = 53, emin = -1022;
};
template <> struct Format<float> {
    static constexpr int digits = 24, emin = -126;
};

// Whether every real within err of v 2^e (err >= 0, in the units of v) rounds
// to the same value of T, to nearest; if so *out is that value.  A value that
// could be zero is not decided.  For a normal result the candidate t is hi
// itself (double) or hi rounded to 24 digits by adding and removing a constant
// (float), and its rounding interval is taken as t +- q/2 for its quantum q,
// or +- q/4 when |t| is a power of two (the gap below it is half as wide);
// |d| = |v - t| is computed with one rounding (v.hi - t is exact), so it
// carries a factor (1 + 2^-50).  Other results go to rounding_decided.
template <typename T> ONDREL_ALWAYS_INLINE bool decide(dd v, double err, int e, T *out) {
    using F = Format<T>;
    if (v.hi == 0 || !(err * 0x1.0000000000001p0 < std::fabs(v.hi) * (1 - 0x1p-50))) return false;
    const int ex_v = exponent_of(v.hi);
    const int ex = ex_v + e;
    if (ex_v > -960 && ex_v < 960 && ex > F::emin && ex < 120) {
        if (F::digits == 53) {
            // A normal double: hi itself is the candidate, and lo its distance.
            double half = pow2(ex_v - 53);
            uint64_t bits;
            std::memcpy(&bits, &v.hi, sizeof bits);
            if ((bits & 0xfffffffffffffULL) == 0) half *= 0.5;
            if (!(std::fabs(v.lo) * (1 + 0x1p-50) + err < half)) return false;
            *out = static_cast<T>(times_pow2(v.hi, e));
            return true;
        }
        // A normal float: hi rounded to 24 digits by adding and removing
        // 1.5 2^(ex_v - 23 + 52), whose quantum is that of the float.
        const int shift = ex_v - (F::digits - 1);
        const double C = 1.5 * pow2(shift + 52);
        double t = (v.hi + C) - C;
        const double q = pow2(shift), half_q = 0.5 * q;
        double d = (v.hi - t) + v.lo;
        if (std::fabs(d) > half_q) {
            t += d > 0 ? q : -q;
            d = (v.hi - t) + v.lo;
        }
        double half = half_q;
        if (std::fabs(t) == pow2(exponent_of(t))) half *= 0.5;
        if (!(std::fabs(d) * (1 + 0x1p-50) + err < half)) return false;
        *out = static_cast<T>(times_pow2(t, e));
        return true;
    }
    // Elsewhere (below the normal range, or far from 1) the general decision.
    return ondrel::rounding_decided<T>(v.hi, v.lo, e, err, out);
}

}  // namespace wide
}  // namespace ONDREL_SERIES_ISA
}  // namespace ondrel::series
