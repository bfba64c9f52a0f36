// The selection rules of the coupling families, written once for the evaluators
// and for the checks that tell beforehand whether an evaluation stays within the
// library's limits.  Every sum is formed in 64 bits: any int input is safe.
// Nothing here is exported.
#pragma once

#include "entry.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace ondrel {

inline bool odd_wide(int64_t v) { return (v & 1) != 0; }

// (j1 j2 j3; m1 m2 m3): projections adding up to zero, |m| <= j, integral j - m,
// an integral j1 + j2 + j3 and the triangle.  Tested together, without a branch
// between the rules, so that a call that breaks one is answered in a few
// instructions whichever it breaks: |m| <= j is j - m >= 0 and j + m >= 0 (which
// a negative j fails), the triangle is j1 + j2 - j3, j1 - j2 + j3 and
// -j1 + j2 + j3 >= 0; every such difference is non-negative exactly when their OR
// is, and the parities are the low bits of j - m and j1 + j2 - j3.
inline bool threej_rules_fail(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3) {
    const int64_t j1 = tj1, j2 = tj2, j3 = tj3, m1 = tm1, m2 = tm2, m3 = tm3;
    if (m1 + m2 + m3 != 0) return true;
    // Accumulated one term at a time: few values live at once, so that an entry
    // point into which this is inlined keeps them all in scratch registers.
    int64_t t = j1 - m1;
    int64_t signs = t, odd = t;
    t = j2 - m2;
    signs |= t;
    odd |= t;
    t = j3 - m3;
    signs |= t;
    odd |= t;
    t = j1 + j2 - j3;
    signs |= t;
    odd |= t;
    signs |= j1 + m1;
    signs |= j2 + m2;
    signs |= j3 + m3;
    signs |= j1 - j2 + j3;
    signs |= j2 + j3 - j1;
    return (signs < 0) | ((odd & 1) != 0);
}

// A triad of two-j values: an even sum and the triangle, which together reject
// every negative argument.
inline bool triangle_fails(int x, int y, int z) {
    return odd_wide(wide(x) + y + z) || wide(x) + y < z || std::llabs(wide(x) - y) > z;
}

// The four triads of {j1 j2 j3; j4 j5 j6}, (j1 j2 j3), (j1 j5 j6), (j4 j2 j6) and
// (j4 j5 j3), each as its differences x + y - z, x - y + z, -x + y + z and its sum
// x + y + z, and whether one breaks its triangle (a negative difference, which a
// negative j also gives) or has an odd sum (whose parity is that of each
// difference): the four tested together, without a branch between them, as the
// differences are formed.  Once the rules pass, the differences are twice the
// arguments of the triad's triangle coefficient and the sum is twice the bound it
// puts on Racah's summation index.
struct SixjTriads {
    int64_t diff[4][3];
    int64_t sum[4];
    bool fail;
};

inline SixjTriads sixj_triads(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6) {
    const int64_t j[6] = {tj1, tj2, tj3, tj4, tj5, tj6};
    constexpr int kTriads[4][3] = {{0, 1, 2}, {0, 4, 5}, {3, 1, 5}, {3, 4, 2}};
    SixjTriads t;
    int64_t signs = 0, odd = 0;
    for (int i = 0; i < 4; ++i) {
        const int64_t x = j[kTriads[i][0]], y = j[kTriads[i][1]], z = j[kTriads[i][2]];
        const int64_t d0 = x + y - z, d1 = x - y + z, d2 = -x + y + z;
        signs |= d0 | d1 | d2;
        odd |= d0;
        t.diff[i][0] = d0;
        t.diff[i][1] = d1;
        t.diff[i][2] = d2;
        t.sum[i] = x + y + z;
    }
    t.fail = (signs < 0) | ((odd & 1) != 0);
    return t;
}

// {j1 j2 j3; j4 j5 j6}: its four triads.
inline bool sixj_rules_fail(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6) {
    return sixj_triads(tj1, tj2, tj3, tj4, tj5, tj6).fail;
}

// {j1 j2 j3; j4 j5 j6; j7 j8 j9}: its rows, then its columns.
inline bool ninej_rules_fail(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7,
                             int tj8, int tj9) {
    return triangle_fails(tj1, tj2, tj3) || triangle_fails(tj4, tj5, tj6) ||
           triangle_fails(tj7, tj8, tj9) || triangle_fails(tj1, tj4, tj7) ||
           triangle_fails(tj2, tj5, tj8) || triangle_fails(tj3, tj6, tj9);
}

// The two-j values 2x of the 9j's single sum, first .. last in steps of 2: the
// triads (j1 j9 x), (j4 j8 x), (j2 j6 x) close, and 2x has the parity of
// tj1 + tj9.  Empty when first > last.
struct XRange {
    int64_t first, last;
};

inline XRange ninej_x_range(int tj1, int tj2, int tj4, int tj6, int tj8, int tj9) {
    const int64_t lo = std::max(
        {std::llabs(wide(tj1) - tj9), std::llabs(wide(tj2) - tj6), std::llabs(wide(tj4) - tj8)});
    const int64_t hi = std::min({wide(tj1) + tj9, wide(tj2) + tj6, wide(tj4) + tj8});
    return {lo + ((wide(tj1) + tj9 + lo) & 1), hi - ((wide(tj1) + tj9 + hi) & 1)};
}

// Gaunt's coefficient of Y(l1,m1) Y(l2,m2) Y(l3,m3): integral degrees and
// orders, orders adding up to zero, |m| <= l and the triangle.
inline bool gaunt_rules_fail(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3) {
    const bool any_odd = ((tl1 | tm1 | tl2 | tm2 | tl3 | tm3) & 1) != 0;
    return any_odd || wide(tm1) + tm2 + tm3 != 0 || std::llabs(wide(tm1)) > tl1 ||
           std::llabs(wide(tm2)) > tl2 || std::llabs(wide(tm3)) > tl3 ||
           (wide(tl1) + tl2 + tl3) % 2 != 0 || std::llabs(wide(tl1) - tl2) > tl3 ||
           wide(tl3) > wide(tl1) + tl2;
}

// Gaunt's parity rule, for degrees that passed the rules above: an odd
// l1 + l2 + l3 makes the zero-projection 3j symbol, and so the coefficient,
// vanish.  It needs no factorial, so that zero is found at any size.
inline bool gaunt_degree_sum_odd(int tl1, int tl2, int tl3) {
    return odd_wide((wide(tl1) + tl2 + tl3) / 2);
}

// The real Gaunt coefficient as total * (1/sqrt(2))^nonzero times the complex
// one of `orders` (two-j), or zero when total is 0 (a screened argument list, no
// order pattern adding up to zero, or patterns that cancel).
struct RealGauntTerms {
    int total;
    int orders[3];
    int nonzero;
};

// Sign of the component Y(l, sigma |m|) of S(l, m), apart from 1/sqrt(2) and,
// for m < 0, the factor i.
inline int real_ylm_component_sign(int tm, int sigma) {
    if (tm == 0 || sigma < 0) return 1;
    const int alternating = (std::llabs(wide(tm)) / 2) % 2 == 0 ? 1 : -1;
    return tm > 0 ? alternating : -alternating;
}

// Expands S(l1,m1) S(l2,m2) S(l3,m3) into complex harmonics: the patterns of
// order signs whose orders add up to zero, each with its integer weight.
inline RealGauntTerms real_gaunt_terms(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3) {
    RealGauntTerms r = {0, {0, 0, 0}, 0};
    const int tl[3] = {tl1, tl2, tl3};
    const int tm[3] = {tm1, tm2, tm3};
    int negative = 0;
    for (int i = 0; i < 3; ++i) {
        // |m| > l vanishes in the complex coefficient too; rejecting it here
        // also keeps sigma * |m| below within int (|INT_MIN| is not an int).
        if ((tl[i] & 1) != 0 || (tm[i] & 1) != 0 || tl[i] < 0 || std::llabs(wide(tm[i])) > tl[i])
            return r;
        negative += tm[i] < 0;
        r.nonzero += tm[i] != 0;
    }
    // One or three sine-type harmonics make the integrand odd under m -> -m.
    if (negative % 2 != 0) return r;

    bool found = false;
    for (int s1 = 1; s1 >= -1; s1 -= 2) {
        if (s1 < 0 && tm1 == 0) break;
        for (int s2 = 1; s2 >= -1; s2 -= 2) {
            if (s2 < 0 && tm2 == 0) break;
            for (int s3 = 1; s3 >= -1; s3 -= 2) {
                if (s3 < 0 && tm3 == 0) break;
                const int sigma[3] = {s1, s2, s3};
                int64_t order_sum = 0;
                int term = negative == 2 ? -1 : 1;  // i * i
                for (int i = 0; i < 3; ++i) {
                    order_sum += sigma[i] * (std::llabs(wide(tm[i])) / 2);
                    term *= real_ylm_component_sign(tm[i], sigma[i]);
                }
                if (order_sum != 0) continue;
                r.total += term;
                if (!found) {
                    found = true;
                    for (int i = 0; i < 3; ++i) r.orders[i] = sigma[i] * std::abs(tm[i]);
                }
            }
        }
    }
    return r;
}

}  // namespace ondrel
