// What the arithmetic core shares internally; never installed.
#pragma once

#include <ondrel.h>

#include <cstdint>

namespace ondrel {

constexpr int kPrimeCount = 2263;         // primes up to PRIME_SIEVE_LIMIT
constexpr int kCacheSlots = MAX_FACTORIAL_ARG + 1;

// Writes "libondrel: <message>" on stderr and aborts.
[[noreturn]] void fatal(const char *message);

// pi(n), the number of tabulated primes <= n, for 0 <= n <= MAX_FACTORIAL_ARG.
inline int prime_count(int n) {
    return n <= PRIME_SIEVE_LIMIT ? g_pi_table[n] : kPrimeCount;
}

// Exponent vector of n! (prime_count(n) entries) from this thread's cache,
// built on first use; 2 <= n <= MAX_FACTORIAL_ARG is the caller's to check.
const int32_t *factorial_cache_entry(int n);

// This thread's table of kCacheSlots entry pointers, or null before first use.
// A raw pointer, so nothing runs at thread exit.  Initial-exec TLS: one load
// instead of a __tls_get_addr call on every access; the two pointers fit the
// static TLS reserve that dlopen of the library uses.
[[gnu::tls_model("initial-exec")]] extern thread_local int32_t **factorial_cache;

// Writes the factorial-limit line for n on stderr and aborts.
[[noreturn]] void factorial_beyond_limit(int n);

// What pfrac_mul_factorial(f, n) reads from the cache, for evaluators that add
// the vectors themselves: null for n < 2 (an empty vector), the same stop for
// n > MAX_FACTORIAL_ARG, and an entry built on first use exactly as there, so
// that a sequence of lookups builds the same entries in the same order.
inline const int32_t *factorial_exps(int n) {
    if (n < 2) return nullptr;
    if (n > MAX_FACTORIAL_ARG) [[unlikely]]
        factorial_beyond_limit(n);
    if (int32_t **table = factorial_cache) [[likely]]
        if (const int32_t *entry = table[n]) [[likely]]
            return entry;
    return factorial_cache_entry(n);
}

// Adds (sign +1) or subtracts (-1) the vector of n! into exps, which has room for
// prime_count(n) entries; returns that count (0 for n < 2).  The lookup is
// factorial_exps(n): the same stop, the same entries in the same order.
inline int add_factorial_exps(int32_t *exps, int n, int sign) {
    const int32_t *v = factorial_exps(n);
    if (!v) return 0;
    const int len = prime_count(n);
    if (sign > 0)
        for (int i = 0; i < len; ++i) exps[i] += v[i];
    else
        for (int i = 0; i < len; ++i) exps[i] -= v[i];
    return len;
}

// x = v, storing a word that fits FLINT's small form in place.
inline void bigint_set_word(bigint *x, uint64_t v) {
    if (!COEFF_IS_MPZ(*x) && v <= static_cast<uint64_t>(COEFF_MAX))
        *x = static_cast<fmpz>(v);
    else
        fmpz_set_ui(x, v);
}

// p^e in *w when it fits a word (e >= 0).
inline bool word_power(uint64_t p, int e, uint64_t *w) {
    uint64_t r = 1, b = p;
    for (;;) {
        if ((e & 1) && __builtin_mul_overflow(r, b, &r)) return false;
        e >>= 1;
        if (e == 0) break;
        // b^2 divides what is still to come, so its overflow is the result's.
        if (__builtin_mul_overflow(b, b, &b)) return false;
    }
    *w = r;
    return true;
}

// A product of prime powers, held in one word for as long as it fits and only
// then carried into a big integer, for the short products of small symbols
// (long ones are better served by the pfrac conversions' limb buffer).
class WordPowerProduct {
  public:
    explicit WordPowerProduct(bigint *x) : x_(x) {}

    // Takes p^e (e >= 1) into the product.
    void take(uint64_t p, int e) {
        uint64_t w;
        if (!word_power(p, e, &w)) {
            carry();
            bigint_mul_prime_pow(x_, p, e);
            return;
        }
        const unsigned __int128 product = static_cast<unsigned __int128>(acc_) * w;
        if (product >> 64) {
            carry();
            acc_ = w;
        } else {
            acc_ = static_cast<uint64_t>(product);
        }
    }

    // Whether the product so far is the word word().
    bool in_word() const { return !carried_; }
    uint64_t word() const { return acc_; }

    // Sets x to the product.
    void finish() {
        if (!carried_)
            bigint_set_word(x_, acc_);
        else if (acc_ > 1)
            fmpz_mul_ui(x_, x_, acc_);
    }

  private:
    void carry() {
        if (!carried_)
            bigint_set_word(x_, acc_);
        else if (acc_ > 1)
            fmpz_mul_ui(x_, x_, acc_);
        carried_ = true;
        acc_ = 1;
    }

    bigint *x_;
    uint64_t acc_ = 1;
    bool carried_ = false;
};

// hi:lo / d for hi < d, so that the quotient fits a word.
inline uint64_t div_words(uint64_t hi, uint64_t lo, uint64_t d) {
#if defined(__x86_64__)
    uint64_t q, r;
    __asm__("divq %4" : "=a"(q), "=d"(r) : "a"(lo), "d"(hi), "rm"(d));
    return q;
#else
    return static_cast<uint64_t>(((static_cast<unsigned __int128>(hi) << 64) | lo) / d);
#endif
}

// sum = |even - odd| for two-word sums, and its sign (+1 for zero), as
// bigint_sub_signed gives it for the same values.
inline int32_t set_signed_difference(bigint *sum, unsigned __int128 even, unsigned __int128 odd) {
    const bool negative = odd > even;
    const unsigned __int128 d = negative ? odd - even : even - odd;
    const uint64_t hi = static_cast<uint64_t>(d >> 64), lo = static_cast<uint64_t>(d);
    if (hi == 0)
        bigint_set_word(sum, lo);
    else
        fmpz_set_uiui(sum, hi, lo);
    return negative ? -1 : 1;
}

// Fractions with at most this many primes convert through WordPowerProduct.
constexpr int kWordPathPrimes = 64;

// What pfrac_to_sqrt_rational_ws(f) followed by pfrac_bigint_mul_prime_pow_array
// (den, lcm, n_lcm) gives, on a record whose four big integers start at 1: the
// same integers, formed in words, for n_f, n_lcm <= kWordPathPrimes.
inline void sqrt_rational_words(const int32_t *f, int n_f, const int32_t *lcm, int n_lcm,
                                ondrel_exact *out) {
    WordPowerProduct num(&out->num), den(&out->den), root_num(&out->root_num),
        root_den(&out->root_den);
    const int n = n_f > n_lcm ? n_f : n_lcm;
    for (int i = 0; i < n; ++i) {
        const int e = i < n_f ? f[i] : 0;
        int down = i < n_lcm ? lcm[i] : 0;
        if (e == 0 && down <= 0) continue;
        const uint64_t p = static_cast<uint64_t>(g_primes[i]);
        const int half = (e > 0 ? e : -e) / 2;
        if (e > 0) {
            if (half >= 1) num.take(p, half);
            if (e & 1) root_num.take(p, 1);
        } else if (e < 0) {
            down += half;
            if (e & 1) root_den.take(p, 1);
        }
        if (down > 0) den.take(p, down);
    }
    num.finish();
    den.finish();
    root_num.finish();
    root_den.finish();
}

}  // namespace ondrel
