// The factorial exponent vectors as the evaluators read them: this thread's cache,
// the process-wide shared table, and the lookups that build an entry on first use.
// Part of internal.hpp, which includes it.
#pragma once

#include <atomic>
#include <cstdint>

#include <ondrel.h>

namespace ondrel {

// Exponent vector of n! (prime_count(n) entries) from this thread's cache,
// built on first use; 2 <= n <= MAX_FACTORIAL_ARG is the caller's to check.
const int32_t *factorial_cache_entry(int n);

// This thread's table of kCacheSlots entry pointers, or null before first use.
// A raw pointer, so nothing runs at thread exit.  Initial-exec TLS: one load
// instead of a __tls_get_addr call on every access; the two pointers fit the
// static TLS reserve that dlopen of the library uses.
[[gnu::tls_model("initial-exec")]] extern constinit thread_local int32_t **factorial_cache;

// Every entry 2! .. n! of this thread's cache is built for n up to this (1 while
// none is): an evaluation whose factorials all lie below it builds nothing, so
// the order of its lookups cannot show.
[[gnu::tls_model("initial-exec")]] extern constinit thread_local int factorial_cache_complete;

// The slots 0 .. factorial_cache_cleared - 1 of this thread's table hold an entry
// or null; the rest are not yet cleared (0 while there is no table).  The table
// is cleared as far as lookups reach, not at once: on a new thread the memory of
// a freed one would otherwise be cleared whole (160 KiB) on the first call.  A
// lookup below it reads the slot; any other takes the out-of-line path, which
// checks the limit first, then clears as far as it needs.
[[gnu::tls_model("initial-exec")]] extern constinit thread_local int factorial_cache_cleared;

// One generation of the process-wide table of ondrel_factorial_cache_share:
// the exponent vectors of 2! .. top!, immutable once published.  Every exponent
// of a factorial in the table is non-negative and at most 20013 (that of 2 in
// 20020!), so 16 unsigned bits hold it.  A larger share builds a new generation
// that points to the entries of the one it extends and adds the rest; readers
// may still hold the older one, so generations are kept, linked through older,
// until ondrel_factorial_cache_unshare.
//
// Each entry is followed by zeros up to shared_factorial_span(prime_count(n))
// exponents, so that adding an entry is a whole number of vector steps, without
// the scalar tail that a vector of any length needs; the zeros add nothing.
struct SharedFactorials {
    int top;                             // entries 2 .. top are present
    const uint16_t *entry[kCacheSlots];  // entry[n]: the prime_count(n) exponents of n!
    uint16_t *block;                     // the entries this generation added, in one block
    const SharedFactorials *older;       // the generation it extends, or null
};

// The exponents stored for n!: prime_count(n) rounded up to a multiple of 8 (one
// 16-byte step of 16-bit exponents), but never beyond the prime table, whose
// length every exponent vector has.
constexpr int shared_factorial_span(int len) {
    const int padded = (len + 7) & ~7;
    return padded < kPrimeCount ? padded : kPrimeCount;
}

// The newest generation, or null while nothing is shared.  Published with a
// release store after the generation is complete; read with acquire loads, so a
// reader that sees a generation sees all of its entries.
extern std::atomic<const SharedFactorials *> shared_factorials;


// Every factorial up to this is at hand for this thread without building an
// entry: the complete part of its own cache or the shared table, whichever
// reaches further.
ONDREL_ALWAYS_INLINE int factorials_ready() {
    const int own = factorial_cache_complete;
    const SharedFactorials *t = shared_factorials.load(std::memory_order_acquire);
    return t && t->top > own ? t->top : own;
}

// Whether a lookup of a factorial up to n! might still build an entry: the
// thread's own cache is asked first, so that a thread that never shares reads
// nothing more than it always has.
ONDREL_ALWAYS_INLINE bool factorials_missing(int64_t n) {
    if (n <= factorial_cache_complete) return false;
    const SharedFactorials *t = shared_factorials.load(std::memory_order_acquire);
    return !t || n > t->top;
}

// Reserves the term fractions of a sum of count terms of which the evaluator
// uses the first `used`: all count of them while nothing is shared (the
// reservation the workspace has always made, whose allocations callers can
// count), and only the used ones while a shared table is published, which is
// for callers who run large symbols on many threads and would otherwise hold
// thousands of unused 9052-byte vectors per thread.
inline void reserve_terms(ondrel_scratch *s, int64_t count, int32_t used) {
    if (shared_factorials.load(std::memory_order_relaxed) && count > used) count = used;
    ondrel_scratch_terms_reserve(s, static_cast<int32_t>(count));
}

// Writes the factorial-limit line for n on stderr and aborts.
[[noreturn]] void factorial_beyond_limit(int n);

// Builds the entry of n! in this thread's cache unless the shared table holds
// it; 2 <= n <= MAX_FACTORIAL_ARG.  The out-of-line part of factorial_reach, and
// never inlined: it runs only while the cache is being built, and link-time
// inlining into the evaluators' loops would only enlarge them (and spend the
// inlining budget that their hot calls need).
[[gnu::noinline]] void factorial_cache_reach(int n);

// What a lookup of n! does before it reads the vector, for evaluators that read
// their exponents elsewhere (the lanes' tables) or later: nothing for n < 2, the
// stop for n > MAX_FACTORIAL_ARG, and the entry built on first use exactly as
// add_factorial_exps builds it (none for a factorial the shared table holds),
// so that a sequence of these builds the same entries in the same order.
ONDREL_ALWAYS_INLINE void factorial_reach(int n) {
    if (n < 2) return;
    if (n < factorial_cache_cleared) [[likely]] {
        if (factorial_cache[n]) [[likely]]
            return;
    } else if (n > MAX_FACTORIAL_ARG) [[unlikely]] {
        factorial_beyond_limit(n);
    }
    factorial_cache_reach(n);
}

// Adds (sign +1) or subtracts (-1) the vector of n! into exps, which has room for
// the whole prime table (as every exponent vector of the library has); returns
// prime_count(n) (0 for n < 2), the length beyond which exps is unchanged.  The
// limit is checked before any table is read.  The vector comes from this
// thread's cache when it holds it (the path, and its cost, of a thread that
// never shares), else from the shared table when that reaches n, else from an
// entry built in this thread's cache now; so a thread that never shares builds
// the same entries in the same order as ever, and one that shares builds only
// those beyond the shared table.  A shared entry is added over its padded span.
// Always inlined: left to itself the inliner weighs the two paths together and
// may call it instead, which costs a thread that never shares a call per lookup.
ONDREL_ALWAYS_INLINE int add_factorial_exps(int32_t *exps, int n, int sign) {
    if (n < 2) return 0;
    const int32_t *v = nullptr;
    if (n < factorial_cache_cleared) [[likely]]
        v = factorial_cache[n];
    else if (n > MAX_FACTORIAL_ARG) [[unlikely]]
        factorial_beyond_limit(n);
    const int len = prime_count(n);
    if (!v) {
        const SharedFactorials *t = shared_factorials.load(std::memory_order_acquire);
        if (t && n <= t->top) {
            const uint16_t *w = t->entry[n];
            const int span = shared_factorial_span(len);
            if (sign > 0)
                for (int i = 0; i < span; ++i) exps[i] += w[i];
            else
                for (int i = 0; i < span; ++i) exps[i] -= w[i];
            return len;
        }
        v = factorial_cache_entry(n);
    }
    if (sign > 0)
        for (int i = 0; i < len; ++i) exps[i] += v[i];
    else
        for (int i = 0; i < len; ++i) exps[i] -= v[i];
    return len;
}

// pfrac_mul_factorial and pfrac_div_factorial, inline.
inline void mul_factorial(pfrac *f, int n) {
    const int len = add_factorial_exps(f->exps, n, +1);
    if (len > f->used) f->used = len;
}
inline void div_factorial(pfrac *f, int n) {
    const int len = add_factorial_exps(f->exps, n, -1);
    if (len > f->used) f->used = len;
}

// Clears f's used part: the next vectors are added into zeros.
inline void clear_used(pfrac *f) {
    for (int i = 0; i < f->used; ++i) f->exps[i] = 0;
    f->used = 0;
}

}  // namespace ondrel
