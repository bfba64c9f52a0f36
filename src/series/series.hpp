// Exact series of 3j symbols over j3, by a three-term recurrence in integers,
// and what every series shares: the walk, the records, the Gaunt product.
//
// Every member is written as a square root times an integer u that the
// recurrence carries exactly (the 6j series in series_sixj.hpp likewise):
//
//   3j:  (j1 j2 j3; m1 m2 m3) = (-1)^(j1-j2-m3) sqrt(T(j3)) u(j3),
//        u(j3) = sum_k (-1)^k C(d1, k) C(d2, j1-m1-k) C(d3, j2+m2-k),
//        T(j3) = (j1+m1)! (j1-m1)! (j2+m2)! (j2-m2)! (j3+m3)! (j3-m3)! / ((J+1)! d1! d2! d3!)
//   with d1 = j1+j2-j3, d2 = j1-j2+j3, d3 = -j1+j2+j3, J = j1+j2+j3.  This is
//   Racah's sum with its six factorials paired into three binomials:
//   d1!/(k!(d1-k)!), d2!/((j1-m1-k)!(j3-j2+m1+k)!) and d3!/((j2+m2-k)!(j3-j1-m2+k)!),
//   so u is an integer and T takes the three d! the pairing borrowed.
//
// The recurrences.  Schulten and Gordon's relation for the 3j symbol f(j3) is
//   j3 A(j3+1) f(j3+1) + B(j3) f(j3) + (j3+1) A(j3) f(j3-1) = 0,
//   A(j)^2 = (j^2 - (j1-j2)^2) ((j1+j2+1)^2 - j^2) (j^2 - m3^2),
//   B(j) = -(2j+1) [(j1(j1+1) - j2(j2+1)) m3 - j(j+1) (m2-m1)].
// T(j3+1)/T(j3) = U(j3)/V(j3) with U(j3) = (j3+1+m3)(j3+1-m3)(j1+j2-j3) and
// V(j3) = (J+2)(d2+1)(d3+1), and A(j3+1)^2 = U(j3) V(j3).  So with f = sign sqrt(T) u,
// dividing the relation by sqrt(T(j3)) leaves A(j3+1) sqrt(T(j3+1)/T(j3)) = U(j3)
// and A(j3) sqrt(T(j3-1)/T(j3)) = V(j3-1): no square root is left,
//   j3 U(j3) u(j3+1) + B(j3) u(j3) + (j3+1) V(j3-1) u(j3-1) = 0,
// and in two-j form (x = 2 j3, a_i = tj_i (tj_i + 2)), multiplied by 8,
//   4x U(j3) u(j3+1) = (x+1) [(a1-a2) tm3 - x(x+2)(tm2-tm1)] u(j3) - 4(x+2) V(j3-1) u(j3-1).
// The left coefficient is the exact divisor.  It vanishes only at x = 0 and
// below the series, so the first two members are evaluated as sums and every
// later one follows by one recurrence step: multiply-adds of big integers by
// words and one exact division.  The root parts of the records take U/V.
//
// Only FLINT, the exported interface and inline parts of the core are used, so
// a test can build these walks itself and compare each record with the single
// evaluators.
#pragma once

#include "internal.hpp"

#include <ondrel.h>

#include <flint/fmpz.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace ondrel::series {

using i128 = __int128;

// r = v for |v| < 2^127.
inline void set_i128(fmpz_t r, i128 v) {
    const unsigned __int128 m = v < 0 ? -static_cast<unsigned __int128>(v)
                                      : static_cast<unsigned __int128>(v);
    fmpz_set_uiui(r, static_cast<ulong>(m >> 64), static_cast<ulong>(m));
    if (v < 0) fmpz_neg(r, r);
}

// r = a * c.
inline void mul_i128(fmpz_t r, const fmpz_t a, i128 c, fmpz_t tmp) {
    if (c >= INT64_MIN && c <= INT64_MAX) {
        fmpz_mul_si(r, a, static_cast<slong>(c));
    } else {
        set_i128(tmp, c);
        fmpz_mul(r, a, tmp);
    }
}

// r += a * c.
inline void addmul_i128(fmpz_t r, const fmpz_t a, i128 c, fmpz_t tmp) {
    if (c >= 0 && c <= static_cast<i128>(UINT64_MAX)) {
        fmpz_addmul_ui(r, a, static_cast<ulong>(c));
    } else if (c < 0 && -c <= static_cast<i128>(UINT64_MAX)) {
        fmpz_submul_ui(r, a, static_cast<ulong>(-c));
    } else {
        set_i128(tmp, c);
        fmpz_addmul(r, a, tmp);
    }
}

// x *= w for w >= 1.  A big x is multiplied in its limbs, without FLINT's layers:
// it only grows, so it stays in FLINT's big form, as FLINT keeps such a value.
inline void grow(fmpz_t x, uint64_t w) {
    if (!COEFF_IS_MPZ(*x)) {
        const unsigned __int128 p = static_cast<unsigned __int128>(*x) * w;  // x > 0
        if (p <= COEFF_MAX) {
            *x = static_cast<fmpz>(p);
            return;
        }
        return fmpz_mul_ui(x, x, w);
    }
    __mpz_struct *z = COEFF_TO_PTR(*x);
    const mp_size_t n = z->_mp_size;  // positive: root parts are
    if (z->_mp_alloc <= n) mpz_realloc2(z, static_cast<mp_bitcnt_t>(n + 1) * GMP_NUMB_BITS);
    const mp_limb_t carry = mpn_mul_1(z->_mp_d, z->_mp_d, n, w);
    z->_mp_d[n] = carry;
    z->_mp_size = n + (carry != 0);
}

// Binomial C(n, k) into r, 0 outside 0 <= k <= n.
inline void binomial(fmpz_t r, int64_t n, int64_t k) {
    if (k < 0 || n < 0 || k > n) return fmpz_zero(r);
    k = std::min(k, n - k);
    if (n <= 60) {
        // C(n, i + 1) = C(n, i) (n - i) / (i + 1) exactly, and C(60, 30) < 2^57.
        uint64_t c = 1;
        for (int64_t i = 0; i < k; ++i) c = c * static_cast<uint64_t>(n - i) / static_cast<uint64_t>(i + 1);
        return fmpz_set_ui(r, c);
    }
    fmpz_bin_uiui(r, static_cast<ulong>(n), static_cast<ulong>(k));
}

// u += the alternating sum of t_k (-1)^k over kmin <= k <= kmax, from t_kmin in
// *term, each next term t_{k+1} = t_k up(k) / down(k) exactly (each a word).
template <typename Up, typename Down>
void add_alternating_terms(fmpz_t u, fmpz *term, int64_t kmin, int64_t kmax, Up up, Down down) {
    for (int64_t k = kmin;; ++k) {
        if (k & 1)
            fmpz_sub(u, u, term);
        else
            fmpz_add(u, u, term);
        if (k == kmax) break;
        fmpz_mul_ui(term, term, up(k));
        fmpz_divexact_ui(term, term, down(k));
    }
}

using State = SeriesState;

// ---------------------------------------------------------------------------
// 3j symbols (j1 j2 j3; m1 m2 -m1-m2) over j3, all momenta in two-j form.

struct Threej {
    int64_t tj1, tj2, tm1, tm2, tm3;
    int64_t first, last;  // two-j range of j3

    Threej(int64_t a, int64_t b, int64_t ma, int64_t mb)
        : tj1(a), tj2(b), tm1(ma), tm2(mb), tm3(-ma - mb),
          first(std::max(std::llabs(a - b), std::llabs(ma + mb))), last(a + b) {}
    // Whether the series has members: then every j3 of the range gives a
    // symbol that passes the selection rules.
    bool valid() const {
        return std::llabs(tm1) <= tj1 && std::llabs(tm2) <= tj2 && ((tj1 - tm1) & 1) == 0 &&
               ((tj2 - tm2) & 1) == 0;
    }
    int64_t count() const { return (last - first) / 2 + 1; }
    // (-1)^(j1 - j2 - m3), the same for every member.
    int phase() const { return ((tj1 - tj2 - tm3) / 2) % 2 != 0 ? -1 : 1; }

    // u at two-j x from its sum.
    void sum_at(fmpz_t u, int64_t x, fmpz *tmp) const {
        const int64_t d1 = (tj1 + tj2 - x) / 2, d2 = (tj1 - tj2 + x) / 2, d3 = (tj2 - tj1 + x) / 2;
        const int64_t p = (tj1 - tm1) / 2, q = (tj2 + tm2) / 2;
        const int64_t kmin = std::max({int64_t{0}, p - d2, q - d3}), kmax = std::min({d1, p, q});
        fmpz_zero(u);
        if (kmin > kmax) return;
        fmpz *term = &tmp[0], *b = &tmp[1];
        binomial(term, d1, kmin);
        binomial(b, d2, p - kmin);
        fmpz_mul(term, term, b);
        binomial(b, d3, q - kmin);
        fmpz_mul(term, term, b);
        // Factors at most j1 + j2 + j3 + 1 <= MAX_FACTORIAL_ARG: three fit a word.
        add_alternating_terms(
            u, term, kmin, kmax,
            [&](int64_t k) { return static_cast<ulong>((d1 - k) * (p - k) * (q - k)); },
            [&](int64_t k) {
                return static_cast<ulong>((k + 1) * (d2 - p + k + 1) * (d3 - q + k + 1));
            });
    }

    // T(x + 2) / T(x) = ratio_up(x) / ratio_down(x); each is below 2^64 while
    // (J+1)! is within the factorial table, as it is for every member here.
    // Every sum halved below is even and non-negative inside the series.
    static uint64_t half(int64_t v) { return static_cast<uint64_t>(v) >> 1; }
    uint64_t ratio_up(int64_t x) const {
        return half(x + 2 + tm3) * half(x + 2 - tm3) * half(tj1 + tj2 - x);
    }
    uint64_t ratio_down(int64_t x) const {
        return (half(tj1 + tj2 + x) + 2) * (half(tj1 - tj2 + x) + 1) * (half(tj2 - tj1 + x) + 1);
    }
    // The same ratio for the root parts, cancelled where it cancels identically:
    // when |m3| = |j1 - j2| (j1 = j2 with m3 = 0 among them), the factors
    // (j3+1+m3)(j3+1-m3) above and (j3+1+j1-j2)(j3+1-j1+j2) below are the same,
    // so the root parts grow by (j1+j2-j3)/(J+2) only.
    bool cancels() const { return std::llabs(tm3) == std::llabs(tj1 - tj2); }
    uint64_t root_up(int64_t x) const { return cancels() ? half(tj1 + tj2 - x) : ratio_up(x); }
    uint64_t root_down(int64_t x) const {
        return cancels() ? half(tj1 + tj2 + x) + 2 : ratio_down(x);
    }

    // f *= T(x)^sign.
    void root_exps(pfrac *f, int64_t x, int sign) const {
        auto up = [&](int64_t n) {
            if (sign > 0)
                pfrac_mul_factorial(f, static_cast<int>(n));
            else
                pfrac_div_factorial(f, static_cast<int>(n));
        };
        auto down = [&](int64_t n) {
            if (sign > 0)
                pfrac_div_factorial(f, static_cast<int>(n));
            else
                pfrac_mul_factorial(f, static_cast<int>(n));
        };
        up((tj1 + tm1) / 2);
        up((tj1 - tm1) / 2);
        up((tj2 + tm2) / 2);
        up((tj2 - tm2) / 2);
        up((x + tm3) / 2);
        up((x - tm3) / 2);
        down((tj1 + tj2 + x) / 2 + 1);
        down((tj1 + tj2 - x) / 2);
        down((tj1 - tj2 + x) / 2);
        down((tj2 - tj1 + x) / 2);
    }

    // next = u(x + 2) from cur = u(x) and prev = u(x - 2), for x > first.
    void step(fmpz_t next, const fmpz_t cur, const fmpz_t prev, int64_t x, fmpz *) const {
        const int64_t a1 = tj1 * (tj1 + 2), a2 = tj2 * (tj2 + 2);
        // Within the factorial table every tj is at most 20019: |w| < 2^45, and
        // (x + 1) w, c2 and the divisor c0 all fit 63 bits.
        const int64_t w = (a1 - a2) * tm3 - x * (x + 2) * (tm2 - tm1);
        const uint64_t c2 = 4 * static_cast<uint64_t>(x + 2) * (half(tj1 + tj2 + x) + 1) *
                            half(x + tj1 - tj2) * half(x - tj1 + tj2);
        const uint64_t c0 = 4 * static_cast<uint64_t>(x) * ratio_up(x);
        if (!COEFF_IS_MPZ(*cur) && !COEFF_IS_MPZ(*prev) && !COEFF_IS_MPZ(*next)) {
            // Both below 2^62 in magnitude: each product below 2^125, so the
            // difference fits 127 bits, and the quotient is exact.
            const i128 t = static_cast<i128>((x + 1) * w) * *cur - static_cast<i128>(c2) * *prev;
            const i128 q = t < 0 ? -static_cast<i128>(static_cast<unsigned __int128>(-t) / c0)
                                 : static_cast<i128>(static_cast<unsigned __int128>(t) / c0);
            if (q >= COEFF_MIN && q <= COEFF_MAX)
                *next = static_cast<slong>(q);
            else
                set_i128(next, q);
            return;
        }
        if (COEFF_IS_MPZ(*cur)) return step_limbs(next, cur, prev, (x + 1) * w, c2, c0);
        fmpz_mul_si(next, cur, (x + 1) * w);
        fmpz_submul_ui(next, prev, c2);
        fmpz_divexact_ui(next, next, c0);
    }

    // The same step for a big cur, in the limbs of next: |c1 cur| and c2 |prev|
    // added or subtracted by their signs, then divided exactly by c0, without
    // FLINT's conversions between the steps.  next is neither cur nor prev.
    static void step_limbs(fmpz_t next, const fmpz_t cur, const fmpz_t prev, int64_t c1,
                           uint64_t c2, uint64_t c0) {
        const __mpz_struct *zc = COEFF_TO_PTR(*cur);
        const mp_size_t cn = std::abs(zc->_mp_size);
        mp_limb_t small;
        const mp_limb_t *pp;
        mp_size_t pn;
        bool prev_negative;
        if (COEFF_IS_MPZ(*prev)) {
            const __mpz_struct *zp = COEFF_TO_PTR(*prev);
            pp = zp->_mp_d;
            pn = std::abs(zp->_mp_size);
            prev_negative = zp->_mp_size < 0;
        } else {
            small = static_cast<mp_limb_t>(*prev < 0 ? -*prev : *prev);
            pp = &small;
            pn = *prev != 0;
            prev_negative = *prev < 0;
        }
        // The magnitude of c1 cur carries the sign s; c2 prev enters with -sign(prev).
        const bool s = (c1 < 0) != (zc->_mp_size < 0);
        const bool add = s == !prev_negative;
        const mp_size_t len = std::max(cn, pn) + 2;
        __mpz_struct *zn = _fmpz_promote(next);
        if (zn->_mp_alloc < len) mpz_realloc2(zn, static_cast<mp_bitcnt_t>(len) * GMP_NUMB_BITS);
        mp_limb_t *t = zn->_mp_d;
        const uint64_t m1 = c1 < 0 ? -static_cast<uint64_t>(c1) : static_cast<uint64_t>(c1);
        t[cn] = mpn_mul_1(t, zc->_mp_d, cn, m1);
        for (mp_size_t i = cn + 1; i < len; ++i) t[i] = 0;
        bool negative = s;
        if (pn > 0) {
            if (add) {
                const mp_limb_t carry = mpn_addmul_1(t, pp, pn, c2);
                mpn_add_1(t + pn, t + pn, len - pn, carry);
            } else {
                const mp_limb_t borrow = mpn_submul_1(t, pp, pn, c2);
                // The difference went below zero when the borrow runs out of the top.
                if (mpn_sub_1(t + pn, t + pn, len - pn, borrow)) {
                    mpn_neg(t, t, len);
                    negative = !negative;
                }
            }
        }
        mp_size_t n = len;
        while (n > 0 && t[n - 1] == 0) --n;
        if (n > 0) {
            mpn_divexact_1(t, t, n, c0);
            while (n > 0 && t[n - 1] == 0) --n;
        }
        zn->_mp_size = static_cast<int>(negative ? -n : n);
        _fmpz_demote_val(next);  // FLINT's own form for a value that fits a word
    }
};

// Walks u over the members of a series: start(x0) evaluates the first member
// as a sum, the first advance() the second one as well (the recurrence needs
// two), every later advance() takes one recurrence step.
template <typename Series> struct Walk {
    const Series &s;
    fmpz *u;  // previous, current and next member
    fmpz *tmp;
    int64_t x = 0;  // two-j momentum of the current member
    bool first_step = true;

    Walk(const Series &series, fmpz *storage, fmpz *t) : s(series), u(storage), tmp(t) {}
    void start(int64_t x0) {
        x = x0;
        first_step = true;
        s.sum_at(&u[1], x, tmp);
    }
    fmpz *value() { return &u[1]; }
    void advance() {
        if (first_step)
            s.sum_at(&u[2], x + 2, tmp);
        else
            s.step(&u[2], &u[1], &u[0], x, tmp);
        first_step = false;
        fmpz_swap(&u[0], &u[1]);
        fmpz_swap(&u[1], &u[2]);
        x += 2;
    }
};

// ---------------------------------------------------------------------------
// Records.  Each member's record is sign x |u| x sqrt(T) in the record's
// fields: sum = |u|, and num, den, root_num, root_den from the first member's
// T, split once; the root parts then take each step's ratio as it stands
// (the record need not be in lowest terms).  sink(k, record) sees member k.

// The record's four parts from the exponents in f, which is emptied.
inline void set_root_parts(ondrel_exact *rec, pfrac *f) {
    fmpz_one(&rec->num);
    fmpz_one(&rec->den);
    fmpz_one(&rec->root_num);
    fmpz_one(&rec->root_den);
    pfrac_to_sqrt_rational(f, &rec->num, &rec->den, &rec->root_num, &rec->root_den);
    pfrac_zero(f);
}

// Lends |u| to a field of the record while the sink reads it: O(1) swaps and
// sign changes instead of a copy.  Returns the sign of u.
struct Lend {
    fmpz *field, *u;
    bool negative;
    Lend(fmpz *f, fmpz *value) : field(f), u(value), negative(is_negative(value)) {
        if (negative) negate(u);
        std::swap(*field, *u);
    }
    ~Lend() {
        std::swap(*field, *u);
        if (negative) negate(u);
    }
    static bool is_negative(const fmpz *x) {
        return COEFF_IS_MPZ(*x) ? COEFF_TO_PTR(*x)->_mp_size < 0 : *x < 0;
    }
    // In place, in either of FLINT's forms (a small value's negation is small).
    static void negate(fmpz *x) {
        if (COEFF_IS_MPZ(*x))
            COEFF_TO_PTR(*x)->_mp_size = -COEFF_TO_PTR(*x)->_mp_size;
        else
            *x = -*x;
    }
    Lend(const Lend &) = delete;
    Lend &operator=(const Lend &) = delete;
};

// The members of a 3j or 6j series s, which has members and passes its limits;
// with_dimension multiplies member j3 by sqrt(2 j3 + 1) (Clebsch-Gordan).
template <typename Series, typename Sink>
void run(State *st, const Series &s, bool with_dimension, Sink &&sink) {
    ondrel_exact *rec = &st->rec;
    rec->is_zero = 0;
    // The Clebsch-Gordan phase (-1)^(j1-j2+M) is the 3j symbol's own, M = -m3:
    // they cancel.
    rec->phase = with_dimension ? 1 : s.phase();
    s.root_exps(&st->f, s.first, +1);
    set_root_parts(rec, &st->f);
    if (with_dimension) fmpz_mul_ui(&rec->root_num, &rec->root_num, static_cast<ulong>(s.first + 1));
    Walk<Series> walk(s, st->walk[0], st->tmp);
    walk.start(s.first);
    const int64_t n = s.count();
    for (int64_t k = 0;; ++k) {
        {
            Lend sum(&rec->sum, walk.value());
            rec->sum_sign = sum.negative ? -1 : 1;
            sink(k, static_cast<const ondrel_exact *>(rec));
        }
        if (k + 1 == n) break;
        const int64_t x = walk.x;
        uint64_t up = s.root_up(x), down = s.root_down(x);
        if (with_dimension) {
            // Both stay below 2^64: the ratios are below 2^43 for a 3j series.
            up *= static_cast<uint64_t>(x + 3);
            down *= static_cast<uint64_t>(x + 1);
        }
        grow(&rec->root_num, up);
        grow(&rec->root_den, down);
        walk.advance();
    }
}

// The range of a Gaunt series over l3 (two-j, even arguments).
struct Gaunt {
    Threej zero, m;  // (l1 l2 l3; 0 0 0) and (l1 l2 l3; m1 m2 m3)
    int64_t first, last;
    Gaunt(int64_t tl1, int64_t tm1, int64_t tl2, int64_t tm2)
        : zero(tl1, tl2, 0, 0), m(tl1, tl2, tm1, tm2), first(m.first), last(m.last) {}
    bool valid() const { return m.valid() && ((zero.tj1 | zero.tj2 | m.tm1 | m.tm2) & 1) == 0; }
    int64_t count() const { return (last - first) / 2 + 1; }
};

// The members of G sqrt(pi) for a Gaunt series g that is valid and passes its
// limits: sqrt((2l1+1)(2l2+1)(2l3+1)/4) times the two 3j members.  The square
// root is kept whole in root_num / root_den, so that num can carry the zero
// projection symbol's integer and no big product is formed per member.
template <typename Sink> void run_gaunt(State *st, const Gaunt &g, Sink &&sink) {
    ondrel_exact *rec = &st->rec;
    rec->phase = g.zero.phase() * g.m.phase();
    pfrac *f = &st->f;
    g.zero.root_exps(f, g.first, +1);
    g.m.root_exps(f, g.first, +1);
    f->exps[0] -= 2;  // the 4
    f->used = std::max(f->used, 1);
    fmpz_one(&rec->root_num);
    fmpz_one(&rec->root_den);
    fmpz_one(&rec->den);
    pfrac_bigint_mul_prime_pow_array(&rec->root_num, f->exps, f->used);
    for (int i = 0; i < f->used; ++i) f->exps[i] = -f->exps[i];
    pfrac_bigint_mul_prime_pow_array(&rec->root_den, f->exps, f->used);
    pfrac_zero(f);
    fmpz_mul_ui(&rec->root_num, &rec->root_num,
                static_cast<ulong>((g.zero.tj1 + 1) * (g.zero.tj2 + 1) * (g.first + 1)));

    Walk<Threej> a(g.zero, st->walk[0], st->tmp), b(g.m, st->walk[1], st->tmp);
    a.start(g.first);
    b.start(g.first);
    const int64_t n = g.count();
    for (int64_t k = 0;; ++k) {
        fmpz *ua = a.value(), *ub = b.value();
        rec->is_zero = fmpz_is_zero(ua) || fmpz_is_zero(ub);
        {
            Lend sum(&rec->sum, ub), num(&rec->num, ua);
            rec->sum_sign = sum.negative != num.negative ? -1 : 1;
            sink(k, static_cast<const ondrel_exact *>(rec));
        }
        if (k + 1 == n) break;
        const int64_t x = a.x;
        // Each 3j ratio is below 2^43 and 2 l3 + 3 below 2^15.
        grow(&rec->root_num, g.zero.root_up(x) * static_cast<uint64_t>(x + 3));
        grow(&rec->root_num, g.m.root_up(x));
        grow(&rec->root_den, g.zero.root_down(x) * static_cast<uint64_t>(x + 1));
        grow(&rec->root_den, g.m.root_down(x));
        a.advance();
        b.advance();
    }
}

}  // namespace ondrel::series
