// Wigner 3j symbol (j1 j2 j3; m1 m2 m3): the closed form for all-zero
// projections, otherwise Racah's single sum, computed in integers over the least
// common denominator of its terms.
#include "arguments.hpp"
#include "entry.hpp"
#include "entry_uncleared.hpp"
#include "integer_factors.hpp"
#include "internal.hpp"
#include "selection_rules.hpp"
#include "threej_sum.hpp"

#include <ondrel.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

using ondrel::wide;

// Every factorial argument handed to the core fits an int.  With the selection
// rules passed, the differences d1, d2, d3 are each at most one of the tj, and
// j +- m is at most tj since |tm| <= tj; J + 1 = d1 + d2 + d3 + 1 is reached only
// after d1, d2 and d3 passed the factorial limit, so it is below 3 * 20021.  The
// summation indices come after the prefactor and are bounded by J + 1.
using ondrel::arg;
using ondrel::half;
using ondrel::odd;

void set_ones(ondrel_exact *out) {
    bigint_set_u64(&out->num, 1);
    bigint_set_u64(&out->den, 1);
    bigint_set_u64(&out->root_num, 1);
    bigint_set_u64(&out->root_den, 1);
}

// num, den, root_num and root_den from the prefactor f and the common
// denominator lcm (n_lcm entries) that den also takes.
void set_root_parts(const pfrac *f, const int32_t *lcm, int n_lcm, ondrel_exact *out) {
    if (f->used <= ondrel::kWordPathPrimes && n_lcm <= ondrel::kWordPathPrimes) {
        ondrel::sqrt_rational_words(f->exps, f->used, lcm, n_lcm, out);
        return;
    }
    set_ones(out);
    pfrac_to_sqrt_rational_ws(f, &out->num, &out->den, &out->root_num, &out->root_den);
    if (n_lcm > 0) pfrac_bigint_mul_prime_pow_array(&out->den, lcm, n_lcm);
}

// (j1 j2 j3; 0 0 0) = (-1)^g g! / ((g-j1)! (g-j2)! (g-j3)!) sqrt(d1! d2! d3! / (J+1)!)
// with g = J / 2; zero for odd J.
void closed_form(int tj1, int tj2, int tj3, ondrel_exact *out) {
    const int64_t J = (wide(tj1) + tj2 + tj3) / 2;
    if (odd(J)) return ondrel::exact_set_zero(out);
    const int64_t g = J / 2;
    ondrel::exact_begin(out);
    out->phase = odd(g) ? -1 : 1;

    ondrel_scratch *s = ondrel_scratch_acquire();
    pfrac *pre = &s->prefactor;
    ondrel::clear_used(pre);
    int used = ondrel::add_factorial_exps(pre->exps, arg((wide(tj1) + tj2 - tj3) / 2), +1);
    used = std::max(used, ondrel::add_factorial_exps(pre->exps, arg((wide(tj1) - tj2 + tj3) / 2), +1));
    used = std::max(used, ondrel::add_factorial_exps(pre->exps, arg((wide(tj2) - tj1 + tj3) / 2), +1));
    used = std::max(used, ondrel::add_factorial_exps(pre->exps, arg(J + 1), -1));
    pre->used = used;

    // A multinomial coefficient: no exponent is negative.
    pfrac *multi = &s->aux;
    ondrel::clear_used(multi);
    int n = ondrel::add_factorial_exps(multi->exps, arg(g), +1);
    n = std::max(n, ondrel::add_factorial_exps(multi->exps, arg(g - tj1 / 2), -1));
    n = std::max(n, ondrel::add_factorial_exps(multi->exps, arg(g - tj2 / 2), -1));
    n = std::max(n, ondrel::add_factorial_exps(multi->exps, arg(g - tj3 / 2), -1));
    multi->used = n;

    if (n <= ondrel::kWordPathPrimes) {
        ondrel::PrimePowerProduct sum;
        for (int i = 0; i < n; ++i)
            if (multi->exps[i] > 0) sum.take(i, multi->exps[i]);
        sum.set(&out->sum);
    } else {
        bigint_set_u64(&out->sum, 1);
        pfrac_bigint_mul_prime_pow_array(&out->sum, multi->exps, n);
    }
    out->sum_sign = 1;
    set_root_parts(pre, nullptr, 0, out);
}

// Racah's sum for a symbol whose largest factorial, (J + 1)!, has no prime
// beyond the first 8 * H: every vector in the lanes of H registers.  The
// thread's cache is only consulted while it may still build an entry, and then
// in the order of the lookups, all before them (the lanes read nothing of it).
template <int H, typename Up, typename Down>
ONDREL_ALWAYS_INLINE void racah_lanes_body(const int64_t (&above)[9], int64_t J, int64_t d1,
                                           int64_t p, int64_t q, int64_t r, int64_t s,
                                           int64_t kmin, int64_t kmax, Up up, Down down,
                                           ondrel_scratch *ws, ondrel_exact *out) {
    using Lanes = ondrel::LaneBlock<H>;
    const bool cold = ondrel::factorials_missing(J + 1);
    if (cold) [[unlikely]] {
        for (int64_t n : above) ondrel::factorial_reach(arg(n));
        ondrel::factorial_reach(arg(J + 1));
    }
    auto lanes = [](int64_t n) __attribute__((always_inline)) {
        return ondrel::lane_block<H>(n);
    };
    Lanes pre{};
    for (int64_t n : above) pre += lanes(n);
    pre -= lanes(J + 1);
    ondrel::reserve_terms(ws, kmax - kmin + 1, 0);
    if (cold) [[unlikely]]
        ondrel::threej_sum_reach(d1, p, q, r, s, kmin, kmax);
    const auto d = ondrel::threej_denominator_lanes<H>(d1, p, q, r, s, kmin, kmax);
    ondrel::finish_lanes<H>(pre, d.lcm, d.lcm - d.first, ondrel::prime_count(arg(J + 1)), kmin,
                            kmax, up, down, ws, out);
}
// Its body always inlined here: GCC's code for the medium symbols is then the
// one measured (left to itself, the inliner's choices move with unrelated code).
template <int H, typename Up, typename Down>
void racah_lanes(const int64_t (&above)[9], int64_t J, int64_t d1, int64_t p, int64_t q, int64_t r,
                 int64_t s, int64_t kmin, int64_t kmax, Up up, Down down, ondrel_scratch *ws,
                 ondrel_exact *out) {
    racah_lanes_body<H>(above, J, d1, p, q, r, s, kmin, kmax, up, down, ws, out);
}

void racah_sum(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3, ondrel_exact *out) {
    const ondrel::ThreejSum t(tj1, tj2, tj3, tm1, tm2);
    const int64_t d2 = half(wide(tj1) - tj2 + tj3);
    const int64_t d3 = half(wide(tj2) - tj1 + tj3);
    const int64_t J = half(wide(tj1) + tj2 + tj3);
    if (t.empty()) return ondrel::exact_set_zero(out);
    ondrel::exact_begin(out);
    out->phase = odd(half(wide(tj1) - tj2 - tm3)) ? -1 : 1;

    // The lanes use the workspace's big integers only; its vectors are made ready
    // for the general path below.
    ondrel_scratch *ws = ondrel::scratch_acquire_uncleared();
    // The factorials in the order they have always been taken: the first beyond
    // the table is the one the stop names, and a cold thread builds its cache
    // entries in this order.  (J + 1)! is the largest of them all.
    const int64_t above[9] = {t.d1, d2, d3, half(wide(tj1) + tm1), t.p, t.q, half(wide(tj2) - tm2),
                              half(wide(tj3) + tm3), half(wide(tj3) - tm3)};

    if (J + 1 <= ondrel::lane_factorial_max(2)) return racah_lanes<2>(above, J, t.d1, t.p, t.q, t.r, t.s, t.kmin, t.kmax, t.up(), t.down(), ws, out);
    if (J + 1 <= ondrel::lane_factorial_max(4)) return racah_lanes<4>(above, J, t.d1, t.p, t.q, t.r, t.s, t.kmin, t.kmax, t.up(), t.down(), ws, out);
    if (J + 1 <= ondrel::lane_factorial_max(6)) return racah_lanes<6>(above, J, t.d1, t.p, t.q, t.r, t.s, t.kmin, t.kmax, t.up(), t.down(), ws, out);

    ondrel::workspace_vectors_ready(ws);
    pfrac *pre = &ws->prefactor;
    int32_t *lcm = ws->lcm[0];
    std::fill_n(lcm, ws->lcm_len[0], 0);
    ws->lcm_len[0] = 0;
    ondrel::clear_used(pre);
    int pre_used = 0;
    for (int64_t n : above)
        pre_used = std::max(pre_used, ondrel::add_factorial_exps(pre->exps, arg(n), +1));
    pre_used = std::max(pre_used, ondrel::add_factorial_exps(pre->exps, arg(J + 1), -1));
    pre->used = pre_used;

    // From here on J + 1 <= MAX_FACTORIAL_ARG, so every index below fits an int.
    // Only the first term's denominator is kept; the others only raise the
    // common denominator's exponents.
    ondrel::reserve_terms(ws, t.kmax - t.kmin + 1, 1);
    pfrac *first = &ws->terms[0];
    const int used = ondrel::threej_denominator_exps(t, first, &ws->aux, lcm);
    ws->lcm_len[0] = used;
    out->sum_sign = ondrel::threej_scaled_sum_from_exps(
        t, lcm, first->exps, used, ondrel::scratch_big(ws, ondrel::kSumTerm),
        ondrel::scratch_big(ws, ondrel::kSumEven), ondrel::scratch_big(ws, ondrel::kSumOdd),
        &out->sum);
    set_root_parts(pre, lcm, used, out);
}

// Racah's sum for the smallest symbols, J + 1 <= lane_factorial_max(1): the eight
// lanes of one vector, each factorial's row addressed by its doubled argument as
// the two-j values give it (no halving, and the row offset is the doubled
// argument scaled by 8).  The steps of racah_sum and racah_lanes otherwise, with
// tm3 = -tm1 - tm2.
void racah_sum_small(int tj1, int tj2, int tj3, int tm1, int tm2, ondrel_exact *out) {
    const int64_t tm3 = -wide(tm1) - tm2;
    // Doubled: d1, d2, d3, J, p, q, r, s of racah_sum.
    const int64_t D1 = wide(tj1) + tj2 - tj3, D2 = wide(tj1) - tj2 + tj3,
                  D3 = wide(tj2) - tj1 + tj3, J2 = wide(tj1) + tj2 + tj3;
    const int64_t P = wide(tj1) - tm1, Q = wide(tj2) + tm2, R = wide(tj3) - tj2 + tm1,
                  S = wide(tj3) - tj1 - tm2;
    const int64_t K0 = std::max({int64_t{0}, -R, -S}), K1 = std::min({D1, P, Q});
    if (K1 < K0) return ondrel::exact_set_zero(out);
    ondrel::exact_begin(out);
    out->phase = odd(half(wide(tj1) - tj2 - tm3)) ? -1 : 1;
    ondrel_scratch *ws = ondrel::scratch_acquire_uncleared();
    const int64_t kmin = half(K0), kmax = half(K1);
    const int64_t d1 = half(D1), p = half(P), q = half(Q), r = half(R), s = half(S);
    auto up = [d1, p, q](int64_t k) __attribute__((always_inline)) {
        return static_cast<uint64_t>(d1 - k) * static_cast<uint64_t>(p - k) *
               static_cast<uint64_t>(q - k);
    };
    auto down = [r, s](int64_t k) __attribute__((always_inline)) {
        return static_cast<uint64_t>(k + 1) * static_cast<uint64_t>(r + k + 1) *
               static_cast<uint64_t>(s + k + 1);
    };
    // The prefactor's factorials in racah_sum's order, doubled.
    const int64_t above[9] = {D1, D2, D3, wide(tj1) + tm1, P, Q, wide(tj2) - tm2, wide(tj3) + tm3,
                              wide(tj3) - tm3};
    using ondrel::small_lane_row;
    const bool cold = ondrel::factorials_missing(half(J2) + 1);
    if (cold) [[unlikely]] {
        for (int64_t n2 : above) ondrel::factorial_reach(arg(half(n2)));
        ondrel::factorial_reach(arg(half(J2) + 1));
    }
    ondrel::LaneHalf pre = small_lane_row(above[0]);
    for (int i = 1; i < 9; ++i) pre += small_lane_row(above[i]);
    pre -= small_lane_row(J2 + 2);
    ondrel::reserve_terms(ws, kmax - kmin + 1, 0);
    if (cold) [[unlikely]] {
        for (int64_t k = kmin; k <= kmax; ++k)
            for (int64_t n : {k, d1 - k, p - k, q - k, r + k, s + k}) ondrel::factorial_reach(arg(n));
    }
    auto denominator = [&](int64_t K) __attribute__((always_inline)) {
        ondrel::LaneHalf d = small_lane_row(K);
        d += small_lane_row(D1 - K);
        d += small_lane_row(P - K);
        d += small_lane_row(Q - K);
        d += small_lane_row(R + K);
        d += small_lane_row(S + K);
        return d;
    };
    const ondrel::LaneHalf first = denominator(K0);
    ondrel::LaneHalf lcm = first;
    for (int64_t K = K0 + 2; K <= K1; K += 2) {
        const ondrel::LaneHalf d = denominator(K);
        lcm = lcm > d ? lcm : d;
    }
    ondrel::finish_small_lanes(ondrel::LaneBlock<1>{{pre}}, ondrel::LaneBlock<1>{{lcm}},
                               ondrel::LaneBlock<1>{{lcm - first}},
                               ondrel::prime_count(arg(half(J2) + 1)), kmin, kmax, up, down, ws, out);
}

// A symbol that passes the selection rules.
void nonzero_3j(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3, ondrel_exact *out) {
    if (tm1 == 0 && tm2 == 0 && tm3 == 0)
        closed_form(tj1, tj2, tj3, out);
    else if (half(wide(tj1) + tj2 + tj3) + 1 <= ondrel::lane_factorial_max(1))
        racah_sum_small(tj1, tj2, tj3, tm1, tm2, out);
    else
        racah_sum(tj1, tj2, tj3, tm1, tm2, tm3, out);
}

// The entry points' two paths out of line, so that a call that breaks a
// selection rule is answered without their frames: symbols that pass the rules
// (nonzero_as, nonzero_cr), and the general path of a call that breaks one on a
// thread without a workspace, which creates it (evaluate_as, evaluate_cr).  The
// arguments come widened, as the rule test widens them in their registers, so
// that the entry passes them on without keeping copies.
#define ONDREL_3J_NARROW                                                                          \
    static_cast<int>(tj1), static_cast<int>(tj2), static_cast<int>(tj3), static_cast<int>(tm1),   \
        static_cast<int>(tm2), static_cast<int>(tm3)
// The nonzero paths take the workspace with its vectors perhaps uncleared, as
// racah_sum does.
template <typename T>
[[gnu::noinline]] T nonzero_as(int64_t tj1, int64_t tj2, int64_t tj3, int64_t tm1, int64_t tm2,
                               int64_t tm3) {
    return ondrel::evaluate_as_uncleared<T>(
        [&](ondrel_exact *e) { nonzero_3j(ONDREL_3J_NARROW, e); });
}
template <typename T>
[[gnu::noinline]] T nonzero_cr(int64_t tj1, int64_t tj2, int64_t tj3, int64_t tm1, int64_t tm2,
                               int64_t tm3) {
    return ondrel::evaluate_cr_uncleared<T>(
        [&](ondrel_exact *e) { nonzero_3j(ONDREL_3J_NARROW, e); });
}
template <typename T>
[[gnu::noinline]] T evaluate_as(int64_t tj1, int64_t tj2, int64_t tj3, int64_t tm1, int64_t tm2,
                                int64_t tm3) {
    return ondrel::evaluate_as<T>([&](ondrel_exact *e) { wigner3j_exact(ONDREL_3J_NARROW, e); });
}
template <typename T>
[[gnu::noinline]] T evaluate_cr(int64_t tj1, int64_t tj2, int64_t tj3, int64_t tm1, int64_t tm2,
                                int64_t tm3) {
    return ondrel::evaluate_cr<T>([&](ondrel_exact *e) { wigner3j_exact(ONDREL_3J_NARROW, e); });
}
#undef ONDREL_3J_NARROW

}  // namespace

extern "C" {

void wigner3j_exact(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3, ondrel_exact *out) {
    // Each path below either marks the record zero or sets every field of it.
    if (ondrel::threej_rules_fail(tj1, tj2, tj3, tm1, tm2, tm3)) return ondrel::exact_set_zero(out);
    nonzero_3j(tj1, tj2, tj3, tm1, tm2, tm3, out);
}

float wigner3j_f(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3) {
    if (!ondrel::threej_rules_fail(tj1, tj2, tj3, tm1, tm2, tm3)) [[likely]]
        return nonzero_as<float>(wide(tj1), wide(tj2), wide(tj3), wide(tm1), wide(tm2), wide(tm3));
    if (ondrel::zero_in_workspace()) return 0;
    return evaluate_as<float>(wide(tj1), wide(tj2), wide(tj3), wide(tm1), wide(tm2), wide(tm3));
}

double wigner3j(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3) {
    if (!ondrel::threej_rules_fail(tj1, tj2, tj3, tm1, tm2, tm3)) [[likely]]
        return nonzero_as<double>(wide(tj1), wide(tj2), wide(tj3), wide(tm1), wide(tm2), wide(tm3));
    if (ondrel::zero_in_workspace()) return 0;
    return evaluate_as<double>(wide(tj1), wide(tj2), wide(tj3), wide(tm1), wide(tm2), wide(tm3));
}

long double wigner3j_l(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3) {
    if (!ondrel::threej_rules_fail(tj1, tj2, tj3, tm1, tm2, tm3)) [[likely]]
        return nonzero_as<long double>(wide(tj1), wide(tj2), wide(tj3), wide(tm1), wide(tm2), wide(tm3));
    if (ondrel::zero_in_workspace()) return 0;
    return evaluate_as<long double>(wide(tj1), wide(tj2), wide(tj3), wide(tm1), wide(tm2), wide(tm3));
}

void wigner3j_mpfr(mpfr_ptr rop, int tj1, int tj2, int tj3, int tm1, int tm2, int tm3,
                   mpfr_rnd_t rnd) {
    ondrel::evaluate_mpfr(
        rop, rnd, [&](ondrel_exact *e) { wigner3j_exact(tj1, tj2, tj3, tm1, tm2, tm3, e); });
}

int wigner3j_max_factorial(int tj1, int tj2, int tj3, int, int, int) {
    return ondrel::saturate_int((wide(tj1) + tj2 + tj3) / 2 + 1);
}

}  // extern "C"

// Correctly rounded: the exact value rounded once.
extern "C" {

float wigner3j_cr_f(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3) {
    if (!ondrel::threej_rules_fail(tj1, tj2, tj3, tm1, tm2, tm3)) [[likely]]
        return nonzero_cr<float>(wide(tj1), wide(tj2), wide(tj3), wide(tm1), wide(tm2), wide(tm3));
    if (ondrel::zero_in_workspace()) return 0;
    return evaluate_cr<float>(wide(tj1), wide(tj2), wide(tj3), wide(tm1), wide(tm2), wide(tm3));
}

double wigner3j_cr(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3) {
    if (!ondrel::threej_rules_fail(tj1, tj2, tj3, tm1, tm2, tm3)) [[likely]]
        return nonzero_cr<double>(wide(tj1), wide(tj2), wide(tj3), wide(tm1), wide(tm2), wide(tm3));
    if (ondrel::zero_in_workspace()) return 0;
    return evaluate_cr<double>(wide(tj1), wide(tj2), wide(tj3), wide(tm1), wide(tm2), wide(tm3));
}

long double wigner3j_cr_l(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3) {
    if (!ondrel::threej_rules_fail(tj1, tj2, tj3, tm1, tm2, tm3)) [[likely]]
        return nonzero_cr<long double>(wide(tj1), wide(tj2), wide(tj3), wide(tm1), wide(tm2), wide(tm3));
    if (ondrel::zero_in_workspace()) return 0;
    return evaluate_cr<long double>(wide(tj1), wide(tj2), wide(tj3), wide(tm1), wide(tm2), wide(tm3));
}

int wigner3j_cr_mpfr(mpfr_ptr rop, int tj1, int tj2, int tj3, int tm1, int tm2, int tm3,
                     mpfr_rnd_t rnd) {
    return ondrel::evaluate_mpfr_cr(
        rop, rnd, [&](ondrel_exact *e) { wigner3j_exact(tj1, tj2, tj3, tm1, tm2, tm3, e); });
}

}  // extern "C"
