// The stack-limb path of the correctly rounded conversions, shared by the
// float and double conversions (when their fast path cannot decide) and the
// long double and MPFR ones.  Never installed.
#pragma once

#include "internal.hpp"
#include "rounding.hpp"

#include <ondrel.h>

#include <limits>

namespace ondrel {

// The sign of a record's value whose parts are nonzero.
ONDREL_ALWAYS_INLINE bool fast_negative(const ondrel_exact *e) {
    return (e->sum_sign * e->phase < 0) ^ is_negative(&e->sum) ^ is_negative(&e->num) ^
           is_negative(&e->den);
}

// The stack limbs of one number on this path.
constexpr mp_size_t kLimbCap = 96;

// |v| truncated to `bits` significant bits: q 2^exp with q of exactly bits bits,
// and where the rest of |v| lies against half a unit of q.
struct Rounding {
    mp_limb_t d[kLimbCap];
    mp_size_t n;
    long exp;
    enum Tail { kExact, kBelowHalf, kHalf, kAboveHalf } tail;
};

// |v| = (s + delta) 2^exp with delta in (-1, 2), s nonzero in sn limbs of at least
// bits + 2 bits, rounded to bits bits into out; false when a boundary of some mode
// may lie in that interval.
bool guarded_rounding(mp_limb_t *s, mp_size_t sn, long bits, long exp, Rounding *out);

// rop = the record's value rounded in rnd, *ternary its ternary value, at rop's
// precision of 228 to 291 bits, from a proven approximation by Newton steps; false
// when it lies too close to a boundary, or for a zero part.
bool newton_mpfr_cr(mpfr_ptr rop, const ondrel_exact *e, mpfr_rnd_t rnd, int *ternary);

// Whether a value whose top bit has this exponent is a normal number of T.
template <typename T> constexpr bool normal_exponent(long lead) {
    return lead >= std::numeric_limits<T>::min_exponent - 1 &&
           lead <= std::numeric_limits<T>::max_exponent - 1;
}

// *out = the nonzero record's value rounded to nearest in T (float, double or
// long double); false when this path leaves it to the exact one (a result that is
// subnormal or beyond the range, a zero part, or truncated parts too close to a
// boundary).
template <typename T> bool exact_cr_limbs(const ondrel_exact *e, T *out);

// rop = the nonzero record's value rounded in rnd, *ternary its ternary value;
// false as above, or for a precision beyond the stack limbs.
bool exact_mpfr_cr_limbs(mpfr_ptr rop, const ondrel_exact *e, mpfr_rnd_t rnd, int *ternary);

extern template bool exact_cr_limbs<float>(const ondrel_exact *, float *);
extern template bool exact_cr_limbs<double>(const ondrel_exact *, double *);
extern template bool exact_cr_limbs<long double>(const ondrel_exact *, long double *);

}  // namespace ondrel
