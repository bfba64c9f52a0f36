// The three 6j sums of a 9j x-term: their summation bounds, the walk of their
// terms' exponents from one term to the next, and each sum as an integer over
// its terms' common denominator.  Part of wigner9j.cpp (see wigner9j_parts.hpp).
#pragma once

#include "sixj_sum.hpp"
#include "wigner9j_parts.hpp"

namespace {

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

// The bounds, term ratio and alternating sum of a 6j sum: the 6j family's.
using Racah = ondrel::SixjSum;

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

}  // namespace
