// Wide floating point for the fast paths: double-double numbers (hi + lo, the
// exact sum of two doubles), the same times an explicit power of two for ranges
// past double's, and the decision whether an approximation with a known absolute
// error bound settles the correctly rounded float or double.  Header only, never
// installed.
//
// Every operation below states a bound on its relative error, for exact inputs and
// u = 2^-53, under the round-to-nearest mode and with no underflow or overflow in
// the double-double forms (the explicit-exponent form keeps hi within [1/2, 1), so
// it has neither).  The constants are those proven by Joldes, Muller and Popescu,
// "Tight and rigorous error bounds for basic building blocks of double-word
// arithmetic", ACM TOMS 44(2), 2017 (JMP below), and, for the square root, by
// Lefevre, Louvet, Muller, Picot and Rideau, "Accurate calculation of Euclidean
// norms using double-word arithmetic", ACM TOMS 49(1), 2023.  The unit test checks
// each of them against MPFR at twice the precision.
#pragma once

#include <cfloat>
#include <climits>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#endif

namespace ondrel {

// The small operations are always inlined: so that a caller compiled for a
// processor with FMA instructions (ONDREL_TARGET_FMA) gets them in place of calls.
#define ONDREL_WIDE_INLINE [[gnu::always_inline]] inline

// A function attribute for a second copy of a hot loop with the FMA instructions
// of x86-64, chosen at run time by cpu_has_fma(); elsewhere nothing.  std::fma is
// correctly rounded either way, so both copies give the same bits.
// cpu_has_fma asks the processor itself (cpuid: FMA, AVX and OSXSAVE, and xgetbv:
// the system saves the AVX registers), not libgcc's __builtin_cpu_supports, whose
// table is filled by a constructor that would run when the library is loaded.
// Ask once per call of a whole-object function, not per value.
#if defined(__x86_64__) && defined(__GNUC__)
#define ONDREL_TARGET_FMA __attribute__((target("fma")))
inline bool cpu_has_fma() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    constexpr unsigned kFma = 1u << 12, kOsxsave = 1u << 27, kAvx = 1u << 28;
    if ((c & (kFma | kOsxsave | kAvx)) != (kFma | kOsxsave | kAvx)) return false;
    unsigned lo, hi;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    (void)hi;
    return (lo & 6) == 6;  // SSE and AVX state enabled
}
#else
#define ONDREL_TARGET_FMA
inline bool cpu_has_fma() { return false; }
#endif

// u = 2^-53, the unit roundoff of double, and u^2 = 2^-106.
inline constexpr double kWideU = 0x1p-53;
inline constexpr double kWideU2 = 0x1p-106;

// Error-free transforms.  s + t == a + b exactly (barring overflow), s = RN(a + b).
ONDREL_WIDE_INLINE void two_sum(double a, double b, double &s, double &t) {
    s = a + b;
    const double bb = s - a;
    t = (a - (s - bb)) + (b - bb);
}

// As two_sum when the exponent of a is at least that of b (e.g. |a| >= |b|).
ONDREL_WIDE_INLINE void fast_two_sum(double a, double b, double &s, double &t) {
    s = a + b;
    t = b - (s - a);
}

// p + e == a * b exactly, p = RN(a * b), unless the product underflows (below
// 2^-969 e may be inexact) or overflows.
ONDREL_WIDE_INLINE void two_prod(double a, double b, double &p, double &e) {
    p = a * b;
    e = std::fma(a, b, -p);
}

// A double-double: the value hi + lo with |lo| <= ulp(hi) / 2 (as every operation
// below returns it).
struct dd {
    double hi, lo;
};

ONDREL_WIDE_INLINE dd dd_from(double x) { return {x, 0.0}; }

// x + y (JMP Algorithm 4, DWPlusFP): relative error <= 2u^2.
ONDREL_WIDE_INLINE dd dd_add(dd x, double y) {
    double sh, sl, vh, vl;
    two_sum(x.hi, y, sh, sl);
    const double v = x.lo + sl;
    fast_two_sum(sh, v, vh, vl);
    return {vh, vl};
}

// x + y (JMP Algorithm 6, AccurateDWPlusDW): relative error <= 3u^2 + 13u^3.
ONDREL_WIDE_INLINE dd dd_add(dd x, dd y) {
    double sh, sl, th, tl, vh, vl, zh, zl;
    two_sum(x.hi, y.hi, sh, sl);
    two_sum(x.lo, y.lo, th, tl);
    const double c = sl + th;
    fast_two_sum(sh, c, vh, vl);
    const double w = tl + vl;
    fast_two_sum(vh, w, zh, zl);
    return {zh, zl};
}

ONDREL_WIDE_INLINE dd dd_neg(dd x) { return {-x.hi, -x.lo}; }
ONDREL_WIDE_INLINE dd dd_sub(dd x, dd y) { return dd_add(x, dd_neg(y)); }

// x * y (JMP Algorithm 9, DWTimesFP3, with an FMA): relative error <= 2u^2.
ONDREL_WIDE_INLINE dd dd_mul(dd x, double y) {
    double ch, cl1, zh, zl;
    two_prod(x.hi, y, ch, cl1);
    const double cl3 = std::fma(x.lo, y, cl1);
    fast_two_sum(ch, cl3, zh, zl);
    return {zh, zl};
}

// x * y (JMP Algorithm 12, DWTimesDW3, with FMAs): relative error <= 5u^2 (JMP's
// bound; Muller and Rideau later proved 4u^2, the bound used here is JMP's).
ONDREL_WIDE_INLINE dd dd_mul(dd x, dd y) {
    double ch, cl1, zh, zl;
    two_prod(x.hi, y.hi, ch, cl1);
    const double tl0 = x.lo * y.lo;
    const double tl1 = std::fma(x.hi, y.lo, tl0);
    const double cl2 = std::fma(x.lo, y.hi, tl1);
    const double cl3 = cl1 + cl2;
    fast_two_sum(ch, cl3, zh, zl);
    return {zh, zl};
}

// x / y (JMP Algorithm 17, DWDivDW2): relative error <= 15u^2 + 56u^3.
inline dd dd_div(dd x, dd y) {
    const double th = x.hi / y.hi;
    const dd r = dd_mul(y, th);
    const double pi_h = x.hi - r.hi;  // exact (Sterbenz)
    const double delta_l = x.lo - r.lo;
    const double delta = pi_h + delta_l;
    const double tl = delta / y.hi;
    double zh, zl;
    fast_two_sum(th, tl, zh, zl);
    return {zh, zl};
}

// sqrt(x) for x > 0 (SQRTDWtoDW of Lefevre et al.): relative error <= 25/8 u^2.
ONDREL_WIDE_INLINE dd dd_sqrt(dd x) {
    const double sh = std::sqrt(x.hi);
    const double rho1 = std::fma(-sh, sh, x.hi);  // exact
    const double rho2 = x.lo + rho1;
    const double sl = rho2 / (2.0 * sh);
    double zh, zl;
    fast_two_sum(sh, sl, zh, zl);
    return {zh, zl};
}

// Relative error bounds of the operations above, each rounded up to a double, for
// the running bounds of the fast paths.  The explicit-exponent forms add at most
// 2^-990 (a neglected operand below 2^-1000 of the other), covered by the
// rounding up here.
inline constexpr double kDdAddFpBound = 2 * kWideU2;
inline constexpr double kDdAddBound = 3 * kWideU2 + 14 * kWideU2 * kWideU;
inline constexpr double kDdMulFpBound = 2 * kWideU2;
inline constexpr double kDdMulBound = 5 * kWideU2;
inline constexpr double kDdDivBound = 15 * kWideU2 + 57 * kWideU2 * kWideU;
inline constexpr double kDdSqrtBound = 3.125 * kWideU2;

// A double-double times 2^e: the value (hi + lo) * 2^e, renormalised so that
// 1/2 <= |hi| < 1, or hi = lo = e = 0 for zero.  Products and sums never leave
// double's range however far the exponent goes.
struct ddx {
    double hi, lo;
    long e;
};

inline ddx ddx_normalise(dd x, long e) {
    if (x.hi == 0.0) return {0.0, 0.0, 0};
    uint64_t b;
    std::memcpy(&b, &x.hi, sizeof b);
    const int field = static_cast<int>((b >> 52) & 0x7FF);
    if (field >= 1 && field <= 2044) {
        // A normal hi = f 2^k, f in [1/2, 1), k = field - 1022, without the library
        // calls: f is hi with the exponent field of 1/2, and lo times the double
        // 2^-k is rounded exactly as ldexp rounds it.
        const int k = field - 1022;
        const uint64_t fb = (b & ~(uint64_t{0x7FF} << 52)) | (uint64_t{1022} << 52);
        const uint64_t sb = static_cast<uint64_t>(1023 - k) << 52;
        double f, scale;
        std::memcpy(&f, &fb, sizeof f);
        std::memcpy(&scale, &sb, sizeof scale);
        return {f, x.lo * scale, e + k};
    }
    int k;
    const double h = std::frexp(x.hi, &k);
    return {h, std::ldexp(x.lo, -k), e + k};  // the same power of two: exact
}

inline ddx ddx_from(double x) { return ddx_normalise({x, 0.0}, 0); }
inline ddx ddx_from(dd x) { return ddx_normalise(x, 0); }

// Relative error <= kDdMulBound.
inline ddx ddx_mul(const ddx &x, const ddx &y) {
    return ddx_normalise(dd_mul(dd{x.hi, x.lo}, dd{y.hi, y.lo}), x.e + y.e);
}

// Relative error <= kDdMulFpBound, for a normal y with |y| >= 2^-900.
inline ddx ddx_mul(const ddx &x, double y) {
    return ddx_normalise(dd_mul(dd{x.hi, x.lo}, y), x.e);
}

// Relative error <= kDdAddBound.  An operand below 2^-1000 of the other is dropped.
inline ddx ddx_add(const ddx &x, const ddx &y) {
    if (y.hi == 0.0) return x;
    if (x.hi == 0.0) return y;
    const long d = x.e - y.e;
    if (d > 1000) return x;
    if (d < -1000) return y;
    if (d >= 0) {
        const dd ys{std::ldexp(y.hi, static_cast<int>(-d)), std::ldexp(y.lo, static_cast<int>(-d))};
        return ddx_normalise(dd_add(dd{x.hi, x.lo}, ys), x.e);
    }
    const dd xs{std::ldexp(x.hi, static_cast<int>(d)), std::ldexp(x.lo, static_cast<int>(d))};
    return ddx_normalise(dd_add(xs, dd{y.hi, y.lo}), y.e);
}

// The correct-rounding decision.  Given an approximation v = (hi + lo) * 2^e of a
// real value V with |V - v| <= err * 2^e, returns true and sets *out to V rounded
// once to nearest, ties to even, in T (float or double; subnormals, underflow to a
// signed zero and overflow to infinity included) when every real number in
// [v - err * 2^e, v + err * 2^e] rounds to that same T, with the same sign for a
// zero.  Returns false otherwise, and also when the interval comes within about
// 2^-50 of a quantum of a rounding boundary (so an exact midpoint with err = 0 is
// left to the caller's exact path) or when an input is not finite.
namespace wide_detail {

template <typename T> struct Format;
template <> struct Format<double> {
    static constexpr int kPrec = 53;
    static constexpr long kMinQuantum = -1074;  // exponent of the least subnormal
};
template <> struct Format<float> {
    static constexpr int kPrec = 24;
    static constexpr long kMinQuantum = -149;
};

ONDREL_WIDE_INLINE uint64_t bits_of(double x) {
    uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}
ONDREL_WIDE_INLINE double double_of(uint64_t u) {
    double x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

// The decision for double when v = hi + lo (already scaled) has |hi| in
// [2^-960, 2^1000]: r = RN(hi + lo) and the exact remainder t by two_sum, then t
// within the cell of r, whose half-widths are powers of two read from r's bits
// (a quarter quantum toward zero when r is a power of two).  The comparisons are
// of RN(t +- err) with powers of two, so rounding cannot turn a failing test into
// a passing one.
ONDREL_WIDE_INLINE bool double_decided_normal(double hi, double lo, double err, double *out) {
    double r, t;
    two_sum(hi, lo, r, t);
    const uint64_t bits = bits_of(r) & ~(uint64_t{1} << 63);
    const uint64_t field = bits >> 52;  // > 53 here
    const double half = double_of((field - 53) << 52);
    const double toward = (bits & ((uint64_t{1} << 52) - 1)) ? half : 0.5 * half;
    const double up = r > 0 ? half : toward, down = r > 0 ? toward : half;
    if (!(t + err < up) || !(t - err > -down)) return false;
    *out = r;
    return true;
}

inline int clamp_int(long v) {
    return v > INT_MAX / 2 ? INT_MAX / 2 : v < INT_MIN / 2 ? INT_MIN / 2 : static_cast<int>(v);
}

}  // namespace wide_detail

template <typename T>
ONDREL_WIDE_INLINE bool rounding_decided(double hi, double lo, long e, double err, T *out) {
    using F = wide_detail::Format<T>;
    using wide_detail::clamp_int;
    if (!std::isfinite(hi) || !std::isfinite(lo) || !(err >= 0.0) || !std::isfinite(err))
        return false;
    if constexpr (std::is_same_v<T, double>) {
        // The common case without a library call: a result in double's normal range.
        if (e >= -1000 && e <= 1000) {
            const double scale = wide_detail::double_of(static_cast<uint64_t>(e + 1023) << 52);
            const double hs = hi * scale, a = std::fabs(hs);
            // lo * scale may lose bits below 2^-1074: the added 2^-1074 covers them.
            if (a >= 0x1p-960 && a <= 0x1p1000 && std::fabs(lo) <= 0.5 * std::fabs(hi))
                return wide_detail::double_decided_normal(hs, lo * scale, err * scale + 0x1p-1074, out);
        }
    }
    two_sum(hi, lo, hi, lo);  // now |lo| <= ulp(hi) / 2, and lo = 0 when hi = 0
    if (hi == 0.0) {
        if (err != 0.0) return false;  // the interval holds both signs of zero
        *out = T(0);
        return true;
    }
    const long top = static_cast<long>(std::ilogb(hi)) + e;  // |v| < 2^(top + 1)
    if (top < F::kMinQuantum - 64) {
        // Far below half the least subnormal: a signed zero unless the interval
        // reaches zero (|v| >= |hi| / 2 > err then keeps it on hi's side).
        if (!(err < 0.5 * std::fabs(hi))) return false;
        *out = std::copysign(T(0), static_cast<T>(hi));
        return true;
    }
    const long quantum = std::max(top - (F::kPrec - 1), F::kMinQuantum);
    constexpr double kBinadeLow = static_cast<double>(1L << (F::kPrec - 1));
    // In units of the quantum 2^quantum: v = a + b, n0 the integer nearest a.  a
    // has at most kPrec + 64 bits above 2^-64, so it is exact; b may lose bits
    // below 2^-1074, which the slack added to the bound covers.
    const int shift = clamp_int(quantum - e);
    const double a = std::ldexp(hi, -shift);
    const double b = std::ldexp(lo, -shift);
    const double es = std::ldexp(err, -shift);
    const double n0 = std::nearbyint(a);
    const double f = a - n0;  // exact: the fraction of a
    double g, gl;
    two_sum(f, b, g, gl);  // |g| <= 1 since |b| <= ulp(a) / 2 <= 1/2
    const double adj = std::nearbyint(g);
    const double gr = g - adj;  // exact; v = n + gr + gl
    const double n = n0 + adj;
    // |gl| + es, rounded up, plus room for b's and es's underflow.
    const double bound = (es + std::fabs(gl)) * (1.0 + 0x1p-50) + 0x1p-1000;
    double down = 0.5, up = 0.5;  // half-widths of the cell of n toward -inf, +inf
    if (quantum > F::kMinQuantum && std::fabs(n) == kBinadeLow) {
        // hi is a power of two: toward zero the cell reaches only half of the
        // finer quantum of the binade below.  (v never lies below that: with hi a
        // power of two, |lo| is at most a quarter quantum.)
        if (n > 0) down = 0.25; else up = 0.25;
    }
    if (n == 0.0) {
        // Rounds to a zero: the interval must keep to one side of it.
        if (gr == 0.0) return false;
        if (gr > 0.0) down = 0.0; else up = 0.0;
    }
    if (!(gr + bound < up) || !(gr - bound > -down)) return false;
    *out = n == 0.0 ? std::copysign(T(0), static_cast<T>(gr))
                    : static_cast<T>(std::ldexp(n, clamp_int(quantum)));
    return true;
}

template <typename T> inline bool rounding_decided(double hi, double lo, double err, T *out) {
    return rounding_decided<T>(hi, lo, 0, err, out);
}

template <typename T> inline bool rounding_decided(const ddx &x, double err, T *out) {
    return rounding_decided<T>(x.hi, x.lo, x.e, err, out);
}

}  // namespace ondrel
