// The 3j evaluator as it stood before its fast paths: the straightforward
// sequence of core calls, kept so that the differential test can compare the
// evaluator with it record for record.  Every factorial it takes and every
// terms reservation it makes can be recorded, which gives the order in which a
// cold thread builds its cache entries and grows its term fractions.
#pragma once

#include <ondrel.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace reference {

// A recorded step: a factorial argument n (>= 2), or a reservation of -n terms.
inline std::vector<int> *g_steps = nullptr;

// 0! and 1! equal 1 and are left out of the recording, though the core call is still made.
inline void mul_factorial(pfrac *f, int n) {
    if (g_steps && n >= 2) g_steps->push_back(n);
    pfrac_mul_factorial(f, n);
}
inline void div_factorial(pfrac *f, int n) {
    if (g_steps && n >= 2) g_steps->push_back(n);
    pfrac_div_factorial(f, n);
}
inline void terms_reserve(ondrel_scratch *s, int n) {
    if (g_steps) g_steps->push_back(-n);
    ondrel_scratch_terms_reserve(s, n);
}

// Widening comes before any addition, because the sum of three int arguments can pass INT_MAX.
inline int64_t wide(int v) { return static_cast<int64_t>(v); }
inline int arg(int64_t n) { return static_cast<int>(n); }
// The bit test also works for negative values: -3 & 1 is 1, while -3 % 2 would be -1.
inline bool odd(int64_t v) { return (v & 1) != 0; }

// A false result guarantees that each tj is non-negative, since an absolute value never exceeds a
// negative bound, and that the halvings done later are exact.
inline bool threej_selection_rules_fail(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3) {
    if (wide(tm1) + tm2 + tm3 != 0) return true;
    if (std::llabs(wide(tm1)) > tj1) return true;
    if (std::llabs(wide(tm2)) > tj2) return true;
    if (std::llabs(wide(tm3)) > tj3) return true;
    if (odd(wide(tj1) - tm1) || odd(wide(tj2) - tm2) || odd(wide(tj3) - tm3)) return true;
    if (odd(wide(tj1) + tj2 + tj3)) return true;
    if (wide(tj1) + tj2 < tj3) return true;
    if (std::llabs(wide(tj1) - tj2) > tj3) return true;
    return false;
}

inline void set_ones(ondrel_exact *out) {
    bigint_set_u64(&out->num, 1);
    bigint_set_u64(&out->den, 1);
    bigint_set_u64(&out->root_num, 1);
    bigint_set_u64(&out->root_den, 1);
}

// All projections are zero here, so the parity rule has made each tj even. For (4 4 4; 0 0 0), J =
// 6 and g = 3 give phase -1, prefactor 2! 2! 2! / 7! = 1/630 and multinomial 3! / (1! 1! 1!) = 6,
// hence -6 / sqrt(630).
inline void threej_closed_form(int tj1, int tj2, int tj3, ondrel_exact *out) {
    const int64_t J = (wide(tj1) + tj2 + tj3) / 2;
    if (odd(J)) {
        out->is_zero = 1;
        return;
    }
    const int64_t g = J / 2;
    out->phase = odd(g) ? -1 : 1;

    ondrel_scratch *s = ondrel_scratch_acquire();
    pfrac *pre = &s->prefactor;
    pfrac_zero(pre);
    mul_factorial(pre, arg((wide(tj1) + tj2 - tj3) / 2));
    mul_factorial(pre, arg((wide(tj1) - tj2 + tj3) / 2));
    mul_factorial(pre, arg((wide(tj2) - tj1 + tj3) / 2));
    div_factorial(pre, arg(J + 1));

    // The three lower arguments add up to 3g - J = g, so this is a multinomial coefficient: a
    // whole number that can go straight into sum.
    pfrac *multi = &s->aux;
    pfrac_zero(multi);
    mul_factorial(multi, arg(g));
    div_factorial(multi, arg(g - tj1 / 2));
    div_factorial(multi, arg(g - tj2 / 2));
    div_factorial(multi, arg(g - tj3 / 2));

    bigint_set_u64(&out->sum, 1);
    pfrac_bigint_mul_prime_pow_array(&out->sum, multi->exps, multi->used);
    out->sum_sign = 1;
    set_ones(out);
    pfrac_to_sqrt_rational_ws(pre, &out->num, &out->den, &out->root_num, &out->root_den);
}

// Sums (-1)^k over the product of six factorials. For (10 8 6; 2 -2 0), k runs from 1 to 3 with
// denominators 1440, 192 and 432. Their lcm is 8640, the scaled terms are 6, 45 and 20, and the
// sum is 45 - 26 = 19.
inline void threej_racah_sum(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3,
                             ondrel_exact *out) {
    const int64_t d1 = (wide(tj1) + tj2 - tj3) / 2;
    const int64_t d2 = (wide(tj1) - tj2 + tj3) / 2;
    const int64_t d3 = (wide(tj2) - tj1 + tj3) / 2;
    const int64_t J = (wide(tj1) + tj2 + tj3) / 2;
    const int64_t p = (wide(tj1) - tm1) / 2;
    const int64_t q = (wide(tj2) + tm2) / 2;
    const int64_t r = (wide(tj3) - tj2 + tm1) / 2;
    const int64_t s = (wide(tj3) - tj1 - tm2) / 2;
    // These bounds keep all six factorial arguments of a term non-negative.
    const int64_t kmin = std::max({int64_t{0}, -r, -s});
    const int64_t kmax = std::min({d1, p, q});
    if (kmax < kmin) {
        out->is_zero = 1;
        return;
    }
    out->phase = odd((wide(tj1) - tj2 - tm3) / 2) ? -1 : 1;

    ondrel_scratch *ws = ondrel_scratch_acquire();
    pfrac *pre = &ws->prefactor;
    int32_t *lcm = ws->lcm[0];
    bigint *even = &ws->big[4], *odd_sum = &ws->big[5], *term = &ws->big[6];
    pfrac_zero(pre);
    // Exponents left by an earlier symbol would survive the max below and inflate the lcm.
    std::fill_n(lcm, ws->lcm_len[0], 0);
    ws->lcm_len[0] = 0;
    bigint_set_zero(even);
    bigint_set_zero(odd_sum);
    bigint_set_zero(term);

    mul_factorial(pre, arg(d1));
    mul_factorial(pre, arg(d2));
    mul_factorial(pre, arg(d3));
    mul_factorial(pre, arg((wide(tj1) + tm1) / 2));
    mul_factorial(pre, arg((wide(tj1) - tm1) / 2));
    mul_factorial(pre, arg((wide(tj2) + tm2) / 2));
    mul_factorial(pre, arg((wide(tj2) - tm2) / 2));
    mul_factorial(pre, arg((wide(tj3) + tm3) / 2));
    mul_factorial(pre, arg((wide(tj3) - tm3) / 2));
    // J + 1 may not fit an int, but J = d1 + d2 + d3, so one of those factorials has then already
    // gone beyond the table and stopped the process.
    div_factorial(pre, arg(J + 1));

    terms_reserve(ws, arg(kmax - kmin + 1));
    int used = 0;
    for (int64_t k = kmin; k <= kmax; ++k) {
        pfrac *t = &ws->terms[k - kmin];
        pfrac_zero(t);
        mul_factorial(t, arg(k));
        mul_factorial(t, arg(d1 - k));
        mul_factorial(t, arg(p - k));
        mul_factorial(t, arg(q - k));
        mul_factorial(t, arg(r + k));
        mul_factorial(t, arg(s + k));
        for (int i = 0; i < t->used; ++i) lcm[i] = std::max(lcm[i], t->exps[i]);
        used = std::max(used, t->used);
    }
    ws->lcm_len[0] = std::max(ws->lcm_len[0], used);

    // Only the first term is built from exponents, as lcm over its denominator; the others follow
    // by ratio.
    pfrac_lcm_scaled_product(term, lcm, ws->terms[0].exps, -1, used);
    bigint *first = odd(kmin) ? odd_sum : even;
    bigint_add(first, first, term);
    for (int64_t k = kmin; k < kmax; ++k) {
        // Each factor was a factorial argument in the loop above, so the table limit keeps both
        // products within 64 bits.
        const uint64_t up = static_cast<uint64_t>(d1 - k) * static_cast<uint64_t>(p - k) *
                            static_cast<uint64_t>(q - k);
        const uint64_t down = static_cast<uint64_t>(k + 1) * static_cast<uint64_t>(r + k + 1) *
                              static_cast<uint64_t>(s + k + 1);
        // Multiplying first keeps the division exact: 6 * 30 / 4 = 45, whereas 6 / 4 is not whole.
        bigint_mul_u64(term, term, up);
        bigint_div_u64_exact(term, term, down);
        bigint *acc = odd(k + 1) ? odd_sum : even;
        bigint_add(acc, acc, term);
    }
    // A sum that cancels gives zero here and leaves is_zero unset.
    out->sum_sign = bigint_sub_signed(&out->sum, even, odd_sum);

    set_ones(out);
    pfrac_to_sqrt_rational_ws(pre, &out->num, &out->den, &out->root_num, &out->root_den);
    // The lcm scaled every term up, so it goes into den, after set_ones, which would overwrite it.
    pfrac_bigint_mul_prime_pow_array(&out->den, lcm, used);
}

inline void wigner3j_exact(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3,
                           ondrel_exact *out) {
    // Neither branch clears is_zero, so the reset has to come first.
    ondrel_exact_reset(out);
    if (threej_selection_rules_fail(tj1, tj2, tj3, tm1, tm2, tm3)) {
        out->is_zero = 1;
        return;
    }
    if (tm1 == 0 && tm2 == 0 && tm3 == 0)
        threej_closed_form(tj1, tj2, tj3, out);
    else
        threej_racah_sum(tj1, tj2, tj3, tm1, tm2, tm3, out);
}

}  // namespace reference
