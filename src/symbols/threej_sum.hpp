// Racah's single sum of the 3j symbol (j1 j2 j3; m1 m2 m3), shared by the 3j
// family (and through it Clebsch-Gordan) and the Gaunt coefficients:
//   sum_k (-1)^k / (k! (d1-k)! (p-k)! (q-k)! (r+k)! (s+k)!)
// over kmin <= k <= kmax, computed as an integer over the least common
// denominator L of its terms.  The callers build their prefactors, reserve the
// workspace's term fractions and reach the prefactor's factorials themselves:
// the order of those steps is theirs to keep.
#pragma once

#include "arguments.hpp"
#include "integer_factors.hpp"
#include "internal.hpp"

#include <ondrel.h>

#include <algorithm>
#include <cstdint>

namespace ondrel {

// The sum's parameters for arguments that passed the selection rules (m3 =
// -m1 - m2): d1 = j1 + j2 - j3, p = j1 - m1, q = j2 + m2, r = j3 - j2 + m1,
// s = j3 - j1 - m2.  Empty when kmax < kmin.
struct ThreejSum {
    int64_t d1, p, q, r, s, kmin, kmax;

    ThreejSum(int tj1, int tj2, int tj3, int tm1, int tm2)
        : d1(half(wide(tj1) + tj2 - tj3)),
          p(half(wide(tj1) - tm1)),
          q(half(wide(tj2) + tm2)),
          r(half(wide(tj3) - tj2 + tm1)),
          s(half(wide(tj3) - tj1 - tm2)),
          kmin(std::max({int64_t{0}, -r, -s})),
          kmax(std::min({d1, p, q})) {}

    bool empty() const { return kmax < kmin; }

    // The ratio of consecutive terms, t_{k+1} / t_k = up(k) / down(k).  Each
    // factor is at most MAX_FACTORIAL_ARG + 1, and 20021^3 < 2^64.
    auto up() const {
        return [d1 = d1, p = p, q = q](int64_t k) __attribute__((always_inline)) {
            return static_cast<uint64_t>(d1 - k) * static_cast<uint64_t>(p - k) *
                   static_cast<uint64_t>(q - k);
        };
    }
    auto down() const {
        return [r = r, s = s](int64_t k) __attribute__((always_inline)) {
            return static_cast<uint64_t>(k + 1) * static_cast<uint64_t>(r + k + 1) *
                   static_cast<uint64_t>(s + k + 1);
        };
    }
};

static_assert(static_cast<unsigned __int128>(MAX_FACTORIAL_ARG + 1) * (MAX_FACTORIAL_ARG + 1) *
                      (MAX_FACTORIAL_ARG + 1) <
                  (static_cast<unsigned __int128>(1) << 64),
              "three recurrence factors fit one word");

// Reaches the factorials of every term's denominator, term by term in the order
// of their lookups, for a thread whose cache may still build an entry: so the
// lanes, which read nothing of the cache, leave it as the lookups would.
inline void threej_sum_reach(int64_t d1, int64_t p, int64_t q, int64_t r, int64_t s, int64_t kmin,
                             int64_t kmax) {
    for (int64_t k = kmin; k <= kmax; ++k)
        for (int64_t n : {k, d1 - k, p - k, q - k, r + k, s + k}) factorial_reach(arg(n));
}
inline void threej_sum_reach(const ThreejSum &t) {
    threej_sum_reach(t.d1, t.p, t.q, t.r, t.s, t.kmin, t.kmax);
}

// The exponents of the first term's denominator (first) and of the common
// denominator (lcm) in the lanes of H registers, for a sum whose every factorial
// has no prime beyond the first 8 * H (the cache reached before).
template <int H> struct DenominatorLanes {
    LaneBlock<H> first, lcm;
};
template <int H>
ONDREL_ALWAYS_INLINE DenominatorLanes<H> threej_denominator_lanes(int64_t d1, int64_t p, int64_t q,
                                                                  int64_t r, int64_t s,
                                                                  int64_t kmin, int64_t kmax) {
    using Lanes = LaneBlock<H>;
    auto lanes = [](int64_t n) __attribute__((always_inline)) { return lane_block<H>(n); };
    auto denominator = [&](int64_t k) __attribute__((always_inline)) {
        Lanes d = lanes(k);
        d += lanes(d1 - k);
        d += lanes(p - k);
        d += lanes(q - k);
        d += lanes(r + k);
        d += lanes(s + k);
        return d;
    };
    const Lanes first = denominator(kmin);
    Lanes lcm = first;
    for (int64_t k = kmin + 1; k <= kmax; ++k) lcm = max(lcm, denominator(k));
    return {first, lcm};
}
template <int H>
ONDREL_ALWAYS_INLINE DenominatorLanes<H> threej_denominator_lanes(const ThreejSum &t) {
    return threej_denominator_lanes<H>(t.d1, t.p, t.q, t.r, t.s, t.kmin, t.kmax);
}

// The exponents of the first term's denominator into first and of the common
// denominator into lcm (zero on entry; prime table length), by the cache's
// lookups; returns the length beyond which both are zero.  later is a fraction
// the sum may use for the denominators after the first (left holding the
// last's).  Every argument is at most MAX_FACTORIAL_ARG here.
inline int threej_denominator_exps(const ThreejSum &t, pfrac *first, pfrac *later, int32_t *lcm) {
    const int64_t d1 = t.d1, p = t.p, q = t.q, r = t.r, s = t.s, kmin = t.kmin, kmax = t.kmax;
    // Inlined into both of its uses: one call per term would cost more than the
    // lookups of a medium term.
    auto denominator = [&](int32_t *e, int64_t k) __attribute__((always_inline)) {
        int len = add_factorial_exps(e, arg(k), +1);
        len = std::max(len, add_factorial_exps(e, arg(d1 - k), +1));
        len = std::max(len, add_factorial_exps(e, arg(p - k), +1));
        len = std::max(len, add_factorial_exps(e, arg(q - k), +1));
        len = std::max(len, add_factorial_exps(e, arg(r + k), +1));
        len = std::max(len, add_factorial_exps(e, arg(s + k), +1));
        return len;
    };
    clear_used(first);
    int used = denominator(first->exps, kmin);
    first->used = used;
    std::copy_n(first->exps, used, lcm);
    if (kmax > kmin) {
        // Each later denominator's exponents from the previous one's, by the
        // integers of their ratio: D(k) / D(k - 1) = k (r + k) (s + k) /
        // ((d1 - k + 1) (p - k + 1) (q - k + 1)).  Only the exponents those change
        // can raise the common denominator.  The factorials are still reached in
        // the order of denominator(), so that the cache builds the same entries
        // in the same order and the same one stops.
        clear_used(later);
        std::copy_n(first->exps, used, later->exps);
        int later_used = used;
        int32_t *e = later->exps;
        for (int64_t k = kmin + 1; k <= kmax; ++k) {
            for (int64_t n : {k, d1 - k, p - k, q - k, r + k, s + k}) factorial_reach(arg(n));
            int touched[6 * kMaxPrimeFactors], count = 0;
            for (int64_t n : {k, r + k, s + k}) add_integer_exps(e, n, +1, touched, &count);
            for (int64_t n : {d1 - k + 1, p - k + 1, q - k + 1})
                add_integer_exps(e, n, -1, touched, &count);
            for (int c = 0; c < count; ++c) {
                const int i = touched[c];
                lcm[i] = std::max(lcm[i], e[i]);
            }
            const int len = prime_count(arg(std::max({k, d1 - k, p - k, q - k, r + k, s + k})));
            later_used = std::max(later_used, len);
        }
        later->used = later_used;
        used = std::max(used, later_used);
    }
    return used;
}

// The sum as sum = |L * sum_k (-1)^k t_k| with its sign returned, from the
// exponents threej_denominator_exps gave: the first term L / D(kmin), the others
// from it by the ratio of consecutive terms.  term, even and odd are the
// alternating sum's integers.
inline int32_t threej_scaled_sum_from_exps(const ThreejSum &t, const int32_t *lcm,
                                           const int32_t *first, int used, bigint *term,
                                           bigint *even, bigint *odd, bigint *sum) {
    bool in_word = false;
    uint64_t t0_word = 0;
    if (used <= kWordPathPrimes) {
        PrimePowerProduct t0;
        for (int i = 0; i < used; ++i) {
            const int e = lcm[i] - first[i];
            if (e > 0) t0.take(i, e);
        }
        in_word = t0.in_word();
        t0_word = t0.word();
        if (!in_word) t0.set(term);
    } else {
        pfrac_lcm_scaled_product(term, lcm, first, -1, used);
    }
    return alternating_sum(in_word, t0_word, t.kmin, t.kmax, t.up(), t.down(), term, even, odd,
                           sum);
}

}  // namespace ondrel
