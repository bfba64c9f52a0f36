// Prime-exponent fractions: products and quotients of factorials and small
// integers as exponent vectors over the prime table, and their conversion into
// big integers through a 64-bit word accumulator.
#include "internal.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <flint/fmpz.h>
#include <gmp.h>

namespace {

constexpr size_t kExpsBytes = sizeof(int32_t) * ondrel::kPrimeCount;  // 9052

// Largest e with p^e < 2^64, per prime index: a power within it is formed in a
// word, a larger one goes straight to the big-integer power.
struct WordPowerLimits {
    uint8_t v[ondrel::kPrimeCount];
};

constexpr WordPowerLimits word_power_limits() {
    WordPowerLimits t{};
    // The primes are recomputed here: the exported table is not a constant expression.
    bool composite[PRIME_SIEVE_LIMIT + 1]{};
    int found = 0;
    for (int n = 2; n <= PRIME_SIEVE_LIMIT; ++n) {
        if (composite[n]) continue;
        for (int m = n * n; m <= PRIME_SIEVE_LIMIT; m += n) composite[m] = true;
        unsigned __int128 power = 1;
        int e = 0;
        while ((power *= static_cast<unsigned>(n)) >> 64 == 0) ++e;
        t.v[found++] = static_cast<uint8_t>(e);
    }
    return t;
}

constexpr WordPowerLimits kWordPowerLimits = word_power_limits();
static_assert(kWordPowerLimits.v[0] == 63 && kWordPowerLimits.v[1] == 40);

// p^e for e within the word limit of p.
uint64_t word_power(uint64_t p, int e) {
    uint64_t w = 1;
    for (; e > 0; e >>= 1, p *= p) {
        if (e & 1) w *= p;
        if (e == 1) break;
    }
    return w;
}

// The accumulated product of one conversion: full words are multiplied into a limb
// buffer on the stack, and the buffer into the big integer once at the end, so
// that the big integer's storage is sized once instead of growing limb by limb.
// In set mode x receives the product without being reset to 1 first, which would
// release its storage only for it to be taken again.
class WordProduct {
  public:
    enum class Mode { multiply, set };

    WordProduct(bigint *x, Mode mode) : x_(x), x_pending_one_(mode == Mode::set) {
        limbs_[0] = 1;
    }
    WordProduct(const WordProduct &) = delete;
    WordProduct &operator=(const WordProduct &) = delete;
    ~WordProduct() { finish(); }

    // Takes p^e (e >= 1) into the product.
    void take(uint64_t p, int e, int index) {
        if (e == 1) {
            take_word(p);
        } else if (e <= kWordPowerLimits.v[index]) {
            take_word(word_power(p, e));
        } else {
            make_x_one();
            bigint_mul_prime_pow(x_, p, e);
        }
    }

  private:
    static constexpr int kLimbs = 64;

    void take_word(uint64_t w) {
        const unsigned __int128 product = static_cast<unsigned __int128>(acc_) * w;
        if (product >> 64) {
            push(acc_);
            acc_ = w;
        } else {
            acc_ = static_cast<uint64_t>(product);
        }
    }

    void make_x_one() {
        if (x_pending_one_) fmpz_one(x_);
        x_pending_one_ = false;
    }

    void push(uint64_t w) {
        if (n_ == 1 && limbs_[0] == 1) {
            limbs_[0] = w;
            return;
        }
        if (n_ == kLimbs) spill();
        const mp_limb_t carry = mpn_mul_1(limbs_, limbs_, n_, w);
        if (carry) limbs_[n_++] = carry;
    }

    void spill() {
        mul_into_x();
        limbs_[0] = 1;
        n_ = 1;
    }

    void mul_into_x() {
        if (x_pending_one_ || fmpz_is_one(x_)) {
            if (n_ == 1)
                fmpz_set_ui(x_, limbs_[0]);
            else
                fmpz_set_ui_array(x_, limbs_, n_);
            x_pending_one_ = false;
            return;
        }
        if (n_ == 1) {
            if (limbs_[0] >= 2) fmpz_mul_ui(x_, x_, limbs_[0]);
            return;
        }
        fmpz_t t;
        fmpz_init(t);
        fmpz_set_ui_array(t, limbs_, n_);
        fmpz_mul(x_, x_, t);
        fmpz_clear(t);
    }

    void finish() {
        if (n_ == 1 && limbs_[0] == 1) {
            if (x_pending_one_)
                fmpz_set_ui(x_, acc_);
            else if (acc_ >= 2)
                fmpz_mul_ui(x_, x_, acc_);
            return;
        }
        if (acc_ >= 2) push(acc_);
        mul_into_x();
    }

    bigint *x_;
    bool x_pending_one_;  // set mode, before anything reached x
    uint64_t acc_ = 1;
    mp_limb_t limbs_[kLimbs];  // only the first n_ are meaningful
    mp_size_t n_ = 1;
};

// The word accumulator of pfrac_mul_pow_into_acc, whose word belongs to the caller:
// multiplies the word into x only when the next factor would overflow it.
bool mul_fits(uint64_t *w, uint64_t m) {
    unsigned __int128 p = static_cast<unsigned __int128>(*w) * m;
    if (p >> 64) return false;
    *w = static_cast<uint64_t>(p);
    return true;
}

void accumulate_power(bigint *x, uint64_t *acc, uint64_t p, int e) {
    uint64_t w = 1;
    for (int k = 0; k < e; ++k) {
        if (!mul_fits(&w, p)) {
            if (*acc >= 2) {
                bigint_mul_u64(x, x, *acc);
                *acc = 1;
            }
            bigint_mul_prime_pow(x, p, e);
            return;
        }
    }
    if (!mul_fits(acc, w)) {
        bigint_mul_u64(x, x, *acc);
        *acc = w;
    }
}

// Adds sign * (exponent vector of n!) to f; the limit is checked before the cache
// is touched.
void add_factorial(pfrac *f, int n, int sign) {
    const int len = ondrel::add_factorial_exps(f->exps, n, sign);
    f->used = std::max(f->used, len);
}

}  // namespace

void pfrac_init(pfrac *f) {
    f->exps = static_cast<int32_t *>(xcalloc(ondrel::kPrimeCount, sizeof(int32_t)));
    f->used = 0;
    static_assert(kExpsBytes == 9052);
}

void pfrac_free(pfrac *f) {
    std::free(f->exps);
    f->exps = nullptr;
    f->used = 0;
}

void pfrac_zero(pfrac *f) {
    if (f->used > 0) std::memset(f->exps, 0, sizeof(int32_t) * static_cast<size_t>(f->used));
    f->used = 0;
}

void pfrac_copy(pfrac *dst, const pfrac *src) {
    if (dst->used > src->used)
        std::memset(dst->exps + src->used, 0,
                    sizeof(int32_t) * static_cast<size_t>(dst->used - src->used));
    if (src->used > 0)
        std::memcpy(dst->exps, src->exps, sizeof(int32_t) * static_cast<size_t>(src->used));
    dst->used = src->used;
}

void pfrac_mul_factorial(pfrac *f, int n) { add_factorial(f, n, +1); }
void pfrac_div_factorial(pfrac *f, int n) { add_factorial(f, n, -1); }

void pfrac_mul_int(pfrac *f, int n) {
    if (n < 2) return;
    if (n > PRIME_SIEVE_LIMIT) {
        std::fprintf(stderr,
                     "libondrel: pfrac_mul_int argument %d exceeds PRIME_SIEVE_LIMIT=%d (angular "
                     "momenta too large for prime table)\n",
                     n, PRIME_SIEVE_LIMIT);
        ondrel::fatal("aborting");
    }
    int m = n;
    int highest = -1;
    for (int i = 0; i < g_nprimes; ++i) {
        const int p = g_primes[i];
        if (static_cast<int64_t>(p) * p > m) break;
        if (m % p) continue;
        do {
            ++f->exps[i];
            m /= p;
        } while (m % p == 0);
        highest = i;
        if (m == 1) {
            f->used = std::max(f->used, i + 1);
            return;
        }
    }
    if (m > 1) {
        // The cofactor left by trial division up to its square root is a prime.
        if (m > PRIME_SIEVE_LIMIT || g_pi_table[m] <= 0 || g_pi_table[m] <= g_pi_table[m - 1])
            ondrel::fatal("pfrac_mul_int: residual factor not in prime table (internal error)");
        const int index = g_pi_table[m] - 1;
        ++f->exps[index];
        highest = std::max(highest, index);
    }
    if (highest >= f->used) f->used = highest + 1;
}

void pfrac_to_sqrt_rational_ws(const pfrac *f, bigint *num, bigint *den, bigint *root_num,
                               bigint *root_den) {
    using Mode = WordProduct::Mode;
    WordProduct num_product(num, Mode::multiply), den_product(den, Mode::multiply),
        root_num_product(root_num, Mode::multiply), root_den_product(root_den, Mode::multiply);
    for (int i = 0; i < f->used; ++i) {
        const int e = f->exps[i];
        if (e == 0) continue;
        const uint64_t p = static_cast<uint64_t>(g_primes[i]);
        const int half = (e > 0 ? e : -e) / 2;
        const bool odd = (e & 1) != 0;
        if (e > 0) {
            if (half >= 1) num_product.take(p, half, i);
            if (odd) root_num_product.take(p, 1, i);
        } else {
            if (half >= 1) den_product.take(p, half, i);
            if (odd) root_den_product.take(p, 1, i);
        }
    }
}

void pfrac_to_sqrt_rational(const pfrac *f, bigint *num, bigint *den, bigint *root_num,
                            bigint *root_den) {
    pfrac_to_sqrt_rational_ws(f, num, den, root_num, root_den);
}

void pfrac_mul_pow_into_acc(bigint *x, uint64_t *acc, uint64_t p, int e) {
    if (e > 0) accumulate_power(x, acc, p, e);
}

void pfrac_lcm_scaled_product(bigint *out, const int32_t *a, const int32_t *b, int value, int n) {
    WordProduct product(out, WordProduct::Mode::set);
    for (int i = 0; i < n; ++i) {
        const int64_t g = static_cast<int64_t>(a[i]) + static_cast<int64_t>(value) * b[i];
        if (g > 0) product.take(static_cast<uint64_t>(g_primes[i]), static_cast<int>(g), i);
    }
}

void pfrac_bigint_mul_prime_pow_array(bigint *x, const int32_t *v, int n) {
    WordProduct product(x, WordProduct::Mode::multiply);
    for (int i = 0; i < n; ++i)
        if (v[i] > 0) product.take(static_cast<uint64_t>(g_primes[i]), v[i], i);
}
