// Wigner 6j symbol {j1 j2 j3; j4 j5 j6}: the product of the four triangle
// coefficients as one prime-exponent fraction, and Racah's single sum computed
// in integers over the least common denominator of its terms.
#include "entry.hpp"

#include <ondrel.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

using ondrel::wide;

bool triangle_fails(int x, int y, int z) {
    return ((wide(x) + y + z) & 1) != 0 || wide(x) + y < z || std::llabs(wide(x) - y) > z;
}

// Every factorial argument handed to the core fits an int.  With the triangle
// conditions passed, each (x + y - z) / 2 is at most min(x, y); a triad's
// (alpha + 1)! follows its three differences, so once they passed the limit it
// is below 3 * 20021, and after the whole prefactor every tj is at most
// 2 * MAX_FACTORIAL_ARG, which bounds all summation arguments.
int arg(int64_t n) { return static_cast<int>(n); }

// Multiplies Delta(x y z)^2 = ((x+y-z)/2)! ((x-y+z)/2)! ((-x+y+z)/2)! / ((x+y+z)/2 + 1)!
// into f.
void add_triangle(pfrac *f, int x, int y, int z) {
    pfrac_mul_factorial(f, arg((wide(x) + y - z) / 2));
    pfrac_mul_factorial(f, arg((wide(x) - y + z) / 2));
    pfrac_mul_factorial(f, arg((-wide(x) + y + z) / 2));
    pfrac_div_factorial(f, arg((wide(x) + y + z) / 2 + 1));
}

static_assert(static_cast<unsigned __int128>(MAX_FACTORIAL_ARG + 1) * (MAX_FACTORIAL_ARG + 1) *
                      (MAX_FACTORIAL_ARG + 1) * (MAX_FACTORIAL_ARG + 1) <
                  (static_cast<unsigned __int128>(1) << 64),
              "four recurrence factors fit one word");

}  // namespace

extern "C" {

void wigner6j_exact(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, ondrel_exact *out) {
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
    const int64_t b1 = (wide(tj1) + tj2 + tj4 + tj5) / 2;
    const int64_t b2 = (wide(tj2) + tj3 + tj5 + tj6) / 2;
    const int64_t b3 = (wide(tj3) + tj1 + tj6 + tj4) / 2;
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
    std::fill_n(lcm, ws->lcm_len[0], 0);
    ws->lcm_len[0] = 0;
    bigint_set_zero(even);
    bigint_set_zero(odd_sum);
    bigint_set_zero(term);

    add_triangle(pre, tj1, tj2, tj3);
    add_triangle(pre, tj1, tj5, tj6);
    add_triangle(pre, tj4, tj2, tj6);
    add_triangle(pre, tj4, tj5, tj3);

    ondrel_scratch_terms_reserve(ws, arg(kmax - kmin + 1));
    int used = 0;
    for (int64_t k = kmin; k <= kmax; ++k) {
        pfrac *t = &ws->terms[k - kmin];
        pfrac_zero(t);
        pfrac_div_factorial(t, arg(k - a1));
        pfrac_div_factorial(t, arg(k - a2));
        pfrac_div_factorial(t, arg(k - a3));
        pfrac_div_factorial(t, arg(k - a4));
        pfrac_div_factorial(t, arg(b1 - k));
        pfrac_div_factorial(t, arg(b2 - k));
        pfrac_div_factorial(t, arg(b3 - k));
        pfrac_mul_factorial(t, arg(k + 1));
        for (int i = 0; i < t->used; ++i) lcm[i] = std::max(lcm[i], -t->exps[i]);
        used = std::max(used, t->used);
    }
    ws->lcm_len[0] = std::max(ws->lcm_len[0], used);

    pfrac_lcm_scaled_product(term, lcm, ws->terms[0].exps, +1, used);
    bigint *first = (kmin & 1) ? odd_sum : even;
    bigint_add(first, first, term);
    for (int64_t k = kmin; k < kmax; ++k) {
        // Each factor is at most MAX_FACTORIAL_ARG + 1 (k + 2 <= kmax + 1, whose
        // factorial was built above), so four fit one word.
        const uint64_t up = static_cast<uint64_t>(k + 2) * static_cast<uint64_t>(b1 - k) *
                            static_cast<uint64_t>(b2 - k) * static_cast<uint64_t>(b3 - k);
        const uint64_t down = static_cast<uint64_t>(k + 1 - a1) * static_cast<uint64_t>(k + 1 - a2) *
                              static_cast<uint64_t>(k + 1 - a3) * static_cast<uint64_t>(k + 1 - a4);
        bigint_mul_u64(term, term, up);
        bigint_div_u64_exact(term, term, down);
        bigint *acc = ((k + 1) & 1) ? odd_sum : even;
        bigint_add(acc, acc, term);
    }
    out->sum_sign = bigint_sub_signed(&out->sum, even, odd_sum);

    bigint_set_u64(&out->num, 1);
    bigint_set_u64(&out->den, 1);
    bigint_set_u64(&out->root_num, 1);
    bigint_set_u64(&out->root_den, 1);
    pfrac_to_sqrt_rational_ws(pre, &out->num, &out->den, &out->root_num, &out->root_den);
    pfrac_bigint_mul_prime_pow_array(&out->den, lcm, used);
}

float wigner6j_f(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6) {
    return ondrel::evaluate_as<float>(
        [&](ondrel_exact *e) { wigner6j_exact(tj1, tj2, tj3, tj4, tj5, tj6, e); });
}

double wigner6j(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6) {
    return ondrel::evaluate_as<double>(
        [&](ondrel_exact *e) { wigner6j_exact(tj1, tj2, tj3, tj4, tj5, tj6, e); });
}

long double wigner6j_l(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6) {
    return ondrel::evaluate_as<long double>(
        [&](ondrel_exact *e) { wigner6j_exact(tj1, tj2, tj3, tj4, tj5, tj6, e); });
}

void wigner6j_mpfr(mpfr_ptr rop, int tj1, int tj2, int tj3, int tj4, int tj5, int tj6,
                   mpfr_rnd_t rnd) {
    ondrel::evaluate_mpfr(
        rop, rnd, [&](ondrel_exact *e) { wigner6j_exact(tj1, tj2, tj3, tj4, tj5, tj6, e); });
}

int wigner6j_max_factorial(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6) {
    const int64_t b1 = (wide(tj1) + tj2 + tj4 + tj5) / 2;
    const int64_t b2 = (wide(tj2) + tj3 + tj5 + tj6) / 2;
    const int64_t b3 = (wide(tj3) + tj1 + tj6 + tj4) / 2;
    return ondrel::saturate_int(std::max({b1, b2, b3}) + 1);
}

}  // extern "C"
