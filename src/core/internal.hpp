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

}  // namespace ondrel
