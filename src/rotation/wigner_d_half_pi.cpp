// Wigner's small d at a right angle, d^j_{m'm}(pi/2), exactly.  There cos(beta/2)
// and sin(beta/2) are both 2^(-1/2), so every power product in Wigner's sum is
// 2^(-j) and
//
//   d^j_{m'm}(pi/2) = (-1)^(m'-m) 2^(-j) sqrt((j+m')! (j-m')! / ((j+m)! (j-m)!))
//                     * sum_k (-1)^k C(j+m, k) C(j-m, j-m'-k):
//
// an integer sum of binomial products (no common denominator to find), walked by
// one exact word multiplication and division per term, times the square root of
// a ratio of factorials built as a prime-exponent fraction.
#include "entry.hpp"
#include "internal.hpp"
#include "rotation.hpp"

#include <ondrel.h>

#include <algorithm>
#include <cstdint>

namespace ondrel::rotation {

namespace {

void set_ones(ondrel_exact *out) {
    bigint_set_u64(&out->num, 1);
    bigint_set_u64(&out->den, 1);
    bigint_set_u64(&out->root_num, 1);
    bigint_set_u64(&out->root_den, 1);
}

// C(n, r) in a word: every partial product C(n, i) fits one for n <= 67.
constexpr int64_t kWordBinomialMax = 67;

uint64_t word_binomial(int64_t n, int64_t r) {
    if (r > n - r) r = n - r;
    uint64_t v = 1;
    for (int64_t i = 0; i < r; ++i)
        v = static_cast<uint64_t>(static_cast<unsigned __int128>(v) * static_cast<uint64_t>(n - i) /
                                  static_cast<uint64_t>(i + 1));
    return v;
}

}  // namespace

void prefactor_parts(const Indices &x, int64_t two_power, ondrel_exact *out) {
    ondrel_scratch *s = ondrel_scratch_acquire();
    pfrac *pre = &s->prefactor;
    clear_used(pre);
    // Each argument is at most 2j; the first beyond the table stops the process.
    int used = add_factorial_exps(pre->exps, static_cast<int>(x.n - x.c), +1);
    used = std::max(used, add_factorial_exps(pre->exps, static_cast<int>(x.c), +1));
    used = std::max(used, add_factorial_exps(pre->exps, static_cast<int>(x.a), -1));
    used = std::max(used, add_factorial_exps(pre->exps, static_cast<int>(x.b), -1));
    if (two_power != 0) {
        pre->exps[0] -= static_cast<int32_t>(two_power);
        used = std::max(used, 1);
    }
    pre->used = used;
    if (used <= kWordPathPrimes) {
        sqrt_rational_words(pre->exps, used, nullptr, 0, out);
    } else {
        set_ones(out);
        pfrac_to_sqrt_rational_ws(pre, &out->num, &out->den, &out->root_num, &out->root_den);
    }
}

void first_coefficient(const Indices &x, bigint *term, bool *in_word, uint64_t *word) {
    const bool upper = x.kmin > 0;  // m > m'
    const int64_t n = upper ? x.a : x.b;
    const int64_t r = upper ? x.kmin : x.b - x.c;
    if (n <= kWordBinomialMax) {
        *in_word = true;
        *word = word_binomial(n, r);
        return;
    }
    ondrel_scratch *s = ondrel_scratch_acquire();
    pfrac *binomial = &s->aux;
    clear_used(binomial);
    int used = add_factorial_exps(binomial->exps, static_cast<int>(n), +1);
    add_factorial_exps(binomial->exps, static_cast<int>(r), -1);
    add_factorial_exps(binomial->exps, static_cast<int>(n - r), -1);
    binomial->used = used;
    *in_word = false;
    bigint_set_u64(term, 1);
    pfrac_bigint_mul_prime_pow_array(term, binomial->exps, used);
}

}  // namespace ondrel::rotation

using ondrel::wide;
namespace rot = ondrel::rotation;

extern "C" {

void wigner_d_half_pi_exact(int tj, int tmp, int tm, ondrel_exact *out) {
    rot::Indices x;
    if (!rot::indices(tj, tmp, tm, &x)) return ondrel::exact_set_zero(out);
    ondrel::exact_begin(out);
    out->phase = x.negative ? -1 : 1;
    // cos(pi/4)^(2j) = 2^(-j): the power 2^(-2j) under the square root.
    rot::prefactor_parts(x, x.n, out);
    ondrel_scratch *s = ondrel_scratch_acquire();
    bigint *even = ondrel::scratch_big(s, ondrel::kSumEven);
    bigint *odd = ondrel::scratch_big(s, ondrel::kSumOdd);
    bigint *term = ondrel::scratch_big(s, ondrel::kSumTerm);
    bool in_word;
    uint64_t word = 0;
    rot::first_coefficient(x, term, &in_word, &word);
    auto up = [&x](int64_t k) { return rot::up(x, k); };
    auto down = [&x](int64_t k) { return rot::down(x, k); };
    out->sum_sign = ondrel::alternating_sum(in_word, word, x.kmin, x.kmax, up, down, term, even,
                                            odd, &out->sum);
}

float wigner_d_half_pi_f(int tj, int tmp, int tm) {
    return ondrel::evaluate_as<float>([&](ondrel_exact *e) { wigner_d_half_pi_exact(tj, tmp, tm, e); });
}

double wigner_d_half_pi(int tj, int tmp, int tm) {
    return ondrel::evaluate_as<double>([&](ondrel_exact *e) { wigner_d_half_pi_exact(tj, tmp, tm, e); });
}

long double wigner_d_half_pi_l(int tj, int tmp, int tm) {
    return ondrel::evaluate_as<long double>(
        [&](ondrel_exact *e) { wigner_d_half_pi_exact(tj, tmp, tm, e); });
}

void wigner_d_half_pi_mpfr(mpfr_ptr rop, int tj, int tmp, int tm, mpfr_rnd_t rnd) {
    ondrel::evaluate_mpfr(rop, rnd, [&](ondrel_exact *e) { wigner_d_half_pi_exact(tj, tmp, tm, e); });
}

float wigner_d_half_pi_cr_f(int tj, int tmp, int tm) {
    return ondrel::evaluate_cr<float>([&](ondrel_exact *e) { wigner_d_half_pi_exact(tj, tmp, tm, e); });
}

double wigner_d_half_pi_cr(int tj, int tmp, int tm) {
    return ondrel::evaluate_cr<double>([&](ondrel_exact *e) { wigner_d_half_pi_exact(tj, tmp, tm, e); });
}

long double wigner_d_half_pi_cr_l(int tj, int tmp, int tm) {
    return ondrel::evaluate_cr<long double>(
        [&](ondrel_exact *e) { wigner_d_half_pi_exact(tj, tmp, tm, e); });
}

int wigner_d_half_pi_cr_mpfr(mpfr_ptr rop, int tj, int tmp, int tm, mpfr_rnd_t rnd) {
    return ondrel::evaluate_mpfr_cr(rop, rnd,
                                    [&](ondrel_exact *e) { wigner_d_half_pi_exact(tj, tmp, tm, e); });
}

int wigner_d_half_pi_max_factorial(int tj, int tmp, int tm) {
    return ondrel::saturate_int(rot::max_factorial(tj, tmp, tm));
}

int wigner_d_half_pi_within_limits(int tj, int tmp, int tm) {
    rot::Indices x;
    if (!rot::indices(tj, tmp, tm, &x)) return 1;
    return rot::max_factorial(tj, tmp, tm) <= MAX_FACTORIAL_ARG;
}

}  // extern "C"
