// The x-terms of the 9j: the x-dependent triangle pairs, the symbol's arguments
// and x range, the scales that bring every x-term to one denominator and the
// signed sums of the x-terms.  Part of wigner9j.cpp (see wigner9j_parts.hpp).
#pragma once

#include "wigner9j_sixj.hpp"

namespace {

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
