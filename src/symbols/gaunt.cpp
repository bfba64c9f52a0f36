// Gaunt coefficient: the integral of three complex spherical harmonics,
//   G = sqrt((2l1+1)(2l2+1)(2l3+1) / (4 pi)) (l1 l2 l3; 0 0 0) (l1 l2 l3; m1 m2 m3).
// G * sqrt(pi) is exact (sign x integer x rational x sqrt(rational)); the two 3j
// Racah sums are kept as integers over their own common denominators so that
// both, and one joint prefactor, land in a single exact record.
#include "arguments.hpp"
#include "gaunt.hpp"

#include "entry.hpp"
#include "internal.hpp"
#include "selection_rules.hpp"
#include "threej_sum.hpp"

#include <ondrel.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace ondrel {
namespace {

void lcm_clear(ondrel_scratch *s, int k) {
    std::fill_n(s->lcm[k], s->lcm_len[k], 0);
    s->lcm_len[k] = 0;
}

void lcm_dirty(ondrel_scratch *s, int k, int len) { s->lcm_len[k] = std::max(s->lcm_len[k], len); }

// Every factorial argument below is at most l1 + l2 + l3 + 1: the prefactor is
// built first and stops the process at the first argument beyond the table, so
// by the time a sum runs, all of them fit an int (ondrel::arg).

void empty_sum(bigint *mag, int *sign, int *lcm_used) {
    bigint_set_zero(mag);
    *sign = 1;
    *lcm_used = 0;
}

// The Racah sum below for a symbol whose every factorial, at most J!, has no
// prime beyond the first 8 * H: the denominators in the lanes of H registers,
// the cache consulted only while it may still build an entry, and then in the
// order of the arguments.  The exponents from 8 * H on are those of a clear
// common denominator: zero.
template <int H>
void scaled_sum_lanes(int64_t J, const ThreejSum &t, bigint *mag, int *sign, int32_t *lcm_exps,
                      int *lcm_used, bigint *even, bigint *odd, bigint *term) {
    if (factorials_missing(J)) threej_sum_reach(t);
    const auto [first, lcm] = threej_denominator_lanes<H>(t);
    const int64_t kmin = t.kmin, kmax = t.kmax;
    const auto up = t.up();
    const auto down = t.down();
    int16_t l[8 * H], f[8 * H];
    __builtin_memcpy(l, &lcm, sizeof l);
    __builtin_memcpy(f, &first, sizeof f);
    const int n = prime_count(arg(J));
    for (int i = 0; i < n; ++i) lcm_exps[i] = std::max<int32_t>(lcm_exps[i], l[i]);
    *lcm_used = n;
    if constexpr (H == 2) {
        PrimePowerProduct t0;
        for (int i = 0; i < n; ++i)
            if (lcm_exps[i] > f[i]) t0.take(i, lcm_exps[i] - f[i]);
        const bool in_word = t0.in_word();
        if (!in_word) t0.set(term);
        *sign = alternating_sum(in_word, t0.word(), kmin, kmax, up, down, term, even, odd, mag);
    } else {
        PrimePowerProduct t0;
        for (int i = 0; i < n; ++i)
            if (lcm_exps[i] > f[i]) t0.take(i, lcm_exps[i] - f[i]);
        if (const StackLimbs *limbs = t0.limbs()) {
            *sign = alternating_sum(*limbs, kmin, kmax, up, down, term, even, odd, mag);
        } else {
            t0.set(term);
            *sign = alternating_sum(false, 0, kmin, kmax, up, down, term, even, odd, mag);
        }
    }
}

// The prefactor of gaunt_exact into pre (cleared) for J + 1 <= lane_factorial_max(H):
// the same exponents, added in lanes; the cache consulted only while it may
// still build an entry, and then in the order of the factorials.
template <int H>
void prefactor_lanes(pfrac *pre, int64_t d1, int64_t d2, int64_t d3, int64_t J, int l1, int l2,
                     int l3, int m1, int m2, int m3) {
    using Lanes = LaneBlock<H>;
    const bool cold = factorials_missing(J + 1);
    auto lanes = [cold](int64_t n) __attribute__((always_inline)) {
        if (cold) factorial_reach(arg(n));
        return lane_block<H>(arg(n));
    };
    Lanes v{};
    for (int twice = 0; twice < 2; ++twice) {
        v += lanes(d1);
        v += lanes(d2);
        v += lanes(d3);
        v -= lanes(J + 1);
    }
    for (int l : {l1, l1, l2, l2, l3, l3}) v += lanes(l);
    v += lanes(l1 + m1);
    v += lanes(l1 - m1);
    v += lanes(l2 + m2);
    v += lanes(l2 - m2);
    v += lanes(l3 + m3);
    v += lanes(l3 - m3);
    // The odd integers 2l + 1 <= J + 1, as n! / (n - 1)!, take no cache entry.
    for (int l : {l1, l2, l3}) v += lane_block<H>(2 * l + 1) - lane_block<H>(2 * l);
    int16_t e[8 * H];
    __builtin_memcpy(e, &v, sizeof e);
    const int n = prime_count(arg(J + 1));
    for (int i = 0; i < n; ++i) pre->exps[i] = e[i];
    pre->used = n;
}

}  // namespace

// Racah's sum of the 3j symbol (j1 j2 j3; m1 m2 -m1-m2), without the symbol's
// phase and square-root prefactor, as sign * mag / L with L the product of
// g_primes[i]^lcm_exps[i].  lcm_exps comes zero (gaunt_exact clears it) and is
// only raised; lcm_used receives one past the highest index that may have been
// raised.  The sum itself is the 3j family's (threej_sum.hpp).
void threej_scaled_sum(int tj1, int tj2, int tj3, int tm1, int tm2, bigint *mag, int *sign,
                       int32_t *lcm_exps, int *lcm_used, bigint *even, bigint *odd, bigint *term,
                       ondrel_scratch *scratch) {
    if (tm1 == 0 && tm2 == 0) {
        // (l1 l2 l3; 0 0 0) in closed form: no summation at all.
        const int64_t l1 = tj1 / 2, l2 = tj2 / 2, l3 = tj3 / 2;
        const int64_t J = l1 + l2 + l3;
        if (J % 2 != 0) return empty_sum(mag, sign, lcm_used);
        const int64_t g = J / 2;
        pfrac *aux = &scratch->aux;
        ondrel::clear_used(aux);
        ondrel::mul_factorial(aux, arg(g));
        ondrel::div_factorial(aux, arg(l1));
        ondrel::div_factorial(aux, arg(l2));
        ondrel::div_factorial(aux, arg(l3));
        ondrel::div_factorial(aux, arg(g - l1));
        ondrel::div_factorial(aux, arg(g - l2));
        ondrel::div_factorial(aux, arg(g - l3));
        int used = 0;
        for (int i = 0; i < aux->used; ++i) {
            const int32_t e = aux->exps[i];
            if (e != 0) used = i + 1;
            if (e < 0) {
                lcm_exps[i] = std::max(lcm_exps[i], -e);
                aux->exps[i] = 0;
            }
        }
        *lcm_used = used;
        bigint_set_u64(mag, 1);
        pfrac_bigint_mul_prime_pow_array(mag, aux->exps, aux->used);
        *sign = (g - l1 + l2) % 2 == 0 ? 1 : -1;
        return;
    }

    const ThreejSum t(tj1, tj2, tj3, tm1, tm2);
    if (t.empty()) return empty_sum(mag, sign, lcm_used);

    ondrel_scratch_terms_reserve(scratch, 2);
    // Every factorial argument of the sum is at most J = j1 + j2 + j3 (triangle).
    const int64_t J = (wide(tj1) + tj2 + tj3) / 2;
    if (J <= lane_factorial_max(2))
        return scaled_sum_lanes<2>(J, t, mag, sign, lcm_exps, lcm_used, even, odd, term);
    if (J <= lane_factorial_max(4))
        return scaled_sum_lanes<4>(J, t, mag, sign, lcm_exps, lcm_used, even, odd, term);
    if (J <= lane_factorial_max(6))
        return scaled_sum_lanes<6>(J, t, mag, sign, lcm_exps, lcm_used, even, odd, term);
    // Only the first denominator is kept; the others only raise the exponents
    // of the common denominator, so two fractions serve any number of terms.
    pfrac *first = &scratch->terms[0];
    const int used = threej_denominator_exps(t, first, &scratch->terms[1], lcm_exps);
    *lcm_used = used;

    pfrac_lcm_scaled_product(term, lcm_exps, first->exps, -1, used);
    *sign = ondrel::alternating_sum(false, 0, t.kmin, t.kmax, t.up(), t.down(), term, even, odd,
                                    mag);
}

void gaunt_exact(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3, ondrel_exact *e) {
    ondrel_exact_reset(e);
    // Half-integer degrees or orders have no harmonic: zero, not a meaningless
    // number.  Everything else is tested in 64 bits, so no int input overflows.
    if (gaunt_rules_fail(tl1, tm1, tl2, tm2, tl3, tm3)) {
        e->is_zero = 1;
        return;
    }
    // (-1)^m3: the product of the phases (-1)^(l1-l2) and (-1)^(l1-l2-m3).
    e->phase = (tm3 / 2) % 2 != 0 ? -1 : 1;
    // An odd l1 + l2 + l3 before any factorial: zero at any size.
    if (gaunt_degree_sum_odd(tl1, tl2, tl3)) {
        e->is_zero = 1;
        return;
    }

    ondrel_scratch *s = ondrel_scratch_acquire();
    pfrac *pre = &s->prefactor;
    pfrac_zero(pre);
    lcm_clear(s, 0);
    lcm_clear(s, 1);
    for (int i = kGauntSumZero; i <= kGauntTerm; ++i) bigint_set_zero(&s->big[i]);

    // Each of d1, d2, d3 is at most one of the degrees (triangle), so it fits an
    // int; J + 1 may not, but it is reached only once d1, d2 and d3 have passed
    // the factorial limit, which bounds it by 3 * MAX_FACTORIAL_ARG + 1.
    const int64_t d1 = (wide(tl1) + tl2 - tl3) / 2;
    const int64_t d2 = (wide(tl1) - tl2 + tl3) / 2;
    const int64_t d3 = (wide(tl2) - tl1 + tl3) / 2;
    const int64_t J = (wide(tl1) + tl2 + tl3) / 2;
    const int l1 = tl1 / 2, l2 = tl2 / 2, l3 = tl3 / 2;
    const int m1 = tm1 / 2, m2 = tm2 / 2, m3 = tm3 / 2;
    if (J + 1 <= ondrel::lane_factorial_max(2)) {
        ondrel::prefactor_lanes<2>(pre, d1, d2, d3, J, l1, l2, l3, m1, m2, m3);
    } else if (J + 1 <= ondrel::lane_factorial_max(4)) {
        ondrel::prefactor_lanes<4>(pre, d1, d2, d3, J, l1, l2, l3, m1, m2, m3);
    } else if (J + 1 <= ondrel::lane_factorial_max(6)) {
        ondrel::prefactor_lanes<6>(pre, d1, d2, d3, J, l1, l2, l3, m1, m2, m3);
    } else {
        for (int twice = 0; twice < 2; ++twice) {
            ondrel::mul_factorial(pre, arg(d1));
            ondrel::mul_factorial(pre, arg(d2));
            ondrel::mul_factorial(pre, arg(d3));
            ondrel::div_factorial(pre, arg(J + 1));
        }
        // From here on every degree is at most MAX_FACTORIAL_ARG - 1.
        for (int l : {l1, l1, l2, l2, l3, l3}) ondrel::mul_factorial(pre, l);
        ondrel::mul_factorial(pre, l1 + m1);
        ondrel::mul_factorial(pre, l1 - m1);
        ondrel::mul_factorial(pre, l2 + m2);
        ondrel::mul_factorial(pre, l2 - m2);
        ondrel::mul_factorial(pre, l3 + m3);
        ondrel::mul_factorial(pre, l3 - m3);
        pfrac_mul_int(pre, 2 * l1 + 1);
        pfrac_mul_int(pre, 2 * l2 + 1);
        pfrac_mul_int(pre, 2 * l3 + 1);
    }
    pre->exps[0] -= 2;  // the 4 of 4 pi
    pre->used = std::max(pre->used, 1);

    int sign0 = 1, sign1 = 1, n0 = 0, n1 = 0;
    bigint *sum0 = scratch_big(s, kGauntSumZero), *sum_m = scratch_big(s, kGauntSumM);
    bigint *even = scratch_big(s, kGauntEven), *odd = scratch_big(s, kGauntOdd);
    bigint *term = scratch_big(s, kGauntTerm);
    threej_scaled_sum(tl1, tl2, tl3, 0, 0, sum0, &sign0, s->lcm[0], &n0, even, odd, term, s);
    if (bigint_is_zero(sum0)) {
        e->is_zero = 1;  // never: the rules reject an odd l1 + l2 + l3
    } else {
        threej_scaled_sum(tl1, tl2, tl3, tm1, tm2, sum_m, &sign1, s->lcm[1], &n1, even, odd, term, s);
        if (bigint_is_zero(sum_m)) {
            e->is_zero = 1;
        } else {
            bigint_mul(&e->sum, sum0, sum_m);
            e->sum_sign = sign0 * sign1;
            const int n = std::max(n0, n1);
            if (pre->used <= kWordPathPrimes && n <= kWordPathPrimes) {
                // Both common denominators go into den with the prefactor's.
                int32_t both[kWordPathPrimes];
                for (int i = 0; i < n; ++i) both[i] = s->lcm[0][i] + s->lcm[1][i];
                sqrt_rational_words(pre->exps, pre->used, both, n, e);
                lcm_dirty(s, 0, n0);
                lcm_dirty(s, 1, n1);
                return;
            }
            bigint_set_u64(&e->num, 1);
            bigint_set_u64(&e->den, 1);
            bigint_set_u64(&e->root_num, 1);
            bigint_set_u64(&e->root_den, 1);
            pfrac_to_sqrt_rational_ws(pre, &e->num, &e->den, &e->root_num, &e->root_den);
            // Both common denominators go into den as one product of prime powers.
            uint64_t acc = 1;
            for (int i = 0; i < n; ++i) {
                const int ex = s->lcm[0][i] + s->lcm[1][i];
                if (ex > 0) pfrac_mul_pow_into_acc(&e->den, &acc, g_primes[i], ex);
            }
            if (acc > 1) bigint_mul_u64(&e->den, &e->den, acc);
        }
    }
    lcm_dirty(s, 0, n0);
    lcm_dirty(s, 1, n1);
}

}  // namespace ondrel

using ondrel::evaluate_mpfr_over_sqrt_pi;
using ondrel::evaluate_over_sqrt_pi;
using ondrel::gaunt_exact;

extern "C" {

float gaunt_f(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3) {
    return evaluate_over_sqrt_pi<float>(
        [&](ondrel_exact *e) { gaunt_exact(tl1, tm1, tl2, tm2, tl3, tm3, e); });
}

double gaunt(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3) {
    return evaluate_over_sqrt_pi<double>(
        [&](ondrel_exact *e) { gaunt_exact(tl1, tm1, tl2, tm2, tl3, tm3, e); });
}

long double gaunt_l(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3) {
    return evaluate_over_sqrt_pi<long double>(
        [&](ondrel_exact *e) { gaunt_exact(tl1, tm1, tl2, tm2, tl3, tm3, e); });
}

void gaunt_mpfr(mpfr_ptr rop, int tl1, int tm1, int tl2, int tm2, int tl3, int tm3,
                mpfr_rnd_t rnd) {
    evaluate_mpfr_over_sqrt_pi(
        rop, rnd, [&](ondrel_exact *e) { gaunt_exact(tl1, tm1, tl2, tm2, tl3, tm3, e); });
}

int gaunt_max_factorial(int tl1, int, int tl2, int, int tl3, int) {
    return ondrel::saturate_int((ondrel::wide(tl1) + tl2 + tl3) / 2 + 1);
}

}  // extern "C"

// Correctly rounded: the exact value rounded once.
extern "C" {

float gaunt_cr_f(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3) {
    return ondrel::evaluate_over_sqrt_pi_cr<float>(
        [&](ondrel_exact *e) { gaunt_exact(tl1, tm1, tl2, tm2, tl3, tm3, e); });
}

double gaunt_cr(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3) {
    return ondrel::evaluate_over_sqrt_pi_cr<double>(
        [&](ondrel_exact *e) { gaunt_exact(tl1, tm1, tl2, tm2, tl3, tm3, e); });
}

long double gaunt_cr_l(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3) {
    return ondrel::evaluate_over_sqrt_pi_cr<long double>(
        [&](ondrel_exact *e) { gaunt_exact(tl1, tm1, tl2, tm2, tl3, tm3, e); });
}

int gaunt_cr_mpfr(mpfr_ptr rop, int tl1, int tm1, int tl2, int tm2, int tl3, int tm3,
                  mpfr_rnd_t rnd) {
    return ondrel::evaluate_mpfr_over_sqrt_pi_cr(
        rop, rnd, [&](ondrel_exact *e) { gaunt_exact(tl1, tm1, tl2, tm2, tl3, tm3, e); });
}

}  // extern "C"
