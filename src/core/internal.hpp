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

// xcalloc as the countdown and its failure line see it (the same allocation),
// without the clearing: for memory that its owner clears as far as it uses it.
void *xcalloc_uncleared(size_t count, size_t size);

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
    // The floating-point members of the fast path, grown to the longest series
    // this thread has run.
    void *slots;
    int64_t slots_cap;
    int isa;  // 0 not yet asked, 1 plain double arithmetic, 2 with fused multiply-add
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
    std::free(s->slots);
    std::free(s);
}

// This thread's series state, created on first use and freed with the workspace.
SeriesState *series_state_acquire();

// An evaluator's record for a zero result: ondrel_exact_reset, marked zero.  Big
// integers in FLINT's small form are zeroed by plain stores (the usual case on
// the zero path); only a record that may hold a big one goes through the reset.
// One test for the five: a small non-negative value has its top two bits clear,
// and a big one (a tagged pointer) does not, nor does a negative value, which
// merely takes the reset.
ONDREL_ALWAYS_INLINE void exact_set_zero(ondrel_exact *out) {
    const uint64_t any = static_cast<uint64_t>(out->sum | out->num | out->den | out->root_num |
                                               out->root_den);
    if (any >> (FLINT_BITS - 2)) [[unlikely]] {
        ondrel_exact_reset(out);
    } else {
        out->sum = 0;
        out->num = 0;
        out->den = 0;
        out->root_num = 0;
        out->root_den = 0;
        out->sum_sign = 1;
        out->phase = 1;
    }
    out->is_zero = 1;
}

// This thread's workspace, or null before its first evaluation and after
// ondrel_scratch_release.  A raw pointer: nothing runs at thread exit.
// Initial-exec TLS: one load instead of a __tls_get_addr call on every access;
// the two pointers fit the static TLS reserve that dlopen of the library uses.
[[gnu::tls_model("initial-exec")]] extern constinit thread_local ondrel_scratch *thread_scratch;

// Whether every exponent vector of this thread's workspace (prefactor, aux, the
// four lcm vectors and the term fractions) is cleared.  The vectors are allocated
// uncleared (the same allocations, sizes and failure lines as ever) and cleared
// together on their first use: the lanes of small and medium symbols never use
// them, and a new thread would otherwise clear 54 KiB and more on its first call.
[[gnu::tls_model("initial-exec")]] extern constinit thread_local bool workspace_vectors_cleared;

// Clears every vector of s and sets workspace_vectors_cleared.
void workspace_clear_vectors(ondrel_scratch *s);

// The workspace with its vectors usable: what ondrel_scratch_acquire gives.
ONDREL_ALWAYS_INLINE void workspace_vectors_ready(ondrel_scratch *s) {
    if (!workspace_vectors_cleared) [[unlikely]]
        workspace_clear_vectors(s);
}

// This thread's workspace, created on first use, whose exponent vectors may not be
// cleared yet: for evaluators that use only its big integers and record until
// they call workspace_vectors_ready.  Everything else (every exported path, every
// other evaluator) takes ondrel_scratch_acquire, which clears them.
ondrel_scratch *scratch_create();
ONDREL_ALWAYS_INLINE ondrel_scratch *scratch_acquire_uncleared() {
    ondrel_scratch *s = thread_scratch;
    return s ? s : scratch_create();
}

// The workspace's big integers (ondrel_scratch::big) by their use.  Slots 0 to 3
// are free for a caller's own scratch; every evaluator below uses only its own
// slots, so one evaluation never reads what another left.
enum ScratchBig : int {
    // An alternating Racah sum (3j, 6j, d(pi/2), the lanes' big-integer stage): its
    // even and odd terms' partial sums and the current term.
    kSumEven = 4,
    kSumOdd = 5,
    kSumTerm = 6,
    // The Gaunt coefficient: the sums of its two 3j symbols, (l l l; 0 0 0) and
    // (l l l; m m m), and the integers of their alternating sums.
    kGauntSumZero = 4,
    kGauntSumM = 5,
    kGauntEven = 6,
    kGauntOdd = 7,
    kGauntTerm = 8,
    // The 9j: the x-term sum's positive and negative parts and its two products, the
    // common scale of the x-terms, and the integers of its 6j sums.
    kNinejXTerm1 = 6,
    kNinejXTerm0 = 7,
    kNinejScale = 8,
    kNinejXPos = 9,
    kNinejXNeg = 10,
    kNinejEven = 11,
    kNinejOdd = 12,
    kNinejTerm = 13,
};
ONDREL_ALWAYS_INLINE bigint *scratch_big(ondrel_scratch *s, ScratchBig slot) {
    return &s->big[slot];
}

// For an entry point whose arguments break a selection rule: the workspace's
// record marked zero exactly as the evaluator marks it, and true; false, with
// nothing done, while the thread has no workspace (the entry's full path then
// creates it, in its usual order).  Lets the entry answer without its frame.
ONDREL_ALWAYS_INLINE bool zero_in_workspace() {
    ondrel_scratch *s = thread_scratch;
    if (!s) [[unlikely]]
        return false;
    exact_set_zero(&s->exact);
    return true;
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
