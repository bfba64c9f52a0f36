// The 6j evaluator as it stood before its fast paths (see wigner3j_reference.hpp,
// whose recording helpers it shares).
#pragma once

#include "wigner3j_reference.hpp"

namespace reference {

// Negative arguments fail here too: a negative z lies below any absolute difference, and a
// negative x or y makes x + y smaller than |x - y|. Past this check, the halved sums are whole and
// non-negative.
inline bool triangle_fails(int x, int y, int z) {
    return ((wide(x) + y + z) & 1) != 0 || wide(x) + y < z || std::llabs(wide(x) - y) > z;
}

// For (2 2 2) this contributes 1! 1! 1! / 4!. The order of the four calls decides which argument
// the factorial-limit stop reports.
inline void add_triangle(pfrac *f, int x, int y, int z) {
    mul_factorial(f, arg((wide(x) + y - z) / 2));
    mul_factorial(f, arg((wide(x) - y + z) / 2));
    mul_factorial(f, arg((-wide(x) + y + z) / 2));
    div_factorial(f, arg((wide(x) + y + z) / 2 + 1));
}

inline void wigner6j_exact(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6,
                           ondrel_exact *out) {
    ondrel_exact_reset(out);
    if (triangle_fails(tj1, tj2, tj3) || triangle_fails(tj1, tj5, tj6) ||
        triangle_fails(tj4, tj2, tj6) || triangle_fails(tj4, tj5, tj3)) {
        out->is_zero = 1;
        return;
    }
    const int64_t a1 = (wide(tj1) + tj2 + tj3) / 2;
    const int64_t a2 = (wide(tj1) + tj5 + tj6) / 2;
    const int64_t a3 = (wide(tj4) + tj2 + tj6) / 2;
    const int64_t a4 = (wide(tj4) + tj5 + tj3) / 2;
    // The b sums are even as well, since each is two passing triads added together less twice
    // their shared entry.
    const int64_t b1 = (wide(tj1) + tj2 + tj4 + tj5) / 2;
    const int64_t b2 = (wide(tj2) + tj3 + tj5 + tj6) / 2;
    const int64_t b3 = (wide(tj3) + tj1 + tj6 + tj4) / 2;
    // Within kmin..kmax no factorial argument of a term is negative. Six 2s give a = 3 and b = 4,
    // so k runs from 3 to 4.
    const int64_t kmin = std::max({a1, a2, a3, a4});
    const int64_t kmax = std::min({b1, b2, b3});
    if (kmin > kmax) {
        out->is_zero = 1;
        return;
    }
    out->phase = 1;

    ondrel_scratch *ws = ondrel_scratch_acquire();
    pfrac *pre = &ws->prefactor;
    int32_t *lcm = ws->lcm[0];
    bigint *even = &ws->big[4], *odd_sum = &ws->big[5], *term = &ws->big[6];
    pfrac_zero(pre);
    // Clearing relies on the old length, so it must come before the reset to 0.
    std::fill_n(lcm, ws->lcm_len[0], 0);
    ws->lcm_len[0] = 0;
    bigint_set_zero(even);
    bigint_set_zero(odd_sum);
    bigint_set_zero(term);

    add_triangle(pre, tj1, tj2, tj3);
    add_triangle(pre, tj1, tj5, tj6);
    add_triangle(pre, tj4, tj2, tj6);
    add_triangle(pre, tj4, tj5, tj3);

    terms_reserve(ws, arg(kmax - kmin + 1));
    int used = 0;
    for (int64_t k = kmin; k <= kmax; ++k) {
        pfrac *t = &ws->terms[k - kmin];
        pfrac_zero(t);
        div_factorial(t, arg(k - a1));
        div_factorial(t, arg(k - a2));
        div_factorial(t, arg(k - a3));
        div_factorial(t, arg(k - a4));
        div_factorial(t, arg(b1 - k));
        div_factorial(t, arg(b2 - k));
        div_factorial(t, arg(b3 - k));
        mul_factorial(t, arg(k + 1));
        // Starting from zeros, lcm ends as the smallest exponents that make every term an integer.
        for (int i = 0; i < t->used; ++i) lcm[i] = std::max(lcm[i], -t->exps[i]);
        used = std::max(used, t->used);
    }
    ws->lcm_len[0] = std::max(ws->lcm_len[0], used);

    pfrac_lcm_scaled_product(term, lcm, ws->terms[0].exps, +1, used);
    bigint *first = (kmin & 1) ? odd_sum : even;
    bigint_add(first, first, term);
    // Later terms follow from the ratio of neighbours: for six 2s, 24 * 5 / 1 = 120.
    for (int64_t k = kmin; k < kmax; ++k) {
        const uint64_t up = static_cast<uint64_t>(k + 2) * static_cast<uint64_t>(b1 - k) *
                            static_cast<uint64_t>(b2 - k) * static_cast<uint64_t>(b3 - k);
        const uint64_t down = static_cast<uint64_t>(k + 1 - a1) * static_cast<uint64_t>(k + 1 - a2) *
                              static_cast<uint64_t>(k + 1 - a3) * static_cast<uint64_t>(k + 1 - a4);
        // Multiply first: the scaled next term is an integer, so the division leaves no remainder,
        // whereas dividing first might.
        bigint_mul_u64(term, term, up);
        bigint_div_u64_exact(term, term, down);
        bigint *acc = ((k + 1) & 1) ? odd_sum : even;
        bigint_add(acc, acc, term);
    }
    // For six 2s this is 120 - 24 = 96. Full cancellation leaves sum zero with is_zero still
    // unset.
    out->sum_sign = bigint_sub_signed(&out->sum, even, odd_sum);

    set_ones(out);
    pfrac_to_sqrt_rational_ws(pre, &out->num, &out->den, &out->root_num, &out->root_den);
    // The conversion writes den, so the common denominator goes in afterwards.
    pfrac_bigint_mul_prime_pow_array(&out->den, lcm, used);
}

}  // namespace reference
