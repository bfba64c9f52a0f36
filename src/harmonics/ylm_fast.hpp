// The floating path of the double harmonics: the normalised associated Legendre
// recurrence and the trigonometric factors in double-double arithmetic with a
// running error bound, rounded where the bound decides the rounding.
//
// The hot parts are inlined into their callers (ONDREL_WIDE_INLINE), so that the
// callers' FMA copies (ONDREL_TARGET_FMA, chosen by use_fma()) carry FMA
// instructions in place of calls to fma.  An FMA is exact either way: both copies
// give the same bits.
#pragma once

#include "wide_float.hpp"
#include "ylm.hpp"
#include "ylm_legendre.hpp"
#include "ylm_trig.hpp"

#include <cmath>

namespace ondrel::harmonics {

// Whether the processor has FMA instructions.
inline bool use_fma() {
    // Asked of the processor once per thread and kept in a plain thread-local byte: a
    // function-local static would take a guard (a lock) on its first use, and nothing
    // here runs at load or at thread exit.
    static constinit thread_local signed char known = 0;  // 0 not asked, 1 no, 2 yes
    if (known == 0) [[unlikely]]
        known = cpu_has_fma() ? 2 : 1;
    return known == 2;
}

// Sets out[i][0] for every wanted part whose rounding to nearest double the
// floating evaluation decides, and marks it no longer wanted; true when no part
// is left for the Ziv loop.  The angles are finite and the exact cases taken.
// fma chooses the copy (testing: both give the same bits); the first form asks
// use_fma().
bool fast_parts(int l, int a, double theta, double phi, Part parts[2], double *out[2]);
bool fast_parts(int l, int a, double theta, double phi, Part parts[2], double *out[2], bool fma);

// cos and sin of a phi in double-double (a = 0: exactly 1 and 0); false when the
// phase is beyond the reduction's range.
ONDREL_WIDE_INLINE bool phase(int a, double phi, SinCos *t) {
    if (a == 0) {
        *t = {dd_from(0.0), dd_from(1.0), 0.0};
        return true;
    }
    double h, l;
    two_prod(static_cast<double>(a), phi, h, l);  // a phi exactly
    return sin_cos(dd{h, l}, t);
}

// Part q of Y or S from L = v 2^E (|error| <= v_err 2^E) and the phase t: true and
// *out when its rounding is decided.
ONDREL_WIDE_INLINE bool round_part(const Part &q, dd v, long E, double v_err, const SinCos &t,
                                   double *out) {
    const dd tf = q.sine ? t.s : t.c;
    const double at = std::fabs(tf.hi), av = std::fabs(v.hi);
    dd w = mul(v, tf);
    double err = (at * v_err + t.rel * at * (av + v_err) + kMulRel * av * at) * kRound * kRound;
    if (q.half_pi) {
        // sqrt 2 to double-double within 2^-106 of itself, and mul's 9u^2.
        const double aw = std::fabs(w.hi);
        w = mul(w, kSqrt2);
        err = (kSqrt2.hi * err * (1 + 0x1p-104) + (kMulRel + kU2) * kSqrt2.hi * aw) * kRound;
    }
    if (q.negative) w = dd_neg(w);
    return decide(w, E, err, out);
}

}  // namespace ondrel::harmonics
