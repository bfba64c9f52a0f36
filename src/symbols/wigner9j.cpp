// Wigner 9j symbol {j1 j2 j3; j4 j5 j6; j7 j8 j9} as the single sum over x of
// (-1)^(2x) (2x+1) {j1 j4 j7; j8 j9 x} {j2 j5 j8; j4 x j6} {j3 j6 j9; x j1 j2}.
// Six of the twelve triangle factors do not depend on x and form one square-root
// prefactor; the other six come in equal pairs, so the x-dependent part is
// rational.  Two passes over x: the first finds one common denominator for all
// x-terms, the second adds them as exact integers over it.
#include "entry.hpp"

#include <ondrel.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

using ondrel::wide;

bool triangle_fails(int p, int q, int r) {
    return ((wide(p) + q + r) & 1) != 0 || wide(p) + q < r || std::llabs(wide(p) - q) > r;
}

// Every factorial argument handed to the core fits an int.  With the selection
// rules passed, each (p + q - r) / 2 of a triad is at most min(p, q); a triad's
// ((p+q+r)/2 + 1)! follows its three differences, so once they passed the limit
// it is below 3 * 20021.  The six fixed triads come first and bound every tj by
// 2 * MAX_FACTORIAL_ARG, and with it tx and every 6j summation argument.
int arg(int64_t n) { return static_cast<int>(n); }

// Multiplies T(p, q, r) = ((p+q-r)/2)! ((p-q+r)/2)! ((-p+q+r)/2)! / ((p+q+r)/2 + 1)!
// into f.
void add_triangle(pfrac *f, int p, int q, int r) {
    pfrac_mul_factorial(f, arg((wide(p) + q - r) / 2));
    pfrac_mul_factorial(f, arg((wide(p) - q + r) / 2));
    pfrac_mul_factorial(f, arg((-wide(p) + q + r) / 2));
    pfrac_div_factorial(f, arg((wide(p) + q + r) / 2 + 1));
}

static_assert(static_cast<unsigned __int128>(MAX_FACTORIAL_ARG + 1) * (MAX_FACTORIAL_ARG + 1) *
                      (MAX_FACTORIAL_ARG + 1) * (MAX_FACTORIAL_ARG + 1) <
                  (static_cast<unsigned __int128>(1) << 64),
              "four recurrence factors fit one word");

// Racah's sum R of the 6j symbol {s1 s2 s3; s4 s5 s6}, without its triangle
// factors, scaled by the least common denominator L of its terms: mag = |R L|,
// sign = sign of R (+1 for zero), and lcm_exps the exponents of L.  On entry
// *lcm_used bounds the non-zero entries of lcm_exps; on return it bounds the
// new ones.
void sixj_scaled_sum(int s1, int s2, int s3, int s4, int s5, int s6, bigint *mag, int *sign,
                     int32_t *lcm_exps, int *lcm_used, bigint *even, bigint *odd, bigint *term,
                     ondrel_scratch *scratch) {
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
    ondrel_scratch_terms_reserve(scratch, arg(kmax - kmin + 1));
    int used = 0;
    for (int64_t k = kmin; k <= kmax; ++k) {
        pfrac *t = &scratch->terms[k - kmin];
        pfrac_zero(t);
        pfrac_div_factorial(t, arg(k - a1));
        pfrac_div_factorial(t, arg(k - a2));
        pfrac_div_factorial(t, arg(k - a3));
        pfrac_div_factorial(t, arg(k - a4));
        pfrac_div_factorial(t, arg(b1 - k));
        pfrac_div_factorial(t, arg(b2 - k));
        pfrac_div_factorial(t, arg(b3 - k));
        pfrac_mul_factorial(t, arg(k + 1));
        for (int i = 0; i < t->used; ++i) lcm_exps[i] = std::max(lcm_exps[i], -t->exps[i]);
        used = std::max(used, t->used);
    }

    pfrac_lcm_scaled_product(term, lcm_exps, scratch->terms[0].exps, +1, used);
    bigint *first = (kmin & 1) ? odd : even;
    bigint_add(first, first, term);
    for (int64_t k = kmin; k < kmax; ++k) {
        // Every factor is at most MAX_FACTORIAL_ARG + 1: each one's factorial was
        // built above.
        const uint64_t up = static_cast<uint64_t>(k + 2) * static_cast<uint64_t>(b1 - k) *
                            static_cast<uint64_t>(b2 - k) * static_cast<uint64_t>(b3 - k);
        const uint64_t down = static_cast<uint64_t>(k + 1 - a1) * static_cast<uint64_t>(k + 1 - a2) *
                              static_cast<uint64_t>(k + 1 - a3) * static_cast<uint64_t>(k + 1 - a4);
        bigint_mul_u64(term, term, up);
        bigint_div_u64_exact(term, term, down);
        bigint *acc = ((k + 1) & 1) ? odd : even;
        bigint_add(acc, acc, term);
    }
    *sign = bigint_sub_signed(mag, even, odd);
    *lcm_used = used;
}

// The x-dependent triangle factors, each taken twice: aux's exponents are even,
// and half of them are those of the rational factor of the x-term.
void build_x_factor(pfrac *aux, int tj1, int tj2, int tj4, int tj6, int tj8, int tj9, int tx) {
    pfrac_zero(aux);
    add_triangle(aux, tj1, tj9, tx);
    add_triangle(aux, tj1, tj9, tx);
    add_triangle(aux, tj4, tj8, tx);
    add_triangle(aux, tj4, tj8, tx);
    add_triangle(aux, tj2, tj6, tx);
    add_triangle(aux, tj2, tj6, tx);
}

}  // namespace

extern "C" {

void wigner9j_exact(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7, int tj8,
                    int tj9, ondrel_exact *out) {
    ondrel_exact_reset(out);
    if (triangle_fails(tj1, tj2, tj3) || triangle_fails(tj4, tj5, tj6) ||
        triangle_fails(tj7, tj8, tj9) || triangle_fails(tj1, tj4, tj7) ||
        triangle_fails(tj2, tj5, tj8) || triangle_fails(tj3, tj6, tj9)) {
        out->is_zero = 1;
        return;
    }
    const int64_t lo =
        std::max({std::llabs(wide(tj1) - tj9), std::llabs(wide(tj2) - tj6),
                  std::llabs(wide(tj4) - tj8)});
    const int64_t hi = std::min({wide(tj1) + tj9, wide(tj2) + tj6, wide(tj4) + tj8});
    const int64_t xmin = lo + ((wide(tj1) + tj9 + lo) & 1);
    const int64_t xmax = hi - ((wide(tj1) + tj9 + hi) & 1);
    if (xmin > xmax) {
        out->is_zero = 1;
        return;
    }
    // Under the parity rules (-1)^tx is the same for every tx of the range.
    out->phase = ((wide(tj3) + tj5 + tj7) & 1) ? -1 : 1;

    ondrel_scratch *s = ondrel_scratch_acquire();
    pfrac *pre = &s->prefactor;
    pfrac *aux = &s->aux;
    int32_t *const *lcm = s->lcm;
    pfrac_zero(pre);
    pfrac_zero(aux);
    std::fill_n(lcm[0], s->lcm_len[0], 0);
    s->lcm_len[0] = 0;
    for (int i = 4; i <= 13; ++i) bigint_set_zero(&s->big[i]);

    add_triangle(pre, tj1, tj4, tj7);
    add_triangle(pre, tj7, tj8, tj9);
    add_triangle(pre, tj1, tj2, tj3);
    add_triangle(pre, tj3, tj6, tj9);
    add_triangle(pre, tj4, tj5, tj6);
    add_triangle(pre, tj2, tj5, tj8);

    // The prefactor passed the limit, so tx <= 4 * MAX_FACTORIAL_ARG fits an int.
    const int x_first = arg(xmin), x_last = arg(xmax);
    bigint *even = &s->big[11], *odd = &s->big[12], *term = &s->big[13];
    int n1 = s->lcm_len[1], n2 = s->lcm_len[2], n3 = s->lcm_len[3];
    int m = 0;
    int s1 = 1, s2 = 1, s3 = 1;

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
        // (tx + 1) times the factor that brings this term to the common
        // denominator; never a negative exponent, as lcm[0] is the first pass's maximum.
        bigint_set_u64(scale, static_cast<uint64_t>(tx) + 1);
        uint64_t acc = 1;
        const int n = std::max({aux->used, m, n1, n2, n3});
        for (int i = 0; i < n; ++i) {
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
    pfrac_bigint_mul_prime_pow_array(&out->den, lcm[0], m);

    s->lcm_len[0] = std::max(s->lcm_len[0], m);
    s->lcm_len[1] = std::max(s->lcm_len[1], n1);
    s->lcm_len[2] = std::max(s->lcm_len[2], n2);
    s->lcm_len[3] = std::max(s->lcm_len[3], n3);
}

float wigner9j_f(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7, int tj8,
                 int tj9) {
    return ondrel::evaluate_as<float>([&](ondrel_exact *e) {
        wigner9j_exact(tj1, tj2, tj3, tj4, tj5, tj6, tj7, tj8, tj9, e);
    });
}

double wigner9j(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7, int tj8,
                int tj9) {
    return ondrel::evaluate_as<double>([&](ondrel_exact *e) {
        wigner9j_exact(tj1, tj2, tj3, tj4, tj5, tj6, tj7, tj8, tj9, e);
    });
}

long double wigner9j_l(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7, int tj8,
                       int tj9) {
    return ondrel::evaluate_as<long double>([&](ondrel_exact *e) {
        wigner9j_exact(tj1, tj2, tj3, tj4, tj5, tj6, tj7, tj8, tj9, e);
    });
}

void wigner9j_mpfr(mpfr_ptr rop, int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7,
                   int tj8, int tj9, mpfr_rnd_t rnd) {
    ondrel::evaluate_mpfr(rop, rnd, [&](ondrel_exact *e) {
        wigner9j_exact(tj1, tj2, tj3, tj4, tj5, tj6, tj7, tj8, tj9, e);
    });
}

int wigner9j_max_factorial(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7,
                           int tj8, int tj9) {
    const int64_t sum = wide(tj1) + tj2 + tj3 + tj4 + tj5 + tj6 + tj7 + tj8 + tj9;
    const int64_t x_top = std::min({wide(tj1) + tj9, wide(tj2) + tj6, wide(tj4) + tj8});
    return ondrel::saturate_int((sum + 2 * x_top) / 2 + 1);
}

}  // extern "C"
