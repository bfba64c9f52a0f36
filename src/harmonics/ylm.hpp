// What the spherical-harmonic entry points share: the rules decided before any
// evaluation, and the correctly rounded evaluation in MPFR that is the reference
// and the fallback of the floating path.
//
// Y(l,m)(theta, phi) = sqrt((2l+1)/(4 pi)) d^l_{m0}(theta) e^(i m phi), with d the
// rotation matrix element of rotation.hpp: a function of cos(theta/2) and
// sin(theta/2) through products of total degree 2l, so of cos theta and sin theta
// (signed), and (theta, phi), (-theta, phi + pi) give the same value.
// Y(l,-m) = (-1)^m conj Y(l,m), so everything is computed for a = |m| >= 0.
#pragma once

#include <ondrel.h>

#include <mpfr.h>

#include <cstdint>
#include <cstdlib>

namespace ondrel::harmonics {

// Degree and order from their doubled forms, after the selection rules: false
// (the value is +0) for l < 0, |m| > l, or an odd tl or tm.
inline bool degree_order(int tl, int tm, int *l, int *m) {
    if (tl < 0 || (tl & 1) || (tm & 1) || std::llabs(static_cast<int64_t>(tm)) > tl) return false;
    *l = tl / 2;
    *m = tm / 2;
    return true;
}

// Whether evaluating degree l and order m stays within the factorial table: the
// prefactor of d^l_{m0} reaches (l + |m|)!.
inline bool within_table(int l, int m) {
    return static_cast<int64_t>(l) + std::llabs(static_cast<int64_t>(m)) <= MAX_FACTORIAL_ARG;
}

// Stops the process with the factorial-limit lines, as the rotation matrices do
// for d^l_{m0}; called for arguments that are not within_table.
[[noreturn]] void stop_past_table(int l, int m);

// One part to be rounded, a value
//   sign * sqrt((2l+1) / (k pi)) * d^l_{a0}(theta) * (cos or sin)(a phi),
// with k = 4 for the complex harmonic and S(l,0), k = 2 for S(l,m), m != 0.
struct Part {
    bool wanted;
    bool sine;      // sin(a phi) rather than cos(a phi)
    bool negative;  // sign -1
    bool half_pi;   // k = 2
    mpfr_prec_t prec;
    mpfr_exp_t emin;  // MPFR exponent of the format's smallest normal number
};

// Re Y(l,m) and Im Y(l,m) as parts, for a = |m|: Y(l,-a) = (-1)^a conj Y(l,a).
inline void complex_parts(int m, Part *re, Part *im) {
    const bool odd = m < 0 && (m & 1);
    re->sine = false;
    re->negative = odd;
    im->sine = true;
    im->negative = m < 0 && !odd;
    re->half_pi = im->half_pi = false;
}

// S(l,m) as a part: (-1)^m sqrt 2 Re Y(l,m) for m > 0, Y(l,0), and
// (-1)^a sqrt 2 Im Y(l,a) for m = -a < 0.
inline void real_part(int m, Part *s) {
    s->sine = m < 0;
    s->negative = (m & 1) != 0;
    s->half_pi = m != 0;
}

// The Ziv loop for the wanted parts at once (d, the square root and cos, sin of
// a phi are shared).  theta and phi are finite and the cases of an exact zero part
// are taken before (a part is zero exactly for a != 0 at theta = 0, and a sine
// part for a = 0 or phi = 0), so every wanted part is nonzero and transcendental
// and the loop ends.  finish(ctx, i, r) receives part i rounded at the working
// precision, within an error that decides its rounding in every mode.  Past the
// factorial table the process stops.  Runs in MPFR's widest exponent range.
using Finish = void (*)(void *ctx, int part, mpfr_srcptr r);
void ziv(int l, int a, mpfr_srcptr theta, mpfr_srcptr phi, Part parts[2], Finish finish,
         void *ctx);

// The wanted parts of a double harmonic by the Ziv loop alone, into out[i][0].
void ziv_double(int l, int a, double theta, double phi, Part parts[2], double *out[2]);

}  // namespace ondrel::harmonics
