// Racah's W coefficient through the 6j symbol:
//   W(a b c d; e f) = (-1)^(a + b + c + d) {a b e; d c f}.
// The sign is applied to the converted number, not to the exact record, so a
// vanishing W with an odd sign is a negative zero in every precision.
#include "entry.hpp"

#include <ondrel.h>

#include <algorithm>

namespace {

using ondrel::wide;

// Whether (ta + tb + tc + td) / 2, truncated, is odd; exact whenever the 6j
// symbol passes its triangle rules.
bool odd_sign(int ta, int tb, int tc, int td) {
    return ((wide(ta) + tb + tc + td) / 2) % 2 != 0;
}

template <typename T> T racah_w_as(int ta, int tb, int tc, int td, int te, int tf) {
    const T sign = odd_sign(ta, tb, tc, td) ? T(-1) : T(1);
    return ondrel::evaluate_as<T>(
               [&](ondrel_exact *e) { wigner6j_exact(ta, tb, te, td, tc, tf, e); }) *
           sign;
}

// The correctly rounded W: the 6j symbol rounded once, then the sign, which is
// exact; zeros carry the sign as in racah_w.
template <typename T> T racah_w_cr_as(int ta, int tb, int tc, int td, int te, int tf) {
    const T sign = odd_sign(ta, tb, tc, td) ? T(-1) : T(1);
    return ondrel::evaluate_cr<T>(
               [&](ondrel_exact *e) { wigner6j_exact(ta, tb, te, td, tc, tf, e); }) *
           sign;
}

}  // namespace

extern "C" {

float racah_w_f(int ta, int tb, int tc, int td, int te, int tf) {
    return racah_w_as<float>(ta, tb, tc, td, te, tf);
}

double racah_w(int ta, int tb, int tc, int td, int te, int tf) {
    return racah_w_as<double>(ta, tb, tc, td, te, tf);
}

long double racah_w_l(int ta, int tb, int tc, int td, int te, int tf) {
    return racah_w_as<long double>(ta, tb, tc, td, te, tf);
}

void racah_w_mpfr(mpfr_ptr rop, int ta, int tb, int tc, int td, int te, int tf, mpfr_rnd_t rnd) {
    ondrel::evaluate_mpfr(rop, rnd,
                          [&](ondrel_exact *e) { wigner6j_exact(ta, tb, te, td, tc, tf, e); });
    if (odd_sign(ta, tb, tc, td)) mpfr_neg(rop, rop, MPFR_RNDN);  // exact
}

int racah_w_max_factorial(int ta, int tb, int tc, int td, int te, int tf) {
    return ondrel::saturate_int(std::max({(wide(ta) + tb + tc + td) / 2,
                                          (wide(tb) + tc + te + tf) / 2,
                                          (wide(ta) + td + te + tf) / 2}) +
                                1);
}

}  // extern "C"

// Correctly rounded: the exact value rounded once.
extern "C" {

float racah_w_cr_f(int ta, int tb, int tc, int td, int te, int tf) {
    return racah_w_cr_as<float>(ta, tb, tc, td, te, tf);
}

double racah_w_cr(int ta, int tb, int tc, int td, int te, int tf) {
    return racah_w_cr_as<double>(ta, tb, tc, td, te, tf);
}

long double racah_w_cr_l(int ta, int tb, int tc, int td, int te, int tf) {
    return racah_w_cr_as<long double>(ta, tb, tc, td, te, tf);
}

int racah_w_cr_mpfr(mpfr_ptr rop, int ta, int tb, int tc, int td, int te, int tf,
                    mpfr_rnd_t rnd) {
    // W = -{6j} for an odd sign: the 6j symbol rounded in the mirrored mode, negated.
    const bool negate = odd_sign(ta, tb, tc, td);
    const int ternary =
        ondrel::evaluate_mpfr_cr(rop, negate ? ondrel::mirrored(rnd) : rnd, [&](ondrel_exact *e) {
            wigner6j_exact(ta, tb, te, td, tc, tf, e);
        });
    if (!negate) return ternary;
    mpfr_neg(rop, rop, MPFR_RNDN);  // exact
    return -ternary;
}

}  // extern "C"
