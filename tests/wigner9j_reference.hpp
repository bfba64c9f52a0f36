// The 9j evaluator as it stood before its fast paths: two full passes over x,
// each evaluating the three 6j sums from their factorials, kept so that the
// differential test can compare the evaluator with it record for record.
// Every factorial it takes and every terms reservation it makes can be
// recorded, which gives the order in which a cold thread builds its cache
// entries and grows its term fractions, and the argument the limit names.
#pragma once

#include <ondrel.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace reference9j {

// A recorded step: a factorial argument n (>= 2), or a reservation of -n terms.
inline std::vector<int> *g_steps = nullptr;

// Thrown, while recording, at the first factorial argument beyond the table
// instead of stopping the process; the argument is the last recorded step.
struct BeyondLimit {};

// Arguments 0 and 1 are left out because their factorials are 1. The push comes before the throw,
// so a catcher can read the offending argument from the back of the list. With no list attached
// nothing is thrown.
inline void record(int n) {
    if (!g_steps || n < 2) return;
    g_steps->push_back(n);
    if (n > MAX_FACTORIAL_ARG) throw BeyondLimit{};
}
inline void mul_factorial(pfrac *f, int n) {
    record(n);
    pfrac_mul_factorial(f, n);
}
inline void div_factorial(pfrac *f, int n) {
    record(n);
    pfrac_div_factorial(f, n);
}
inline void terms_reserve(ondrel_scratch *s, int n) {
    if (g_steps) g_steps->push_back(-n);
    ondrel_scratch_terms_reserve(s, n);
}

// Momenta can be as large as INT_MAX, so even p + q would overflow an int; sums are formed in 64
// bits.
inline int64_t wide(int v) { return static_cast<int64_t>(v); }
inline int arg(int64_t n) { return static_cast<int>(n); }

// Arguments are doubled momenta. Passing also proves that none is negative: for -2, 2, 0 the sum
// is even and p + q equals r, but |p - q| = 4 exceeds 0.
inline bool triangle_fails(int p, int q, int r) {
    return ((wide(p) + q + r) & 1) != 0 || wide(p) + q < r || std::llabs(wide(p) - q) > r;
}

// Multiplies f by the squared triangle coefficient. The sides must already satisfy the triangle
// rule, which makes each halving exact and each argument non-negative. Sides 2, 2, 2 give 1! 1! 1!
// / 4! = 1/24.
inline void add_triangle(pfrac *f, int p, int q, int r) {
    mul_factorial(f, arg((wide(p) + q - r) / 2));
    mul_factorial(f, arg((wide(p) - q + r) / 2));
    mul_factorial(f, arg((-wide(p) + q + r) / 2));
    div_factorial(f, arg((wide(p) + q + r) / 2 + 1));
}

// Sums (-1)^k (k+1)! over seven factorials, leaving out the triangle factors. The sum equals sign
// * mag divided by the primes raised to lcm_exps. On entry lcm_used says how many old exponents to
// clear, on return how many are in use. With all six arguments 2, k runs from 3 to 4, the terms
// are -24 and +120, and mag is 96.
inline void sixj_scaled_sum(int s1, int s2, int s3, int s4, int s5, int s6, bigint *mag, int *sign,
                            int32_t *lcm_exps, int *lcm_used, bigint *even, bigint *odd,
                            bigint *term, ondrel_scratch *scratch) {
    const int64_t a1 = (wide(s1) + s2 + s3) / 2;
    const int64_t a2 = (wide(s1) + s5 + s6) / 2;
    const int64_t a3 = (wide(s2) + s4 + s6) / 2;
    const int64_t a4 = (wide(s3) + s4 + s5) / 2;
    const int64_t b1 = (wide(s1) + s2 + s4 + s5) / 2;
    const int64_t b2 = (wide(s2) + s3 + s5 + s6) / 2;
    const int64_t b3 = (wide(s1) + s3 + s4 + s6) / 2;
    const int64_t kmin = std::max({a1, a2, a3, a4});
    const int64_t kmax = std::min({b1, b2, b3});

    std::fill_n(lcm_exps, *lcm_used, 0);
    if (kmin > kmax) {
        bigint_set_zero(mag);
        *sign = 1;
        *lcm_used = 0;
        return;
    }

    bigint_set_zero(even);
    bigint_set_zero(odd);
    terms_reserve(scratch, arg(kmax - kmin + 1));
    int used = 0;
    for (int64_t k = kmin; k <= kmax; ++k) {
        pfrac *t = &scratch->terms[k - kmin];
        pfrac_zero(t);
        // The k bounds keep all these arguments non-negative. The order of the calls is part of
        // the result when recording: taking (k+1)! first would change the sequence in which a cold
        // thread builds its factorials.
        div_factorial(t, arg(k - a1));
        div_factorial(t, arg(k - a2));
        div_factorial(t, arg(k - a3));
        div_factorial(t, arg(k - a4));
        div_factorial(t, arg(b1 - k));
        div_factorial(t, arg(b2 - k));
        div_factorial(t, arg(b3 - k));
        mul_factorial(t, arg(k + 1));
        // A negative exponent is a denominator prime. The largest one over all k is the smallest
        // power that makes every term an integer; starting from zero keeps the entries
        // non-negative.
        for (int i = 0; i < t->used; ++i) lcm_exps[i] = std::max(lcm_exps[i], -t->exps[i]);
        used = std::max(used, t->used);
    }

    // Only the first term is built from its exponents; the later ones follow from the ratio of
    // neighbouring terms.
    pfrac_lcm_scaled_product(term, lcm_exps, scratch->terms[0].exps, +1, used);
    bigint *first = (kmin & 1) ? odd : even;
    bigint_add(first, first, term);
    for (int64_t k = kmin; k < kmax; ++k) {
        const uint64_t up = static_cast<uint64_t>(k + 2) * static_cast<uint64_t>(b1 - k) *
                            static_cast<uint64_t>(b2 - k) * static_cast<uint64_t>(b3 - k);
        const uint64_t down = static_cast<uint64_t>(k + 1 - a1) * static_cast<uint64_t>(k + 1 - a2) *
                              static_cast<uint64_t>(k + 1 - a3) * static_cast<uint64_t>(k + 1 - a4);
        // Multiply first: the next scaled term is an integer, so term * up divides exactly by
        // down, while term / down alone need not be whole.
        bigint_mul_u64(term, term, up);
        bigint_div_u64_exact(term, term, down);
        bigint *acc = ((k + 1) & 1) ? odd : even;
        bigint_add(acc, acc, term);
    }
    *sign = bigint_sub_signed(mag, even, odd);
    *lcm_used = used;
}

// Each triangle containing tx occurs in two of the three 6j symbols, so it is added twice. That
// makes every exponent even, and the callers' halving for the square root is exact.
inline void build_x_factor(pfrac *aux, int tj1, int tj2, int tj4, int tj6, int tj8, int tj9,
                           int tx) {
    pfrac_zero(aux);
    add_triangle(aux, tj1, tj9, tx);
    add_triangle(aux, tj1, tj9, tx);
    add_triangle(aux, tj4, tj8, tx);
    add_triangle(aux, tj4, tj8, tx);
    add_triangle(aux, tj2, tj6, tx);
    add_triangle(aux, tj2, tj6, tx);
}

inline void wigner9j_exact(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7, int tj8,
                           int tj9, ondrel_exact *out) {
    ondrel_exact_reset(out);
    if (triangle_fails(tj1, tj2, tj3) || triangle_fails(tj4, tj5, tj6) ||
        triangle_fails(tj7, tj8, tj9) || triangle_fails(tj1, tj4, tj7) ||
        triangle_fails(tj2, tj5, tj8) || triangle_fails(tj3, tj6, tj9)) {
        out->is_zero = 1;
        return;
    }
    // The six rules give all three pairs the same parity, so testing against tj1 + tj9 serves for
    // all, and tx advances by 2. With every argument 2, tx takes 0, 2 and 4.
    const int64_t lo = std::max(
        {std::llabs(wide(tj1) - tj9), std::llabs(wide(tj2) - tj6), std::llabs(wide(tj4) - tj8)});
    const int64_t hi = std::min({wide(tj1) + tj9, wide(tj2) + tj6, wide(tj4) + tj8});
    const int64_t xmin = lo + ((wide(tj1) + tj9 + lo) & 1);
    const int64_t xmax = hi - ((wide(tj1) + tj9 + hi) & 1);
    if (xmin > xmax) {
        out->is_zero = 1;
        return;
    }
    // Given the selection rules, tj3 + tj5 + tj7 has the parity of tx, so the sign is common to
    // all x-terms and can stand outside the sum.
    out->phase = ((wide(tj3) + tj5 + tj7) & 1) ? -1 : 1;

    ondrel_scratch *s = ondrel_scratch_acquire();
    pfrac *pre = &s->prefactor;
    pfrac *aux = &s->aux;
    int32_t *const *lcm = s->lcm;
    pfrac_zero(pre);
    pfrac_zero(aux);
    std::fill_n(lcm[0], s->lcm_len[0], 0);
    s->lcm_len[0] = 0;
    // Entries 9 and 10 collect the positive and negative x-terms and must start from zero.
    for (int i = 4; i <= 13; ++i) bigint_set_zero(&s->big[i]);

    add_triangle(pre, tj1, tj4, tj7);
    add_triangle(pre, tj7, tj8, tj9);
    add_triangle(pre, tj1, tj2, tj3);
    add_triangle(pre, tj3, tj6, tj9);
    add_triangle(pre, tj4, tj5, tj6);
    add_triangle(pre, tj2, tj5, tj8);

    const int x_first = arg(xmin), x_last = arg(xmax);
    bigint *even = &s->big[11], *odd = &s->big[12], *term = &s->big[13];
    // These lengths come from the previous evaluation, so the first sums clear its leftover
    // exponents.
    int n1 = s->lcm_len[1], n2 = s->lcm_len[2], n3 = s->lcm_len[3];
    int m = 0;
    int s1 = 1, s2 = 1, s3 = 1;

    // The first pass only finds the common denominator lcm[0]; the magnitudes written to big[7]
    // are discarded.
    for (int tx = x_first; tx <= x_last; tx += 2) {
        build_x_factor(aux, tj1, tj2, tj4, tj6, tj8, tj9, tx);
        sixj_scaled_sum(tj1, tj4, tj7, tj8, tj9, tx, &s->big[7], &s1, lcm[1], &n1, even, odd,
                        term, s);
        sixj_scaled_sum(tj1, tj2, tj3, tj6, tj9, tx, &s->big[7], &s2, lcm[2], &n2, even, odd,
                        term, s);
        sixj_scaled_sum(tj5, tj4, tj6, tx, tj2, tj8, &s->big[7], &s3, lcm[3], &n3, even, odd,
                        term, s);
        const int n = std::max({aux->used, n1, n2, n3});
        for (int i = 0; i < n; ++i) {
            // Net power of the prime in this term's denominator. With every argument 2 and tx = 0,
            // the six triangles give 3^-6, halved to -3, and the sums need no scaling, so prime 3
            // gets 3.
            const int32_t v = lcm[1][i] + lcm[2][i] + lcm[3][i] - aux->exps[i] / 2;
            if (v > lcm[0][i]) lcm[0][i] = v;
        }
        m = std::max(m, n);
    }

    bigint *scale = &s->big[8], *product = &s->big[7];
    for (int tx = x_first; tx <= x_last; tx += 2) {
        build_x_factor(aux, tj1, tj2, tj4, tj6, tj8, tj9, tx);
        sixj_scaled_sum(tj1, tj4, tj7, tj8, tj9, tx, &s->big[4], &s1, lcm[1], &n1, even, odd,
                        term, s);
        sixj_scaled_sum(tj1, tj2, tj3, tj6, tj9, tx, &s->big[5], &s2, lcm[2], &n2, even, odd,
                        term, s);
        sixj_scaled_sum(tj5, tj4, tj6, tx, tj2, tj8, &s->big[6], &s3, lcm[3], &n3, even, odd,
                        term, s);
        if (bigint_is_zero(&s->big[4]) || bigint_is_zero(&s->big[5]) ||
            bigint_is_zero(&s->big[6]))
            continue;
        bigint_set_u64(scale, static_cast<uint64_t>(tx) + 1);
        uint64_t acc = 1;
        // m is included because a term lacking some prime of the common denominator must still be
        // scaled by it.
        const int n = std::max({aux->used, m, n1, n2, n3});
        for (int i = 0; i < n; ++i) {
            // Never negative, since lcm[0] is the maximum over all tx of the amount subtracted
            // here.
            const int e = aux->exps[i] / 2 + lcm[0][i] - (lcm[1][i] + lcm[2][i] + lcm[3][i]);
            pfrac_mul_pow_into_acc(scale, &acc, static_cast<uint64_t>(g_primes[i]), e);
        }
        if (acc >= 2) bigint_mul_u64(scale, scale, acc);
        bigint_mul(product, scale, &s->big[4]);
        bigint_mul(scale, product, &s->big[5]);
        bigint_mul(product, scale, &s->big[6]);
        bigint *acc_sum = s1 * s2 * s3 > 0 ? &s->big[9] : &s->big[10];
        bigint_add(acc_sum, acc_sum, product);
    }
    out->sum_sign = bigint_sub_signed(&out->sum, &s->big[9], &s->big[10]);

    bigint_set_u64(&out->num, 1);
    bigint_set_u64(&out->den, 1);
    bigint_set_u64(&out->root_num, 1);
    bigint_set_u64(&out->root_den, 1);
    pfrac_to_sqrt_rational_ws(pre, &out->num, &out->den, &out->root_num, &out->root_den);
    // The sum was scaled by the common denominator, so that goes into den.
    pfrac_bigint_mul_prime_pow_array(&out->den, lcm[0], m);

    s->lcm_len[0] = std::max(s->lcm_len[0], m);
    s->lcm_len[1] = std::max(s->lcm_len[1], n1);
    s->lcm_len[2] = std::max(s->lcm_len[2], n2);
    s->lcm_len[3] = std::max(s->lcm_len[3], n3);
}

}  // namespace reference9j
