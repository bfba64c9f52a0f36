// The conversions of exponent vectors into big integers gather full words in a
// limb buffer before touching the big integer.  They must give exactly the product
// that the straightforward computation gives: one prime power at a time.
#include <ondrel.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// x * product of g_primes[i]^v[i] over positive v[i], one fmpz power at a time.
void straightforward_product(fmpz_t x, const std::vector<int32_t> &v) {
    fmpz_t power;
    fmpz_init(power);
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] <= 0) continue;
        fmpz_set_ui(power, static_cast<ulong>(g_primes[i]));
        fmpz_pow_ui(power, power, static_cast<ulong>(v[i]));
        fmpz_mul(x, x, power);
    }
    fmpz_clear(power);
}

// Exponents that exercise every path: zeros, negatives, powers just inside and just
// beyond a word (p^e around 2^64), and long vectors whose product spills the buffer.
std::vector<int32_t> random_exponents(std::mt19937_64 &rng, int n) {
    std::vector<int32_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double bits_per_factor = std::log2(static_cast<double>(g_primes[i]));
        const int word_edge = static_cast<int>(64.0 / bits_per_factor);
        switch (rng() % 6) {
        case 0: v[i] = 0; break;
        case 1: v[i] = -static_cast<int32_t>(rng() % 40); break;
        case 2: v[i] = word_edge + static_cast<int32_t>(rng() % 3) - 1; break;
        case 3: v[i] = 1 + static_cast<int32_t>(rng() % 3); break;
        case 4: v[i] = static_cast<int32_t>(rng() % 200); break;
        default: v[i] = 1; break;
        }
    }
    return v;
}

TEST(PfracProduct, MulPrimePowArrayEqualsStraightforwardProduct) {
    std::mt19937_64 rng(7);
    fmpz_t x, expected;
    fmpz_init(x);
    fmpz_init(expected);
    for (int trial = 0; trial < 200; ++trial) {
        const int n = 1 + static_cast<int>(rng() % (trial % 10 == 0 ? 2263 : 60));
        const std::vector<int32_t> v = random_exponents(rng, n);
        // Start from 1, from a word and from a big value.
        fmpz_set_ui(x, 1);
        if (trial % 3 == 1) fmpz_set_ui(x, rng() | 1);
        if (trial % 3 == 2) fmpz_fib_ui(x, 300 + static_cast<ulong>(trial));
        fmpz_set(expected, x);
        straightforward_product(expected, v);
        pfrac_bigint_mul_prime_pow_array(x, v.data(), n);
        ASSERT_TRUE(fmpz_equal(x, expected)) << "trial " << trial;
    }
    fmpz_clear(x);
    fmpz_clear(expected);
}

TEST(PfracProduct, LcmScaledProductEqualsStraightforwardProduct) {
    std::mt19937_64 rng(11);
    fmpz_t out, expected;
    fmpz_init(out);
    fmpz_init(expected);
    for (int trial = 0; trial < 150; ++trial) {
        const int n = 1 + static_cast<int>(rng() % (trial % 10 == 0 ? 2263 : 80));
        const std::vector<int32_t> a = random_exponents(rng, n);
        const std::vector<int32_t> b = random_exponents(rng, n);
        for (int value : {-1, 1}) {
            std::vector<int32_t> g(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) g[i] = a[i] + value * b[i];
            fmpz_one(expected);
            straightforward_product(expected, g);
            // Overwritten, not multiplied, whether it held a word or a big value.
            if (trial % 2)
                fmpz_set_ui(out, 12345);
            else
                fmpz_fib_ui(out, 500);
            pfrac_lcm_scaled_product(out, a.data(), b.data(), value, n);
            ASSERT_TRUE(fmpz_equal(out, expected)) << "trial " << trial;
        }
    }
    fmpz_clear(out);
    fmpz_clear(expected);
}

TEST(PfracProduct, SqrtSplitEqualsStraightforwardSplit) {
    std::mt19937_64 rng(13);
    pfrac f;
    pfrac_init(&f);
    fmpz_t num, den, rn, rd, e_num, e_den, e_rn, e_rd;
    for (fmpz *z : {num, den, rn, rd, e_num, e_den, e_rn, e_rd}) fmpz_init(z);
    for (int trial = 0; trial < 150; ++trial) {
        const int n = 1 + static_cast<int>(rng() % (trial % 10 == 0 ? 2263 : 80));
        std::vector<int32_t> v = random_exponents(rng, n);
        for (int32_t &e : v)
            if (rng() % 2) e = -e;
        pfrac_zero(&f);
        for (int i = 0; i < n; ++i) f.exps[i] = v[i];
        f.used = n;
        std::vector<int32_t> half_pos(n), half_neg(n), odd_pos(n), odd_neg(n);
        for (int i = 0; i < n; ++i) {
            const int32_t m = v[i] < 0 ? -v[i] : v[i];
            (v[i] > 0 ? half_pos : half_neg)[i] = m / 2;
            (v[i] > 0 ? odd_pos : odd_neg)[i] = m % 2;
        }
        for (fmpz *z : {num, den, rn, rd, e_num, e_den, e_rn, e_rd}) fmpz_one(z);
        fmpz_set_ui(den, 3);  // the four are multiplied, not set
        fmpz_set_ui(e_den, 3);
        straightforward_product(e_num, half_pos);
        straightforward_product(e_den, half_neg);
        straightforward_product(e_rn, odd_pos);
        straightforward_product(e_rd, odd_neg);
        pfrac_to_sqrt_rational_ws(&f, num, den, rn, rd);
        ASSERT_TRUE(fmpz_equal(num, e_num) && fmpz_equal(den, e_den) && fmpz_equal(rn, e_rn) &&
                    fmpz_equal(rd, e_rd))
            << "trial " << trial;
    }
    for (fmpz *z : {num, den, rn, rd, e_num, e_den, e_rn, e_rd}) fmpz_clear(z);
    pfrac_free(&f);
    ondrel_thread_cleanup();
}

}  // namespace

namespace {

TEST(PfracProduct, AWholeFactorialEqualsFlintsFactorial) {
    // Hundreds of limb buffers and powers beyond a word, multiplied as a tree of
    // parts of every size: the product is n! exactly, from 1 and from 3.
    for (int n : {300, 4000, 20020}) {
        std::vector<int32_t> v(static_cast<size_t>(g_nprimes));
        for (int i = 0; i < g_nprimes; ++i) v[static_cast<size_t>(i)] = legendre_valuation(n, i);
        fmpz_t x, expected;
        fmpz_init(x);
        fmpz_init(expected);
        fmpz_fac_ui(expected, static_cast<ulong>(n));
        for (ulong start : {1UL, 3UL}) {
            fmpz_set_ui(x, start);
            pfrac_bigint_mul_prime_pow_array(x, v.data(), g_nprimes);
            fmpz_t want;
            fmpz_init(want);
            fmpz_mul_ui(want, expected, start);
            EXPECT_TRUE(fmpz_equal(x, want)) << n << "! times " << start;
            fmpz_clear(want);
        }
        fmpz_clear(x);
        fmpz_clear(expected);
    }
}

}  // namespace
