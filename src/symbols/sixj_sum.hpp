// Racah's single sum of the 6j symbol {s1 s2 s3; s4 s5 s6}, shared by the 6j
// family (and through it Racah W and Fano X) and the three 6j sums of each 9j
// x-term:
//   R = sum_k (-1)^k (k+1)! / [(k-a1)! (k-a2)! (k-a3)! (k-a4)! (b1-k)! (b2-k)! (b3-k)!]
// over kmin <= k <= kmax: its bounds, the ratio of consecutive terms, the
// denominators in lanes and the alternating sum of its terms.  Each caller
// keeps the order of its own steps (prefactor, reservations, reaches).
#pragma once

#include "arguments.hpp"
#include "internal.hpp"

#include <ondrel.h>

#include <algorithm>
#include <cstdint>

namespace ondrel {

static_assert(static_cast<unsigned __int128>(MAX_FACTORIAL_ARG + 1) * (MAX_FACTORIAL_ARG + 1) *
                      (MAX_FACTORIAL_ARG + 1) * (MAX_FACTORIAL_ARG + 1) <
                  (static_cast<unsigned __int128>(1) << 64),
              "four recurrence factors fit one word");

// The bounds of the sum: a1..a4 the halved sums of the triads (s1 s2 s3),
// (s1 s5 s6), (s2 s4 s6), (s3 s4 s5); b1..b3 the halved sums of the quadrangles.
// Empty when kmax < kmin.
struct SixjSum {
    int64_t a1, a2, a3, a4, b1, b2, b3, kmin, kmax;

    // Always inlined: left to the link-time inliner, whether the 9j's lanes take
    // it in moves with unrelated code elsewhere in the library.
    ONDREL_ALWAYS_INLINE SixjSum(int s1, int s2, int s3, int s4, int s5, int s6)
        : a1(half(wide(s1) + s2 + s3)), a2(half(wide(s1) + s5 + s6)), a3(half(wide(s2) + s4 + s6)),
          a4(half(wide(s3) + s4 + s5)), b1(half(wide(s1) + s2 + s4 + s5)),
          b2(half(wide(s2) + s3 + s5 + s6)), b3(half(wide(s1) + s3 + s4 + s6)),
          kmin(std::max({a1, a2, a3, a4})), kmax(std::min({b1, b2, b3})) {}
    // From the bounds themselves, for a caller that has them at hand.
    ONDREL_ALWAYS_INLINE SixjSum(int64_t a1_, int64_t a2_, int64_t a3_, int64_t a4_, int64_t b1_,
                                 int64_t b2_, int64_t b3_)
        : a1(a1_), a2(a2_), a3(a3_), a4(a4_), b1(b1_), b2(b2_), b3(b3_),
          kmin(std::max({a1_, a2_, a3_, a4_})), kmax(std::min({b1_, b2_, b3_})) {}

    // The largest factorial argument of any term: (kmax+1)! or a (b - kmin)!.
    int64_t top() const { return std::max({kmax + 1, b1 - kmin, b2 - kmin, b3 - kmin}); }

    // t(k+1) = t(k) up(k) / down(k); every factor is at most MAX_FACTORIAL_ARG + 1
    // once the terms' factorials passed the limit (k + 2 <= kmax + 1).
    uint64_t up(int64_t k) const {
        return static_cast<uint64_t>(k + 2) * static_cast<uint64_t>(b1 - k) *
               static_cast<uint64_t>(b2 - k) * static_cast<uint64_t>(b3 - k);
    }
    uint64_t down(int64_t k) const {
        return static_cast<uint64_t>(k + 1 - a1) * static_cast<uint64_t>(k + 1 - a2) *
               static_cast<uint64_t>(k + 1 - a3) * static_cast<uint64_t>(k + 1 - a4);
    }

    // mag = |R L| from the first term scaled by L (in a word when in_word, else
    // in *term), the sign of R as the return value.
    int sum(bool in_word, uint64_t t0, bigint *term, bigint *even, bigint *odd,
            bigint *mag) const {
        return alternating_sum(
            in_word, t0, kmin, kmax, [this](int64_t k) { return up(k); },
            [this](int64_t k) { return down(k); }, term, even, odd, mag);
    }
    // The same from a first term in stack limbs.
    int sum(const StackLimbs &t0, bigint *term, bigint *even, bigint *odd, bigint *mag) const {
        return alternating_sum(
            t0, kmin, kmax, [this](int64_t k) { return up(k); },
            [this](int64_t k) { return down(k); }, term, even, odd, mag);
    }
};

// The exponents of the first term's denominator over its numerator (k + 1)! and
// their largest value over all terms, per prime, in blocks of lanes that
// fact(n) gives for n! (one lookup a statement, in the order of the terms'
// factorials, for a fact that also reaches the cache).
template <typename Block> struct SixjDenominators {
    Block first, top;
};
template <typename Block, typename Fact>
ONDREL_ALWAYS_INLINE SixjDenominators<Block> sixj_denominators(const int64_t (&a)[4],
                                                               const int64_t (&b)[3], int64_t kmin,
                                                               int64_t kmax, Fact fact) {
    auto denominator = [&](int64_t k) __attribute__((always_inline)) {
        Block d = fact(k - a[0]);
        d += fact(k - a[1]);
        d += fact(k - a[2]);
        d += fact(k - a[3]);
        d += fact(b[0] - k);
        d += fact(b[1] - k);
        d += fact(b[2] - k);
        d -= fact(k + 1);
        return d;
    };
    const Block first = denominator(kmin);
    Block top = first;
    for (int64_t k = kmin + 1; k <= kmax; ++k) top = max(top, denominator(k));
    return {first, top};
}
template <typename Block, typename Fact>
ONDREL_ALWAYS_INLINE SixjDenominators<Block> sixj_denominators(const SixjSum &r, Fact fact) {
    const int64_t a[4] = {r.a1, r.a2, r.a3, r.a4}, b[3] = {r.b1, r.b2, r.b3};
    return sixj_denominators<Block>(a, b, r.kmin, r.kmax, fact);
}

}  // namespace ondrel
