// The exponent vectors of single integers up to MAX_FACTORIAL_ARG + 1, from a table
// of smallest prime factors: what the ratio of two consecutive terms of a sum of
// factorial quotients changes in their exponents.
#pragma once

#include <cstdint>

#include "internal.hpp"

namespace ondrel {

// The smallest prime factor of every 2 <= n <= MAX_FACTORIAL_ARG + 1, as its index
// in g_primes, and n divided by it: the factorisation of n in a few table steps.
struct IntegerFactors {
    uint16_t prime[MAX_FACTORIAL_ARG + 2];
    uint16_t rest[MAX_FACTORIAL_ARG + 2];
};

constexpr IntegerFactors integer_factors() {
    constexpr int top = MAX_FACTORIAL_ARG + 1;
    IntegerFactors t{};
    int index = 0;
    for (int n = 2; n <= top; ++n) {
        if (t.rest[n] != 0) continue;  // composite, set by its smallest prime
        t.prime[n] = static_cast<uint16_t>(index);
        t.rest[n] = 1;
        for (int m = n * n; m <= top; m += n)
            if (t.rest[m] == 0) {
                t.prime[m] = static_cast<uint16_t>(index);
                t.rest[m] = static_cast<uint16_t>(m / n);
            }
        ++index;
    }
    return t;
}

inline constexpr IntegerFactors kIntegerFactors = integer_factors();
static_assert(kIntegerFactors.prime[PRIME_SIEVE_LIMIT] == kPrimeCount - 1);
static_assert(kIntegerFactors.prime[MAX_FACTORIAL_ARG] == 0 && kIntegerFactors.rest[12] == 6);
static_assert(kIntegerFactors.prime[91] == 3 && kIntegerFactors.rest[91] == 13);

// Prime factors, counted with multiplicity, of an integer up to 20021 (2^14 = 16384).
constexpr int kMaxPrimeFactors = 14;

// Adds sign times the exponents of n (1 <= n <= MAX_FACTORIAL_ARG + 1) into e, and
// appends the index of each prime factor (with multiplicity) to touched.
ONDREL_ALWAYS_INLINE void add_integer_exps(int32_t *e, int64_t n, int sign, int *touched,
                                           int *count) {
    for (int m = static_cast<int>(n); m > 1; m = kIntegerFactors.rest[m]) {
        const int i = kIntegerFactors.prime[m];
        e[i] += sign;
        touched[(*count)++] = i;
    }
}

}  // namespace ondrel
