// The floating path of the double harmonics: the normalised associated Legendre
// recurrence and the trigonometric factors in double-double arithmetic with a
// running error bound, rounded where the bound decides the rounding.
#pragma once

#include "ylm.hpp"

namespace ondrel::harmonics {

// Sets out[i][0] for every wanted part whose rounding to nearest double the
// floating evaluation decides, and marks it no longer wanted; true when no part
// is left for the Ziv loop.  The angles are finite and the exact cases taken.
bool fast_parts(int l, int a, double theta, double phi, Part parts[2], double *out[2]);

}  // namespace ondrel::harmonics
