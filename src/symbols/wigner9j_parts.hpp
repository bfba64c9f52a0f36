// The pieces of the 9j evaluation that both of its paths use: the triangle
// factors, the factorisations of small integers, the summation bounds and sums
// of the three 6j symbols, the x-dependent triangle pairs and the signed x-term
// sums.  Part of wigner9j.cpp, which includes it (everything here keeps the
// internal linkage of that file).
#pragma once

#include "integer_factors.hpp"
#include "internal.hpp"

#include <ondrel.h>

#include <flint/fmpz.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory_resource>

namespace {

using ondrel::wide;

// Every factorial argument handed to the core fits an int.  With the selection
// rules passed, each (p + q - r) / 2 of a triad is at most min(p, q); a triad's
// ((p+q+r)/2 + 1)! follows its three differences, so once they passed the limit
// it is below 3 * 20021.  The six fixed triads come first and bound every tj by
// 2 * MAX_FACTORIAL_ARG, and with it tx and every 6j summation argument.
int arg(int64_t n) { return static_cast<int>(n); }

// Halves of the even, non-negative sums of a triad that passed the rules.
int64_t half_of(int64_t v) { return v >> 1; }

// T(p, q, r) = ((p+q-r)/2)! ((p-q+r)/2)! ((-p+q+r)/2)! / ((p+q+r)/2 + 1)!: the
// arguments of its factorials, the last one dividing.
struct Triangle {
    int64_t n[4];
};

Triangle triangle(int p, int q, int r) {
    return {{half_of(wide(p) + q - r), half_of(wide(p) - q + r), half_of(-wide(p) + q + r),
             half_of(wide(p) + q + r) + 1}};
}

// Multiplies T(p, q, r) into f.
void add_triangle(pfrac *f, int p, int q, int r) {
    const Triangle t = triangle(p, q, r);
    int used = f->used;
    used = std::max(used, ondrel::add_factorial_exps(f->exps, arg(t.n[0]), +1));
    used = std::max(used, ondrel::add_factorial_exps(f->exps, arg(t.n[1]), +1));
    used = std::max(used, ondrel::add_factorial_exps(f->exps, arg(t.n[2]), +1));
    used = std::max(used, ondrel::add_factorial_exps(f->exps, arg(t.n[3]), -1));
    f->used = used;
}

// What pfrac_mul_factorial(f, n) does apart from adding the vector: the limit stop
// and the cache entry, built on first use.  Needed only for n beyond the
// thread's complete cache.
void reach_factorial(int64_t n) { ondrel::factorial_reach(arg(n)); }

// The factorisations of integers: ondrel::kIntegerFactors (integer_factors.hpp).
constexpr const ondrel::IntegerFactors &kFactors = ondrel::kIntegerFactors;

// exps += sign * exponents of n, for 1 <= n <= MAX_FACTORIAL_ARG.
void add_int(int32_t *exps, int64_t n, int sign) {
    for (int m = static_cast<int>(n); m > 1; m = kFactors.rest[m]) exps[kFactors.prime[m]] += sign;
}

// exps -= exponents of n, raising top to every exponent's negation on the way.
// After all multiplications of a step each entry only falls, so the last value
// of each prime, the smallest, is among those seen.
void div_int(int32_t *exps, int32_t *top, int64_t n) {
    for (int m = static_cast<int>(n); m > 1; m = kFactors.rest[m]) {
        const int i = kFactors.prime[m];
        const int32_t e = --exps[i];
        if (-e > top[i]) top[i] = -e;
    }
}

// The exponents of the first kSmallPrimes primes (2 .. 19) in every integer up to
// kSmallFactorMax, a byte each in one word, and the integer without them.  Three
// in four prime factors of an integer are among these, so a step of a sum adds
// the words of its four rising integers and subtracts those of its four falling
// ones (a byte never carries: at most 4 * 11), and only the few larger factors
// go through the factor table one by one.
constexpr int kSmallPrimes = 8;
constexpr int kSmallFactorMax = 2048;

struct SmallFactors {
    uint64_t packed[kSmallFactorMax + 1];
    uint16_t rest[kSmallFactorMax + 1];
};

constexpr SmallFactors small_factors() {
    constexpr int primes[kSmallPrimes] = {2, 3, 5, 7, 11, 13, 17, 19};
    SmallFactors t{};
    for (int n = 1; n <= kSmallFactorMax; ++n) {
        int m = n;
        uint64_t packed = 0;
        for (int j = 0; j < kSmallPrimes; ++j) {
            uint64_t e = 0;
            for (; m % primes[j] == 0; m /= primes[j]) ++e;
            packed |= e << (8 * j);
        }
        t.packed[n] = packed;
        t.rest[n] = static_cast<uint16_t>(m);
    }
    return t;
}

inline constexpr SmallFactors kSmallFactors = small_factors();
static_assert(kSmallFactors.packed[1536] == 0x109 && kSmallFactors.rest[1536] == 1);  // 2^9 3
static_assert(kSmallFactors.packed[2047] == 0 && kSmallFactors.rest[2047] == 2047);   // 23 89
static_assert(kSmallFactors.packed[19 * 23] == (uint64_t{1} << 56) &&
              kSmallFactors.rest[19 * 23] == 23);

// The exponents of the small primes as 16-bit lanes: a term's exponent of 2 is
// above -8 * kSmallFactorMax.
typedef int16_t SmallExps __attribute__((vector_size(16)));
typedef uint8_t SmallBytes __attribute__((vector_size(8)));

inline SmallExps widen(uint64_t packed) {
    SmallBytes b;
    std::memcpy(&b, &packed, sizeof b);
    return __builtin_convertvector(b, SmallExps);
}

// exps += exponents of the larger primes of n (the cofactor in kSmallFactors).
void add_rest(int32_t *exps, int n) {
    for (int m = kSmallFactors.rest[n]; m > 1; m = kFactors.rest[m]) ++exps[kFactors.prime[m]];
}

// exps -= exponents of the larger primes of n, raising top as div_int does.
void div_rest(int32_t *exps, int32_t *top, int n) {
    for (int m = kSmallFactors.rest[n]; m > 1; m = kFactors.rest[m]) {
        const int i = kFactors.prime[m];
        const int32_t e = --exps[i];
        if (-e > top[i]) top[i] = -e;
    }
}

static_assert(static_cast<unsigned __int128>(MAX_FACTORIAL_ARG + 1) * (MAX_FACTORIAL_ARG + 1) *
                      (MAX_FACTORIAL_ARG + 1) * (MAX_FACTORIAL_ARG + 1) <
                  (static_cast<unsigned __int128>(1) << 64),
              "four recurrence factors fit one word");

// The summation bounds of Racah's sum for the 6j symbol {s1 s2 s3; s4 s5 s6}:
// R = sum_k (-1)^k (k+1)! / [(k-a1)! (k-a2)! (k-a3)! (k-a4)! (b1-k)! (b2-k)! (b3-k)!].
struct Racah {
    int64_t a1, a2, a3, a4, b1, b2, b3, kmin, kmax;

    Racah(int s1, int s2, int s3, int s4, int s5, int s6)
        : a1(half_of(wide(s1) + s2 + s3)), a2(half_of(wide(s1) + s5 + s6)),
          a3(half_of(wide(s2) + s4 + s6)), a4(half_of(wide(s3) + s4 + s5)),
          b1(half_of(wide(s1) + s2 + s4 + s5)), b2(half_of(wide(s2) + s3 + s5 + s6)),
          b3(half_of(wide(s1) + s3 + s4 + s6)), kmin(std::max({a1, a2, a3, a4})),
          kmax(std::min({b1, b2, b3})) {}

    // The largest factorial argument of any term: (kmax+1)! or a (b - kmin)!.
    int64_t top() const { return std::max({kmax + 1, b1 - kmin, b2 - kmin, b3 - kmin}); }

    // t(k+1) = t(k) up(k) / down(k); every factor is at most MAX_FACTORIAL_ARG + 1
    // once the terms' factorials passed the limit.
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
        return ondrel::alternating_sum(
            in_word, t0, kmin, kmax, [this](int64_t k) { return up(k); },
            [this](int64_t k) { return down(k); }, term, even, odd, mag);
    }
    // The same from a first term in stack limbs.
    int sum(const ondrel::StackLimbs &t0, bigint *term, bigint *even, bigint *odd,
            bigint *mag) const {
        return ondrel::alternating_sum(
            t0, kmin, kmax, [this](int64_t k) { return up(k); },
            [this](int64_t k) { return down(k); }, term, even, odd, mag);
    }
};

// The factorials of the terms after the first, reached in the order of the
// straightforward evaluation.
void reach_terms(const Racah &r) {
    for (int64_t k = r.kmin; k < r.kmax; ++k) {
        const int64_t n = k + 1;
        reach_factorial(n - r.a1);
        reach_factorial(n - r.a2);
        reach_factorial(n - r.a3);
        reach_factorial(n - r.a4);
        reach_factorial(r.b1 - n);
        reach_factorial(r.b2 - n);
        reach_factorial(r.b3 - n);
        reach_factorial(n + 1);
    }
}

// From the first term's exponents in exps (and their negations in top) to the
// last term's, raising top to the negation of every term's exponent on the way:
// each step multiplies by up(k) and divides by down(k), factor by factor.
void walk(const Racah &r, int32_t *exps, int32_t *top) {
    for (int64_t k = r.kmin; k < r.kmax; ++k) {
        const int64_t n = k + 1;
        add_int(exps, k + 2, +1);
        add_int(exps, r.b1 - k, +1);
        add_int(exps, r.b2 - k, +1);
        add_int(exps, r.b3 - k, +1);
        div_int(exps, top, n - r.a1);
        div_int(exps, top, n - r.a2);
        div_int(exps, top, n - r.a3);
        div_int(exps, top, n - r.a4);
    }
}

// The same for terms whose integers are all within kSmallFactorMax: the small
// primes' exponents in 16-bit lanes, a step's change to them from two words of
// bytes, their lowest value kept lane by lane; the larger primes as in walk().
void walk_small(const Racah &r, int32_t *exps, int32_t *top) {
    const uint64_t *packed = kSmallFactors.packed;
    SmallExps e, low;
    for (int i = 0; i < kSmallPrimes; ++i) e[i] = static_cast<int16_t>(exps[i]);
    low = e;
    for (int64_t k = r.kmin; k < r.kmax; ++k) {
        const int64_t n = k + 1;
        const int u0 = arg(k + 2), u1 = arg(r.b1 - k), u2 = arg(r.b2 - k), u3 = arg(r.b3 - k);
        const int d0 = arg(n - r.a1), d1 = arg(n - r.a2), d2 = arg(n - r.a3), d3 = arg(n - r.a4);
        e += widen(packed[u0] + packed[u1] + packed[u2] + packed[u3]);
        e -= widen(packed[d0] + packed[d1] + packed[d2] + packed[d3]);
        const SmallExps lower = e < low;
        low = (e & lower) | (low & ~lower);
        add_rest(exps, u0);
        add_rest(exps, u1);
        add_rest(exps, u2);
        add_rest(exps, u3);
        div_rest(exps, top, d0);
        div_rest(exps, top, d1);
        div_rest(exps, top, d2);
        div_rest(exps, top, d3);
    }
    for (int i = 0; i < kSmallPrimes; ++i) {
        exps[i] = e[i];
        top[i] = std::max(top[i], static_cast<int32_t>(-low[i]));
    }
}

// Four exponents as one vector (GCC's and clang's vector extension).
typedef int32_t Exps4 __attribute__((vector_size(16)));

// Takes g_primes[i]^(a[i] + b[i]) into product for every i < n where the sum is
// positive.  Most sums are zero: they are tested four at a time.

void take_positive_sums(ondrel::PrimePowerProduct &product, const int32_t *a, const int32_t *b,
                        int n) {
    for (int i = 0; i < n;) {
        if (i + 4 <= n) {
            Exps4 va, vb;
            std::memcpy(&va, a + i, sizeof va);
            std::memcpy(&vb, b + i, sizeof vb);
            const Exps4 positive = va + vb > 0;
            uint64_t any[2];
            std::memcpy(any, &positive, sizeof any);
            if ((any[0] | any[1]) == 0) {
                i += 4;
                continue;
            }
        }
        // A block with a positive sum, or the last few: one by one (one take
        // in the loop keeps the product's code in one place).
        for (const int end = std::min(i + 4, n); i < end; ++i) {
            const int g = a[i] + b[i];
            if (g > 0) product.take(i, g);
        }
    }
}

// The first term's exponents of one of the three 6j sums, kept from one x to the
// next: the arguments of its eight factorials move by a step or two as x does, so
// the exponents follow from the previous ones by the integers between each old
// and new argument, where eight factorial vectors would take every prime again.
class FirstTerm {
  public:
    // Exponent vectors for sums whose factorials stay within top_cap!, in e
    // (zero-filled, room for every vector up to top_cap!).
    FirstTerm(int32_t *e, int top_cap) : e_(e), top_cap_(top_cap) {}

    bool fits(int64_t top) const { return top <= top_cap_; }
    const int32_t *exps() const { return e_; }

    // The exponents of (n7)! / (n0! n1! ... n6!) for n = args; returns their
    // length.  From the previous ones when step is set (those of the last x whose
    // sum had terms: from one x to the next each argument moves by at most two),
    // else from the factorials' vectors, reached in the order of args.  Out of
    // line: inlined at its three calls it shifted GCC's whole-program inlining
    // and cost other evaluators instructions.
    [[gnu::noinline]] int first(const int64_t (&args)[8], bool step) {
        if (step && held_) {
            for (int j = 0; j < 8; ++j) move(args_[j], args[j], j == 7 ? +1 : -1);
            const int64_t top = *std::max_element(args, args + 8);
            len_ = top < 2 ? 0 : ondrel::prime_count(arg(top));
            std::copy_n(args, 8, args_);
            return len_;
        }
        std::fill_n(e_, len_, 0);
        int len = 0;
        for (int j = 0; j < 8; ++j)
            len = std::max(len, ondrel::add_factorial_exps(e_, arg(args[j]), j == 7 ? +1 : -1));
        len_ = len;
        std::copy_n(args, 8, args_);
        held_ = true;
        return len_;
    }

  private:
    // e += sign * (exponents of to! - exponents of from!).
    void move(int64_t from, int64_t to, int sign) {
        for (int64_t m = from + 1; m <= to; ++m) add_int(e_, m, sign);
        for (int64_t m = to + 1; m <= from; ++m) add_int(e_, m, -sign);
    }

    int32_t *e_;
    int top_cap_;
    int len_ = 0;
    bool held_ = false;
    int64_t args_[8] = {};
};

// Prime fractions up to this many primes are multiplied out in words.
constexpr int kWordPrimes = 32;

// Racah's sum R of the 6j symbol {s1 s2 s3; s4 s5 s6}, without its triangle
// factors, as an integer: lcm_exps receives, per prime, the largest exponent of
// any term's denominator, d.  Where d > 0 it is the exponent of the least common
// denominator L of the terms; where d < 0 every term holds the prime to at least
// -d, a factor G common to all terms.  mag = |R L / G|, sign = sign of R (+1 for
// zero).  On entry *lcm_used bounds the non-zero entries of lcm_exps; on return
// it bounds the new ones.  Factorials up to `known` are at hand already (in the
// thread's cache or the shared table).
//
// The first term's exponents come from first_term (from the sum's first term at
// the previous x), or from its eight factorials in terms[0] when they lie beyond
// first_term's room; each next term's from the one before (terms[1]) by the
// ratio up / down.
void sixj_scaled_sum(int s1, int s2, int s3, int s4, int s5, int s6, bigint *mag, int *sign,
                     int32_t *lcm_exps, int *lcm_used, bigint *even, bigint *odd, bigint *term,
                     ondrel_scratch *scratch, int known, FirstTerm *first_term) {
    const Racah r(s1, s2, s3, s4, s5, s6);
    const int64_t a1 = r.a1, a2 = r.a2, a3 = r.a3, a4 = r.a4, b1 = r.b1, b2 = r.b2, b3 = r.b3;
    const int64_t kmin = r.kmin, kmax = r.kmax;

    if (kmin > kmax) {
        std::fill_n(lcm_exps, *lcm_used, 0);
        bigint_set_zero(mag);
        *sign = 1;
        *lcm_used = 0;
        return;
    }

    ondrel::reserve_terms(scratch, kmax - kmin + 1, kmin < kmax ? 2 : 1);
    const int64_t top = r.top();
    const int64_t args[8] = {kmin - a1, kmin - a2, kmin - a3, kmin - a4,
                             b1 - kmin, b2 - kmin, b3 - kmin, kmin + 1};
    pfrac first;
    if (first_term->fits(top)) {
        // Stepped only where no factorial could be reached for the first time.
        first.used = first_term->first(args, top <= known);
        first.exps = const_cast<int32_t *>(first_term->exps());
    } else {
        // Only past the factorial limit, where a lookup stops: every sum's
        // factorials lie within the symbol's largest.
        pfrac *f = &scratch->terms[0];
        pfrac_zero(f);
        int len = 0;
        for (int j = 0; j < 8; ++j)
            len = std::max(len, ondrel::add_factorial_exps(f->exps, arg(args[j]), j == 7 ? +1 : -1));
        f->used = len;
        first = *f;
    }
    const int len = first.used;
    const int32_t *e0 = first.exps;
    // The first term's denominator, and zeros over the rest of what the last
    // sum left.
    int i = 0;
    for (; i < len; ++i) lcm_exps[i] = -e0[i];
    for (; i < *lcm_used; ++i) lcm_exps[i] = 0;

    if (kmin < kmax) {
        pfrac *cur = &scratch->terms[1];
        pfrac_copy(cur, &first);
        int32_t *exps = cur->exps;
        if (top > known) reach_terms(r);
        if (top <= kSmallFactorMax)
            walk_small(r, exps, lcm_exps);
        else
            walk(r, exps, lcm_exps);
    }
    const int used = ondrel::prime_count(arg(top));
    if (kmin < kmax) scratch->terms[1].used = used;

    // The first term scaled: prod p^(lcm + e0), mostly a word.
    ondrel::PrimePowerProduct product;
    take_positive_sums(product, lcm_exps, e0, used);
    const bool in_word = product.in_word();
    const uint64_t t0 = product.word();
    if (!in_word) product.set(term);
    *sign = r.sum(in_word, t0, term, even, odd, mag);
    *lcm_used = used;
}

// The three x-dependent triangle pairs: their factorials are reached as the
// straightforward evaluation reaches them (each pair's second factor only
// repeats its first), and half holds the exponents of the rational x-factor
// T(tj1, tj9, tx) T(tj4, tj8, tx) T(tj2, tj6, tx).
struct XFactor {
    int p[3], q[3];

    void first(pfrac *half, int tx) const {
        pfrac_zero(half);
        for (int t = 0; t < 3; ++t) add_triangle(half, p[t], q[t], tx);
    }

    // From tx - 2 to tx: T(p, q, r) / T(p, q, r - 2) = B C / ((A + 1) D) with
    // A, B, C, D the arguments of T(p, q, r).
    void next(pfrac *half, int tx, int known) const {
        const Triangle t[3] = {triangle(p[0], q[0], tx), triangle(p[1], q[1], tx),
                               triangle(p[2], q[2], tx)};
        // D is the largest argument of each.
        if (std::max({t[0].n[3], t[1].n[3], t[2].n[3]}) > known)
            for (const Triangle &u : t)
                for (int64_t n : u.n) reach_factorial(n);
        int32_t *exps = half->exps;
        for (const Triangle &u : t) {
            add_int(exps, u.n[1], +1);
            add_int(exps, u.n[2], +1);
            add_int(exps, u.n[0] + 1, -1);
            add_int(exps, u.n[3], -1);
            half->used = std::max(half->used, ondrel::prime_count(arg(u.n[3])));
        }
    }
};

// What the first pass keeps of one x-term: the three sums |R L / G| and, at
// offset `at` of the exponent store, the n exponents w of L1 L2 L3 / (G1 G2 G3)
// over the rational x-factor, so that the term needs p^(lcm[0] - w) to reach the
// common denominator.
struct XTerm {
    bigint mag[3];
    int sign;
    int tx;
    int n;
    size_t at;
};

// The nine arguments and the x range of a symbol that passed the selection rules
// (tx fits an int once the prefactor passed the limit).
struct NineJ {
    int tj1, tj2, tj3, tj4, tj5, tj6, tj7, tj8, tj9;
    int64_t x_first, x_last;

    Racah sum1(int tx) const { return Racah(tj1, tj4, tj7, tj8, tj9, tx); }
    Racah sum2(int tx) const { return Racah(tj1, tj2, tj3, tj6, tj9, tx); }
    Racah sum3(int tx) const { return Racah(tj5, tj4, tj6, tx, tj2, tj8); }
    Triangle prefactor(int t) const {
        switch (t) {
        case 0: return triangle(tj1, tj4, tj7);
        case 1: return triangle(tj7, tj8, tj9);
        case 2: return triangle(tj1, tj2, tj3);
        case 3: return triangle(tj3, tj6, tj9);
        case 4: return triangle(tj4, tj5, tj6);
        default: return triangle(tj2, tj5, tj8);
        }
    }
    Triangle x_factor(int t, int tx) const {
        switch (t) {
        case 0: return triangle(tj1, tj9, tx);
        case 1: return triangle(tj4, tj8, tx);
        default: return triangle(tj2, tj6, tx);
        }
    }
};

// For an x-term whose sums left their exponents d in lcm[1..3] and whose x-factor
// is h, over n primes: w = d1 + d2 + d3 - h, and lcm[0] raised to the exponents
// of the term's own denominator, max(d1, 0) + max(d2, 0) + max(d3, 0) - h.
void x_exponents(int32_t *const *lcm, const int32_t *h, int n, int32_t *w) {
    int p = 0;
    const Exps4 zero = {0, 0, 0, 0};
    for (; p + 4 <= n; p += 4) {
        Exps4 d1, d2, d3, vh, top;
        std::memcpy(&d1, lcm[1] + p, sizeof d1);
        std::memcpy(&d2, lcm[2] + p, sizeof d2);
        std::memcpy(&d3, lcm[3] + p, sizeof d3);
        std::memcpy(&vh, h + p, sizeof vh);
        std::memcpy(&top, lcm[0] + p, sizeof top);
        const Exps4 wp = d1 + d2 + d3 - vh;
        std::memcpy(w + p, &wp, sizeof wp);
        // Masks: max(d, 0) = d & (d > 0); top ^ ((top ^ e) & (e > top)) = max(top, e).
        const Exps4 e = (d1 & (d1 > zero)) + (d2 & (d2 > zero)) + (d3 & (d3 > zero)) - vh;
        top ^= (top ^ e) & (e > top);
        std::memcpy(lcm[0] + p, &top, sizeof top);
    }
    for (; p < n; ++p) {
        const int32_t d1 = lcm[1][p], d2 = lcm[2][p], d3 = lcm[3][p];
        w[p] = d1 + d2 + d3 - h[p];
        const int32_t e = std::max(d1, 0) + std::max(d2, 0) + std::max(d3, 0) - h[p];
        if (e > lcm[0][p]) lcm[0][p] = e;
    }
}

// The scales (tx + 1) prod p^(lcm[p] - w[p]) of the kept x-terms, one after
// another: each from the previous one by their quotient, (tx + 1) / (tx' + 1)
// prod p^(w'[p] - w[p]) with w' the previous term's exponents, in stack limbs.
// Consecutive terms' exponents differ little, so the quotient is a word or two
// multiplied in and divided out exactly (each partial quotient is an integer,
// the whole one being), where the whole product would take every prime again.
class XScales {
  public:
    // The scale of the term with exponents w[0..n) (zero beyond) and tx into
    // scale, from the previous one; false (nothing set) when there is none at
    // hand in limbs or the quotient is too long for words: the caller builds it
    // and hands it to keep().
    bool next(const int32_t *w, int n, int tx, bigint *scale) {
        if (!held_) return false;
        Words up, down;
        up.take(static_cast<uint64_t>(tx) + 1);
        down.take(static_cast<uint64_t>(tx_) + 1);
        // The exponents w' - w, zero for most primes: four at a time where both
        // terms have exponents, the rest one by one.
        auto take = [&](int p, int32_t d) {
            return d == 0 || (d > 0 ? up.take_power(p, d) : down.take_power(p, -d));
        };
        const int common = n < n_ ? n : n_;
        int p = 0;
        for (; p + 4 <= common; p += 4) {
            Exps4 a, b;
            std::memcpy(&a, w_ + p, sizeof a);
            std::memcpy(&b, w + p, sizeof b);
            const Exps4 d = a - b;
            uint64_t any[2];
            std::memcpy(any, &d, sizeof any);
            if ((any[0] | any[1]) == 0) continue;
            for (int j = 0; j < 4; ++j)
                if (!take(p + j, d[j])) return false;
        }
        for (; p < common; ++p)
            if (!take(p, w_[p] - w[p])) return false;
        for (; p < n_; ++p)
            if (!take(p, w_[p])) return false;
        for (; p < n; ++p)
            if (!take(p, -w[p])) return false;
        up.close();
        down.close();
        if (limbs_.n + up.n >= ondrel::StackLimbs::kCap) return false;
        for (int k = 0; k < up.n; ++k) limbs_.mul_word(up.w[k]);
        for (int k = 0; k < down.n; ++k) {
            mpn_divexact_1(limbs_.d, limbs_.d, limbs_.n, down.w[k]);
            while (limbs_.d[limbs_.n - 1] == 0) --limbs_.n;
        }
        w_ = w;
        n_ = n;
        tx_ = tx;
        limbs_.get(scale);
        return true;
    }

    // Takes the scale the caller built for w[0..n) and tx as the previous one,
    // when it fits the limbs with room to grow.
    void keep(const int32_t *w, int n, int tx, const bigint *scale) {
        held_ = false;
        if (COEFF_IS_MPZ(*scale)) {
            const __mpz_struct *z = COEFF_TO_PTR(*scale);
            if (z->_mp_size >= ondrel::StackLimbs::kCap / 2) return;
            limbs_.load(z);
        } else {
            limbs_.set(static_cast<uint64_t>(*scale));
        }
        held_ = true;
        w_ = w;
        n_ = n;
        tx_ = tx;
    }

  private:
    // A product of prime powers as a few full words.
    struct Words {
        static constexpr int kCap = 8;
        uint64_t w[kCap];
        int n = 0;
        uint64_t acc = 1;

        bool take(uint64_t v) {
            const unsigned __int128 product = static_cast<unsigned __int128>(acc) * v;
            if (product >> 64) {
                if (n == kCap - 1) return false;  // close() needs one word more
                w[n++] = acc;
                acc = v;
            } else {
                acc = static_cast<uint64_t>(product);
            }
            return true;
        }
        // g_primes[i]^e, e >= 1.
        bool take_power(int i, int e) {
            const int limit = ondrel::kPrimePowers.limit[i];
            const uint64_t p = static_cast<uint64_t>(g_primes[i]);
            for (; e > limit; e -= limit)
                if (!take(power(i, p, limit))) return false;
            return take(power(i, p, e));
        }
        static uint64_t power(int i, uint64_t p, int e) {
            return i < ondrel::kTabulatedPowerPrimes ? ondrel::kPrimePowers.power[i][e]
                                                     : ondrel::word_power(p, e);
        }
        void close() {
            if (acc > 1) w[n++] = acc;
            acc = 1;
        }
    };

    ondrel::StackLimbs limbs_;
    bool held_ = false;
    const int32_t *w_ = nullptr;
    int n_ = 0;
    int tx_ = 0;
};

// The positive and the negative x-terms, each a product of four non-negative
// factors, summed apart: in two words while every product and sum fits them,
// then in the big integers pos and neg.  The same integers either way.
class XSums {
  public:
    XSums(bigint *pos, bigint *neg, bigint *t0, bigint *t1) : acc_{pos, neg}, t0_(t0), t1_(t1) {}

    void add(bool negative, const bigint *f0, const bigint *f1, const bigint *f2,
             const bigint *f3) {
        if (!big_) {
            unsigned __int128 p, sum;
            if (!COEFF_IS_MPZ(*f0) && !COEFF_IS_MPZ(*f1) && !COEFF_IS_MPZ(*f2) &&
                !COEFF_IS_MPZ(*f3)) {
                // Two small values (below 2^62) always fit the double word.
                p = static_cast<unsigned __int128>(static_cast<uint64_t>(*f0)) *
                    static_cast<uint64_t>(*f1);
                if (!__builtin_mul_overflow(p, static_cast<uint64_t>(*f2), &p) &&
                    !__builtin_mul_overflow(p, static_cast<uint64_t>(*f3), &p) &&
                    !__builtin_add_overflow(word_[negative], p, &sum)) {
                    word_[negative] = sum;
                    return;
                }
            }
            big_ = true;
            for (int k = 0; k < 2; ++k)
                fmpz_set_uiui(acc_[k], static_cast<uint64_t>(word_[k] >> 64),
                              static_cast<uint64_t>(word_[k]));
        }
        bigint_mul(t0_, f0, f1);
        bigint_mul(t1_, t0_, f2);
        bigint_mul(t0_, t1_, f3);
        bigint_add(acc_[negative], acc_[negative], t0_);
    }

    // sum = |positive - negative|, and its sign as bigint_sub_signed gives it.
    int finish(bigint *sum) {
        if (!big_) return ondrel::set_signed_difference(sum, word_[0], word_[1]);
        return bigint_sub_signed(sum, acc_[0], acc_[1]);
    }

  private:
    bigint *acc_[2];
    bigint *t0_, *t1_;
    unsigned __int128 word_[2] = {0, 0};
    bool big_ = false;
};

}  // namespace
