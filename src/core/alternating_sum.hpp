// Racah's alternating sum of terms with a ratio of consecutive terms, in words, then
// stack limbs, then big integers.  Part of internal.hpp, which includes it.
#pragma once

#include <cstdint>

#include <ondrel.h>

#include "word_products.hpp"

namespace ondrel {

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

// sum = |s[0] - s[1]| for two sums in stack limbs, and its sign (+1 for zero), as
// bigint_sub_signed gives it; the larger of the two is overwritten.
inline int32_t set_signed_difference(bigint *sum, StackLimbs *s) {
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

// The word stage of alternating_sum: adds w = t_kmin to its sum in sums (even k
// in sums[0], odd in sums[1]) and each next term while t_k * up(k) / down(k)
// fits a word.  Returns the k it stopped at (kmax when every term was added),
// with w = t_k and the sums of the terms up to it.
template <typename Up, typename Down>
ONDREL_ALWAYS_INLINE int64_t alternating_sum_words(uint64_t &w, unsigned __int128 (&sums)[2],
                                                   int64_t kmin, int64_t kmax, Up up, Down down) {
    sums[kmin & 1] += w;
    int64_t k = kmin;
    for (; k < kmax; ++k) {
        const unsigned __int128 product = static_cast<unsigned __int128>(w) * up(k);
        const uint64_t hi = static_cast<uint64_t>(product >> 64);
        const uint64_t lo = static_cast<uint64_t>(product);
        const uint64_t d = down(k);
        if (hi >= d) [[unlikely]]
            break;
        w = hi ? div_words(hi, lo, d) : lo / d;
        sums[(k + 1) & 1] += w;
    }
    return k;
}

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
    return set_signed_difference(sum, s);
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
        k = alternating_sum_words(w, sums, kmin, kmax, up, down);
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

// alternating_sum for a first term t0 that is a word, for the smallest symbols:
// the word stage inline (the same steps as alternating_sum's); a sum that leaves
// the words is started again by alternating_sum, which takes the same steps and
// goes on (nothing is written before the end of the word stage).
template <typename Up, typename Down>
ONDREL_ALWAYS_INLINE int32_t alternating_sum_of_word(uint64_t t0, int64_t kmin, int64_t kmax, Up up,
                                                     Down down, bigint *term, bigint *even,
                                                     bigint *odd, bigint *sum) {
    uint64_t w = t0;
    unsigned __int128 sums[2] = {0, 0};
    if (alternating_sum_words(w, sums, kmin, kmax, up, down) != kmax) [[unlikely]]
        return alternating_sum(true, t0, kmin, kmax, up, down, term, even, odd, sum);
    return set_signed_difference(sum, sums[0], sums[1]);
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

}  // namespace ondrel
