// Wigner 9j symbol {j1 j2 j3; j4 j5 j6; j7 j8 j9} as the single sum over x of
// (-1)^(2x) (2x+1) {j1 j4 j7; j8 j9 x} {j2 j5 j8; j4 x j6} {j3 j6 j9; x j1 j2}.
// Six of the twelve triangle factors do not depend on x and form one square-root
// prefactor; the other six come in equal pairs, so the x-dependent part is
// rational.  Two passes over x: the first evaluates every x-term and finds one
// common denominator for all of them, the second scales the kept terms to it and
// adds them as exact integers.
//
// Factorials are reached (limit check, cache entry built on first use) in the
// order of the straightforward evaluation, which adds each one's exponent vector;
// here most exponents follow from the previous term's by the prime factors of a
// few small integers instead, and a symbol whose factorials all lie within 226!
// (the first 48 primes) and within the thread's complete cache takes them from
// the core's constant lane table.  Each 6j sum is formed without the prime
// powers common to all its terms; the x-term's scale puts them back.
#include "entry.hpp"
#include "entry_uncleared.hpp"
#include "internal.hpp"
#include "selection_rules.hpp"
#include "wigner9j_lanes.hpp"
#include "wigner9j_xterms.hpp"

#include <ondrel.h>

#include <algorithm>
#include <cstdint>

namespace {

// ---------------------------------------------------------------------------
// Every other symbol: exponent vectors over the whole prime table.

void ninej_general(const NineJ &j, ondrel_scratch *s, ondrel_exact *out) {
    ondrel::workspace_vectors_ready(s);
    const int tj1 = j.tj1, tj2 = j.tj2, tj3 = j.tj3, tj4 = j.tj4, tj5 = j.tj5, tj6 = j.tj6,
              tj7 = j.tj7, tj8 = j.tj8, tj9 = j.tj9;
    // Factorials up to this are at hand: reaching them again builds nothing and
    // cannot stop.  Read once; what is at hand only grows during the evaluation.
    const int known = ondrel::factorials_ready();
    pfrac *pre = &s->prefactor;
    pfrac *half = &s->aux;
    int32_t *const *lcm = s->lcm;
    pfrac_zero(pre);
    pfrac_zero(half);
    std::fill_n(lcm[0], s->lcm_len[0], 0);
    s->lcm_len[0] = 0;

    add_triangle(pre, tj1, tj4, tj7);
    add_triangle(pre, tj7, tj8, tj9);
    add_triangle(pre, tj1, tj2, tj3);
    add_triangle(pre, tj3, tj6, tj9);
    add_triangle(pre, tj4, tj5, tj6);
    add_triangle(pre, tj2, tj5, tj8);

    const int x_first = arg(j.x_first), x_last = arg(j.x_last);
    const size_t x_count = static_cast<size_t>((x_last - x_first) / 2 + 1);
    bigint *even = ondrel::scratch_big(s, ondrel::kNinejEven);
    bigint *odd = ondrel::scratch_big(s, ondrel::kNinejOdd);
    bigint *term = ondrel::scratch_big(s, ondrel::kNinejTerm);
    int n1 = s->lcm_len[1], n2 = s->lcm_len[2], n3 = s->lcm_len[3];
    int m = 0;

    // The kept terms live only during this call, on the stack for small symbols,
    // past that on the heap outside the counted allocators.
    std::array<std::byte, 4096> local;
    ondrel::UncountedHeap upstream;
    std::pmr::monotonic_buffer_resource arena(local.data(), local.size(), &upstream);
    std::pmr::vector<XTerm> xs(&arena);
    xs.resize(x_count);
    std::pmr::vector<int32_t> w(&arena);
    w.reserve(x_count * 16);

    // The three sums' first terms, kept from one x to the next, with room for
    // factorials up to the largest the symbol reaches.
    const int top_cap = std::min(
        wigner9j_max_factorial(tj1, tj2, tj3, tj4, tj5, tj6, tj7, tj8, tj9), MAX_FACTORIAL_ARG);
    const size_t room =
        static_cast<size_t>(ondrel::shared_factorial_span(ondrel::prime_count(top_cap)));
    std::pmr::vector<int32_t> first_exps(3 * room, 0, &arena);
    FirstTerm firsts[3] = {{first_exps.data(), top_cap},
                           {first_exps.data() + room, top_cap},
                           {first_exps.data() + 2 * room, top_cap}};

    const XFactor factor = {{tj1, tj4, tj2}, {tj9, tj8, tj6}};
    for (size_t i = 0; i < x_count; ++i) {
        XTerm &x = xs[i];
        x.tx = x_first + 2 * static_cast<int>(i);
        if (i == 0)
            factor.first(half, x.tx);
        else
            factor.next(half, x.tx, known);
        int s1, s2, s3;
        sixj_scaled_sum(tj1, tj4, tj7, tj8, tj9, x.tx, &x.mag[0], &s1, lcm[1], &n1, even, odd,
                        term, s, known, &firsts[0]);
        sixj_scaled_sum(tj1, tj2, tj3, tj6, tj9, x.tx, &x.mag[1], &s2, lcm[2], &n2, even, odd,
                        term, s, known, &firsts[1]);
        sixj_scaled_sum(tj5, tj4, tj6, x.tx, tj2, tj8, &x.mag[2], &s3, lcm[3], &n3, even, odd,
                        term, s, known, &firsts[2]);
        x.sign = s1 * s2 * s3;
        const int n = std::max({half->used, n1, n2, n3});
        x.n = n;
        x.at = w.size();
        w.resize(w.size() + static_cast<size_t>(n));
        int32_t *wx = w.data() + x.at;
        // The common denominator follows L1 L2 L3 over the x-factor; the kept sums
        // lack G1 G2 G3, so the scale's exponents are lcm[0] - w.
        x_exponents(lcm, half->exps, n, wx);
        m = std::max(m, n);
    }

    // Each term's factor (tx + 1) prod p^(lcm[0] - w): never a negative exponent,
    // lcm[0] being at least each x's exponents, and those at least w.  Long ones go through the exponents padded with
    // zeros to m.
    std::pmr::vector<int32_t> padded(&arena);
    if (m > kWordPrimes) padded.assign(static_cast<size_t>(m), 0);
    bigint *scale = ondrel::scratch_big(s, ondrel::kNinejScale);
    XSums sums(ondrel::scratch_big(s, ondrel::kNinejXPos), ondrel::scratch_big(s, ondrel::kNinejXNeg),
               ondrel::scratch_big(s, ondrel::kNinejXTerm0),
               ondrel::scratch_big(s, ondrel::kNinejXTerm1));
    int dirty = 0;
    XScales scales;
    for (XTerm &x : xs) {
        if (bigint_is_zero(&x.mag[0]) || bigint_is_zero(&x.mag[1]) || bigint_is_zero(&x.mag[2]))
            continue;
        const int32_t *wx = w.data() + x.at;
        // Most scales follow from the previous kept term's; the first, and any
        // beyond the limbs, are built from the exponents.
        if (!scales.next(wx, x.n, x.tx, scale)) {
            if (m <= kWordPrimes) {
                ondrel::PrimePowerProduct f;
                f.take_word(static_cast<uint64_t>(x.tx) + 1);
                for (int p = 0; p < m; ++p) {
                    const int e = lcm[0][p] - (p < x.n ? wx[p] : 0);
                    if (e > 0) f.take(p, e);
                }
                f.set(scale);
            } else {
                std::copy_n(wx, x.n, padded.data());
                if (dirty > x.n) std::fill(padded.data() + x.n, padded.data() + dirty, 0);
                dirty = x.n;
                pfrac_lcm_scaled_product(scale, lcm[0], padded.data(), -1, m);
                bigint_mul_u64(scale, scale, static_cast<uint64_t>(x.tx) + 1);
            }
            scales.keep(wx, x.n, x.tx, scale);
        }
        sums.add(x.sign < 0, scale, &x.mag[0], &x.mag[1], &x.mag[2]);
    }
    for (XTerm &x : xs)
        for (bigint &b : x.mag) bigint_free(&b);
    out->sum_sign = sums.finish(&out->sum);

    bigint_set_u64(&out->num, 1);
    bigint_set_u64(&out->den, 1);
    bigint_set_u64(&out->root_num, 1);
    bigint_set_u64(&out->root_den, 1);
    if (pre->used <= kWordPrimes && m <= kWordPrimes) {
        ondrel::sqrt_rational_words(pre->exps, pre->used, lcm[0], m, out);
    } else {
        pfrac_to_sqrt_rational_ws(pre, &out->num, &out->den, &out->root_num, &out->root_den);
        pfrac_bigint_mul_prime_pow_array(&out->den, lcm[0], m);
    }

    s->lcm_len[0] = std::max(s->lcm_len[0], m);
    s->lcm_len[1] = std::max(s->lcm_len[1], n1);
    s->lcm_len[2] = std::max(s->lcm_len[2], n2);
    s->lcm_len[3] = std::max(s->lcm_len[3], n3);
}

}  // namespace

extern "C" {

void wigner9j_exact(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7, int tj8,
                    int tj9, ondrel_exact *out) {
    if (ondrel::ninej_rules_fail(tj1, tj2, tj3, tj4, tj5, tj6, tj7, tj8, tj9))
        return ondrel::exact_set_zero(out);
    const ondrel::XRange x = ondrel::ninej_x_range(tj1, tj2, tj4, tj6, tj8, tj9);
    const int64_t xmin = x.first, xmax = x.last;
    if (xmin > xmax) return ondrel::exact_set_zero(out);
    ondrel_exact_reset(out);
    // Under the parity rules (-1)^tx is the same for every tx of the range.
    out->phase = ((wide(tj3) + tj5 + tj7) & 1) ? -1 : 1;

    // The lanes use the workspace's big integers only; ninej_general makes its
    // vectors ready.
    ondrel_scratch *s = ondrel::scratch_acquire_uncleared();
    const NineJ j = {tj1, tj2, tj3, tj4, tj5, tj6, tj7, tj8, tj9, xmin, xmax};
    // The lanes only where no factorial lookup could build an entry or stop.
    const int complete = ondrel::factorials_ready();
    if (ninej_in_lanes<2>(j, s, out, std::min(ondrel::lane_factorial_max(2), complete))) return;
    const int64_t top = largest_lane_factorial(j);
    if (top <= complete) {
        if (top <= ondrel::lane_factorial_max(4)) {
            if (ninej_in_lanes<4>(j, s, out, arg(top))) return;
        } else if (top <= ondrel::lane_factorial_max(6)) {
            if (ninej_in_lanes<6>(j, s, out, arg(top))) return;
        }
    }
    ninej_general(j, s, out);
}

float wigner9j_f(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7, int tj8,
                 int tj9) {
    return ondrel::evaluate_as_uncleared<float>([&](ondrel_exact *e) {
        wigner9j_exact(tj1, tj2, tj3, tj4, tj5, tj6, tj7, tj8, tj9, e);
    });
}

double wigner9j(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7, int tj8,
                int tj9) {
    return ondrel::evaluate_as_uncleared<double>([&](ondrel_exact *e) {
        wigner9j_exact(tj1, tj2, tj3, tj4, tj5, tj6, tj7, tj8, tj9, e);
    });
}

long double wigner9j_l(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7, int tj8,
                       int tj9) {
    return ondrel::evaluate_as_uncleared<long double>([&](ondrel_exact *e) {
        wigner9j_exact(tj1, tj2, tj3, tj4, tj5, tj6, tj7, tj8, tj9, e);
    });
}

void wigner9j_mpfr(mpfr_ptr rop, int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7,
                   int tj8, int tj9, mpfr_rnd_t rnd) {
    ondrel::evaluate_mpfr(rop, rnd, [&](ondrel_exact *e) {
        wigner9j_exact(tj1, tj2, tj3, tj4, tj5, tj6, tj7, tj8, tj9, e);
    });
}

int wigner9j_max_factorial(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7,
                           int tj8, int tj9) {
    const int64_t sum = wide(tj1) + tj2 + tj3 + tj4 + tj5 + tj6 + tj7 + tj8 + tj9;
    const int64_t x_top = std::min({wide(tj1) + tj9, wide(tj2) + tj6, wide(tj4) + tj8});
    return ondrel::saturate_int((sum + 2 * x_top) / 2 + 1);
}

}  // extern "C"

// Correctly rounded: the exact value rounded once.
extern "C" {

float wigner9j_cr_f(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7, int tj8,
                    int tj9) {
    return ondrel::evaluate_cr_uncleared<float>(
        [&](ondrel_exact *e) { wigner9j_exact(tj1, tj2, tj3, tj4, tj5, tj6, tj7, tj8, tj9, e); });
}

double wigner9j_cr(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7, int tj8,
                   int tj9) {
    return ondrel::evaluate_cr_uncleared<double>(
        [&](ondrel_exact *e) { wigner9j_exact(tj1, tj2, tj3, tj4, tj5, tj6, tj7, tj8, tj9, e); });
}

long double wigner9j_cr_l(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7, int tj8,
                          int tj9) {
    return ondrel::evaluate_cr_uncleared<long double>(
        [&](ondrel_exact *e) { wigner9j_exact(tj1, tj2, tj3, tj4, tj5, tj6, tj7, tj8, tj9, e); });
}

int wigner9j_cr_mpfr(mpfr_ptr rop, int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7,
                     int tj8, int tj9, mpfr_rnd_t rnd) {
    return ondrel::evaluate_mpfr_cr(rop, rnd, [&](ondrel_exact *e) {
        wigner9j_exact(tj1, tj2, tj3, tj4, tj5, tj6, tj7, tj8, tj9, e);
    });
}

}  // extern "C"
