// Shared by the complex and the real Gaunt families: the exact evaluator of
// G * sqrt(pi) and the division by sqrt(pi) that follows the conversion.
// Nothing here is exported.
#pragma once

#include "entry.hpp"

#include <ondrel.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace ondrel {

// Fills e with sqrt(pi) times the integral of Y(l1,m1) Y(l2,m2) Y(l3,m3),
// arguments in two-j form; odd arguments give zero.
void gaunt_exact(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3, ondrel_exact *e);

// 1/sqrt(pi) has no place in the exact record, so it is applied after the
// conversion, in the target precision.  The fixed constants below are the ones
// callers' results were produced with; they must not be "improved".
template <typename T> T sqrt_pi();
template <> inline float sqrt_pi<float>() {
    return std::bit_cast<float>(UINT32_C(0x3FE2DFC5));  // 1.7724539
}
template <> inline double sqrt_pi<double>() {
    return std::bit_cast<double>(UINT64_C(0x3FFC5BF891B4EF6A));  // 1.7724538509055159
}
template <> inline long double sqrt_pi<long double>() { return sqrtl(acosl(-1.0L)); }

template <typename T, typename Evaluate> inline T evaluate_over_sqrt_pi(Evaluate &&evaluate) {
    return evaluate_as<T>(evaluate) / sqrt_pi<T>();
}

template <typename Evaluate>
inline void evaluate_mpfr_over_sqrt_pi(mpfr_ptr rop, mpfr_rnd_t rnd, Evaluate &&evaluate) {
    evaluate_mpfr(rop, rnd, evaluate);
    if (mpfr_zero_p(rop)) return;  // a vanishing coefficient needs no pi
    mpfr_t root_pi;
    mpfr_init2(root_pi, mpfr_get_prec(rop));
    mpfr_const_pi(root_pi, rnd);
    mpfr_sqrt(root_pi, root_pi, rnd);
    mpfr_div(rop, rop, root_pi, rnd);
    mpfr_clear(root_pi);
}

// The correctly rounded quotient by sqrt(pi), which no rounding of the record
// followed by a division gives.
template <typename T, typename Evaluate> inline T evaluate_over_sqrt_pi_cr(Evaluate &&evaluate) {
    return evaluate_then(evaluate,
                         [](const ondrel_exact *e) { return exact_over_sqrt_pi_to_cr<T>(e); });
}

template <typename Evaluate>
inline int evaluate_mpfr_over_sqrt_pi_cr(mpfr_ptr rop, mpfr_rnd_t rnd, Evaluate &&evaluate) {
    return evaluate_then(evaluate, [&](const ondrel_exact *e) {
        return exact_over_sqrt_pi_to_mpfr_cr(rop, e, rnd);
    });
}

}  // namespace ondrel
