// Products of prime powers in words, stack limbs and big integers: the conversions
// of exponent vectors into the integers of a record.  Part of internal.hpp, which
// includes it.
#pragma once

#include <cstdint>

#include <flint/fmpz.h>
#include <gmp.h>

#include <ondrel.h>

namespace ondrel {

// x = v, storing a word that fits FLINT's small form in place.
ONDREL_ALWAYS_INLINE void bigint_set_word(bigint *x, uint64_t v) {
    if (!COEFF_IS_MPZ(*x) && v <= static_cast<uint64_t>(COEFF_MAX))
        *x = static_cast<fmpz>(v);
    else
        fmpz_set_ui(x, v);
}

// The powers of the primes that fit a word: every p^e of the first kTabulatedPowerPrimes
// primes (the lanes' primes 2 .. 223), and for every tabulated prime the largest
// such e.
constexpr int kTabulatedPowerPrimes = 48;

struct PrimePowers {
    uint64_t power[kTabulatedPowerPrimes][64];  // p^e, or 0 beyond a word
    uint8_t limit[kPrimeCount];                 // the largest e with p^e < 2^64
};

constexpr PrimePowers prime_powers() {
    PrimePowers t{};
    // The primes are sieved here: the exported table is not a constant expression.
    bool composite[PRIME_SIEVE_LIMIT + 1]{};
    for (int n = 2, found = 0; n <= PRIME_SIEVE_LIMIT; ++n) {
        if (composite[n]) continue;
        for (int m = n * n; m <= PRIME_SIEVE_LIMIT; m += n) composite[m] = true;
        unsigned __int128 w = 1;
        int e = 0;
        for (; (w >> 64) == 0; ++e, w *= static_cast<unsigned>(n))
            if (found < kTabulatedPowerPrimes) t.power[found][e] = static_cast<uint64_t>(w);
        t.limit[found++] = static_cast<uint8_t>(e - 1);
    }
    return t;
}

inline constexpr PrimePowers kPrimePowers = prime_powers();
static_assert(kPrimePowers.limit[0] == 63 && kPrimePowers.limit[1] == 40);
static_assert(kPrimePowers.power[15][11] != 0 && kPrimePowers.power[15][12] == 0);  // 53^11 < 2^64
static_assert(kPrimePowers.power[47][8] != 0 && kPrimePowers.power[47][9] == 0);    // 223^8 < 2^64

// p^e for e within the word limit of p.
ONDREL_ALWAYS_INLINE uint64_t word_power(uint64_t p, int e) {
    uint64_t w = 1;
    for (; e > 0; e >>= 1, p *= p) {
        if (e & 1) w *= p;
        if (e == 1) break;
    }
    return w;
}

// A non-negative integer in at most kCap limbs on the stack, for the terms and
// sums of medium symbols: the mpn operations without FLINT's conversions
// between its small and big forms on every step.
struct StackLimbs {
    static constexpr mp_size_t kCap = 96;
    mp_limb_t d[kCap];
    mp_size_t n = 0;  // no leading zero limb

    void set(unsigned __int128 v) {
        d[0] = static_cast<uint64_t>(v);
        d[1] = static_cast<uint64_t>(v >> 64);
        n = d[1] ? 2 : d[0] ? 1 : 0;
    }
    // A positive GMP integer of fewer than kCap limbs.
    void load(const __mpz_struct *z) {
        n = z->_mp_size;
        for (mp_size_t i = 0; i < n; ++i) d[i] = z->_mp_d[i];
    }
    void copy(const StackLimbs &x) {
        n = x.n;
        for (mp_size_t i = 0; i < n; ++i) d[i] = x.d[i];
    }
    // this *= w; false (and nothing changed) when the product might not fit.
    bool mul_word(uint64_t w) {
        if (n >= kCap) return false;
        const mp_limb_t carry = mul_1(w);
        if (carry) d[n++] = carry;
        return true;
    }
    // this *= w over the n limbs, returning the carry out: a short number inline
    // (a call to GMP costs more than its few limbs), a longer one by GMP.
    [[gnu::always_inline]] mp_limb_t mul_1(uint64_t w) {
        if (n > kInlineLimbs) return mpn_mul_1(d, d, n, w);
        mp_limb_t carry = 0;
        for (mp_size_t i = 0; i < n; ++i) {
            const unsigned __int128 t = static_cast<unsigned __int128>(d[i]) * w + carry;
            d[i] = static_cast<mp_limb_t>(t);
            carry = static_cast<mp_limb_t>(t >> 64);
        }
        return carry;
    }
    static constexpr mp_size_t kInlineLimbs = 8;
    // this += x; false (and nothing changed) when the sum might not fit.
    bool add(const StackLimbs &x) {
        if (x.n >= kCap || n >= kCap) return false;
        if (n < x.n) {
            for (mp_size_t i = n; i < x.n; ++i) d[i] = 0;
            n = x.n;
        }
        if (x.n == 0) return true;
        const mp_limb_t carry = mpn_add(d, d, n, x.d, x.n);
        if (carry) d[n++] = carry;
        return true;
    }
    // this = this * up / down exactly; false (and nothing changed) when the
    // product might not fit.
    bool mul_div(uint64_t up, uint64_t down) {
        if (n == 0) return true;
        if (n >= kCap) return false;
        const mp_limb_t carry = mul_1(up);
        if (carry) d[n++] = carry;
        mpn_divexact_1(d, d, n, down);
        while (n > 0 && d[n - 1] == 0) --n;
        return true;
    }
    void get(bigint *x) const {
        if (n == 0)
            bigint_set_zero(x);
        else if (n == 1)
            bigint_set_word(x, d[0]);
        else
            fmpz_set_ui_array(x, d, n);
    }
};
// A product of prime powers: a word while it fits, then full words multiplied into
// stack limbs, and the limbs, when they fill up, set aside as a big integer: the
// parts set aside are multiplied in a balanced tree (two parts of about the same
// size at a time), so that a product of many limbs costs the fast multiplication
// of its halves instead of a long row of multiplications into one growing big
// integer.  A power beyond four words is set aside as one part.  The one product
// of every conversion of exponents into integers.
class PrimePowerProduct {
  public:
    [[gnu::always_inline]] PrimePowerProduct() {
        limbs_.d[0] = 1;
        limbs_.n = 1;
    }
    PrimePowerProduct(const PrimePowerProduct &) = delete;
    PrimePowerProduct &operator=(const PrimePowerProduct &) = delete;
    ~PrimePowerProduct() {
        for (int k = 0; k < depth_; ++k) fmpz_clear(&parts_[k]);
    }

    // Takes g_primes[i]^e (e >= 1).  A power within a word is one word (from the
    // table for the first primes); one of up to four words' worth is taken word by
    // word, a larger one as a big-integer power.
    [[gnu::always_inline]] void take(int i, int e) {
        const int limit = kPrimePowers.limit[i];
        if (e <= limit) [[likely]] {
            take_word(i < kTabulatedPowerPrimes
                          ? kPrimePowers.power[i][e]
                          : word_power(static_cast<uint64_t>(g_primes[i]), e));
            return;
        }
        take_long(i, e, limit);
    }

    // Takes the word w >= 1.
    [[gnu::always_inline]] void take_word(uint64_t w) {
        const unsigned __int128 product = static_cast<unsigned __int128>(acc_) * w;
        if (product >> 64) [[unlikely]] {
            push(acc_);
            acc_ = w;
        } else {
            acc_ = static_cast<uint64_t>(product);
        }
    }

    // Whether the product so far is the word word().
    [[gnu::always_inline]] bool in_word() const { return !pushed_; }
    [[gnu::always_inline]] uint64_t word() const { return acc_; }

    // The product in stack limbs, when no part was set aside (null then); the
    // product is complete, nothing more is taken.
    const StackLimbs *limbs() {
        push(acc_);
        acc_ = 1;
        return depth_ > 0 ? nullptr : &limbs_;
    }

    // Sets x to the product; nothing more is taken.
    [[gnu::always_inline]] void set(bigint *x) {
        if (!pushed_) {
            bigint_set_word(x, acc_);
            return;
        }
        set_long(x);
    }

    // Multiplies x by the product; nothing more is taken.
    void multiply(bigint *x) {
        if (!pushed_) {
            if (acc_ >= 2) fmpz_mul_ui(x, x, acc_);
            return;
        }
        if (fmpz_is_one(x)) {
            set_long(x);
            return;
        }
        bigint t;
        fmpz_init(&t);
        set_long(&t);
        fmpz_mul(x, x, &t);
        fmpz_clear(&t);
    }

  private:
    // Parts set aside: each a product of the limbs of 2^level fillings or more, in
    // decreasing size, with two of the same level multiplied together at once (a
    // binary counter), so that at most one part per level waits.
    static constexpr int kMaxParts = 64;

    [[gnu::noinline]] void take_long(int i, int e, int limit) {
        const uint64_t p = static_cast<uint64_t>(g_primes[i]);
        const uint64_t full = i < kTabulatedPowerPrimes ? kPrimePowers.power[i][limit]
                                                        : word_power(p, limit);
        if (e <= 4 * limit) {
            for (; e > limit; e -= limit) take_word(full);
            take_word(i < kTabulatedPowerPrimes ? kPrimePowers.power[i][e] : word_power(p, e));
            return;
        }
        pushed_ = true;
        bigint *part = new_part();
        fmpz_one(part);
        bigint_mul_prime_pow(part, p, e);
        settle(level_of(part));
    }

    void push(uint64_t w) {
        pushed_ = true;
        if (w == 1) return;
        if (limbs_.n == 1 && limbs_.d[0] == 1) {
            limbs_.d[0] = w;
            return;
        }
        if (!limbs_.mul_word(w)) {
            spill();
            limbs_.d[0] = w;
        }
    }

    // Sets the limbs aside as a part and empties them.
    [[gnu::noinline]] void spill() {
        if (limbs_.n > 1 || limbs_.d[0] != 1) {
            limbs_.get(new_part());
            settle(0);
        }
        limbs_.d[0] = 1;
        limbs_.n = 1;
    }

    [[gnu::noinline]] bigint *new_part() {
        if (depth_ == kMaxParts) collapse_into(&parts_[0], 1);
        bigint *part = &parts_[depth_];
        fmpz_init(part);
        level_[depth_++] = 0;
        return part;
    }

    // The level of a part: how many fillings of the limbs, in powers of two, it holds.
    static int level_of(const bigint *part) {
        const size_t limbs = fmpz_size(part);
        const size_t fillings = limbs / static_cast<size_t>(StackLimbs::kCap);
        return fillings == 0 ? 0 : 64 - __builtin_clzll(fillings);
    }

    // Gives the newest part its level and multiplies the newest two while their
    // levels are equal.
    [[gnu::noinline]] void settle(int level) {
        level_[depth_ - 1] = level;
        while (depth_ >= 2 && level_[depth_ - 1] == level_[depth_ - 2]) {
            fmpz_mul(&parts_[depth_ - 2], &parts_[depth_ - 2], &parts_[depth_ - 1]);
            fmpz_clear(&parts_[depth_ - 1]);
            --depth_;
            ++level_[depth_ - 1];
        }
    }

    // Multiplies the parts from index `from` on into parts_[from - 1], the smallest
    // first, and drops them.
    [[gnu::noinline]] void collapse_into(bigint *x, int from) {
        for (int k = depth_ - 1; k > from; --k) {
            fmpz_mul(&parts_[k - 1], &parts_[k - 1], &parts_[k]);
            fmpz_clear(&parts_[k]);
        }
        if (depth_ > from) {
            fmpz_mul(x, x, &parts_[from]);
            fmpz_clear(&parts_[from]);
        }
        depth_ = from;
    }

    [[gnu::noinline]] void set_long(bigint *x) {
        push(acc_);
        acc_ = 1;
        if (depth_ == 0) {
            limbs_.get(x);
            return;
        }
        spill();
        collapse_into(&parts_[0], 1);
        fmpz_swap(x, &parts_[0]);
        fmpz_clear(&parts_[0]);
        depth_ = 0;
    }

    StackLimbs limbs_;
    uint64_t acc_ = 1;
    bool pushed_ = false;  // something left the word accumulator
    int depth_ = 0;        // parts set aside
    bigint parts_[kMaxParts];
    int level_[kMaxParts];
};

// Fractions with at most this many primes convert through the word path of
// sqrt_rational_words; longer ones through the pfrac conversions.
constexpr int kWordPathPrimes = 16;

// What pfrac_to_sqrt_rational_ws(f) followed by pfrac_bigint_mul_prime_pow_array
// (den, lcm, n_lcm) gives, on a record whose four big integers start at 1: the
// same integers, for n_f, n_lcm <= kWordPathPrimes.
inline void sqrt_rational_words(const int32_t *f, int n_f, const int32_t *lcm, int n_lcm,
                                ondrel_exact *out) {
    PrimePowerProduct num, den, root_num, root_den;
    const int n = n_f > n_lcm ? n_f : n_lcm;
    for (int i = 0; i < n; ++i) {
        const int e = i < n_f ? f[i] : 0;
        int down = i < n_lcm ? lcm[i] : 0;
        if (e == 0 && down <= 0) continue;
        const int half = (e > 0 ? e : -e) / 2;
        if (e > 0) {
            if (half >= 1) num.take(i, half);
            if (e & 1) root_num.take_word(static_cast<uint64_t>(g_primes[i]));
        } else if (e < 0) {
            down += half;
            if (e & 1) root_den.take_word(static_cast<uint64_t>(g_primes[i]));
        }
        if (down > 0) den.take(i, down);
    }
    num.set(&out->num);
    den.set(&out->den);
    root_num.set(&out->root_num);
    root_den.set(&out->root_den);
}

}  // namespace ondrel
