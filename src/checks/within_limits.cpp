// Whether an evaluation stays within the library's limits, decided from the
// arguments alone: 1 when every factorial argument the evaluation reaches is at
// most MAX_FACTORIAL_ARG (and, for the Gaunt families, every 2l + 1 at most
// PRIME_SIEVE_LIMIT), 0 when the evaluation would stop the process.  Zeros by a
// selection rule are found before any factorial, so they give 1 at any size.
// Exact, not a bound: each family's largest argument is the one its evaluator
// is known to reach.  64-bit arithmetic, a few comparisons, no memory.
#include "entry.hpp"
#include "selection_rules.hpp"

#include <ondrel.h>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

using ondrel::wide;

int within(int64_t largest) { return largest <= MAX_FACTORIAL_ARG ? 1 : 0; }

// The largest factorial argument of a 6j symbol {s1 s2 s3; s4 s5 s6} whose
// triads close: (kmax + 1)! with kmax the smallest quadruple sum.  Every other
// argument is at most it: a triad's (alpha + 1)! with alpha <= kmin <= kmax,
// its differences below alpha, (k - alpha)! below k, and (beta - k)! at most
// beta - kmin <= beta - alpha for a triad sum alpha, a difference of another
// triad (beta1 - alpha1 = j4 + j5 - j3, and alike), so at most kmin.
int64_t sixj_largest(int64_t s1, int64_t s2, int64_t s3, int64_t s4, int64_t s5, int64_t s6) {
    return std::min({(s1 + s2 + s4 + s5) / 2, (s2 + s3 + s5 + s6) / 2, (s1 + s3 + s4 + s6) / 2}) +
           1;
}

// The 9j symbol's largest factorial argument once its rules passed and its x
// range is not empty: that of the three 6j sums at the last x.  For every x of
// the range the triads of the three 6j symbols close (the range is where they
// do), so each sum's largest argument is its (kmax + 1)!, which grows with x;
// every triad of the prefactor and of the x-factors is one of theirs; and the
// evaluation walks the whole range (no x-term is skipped before its sums are
// formed), so it reaches this one.
int64_t ninej_largest(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7, int tj8,
                      int tj9, int64_t tx) {
    return std::max({sixj_largest(tj1, tj4, tj7, tj8, tj9, tx),
                     sixj_largest(tj1, tj2, tj3, tj6, tj9, tx),
                     sixj_largest(tj5, tj4, tj6, tx, tj2, tj8)});
}

// The Gaunt evaluation of arguments that passed its rules: factorials up to
// (l1 + l2 + l3 + 1)! and the integers 2l + 1, factored over the prime table.
int gaunt_within(int tl1, int tl2, int tl3) {
    const int64_t top_degree = std::max({wide(tl1), wide(tl2), wide(tl3)});
    return within((wide(tl1) + tl2 + tl3) / 2 + 1) && top_degree + 1 <= PRIME_SIEVE_LIMIT ? 1 : 0;
}

}  // namespace

extern "C" {

int wigner3j_within_limits(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3) {
    if (ondrel::threej_rules_fail(tj1, tj2, tj3, tm1, tm2, tm3)) return 1;
    // Both the closed form and Racah's sum reach (J + 1)!, their largest; the
    // closed form first gives zero for an odd J.
    const int64_t J = (wide(tj1) + tj2 + tj3) / 2;
    if (tm1 == 0 && tm2 == 0 && tm3 == 0 && ondrel::odd_wide(J)) return 1;
    return within(J + 1);
}

int wigner6j_within_limits(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6) {
    if (ondrel::sixj_rules_fail(tj1, tj2, tj3, tj4, tj5, tj6)) return 1;
    return within(sixj_largest(tj1, tj2, tj3, tj4, tj5, tj6));
}

int wigner9j_within_limits(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7,
                           int tj8, int tj9) {
    if (ondrel::ninej_rules_fail(tj1, tj2, tj3, tj4, tj5, tj6, tj7, tj8, tj9)) return 1;
    const ondrel::XRange x = ondrel::ninej_x_range(tj1, tj2, tj4, tj6, tj8, tj9);
    if (x.first > x.last) return 1;
    return within(ninej_largest(tj1, tj2, tj3, tj4, tj5, tj6, tj7, tj8, tj9, x.last));
}

int clebsch_gordan_within_limits(int tj1, int tm1, int tj2, int tm2, int tJ, int tM) {
    // The coefficient vanishes before its 3j symbol is formed; then it is that
    // symbol's evaluation (the factor sqrt(2J + 1) needs no table).
    if (wide(tm1) + tm2 != tM || tM == INT_MIN) return 1;
    return wigner3j_within_limits(tj1, tj2, tJ, tm1, tm2, -tM);
}

int racah_w_within_limits(int ta, int tb, int tc, int td, int te, int tf) {
    return wigner6j_within_limits(ta, tb, te, td, tc, tf);
}

int fano_x_within_limits(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7, int tj8,
                         int tj9) {
    // The four square roots need no table.
    return wigner9j_within_limits(tj1, tj2, tj3, tj4, tj5, tj6, tj7, tj8, tj9);
}

int gaunt_within_limits(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3) {
    if (ondrel::gaunt_rules_fail(tl1, tm1, tl2, tm2, tl3, tm3) ||
        ondrel::gaunt_degree_sum_odd(tl1, tl2, tl3))
        return 1;
    return gaunt_within(tl1, tl2, tl3);
}

int gaunt_real_within_limits(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3) {
    // One complex Gaunt coefficient, of the first order pattern that counts.
    const ondrel::RealGauntTerms terms = ondrel::real_gaunt_terms(tl1, tm1, tl2, tm2, tl3, tm3);
    if (terms.total == 0) return 1;
    return gaunt_within_limits(tl1, terms.orders[0], tl2, terms.orders[1], tl3, terms.orders[2]);
}

}  // extern "C"
