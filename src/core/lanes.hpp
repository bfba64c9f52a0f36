// Small and medium symbols: the exponents over the first 8 * H primes, held in the
// lanes of H vector registers, for factorials up to lane_factorial_max(H); and the
// completion of a Racah sum whose vectors are in lanes.  Part of internal.hpp, which
// includes it.
#pragma once

#include <cstdint>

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
    alignas(LaneHalf) int16_t factorial[kLaneTableMax + 1][8 * kLaneHalves];  // exponents of n!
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
    return t;
}

inline constexpr LaneTables kLaneTables = lane_tables();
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
template <int H> ONDREL_ALWAYS_INLINE LaneBlock<H> lane_block(int n) {
#if defined(__GNUC__) && !defined(__clang__)
    const auto *row = static_cast<const int16_t *>(
        __builtin_assume_aligned(kLaneTables.factorial[n], alignof(LaneHalf)));
#else
    const int16_t *row = kLaneTables.factorial[n];
#endif
    LaneBlock<H> v;
    for (int i = 0; i < H; ++i) __builtin_memcpy(&v.h[i], row + 8 * i, sizeof(LaneHalf));
    return v;
}
ONDREL_ALWAYS_INLINE Lanes lane_factorial(int n) { return lane_block<2>(n); }

static_assert(8 * kLaneHalves == kTabulatedPowerPrimes);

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
    PrimePowerProduct num, den, root_num, root_den;
    for (int i = 0; i < n; ++i) {
        const int e = e_of[i];
        int down = lcm_of[i];
        if (e > 0) {
            if (e >= 2) num.take(i, e / 2);
            if (e & 1) root_num.take_word(static_cast<uint64_t>(g_primes[i]));
        } else if (e < 0) {
            down += -e / 2;
            if (e & 1) root_den.take_word(static_cast<uint64_t>(g_primes[i]));
        }
        if (down > 0) den.take(i, down);
    }
    num.set(&out->num);
    den.set(&out->den);
    root_num.set(&out->root_num);
    root_den.set(&out->root_den);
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
        PrimePowerProduct num, den, root_num, root_den;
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
        num.set(&out->num);
        den.set(&out->den);
        root_num.set(&out->root_num);
        root_den.set(&out->root_den);
    }
}

}  // namespace ondrel
