// Prime-exponent fractions: products and quotients of factorials and small
// integers as exponent vectors over the prime table, and their conversion into
// big integers through ondrel::PrimePowerProduct.
#include "internal.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <flint/fmpz.h>
#include <gmp.h>

namespace {

// Holds a rational number as signed exponents, where exps[i] belongs to the prime g_primes[i].
// Multiplying or dividing by a factorial or small integer just adds to these exponents, so nothing
// big is built until a conversion walks the vector and hands prime indices and powers to a
// PrimePowerProduct. The shared rule is that entries at or beyond used are zero: writers raise
// used, while clearing, copying and the square root conversion stop there.
constexpr size_t kExpsBytes = sizeof(int32_t) * ondrel::kPrimeCount;  // 9052

// The word accumulator of pfrac_mul_pow_into_acc, whose word belongs to the caller:
// multiplies the word into x only when the next factor would overflow it.
bool mul_fits(uint64_t *w, uint64_t m) {
    unsigned __int128 p = static_cast<unsigned __int128>(*w) * m;
    // On overflow the word keeps its old value, which accumulate_power relies on when it then
    // flushes that word into x.
    if (p >> 64) return false;
    *w = static_cast<uint64_t>(p);
    return true;
}

// Keeps x times *acc equal to the running product. The last word stays pending, so the caller must
// still multiply it into x.
void accumulate_power(bigint *x, uint64_t *acc, uint64_t p, int e) {
    uint64_t w = 1;
    for (int k = 0; k < e; ++k) {
        // For p = 3, powers up to e = 40 fit in 64 bits; at e = 41 the partial w is dropped and
        // the whole power goes straight into x.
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
    // Division raises used too, since negative exponents also count; cancelled entries may leave
    // zeros below it.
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
    // With used 10 in dst and 4 in src, entries 4 to 9 would otherwise survive the copy as stale
    // exponents.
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
    // Zero and negative arguments leave f unchanged, just as 1 does.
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
        // For n = 360, dividing out 2 and 3 leaves m = 5, and 25 > 5 ends the loop with 5 as the
        // cofactor.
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
        // The table counts primes up to m, so a prime's index is one less: 5 has count 3 and index
        // 2.
        const int index = g_pi_table[m] - 1;
        ++f->exps[index];
        highest = std::max(highest, index);
    }
    if (highest >= f->used) f->used = highest + 1;
}

void pfrac_to_sqrt_rational_ws(const pfrac *f, bigint *num, bigint *den, bigint *root_num,
                               bigint *root_den) {
    ondrel::PrimePowerProduct num_product, den_product, root_num_product, root_den_product;
    for (int i = 0; i < f->used; ++i) {
        const int e = f->exps[i];
        if (e == 0) continue;
        const uint64_t p = static_cast<uint64_t>(g_primes[i]);
        // The square root halves each exponent and leaves odd ones a single prime under the root:
        // 2^5 * 3^-3 gives 4/3 * sqrt(2/3).
        const int half = (e > 0 ? e : -e) / 2;
        const bool odd = (e & 1) != 0;
        if (e > 0) {
            if (half >= 1) num_product.take(i, half);
            if (odd) root_num_product.take_word(p);
        } else {
            if (half >= 1) den_product.take(i, half);
            if (odd) root_den_product.take_word(p);
        }
    }
    num_product.multiply(num);
    den_product.multiply(den);
    root_num_product.multiply(root_num);
    root_den_product.multiply(root_den);
}

void pfrac_to_sqrt_rational(const pfrac *f, bigint *num, bigint *den, bigint *root_num,
                            bigint *root_den) {
    pfrac_to_sqrt_rational_ws(f, num, den, root_num, root_den);
}

void pfrac_mul_pow_into_acc(bigint *x, uint64_t *acc, uint64_t p, int e) {
    if (e > 0) accumulate_power(x, acc, p, e);
}

void pfrac_lcm_scaled_product(bigint *out, const int32_t *a, const int32_t *b, int value, int n) {
    ondrel::PrimePowerProduct product;
    for (int i = 0; i < n; ++i) {
        // Widened to 64 bits because value * b[i] may exceed 32; sums of zero or less contribute
        // no factor, so the product stays an integer.
        const int64_t g = static_cast<int64_t>(a[i]) + static_cast<int64_t>(value) * b[i];
        if (g > 0) product.take(i, static_cast<int>(g));
    }
    product.set(out);
}

void pfrac_bigint_mul_prime_pow_array(bigint *x, const int32_t *v, int n) {
    ondrel::PrimePowerProduct product;
    for (int i = 0; i < n; ++i)
        if (v[i] > 0) product.take(i, v[i]);
    product.multiply(x);
}
