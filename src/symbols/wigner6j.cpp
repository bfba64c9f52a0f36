// Wigner 6j symbol {j1 j2 j3; j4 j5 j6}: the product of the four triangle
// coefficients as one prime-exponent fraction, and Racah's single sum computed
// in integers over the least common denominator of its terms.
#include "arguments.hpp"
#include "entry.hpp"
#include "entry_uncleared.hpp"
#include "integer_factors.hpp"
#include "internal.hpp"
#include "selection_rules.hpp"
#include "sixj_sum.hpp"

#include <ondrel.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using ondrel::wide;

// Every factorial argument handed to the core fits an int.  With the triangle
// conditions passed, each (x + y - z) / 2 is at most min(x, y); a triad's
// (alpha + 1)! follows its three differences, so once they passed the limit it
// is below 3 * 20021, and after the whole prefactor every tj is at most
// 2 * MAX_FACTORIAL_ARG, which bounds all summation arguments.
using ondrel::arg;

// Delta(x y z)^2's factorial arguments, the last one dividing.
using ondrel::Triangle;

// The triangle of triad i of triads that passed the rules (so that every halving
// is of an even non-negative value).
Triangle triangle(const ondrel::SixjTriads &t, int i) {
    return {{t.diff[i][0] >> 1, t.diff[i][1] >> 1, t.diff[i][2] >> 1, (t.sum[i] >> 1) + 1}};
}

// The prefactor, the common denominator and the first term's denominator of
// Racah's sum in the lanes of H registers.  While the thread's cache may still
// build an entry (Cold), it is consulted for every factorial in the order of the
// arguments; otherwise no lookup can build one, and the loops run without the
// test.
template <int H, bool Cold>
ONDREL_ALWAYS_INLINE void lane_sums(const Triangle (&triads)[4], const ondrel::SixjSum &r,
                                    ondrel_scratch *ws, ondrel::LaneBlock<H> &pre,
                                    ondrel::LaneBlock<H> &lcm, ondrel::LaneBlock<H> &first) {
    using Lanes = ondrel::LaneBlock<H>;
    auto lanes = [](int64_t n) __attribute__((always_inline)) {
        if (Cold) ondrel::factorial_reach(arg(n));
        return ondrel::lane_block<H>(arg(n));
    };
    pre = Lanes{};
    for (const Triangle &t : triads) {
        pre += lanes(t.n[0]);
        pre += lanes(t.n[1]);
        pre += lanes(t.n[2]);
        pre -= lanes(t.n[3]);
    }
    ondrel::reserve_terms(ws, r.kmax - r.kmin + 1, 0);
    const auto d = ondrel::sixj_denominators<Lanes>(r, lanes);
    first = d.first;
    lcm = ondrel::max(d.top, Lanes{});
}

// Racah's sum for a symbol whose largest factorial, (kmax + 1)!, has no prime
// beyond the first 8 * H: every vector in the lanes of H registers.
template <int H, typename Up, typename Down>
void racah_lanes(const Triangle (&triads)[4], const ondrel::SixjSum &r, Up up, Down down,
                 ondrel_scratch *ws, ondrel_exact *out) {
    ondrel::LaneBlock<H> pre, lcm, first;
    if (!ondrel::factorials_missing(r.kmax + 1)) [[likely]]
        lane_sums<H, false>(triads, r, ws, pre, lcm, first);
    else
        lane_sums<H, true>(triads, r, ws, pre, lcm, first);
    ondrel::finish_lanes<H>(pre, lcm, lcm - first, ondrel::prime_count(arg(r.kmax + 1)), r.kmin,
                            r.kmax, up, down, ws, out);
}

// Small symbols: factorials up to 22!, whose exponents over the primes 2 .. 19 are
// the eight lanes of one vector (the lanes' short rows).
using ondrel::LaneHalf;
using ondrel::small_lane_row;
constexpr int kSmallFactorialMax = ondrel::kSmallLaneMax;

// The product of the primes whose lanes in odd (each 0 or 1) are 1.
ONDREL_ALWAYS_INLINE uint64_t odd_primes_product(LaneHalf odd) {
#if defined(__SSE2__)
    const __m128i set = _mm_packs_epi16(reinterpret_cast<__m128i>(-odd), _mm_setzero_si128());
    return ondrel::kSmallLaneTables.square_free[_mm_movemask_epi8(set)];
#else
    int set = 0;
    for (int i = 0; i < 8; ++i) set |= odd[i] << i;
    return ondrel::kSmallLaneTables.square_free[set];
#endif
}

typedef uint16_t LaneIndices __attribute__((vector_size(16)));  // non-negative lanes

// Makes v computed here, in one register: without it the compiler loads every
// factor of a sum or product first and keeps them, spilled, until the value's use.
ONDREL_ALWAYS_INLINE void settle(LaneHalf &v) {
#if defined(__GNUC__) && defined(__SSE2__)
    __asm__("" : "+x"(v));
#endif
}
ONDREL_ALWAYS_INLINE void settle(uint64_t &v) {
#if defined(__GNUC__)
    __asm__("" : "+r"(v));
#endif
}

// Whether any lane of v is nonzero.
ONDREL_ALWAYS_INLINE bool any_lane(LaneHalf v) {
    uint64_t half[2];
    __builtin_memcpy(half, &v, sizeof half);
    return (half[0] | half[1]) != 0;
}

// The record's sum, num = 1, den, root_num = 1 and root_den, set in that order as
// bigint_set_word sets them: by plain stores when no field holds a big integer and
// every word fits FLINT's small form (one test for all: a small non-negative value
// has its top two bits clear, a big one's tagged pointer and a negative value do
// not, as in exact_set_zero).
ONDREL_ALWAYS_INLINE void set_words(ondrel_exact *out, uint64_t sum, uint64_t den,
                                    uint64_t root_den) {
    const uint64_t fields = static_cast<uint64_t>(out->sum | out->num | out->den | out->root_num |
                                                  out->root_den);
    if ((fields | sum | den | root_den) >> (FLINT_BITS - 2)) [[unlikely]] {
        ondrel::bigint_set_word(&out->sum, sum);
        ondrel::bigint_set_word(&out->num, 1);
        ondrel::bigint_set_word(&out->den, den);
        ondrel::bigint_set_word(&out->root_num, 1);
        ondrel::bigint_set_word(&out->root_den, root_den);
        return;
    }
    out->sum = static_cast<fmpz>(sum);
    out->num = 1;
    out->den = static_cast<fmpz>(den);
    out->root_num = 1;
    out->root_den = static_cast<fmpz>(root_den);
}

// Every symbol but the small ones small_symbol takes, and any on a thread whose
// cache misses a factorial they need.
[[gnu::noinline]] void sixj_general(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6,
                                    ondrel_exact *out) {
    // Each path below either marks the record zero or sets every field of it.
    const ondrel::SixjTriads t = ondrel::sixj_triads(tj1, tj2, tj3, tj4, tj5, tj6);
    if (t.fail) return ondrel::exact_set_zero(out);
    // The sums are even and non-negative now, and so are those of the bounds.
    const int64_t a1 = t.sum[0] >> 1, a2 = t.sum[1] >> 1, a3 = t.sum[2] >> 1, a4 = t.sum[3] >> 1;
    const int64_t b1 = (wide(tj1) + tj2 + tj4 + tj5) >> 1;
    const int64_t b2 = (wide(tj2) + tj3 + tj5 + tj6) >> 1;
    const int64_t b3 = (wide(tj3) + tj1 + tj6 + tj4) >> 1;
    const ondrel::SixjSum r(a1, a2, a3, a4, b1, b2, b3);
    const int64_t kmin = r.kmin, kmax = r.kmax;
    if (kmin > kmax) return ondrel::exact_set_zero(out);
    ondrel::exact_begin(out);

    // The lanes use the workspace's big integers only; its vectors are made ready
    // for the general path below.
    ondrel_scratch *ws = ondrel::scratch_acquire_uncleared();
    bigint *even = ondrel::scratch_big(ws, ondrel::kSumEven);
    bigint *odd_sum = ondrel::scratch_big(ws, ondrel::kSumOdd);
    bigint *term = ondrel::scratch_big(ws, ondrel::kSumTerm);
    // (k + 2)! <= (kmax + 1)! was built before any step of the sum.
    auto up = [&r](int64_t k) __attribute__((always_inline)) { return r.up(k); };
    auto down = [&r](int64_t k) __attribute__((always_inline)) { return r.down(k); };
    // The factorials in the order they have always been taken: the first beyond
    // the table is the one the stop names, and a cold thread builds its cache
    // entries in this order.
    const Triangle triads[4] = {triangle(t, 0), triangle(t, 1), triangle(t, 2), triangle(t, 3)};

    if (kmax + 1 <= ondrel::lane_factorial_max(2)) return racah_lanes<2>(triads, r, up, down, ws, out);
    if (kmax + 1 <= ondrel::lane_factorial_max(4)) return racah_lanes<4>(triads, r, up, down, ws, out);
    if (kmax + 1 <= ondrel::lane_factorial_max(6)) return racah_lanes<6>(triads, r, up, down, ws, out);

    ondrel::workspace_vectors_ready(ws);
    pfrac *pre = &ws->prefactor;
    int32_t *lcm = ws->lcm[0];
    std::fill_n(lcm, ws->lcm_len[0], 0);
    ws->lcm_len[0] = 0;
    ondrel::clear_used(pre);
    int pre_used = 0;
    for (const Triangle &t : triads) {
        pre_used = std::max(pre_used, ondrel::add_factorial_exps(pre->exps, arg(t.n[0]), +1));
        pre_used = std::max(pre_used, ondrel::add_factorial_exps(pre->exps, arg(t.n[1]), +1));
        pre_used = std::max(pre_used, ondrel::add_factorial_exps(pre->exps, arg(t.n[2]), +1));
        pre_used = std::max(pre_used, ondrel::add_factorial_exps(pre->exps, arg(t.n[3]), -1));
    }
    pre->used = pre_used;

    // Only the first term's exponents are kept; the others only raise the common
    // denominator's.  (k + 1)! may still pass the table here and stop.
    ondrel::reserve_terms(ws, kmax - kmin + 1, 1);
    pfrac *first = &ws->terms[0];
    auto fraction = [&](int32_t *e, int64_t k) {
        int len = ondrel::add_factorial_exps(e, arg(k - a1), -1);
        len = std::max(len, ondrel::add_factorial_exps(e, arg(k - a2), -1));
        len = std::max(len, ondrel::add_factorial_exps(e, arg(k - a3), -1));
        len = std::max(len, ondrel::add_factorial_exps(e, arg(k - a4), -1));
        len = std::max(len, ondrel::add_factorial_exps(e, arg(b1 - k), -1));
        len = std::max(len, ondrel::add_factorial_exps(e, arg(b2 - k), -1));
        len = std::max(len, ondrel::add_factorial_exps(e, arg(b3 - k), -1));
        len = std::max(len, ondrel::add_factorial_exps(e, arg(k + 1), +1));
        return len;
    };
    ondrel::clear_used(first);
    int used = fraction(first->exps, kmin);
    first->used = used;
    for (int i = 0; i < used; ++i) lcm[i] = std::max(0, -first->exps[i]);
    if (kmax > kmin) {
        // Each later term's exponents from the previous one's, by the integers of
        // the ratio of their factorials: t(k) / t(k - 1) = (b1 - k + 1) (b2 - k + 1)
        // (b3 - k + 1) (k + 1) / ((k - a1) (k - a2) (k - a3) (k - a4)).  Only the
        // exponents those integers change can raise the common denominator.  The
        // factorials are still reached in the order of fraction(), so that the
        // cache builds the same entries in the same order and the same one stops;
        // once every one up to (kmax + 1)! is at hand, reaching them does nothing.
        pfrac *later = &ws->aux;
        ondrel::clear_used(later);
        std::copy_n(first->exps, used, later->exps);
        int later_used = used;
        int32_t *e = later->exps;
        const bool cold = ondrel::factorials_missing(kmax + 1);
        for (int64_t k = kmin + 1; k <= kmax; ++k) {
            if (cold)
                for (int64_t n : {k - a1, k - a2, k - a3, k - a4, b1 - k, b2 - k, b3 - k, k + 1})
                    ondrel::factorial_reach(arg(n));
            int touched[8 * ondrel::kMaxPrimeFactors], count = 0;
            for (int64_t n : {k - a1, k - a2, k - a3, k - a4})
                ondrel::add_integer_exps(e, n, -1, touched, &count);
            for (int64_t n : {b1 - k + 1, b2 - k + 1, b3 - k + 1, k + 1})
                ondrel::add_integer_exps(e, n, +1, touched, &count);
            for (int c = 0; c < count; ++c) {
                const int i = touched[c];
                lcm[i] = std::max(lcm[i], -e[i]);
            }
            const int len = ondrel::prime_count(arg(std::max({k + 1, b1 - k, b2 - k, b3 - k})));
            later_used = std::max(later_used, len);
        }
        later->used = later_used;
        used = std::max(used, later_used);
    }
    ws->lcm_len[0] = used;

    // The first term L * t(kmin); the others follow from it by the ratio of
    // consecutive terms.
    bool in_word = false;
    uint64_t t0_word = 0;
    if (used <= ondrel::kWordPathPrimes) {
        ondrel::PrimePowerProduct t0;
        for (int i = 0; i < used; ++i) {
            const int e = lcm[i] + first->exps[i];
            if (e > 0) t0.take(i, e);
        }
        in_word = t0.in_word();
        t0_word = t0.word();
        if (!in_word) t0.set(term);
    } else {
        pfrac_lcm_scaled_product(term, lcm, first->exps, +1, used);
    }
    out->sum_sign = ondrel::alternating_sum(in_word, t0_word, kmin, kmax, up, down, term, even,
                                            odd_sum, &out->sum);
    if (pre_used <= ondrel::kWordPathPrimes && used <= ondrel::kWordPathPrimes) {
        ondrel::sqrt_rational_words(pre->exps, pre_used, lcm, used, out);
    } else {
        bigint_set_u64(&out->num, 1);
        bigint_set_u64(&out->den, 1);
        bigint_set_u64(&out->root_num, 1);
        bigint_set_u64(&out->root_den, 1);
        pfrac_to_sqrt_rational_ws(pre, &out->num, &out->den, &out->root_num, &out->root_den);
        pfrac_bigint_mul_prime_pow_array(&out->den, lcm, used);
    }
}

// Symbols whose every tj is below 32, which a single OR finds, and among which are
// all those within 22! (each tj of a triad is at most half its sum, so at most
// kmax).  The rules, then, when the largest factorial is at most 22! and the
// thread's cache holds every factorial up to it (so that no lookup could build an
// entry), Racah's sum in the eight lanes of one vector with every integer of the
// record in a word; any other symbol goes on to sixj_general (with at most the
// fields of exact_begin set and the workspace created).  Out of line, as
// sixj_general, so that the evaluator passes its arguments on by a jump and keeps
// no frame of its own.
[[gnu::noinline]] void small_symbol(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6,
                                    ondrel_exact *out) {
    auto general = [&]() __attribute__((always_inline)) {
        return sixj_general(tj1, tj2, tj3, tj4, tj5, tj6, out);
    };
    // The triads (j1 j2 j3), (j1 j5 j6), (j4 j2 j6) and (j4 j5 j3) in the first four
    // lanes, as in sixj_triads, the other lanes zero: every value fits 16 bits.
    auto triad_lanes = [](int a, int b, int c, int d) __attribute__((always_inline)) {
        return LaneHalf{static_cast<int16_t>(a), static_cast<int16_t>(b),
                        static_cast<int16_t>(c), static_cast<int16_t>(d)};
    };
    const LaneHalf x = triad_lanes(tj1, tj1, tj4, tj4), y = triad_lanes(tj2, tj5, tj2, tj5),
                   z = triad_lanes(tj3, tj6, tj6, tj3);
    const LaneHalf d0 = x + y - z, d1 = x - y + z, d2 = y + z - x, twice_a = x + y + z;
    if (any_lane(((d0 | d1 | d2) < 0) | (d0 & 1))) {
        return ondrel::exact_set_zero(out);
    }
    // The sums are even and non-negative now, and so are those of the bounds; the
    // lanes are read as unsigned, without a sign extension.
    const LaneIndices i0 = reinterpret_cast<LaneIndices>(d0), i1 = reinterpret_cast<LaneIndices>(d1),
                      i2 = reinterpret_cast<LaneIndices>(d2),
                      sums = reinterpret_cast<LaneIndices>(twice_a);
    const int64_t s[4] = {sums[0], sums[1], sums[2], sums[3]};
    const int64_t twice_b[3] = {wide(tj1) + tj2 + tj4 + tj5, wide(tj2) + tj3 + tj5 + tj6,
                                wide(tj3) + tj1 + tj6 + tj4};
    const int64_t kmin = std::max({s[0], s[1], s[2], s[3]}) >> 1;
    const int64_t kmax = std::min({twice_b[0], twice_b[1], twice_b[2]}) >> 1;
    if (kmin > kmax) {
        return ondrel::exact_set_zero(out);
    }
    if (kmax + 1 > kSmallFactorialMax || ondrel::factorials_missing(kmax + 1)) return general();
    ondrel::exact_begin(out);

    LaneHalf pre{};
    for (int i = 0; i < 4; ++i) {
        pre += small_lane_row(i0[i]) + small_lane_row(i1[i]) + small_lane_row(i2[i]);
        pre -= small_lane_row(s[i] + 2);
        settle(pre);
    }
    // The term's denominator over its numerator (k + 1)!, from 2k.
    auto denominator = [&s, &twice_b](int64_t k2) __attribute__((always_inline)) {
        LaneHalf d = small_lane_row(k2 - s[0]) + small_lane_row(k2 - s[1]);
        d += small_lane_row(k2 - s[2]) + small_lane_row(k2 - s[3]);
        d += small_lane_row(twice_b[0] - k2) + small_lane_row(twice_b[1] - k2) +
             small_lane_row(twice_b[2] - k2);
        return d - small_lane_row(k2 + 2);
    };
    const LaneHalf first = denominator(2 * kmin);
    LaneHalf lcm = first > 0 ? first : LaneHalf{};
    for (int64_t k = kmin + 1; k <= kmax; ++k) {
        const LaneHalf d = denominator(2 * k);
        lcm = d > lcm ? d : lcm;
    }
    // Each squared triangle coefficient is the reciprocal of an integer,
    // (a + b + c + 1)! / (a! b! c!), so no exponent of the prefactor is positive:
    // the record's num and root_num are 1, den takes half of each negated one
    // besides the lcm, and root_den the primes of the odd ones.  Both exponent
    // vectors below are then non-negative, as small_lanes_word needs.
    const LaneHalf inverse = -pre;
    uint64_t w, den;
    if (!ondrel::small_lanes_word(lcm - first, &w) ||
        !ondrel::small_lanes_word(lcm + (inverse >> 1), &den))
        return general();
    settle(den);

    // The terms t(k + 1) = t(k) up(k) / down(k) exactly, as one alternating sum
    // r = t(k) - r.  Of at most 22 terms, 11 have each parity: with every term
    // below 2^59, each partial sum lies within 63 bits.
    const int64_t a1 = s[0] >> 1, a2 = s[1] >> 1, a3 = s[2] >> 1, a4 = s[3] >> 1;
    const int64_t b1 = twice_b[0] >> 1, b2 = twice_b[1] >> 1, b3 = twice_b[2] >> 1;
    constexpr int kTermBits = 59;
    static_assert(static_cast<unsigned __int128>((kSmallFactorialMax + 1) / 2 + 1) << kTermBits <
                  static_cast<unsigned __int128>(1) << 63);
    if (w >> kTermBits) return general();
    int64_t r = static_cast<int64_t>(w);
    for (int64_t k = kmin; k < kmax; ++k) {
        const uint64_t up = static_cast<uint64_t>((k + 2) * (b1 - k) * (b2 - k) * (b3 - k));
        const uint64_t down =
            static_cast<uint64_t>((k + 1 - a1) * (k + 1 - a2) * (k + 1 - a3) * (k + 1 - a4));
        const unsigned __int128 product = static_cast<unsigned __int128>(w) * up;
        const uint64_t hi = static_cast<uint64_t>(product >> 64);
        if (hi >= down) return general();
        w = ondrel::div_words(hi, static_cast<uint64_t>(product), down);
        if (w >> kTermBits) return general();
        r = static_cast<int64_t>(w) - r;
    }
    // The sum over k of (-1)^k t(k) is (-1)^kmax r.
    const int64_t sum = (kmax & 1) ? -r : r;

    ondrel::reserve_terms(ondrel::scratch_acquire_uncleared(), kmax - kmin + 1, 0);
    out->sum_sign = sum < 0 ? -1 : 1;
    set_words(out, static_cast<uint64_t>(sum < 0 ? -sum : sum), den,
              odd_primes_product(inverse & 1));
}

}  // namespace

extern "C" {

void wigner6j_exact(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, ondrel_exact *out) {
    if (static_cast<unsigned>(tj1 | tj2 | tj3 | tj4 | tj5 | tj6) < 32)
        return small_symbol(tj1, tj2, tj3, tj4, tj5, tj6, out);
    return sixj_general(tj1, tj2, tj3, tj4, tj5, tj6, out);
}

float wigner6j_f(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6) {
    return ondrel::evaluate_as_uncleared<float>(
        [&](ondrel_exact *e) { wigner6j_exact(tj1, tj2, tj3, tj4, tj5, tj6, e); });
}

double wigner6j(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6) {
    return ondrel::evaluate_as_uncleared<double>(
        [&](ondrel_exact *e) { wigner6j_exact(tj1, tj2, tj3, tj4, tj5, tj6, e); });
}

long double wigner6j_l(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6) {
    return ondrel::evaluate_as_uncleared<long double>(
        [&](ondrel_exact *e) { wigner6j_exact(tj1, tj2, tj3, tj4, tj5, tj6, e); });
}

void wigner6j_mpfr(mpfr_ptr rop, int tj1, int tj2, int tj3, int tj4, int tj5, int tj6,
                   mpfr_rnd_t rnd) {
    ondrel::evaluate_mpfr(
        rop, rnd, [&](ondrel_exact *e) { wigner6j_exact(tj1, tj2, tj3, tj4, tj5, tj6, e); });
}

int wigner6j_max_factorial(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6) {
    const int64_t b1 = (wide(tj1) + tj2 + tj4 + tj5) / 2;
    const int64_t b2 = (wide(tj2) + tj3 + tj5 + tj6) / 2;
    const int64_t b3 = (wide(tj3) + tj1 + tj6 + tj4) / 2;
    return ondrel::saturate_int(std::max({b1, b2, b3}) + 1);
}

}  // extern "C"

// Correctly rounded: the exact value rounded once.
extern "C" {

float wigner6j_cr_f(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6) {
    return ondrel::evaluate_cr_uncleared<float>(
        [&](ondrel_exact *e) { wigner6j_exact(tj1, tj2, tj3, tj4, tj5, tj6, e); });
}

double wigner6j_cr(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6) {
    return ondrel::evaluate_cr_uncleared<double>(
        [&](ondrel_exact *e) { wigner6j_exact(tj1, tj2, tj3, tj4, tj5, tj6, e); });
}

long double wigner6j_cr_l(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6) {
    return ondrel::evaluate_cr_uncleared<long double>(
        [&](ondrel_exact *e) { wigner6j_exact(tj1, tj2, tj3, tj4, tj5, tj6, e); });
}

int wigner6j_cr_mpfr(mpfr_ptr rop, int tj1, int tj2, int tj3, int tj4, int tj5, int tj6,
                     mpfr_rnd_t rnd) {
    return ondrel::evaluate_mpfr_cr(
        rop, rnd, [&](ondrel_exact *e) { wigner6j_exact(tj1, tj2, tj3, tj4, tj5, tj6, e); });
}

}  // extern "C"
