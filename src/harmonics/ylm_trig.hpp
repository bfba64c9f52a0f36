// cos x and sin x of an exact double-double x, |x| < 2^20, in double-double with a
// proven bound on their relative errors: the harmonics' fast path needs them for
// the polar angle and for the azimuthal phase a*phi.
//
// Reduction: k = nearest integer to x * 2/pi, r = x - k (C1 + C2 + C3 + C4) with
// C1, C2 the leading 33-bit pieces of pi/2 (so k C1 and k C2 are exact for
// |k| < 2^20) and C3, C4 doubles; |pi/2 - (C1 + C2 + C3 + C4)| < 2^-176.
//   hi - k C1 is exact (Sterbenz: hi and k C1 lie within a factor 2 for k != 0),
//   adding lo and -k C2 are two_sum's and dd_add(dd, double)'s (2u^2 of |result|),
//   -k C3 (an exact two_prod) dd_add's 3u^2 + 13u^3, -k C4 (below 2^-102) is
//   rounded once (2^-156) and added with 2u^2.  The intermediate sums exceed r by
//   at most |k C3| < 2^-48 and |k C4|, so with the 2^-157 of the missing digits of
//   pi/2, |r~ - r| <= 7.2u^2 |r~| + 2^-153.
// Polynomials on |r| <= pi/4 + 2^-30 (x * 2/pi is rounded before k is taken): sin r = r S(r^2), cos r = C(r^2), S and C
// by Horner's scheme, in double-double for the terms above 2^-62 and in double
// for the smaller tail (each tail term carries at most 2^-50 of itself: 2^-110 of
// the value).  A Horner step has mul's 9u^2 and dd_add's 3.1u^2, the
// coefficients their rounding to double-double (2^-106 relative); the sums of the
// magnitudes of the terms are at most 1.2 |S| and 1.9 |C| on this interval, and
// z = r^2 carries 9u^2, which moves S and C by less than 2u^2: at most 15 steps
// give 15 * 13.2u^2 * 1.9 + 2u^2 < 2^-97.4, the truncation (r^29/29!, r^30/30!)
// less than 2^-110, and the last product of sin 9u^2.  So sin r~ and cos r~ are within
// 2^-97 of themselves, relatively.  The reduction's error moves sin r by at most
// |r~ - r| (relative: 1.6 |r~ - r| / |r~| on the interval) and cos r by at most
// |r~ - r| |sin r| <= |r~ - r| (relative: 1.5 |r~ - r|).  In all, the relative
// error of each result is at most 2^-97 + 11.6u^2 + 2^-152 / |r~| < 2^-96 + 2^-151 / |r~|.
#pragma once

#include "wide_float.hpp"

#include <cmath>

namespace ondrel::harmonics {

inline constexpr double kU2 = 0x1p-106;

// x * y with one FMA (Joldes, Muller and Popescu's DWTimesDW1): two_prod of the
// high parts, the cross products and their sum in plain double.  With
// |x.lo| <= u|x.hi|, |y.lo| <= u|y.hi| and P = |x.hi y.hi|: the cross products carry
// u^2 P each, their sum 2u^2 P, adding it to the exact low part 3u^2 P, and x.lo y.lo
// is dropped (u^2 P): 8u^2 P <= 8u^2 (1 + 3u) |xy|, below kMulRel.  No underflow:
// the callers keep their operands above 2^-800 or exactly zero.
inline constexpr double kMulRel = 9 * kU2;
inline dd mul(dd x, dd y) {
    double h, e;
    two_prod(x.hi, y.hi, h, e);
    const double cross = x.hi * y.lo + x.lo * y.hi;
    double zh, zl;
    fast_two_sum(h, e + cross, zh, zl);
    return {zh, zl};
}

struct SinCos {
    dd s, c;
    double rel;  // |s~ - sin x| <= rel |s~| and |c~ - cos x| <= rel |c~|, after rounding up
};

namespace trig_detail {

// 1/n! to double-double, n = 2 .. 20 (rounded to nearest in each part).
inline constexpr dd kInvFactorial[] = {
    {0x1p+0, 0},  // 0!
    {0x1p+0, 0},  // 1!
    {0x1p-1, 0},
    {0x1.5555555555555p-3, 0x1.5555555555555p-57},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {0x1.6c16c16c16c17p-10, -0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-13, 0x1.a01a01a01a01ap-73},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73},
    {0x1.27e4fb7789f5cp-22, 0x1.cbbc05b4fa99ap-76},
    {0x1.ae64567f544e4p-26, -0x1.c062e06d1f209p-80},
    {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
    {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},
    {0x1.93974a8c07c9dp-37, 0x1.05d6f8a2efd1fp-92},
    {0x1.ae7f3e733b81fp-41, 0x1.1d8656b0ee8cbp-97},
    {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101},
    {0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103},
    {0x1.6827863b97d97p-53, 0x1.eec01221a8b0bp-107},
    {0x1.2f49b46814157p-57, 0x1.2650f61dbdcb4p-112},
    {0x1.e542ba4020225p-62, 0x1.ea72b4afe3c2fp-120},
};
// 1/n! to double, n = 21 .. 30: the tail.
inline constexpr double kInvFactorialTail[] = {
    0x1.71b8ef6dcf572p-66, 0x1.0ce396db7f853p-70, 0x1.761b41316381ap-75, 0x1.f2cf01972f578p-80,
    0x1.3f3ccdd165fa9p-84, 0x1.88e85fc6a4e5ap-89, 0x1.d1ab1c2dccea3p-94, 0x1.0a18a2635085dp-98,
    0x1.259f98b4358adp-103, 0x1.3932c5047d60ep-108,
};
inline double inv_factorial_tail(int n) { return kInvFactorialTail[n - 21]; }

inline constexpr double kC1 = 0x1.921fb544p+0;  // 1.5707963267341256
inline constexpr double kC2 = 0x1.0b4611a6p-34;
inline constexpr double kC3 = 0x1.3198a2e037073p-69;
inline constexpr double kC4 = 0x1.129024e088a68p-123;
inline constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;  // 0.6366197723675814

// sum over k of (-1)^k z^k / (2k + first)!, k = 0 .. 14, first = 1 (S) or 0 (C):
// terms below 2^-62 (2k + first >= 19) in double, the rest in double-double.
inline dd series(dd z, int first) {
    const int split = first == 1 ? 9 : 10;  // first k summed in double
    double t = 0;
    for (int k = 14; k >= split; --k) {
        const int n = 2 * k + first;
        const double c = n <= 20 ? kInvFactorial[n].hi : inv_factorial_tail(n);
        t = (k & 1 ? -c : c) + z.hi * t;
    }
    dd h = dd_from(t);
    for (int k = split - 1; k >= 0; --k) {
        const dd c = kInvFactorial[2 * k + first];
        h = dd_add(mul(z, h), k & 1 ? dd_neg(c) : c);
    }
    return h;
}

}  // namespace trig_detail

// False, leaving *out unset, for |x.hi| >= 2^20 or a reduced argument that is zero.
inline bool sin_cos(dd x, SinCos *out) {
    using namespace trig_detail;
    if (!(std::fabs(x.hi) < 0x1p20)) return false;
    const double k = std::nearbyint(x.hi * kTwoOverPi);
    dd r;
    double tiny = 0;  // 2^-151 / |r~| when k != 0
    if (k == 0) {
        r = x;
    } else {
        const double r1 = x.hi - k * kC1;  // exact
        double s, e;
        two_sum(r1, x.lo, s, e);
        r = dd_add(dd{s, e}, -k * kC2);
        double ph, pl;
        two_prod(k, kC3, ph, pl);
        r = dd_add(r, dd{-ph, -pl});
        r = dd_add(r, -k * kC4);
        if (r.hi == 0) return false;
        tiny = 0x1p-151 / std::fabs(r.hi) * (1 + 0x1p-40);
    }
    if (std::fabs(r.hi) < 0x1p-500) {
        // r^2 / 6 < 2^-1000: sin r = r and cos r = 1 within 2^-1000, relatively.
        out->s = r;
        out->c = dd_from(1.0);
    } else {
        const dd z = mul(r, r);
        out->s = mul(r, series(z, 1));
        out->c = series(z, 0);
    }
    const int q = static_cast<int>(static_cast<long long>(k) & 3);
    // sin(r + q pi/2), cos(r + q pi/2).
    const dd s = out->s, c = out->c;
    switch (q) {
    case 0: break;
    case 1: out->s = c; out->c = dd_neg(s); break;
    case 2: out->s = dd_neg(s); out->c = dd_neg(c); break;
    default: out->s = dd_neg(c); out->c = s; break;
    }
    out->rel = 0x1p-96 + tiny;
    return true;
}

}  // namespace ondrel::harmonics
