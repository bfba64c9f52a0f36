// The conversions of big integers into float, double and long double read the top
// limbs directly.  They must agree bit for bit with the straightforward path kept
// here: copy into a GMP integer, round once into MPFR at 24, 53 or 64 bits, read out.
#include <ondrel.h>

#include <gtest/gtest.h>

#include "support/bits.hpp"

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace support;

struct Reference {
    double mant_f, mant_d;
    long double mant_l;
    long exp_f, exp_d, exp_l;
    float value_f;
    double value_d;
    long double value_l;
};

Reference reference(const fmpz_t x) {
    Reference r{};
    if (fmpz_is_zero(x)) return r;
    mpz_t z;
    mpz_init(z);
    fmpz_get_mpz(z, x);
    mpfr_t f, d, l;
    mpfr_inits2(24, f, nullptr);
    mpfr_init2(d, 53);
    mpfr_init2(l, 64);
    mpfr_set_z(f, z, MPFR_RNDN);
    mpfr_set_z(d, z, MPFR_RNDN);
    mpfr_set_z(l, z, MPFR_RNDN);
    r.mant_f = mpfr_get_d_2exp(&r.exp_f, f, MPFR_RNDN);
    r.mant_d = mpfr_get_d_2exp(&r.exp_d, d, MPFR_RNDN);
    r.mant_l = mpfr_get_ld_2exp(&r.exp_l, l, MPFR_RNDN);
    r.value_f = mpfr_get_flt(f, MPFR_RNDN);
    r.value_d = mpfr_get_d(d, MPFR_RNDN);
    r.value_l = mpfr_get_ld(l, MPFR_RNDN);
    mpfr_clears(f, d, l, nullptr);
    mpz_clear(z);
    return r;
}

void expect_matches_reference(const fmpz_t x) {
    const Reference r = reference(x);
    int e = 0;
    const float mf = bigint_frexpf(x, &e);
    EXPECT_TRUE(same_bits(mf, static_cast<float>(r.mant_f)) && e == r.exp_f)
        << fmpz_get_str(nullptr, 16, x);
    const double md = bigint_frexp(x, &e);
    EXPECT_TRUE(same_bits(md, r.mant_d) && e == r.exp_d) << fmpz_get_str(nullptr, 16, x);
    const long double ml = bigint_frexpl(x, &e);
    EXPECT_TRUE(same_bits(ml, r.mant_l) && e == r.exp_l) << fmpz_get_str(nullptr, 16, x);
    EXPECT_TRUE(same_bits(bigint_to_float(x), r.value_f)) << fmpz_get_str(nullptr, 16, x);
    EXPECT_TRUE(same_bits(bigint_to_double(x), r.value_d)) << fmpz_get_str(nullptr, 16, x);
    EXPECT_TRUE(same_bits(bigint_to_long_double(x), r.value_l)) << fmpz_get_str(nullptr, 16, x);
}

// (2q + 1) * 2^k + offset: for offset 0 an exact tie between q and q + 1 once
// rounded to the bit length of q, for offset +1 or -1 just above or below it.
void set_tie(fmpz_t x, uint64_t q, int k, int offset) {
    fmpz_set_ui(x, q);
    fmpz_mul_2exp(x, x, 1);
    fmpz_add_ui(x, x, 1);
    fmpz_mul_2exp(x, x, static_cast<ulong>(k));
    if (offset > 0) fmpz_add_ui(x, x, 1);
    if (offset < 0) fmpz_sub_ui(x, x, 1);
}

TEST(BigintConversion, WordEdgesMatchMpfr) {
    fmpz_t x;
    fmpz_init(x);
    for (int k = 0; k <= 200; ++k) {
        for (int64_t delta : {-3, -2, -1, 0, 1, 2, 3}) {
            fmpz_one(x);
            fmpz_mul_2exp(x, x, static_cast<ulong>(k));
            if (delta >= 0)
                fmpz_add_ui(x, x, static_cast<ulong>(delta));
            else
                fmpz_sub_ui(x, x, static_cast<ulong>(-delta));
            expect_matches_reference(x);
            fmpz_neg(x, x);
            expect_matches_reference(x);
        }
    }
    fmpz_clear(x);
}

TEST(BigintConversion, TiesAndNearTiesMatchMpfr) {
    fmpz_t x;
    fmpz_init(x);
    std::mt19937_64 rng(20261231);
    for (int bits : {24, 53, 64}) {
        for (int trial = 0; trial < 300; ++trial) {
            // q has exactly `bits` bits; even and odd q both occur.
            const uint64_t q = (rng() | (uint64_t{1} << 63)) >> (64 - bits);
            const int k = 1 + static_cast<int>(rng() % 180);
            for (int offset : {0, 1, -1}) {
                set_tie(x, q, k, offset);
                expect_matches_reference(x);
                fmpz_neg(x, x);
                expect_matches_reference(x);
            }
            set_tie(x, q, 0, 0);
            expect_matches_reference(x);
        }
    }
    fmpz_clear(x);
}

TEST(BigintConversion, RandomValuesMatchMpfr) {
    fmpz_t x;
    fmpz_init(x);
    flint_rand_t state;
    flint_randinit(state);
    for (int trial = 0; trial < 20000; ++trial) {
        const ulong bits = 1 + static_cast<ulong>(trial % 700);
        if (trial % 2)
            fmpz_randbits(x, state, bits);  // random bits, random sign
        else
            fmpz_randtest(x, state, bits);  // long runs of ones and zeros
        expect_matches_reference(x);
    }
    flint_randclear(state);
    fmpz_clear(x);
}

TEST(BigintConversion, BeyondRangeIsInfinityOfTheSign) {
    fmpz_t x;
    fmpz_init(x);
    fmpz_one(x);
    fmpz_mul_2exp(x, x, 20000);
    EXPECT_EQ(bigint_to_double(x), HUGE_VAL);
    EXPECT_EQ(bigint_to_long_double(x), HUGE_VALL);
    fmpz_neg(x, x);
    EXPECT_EQ(bigint_to_float(x), -HUGE_VALF);
    expect_matches_reference(x);
    fmpz_clear(x);
}

}  // namespace
