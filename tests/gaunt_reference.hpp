// The Gaunt evaluator as it stood before its fast paths (see
// wigner3j_reference.hpp, whose recording helpers it shares).
#pragma once

#include "wigner3j_reference.hpp"

namespace reference {

inline void lcm_clear(ondrel_scratch *s, int k) {
    std::fill_n(s->lcm[k], s->lcm_len[k], 0);
    s->lcm_len[k] = 0;
}

inline void lcm_dirty(ondrel_scratch *s, int k, int len) { s->lcm_len[k] = std::max(s->lcm_len[k], len); }

inline void raise_lcm(int32_t *lcm_exps, const pfrac *f) {
    for (int i = 0; i < f->used; ++i) lcm_exps[i] = std::max(lcm_exps[i], f->exps[i]);
}

// Every factorial argument below is at most l1 + l2 + l3 + 1: the prefactor is
// built first and stops the process at the first argument beyond the table, so
// by the time a sum runs, all of them fit an int.

inline void empty_sum(bigint *mag, int *sign, int *lcm_used) {
    bigint_set_zero(mag);
    *sign = 1;
    *lcm_used = 0;
}


// Racah's sum of the 3j symbol (j1 j2 j3; m1 m2 -m1-m2), without the symbol's
// phase and square-root prefactor, as sign * mag / L with L the product of
// g_primes[i]^lcm_exps[i].  lcm_exps is only raised; lcm_used receives one past
// the highest index that may have been raised.
inline void threej_scaled_sum(int tj1, int tj2, int tj3, int tm1, int tm2, bigint *mag, int *sign,
                       int32_t *lcm_exps, int *lcm_used, bigint *even, bigint *odd, bigint *term,
                       ondrel_scratch *scratch) {
    if (tm1 == 0 && tm2 == 0) {
        // (l1 l2 l3; 0 0 0) in closed form: no summation at all.
        const int64_t l1 = tj1 / 2, l2 = tj2 / 2, l3 = tj3 / 2;
        const int64_t J = l1 + l2 + l3;
        if (J % 2 != 0) return empty_sum(mag, sign, lcm_used);
        const int64_t g = J / 2;
        pfrac *aux = &scratch->aux;
        pfrac_zero(aux);
        mul_factorial(aux, arg(g));
        div_factorial(aux, arg(l1));
        div_factorial(aux, arg(l2));
        div_factorial(aux, arg(l3));
        div_factorial(aux, arg(g - l1));
        div_factorial(aux, arg(g - l2));
        div_factorial(aux, arg(g - l3));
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

    const int64_t d = (wide(tj1) + tj2 - tj3) / 2;  // j1 + j2 - j3
    const int64_t p = (wide(tj1) - tm1) / 2;        // j1 - m1
    const int64_t q = (wide(tj2) + tm2) / 2;        // j2 + m2
    const int64_t r = (wide(tj3) - tj2 + tm1) / 2;  // j3 - j2 + m1
    const int64_t s = (wide(tj3) - tj1 - tm2) / 2;  // j3 - j1 - m2
    const int64_t kmin = std::max({int64_t{0}, -r, -s});
    const int64_t kmax = std::min({d, p, q});
    if (kmin > kmax) return empty_sum(mag, sign, lcm_used);

    bigint_set_zero(even);
    bigint_set_zero(odd);
    terms_reserve(scratch, 2);
    auto denominator = [&](pfrac *f, int64_t k) {
        pfrac_zero(f);
        mul_factorial(f, arg(k));
        mul_factorial(f, arg(d - k));
        mul_factorial(f, arg(p - k));
        mul_factorial(f, arg(q - k));
        mul_factorial(f, arg(r + k));
        mul_factorial(f, arg(s + k));
        raise_lcm(lcm_exps, f);
    };
    // Only the first denominator is kept; the others only raise the exponents
    // of the common denominator, so two fractions serve any number of terms.
    pfrac *first = &scratch->terms[0];
    pfrac *later = &scratch->terms[1];
    denominator(first, kmin);
    int used = first->used;
    for (int64_t k = kmin + 1; k <= kmax; ++k) {
        denominator(later, k);
        used = std::max(used, later->used);
    }
    *lcm_used = used;

    pfrac_lcm_scaled_product(term, lcm_exps, first->exps, -1, used);
    bigint *first_acc = kmin % 2 == 0 ? even : odd;
    bigint_add(first_acc, first_acc, term);
    for (int64_t k = kmin; k < kmax; ++k) {
        // Each factor is at most MAX_FACTORIAL_ARG + 1, so three fit 64 bits.
        const uint64_t up = static_cast<uint64_t>(d - k) * static_cast<uint64_t>(p - k) *
                            static_cast<uint64_t>(q - k);
        const uint64_t down = static_cast<uint64_t>(k + 1) * static_cast<uint64_t>(r + k + 1) *
                              static_cast<uint64_t>(s + k + 1);
        bigint_mul_u64(term, term, up);
        bigint_div_u64_exact(term, term, down);
        bigint *acc = (k + 1) % 2 == 0 ? even : odd;
        bigint_add(acc, acc, term);
    }
    *sign = bigint_sub_signed(mag, even, odd);
}

inline void gaunt_exact(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3, ondrel_exact *e) {
    ondrel_exact_reset(e);
    // Half-integer degrees or orders have no harmonic: zero, not a meaningless
    // number.  Everything else is tested in 64 bits, so no int input overflows.
    const bool any_odd = ((tl1 | tm1 | tl2 | tm2 | tl3 | tm3) & 1) != 0;
    if (any_odd || wide(tm1) + tm2 + tm3 != 0 || std::llabs(wide(tm1)) > tl1 ||
        std::llabs(wide(tm2)) > tl2 || std::llabs(wide(tm3)) > tl3 ||
        (wide(tl1) + tl2 + tl3) % 2 != 0 || std::llabs(wide(tl1) - tl2) > tl3 ||
        wide(tl3) > wide(tl1) + tl2) {
        e->is_zero = 1;
        return;
    }
    // (-1)^m3: the product of the phases (-1)^(l1-l2) and (-1)^(l1-l2-m3).
    e->phase = (tm3 / 2) % 2 != 0 ? -1 : 1;

    ondrel_scratch *s = ondrel_scratch_acquire();
    pfrac *pre = &s->prefactor;
    pfrac_zero(pre);
    lcm_clear(s, 0);
    lcm_clear(s, 1);
    for (int i = 4; i <= 8; ++i) bigint_set_zero(&s->big[i]);

    // Each of d1, d2, d3 is at most one of the degrees (triangle), so it fits an
    // int; J + 1 may not, but it is reached only once d1, d2 and d3 have passed
    // the factorial limit, which bounds it by 3 * MAX_FACTORIAL_ARG + 1.
    const int64_t d1 = (wide(tl1) + tl2 - tl3) / 2;
    const int64_t d2 = (wide(tl1) - tl2 + tl3) / 2;
    const int64_t d3 = (wide(tl2) - tl1 + tl3) / 2;
    const int64_t J = (wide(tl1) + tl2 + tl3) / 2;
    for (int twice = 0; twice < 2; ++twice) {
        mul_factorial(pre, arg(d1));
        mul_factorial(pre, arg(d2));
        mul_factorial(pre, arg(d3));
        div_factorial(pre, arg(J + 1));
    }
    // From here on every degree is at most MAX_FACTORIAL_ARG - 1.
    const int l1 = tl1 / 2, l2 = tl2 / 2, l3 = tl3 / 2;
    const int m1 = tm1 / 2, m2 = tm2 / 2, m3 = tm3 / 2;
    for (int l : {l1, l1, l2, l2, l3, l3}) mul_factorial(pre, l);
    mul_factorial(pre, l1 + m1);
    mul_factorial(pre, l1 - m1);
    mul_factorial(pre, l2 + m2);
    mul_factorial(pre, l2 - m2);
    mul_factorial(pre, l3 + m3);
    mul_factorial(pre, l3 - m3);
    pfrac_mul_int(pre, 2 * l1 + 1);
    pfrac_mul_int(pre, 2 * l2 + 1);
    pfrac_mul_int(pre, 2 * l3 + 1);
    pre->exps[0] -= 2;  // the 4 of 4 pi
    pre->used = std::max(pre->used, 1);

    int sign0 = 1, sign1 = 1, n0 = 0, n1 = 0;
    threej_scaled_sum(tl1, tl2, tl3, 0, 0, &s->big[4], &sign0, s->lcm[0], &n0, &s->big[6],
                      &s->big[7], &s->big[8], s);
    if (bigint_is_zero(&s->big[4])) {
        e->is_zero = 1;  // l1 + l2 + l3 odd
    } else {
        threej_scaled_sum(tl1, tl2, tl3, tm1, tm2, &s->big[5], &sign1, s->lcm[1], &n1,
                          &s->big[6], &s->big[7], &s->big[8], s);
        if (bigint_is_zero(&s->big[5])) {
            e->is_zero = 1;
        } else {
            bigint_mul(&e->sum, &s->big[4], &s->big[5]);
            e->sum_sign = sign0 * sign1;
            bigint_set_u64(&e->num, 1);
            bigint_set_u64(&e->den, 1);
            bigint_set_u64(&e->root_num, 1);
            bigint_set_u64(&e->root_den, 1);
            pfrac_to_sqrt_rational_ws(pre, &e->num, &e->den, &e->root_num, &e->root_den);
            // Both common denominators go into den as one product of prime powers.
            uint64_t acc = 1;
            const int n = std::max(n0, n1);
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

}  // namespace reference
