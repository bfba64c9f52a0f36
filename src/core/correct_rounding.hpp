// Correctly rounded conversions of an exact record, and of a record divided by
// sqrt(pi), for everything inside the library that must give the same bits as
// the exported _cr functions.  Never installed.
#pragma once

#include <ondrel.h>

namespace ondrel {

// The record's value rounded once to nearest, ties to even, in float, double or
// long double, subnormals and underflow to a signed zero included; an exact zero
// is +0.
template <typename T> T exact_to_cr(const ondrel_exact *e);

// rop = the record's value rounded once to rop's precision in rnd; returns the
// ternary value.  An exact zero is +0 with ternary 0.
int exact_to_mpfr_cr(mpfr_ptr rop, const ondrel_exact *e, mpfr_rnd_t rnd);

// The record's value divided by sqrt(pi), rounded once as exact_to_cr rounds.
template <typename T> T exact_over_sqrt_pi_to_cr(const ondrel_exact *e);

// rop = the record's value divided by sqrt(pi), rounded once to rop's precision
// in rnd; returns the ternary value (never 0 unless the value is 0).
int exact_over_sqrt_pi_to_mpfr_cr(mpfr_ptr rop, const ondrel_exact *e, mpfr_rnd_t rnd);

extern template float exact_to_cr<float>(const ondrel_exact *);
extern template double exact_to_cr<double>(const ondrel_exact *);
extern template long double exact_to_cr<long double>(const ondrel_exact *);
extern template float exact_over_sqrt_pi_to_cr<float>(const ondrel_exact *);
extern template double exact_over_sqrt_pi_to_cr<double>(const ondrel_exact *);
extern template long double exact_over_sqrt_pi_to_cr<long double>(const ondrel_exact *);

}  // namespace ondrel
