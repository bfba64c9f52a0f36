// What the arithmetic core shares internally; never installed.
#pragma once

#include <ondrel.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory_resource>

namespace ondrel {

// For the small helpers of the evaluators' inner loops, which the inliner of a
// large evaluator would otherwise leave as calls.
#define ONDREL_ALWAYS_INLINE [[gnu::always_inline]] inline

constexpr int kPrimeCount = 2263;         // primes up to PRIME_SIEVE_LIMIT
constexpr int kCacheSlots = MAX_FACTORIAL_ARG + 1;

// Writes "libondrel: <message>" on stderr and aborts.
[[noreturn]] void fatal(const char *message);

// pi(n), the number of tabulated primes <= n, for 0 <= n <= MAX_FACTORIAL_ARG.
inline int prime_count(int n) {
    return n <= PRIME_SIEVE_LIMIT ? g_pi_table[n] : kPrimeCount;
}


// Working memory that lives only during one evaluation and is not one of the
// library's counted allocations (the failure countdown does not see it): the
// system heap, with the library's out-of-memory line and abort on failure, so
// that no std::bad_alloc can leave the library.  A local object per evaluation.
class UncountedHeap final : public std::pmr::memory_resource {
  private:
    void *do_allocate(size_t bytes, size_t alignment) override;
    void do_deallocate(void *p, size_t bytes, size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource &other) const noexcept override {
        return this == &other;
    }
};

// The working values of the series evaluators: the integers of two recurrence
// walks, temporaries, the record of the current member and the exponents of a
// square-root factor.  Zero-filled memory holds valid zeros for every big
// integer and an empty record.
struct SeriesState {
    fmpz walk[2][3];
    fmpz tmp[3];
    ondrel_exact rec;
    pfrac f;
};

inline SeriesState *series_state_create() {
    auto *s = static_cast<SeriesState *>(xcalloc(1, sizeof(SeriesState)));
    pfrac_init(&s->f);
    ondrel_exact_init(&s->rec);
    return s;
}

inline void series_state_destroy(SeriesState *s) {
    for (auto &w : s->walk)
        for (fmpz &x : w) fmpz_clear(&x);
    for (fmpz &x : s->tmp) fmpz_clear(&x);
    s->rec.is_zero = 0;  // so that every big integer of the record is released
    ondrel_exact_free(&s->rec);
    pfrac_free(&s->f);
    std::free(s);
}

// This thread's series state, created on first use and freed with the workspace.
SeriesState *series_state_acquire();

// An evaluator's record for a zero result: ondrel_exact_reset, marked zero.
inline void exact_set_zero(ondrel_exact *out) {
    ondrel_exact_reset(out);
    out->is_zero = 1;
}

// An evaluator's record for a nonzero result, all of whose big integers it then
// sets: the other fields as ondrel_exact_reset leaves them, and big integers
// left as they are instead of zeroed (a big one keeps its storage for the next
// value rather than returning it to FLINT's pool and taking it back).
inline void exact_begin(ondrel_exact *out) {
    out->sum_sign = 1;
    out->phase = 1;
    out->is_zero = 0;
}

}  // namespace ondrel

// The hot-path helpers of the evaluators, by what each is for: reading the
// factorial vectors, products of prime powers, the alternating sum, and the
// lanes of small and medium symbols.
#include "factorial_lookup.hpp"
#include "word_products.hpp"
#include "alternating_sum.hpp"
#include "lanes.hpp"
