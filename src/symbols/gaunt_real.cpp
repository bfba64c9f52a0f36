// Real Gaunt coefficient: the integral of three real spherical harmonics
// S(l,m), those whose expansion in the Y(l,mu) is ondrel_real_ylm_in_complex_ylm.
// Expanding the product leaves complex Gaunt integrals whose orders sum to zero,
// and all of them share one value, so the coefficient is an integer times a
// power of 1/sqrt(2) times a single complex Gaunt coefficient, still exact.
#include "gaunt.hpp"

#include "entry.hpp"
#include "selection_rules.hpp"

#include <ondrel.h>

#include <cstdint>
#include <cstdlib>

namespace ondrel {

// Fills e with sqrt(pi) times the real Gaunt coefficient.
void gaunt_real_exact(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3, ondrel_exact *e) {
    ondrel_exact_reset(e);
    const RealGauntTerms terms = real_gaunt_terms(tl1, tm1, tl2, tm2, tl3, tm3);
    const int total = terms.total;
    const int *first = terms.orders;
    const int nonzero = terms.nonzero;
    if (total == 0) {
        e->is_zero = 1;
        return;
    }

    // Every counting pattern has the same Gaunt value: they come in pairs of
    // opposite orders, and negating all orders leaves the coefficient unchanged.
    gaunt_exact(tl1, first[0], tl2, first[1], tl3, first[2], e);
    if (e->is_zero) return;
    if (total < 0) e->phase = -e->phase;
    const uint64_t magnitude = static_cast<uint64_t>(std::abs(total));
    if (magnitude != 1) bigint_mul_u64(&e->num, &e->num, magnitude);
    // (1/sqrt(2))^n for the n non-zero orders.
    if (nonzero >= 2) bigint_mul_u64(&e->den, &e->den, 2);
    if (nonzero % 2 != 0) bigint_mul_u64(&e->root_den, &e->root_den, 2);
}

}  // namespace ondrel

using ondrel::evaluate_mpfr_over_sqrt_pi;
using ondrel::evaluate_over_sqrt_pi;
using ondrel::gaunt_real_exact;

extern "C" {

float gaunt_real_f(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3) {
    return evaluate_over_sqrt_pi<float>(
        [&](ondrel_exact *e) { gaunt_real_exact(tl1, tm1, tl2, tm2, tl3, tm3, e); });
}

double gaunt_real(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3) {
    return evaluate_over_sqrt_pi<double>(
        [&](ondrel_exact *e) { gaunt_real_exact(tl1, tm1, tl2, tm2, tl3, tm3, e); });
}

long double gaunt_real_l(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3) {
    return evaluate_over_sqrt_pi<long double>(
        [&](ondrel_exact *e) { gaunt_real_exact(tl1, tm1, tl2, tm2, tl3, tm3, e); });
}

void gaunt_real_mpfr(mpfr_ptr rop, int tl1, int tm1, int tl2, int tm2, int tl3, int tm3,
                     mpfr_rnd_t rnd) {
    evaluate_mpfr_over_sqrt_pi(
        rop, rnd, [&](ondrel_exact *e) { gaunt_real_exact(tl1, tm1, tl2, tm2, tl3, tm3, e); });
}

int gaunt_real_max_factorial(int tl1, int, int tl2, int, int tl3, int) {
    return ondrel::saturate_int((ondrel::wide(tl1) + tl2 + tl3) / 2 + 1);
}

}  // extern "C"

// Correctly rounded: the exact value rounded once.
extern "C" {

float gaunt_real_cr_f(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3) {
    return ondrel::evaluate_over_sqrt_pi_cr<float>(
        [&](ondrel_exact *e) { gaunt_real_exact(tl1, tm1, tl2, tm2, tl3, tm3, e); });
}

double gaunt_real_cr(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3) {
    return ondrel::evaluate_over_sqrt_pi_cr<double>(
        [&](ondrel_exact *e) { gaunt_real_exact(tl1, tm1, tl2, tm2, tl3, tm3, e); });
}

long double gaunt_real_cr_l(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3) {
    return ondrel::evaluate_over_sqrt_pi_cr<long double>(
        [&](ondrel_exact *e) { gaunt_real_exact(tl1, tm1, tl2, tm2, tl3, tm3, e); });
}

int gaunt_real_cr_mpfr(mpfr_ptr rop, int tl1, int tm1, int tl2, int tm2, int tl3, int tm3,
                       mpfr_rnd_t rnd) {
    return ondrel::evaluate_mpfr_over_sqrt_pi_cr(
        rop, rnd, [&](ondrel_exact *e) { gaunt_real_exact(tl1, tm1, tl2, tm2, tl3, tm3, e); });
}

}  // extern "C"
