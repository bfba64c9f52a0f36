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
#include "integer_factors.hpp"
#include "internal.hpp"
#include "selection_rules.hpp"

#include <ondrel.h>

#include <flint/fmpz.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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
// The first term's exponents come from its eight factorials (terms[0]); each
// next term's from the one before (terms[1]) by the ratio up / down.
void sixj_scaled_sum(int s1, int s2, int s3, int s4, int s5, int s6, bigint *mag, int *sign,
                     int32_t *lcm_exps, int *lcm_used, bigint *even, bigint *odd, bigint *term,
                     ondrel_scratch *scratch, int known) {
    const Racah r(s1, s2, s3, s4, s5, s6);
    const int64_t a1 = r.a1, a2 = r.a2, a3 = r.a3, a4 = r.a4, b1 = r.b1, b2 = r.b2, b3 = r.b3;
    const int64_t kmin = r.kmin, kmax = r.kmax;

    std::fill_n(lcm_exps, *lcm_used, 0);
    if (kmin > kmax) {
        bigint_set_zero(mag);
        *sign = 1;
        *lcm_used = 0;
        return;
    }

    ondrel::reserve_terms(scratch, kmax - kmin + 1, kmin < kmax ? 2 : 1);
    pfrac *first = &scratch->terms[0];
    pfrac_zero(first);
    int32_t *e0 = first->exps;
    int len = ondrel::add_factorial_exps(e0, arg(kmin - a1), -1);
    len = std::max(len, ondrel::add_factorial_exps(e0, arg(kmin - a2), -1));
    len = std::max(len, ondrel::add_factorial_exps(e0, arg(kmin - a3), -1));
    len = std::max(len, ondrel::add_factorial_exps(e0, arg(kmin - a4), -1));
    len = std::max(len, ondrel::add_factorial_exps(e0, arg(b1 - kmin), -1));
    len = std::max(len, ondrel::add_factorial_exps(e0, arg(b2 - kmin), -1));
    len = std::max(len, ondrel::add_factorial_exps(e0, arg(b3 - kmin), -1));
    len = std::max(len, ondrel::add_factorial_exps(e0, arg(kmin + 1), +1));
    first->used = len;
    for (int i = 0; i < len; ++i) lcm_exps[i] = -e0[i];

    const int64_t top = r.top();
    if (kmin < kmax) {
        pfrac *cur = &scratch->terms[1];
        pfrac_copy(cur, first);
        int32_t *exps = cur->exps;
        const bool reach = top > known;
        for (int64_t k = kmin; k < kmax; ++k) {
            const int64_t n = k + 1;
            if (reach) {
                reach_factorial(n - a1);
                reach_factorial(n - a2);
                reach_factorial(n - a3);
                reach_factorial(n - a4);
                reach_factorial(b1 - n);
                reach_factorial(b2 - n);
                reach_factorial(b3 - n);
                reach_factorial(n + 1);
            }
            add_int(exps, k + 2, +1);
            add_int(exps, b1 - k, +1);
            add_int(exps, b2 - k, +1);
            add_int(exps, b3 - k, +1);
            div_int(exps, lcm_exps, n - a1);
            div_int(exps, lcm_exps, n - a2);
            div_int(exps, lcm_exps, n - a3);
            div_int(exps, lcm_exps, n - a4);
        }
    }
    const int used = ondrel::prime_count(arg(top));
    if (kmin < kmax) scratch->terms[1].used = used;

    bool in_word = false;
    uint64_t t0 = 0;
    if (used <= kWordPrimes) {
        ondrel::PrimePowerProduct product;
        for (int i = 0; i < used; ++i) {
            const int g = lcm_exps[i] + e0[i];
            if (g > 0) product.take(i, g);
        }
        in_word = product.in_word();
        t0 = product.word();
        if (!in_word) product.set(term);
    } else {
        pfrac_lcm_scaled_product(term, lcm_exps, e0, +1, used);
    }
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

// ---------------------------------------------------------------------------
// Small and medium symbols: every exponent vector in the lanes of H vector
// halves, 8 H primes, for factorials up to ondrel::lane_factorial_max(H).

constexpr int kLaneX = 64;  // the x values of the smallest lanes (tx <= 2 * 58)

// The largest factorial argument of the evaluation when the prefactor's and the
// x-factors' lie within the widest lanes (which bounds the x range), else a
// value beyond them.
int64_t largest_lane_factorial(const NineJ &j) {
    int64_t top = 0;
    for (int t = 0; t < 6; ++t) top = std::max(top, j.prefactor(t).n[3]);
    if (top > ondrel::kLaneTableMax) return top;
    for (int t = 0; t < 3; ++t) top = std::max(top, j.x_factor(t, arg(j.x_last)).n[3]);
    if (top > ondrel::kLaneTableMax) return top;
    for (int64_t tx = j.x_first; tx <= j.x_last; tx += 2) {
        const Racah sums[3] = {j.sum1(arg(tx)), j.sum2(arg(tx)), j.sum3(arg(tx))};
        for (const Racah &r : sums)
            if (r.kmin <= r.kmax) top = std::max(top, r.top());
    }
    return top;
}

// The symbol evaluated with every factorial taken from the lane table, when all
// of them lie within `limit`: the lanes' bound and the thread's complete cache
// (so that no lookup could build an entry or stop).  False, with nothing of the
// record or the workspace changed but terms reservations that a later attempt
// repeats, otherwise.
template <int H>
bool ninej_in_lanes(const NineJ &j, ondrel_scratch *s, ondrel_exact *out, int limit) {
    using Block = ondrel::LaneBlock<H>;
    constexpr int kWidth = 8 * H;
    auto fact = [](int64_t n) { return ondrel::lane_block<H>(arg(n)); };
    // Each triad's last factorial is its largest; past the prefactor's, every tj
    // and tx is small.
    for (int t = 0; t < 6; ++t)
        if (j.prefactor(t).n[3] > limit) return false;
    const int x_first = arg(j.x_first), x_last = arg(j.x_last);
    const int x_count = (x_last - x_first) / 2 + 1;
    if (H == 2 && x_count > kLaneX) return false;
    for (int t = 0; t < 3; ++t)
        if (j.x_factor(t, x_last).n[3] > limit) return false;
    // Lanes from this one on are zero in every vector.
    int lanes_used = 0;
    Block pre = {};
    for (int t = 0; t < 6; ++t) {
        const Triangle u = j.prefactor(t);
        lanes_used = std::max(lanes_used, ondrel::prime_count(arg(u.n[3])));
        pre += fact(u.n[0]);
        pre += fact(u.n[1]);
        pre += fact(u.n[2]);
        pre -= fact(u.n[3]);
    }

    bigint *even = &s->big[11], *odd = &s->big[12], *term = &s->big[13];
    // Per x: the three sums without their common factors, and the exponents w
    // that the x-term's scale to the common denominator takes away from lcm0.
    struct Kept {
        Block w;
        bigint mag[3];
        int sign;
    };
    // On the stack for the small lanes; the wider ones may need more x values,
    // from the heap outside the counted allocators.
    Kept local[H == 2 ? kLaneX : 1];
    ondrel::UncountedHeap upstream;
    std::pmr::vector<Kept> heap(&upstream);
    Kept *kept = local;
    if constexpr (H != 2) {
        heap.resize(static_cast<size_t>(x_count));
        kept = heap.data();
    }
    Block lcm0 = {};
    bool fits = true;
    int done = 0;
    for (int x = 0; x < x_count && fits; ++x) {
        const int tx = x_first + 2 * x;
        Kept &k = kept[x];
        k.mag[0] = k.mag[1] = k.mag[2] = 0;
        ++done;
        Block v = {};
        for (int t = 0; t < 3; ++t) {
            const Triangle u = j.x_factor(t, tx);
            lanes_used = std::max(lanes_used, ondrel::prime_count(arg(u.n[3])));
            v -= fact(u.n[0]);
            v -= fact(u.n[1]);
            v -= fact(u.n[2]);
            v += fact(u.n[3]);
        }
        Block w = v;
        k.sign = 1;
        const Racah sums[3] = {j.sum1(tx), j.sum2(tx), j.sum3(tx)};
        for (int i = 0; i < 3; ++i) {
            const Racah &r = sums[i];
            if (r.kmin > r.kmax) {
                continue;  // mag stays 0, sign +1, L = 1
            }
            if (r.top() > limit) {
                fits = false;
                break;
            }
            ondrel::reserve_terms(s, r.kmax - r.kmin + 1, 0);
            // The term's denominator over its numerator (k + 1)!.
            auto denominator = [&r, &fact](int64_t k) {
                Block d = fact(k - r.a1);
                d += fact(k - r.a2);
                d += fact(k - r.a3);
                d += fact(k - r.a4);
                d += fact(r.b1 - k);
                d += fact(r.b2 - k);
                d += fact(r.b3 - k);
                d -= fact(k + 1);
                return d;
            };
            // The largest denominator exponent of any term, per prime: where it is
            // negative every term has the prime to at least its negation, a factor
            // G common to all terms, which the sum leaves out (and the scale of the
            // x-term puts back).  L is that maximum or 0, and L t(k) / G = t(k) p^top.
            const Block first = denominator(r.kmin);
            Block top = first;
            for (int64_t kk = r.kmin + 1; kk <= r.kmax; ++kk)
                top = ondrel::max(top, denominator(kk));
            const Block rest = top - first;
            int16_t e[kWidth];
            __builtin_memcpy(e, &rest, sizeof e);
            const int n = ondrel::prime_count(arg(r.top()));
            lanes_used = std::max(lanes_used, n);
            if constexpr (H == 2) {
                ondrel::PrimePowerProduct t0;
                for (int p = 0; p < n; ++p)
                    if (e[p] > 0) t0.take(p, e[p]);
                const bool in_word = t0.in_word();
                if (!in_word) t0.set(term);
                k.sign *= r.sum(in_word, t0.word(), term, even, odd, &k.mag[i]);
            } else {
                ondrel::PrimePowerProduct t0;
                for (int p = 0; p < n; ++p)
                    if (e[p] > 0) t0.take(p, e[p]);
                if (const ondrel::StackLimbs *t = t0.limbs()) {
                    k.sign *= r.sum(*t, term, even, odd, &k.mag[i]);
                } else {
                    t0.set(term);
                    k.sign *= r.sum(false, 0, term, even, odd, &k.mag[i]);
                }
            }
            v += ondrel::max(top, Block{});
            w += top;
        }
        // The common denominator follows L1 L2 L3 over the x-factor; the kept sums
        // lack G1 G2 G3, so the scale's exponents are lcm0 - w.
        k.w = w;
        lcm0 = ondrel::max(lcm0, v);
    }
    if (!fits) {
        for (int x = 0; x < done; ++x)
            for (bigint &b : kept[x].mag) bigint_free(&b);
        return false;
    }

    bigint *scale = &s->big[8];
    XSums sums(&s->big[9], &s->big[10], &s->big[7], &s->big[6]);
    for (int x = 0; x < x_count; ++x) {
        Kept &k = kept[x];
        if (!bigint_is_zero(&k.mag[0]) && !bigint_is_zero(&k.mag[1]) &&
            !bigint_is_zero(&k.mag[2])) {
            const Block rest = lcm0 - k.w;
            int16_t e[kWidth];
            __builtin_memcpy(e, &rest, sizeof e);
            const uint64_t weight = static_cast<uint64_t>(x_first + 2 * x) + 1;
            ondrel::PrimePowerProduct f;
            f.take_word(weight);
            for (int p = 0; p < lanes_used; ++p)
                if (e[p] > 0) f.take(p, e[p]);
            f.set(scale);
            sums.add(k.sign < 0, scale, &k.mag[0], &k.mag[1], &k.mag[2]);
        }
        for (bigint &b : k.mag) bigint_free(&b);
    }
    out->sum_sign = sums.finish(&out->sum);
    bigint_set_u64(&out->num, 1);
    bigint_set_u64(&out->den, 1);
    bigint_set_u64(&out->root_num, 1);
    bigint_set_u64(&out->root_den, 1);
    if constexpr (H == 2) {
        ondrel::sqrt_rational_lanes(pre, lcm0, lanes_used, out);
    } else {
        int16_t pe[kWidth], le[kWidth];
        __builtin_memcpy(pe, &pre, sizeof pe);
        __builtin_memcpy(le, &lcm0, sizeof le);
        int32_t pre_exps[kWidth], lcm_exps[kWidth];
        for (int p = 0; p < lanes_used; ++p) {
            pre_exps[p] = pe[p];
            lcm_exps[p] = le[p];
        }
        ondrel::sqrt_rational_words(pre_exps, lanes_used, lcm_exps, lanes_used, out);
    }
    return true;
}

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
    bigint *even = &s->big[11], *odd = &s->big[12], *term = &s->big[13];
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
                        term, s, known);
        sixj_scaled_sum(tj1, tj2, tj3, tj6, tj9, x.tx, &x.mag[1], &s2, lcm[2], &n2, even, odd,
                        term, s, known);
        sixj_scaled_sum(tj5, tj4, tj6, x.tx, tj2, tj8, &x.mag[2], &s3, lcm[3], &n3, even, odd,
                        term, s, known);
        x.sign = s1 * s2 * s3;
        const int n = std::max({half->used, n1, n2, n3});
        x.n = n;
        x.at = w.size();
        w.resize(w.size() + static_cast<size_t>(n));
        int32_t *wx = w.data() + x.at;
        for (int p = 0; p < n; ++p) {
            // The common denominator follows L1 L2 L3 over the x-factor; the kept
            // sums lack G1 G2 G3, so the scale's exponents are lcm[0] - w.
            const int32_t d1 = lcm[1][p], d2 = lcm[2][p], d3 = lcm[3][p];
            wx[p] = d1 + d2 + d3 - half->exps[p];
            const int32_t e = std::max(d1, 0) + std::max(d2, 0) + std::max(d3, 0) - half->exps[p];
            if (e > lcm[0][p]) lcm[0][p] = e;
        }
        m = std::max(m, n);
    }

    // Each term's factor (tx + 1) prod p^(lcm[0] - w): never a negative exponent,
    // lcm[0] being at least each x's exponents, and those at least w.  Long ones go through the exponents padded with
    // zeros to m.
    std::pmr::vector<int32_t> padded(&arena);
    if (m > kWordPrimes) padded.assign(static_cast<size_t>(m), 0);
    bigint *scale = &s->big[8];
    XSums sums(&s->big[9], &s->big[10], &s->big[7], &s->big[6]);
    int dirty = 0;
    for (XTerm &x : xs) {
        if (bigint_is_zero(&x.mag[0]) || bigint_is_zero(&x.mag[1]) || bigint_is_zero(&x.mag[2]))
            continue;
        const int32_t *wx = w.data() + x.at;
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
