// The entry frame shared by every coefficient family: take this thread's
// workspace, evaluate exactly into its record, convert once.
#pragma once

#include "correct_rounding.hpp"

#include <ondrel.h>

#include <climits>
#include <cstdint>

namespace ondrel {

template <typename T> T exact_to(const ondrel_exact *e);
template <> inline float exact_to<float>(const ondrel_exact *e) { return ondrel_exact_to_float(e); }
template <> inline double exact_to<double>(const ondrel_exact *e) { return ondrel_exact_to_double(e); }
template <> inline long double exact_to<long double>(const ondrel_exact *e) {
    return ondrel_exact_to_long_double(e);
}

// The entry frame: runs evaluate(&workspace.exact), then returns what convert
// makes of the record.  Every precision and rounding of every family goes
// through it.
template <typename Evaluate, typename Convert>
inline auto evaluate_then(Evaluate &&evaluate, Convert &&convert) {
    ondrel_scratch *s = ondrel_scratch_acquire();
    evaluate(&s->exact);
    return convert(&s->exact);
}

// The record converted into T by the fixed sequence; a record marked zero
// converts to +0 without the call.
template <typename T, typename Evaluate> inline T evaluate_as(Evaluate &&evaluate) {
    return evaluate_then(evaluate, [](const ondrel_exact *e) {
        return e->is_zero ? T(0) : exact_to<T>(e);
    });
}

// rop set from the record by the fixed sequence.
template <typename Evaluate>
inline void evaluate_mpfr(mpfr_ptr rop, mpfr_rnd_t rnd, Evaluate &&evaluate) {
    evaluate_then(evaluate, [&](const ondrel_exact *e) { ondrel_exact_to_mpfr(rop, e, rnd); });
}

// The record rounded once, correctly, into T.
template <typename T, typename Evaluate> inline T evaluate_cr(Evaluate &&evaluate) {
    return evaluate_then(evaluate, [](const ondrel_exact *e) { return exact_to_cr<T>(e); });
}

// The record rounded once, correctly, into rop in rnd; returns the ternary value.
template <typename Evaluate>
inline int evaluate_mpfr_cr(mpfr_ptr rop, mpfr_rnd_t rnd, Evaluate &&evaluate) {
    return evaluate_then(evaluate,
                         [&](const ondrel_exact *e) { return exact_to_mpfr_cr(rop, e, rnd); });
}

// The mode that rounds -x as rnd rounds x, negated: a value whose sign is
// applied after the rounding is rounded in this mode.
inline mpfr_rnd_t mirrored(mpfr_rnd_t rnd) {
    if (rnd == MPFR_RNDU) return MPFR_RNDD;
    if (rnd == MPFR_RNDD) return MPFR_RNDU;
    return rnd;
}

// Sums of two-j arguments are formed in 64 bits: no overflow for any int input.
inline int64_t wide(int v) { return static_cast<int64_t>(v); }

// The _max_factorial bounds are computed in 64 bits and saturate to int.
inline int saturate_int(int64_t v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace ondrel
