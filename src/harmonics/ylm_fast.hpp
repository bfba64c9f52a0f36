// The floating path of the double harmonics: the normalised associated Legendre
// recurrence and the trigonometric factors in double-double arithmetic with a
// running error bound, rounded where the bound decides the rounding.
#pragma once

#include "wide_float.hpp"
#include "ylm.hpp"
#include "ylm_trig.hpp"

namespace ondrel::harmonics {

// Sets out[i][0] for every wanted part whose rounding to nearest double the
// floating evaluation decides, and marks it no longer wanted; true when no part
// is left for the Ziv loop.  The angles are finite and the exact cases taken.
bool fast_parts(int l, int a, double theta, double phi, Part parts[2], double *out[2]);

// cos and sin of a phi in double-double (a = 0: exactly 1 and 0); false when the
// phase is beyond the reduction's range.
bool phase(int a, double phi, SinCos *t);

// Part q of Y or S from L = v 2^E (|error| <= v_err 2^E) and the phase t: true and
// *out when its rounding is decided.
bool round_part(const Part &q, dd v, long E, double v_err, const SinCos &t, double *out);

}  // namespace ondrel::harmonics
