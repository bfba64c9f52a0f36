// Small and medium symbols: the exponents over the first 8 * H primes, held in the
// lanes of H vector registers, for factorials up to lane_factorial_max(H); and the
// completion of a Racah sum whose vectors are in lanes.  Part of internal.hpp, which
// includes it.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <ondrel.h>

#include "alternating_sum.hpp"
#include "word_products.hpp"

namespace ondrel {

// Small and medium symbols: the exponents over the first 8 * H primes, held in
// the lanes of H vector registers, for factorials up to lane_factorial_max(H).

constexpr int kLaneHalves = 6;             // at most 48 lanes: the primes 2 .. 223
constexpr int kLaneTableMax = 226;         // 227 is the first prime beyond them
typedef int16_t LaneHalf __attribute__((vector_size(16)));

// The largest n whose factorial has no prime beyond the first 8 * H.
constexpr int lane_factorial_max(int halves) {
    return halves == 1 ? 22 : halves == 2 ? 58 : halves == 4 ? 136 : kLaneTableMax;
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

// Eight lanes, the primes 2 .. 19: the smallest symbols, whose factorials have a
// row of one vector each.
constexpr int kSmallLaneMax = lane_factorial_max(1);

struct LaneTables {
    alignas(LaneHalf) int16_t factorial[kLaneTableMax + 1][8 * kLaneHalves];  // exponents of n!
    alignas(LaneHalf) int16_t small[kSmallLaneMax + 1][8];  // the first eight of those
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
    }
    for (int n = 0; n <= kSmallLaneMax; ++n)
        for (int i = 0; i < 8; ++i) t.small[n][i] = t.factorial[n][i];
    return t;
}

inline constexpr LaneTables kLaneTables = lane_tables();
static_assert(kLaneTables.primes[8] == lane_factorial_max(1) + 1);
static_assert(kLaneTables.primes[16] == lane_factorial_max(2) + 1);
static_assert(kLaneTables.primes[32] == lane_factorial_max(4) + 1);
static_assert(kLaneTables.primes[48] == lane_factorial_max(6) + 1);
static_assert(kLaneTables.factorial[58][0] == 54 && kLaneTables.factorial[58][15] == 1);
// Every row, and so every half of it, starts on a vector boundary (lane_block).
static_assert(sizeof kLaneTables.factorial[0] % alignof(LaneHalf) == 0);
// Sixteen factorials of at most 226! add up within an int16 lane.
static_assert(16 * kLaneTables.factorial[kLaneTableMax][0] < 32768);

// Half by half from the aligned rows: each half one load the additions can take
// as their operand, with no copy of the whole block through the stack.
// The alignment is told to GCC only: clang 14 crashes compiling the assumption
// in the sanitized fuzz build, and clang's code merely loses the aligned loads.
// The index n as the caller holds it (an int, or an int64_t that is then used
// without a sign extension).
template <int H, typename Index> ONDREL_ALWAYS_INLINE LaneBlock<H> lane_block(Index n) {
    // n <= kSmallLaneMax for H = 1: the short rows.
    const int16_t *start = H == 1 ? kLaneTables.small[n] : kLaneTables.factorial[n];
#if defined(__GNUC__) && !defined(__clang__)
    const auto *row = static_cast<const int16_t *>(__builtin_assume_aligned(start, alignof(LaneHalf)));
#else
    const int16_t *row = start;
#endif
    LaneBlock<H> v;
    for (int i = 0; i < H; ++i) __builtin_memcpy(&v.h[i], row + 8 * i, sizeof(LaneHalf));
    return v;
}
ONDREL_ALWAYS_INLINE Lanes lane_factorial(int n) { return lane_block<2>(n); }

// The short row of n! (n <= kSmallLaneMax) from 2n, as the doubled arguments of
// the two-j values give it: the row's offset is 2n scaled by 8, and 2n even keeps
// it aligned.
ONDREL_ALWAYS_INLINE LaneHalf small_lane_row(int64_t twice_n) {
    const char *rows = reinterpret_cast<const char *>(kLaneTables.small);
#if defined(__GNUC__) && !defined(__clang__)
    const void *row = __builtin_assume_aligned(rows + twice_n * 8, alignof(LaneHalf));
#else
    const void *row = rows + twice_n * 8;
#endif
    LaneHalf v;
    __builtin_memcpy(&v, row, sizeof v);
    return v;
}

static_assert(8 * kLaneHalves == kTabulatedPowerPrimes);

// sqrt_rational_words for a fraction e and a common denominator l read from lanes,
// of which only the first n may be nonzero, by prime-power products of any size.
ONDREL_ALWAYS_INLINE void sqrt_rational_from_lanes(const int16_t *e, const int16_t *l, int n,
                                                   ondrel_exact *out) {
    PrimePowerProduct num, den, root_num, root_den;
    for (int i = 0; i < n; ++i) {
        const int ei = e[i];
        int down = l[i];
        if (ei > 0) {
            if (ei >= 2) num.take(i, ei / 2);
            if (ei & 1) root_num.take_word(static_cast<uint64_t>(g_primes[i]));
        } else if (ei < 0) {
            down += -ei / 2;
            if (ei & 1) root_den.take_word(static_cast<uint64_t>(g_primes[i]));
        }
        if (down > 0) den.take(i, down);
    }
    num.set(&out->num);
    den.set(&out->den);
    root_num.set(&out->root_num);
    root_den.set(&out->root_den);
}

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
            const uint64_t p = kPrimePowers.power[i][1];
            if (e > 0) {
                const int half = e / 2;
                if (half >= 1) take(w[0], half < 64 ? kPrimePowers.power[i][half] : 0);
                if (e & 1) take(w[2], p);
            } else if (e < 0) {
                down += -e / 2;
                if (e & 1) take(w[3], p);
            }
            if (down > 0) take(w[1], down < 64 ? kPrimePowers.power[i][down] : 0);
        }
        if (!overflow) {
            bigint_set_word(&out->num, w[0]);
            bigint_set_word(&out->den, w[1]);
            bigint_set_word(&out->root_num, w[2]);
            bigint_set_word(&out->root_den, w[3]);
            return;
        }
    }
    sqrt_rational_from_lanes(e_of, lcm_of, n, out);
}

// The eight lanes of the smallest symbols.  A product of their prime powers is a
// word whenever sum e_i log2(p_i) < 64, which one weighted sum of the exponents
// tells without a check per multiplication; the square-free parts of the roots
// (the primes of the odd exponents) come from one table indexed by the set of
// those lanes.
struct SmallLaneTables {
    uint32_t square_free[256];  // the product of the primes of each set of lanes
    int16_t log2_16[8];         // ceil(16 log2 p): the smallest w with 2^w >= p^16
};

constexpr SmallLaneTables small_lane_tables() {
    SmallLaneTables t{};
    for (int set = 0; set < 256; ++set) {
        uint32_t product = 1;
        for (int i = 0; i < 8; ++i)
            if (set >> i & 1) product *= static_cast<uint32_t>(kLaneTables.primes[i]);
        t.square_free[set] = product;
    }
    for (int i = 0; i < 8; ++i) {
        unsigned __int128 p16 = 1;
        for (int k = 0; k < 16; ++k) p16 *= static_cast<unsigned>(kLaneTables.primes[i]);
        int w = 0;
        while ((static_cast<unsigned __int128>(1) << w) < p16) ++w;
        t.log2_16[i] = static_cast<int16_t>(w);
    }
    return t;
}

inline constexpr SmallLaneTables kSmallLaneTables = small_lane_tables();
static_assert(kSmallLaneTables.square_free[255] == 9699690);  // 2 3 5 7 11 13 17 19
static_assert(kSmallLaneTables.log2_16[0] == 16 && kSmallLaneTables.log2_16[1] == 26 &&
              kSmallLaneTables.log2_16[7] == 68);

// w = the product of p_i^e_i over the eight lanes (every e_i >= 0) when
// sum e_i ceil(16 log2 p_i) < 64 * 16, which puts every power and the product
// below 2^64 (and every e_i within the power table); false, w unset, otherwise.
ONDREL_ALWAYS_INLINE bool small_lanes_word(LaneHalf e, uint64_t *w) {
#if defined(__SSE2__)
    const __m128i weights = _mm_loadu_si128(reinterpret_cast<const __m128i *>(kSmallLaneTables.log2_16));
    __m128i sum = _mm_madd_epi16(reinterpret_cast<__m128i>(e), weights);
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
    const int bound = _mm_cvtsi128_si32(sum);
#else
    int bound = 0;
    for (int i = 0; i < 8; ++i) bound += e[i] * kSmallLaneTables.log2_16[i];
#endif
    if (bound >= 64 * 16) return false;
    uint16_t x[8];  // non-negative: read without sign extension
    __builtin_memcpy(x, &e, sizeof x);
    uint64_t v = kPrimePowers.power[0][x[0]];
    for (int i = 1; i < 8; ++i) v *= kPrimePowers.power[i][x[i]];
    *w = v;
    return true;
}

// The integers of sqrt_rational_lanes for the eight lanes of the smallest
// symbols (num, den, root_num, root_den), when num and den provably fit a word
// (the roots' parts, square-free products of the eight primes, always do); false,
// with nothing set, otherwise.
struct SmallRoot {
    uint64_t num, den, root_num, root_den;
};
ONDREL_ALWAYS_INLINE bool sqrt_rational_small(LaneHalf f, LaneHalf lcm, SmallRoot *out) {
    const LaneHalf zero{}, one = zero + 1;
    const LaneHalf up = f > zero ? f : zero, down = f < zero ? -f : zero;
    if (!small_lanes_word(up >> 1, &out->num) || !small_lanes_word(lcm + (down >> 1), &out->den))
        return false;
    const LaneHalf odd = (f & one) != zero;  // -1 in the lanes of odd exponents
    const LaneHalf odd_up = odd & (f > zero), odd_down = odd & (f < zero);
#if defined(__SSE2__)
    const unsigned sets = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_packs_epi16(reinterpret_cast<__m128i>(odd_up), reinterpret_cast<__m128i>(odd_down))));
#else
    unsigned sets = 0;
    for (int i = 0; i < 8; ++i) sets |= (odd_up[i] ? 1u : 0u) << i | (odd_down[i] ? 1u : 0u) << (i + 8);
#endif
    out->root_num = kSmallLaneTables.square_free[sets & 255];
    out->root_den = kSmallLaneTables.square_free[sets >> 8];
    return true;
}

// finish_lanes for the eight lanes when an integer may leave a word: by the
// products of any size.  Out of line, as it is rare.
template <typename Up, typename Down>
[[gnu::noinline]] void finish_small_lanes_beyond_words(LaneBlock<1> pre, LaneBlock<1> lcm,
                                                       LaneBlock<1> rest, int n, int64_t kmin,
                                                       int64_t kmax, Up up, Down down,
                                                       ondrel_scratch *ws, ondrel_exact *out) {
    bigint *even = scratch_big(ws, kSumEven);
    bigint *odd = scratch_big(ws, kSumOdd);
    bigint *term = scratch_big(ws, kSumTerm);
    int16_t r[8], e[8], l[8];
    __builtin_memcpy(r, &rest, sizeof r);
    __builtin_memcpy(e, &pre, sizeof e);
    __builtin_memcpy(l, &lcm, sizeof l);
    PrimePowerProduct p0;
    for (int i = 0; i < n; ++i)
        if (r[i] > 0) p0.take(i, r[i]);
    const bool in_word = p0.in_word();
    if (!in_word) p0.set(term);
    out->sum_sign =
        alternating_sum(in_word, p0.word(), kmin, kmax, up, down, term, even, odd, &out->sum);
    sqrt_rational_from_lanes(e, l, n, out);
}

// finish_lanes for the eight lanes of the smallest symbols; always inlined, so
// that their evaluators keep every value in registers.
template <typename Up, typename Down>
ONDREL_ALWAYS_INLINE void finish_small_lanes(LaneBlock<1> pre, LaneBlock<1> lcm, LaneBlock<1> rest,
                                             int n, int64_t kmin, int64_t kmax, Up up, Down down,
                                             ondrel_scratch *ws, ondrel_exact *out) {
    bigint *even = scratch_big(ws, kSumEven);
    bigint *odd = scratch_big(ws, kSumOdd);
    bigint *term = scratch_big(ws, kSumTerm);
    // Every integer a word (the usual case): computed before the record is
    // written, which then takes the sum first, as below.  A single term (the most
    // common sum of the smallest symbols) is L / D(kmin) = 1, and the sum is
    // (-1)^kmin, as alternating_sum gives it.
    uint64_t t0 = 1;
    SmallRoot root;
    if ((kmin == kmax || small_lanes_word(rest.h[0], &t0)) &&
        sqrt_rational_small(pre.h[0], lcm.h[0], &root)) [[likely]] {
        const bool single = kmin == kmax;
        if (single)
            out->sum_sign = (kmin & 1) ? -1 : 1;
        else
            out->sum_sign =
                alternating_sum_of_word(t0, kmin, kmax, up, down, term, even, odd, &out->sum);
        // bigint_set_word on the parts, with one test: values within FLINT's small
        // form and fields that hold no big integer have their top two bits clear.
        const uint64_t fields = static_cast<uint64_t>(out->sum | out->num | out->den |
                                                      out->root_num | out->root_den);
        if (((fields | root.num | root.den) >> (FLINT_BITS - 2)) == 0) [[likely]] {
            if (single) out->sum = 1;
            out->num = static_cast<fmpz>(root.num);
            out->den = static_cast<fmpz>(root.den);
            out->root_num = static_cast<fmpz>(root.root_num);
            out->root_den = static_cast<fmpz>(root.root_den);
        } else {
            if (single) bigint_set_word(&out->sum, 1);
            bigint_set_word(&out->num, root.num);
            bigint_set_word(&out->den, root.den);
            bigint_set_word(&out->root_num, root.root_num);
            bigint_set_word(&out->root_den, root.root_den);
        }
        return;
    }
    finish_small_lanes_beyond_words(pre, lcm, rest, n, kmin, kmax, up, down, ws, out);
}

// Completes a Racah sum whose vectors are in lanes, of which only the first n
// may be nonzero: the first term L / D(kmin) from rest = L - D(kmin), the sum
// by alternating_sum, and the record's square-root parts from the prefactor pre
// with den also taking L: the integers of pfrac_to_sqrt_rational_ws (pre) and
// pfrac_bigint_mul_prime_pow_array (den, L).  Medium symbols widen the lanes into
// the workspace's vectors and convert them there.
template <int H, typename Up, typename Down>
ONDREL_ALWAYS_INLINE void finish_lanes(LaneBlock<H> pre, LaneBlock<H> lcm, LaneBlock<H> rest,
                                       int n, int64_t kmin, int64_t kmax, Up up, Down down,
                                       ondrel_scratch *ws, ondrel_exact *out) {
    bigint *even = scratch_big(ws, kSumEven);
    bigint *odd = scratch_big(ws, kSumOdd);
    bigint *term = scratch_big(ws, kSumTerm);
    int16_t r[8 * H];
    __builtin_memcpy(r, &rest, sizeof r);
    if constexpr (H == 1) {
        finish_small_lanes(pre, lcm, rest, n, kmin, kmax, up, down, ws, out);
    } else if constexpr (H == 2) {
        PrimePowerProduct t0;
        for (int i = 0; i < n; ++i)
            if (r[i] > 0) t0.take(i, r[i]);
        const bool in_word = t0.in_word();
        if (!in_word) t0.set(term);
        out->sum_sign =
            alternating_sum(in_word, t0.word(), kmin, kmax, up, down, term, even, odd, &out->sum);
        sqrt_rational_lanes(pre, lcm, n, out);
    } else {
        int16_t e[8 * H], l[8 * H];
        __builtin_memcpy(e, &pre, sizeof e);
        __builtin_memcpy(l, &lcm, sizeof l);
        {
            PrimePowerProduct t0;
            for (int i = 0; i < n; ++i)
                if (r[i] > 0) t0.take(i, r[i]);
            if (const StackLimbs *t = t0.limbs()) {
                out->sum_sign =
                    alternating_sum(*t, kmin, kmax, up, down, term, even, odd, &out->sum);
            } else {
                t0.set(term);
                out->sum_sign =
                    alternating_sum(false, 0, kmin, kmax, up, down, term, even, odd, &out->sum);
            }
        }
        sqrt_rational_from_lanes(e, l, n, out);
    }
}

}  // namespace ondrel
