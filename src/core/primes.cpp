// The prime tables (read-only data produced by a constexpr sieve), Legendre's
// formula, and the per-thread cache of factorial exponent vectors.
#include "internal.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>

namespace ondrel {

struct PrimeList {
    int32_t v[kPrimeCount];
};
struct PrimeCounts {
    int16_t v[PRIME_SIEVE_LIMIT + 1];
};

namespace {

struct Sieve {
    PrimeList primes{};
    PrimeCounts counts{};
};

constexpr Sieve sieve() {
    Sieve s{};
    bool composite[PRIME_SIEVE_LIMIT + 1]{};
    int found = 0;
    for (int n = 0; n <= PRIME_SIEVE_LIMIT; ++n) {
        if (n >= 2 && !composite[n]) {
            s.primes.v[found++] = n;
            for (int m = n * n; m <= PRIME_SIEVE_LIMIT; m += n) composite[m] = true;
        }
        s.counts.v[n] = static_cast<int16_t>(found);
    }
    return s;
}

constexpr Sieve kSieve = sieve();
static_assert(kSieve.counts.v[PRIME_SIEVE_LIMIT] == kPrimeCount);
static_assert(kSieve.primes.v[kPrimeCount - 1] == PRIME_SIEVE_LIMIT);
// The next prime, 20021, is the first integer that does not factor over the table.
static_assert(MAX_FACTORIAL_ARG == 20020);

}  // namespace
}  // namespace ondrel

// The exported tables are the sieve's arrays, emitted as constant data under the
// C names the header declares: nothing runs at load.
extern "C" {
__attribute__((visibility("default"))) extern const ondrel::PrimeList ondrel_prime_list
    __asm__("g_primes");
__attribute__((visibility("default"))) extern const ondrel::PrimeCounts ondrel_prime_counts
    __asm__("g_pi_table");
const ondrel::PrimeList ondrel_prime_list = ondrel::kSieve.primes;
const ondrel::PrimeCounts ondrel_prime_counts = ondrel::kSieve.counts;
const int32_t g_nprimes = ondrel::kPrimeCount;
}

[[gnu::tls_model("initial-exec")]] constinit thread_local int32_t **ondrel::factorial_cache = nullptr;
[[gnu::tls_model("initial-exec")]] constinit thread_local int ondrel::factorial_cache_complete = 1;
[[gnu::tls_model("initial-exec")]] constinit thread_local int ondrel::factorial_cache_cleared = 0;

void ondrel::factorial_beyond_limit(int n) {
    std::fprintf(stderr,
                 "libondrel: factorial argument %d exceeds MAX_FACTORIAL_ARG=%d (angular momenta "
                 "too large for prime table)\n",
                 n, MAX_FACTORIAL_ARG);
    ondrel::fatal("aborting");
}

namespace {

using ondrel::factorial_cache;

using ondrel::factorial_cache_cleared;

// This thread's table, created on first use, with its slots up to n cleared.  The
// table is the same allocation as ever (xcalloc's size, place in the sequence and
// failure line), its memory cleared in steps that at least double the cleared part.
int32_t **cache_table(int n) {
    if (!factorial_cache)
        factorial_cache = static_cast<int32_t **>(
            ondrel::xcalloc_uncleared(ondrel::kCacheSlots, sizeof(int32_t *)));
    if (n >= factorial_cache_cleared) {
        int to = std::max({n + 1, 2 * factorial_cache_cleared, 64});
        if (to > ondrel::kCacheSlots) to = ondrel::kCacheSlots;
        std::memset(factorial_cache + factorial_cache_cleared, 0,
                    sizeof(int32_t *) * static_cast<size_t>(to - factorial_cache_cleared));
        factorial_cache_cleared = to;
    }
    return factorial_cache;
}

int32_t *build_entry(int32_t **table, int n) {
    const int len = ondrel::prime_count(n);
    auto *entry = static_cast<int32_t *>(xmalloc(sizeof(int32_t) * static_cast<size_t>(len)));
    for (int i = 0; i < len; ++i) entry[i] = legendre_valuation(n, i);
    table[n] = entry;
    int &complete = ondrel::factorial_cache_complete;
    while (complete + 1 < factorial_cache_cleared && table[complete + 1]) ++complete;
    return entry;
}

}  // namespace

const int32_t *ondrel::factorial_cache_entry(int n) {
    int32_t **table = cache_table(n);
    int32_t *entry = table[n];
    return entry ? entry : build_entry(table, n);
}

namespace {

// The shared entry of n!, or null when nothing is shared or the table stops
// below n.
const uint16_t *shared_entry(int n) {
    const ondrel::SharedFactorials *t =
        ondrel::shared_factorials.load(std::memory_order_acquire);
    return t && n <= t->top ? t->entry[n] : nullptr;
}

}  // namespace

void ondrel::factorial_cache_reach(int n) {
    if (!shared_entry(n)) factorial_cache_entry(n);
}

int legendre_valuation(int n, int i) {
    const int p = g_primes[i];
    if (p > n) return 0;
    // The power stops once it exceeds n / p, so it never grows beyond n.
    const int limit = n / p;
    int exponent = 0;
    for (int power = p;; power *= p) {
        exponent += n / power;
        if (power > limit) break;
    }
    return exponent;
}

int ondrel_max_factorial_arg(void) { return MAX_FACTORIAL_ARG; }

void ondrel_factorial_cache_fill(int n) {
    if (n < 1 || n > MAX_FACTORIAL_ARG) n = MAX_FACTORIAL_ARG;
    int32_t **table = cache_table(n);
    for (int m = 2; m <= n; ++m)
        if (!table[m]) build_entry(table, m);
}

void ondrel_factorial_cache_release(void) {
    if (!factorial_cache) return;
    for (int n = 0; n < factorial_cache_cleared; ++n) std::free(factorial_cache[n]);
    std::free(factorial_cache);
    factorial_cache = nullptr;
    factorial_cache_cleared = 0;
    ondrel::factorial_cache_complete = 1;
}
