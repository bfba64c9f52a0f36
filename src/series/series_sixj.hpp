// Exact series of 6j symbols over their third momentum, by a three-term
// recurrence in integers, walked and recorded as in series.hpp.
//
//   {j1 j2 x; j4 j5 j6} = sqrt(T(x)) u(x),
//        u(x) = sum_k (-1)^k C(k+1, a2+1) C(b1-a3, k-a3) C(b2-a1, k-a1) C(b3-a4, k-a4),
//        T(x) = D(j1 j2 x) D(j4 j5 x) D(j4 j2 j6) / D(j1 j5 j6),
//   with the triad sums a1 = j1+j2+x, a2 = j1+j5+j6, a3 = j4+j2+j6, a4 = j4+j5+x,
//   the quadruple sums b1 = j1+j2+j4+j5, b2 = j2+x+j5+j6, b3 = x+j1+j6+j4 and
//   D(a b c) = (a+b-c)! (a-b+c)! (-a+b+c)! / (a+b+c+1)!.  Racah's term
//   (k+1)! / (prod (k-a_i)! prod (b_j-k)!) pairs (k+1)!/(k-a2)! and the other
//   three (k-a_i)! with one (b_j-k)! each, and the three differences
//   b1-a3 = j1+j5-j6, b2-a1 = j5+j6-j1, b3-a4 = j1+j6-j5 that the pairing borrows
//   do not depend on x: they and (a2+1)! make up 1/D(j1 j5 j6).
//
// Schulten and Gordon's relation in x,
//   x E(x+1) f(x+1) + F(x) f(x) + (x+1) E(x) f(x-1) = 0,
//   E(x)^2 = (x^2 - (j1-j2)^2)((j1+j2+1)^2 - x^2)(x^2 - (j4-j5)^2)((j4+j5+1)^2 - x^2),
//   F(x) = (2x+1) [X(-X + J1 + J2) + J4 (X + J1 - J2) + J5 (X - J1 + J2) - 2 X J6]
// with X = x(x+1) and Jn = jn(jn+1).  Here T(x+1)/T(x) = U/V with
// U(x) = (x+1+j1-j2)(x+1-j1+j2)(x+1+j4-j5)(x+1-j4+j5), V(x) = (j1+j2-x)(a1+2)(j4+j5-x)(a4+2)
// and E(x+1)^2 = U(x) V(x), so as for the 3j series, with t = 2x and G = 16 [...] in
// two-j form, multiplied by 16,
//   8t U(x) u(x+1) = -(t+1) G u(x) - 8(t+2) V(x-1) u(x-1).
// The left coefficient is the exact divisor; it vanishes only at x = 0 and
// below the series, and it may pass 64 bits, so it is applied as two exact
// divisions by words.
#pragma once

#include "series.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace ondrel::series {

// ---------------------------------------------------------------------------
// 6j symbols {j1 j2 x; j4 j5 j6} over x, all momenta in two-j form.

struct Sixj {
    int64_t t1, t2, t4, t5, t6;
    int64_t first, last;  // two-j range of x

    Sixj(int64_t a, int64_t b, int64_t d, int64_t e, int64_t f)
        : t1(a), t2(b), t4(d), t5(e), t6(f),
          first(std::max(std::llabs(a - b), std::llabs(d - e))), last(std::min(a + b, d + e)) {}
    static bool triangle(int64_t x, int64_t y, int64_t z) {
        return ((x + y + z) & 1) == 0 && x + y >= z && std::llabs(x - y) <= z;
    }
    // Whether the range is non-empty with the parity of a triad.
    bool has_members() const { return first <= last && ((t1 + t2 + t4 + t5) & 1) == 0; }
    // Whether the two triads without x hold; if not, every member is zero.
    bool fixed_triads() const { return triangle(t1, t5, t6) && triangle(t4, t2, t6); }
    int64_t count() const { return (last - first) / 2 + 1; }
    int phase() const { return 1; }

    void sum_at(fmpz_t u, int64_t x, fmpz *tmp) const {
        const int64_t a1 = (t1 + t2 + x) / 2, a2 = (t1 + t5 + t6) / 2, a3 = (t4 + t2 + t6) / 2,
                      a4 = (t4 + t5 + x) / 2;
        const int64_t b1 = (t1 + t2 + t4 + t5) / 2, b2 = (t2 + x + t5 + t6) / 2,
                      b3 = (x + t1 + t6 + t4) / 2;
        const int64_t kmin = std::max({a1, a2, a3, a4}), kmax = std::min({b1, b2, b3});
        fmpz_zero(u);
        if (kmin > kmax) return;
        fmpz *term = &tmp[0], *b = &tmp[1];
        binomial(term, kmin + 1, a2 + 1);
        binomial(b, b1 - a3, kmin - a3);
        fmpz_mul(term, term, b);
        binomial(b, b2 - a1, kmin - a1);
        fmpz_mul(term, term, b);
        binomial(b, b3 - a4, kmin - a4);
        fmpz_mul(term, term, b);
        // Factors at most kmax + 1 <= MAX_FACTORIAL_ARG: four fit a word.
        add_alternating_terms(
            u, term, kmin, kmax,
            [&](int64_t k) { return static_cast<ulong>((k + 2) * (b1 - k) * (b2 - k) * (b3 - k)); },
            [&](int64_t k) {
                return static_cast<ulong>((k + 1 - a1) * (k + 1 - a2) * (k + 1 - a3) *
                                          (k + 1 - a4));
            });
    }

    // T(x + 2) / T(x): four factors of at most kmax + 1 each.
    uint64_t ratio_up(int64_t x) const {
        return static_cast<uint64_t>((t1 - t2 + x) / 2 + 1) *
               static_cast<uint64_t>((t2 - t1 + x) / 2 + 1) *
               static_cast<uint64_t>((t4 - t5 + x) / 2 + 1) *
               static_cast<uint64_t>((t5 - t4 + x) / 2 + 1);
    }
    uint64_t ratio_down(int64_t x) const {
        return static_cast<uint64_t>((t1 + t2 - x) / 2) * static_cast<uint64_t>((t1 + t2 + x) / 2 + 2) *
               static_cast<uint64_t>((t4 + t5 - x) / 2) * static_cast<uint64_t>((t4 + t5 + x) / 2 + 2);
    }

    uint64_t root_up(int64_t x) const { return ratio_up(x); }
    uint64_t root_down(int64_t x) const { return ratio_down(x); }

    static void triad_exps(pfrac *f, int64_t x, int64_t y, int64_t z, int sign) {
        const int64_t n[3] = {(x + y - z) / 2, (x - y + z) / 2, (-x + y + z) / 2};
        for (int64_t v : n) {
            if (sign > 0)
                pfrac_mul_factorial(f, static_cast<int>(v));
            else
                pfrac_div_factorial(f, static_cast<int>(v));
        }
        if (sign > 0)
            pfrac_div_factorial(f, static_cast<int>((x + y + z) / 2 + 1));
        else
            pfrac_mul_factorial(f, static_cast<int>((x + y + z) / 2 + 1));
    }
    void root_exps(pfrac *f, int64_t x, int sign) const {
        triad_exps(f, t1, t2, x, sign);
        triad_exps(f, t4, t5, x, sign);
        triad_exps(f, t4, t2, t6, sign);
        triad_exps(f, t1, t5, t6, -sign);
    }

    void step(fmpz_t next, const fmpz_t cur, const fmpz_t prev, int64_t x, fmpz *tmp) const {
        const i128 A1 = t1 * (t1 + 2), A2 = t2 * (t2 + 2), A4 = t4 * (t4 + 2), A5 = t5 * (t5 + 2),
                   A6 = t6 * (t6 + 2), xx = x * (x + 2);
        const i128 g = xx * (-xx + A1 + A2) + A4 * (xx + A1 - A2) + A5 * (xx - A1 + A2) - 2 * xx * A6;
        const i128 y = static_cast<i128>((t1 + t2 - x) / 2 + 1) * ((t1 + t2 + x) / 2 + 1) *
                       ((t4 + t5 - x) / 2 + 1) * ((t4 + t5 + x) / 2 + 1);
        mul_i128(next, cur, -(x + 1) * g, &tmp[2]);
        addmul_i128(next, prev, -8 * (x + 2) * y, &tmp[2]);
        // The divisor 8x * ratio_up(x) may pass 64 bits: two exact divisions.
        fmpz_divexact_ui(next, next, static_cast<ulong>(8 * x));
        fmpz_divexact_ui(next, next, static_cast<ulong>(ratio_up(x)));
    }
};

}  // namespace ondrel::series
