// Wigner 9j symbol {j1 j2 j3; j4 j5 j6; j7 j8 j9} as the single sum over x of
// (-1)^(2x) (2x+1) {j1 j4 j7; j8 j9 x} {j2 j5 j8; j4 x j6} {j3 j6 j9; x j1 j2}.
// Six of the twelve triangle factors do not depend on x and form one square-root
// prefactor; the other six come in equal pairs, so the x-dependent part is
// rational.  Two passes over x: the first evaluates every x-term and finds one
// common denominator for all of them, the second scales the kept terms to it and
// adds them as exact integers.
//
// Factorials are reached (limit check, cache entry built on first use) in the
// order of the straightforward evaluation, which adds each one's exponent vector;
// here most exponents follow from the previous term's by the prime factors of a
// few small integers instead.
#include "entry.hpp"
#include "internal.hpp"

#include <ondrel.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory_resource>
#include <vector>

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

// What pfrac_mul_factorial(f, n) does apart from adding the vector: the limit stop
// (reached through it, before it touches f) and the cache entry, built on first use.
void reach_factorial(pfrac *f, int64_t n) {
    if (n < 2) return;
    if (n > MAX_FACTORIAL_ARG) pfrac_mul_factorial(f, arg(n));
    ondrel::factorial_cache_entry(static_cast<int>(n));
}

// Smallest prime factor of every 2 <= n <= MAX_FACTORIAL_ARG, as its index in
// g_primes, and n divided by it: the factorisation of n in a few table steps.
struct SmallestFactors {
    uint16_t prime[MAX_FACTORIAL_ARG + 1];
    uint16_t rest[MAX_FACTORIAL_ARG + 1];
};

constexpr SmallestFactors smallest_factors() {
    SmallestFactors t{};
    int index = 0;
    for (int n = 2; n <= MAX_FACTORIAL_ARG; ++n) {
        if (t.rest[n] != 0) continue;  // composite, set by its smallest prime
        t.prime[n] = static_cast<uint16_t>(index);
        t.rest[n] = 1;
        for (int m = n * n; m <= MAX_FACTORIAL_ARG; m += n)
            if (t.rest[m] == 0) {
                t.prime[m] = static_cast<uint16_t>(index);
                t.rest[m] = static_cast<uint16_t>(m / n);
            }
        ++index;
    }
    return t;
}

constexpr SmallestFactors kFactors = smallest_factors();
static_assert(kFactors.prime[PRIME_SIEVE_LIMIT] == ondrel::kPrimeCount - 1);
static_assert(kFactors.prime[MAX_FACTORIAL_ARG] == 0 && kFactors.rest[12] == 6);

// exps += sign * exponents of n, for 1 <= n <= MAX_FACTORIAL_ARG.
void add_int(int32_t *exps, int64_t n, int sign) {
    for (int m = static_cast<int>(n); m > 1; m = kFactors.rest[m]) exps[kFactors.prime[m]] += sign;
}

// exps -= exponents of n, raising lcm to every exponent's negation on the way.
// After all multiplications of a step each entry only falls, so the last value
// of each prime, the smallest, is among those seen.
void div_int(int32_t *exps, int32_t *lcm, int64_t n) {
    for (int m = static_cast<int>(n); m > 1; m = kFactors.rest[m]) {
        const int i = kFactors.prime[m];
        const int32_t e = --exps[i];
        if (-e > lcm[i]) lcm[i] = -e;
    }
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
//
// The first term's exponents come from its eight factorials (terms[0]); each
// next term's from the one before (terms[1]) by the ratio of the recurrence,
// (k+2)(b1-k)(b2-k)(b3-k) / ((k+1-a1)(k+1-a2)(k+1-a3)(k+1-a4)).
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
    pfrac *first = &scratch->terms[0];
    pfrac_zero(first);
    pfrac_div_factorial(first, arg(kmin - a1));
    pfrac_div_factorial(first, arg(kmin - a2));
    pfrac_div_factorial(first, arg(kmin - a3));
    pfrac_div_factorial(first, arg(kmin - a4));
    pfrac_div_factorial(first, arg(b1 - kmin));
    pfrac_div_factorial(first, arg(b2 - kmin));
    pfrac_div_factorial(first, arg(b3 - kmin));
    pfrac_mul_factorial(first, arg(kmin + 1));
    for (int i = 0; i < first->used; ++i) lcm_exps[i] = first->exps[i] < 0 ? -first->exps[i] : 0;

    if (kmin < kmax) {
        pfrac *cur = &scratch->terms[1];
        pfrac_copy(cur, first);
        int32_t *exps = cur->exps;
        for (int64_t k = kmin; k < kmax; ++k) {
            const int64_t n = k + 1;
            reach_factorial(cur, n - a1);
            reach_factorial(cur, n - a2);
            reach_factorial(cur, n - a3);
            reach_factorial(cur, n - a4);
            reach_factorial(cur, b1 - n);
            reach_factorial(cur, b2 - n);
            reach_factorial(cur, b3 - n);
            reach_factorial(cur, n + 1);
            add_int(exps, k + 2, +1);
            add_int(exps, b1 - k, +1);
            add_int(exps, b2 - k, +1);
            add_int(exps, b3 - k, +1);
            div_int(exps, lcm_exps, n - a1);
            div_int(exps, lcm_exps, n - a2);
            div_int(exps, lcm_exps, n - a3);
            div_int(exps, lcm_exps, n - a4);
        }
    }
    // The largest factorial argument of any term: (kmax+1)! or the (b-kmin)! of kmin.
    const int used =
        ondrel::prime_count(arg(std::max({kmax + 1, b1 - kmin, b2 - kmin, b3 - kmin})));
    if (kmin < kmax) scratch->terms[1].used = used;

    pfrac_lcm_scaled_product(term, lcm_exps, first->exps, +1, used);
    bigint *first_acc = (kmin & 1) ? odd : even;
    bigint_add(first_acc, first_acc, term);
    for (int64_t k = kmin; k < kmax; ++k) {
        // Every factor is at most MAX_FACTORIAL_ARG + 1: each one's factorial was
        // reached above.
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

// The three x-dependent triangle pairs: their factorials are reached as the
// straightforward evaluation reaches them (each pair's second factor only
// repeats its first), and half holds the exponents of the rational x-factor
// T(tj1, tj9, tx) T(tj4, tj8, tx) T(tj2, tj6, tx).
struct XFactor {
    int p[3], q[3];

    void first(pfrac *half, int tx) const {
        pfrac_zero(half);
        for (int t = 0; t < 3; ++t) add_triangle(half, p[t], q[t], tx);
    }

    // From tx - 2 to tx: T(p, q, r) / T(p, q, r - 2) = B C / ((A + 1) D) with
    // A = (p+q-r)/2, B = (p-q+r)/2, C = (-p+q+r)/2, D = (p+q+r)/2 + 1.
    void next(pfrac *half, int tx) const {
        int64_t a[3], b[3], c[3], d[3];
        for (int t = 0; t < 3; ++t) {
            a[t] = (wide(p[t]) + q[t] - tx) / 2;
            b[t] = (wide(p[t]) - q[t] + tx) / 2;
            c[t] = (-wide(p[t]) + q[t] + tx) / 2;
            d[t] = (wide(p[t]) + q[t] + tx) / 2 + 1;
            reach_factorial(half, a[t]);
            reach_factorial(half, b[t]);
            reach_factorial(half, c[t]);
            reach_factorial(half, d[t]);
        }
        int32_t *exps = half->exps;
        for (int t = 0; t < 3; ++t) {
            add_int(exps, b[t], +1);
            add_int(exps, c[t], +1);
            add_int(exps, a[t] + 1, -1);
            add_int(exps, d[t], -1);
            half->used = std::max(half->used, ondrel::prime_count(arg(d[t])));
        }
    }
};

// What the first pass keeps of one x-term: the three scaled 6j sums and, at
// offset `at` of the exponent store, the n exponents v of L1 L2 L3 over the
// rational x-factor, so that the term needs p^(lcm[0] - v) to reach the common
// denominator.
struct XTerm {
    bigint mag[3];
    int sign;
    int tx;
    int n;
    size_t at;
};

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
    pfrac *half = &s->aux;
    int32_t *const *lcm = s->lcm;
    pfrac_zero(pre);
    pfrac_zero(half);
    std::fill_n(lcm[0], s->lcm_len[0], 0);
    s->lcm_len[0] = 0;

    add_triangle(pre, tj1, tj4, tj7);
    add_triangle(pre, tj7, tj8, tj9);
    add_triangle(pre, tj1, tj2, tj3);
    add_triangle(pre, tj3, tj6, tj9);
    add_triangle(pre, tj4, tj5, tj6);
    add_triangle(pre, tj2, tj5, tj8);

    // The prefactor passed the limit, so tx <= 4 * MAX_FACTORIAL_ARG fits an int.
    const int x_first = arg(xmin), x_last = arg(xmax);
    const size_t x_count = static_cast<size_t>((x_last - x_first) / 2 + 1);
    bigint *even = &s->big[11], *odd = &s->big[12], *term = &s->big[13];
    int n1 = s->lcm_len[1], n2 = s->lcm_len[2], n3 = s->lcm_len[3];
    int m = 0;

    // The kept terms live only during this call, on the stack for small symbols,
    // past that on the heap outside the library's allocators (std::vector: the
    // library is built without exceptions, so a failed allocation aborts).
    std::array<std::byte, 4096> local;
    std::pmr::monotonic_buffer_resource arena(local.data(), local.size());
    std::pmr::vector<XTerm> xs(&arena);
    xs.resize(x_count);
    std::pmr::vector<int32_t> v(&arena);
    v.reserve(x_count * 16);

    const XFactor factor = {{tj1, tj4, tj2}, {tj9, tj8, tj6}};
    for (size_t j = 0; j < x_count; ++j) {
        XTerm &x = xs[j];
        x.tx = x_first + 2 * static_cast<int>(j);
        if (j == 0)
            factor.first(half, x.tx);
        else
            factor.next(half, x.tx);
        int s1, s2, s3;
        sixj_scaled_sum(tj1, tj4, tj7, tj8, tj9, x.tx, &x.mag[0], &s1, lcm[1], &n1, even, odd,
                        term, s);
        sixj_scaled_sum(tj1, tj2, tj3, tj6, tj9, x.tx, &x.mag[1], &s2, lcm[2], &n2, even, odd,
                        term, s);
        sixj_scaled_sum(tj5, tj4, tj6, x.tx, tj2, tj8, &x.mag[2], &s3, lcm[3], &n3, even, odd,
                        term, s);
        x.sign = s1 * s2 * s3;
        const int n = std::max({half->used, n1, n2, n3});
        x.n = n;
        x.at = v.size();
        v.resize(v.size() + static_cast<size_t>(n));
        int32_t *vx = v.data() + x.at;
        for (int i = 0; i < n; ++i) {
            const int32_t e = lcm[1][i] + lcm[2][i] + lcm[3][i] - half->exps[i];
            vx[i] = e;
            if (e > lcm[0][i]) lcm[0][i] = e;
        }
        m = std::max(m, n);
    }

    // Each term's exponents, padded with zeros to m, for its factor
    // prod p^(lcm[0] - v) (never a negative exponent: lcm[0] is the maximum).
    std::pmr::vector<int32_t> padded(static_cast<size_t>(m), 0, &arena);
    bigint *pos = &s->big[9], *neg = &s->big[10], *scale = &s->big[8], *product = &s->big[7];
    bigint_set_zero(pos);
    bigint_set_zero(neg);
    int dirty = 0;
    for (XTerm &x : xs) {
        if (bigint_is_zero(&x.mag[0]) || bigint_is_zero(&x.mag[1]) || bigint_is_zero(&x.mag[2]))
            continue;
        std::copy_n(v.data() + x.at, x.n, padded.data());
        if (dirty > x.n) std::fill(padded.data() + x.n, padded.data() + dirty, 0);
        dirty = x.n;
        pfrac_lcm_scaled_product(scale, lcm[0], padded.data(), -1, m);
        bigint_mul_u64(scale, scale, static_cast<uint64_t>(x.tx) + 1);
        bigint_mul(product, scale, &x.mag[0]);
        bigint_mul(scale, product, &x.mag[1]);
        bigint_mul(product, scale, &x.mag[2]);
        bigint_add(x.sign > 0 ? pos : neg, x.sign > 0 ? pos : neg, product);
    }
    for (XTerm &x : xs)
        for (bigint &b : x.mag) bigint_free(&b);
    out->sum_sign = bigint_sub_signed(&out->sum, pos, neg);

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
