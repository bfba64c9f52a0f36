// Wigner 6j symbol {j1 j2 j3; j4 j5 j6}: the product of the four triangle
// coefficients as one prime-exponent fraction, and Racah's single sum computed
// in integers over the least common denominator of its terms.
#include "entry.hpp"
#include "entry_uncleared.hpp"
#include "integer_factors.hpp"
#include "internal.hpp"
#include "selection_rules.hpp"

#include <ondrel.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

using ondrel::wide;

// Every factorial argument handed to the core fits an int.  With the triangle
// conditions passed, each (x + y - z) / 2 is at most min(x, y); a triad's
// (alpha + 1)! follows its three differences, so once they passed the limit it
// is below 3 * 20021, and after the whole prefactor every tj is at most
// 2 * MAX_FACTORIAL_ARG, which bounds all summation arguments.
int arg(int64_t n) { return static_cast<int>(n); }

// Delta(x y z)^2 = ((x+y-z)/2)! ((x-y+z)/2)! ((-x+y+z)/2)! / ((x+y+z)/2 + 1)!: the
// arguments of its factorials, the last one dividing.
struct Triangle {
    int64_t n[4];
};

Triangle triangle(int x, int y, int z) {
    return {{(wide(x) + y - z) / 2, (wide(x) - y + z) / 2, (-wide(x) + y + z) / 2,
             (wide(x) + y + z) / 2 + 1}};
}

// Racah's sum for a symbol whose largest factorial, (kmax + 1)!, has no prime
// beyond the first 8 * H: every vector in the lanes of H registers.  The
// thread's cache is only consulted while it may still build an entry, and then
// in the order of the arguments.
template <int H, typename Up, typename Down>
void racah_lanes(const Triangle (&triads)[4], const int64_t (&a)[4], const int64_t (&b)[3],
                 int64_t kmin, int64_t kmax, Up up, Down down, ondrel_scratch *ws,
                 ondrel_exact *out) {
    using Lanes = ondrel::LaneBlock<H>;
    const bool cold = ondrel::factorials_missing(kmax + 1);
    auto lanes = [cold](int64_t n) __attribute__((always_inline)) {
        if (cold) ondrel::factorial_reach(arg(n));
        return ondrel::lane_block<H>(arg(n));
    };
    Lanes pre{};
    for (const Triangle &t : triads) {
        pre += lanes(t.n[0]);
        pre += lanes(t.n[1]);
        pre += lanes(t.n[2]);
        pre -= lanes(t.n[3]);
    }
    ondrel::reserve_terms(ws, kmax - kmin + 1, 0);
    // The term's denominator over its numerator (k + 1)!, one lookup a statement.
    auto denominator = [&](int64_t k) __attribute__((always_inline)) {
        Lanes d = lanes(k - a[0]);
        d += lanes(k - a[1]);
        d += lanes(k - a[2]);
        d += lanes(k - a[3]);
        d += lanes(b[0] - k);
        d += lanes(b[1] - k);
        d += lanes(b[2] - k);
        d -= lanes(k + 1);
        return d;
    };
    const Lanes first = denominator(kmin);
    Lanes lcm = ondrel::max(first, Lanes{});
    for (int64_t k = kmin + 1; k <= kmax; ++k) lcm = ondrel::max(lcm, denominator(k));
    ondrel::finish_lanes<H>(pre, lcm, lcm - first, ondrel::prime_count(arg(kmax + 1)), kmin, kmax,
                            up, down, ws, out);
}

static_assert(static_cast<unsigned __int128>(MAX_FACTORIAL_ARG + 1) * (MAX_FACTORIAL_ARG + 1) *
                      (MAX_FACTORIAL_ARG + 1) * (MAX_FACTORIAL_ARG + 1) <
                  (static_cast<unsigned __int128>(1) << 64),
              "four recurrence factors fit one word");

}  // namespace

extern "C" {

void wigner6j_exact(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, ondrel_exact *out) {
    // Each path below either marks the record zero or sets every field of it.
    if (ondrel::sixj_rules_fail(tj1, tj2, tj3, tj4, tj5, tj6)) return ondrel::exact_set_zero(out);
    const int64_t a1 = (wide(tj1) + tj2 + tj3) / 2;
    const int64_t a2 = (wide(tj1) + tj5 + tj6) / 2;
    const int64_t a3 = (wide(tj4) + tj2 + tj6) / 2;
    const int64_t a4 = (wide(tj4) + tj5 + tj3) / 2;
    const int64_t b1 = (wide(tj1) + tj2 + tj4 + tj5) / 2;
    const int64_t b2 = (wide(tj2) + tj3 + tj5 + tj6) / 2;
    const int64_t b3 = (wide(tj3) + tj1 + tj6 + tj4) / 2;
    const int64_t kmin = std::max({a1, a2, a3, a4});
    const int64_t kmax = std::min({b1, b2, b3});
    if (kmin > kmax) return ondrel::exact_set_zero(out);
    ondrel::exact_begin(out);

    // The lanes use the workspace's big integers only; its vectors are made ready
    // for the general path below.
    ondrel_scratch *ws = ondrel::scratch_acquire_uncleared();
    bigint *even = &ws->big[4], *odd_sum = &ws->big[5], *term = &ws->big[6];
    auto up = [&](int64_t k) __attribute__((always_inline)) {
        // Each factor is at most MAX_FACTORIAL_ARG + 1 (k + 2 <= kmax + 1, whose
        // factorial was built before), so four fit one word.
        return static_cast<uint64_t>(k + 2) * static_cast<uint64_t>(b1 - k) *
               static_cast<uint64_t>(b2 - k) * static_cast<uint64_t>(b3 - k);
    };
    auto down = [&](int64_t k) __attribute__((always_inline)) {
        return static_cast<uint64_t>(k + 1 - a1) * static_cast<uint64_t>(k + 1 - a2) *
               static_cast<uint64_t>(k + 1 - a3) * static_cast<uint64_t>(k + 1 - a4);
    };
    // The factorials in the order they have always been taken: the first beyond
    // the table is the one the stop names, and a cold thread builds its cache
    // entries in this order.
    const Triangle triads[4] = {triangle(tj1, tj2, tj3), triangle(tj1, tj5, tj6),
                                triangle(tj4, tj2, tj6), triangle(tj4, tj5, tj3)};

    const int64_t a[4] = {a1, a2, a3, a4}, b[3] = {b1, b2, b3};
    if (kmax + 1 <= ondrel::lane_factorial_max(2))
        return racah_lanes<2>(triads, a, b, kmin, kmax, up, down, ws, out);
    if (kmax + 1 <= ondrel::lane_factorial_max(4))
        return racah_lanes<4>(triads, a, b, kmin, kmax, up, down, ws, out);
    if (kmax + 1 <= ondrel::lane_factorial_max(6))
        return racah_lanes<6>(triads, a, b, kmin, kmax, up, down, ws, out);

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
        // cache builds the same entries in the same order and the same one stops.
        pfrac *later = &ws->aux;
        ondrel::clear_used(later);
        std::copy_n(first->exps, used, later->exps);
        int later_used = used;
        int32_t *e = later->exps;
        for (int64_t k = kmin + 1; k <= kmax; ++k) {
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
