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

// Exponent vector of n! (prime_count(n) entries) from this thread's cache,
// built on first use; 2 <= n <= MAX_FACTORIAL_ARG is the caller's to check.
const int32_t *factorial_cache_entry(int n);

// This thread's table of kCacheSlots entry pointers, or null before first use.
// A raw pointer, so nothing runs at thread exit.  Initial-exec TLS: one load
// instead of a __tls_get_addr call on every access; the two pointers fit the
// static TLS reserve that dlopen of the library uses.
[[gnu::tls_model("initial-exec")]] extern thread_local int32_t **factorial_cache;

// Every entry 2! .. n! of this thread's cache is built for n up to this (1 while
// none is): an evaluation whose factorials all lie below it builds nothing, so
// the order of its lookups cannot show.
[[gnu::tls_model("initial-exec")]] extern thread_local int factorial_cache_complete;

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

// Writes the factorial-limit line for n on stderr and aborts.
[[noreturn]] void factorial_beyond_limit(int n);

// Builds the entry of n! in this thread's cache unless the shared table holds
// it; 2 <= n <= MAX_FACTORIAL_ARG.  The out-of-line part of factorial_reach.
void factorial_cache_reach(int n);

// What a lookup of n! does before it reads the vector, for evaluators that read
// their exponents elsewhere (the lanes' tables) or later: nothing for n < 2, the
// stop for n > MAX_FACTORIAL_ARG, and the entry built on first use exactly as
// add_factorial_exps builds it (none for a factorial the shared table holds),
// so that a sequence of these builds the same entries in the same order.
ONDREL_ALWAYS_INLINE void factorial_reach(int n) {
    if (n < 2) return;
    if (n > MAX_FACTORIAL_ARG) [[unlikely]]
        factorial_beyond_limit(n);
    if (int32_t **table = factorial_cache) [[likely]]
        if (table[n]) [[likely]]
            return;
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
    if (n > MAX_FACTORIAL_ARG) [[unlikely]]
        factorial_beyond_limit(n);
    const int32_t *v = nullptr;
    if (int32_t **table = factorial_cache) [[likely]]
        v = table[n];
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

// pfrac_mul_factorial and pfrac_div_factorial, inline.
inline void mul_factorial(pfrac *f, int n) {
    const int len = add_factorial_exps(f->exps, n, +1);
    if (len > f->used) f->used = len;
}
inline void div_factorial(pfrac *f, int n) {
    const int len = add_factorial_exps(f->exps, n, -1);
    if (len > f->used) f->used = len;
}

// x = v, storing a word that fits FLINT's small form in place.
ONDREL_ALWAYS_INLINE void bigint_set_word(bigint *x, uint64_t v) {
    if (!COEFF_IS_MPZ(*x) && v <= static_cast<uint64_t>(COEFF_MAX))
        *x = static_cast<fmpz>(v);
    else
        fmpz_set_ui(x, v);
}

// p^e in *w when it fits a word (e >= 0).
ONDREL_ALWAYS_INLINE bool word_power(uint64_t p, int e, uint64_t *w) {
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
    [[gnu::always_inline]] explicit WordPowerProduct(bigint *x) : x_(x) {}

    // Takes p^e (e >= 1) into the product.
    [[gnu::always_inline]] void take(uint64_t p, int e) {
        uint64_t w;
        if (word_power(p, e, &w))
            take_word(w);
        else
            take_big(p, e);
    }

    // Takes p^e when it does not fit a word.
    void take_big(uint64_t p, int e) {
        carry();
        bigint_mul_prime_pow(x_, p, e);
    }

    // Takes the word w.
    [[gnu::always_inline]] void take_word(uint64_t w) {
        const unsigned __int128 product = static_cast<unsigned __int128>(acc_) * w;
        if (product >> 64) {
            carry();
            acc_ = w;
        } else {
            acc_ = static_cast<uint64_t>(product);
        }
    }

    // Whether the product so far is the word word().
    [[gnu::always_inline]] bool in_word() const { return !carried_; }
    [[gnu::always_inline]] uint64_t word() const { return acc_; }

    // Sets x to the product.
    [[gnu::always_inline]] void finish() {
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
ONDREL_ALWAYS_INLINE uint64_t div_words(uint64_t hi, uint64_t lo, uint64_t d) {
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

// Fractions with at most this many primes convert through WordPowerProduct;
// longer ones through the pfrac conversions, whose limb buffer is faster there.
constexpr int kWordPathPrimes = 16;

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

// A non-negative integer in at most kCap limbs on the stack, for the terms and
// sums of medium symbols: the mpn operations without FLINT's conversions
// between its small and big forms on every step.
struct StackLimbs {
    static constexpr mp_size_t kCap = 96;
    mp_limb_t d[kCap];
    mp_size_t n = 0;  // no leading zero limb

    void set(unsigned __int128 v) {
        d[0] = static_cast<uint64_t>(v);
        d[1] = static_cast<uint64_t>(v >> 64);
        n = d[1] ? 2 : d[0] ? 1 : 0;
    }
    // A positive GMP integer of fewer than kCap limbs.
    void load(const __mpz_struct *z) {
        n = z->_mp_size;
        for (mp_size_t i = 0; i < n; ++i) d[i] = z->_mp_d[i];
    }
    void copy(const StackLimbs &x) {
        n = x.n;
        for (mp_size_t i = 0; i < n; ++i) d[i] = x.d[i];
    }
    // this *= w; false (and nothing changed) when the product might not fit.
    bool mul_word(uint64_t w) {
        if (n >= kCap) return false;
        const mp_limb_t carry = mpn_mul_1(d, d, n, w);
        if (carry) d[n++] = carry;
        return true;
    }
    // this += x; false (and nothing changed) when the sum might not fit.
    bool add(const StackLimbs &x) {
        if (x.n >= kCap || n >= kCap) return false;
        if (n < x.n) {
            for (mp_size_t i = n; i < x.n; ++i) d[i] = 0;
            n = x.n;
        }
        if (x.n == 0) return true;
        const mp_limb_t carry = mpn_add(d, d, n, x.d, x.n);
        if (carry) d[n++] = carry;
        return true;
    }
    // this = this * up / down exactly; false (and nothing changed) when the
    // product might not fit.
    bool mul_div(uint64_t up, uint64_t down) {
        if (n == 0) return true;
        if (n >= kCap) return false;
        const mp_limb_t carry = mpn_mul_1(d, d, n, up);
        if (carry) d[n++] = carry;
        mpn_divexact_1(d, d, n, down);
        while (n > 0 && d[n - 1] == 0) --n;
        return true;
    }
    void get(bigint *x) const {
        if (n == 0)
            bigint_set_zero(x);
        else if (n == 1)
            bigint_set_word(x, d[0]);
        else
            fmpz_set_ui_array(x, d, n);
    }
};

// The big-integer stage of alternating_sum from t_k in *term and the sums so far.
template <typename Up, typename Down>
int32_t alternating_sum_big(int64_t k, int64_t kmax, Up up, Down down, bigint *term, bigint *even,
                            bigint *odd, bigint *sum) {
    for (; k < kmax; ++k) {
        bigint_mul_u64(term, term, up(k));
        bigint_div_u64_exact(term, term, down(k));
        bigint *acc = ((k + 1) & 1) ? odd : even;
        bigint_add(acc, acc, term);
    }
    return bigint_sub_signed(sum, even, odd);
}

// The stack-limb stage of alternating_sum from t_k in t and the sums so far in s.
template <typename Up, typename Down>
int32_t alternating_sum_limbs(StackLimbs &t, StackLimbs (&s)[2], int64_t k, int64_t kmax, Up up,
                              Down down, bigint *term, bigint *even, bigint *odd, bigint *sum) {
    for (; k < kmax; ++k) {
        if (!t.mul_div(up(k), down(k))) break;
        if (!s[(k + 1) & 1].add(t)) {
            // The term is t_{k+1} already: it joins its sum as a big integer.
            t.get(term);
            s[0].get(even);
            s[1].get(odd);
            bigint *acc = ((k + 1) & 1) ? odd : even;
            bigint_add(acc, acc, term);
            return alternating_sum_big(k + 1, kmax, up, down, term, even, odd, sum);
        }
    }
    if (k < kmax) {
        t.get(term);
        s[0].get(even);
        s[1].get(odd);
        return alternating_sum_big(k, kmax, up, down, term, even, odd, sum);
    }
    const int c = s[0].n != s[1].n ? (s[0].n > s[1].n ? 1 : -1)
                  : s[0].n == 0   ? 0
                                  : mpn_cmp(s[0].d, s[1].d, s[0].n);
    StackLimbs &a = s[c >= 0 ? 0 : 1];
    const StackLimbs &b = s[c >= 0 ? 1 : 0];
    if (b.n > 0) mpn_sub(a.d, a.d, a.n, b.d, b.n);
    while (a.n > 0 && a.d[a.n - 1] == 0) --a.n;
    a.get(sum);
    return c >= 0 ? 1 : -1;
}

// Racah's alternating sum sum_k (-1)^k t_k over kmin <= k <= kmax from its first
// term, each next one t_{k+1} = t_k * up(k) / down(k) exactly: in words while
// the term and t_k * up(k) / down(k) fit them, then in stack limbs while they
// fit those, then in big integers, with the same integers at every step as big
// integers throughout.  The first term is t0 when in_word, else already in
// *term.  Sets sum = |sum| and returns its sign as bigint_sub_signed would.
template <typename Up, typename Down>
int32_t alternating_sum(bool in_word, uint64_t t0, int64_t kmin, int64_t kmax, Up up, Down down,
                        bigint *term, bigint *even, bigint *odd, bigint *sum) {
    if (!in_word && !COEFF_IS_MPZ(*term)) {
        in_word = true;
        t0 = static_cast<uint64_t>(*term);
    }
    StackLimbs t, s[2];
    int64_t k = kmin;
    if (in_word) {
        uint64_t w = t0;
        unsigned __int128 sums[2] = {0, 0};
        sums[kmin & 1] += w;
        for (; k < kmax; ++k) {
            const unsigned __int128 product = static_cast<unsigned __int128>(w) * up(k);
            const uint64_t hi = static_cast<uint64_t>(product >> 64);
            const uint64_t lo = static_cast<uint64_t>(product);
            const uint64_t d = down(k);
            if (hi >= d) break;
            w = hi ? div_words(hi, lo, d) : lo / d;
            sums[(k + 1) & 1] += w;
        }
        if (k == kmax) return set_signed_difference(sum, sums[0], sums[1]);
        t.set(w);
        s[0].set(sums[0]);
        s[1].set(sums[1]);
    } else if (COEFF_TO_PTR(*term)->_mp_size < StackLimbs::kCap) {
        t.load(COEFF_TO_PTR(*term));
        s[kmin & 1].copy(t);
    } else {
        bigint_set_zero(even);
        bigint_set_zero(odd);
        bigint *first = (kmin & 1) ? odd : even;
        bigint_add(first, first, term);
        return alternating_sum_big(kmin, kmax, up, down, term, even, odd, sum);
    }
    return alternating_sum_limbs(t, s, k, kmax, up, down, term, even, odd, sum);
}

// alternating_sum from a first term in stack limbs.
template <typename Up, typename Down>
int32_t alternating_sum(const StackLimbs &t0, int64_t kmin, int64_t kmax, Up up, Down down,
                        bigint *term, bigint *even, bigint *odd, bigint *sum) {
    if (t0.n <= 1)
        return alternating_sum(true, t0.n ? t0.d[0] : 0, kmin, kmax, up, down, term, even, odd,
                               sum);
    StackLimbs t, s[2];
    t.copy(t0);
    s[kmin & 1].copy(t0);
    return alternating_sum_limbs(t, s, kmin, kmax, up, down, term, even, odd, sum);
}

// Clears f's used part: the next vectors are added into zeros.
inline void clear_used(pfrac *f) {
    for (int i = 0; i < f->used; ++i) f->exps[i] = 0;
    f->used = 0;
}

// ---------------------------------------------------------------------------
// Small and medium symbols: the exponents over the first 8 * H primes, held in
// the lanes of H vector registers, for factorials up to lane_factorial_max(H).

constexpr int kLaneHalves = 6;             // at most 48 lanes: the primes 2 .. 223
constexpr int kLaneTableMax = 226;         // 227 is the first prime beyond them
typedef int16_t LaneHalf __attribute__((vector_size(16)));

// The largest n whose factorial has no prime beyond the first 8 * H.
constexpr int lane_factorial_max(int halves) {
    return halves == 2 ? 58 : halves == 4 ? 136 : kLaneTableMax;
}

template <int H> struct LaneBlock {
    LaneHalf h[H];
};
template <int H> ONDREL_ALWAYS_INLINE LaneBlock<H> operator+(LaneBlock<H> a, LaneBlock<H> b) {
    for (int i = 0; i < H; ++i) a.h[i] += b.h[i];
    return a;
}
template <int H> ONDREL_ALWAYS_INLINE LaneBlock<H> operator-(LaneBlock<H> a, LaneBlock<H> b) {
    for (int i = 0; i < H; ++i) a.h[i] -= b.h[i];
    return a;
}
template <int H> ONDREL_ALWAYS_INLINE LaneBlock<H> &operator+=(LaneBlock<H> &a, LaneBlock<H> b) {
    return a = a + b;
}
template <int H> ONDREL_ALWAYS_INLINE LaneBlock<H> &operator-=(LaneBlock<H> &a, LaneBlock<H> b) {
    return a = a - b;
}
template <int H> ONDREL_ALWAYS_INLINE LaneBlock<H> max(LaneBlock<H> a, LaneBlock<H> b) {
    for (int i = 0; i < H; ++i) a.h[i] = a.h[i] > b.h[i] ? a.h[i] : b.h[i];
    return a;
}

// Sixteen lanes, the primes 2 .. 53: small symbols.
using Lanes = LaneBlock<2>;
constexpr int kLanes = 16;
constexpr int kLaneFactorialMax = lane_factorial_max(2);

struct LaneTables {
    int16_t factorial[kLaneTableMax + 1][8 * kLaneHalves];  // exponents of n!
    uint64_t power[8 * kLaneHalves][64];                   // p^e, or 0 beyond a word
    int word_limit[8 * kLaneHalves];                       // the largest e with p^e in a word
    int primes[8 * kLaneHalves + 1];
};

constexpr LaneTables lane_tables() {
    LaneTables t{};
    for (int n = 2, found = 0; found <= 8 * kLaneHalves; ++n) {
        bool prime = true;
        for (int d = 2; d * d <= n; ++d) prime = prime && n % d != 0;
        if (prime) t.primes[found++] = n;
    }
    for (int i = 0; i < 8 * kLaneHalves; ++i) {
        const int p = t.primes[i];
        for (int n = 0; n <= kLaneTableMax; ++n)
            for (int power = p; power <= n; power *= p) t.factorial[n][i] += n / power;
        unsigned __int128 w = 1;
        for (int e = 0; e < 64; ++e, w *= static_cast<unsigned>(p)) {
            if (w >> 64) break;
            t.power[i][e] = static_cast<uint64_t>(w);
            t.word_limit[i] = e;
        }
    }
    return t;
}

inline constexpr LaneTables kLaneTables = lane_tables();
static_assert(kLaneTables.primes[16] == lane_factorial_max(2) + 1);
static_assert(kLaneTables.primes[32] == lane_factorial_max(4) + 1);
static_assert(kLaneTables.primes[48] == lane_factorial_max(6) + 1);
static_assert(kLaneTables.factorial[58][0] == 54 && kLaneTables.factorial[58][15] == 1);
static_assert(kLaneTables.power[15][11] != 0 && kLaneTables.power[15][12] == 0);  // 53^11 < 2^64
// Sixteen factorials of at most 226! add up within an int16 lane.
static_assert(16 * kLaneTables.factorial[kLaneTableMax][0] < 32768);

template <int H> ONDREL_ALWAYS_INLINE LaneBlock<H> lane_block(int n) {
    LaneBlock<H> v;
    __builtin_memcpy(&v, kLaneTables.factorial[n], sizeof v);
    return v;
}
ONDREL_ALWAYS_INLINE Lanes lane_factorial(int n) { return lane_block<2>(n); }

// Takes g_primes[i]^e (i < 8 * kLaneHalves, e >= 1) into a product.
ONDREL_ALWAYS_INLINE void take_lane_power(WordPowerProduct *x, int i, int e) {
    const uint64_t w = e < 64 ? kLaneTables.power[i][e] : 0;
    if (w)
        x->take_word(w);
    else
        x->take_big(static_cast<uint64_t>(g_primes[i]), e);
}

// A product of lane prime powers: words multiplied into stack limbs, which move
// into a big integer only if they fill up; the product of medium symbols'
// conversions without a big-integer temporary per prime power.
class LimbProduct {
  public:
    LimbProduct() {
        limbs_.d[0] = 1;
        limbs_.n = 1;
    }
    LimbProduct(const LimbProduct &) = delete;
    LimbProduct &operator=(const LimbProduct &) = delete;

    // Takes g_primes[i]^e (i < 8 * kLaneHalves, e >= 1).
    [[gnu::always_inline]] void take(int i, int e) {
        const int limit = kLaneTables.word_limit[i];
        for (; e > limit; e -= limit) take_word(kLaneTables.power[i][limit]);
        take_word(kLaneTables.power[i][e]);
    }
    [[gnu::always_inline]] void take_word(uint64_t w) {
        const unsigned __int128 product = static_cast<unsigned __int128>(acc_) * w;
        if (product >> 64) {
            push(acc_);
            acc_ = w;
        } else {
            acc_ = static_cast<uint64_t>(product);
        }
    }
    // Sets x to the product.
    void finish(bigint *x) {
        push(acc_);
        acc_ = 1;
        if (!spilled_) {
            limbs_.get(x);
            return;
        }
        spill();
        fmpz_swap(x, &big_);
        fmpz_clear(&big_);
    }
    // The product in limbs, when it never filled them.
    const StackLimbs *limbs() {
        push(acc_);
        acc_ = 1;
        return spilled_ ? nullptr : &limbs_;
    }

  private:
    void push(uint64_t w) {
        if (w == 1) return;
        if (!limbs_.mul_word(w)) {
            spill();
            limbs_.d[0] = w;
        }
    }
    // Multiplies the limbs into big_ and empties them.
    void spill() {
        if (!spilled_) {
            fmpz_init(&big_);
            limbs_.get(&big_);
            spilled_ = true;
        } else {
            bigint t;
            fmpz_init(&t);
            limbs_.get(&t);
            fmpz_mul(&big_, &big_, &t);
            fmpz_clear(&t);
        }
        limbs_.d[0] = 1;
        limbs_.n = 1;
    }

    StackLimbs limbs_;
    uint64_t acc_ = 1;
    bool spilled_ = false;
    bigint big_;
};

// sqrt_rational_words for a fraction f and a common denominator lcm in lanes,
// of which only the first n may be nonzero.
inline void sqrt_rational_lanes(Lanes f, Lanes lcm, int n, ondrel_exact *out) {
    int16_t e_of[kLanes], lcm_of[kLanes];
    __builtin_memcpy(e_of, &f, sizeof e_of);
    __builtin_memcpy(lcm_of, &lcm, sizeof lcm_of);
    {
        // Usually each part fits a word: four plain products, checked once.
        uint64_t w[4] = {1, 1, 1, 1};  // num, den, root_num, root_den
        bool overflow = false;
        auto take = [&](uint64_t &x, uint64_t v) __attribute__((always_inline)) {
            overflow |= v == 0 || __builtin_mul_overflow(x, v, &x);
        };
        for (int i = 0; i < n; ++i) {
            const int e = e_of[i];
            int down = lcm_of[i];
            const uint64_t p = kLaneTables.power[i][1];
            if (e > 0) {
                const int half = e / 2;
                if (half >= 1) take(w[0], half < 64 ? kLaneTables.power[i][half] : 0);
                if (e & 1) take(w[2], p);
            } else if (e < 0) {
                down += -e / 2;
                if (e & 1) take(w[3], p);
            }
            if (down > 0) take(w[1], down < 64 ? kLaneTables.power[i][down] : 0);
        }
        if (!overflow) {
            bigint_set_word(&out->num, w[0]);
            bigint_set_word(&out->den, w[1]);
            bigint_set_word(&out->root_num, w[2]);
            bigint_set_word(&out->root_den, w[3]);
            return;
        }
    }
    WordPowerProduct num(&out->num), den(&out->den), root_num(&out->root_num),
        root_den(&out->root_den);
    for (int i = 0; i < n; ++i) {
        const int e = e_of[i];
        int down = lcm_of[i];
        if (e > 0) {
            if (e >= 2) take_lane_power(&num, i, e / 2);
            if (e & 1) root_num.take_word(static_cast<uint64_t>(g_primes[i]));
        } else if (e < 0) {
            down += -e / 2;
            if (e & 1) root_den.take_word(static_cast<uint64_t>(g_primes[i]));
        }
        if (down > 0) take_lane_power(&den, i, down);
    }
    num.finish();
    den.finish();
    root_num.finish();
    root_den.finish();
}

// Completes a Racah sum whose vectors are in lanes, of which only the first n
// may be nonzero: the first term L / D(kmin) from rest = L - D(kmin), the sum
// by alternating_sum, and the record's square-root parts from the prefactor pre
// with den also taking L: the integers of pfrac_to_sqrt_rational_ws (pre) and
// pfrac_bigint_mul_prime_pow_array (den, L).  Medium symbols widen the lanes into
// the workspace's vectors and convert them there.
template <int H, typename Up, typename Down>
void finish_lanes(LaneBlock<H> pre, LaneBlock<H> lcm, LaneBlock<H> rest, int n, int64_t kmin,
                  int64_t kmax, Up up, Down down, ondrel_scratch *ws, ondrel_exact *out) {
    bigint *even = &ws->big[4], *odd = &ws->big[5], *term = &ws->big[6];
    int16_t r[8 * H];
    __builtin_memcpy(r, &rest, sizeof r);
    if constexpr (H == 2) {
        WordPowerProduct t0(term);
        for (int i = 0; i < n; ++i)
            if (r[i] > 0) take_lane_power(&t0, i, r[i]);
        if (!t0.in_word()) t0.finish();
        out->sum_sign = alternating_sum(t0.in_word(), t0.word(), kmin, kmax, up, down, term, even,
                                        odd, &out->sum);
        sqrt_rational_lanes(pre, lcm, n, out);
    } else {
        int16_t e[8 * H], l[8 * H];
        __builtin_memcpy(e, &pre, sizeof e);
        __builtin_memcpy(l, &lcm, sizeof l);
        {
            LimbProduct t0;
            for (int i = 0; i < n; ++i)
                if (r[i] > 0) t0.take(i, r[i]);
            if (const StackLimbs *t = t0.limbs()) {
                out->sum_sign =
                    alternating_sum(*t, kmin, kmax, up, down, term, even, odd, &out->sum);
            } else {
                t0.finish(term);
                out->sum_sign =
                    alternating_sum(false, 0, kmin, kmax, up, down, term, even, odd, &out->sum);
            }
        }
        LimbProduct num, den, root_num, root_den;
        for (int i = 0; i < n; ++i) {
            const int ei = e[i];
            int down_e = l[i];
            if (ei > 0) {
                if (ei >= 2) num.take(i, ei / 2);
                if (ei & 1) root_num.take_word(static_cast<uint64_t>(g_primes[i]));
            } else if (ei < 0) {
                down_e += -ei / 2;
                if (ei & 1) root_den.take_word(static_cast<uint64_t>(g_primes[i]));
            }
            if (down_e > 0) den.take(i, down_e);
        }
        num.finish(&out->num);
        den.finish(&out->den);
        root_num.finish(&out->root_num);
        root_den.finish(&out->root_den);
    }
}

}  // namespace ondrel
