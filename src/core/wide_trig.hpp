// cos x and sin x of an exact double-double x, |x| < 2^20, in double-double with a
// proven bound on their relative errors, for the fast paths: the harmonics need
// them for the polar angle and for the azimuthal phase a*phi, the D matrices for
// their phase tables.  Header only, never installed.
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
// Then |r| = j/16 + b with j = 0 .. 13 the nearest integer to 16 |r| (|r| <= pi/4 +
// 2^-30: x * 2/pi is rounded before k is taken), |b| <= 1/32 + 2^-30, b exact.
// Polynomials: sin b = b S(b^2), cos b = C(b^2) by Horner's scheme, in
// double-double for the four largest terms and in double for the rest (below
// 2^-54, each carrying at most 2^-50 of itself); a step has mul's 9u^2 and
// dd_add's 3.1u^2, the coefficients their rounding to double-double (2^-106),
// the sums of the terms' magnitudes are within 1.001 of |S| and |C|, z = b^2
// carries 9u^2 (moving S and C by less than u^2), and the truncation is below
// 2^-106: S and C within 52u^2, sin b within 61u^2.  With the table's values of
// sin and cos of j/16 (within 2^-106, relatively)
//   sin |r| = sin(j/16) cos b + cos(j/16) sin b,  cos |r| = cos(j/16) cos b - sin(j/16) sin b,
// two products (9u^2 each) and a sum (3.1u^2) on top of the factors' errors, at most
// 61u^2 + 9u^2 + 3.1u^2 + 2^-106 < 75u^2 of the sum of the magnitudes of the two
// terms, which is at most 3 |sin r| (j >= 1: the second term is at most half the
// first) and 1.1 |cos r|: within 225u^2 < 2^-98.1 of themselves.  The reduction's
// error moves sin r by at most |r~ - r| (relative: 1.6 |r~ - r| / |r~| on the
// interval) and cos r by at most |r~ - r| |sin r| <= |r~ - r| (relative: 1.5 |r~ - r|).
// In all, the relative error of each result is at most
// 2^-98.1 + 11.6u^2 + 2^-152 / |r~| < 2^-96 + 2^-151 / |r~|.
#pragma once

#include "wide_float.hpp"

#include <cmath>

namespace ondrel::wide_trig {

inline constexpr double kU2 = 0x1p-106;

// x * y with one FMA (Joldes, Muller and Popescu's DWTimesDW1): two_prod of the
// high parts, the cross products and their sum in plain double.  With
// |x.lo| <= u|x.hi|, |y.lo| <= u|y.hi| and P = |x.hi y.hi|: the cross products carry
// u^2 P each, their sum 2u^2 P, adding it to the exact low part 3u^2 P, and x.lo y.lo
// is dropped (u^2 P): 8u^2 P <= 8u^2 (1 + 3u) |xy|, below kMulRel.  No underflow:
// the callers keep their operands above 2^-800 or exactly zero.
inline constexpr double kMulRel = 9 * kU2;
ONDREL_WIDE_INLINE dd mul(dd x, dd y) {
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

// 1/n! to double-double, n = 0 .. 20 (rounded to nearest in each part).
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
inline constexpr double kC1 = 0x1.921fb544p+0;  // 1.5707963267341256
inline constexpr double kC2 = 0x1.0b4611a6p-34;
inline constexpr double kC3 = 0x1.3198a2e037073p-69;
inline constexpr double kC4 = 0x1.129024e088a68p-123;
inline constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;  // 0.6366197723675814

// sin and cos of j/16, j = 0 .. 13, to double-double (each part rounded to nearest).
struct TableEntry {
    dd s, c;
};
inline constexpr TableEntry kTable[] = {
    {{0x0.0p+0, 0x0.0p+0}, {0x1.0000000000000p+0, 0x0.0p+0}},
    {{0x1.ffaaaeeed4edbp-5, -0x1.2d16d32684b69p-59}, {0x1.ff0015549f4d3p-1, 0x1.328387b99426fp-55}},
    {{0x1.feaaeee86ee36p-4, -0x1.afcb2bcc6f03bp-59}, {0x1.fc015527d5bd3p-1, 0x1.b68f35094efb8p-55}},
    {{0x1.7dc102fbaf2b5p-3, 0x1.5ab50e23c97c3p-59}, {0x1.f706bdf9ece1cp-1, -0x1.698c80c36dcb4p-55}},
    {{0x1.faaeed4f31577p-3, -0x1.15d88508e32b8p-57}, {0x1.f01549f7deea1p-1, 0x1.d3c1e99e5cafdp-55}},
    {{0x1.3ad129769d3d8p-2, 0x1.03d550487839ap-63}, {0x1.e733ea0193d40p-1, -0x1.6428b3546ce13p-55}},
    {{0x1.7710255764214p-2, -0x1.6ead7314bb6cep-57}, {0x1.dc6b7eb995912p-1, 0x1.4b364776dcd35p-58}},
    {{0x1.b1d8305321617p-2, -0x1.ae242cb99f519p-56}, {0x1.cfc6cfa52ad9fp-1, 0x1.8b5b5508f2a0dp-55}},
    {{0x1.eaee8744b05f0p-2, -0x1.789b43c9b027dp-58}, {0x1.c1528065b7d50p-1, -0x1.892111312e828p-55}},
    {{0x1.110d0c4b69c3bp-1, 0x1.d918998809981p-55}, {0x1.b11d04162a4c6p-1, 0x1.1dd561efbc0c2p-56}},
    {{0x1.2b91dea88421ep-1, -0x1.fa371db216ab0p-55}, {0x1.9f368ed912f85p-1, -0x1.1d200c5791606p-55}},
    {{0x1.44eb381cf386bp-1, -0x1.3ed6c1e6a5505p-55}, {0x1.8bb105a5dc900p-1, 0x1.863e03e9474c1p-55}},
    {{0x1.5cffc16bf8f0dp-1, 0x1.96cb370eb578ap-55}, {0x1.769fec655211fp-1, -0x1.827d5cf8c68c5p-57}},
    {{0x1.73b7680dea578p-1, -0x1.2248306dc12a2p-56}, {0x1.6018526f563dfp-1, 0x1.46ca5e0e432d0p-55}},
};

// sum over k of (-1)^k z^k / (2k + first)! for z <= 2^-9.9, first = 1 (S, k <= 6)
// or 0 (C, k <= 7): the terms below 2^-54 (k >= 4) in double, the rest in
// double-double.
ONDREL_WIDE_INLINE dd series(dd z, int first) {
    double t = 0;
    for (int k = first == 1 ? 6 : 7; k >= 4; --k) {
        const double c = kInvFactorial[2 * k + first].hi;
        t = (k & 1 ? -c : c) + z.hi * t;
    }
    dd h = dd_from(t);
    for (int k = 3; k >= 0; --k) {
        const dd c = kInvFactorial[2 * k + first];
        h = dd_add(mul(z, h), k & 1 ? dd_neg(c) : c);
    }
    return h;
}

}  // namespace trig_detail

// False, leaving *out unset, for |x.hi| >= 2^20 or a reduced argument that is zero.
ONDREL_WIDE_INLINE bool sin_cos(dd x, SinCos *out) {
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
        // |r| = j/16 + b, |b| <= 1/32 + 2^-30; b exact (Sterbenz for j >= 1).
        const bool negative = r.hi < 0;
        const dd ar = negative ? dd_neg(r) : r;
        const int j = static_cast<int>(std::nearbyint(ar.hi * 16));
        dd b = ar;
        if (j > 0) two_sum(ar.hi - j * 0.0625, ar.lo, b.hi, b.lo);
        const dd z = mul(b, b);
        const dd sb = mul(b, series(z, 1)), cb = series(z, 0);
        if (j == 0) {
            out->s = sb;
            out->c = cb;
        } else {
            const TableEntry &e = kTable[j];
            out->s = dd_add(mul(e.s, cb), mul(e.c, sb));
            out->c = dd_sub(mul(e.c, cb), mul(e.s, sb));
        }
        if (negative) out->s = dd_neg(out->s);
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

}  // namespace ondrel::wide_trig
