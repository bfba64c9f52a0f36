// The exponent vectors of single integers up to MAX_FACTORIAL_ARG + 1, from a table
// of smallest prime factors: what the ratio of two consecutive terms of a sum of
// factorial quotients changes in their exponents.
#pragma once

#include <cstdint>

#include "internal.hpp"

namespace ondrel {

// The smallest prime factor of every n <= MAX_FACTORIAL_ARG + 1, and the index of
// each prime in the prime table.
struct IntegerFactors {
    uint16_t smallest[MAX_FACTORIAL_ARG + 2];
    uint16_t index[MAX_FACTORIAL_ARG + 2];  // of the prime p, at p
};

constexpr IntegerFactors integer_factors() {
    IntegerFactors t{};
    int found = 0;
    for (int n = 2; n <= MAX_FACTORIAL_ARG + 1; ++n) {
        if (t.smallest[n] != 0) continue;
        t.index[n] = static_cast<uint16_t>(found++);
        for (int m = n; m <= MAX_FACTORIAL_ARG + 1; m += n)
            if (t.smallest[m] == 0) t.smallest[m] = static_cast<uint16_t>(n);
    }
    return t;
}

inline constexpr IntegerFactors kIntegerFactors = integer_factors();
static_assert(kIntegerFactors.smallest[91] == 7 && kIntegerFactors.index[53] == 15 &&
              kIntegerFactors.index[PRIME_SIEVE_LIMIT] == kPrimeCount - 1);

// Prime factors, counted with multiplicity, of an integer up to 20021 (2^14 = 16384).
constexpr int kMaxPrimeFactors = 14;

// Adds sign times the exponents of n (1 <= n <= MAX_FACTORIAL_ARG + 1) into e, and
// appends the index of each prime factor (with multiplicity) to touched.
ONDREL_ALWAYS_INLINE void add_integer_exps(int32_t *e, int64_t n, int sign, int *touched,
                                           int *count) {
    int m = static_cast<int>(n);
    while (m > 1) {
        const int p = kIntegerFactors.smallest[m];
        const int i = kIntegerFactors.index[p];
        e[i] += sign;
        touched[(*count)++] = i;
        m /= p;
    }
}

}  // namespace ondrel
