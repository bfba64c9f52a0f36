// Exact results: life cycle, multiplication by the square root of an integer,
// and the conversions into float, double, long double and MPFR, checked against
// the value computed here with MPFR at high precision.
#include <ondrel.h>

#include <gtest/gtest.h>

#include "support/bits.hpp"
#include "support/exact.hpp"
#include "support/mpfr.hpp"

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace support;

// These five modes each determine one result. The tests below ask for equality with a sequence
// repeated in the same mode, which faithful rounding, MPFR_RNDF, does not promise.
const mpfr_rnd_t kModes[] = {MPFR_RNDN, MPFR_RNDZ, MPFR_RNDU, MPFR_RNDD, MPFR_RNDA};

// The record's value at `prec` bits, computed from its fields with round-to-nearest.
void reference_value(mpfr_t out, const ondrel_exact &e) {
    // The caller picks the accuracy through the precision of out, which must be initialised
    // already. The result is sum * num / den * sqrt(root_num / root_den) after about ten
    // roundings, so at 400 bits its error is negligible beside the 24 to 200 bits being tested.
    const mpfr_prec_t prec = mpfr_get_prec(out);
    Mpfr t(prec), u(prec);
    mpz_t z;
    mpz_init(z);
    // The scratch z is shared by every load and overwritten each time, so its value has to reach
    // an mpfr_t before the next call. A field wider than prec is rounded here.
    auto load = [&](mpfr_t dst, const fmpz *src) {
        fmpz_get_mpz(z, src);
        mpfr_set_z(dst, z, MPFR_RNDN);
    };
    load(t.v, &e.root_num);
    load(u.v, &e.root_den);
    mpfr_div(t.v, t.v, u.v, MPFR_RNDN);
    mpfr_sqrt(t.v, t.v, MPFR_RNDN);
    load(out, &e.sum);
    load(u.v, &e.num);
    mpfr_mul(out, out, u.v, MPFR_RNDN);
    load(u.v, &e.den);
    mpfr_div(out, out, u.v, MPFR_RNDN);
    mpfr_mul(out, out, t.v, MPFR_RNDN);
    // The fields are loaded as magnitudes; the sign is the product of the two sign fields and is
    // applied once, at the end.
    if (e.sum_sign * e.phase < 0) mpfr_neg(out, out, MPFR_RNDN);
    mpz_clear(z);
}

// Every conversion of a record that must give +0; rop starts nonzero and negative.
void expect_positive_zero_everywhere(const ondrel_exact &e) {
    EXPECT_TRUE(is_positive_zero(ondrel_exact_to_float(&e)));
    EXPECT_TRUE(is_positive_zero(ondrel_exact_to_double(&e)));
    EXPECT_TRUE(is_positive_zero(ondrel_exact_to_long_double(&e)));
    for (mpfr_rnd_t rnd : kModes) {
        Mpfr rop(80);
        mpfr_set_si(rop.v, -7, MPFR_RNDN);
        ondrel_exact_to_mpfr(rop.v, &e, rnd);
        // mpfr_zero_p accepts -0 as well as +0, so the sign bit needs its own check.
        EXPECT_TRUE(mpfr_zero_p(rop.v)) << mpfr_print_rnd_mode(rnd);
        EXPECT_EQ(mpfr_signbit(rop.v), 0) << mpfr_print_rnd_mode(rnd);
    }
}

// ---------------------------------------------------------------- life cycle and zeros

TEST(ExactTest, InitAndResetGiveTheEmptyState) {
    ondrel_exact e;
    // Filling the record with a nonzero pattern first means that a field which init forgets to
    // write cannot pass for a zero or a one.
    std::memset(&e, 0x5A, sizeof e);
    ondrel_exact_init(&e);
    for (const fmpz *z : {&e.sum, &e.num, &e.den, &e.root_num, &e.root_den})
        EXPECT_TRUE(fmpz_is_zero(z));
    EXPECT_EQ(e.sum_sign, 1);
    EXPECT_EQ(e.phase, 1);
    EXPECT_EQ(e.is_zero, 0);
    // Here den and root_den are zero too and is_zero is clear, so the conversions must settle on
    // +0 from the zero sum before dividing; 0 / 0 would give NaN.
    expect_positive_zero_everywhere(e);

    // Large values own storage; reset must release it (leak checkers watch).
    for (fmpz *z : {&e.sum, &e.num, &e.den, &e.root_num, &e.root_den}) {
        fmpz_set_ui(z, 3);
        // 3^500 has 793 bits, far more than an fmpz keeps inside its own word, so all five fields
        // now own allocated integers.
        fmpz_pow_ui(z, z, 500);
    }
    e.sum_sign = -1;
    e.phase = -1;
    ondrel_exact_reset(&e);
    for (const fmpz *z : {&e.sum, &e.num, &e.den, &e.root_num, &e.root_den})
        EXPECT_TRUE(fmpz_is_zero(z));
    EXPECT_EQ(e.sum_sign, 1);
    EXPECT_EQ(e.phase, 1);
    EXPECT_EQ(e.is_zero, 0);
    expect_positive_zero_everywhere(e);
    ondrel_exact_free(&e);
}

TEST(ExactTest, RecordMarkedZeroIsPositiveZero) {
    Record r;
    // Every field is nonzero, so only the is_zero flag can turn the result into zero. The signs
    // multiply to -1 in both halves of the test, which would show up as -0 if they were applied.
    r.set(5, 3, 1, 2, 7, -1, 1);
    r.e.is_zero = 1;
    expect_positive_zero_everywhere(r.e);
    r.set(5, 3, 1, 2, 7, 1, -1);
    expect_positive_zero_everywhere(r.e);
}

// A sum that cancels leaves is_zero clear and sum 0; the signs must not leak out.
TEST(ExactTest, CancelledSumIsPositiveZero) {
    // The pairs whose product is -1 are the telling ones: multiplying a zero by that sign would
    // give -0.
    const int signs[][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    for (const auto &s : signs) {
        SCOPED_TRACE(std::to_string(s[0]) + ", " + std::to_string(s[1]));
        Record r;
        r.set(0, 1, 1, 1, 1, s[0], s[1]);
        expect_positive_zero_everywhere(r.e);
        r.set(0, 35, 9, 2, 3, s[0], s[1]);
        expect_positive_zero_everywhere(r.e);
    }
}

// Freeing skips a record whose is_zero is set, so such a record must not own storage: a large
// integer left in one of its fields would leak.
TEST(ExactTest, FreeOfARecordMarkedZeroLeavesItUntouched) {
    ondrel_exact e;
    ondrel_exact_init(&e);
    e.is_zero = 1;
    e.phase = -1;
    e.sum_sign = -1;
    fmpz_set_ui(&e.sum, 9);  // small: held in the word, owns nothing
    unsigned char before[sizeof e];
    std::memcpy(before, &e, sizeof e);
    ondrel_exact_free(&e);
    EXPECT_EQ(std::memcmp(before, &e, sizeof e), 0);
}

// ---------------------------------------------------------------- fixed conversions

TEST(ExactTest, OneOverRootSix) {
    Record r;
    r.set(1, 1, 1, 1, 6);
    // 0.4082482904638631, libm's 1.0 / sqrt(6.0): one ulp above the double nearest
    // to 1/sqrt(6), which is 0.408248290463863, the fixed sequence's result.
    const double libm = 0x1.a20bd700c2c3fp-2;
    const double d = ondrel_exact_to_double(&r.e);
    EXPECT_EQ(d, 0.408248290463863);
    EXPECT_EQ(d, std::nextafter(libm, 0.0));
    // The value lies in [1/4, 1/2), where one float ulp is 2^-25 and one long double ulp is 2^-65,
    // so the tolerances are two and four ulps. The long double reference is itself rounded twice.
    EXPECT_NEAR(ondrel_exact_to_float(&r.e), 0.408248290463863f, 2 * 0x1p-25f);
    EXPECT_NEAR(static_cast<double>(ondrel_exact_to_long_double(&r.e) -
                                    1.0L / std::sqrt(6.0L)),
                0.0, 4 * 0x1p-65);
}

// h = 1: the significand meets the target type's own sqrt(2), and nothing else.
TEST(ExactTest, RootTwoIsTheTypesConstant) {
    Record r;
    // With root_num = 2 = 0.5 * 2^2 and root_den = 1 = 0.5 * 2^1, the exponent difference h is 1
    // and the significand quotient is exactly 1. The other fields are powers of two, so
    // multiplying by the constant is the only step that matters to the digits.
    r.set(1, 1, 1, 2, 1);
    EXPECT_EQ(std::bit_cast<uint32_t>(ondrel_exact_to_float(&r.e)), 0x3FB504F3u);
    EXPECT_EQ(std::bit_cast<uint64_t>(ondrel_exact_to_double(&r.e)), 0x3FF6A09E667F3BCDull);
    EXPECT_EQ(ondrel_exact_to_long_double(&r.e), std::sqrt(2.0L));
    for (mpfr_prec_t prec : {2, 24, 53, 64, 200}) {
        for (mpfr_rnd_t rnd : kModes) {
            Mpfr got(prec), want(prec);
            ondrel_exact_to_mpfr(got.v, &r.e, rnd);
            // At any of these precisions 2 / 1 is exact, so the square root is the only step that
            // rounds and must equal mpfr_sqrt_ui in the same mode.
            mpfr_sqrt_ui(want.v, 2, rnd);
            EXPECT_TRUE(mpfr_equal_p(got.v, want.v)) << prec << " " << mpfr_print_rnd_mode(rnd);
        }
    }
}

TEST(ExactTest, RootOneHalfDividesByTheConstant) {
    Record r;
    // Now h = 1 - 2 = -1, the negative odd case, where the significand is divided by the sqrt(2)
    // constant instead of multiplied.
    r.set(1, 1, 1, 1, 2);
    // Dividing by the rounded constant gives the double one ulp below the one nearest to
    // sqrt(1/2), which prints as 0.7071067811865476. The test pins the result of the sequence, not
    // the correctly rounded value.
    EXPECT_EQ(ondrel_exact_to_double(&r.e), 0.7071067811865475);
    const float f = ondrel_exact_to_float(&r.e);
    EXPECT_LE(std::fabs(f - 0.70710678f), 0x1p-24f);
    const long double l = ondrel_exact_to_long_double(&r.e);
    EXPECT_LE(std::fabs(l - std::sqrt(0.5L)), 2 * 0x1p-64L);
}

TEST(ExactTest, SignIsSumSignTimesPhase) {
    struct Row {
        int sum_sign, phase, sign;
    };
    const Row rows[] = {{1, 1, 1}, {-1, 1, -1}, {1, -1, -1}, {-1, -1, 1}};
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.sum_sign) + ", " + std::to_string(row.phase));
        Record r;
        r.set(3, 2, 5, 7, 3, row.sum_sign, row.phase);
        // 3 * 2 / 5 = 1.2 is the rational part of the record and 7/3 the part under the root.
        const double magnitude = 1.2 * std::sqrt(7.0 / 3.0);
        EXPECT_NEAR(ondrel_exact_to_double(&r.e), row.sign * magnitude, 1e-15);
        EXPECT_NEAR(ondrel_exact_to_float(&r.e), row.sign * magnitude, 1e-6);
        EXPECT_NEAR(static_cast<double>(ondrel_exact_to_long_double(&r.e)), row.sign * magnitude,
                    1e-15);
        for (mpfr_rnd_t rnd : kModes) {
            Mpfr rop(100);
            ondrel_exact_to_mpfr(rop.v, &r.e, rnd);
            EXPECT_EQ(mpfr_sgn(rop.v), row.sign) << mpfr_print_rnd_mode(rnd);
        }
    }
}

// Only the final scaling can leave the range of the type, with its usual result.
TEST(ExactTest, FinalScalingOverflowsAndUnderflowsLikeLdexp) {
    Record tiny;
    tiny.set(1, 1, 1, 1, 1);
    fmpz_one(&tiny.e.den);
    fmpz_mul_2exp(&tiny.e.den, &tiny.e.den, 2000);
    // 2^-2000 is far below the smallest double subnormal, 2^-1074, and so rounds to zero, while
    // the x87 long double still holds it exactly as a normal number. The same contrast applies to
    // 2^2000 below.
    EXPECT_TRUE(is_positive_zero(ondrel_exact_to_double(&tiny.e)));
    EXPECT_TRUE(is_positive_zero(static_cast<double>(ondrel_exact_to_float(&tiny.e))));
    EXPECT_EQ(ondrel_exact_to_long_double(&tiny.e), 0x1p-2000L);

    Record huge;
    huge.set(1, 1, 1, 1, 1, 1, -1);
    fmpz_mul_2exp(&huge.e.sum, &huge.e.sum, 2000);
    EXPECT_EQ(ondrel_exact_to_double(&huge.e), -HUGE_VAL);
    EXPECT_EQ(ondrel_exact_to_float(&huge.e), -HUGE_VALF);
    EXPECT_EQ(ondrel_exact_to_long_double(&huge.e), -0x1p2000L);
}

// Big fields far outside the floating range whose value is moderate: the
// conversions work through significands and exponents and stay within a few
// units of the last place of the target type.
// The documented conversion sequence, written out here with MPFR doing the
// splits: significands rounded to the type's precision, combined in the type,
// sqrt(2) applied for an odd exponent difference, one final scaling.
template <typename T>
T documented_sequence(const ondrel_exact &e) {
    // This return comes before any division, since an empty record also has zero denominators. It
    // yields +0 whatever the sign fields say.
    if (e.is_zero || fmpz_is_zero(&e.sum)) return T(0);
    constexpr int prec = std::numeric_limits<T>::digits;
    // Returns a significand in [0.5, 1) and stores the power of two in exp; 6 becomes 0.75 with
    // exponent 3. The only rounding is in mpfr_set_z, to the type's own precision, so the
    // conversion that follows is exact.
    auto split = [](const fmpz *src, long *exp) {
        mpz_t z;
        mpz_init(z);
        fmpz_get_mpz(z, src);
        Mpfr t(prec);
        mpfr_set_z(t.v, z, MPFR_RNDN);
        mpz_clear(z);
        // A 64-bit significand needs the long double getter, because passing through double would
        // drop 11 bits.
        if constexpr (prec == 64)
            return mpfr_get_ld_2exp(exp, t.v, MPFR_RNDN);
        else
            return static_cast<T>(mpfr_get_d_2exp(exp, t.v, MPFR_RNDN));
    };
    long es, en, ed, ern, erd;
    const T s = split(&e.sum, &es), n = split(&e.num, &en), d = split(&e.den, &ed);
    const T rn = split(&e.root_num, &ern), rd = split(&e.root_den, &erd);
    T root2;
    if constexpr (prec == 24)
        root2 = std::bit_cast<float>(0x3FB504F3u);
    else if constexpr (prec == 53)
        root2 = std::bit_cast<double>(0x3FF6A09E667F3BCDull);
    else
        root2 = std::sqrt(T(2));
    // The order of operations is part of what is tested: n / d is rounded first, then the product
    // with s. Regrouping the factors can change the last bit and break the bitwise comparisons.
    const T x = (n / d) * s;
    T y = std::sqrt(rn / rd) * x;
    // Splits sqrt(2^h) into a whole power of two and at most one factor sqrt(2). For h = 5 it is
    // sqrt(2) * 2^2, and for h = -3 it is 2^-1 / sqrt(2). The parity test compares with 0 because
    // h % 2 is -1 for a negative odd h.
    const long h = ern - erd;
    long half;
    if (h % 2 == 0) {
        half = h / 2;
    } else if (h > 0) {
        y = y * root2;
        half = (h - 1) / 2;
    } else {
        y = y / root2;
        half = (h + 1) / 2;
    }
    // Significands in [0.5, 1) keep y between 1/8 and 4 up to this point, so ldexp is the only
    // step that can overflow or underflow, however large the fields are.
    y = std::ldexp(y, static_cast<int>(es + en - ed + half));
    // A magnitude that underflowed to zero becomes -0 for a negative record, unlike the +0 of the
    // early return.
    return y * static_cast<T>(e.sum_sign * e.phase);
}

// The documented MPFR sequence: every step rounded with rnd.
void documented_mpfr_sequence(mpfr_t rop, const ondrel_exact &e, mpfr_rnd_t rnd) {
    if (e.is_zero || fmpz_is_zero(&e.sum)) {
        mpfr_set_zero(rop, 1);
        return;
    }
    // The temporaries take the precision of rop, because a wider one would round differently and
    // the results would no longer match bit for bit.
    Mpfr t(mpfr_get_prec(rop)), u(mpfr_get_prec(rop));
    mpz_t z;
    mpz_init(z);
    auto load = [&](mpfr_t dst, const fmpz *src) {
        fmpz_get_mpz(z, src);
        mpfr_set_z(dst, z, rnd);
    };
    // Loading is a rounding step too when a field is wider than rop. The rational part is built as
    // sum * num / den here, not in the order documented_sequence uses.
    load(rop, &e.sum);
    load(t.v, &e.num);
    mpfr_mul(rop, rop, t.v, rnd);
    load(t.v, &e.den);
    mpfr_div(rop, rop, t.v, rnd);
    load(t.v, &e.root_num);
    load(u.v, &e.root_den);
    mpfr_div(t.v, t.v, u.v, rnd);
    mpfr_sqrt(t.v, t.v, rnd);
    mpfr_mul(rop, rop, t.v, rnd);
    // The negation is exact and comes last, so directed modes act on magnitudes: with MPFR_RNDU
    // each step of a negative record rounds away from zero. Divisors are rounded up as well, so
    // the result is not a bound on the value.
    if (e.sum_sign * e.phase < 0) mpfr_neg(rop, rop, rnd);
    mpz_clear(z);
}

TEST(ExactTest, ConversionsAgreeWithMpfrOnRandomRecords) {
    gmp_randstate_t state;
    gmp_randinit_mt(state);
    // Both generators have constant seeds, so a failing trial number names the same record on
    // every run.
    gmp_randseed_ui(state, 1234567);
    mpz_t z;
    mpz_init(z);
    auto random_field = [&](fmpz *dst, unsigned long bits) {
        // Zero is drawn again because den and root_den are divisors and a zero sum would take the
        // early return.
        do {
            mpz_rrandomb(z, state, bits);
        } while (mpz_sgn(z) == 0);
        fmpz_set_mpz(dst, z);
    };
    std::mt19937 rng(7);
    int checked = 0;
    for (int trial = 0; trial < 1500; ++trial) {
        Record r;
        // One trial in ten uses fields of up to 5000 bits, far outside the range of double, so a
        // conversion that loaded a whole field into the type would fail.
        const unsigned long max_bits = trial % 10 == 0 ? 5000 : 300;
        const long s = 1 + static_cast<long>(rng() % max_bits);
        const long n = 1 + static_cast<long>(rng() % max_bits);
        const long rn = 1 + static_cast<long>(rng() % max_bits);
        const long rd = 1 + static_cast<long>(rng() % max_bits);
        // Sizes den so that the value stays within roughly 2^-80 to 2^80. With s = 100, n = 50, rn
        // = 40 and rd = 20 the balanced size is 160 bits, and the random term moves it to between
        // 80 and 240.
        long d = s + n + (rn - rd) / 2 + static_cast<long>(rng() % 161) - 80;
        if (d < 1) d = 1;
        random_field(&r.e.sum, static_cast<unsigned long>(s));
        random_field(&r.e.num, static_cast<unsigned long>(n));
        random_field(&r.e.den, static_cast<unsigned long>(d));
        random_field(&r.e.root_num, static_cast<unsigned long>(rn));
        random_field(&r.e.root_den, static_cast<unsigned long>(rd));
        r.e.sum_sign = rng() % 2 == 0 ? 1 : -1;
        r.e.phase = rng() % 2 == 0 ? 1 : -1;

        Mpfr want(400);
        reference_value(want.v, r.e);
        // Records whose den size was clamped to 1 can still be tiny. The window keeps every value
        // a normal float, as a bound on relative error means nothing among subnormals or after
        // overflow.
        if (mpfr_get_exp(want.v) < -120 || mpfr_get_exp(want.v) > 120) continue;
        ++checked;
        SCOPED_TRACE("trial " + std::to_string(trial));

        // 400 bits hold a value of any of the three types exactly, so the loads below add no error
        // of their own.
        Mpfr got(400);
        mpfr_set_flt(got.v, ondrel_exact_to_float(&r.e), MPFR_RNDN);
        ASSERT_LE(relative_error_units(got.v, want.v, 24), 16.0);
        mpfr_set_d(got.v, ondrel_exact_to_double(&r.e), MPFR_RNDN);
        ASSERT_LE(relative_error_units(got.v, want.v, 53), 16.0);
        mpfr_set_ld(got.v, ondrel_exact_to_long_double(&r.e), MPFR_RNDN);
        ASSERT_LE(relative_error_units(got.v, want.v, 64), 16.0);
        for (mpfr_rnd_t rnd : kModes) {
            for (mpfr_prec_t prec : {53, 200}) {
                Mpfr rop(prec);
                ondrel_exact_to_mpfr(rop.v, &r.e, rnd);
                ASSERT_EQ(mpfr_get_prec(rop.v), prec);
                ASSERT_LE(relative_error_units(rop.v, want.v, static_cast<int>(prec)), 32.0)
                    << mpfr_print_rnd_mode(rnd);
                Mpfr same(prec);
                documented_mpfr_sequence(same.v, r.e, rnd);
                ASSERT_TRUE(mpfr_equal_p(rop.v, same.v)) << mpfr_print_rnd_mode(rnd);
            }
        }
        // The results are reproducible: exactly what the fixed sequence gives.
        ASSERT_TRUE(same_bits(ondrel_exact_to_float(&r.e), documented_sequence<float>(r.e)));
        ASSERT_TRUE(same_bits(ondrel_exact_to_double(&r.e), documented_sequence<double>(r.e)));
        ASSERT_TRUE(same_bits(ondrel_exact_to_long_double(&r.e),
                              documented_sequence<long double>(r.e)));
    }
    // Guards against the range check above skipping so many trials that the test passes without
    // testing much.
    EXPECT_GT(checked, 1000);
    mpz_clear(z);
    gmp_randclear(state);
}

// Results whose final scaling lands next to the ends of each type's range, where
// the scaling switches between a plain multiplication and ldexp, and on both
// sides of the subnormal and overflow thresholds: still the fixed sequence.
TEST(ExactTest, ScalingAtTheEdgesOfTheRangeFollowsTheFixedSequence) {
    std::mt19937_64 rng(99);
    // The targets gather at the ends of the float range (-150 to -121 and 120 to 128) and of the
    // double range (-1080 to -1017 and 1019 to 1030). Long double remains well inside its range in
    // all of them.
    for (int target : {-1080, -1030, -1022, -1020, -1019, -1018, -1017, -150, -127, -126, -123,
                       -122, -121, 120, 124, 125, 126, 127, 128, 1019, 1020, 1021, 1022, 1023,
                       1024, 1030}) {
        for (int trial = 0; trial < 40; ++trial) {
            Record r;
            // Setting the low bit keeps sum, num and den nonzero, and the + 1 does the same for
            // the root fields. The sum has at most 62 bits and so fits a positive long.
            r.set(static_cast<long>(rng() >> 2) | 1, static_cast<long>(rng() >> 40) | 1,
                  static_cast<long>(rng() >> 40) | 1, static_cast<long>(rng() % 97) + 1,
                  static_cast<long>(rng() % 89) + 1, trial % 2 ? 1 : -1, 1);
            // Shift the value by 2^target: into the sum when positive, the den otherwise.
            const int shift = target + static_cast<int>(rng() % 5) - 2;
            // fmpz_mul_2exp takes an unsigned count, so a negative shift has to become a
            // multiplication of den. Its spread of two either way puts the results on both sides
            // of each threshold.
            if (shift >= 0)
                fmpz_mul_2exp(&r.e.sum, &r.e.sum, static_cast<ulong>(shift));
            else
                fmpz_mul_2exp(&r.e.den, &r.e.den, static_cast<ulong>(-shift));
            fmpz_mul_2exp(&r.e.den, &r.e.den, 62);  // undo the sum's own 62 bits
            SCOPED_TRACE("target " + std::to_string(target));
            ASSERT_TRUE(same_bits(ondrel_exact_to_float(&r.e), documented_sequence<float>(r.e)));
            ASSERT_TRUE(same_bits(ondrel_exact_to_double(&r.e), documented_sequence<double>(r.e)));
            ASSERT_TRUE(same_bits(ondrel_exact_to_long_double(&r.e),
                                  documented_sequence<long double>(r.e)));
        }
    }
}

// Conversions and the square-root step never reach the library's allocators.
void convert_with_countdown_at_zero() {
    // The countdown is set before any library call. EXPECT_EXIT runs this function in a child
    // process, so the setting does not carry over to other tests.
    xalloc_set_test_failure_countdown(0);
    Record r;
    r.set(123456789, 5, 7, 11, 13, -1, 1);
    // Shifting sum and den alike leaves the value as it was but makes both several limbs long, so
    // the large-integer paths are exercised too.
    fmpz_mul_2exp(&r.e.sum, &r.e.sum, 3000);
    fmpz_mul_2exp(&r.e.den, &r.e.den, 3000);
    // 2 * 9 * 20011 is 3^2 * 40022, which has a square to move out. INT_MAX = 2^31 - 1 is prime
    // and has none.
    ondrel_exact_mul_sqrt_int(&r.e, 2 * 9 * 20011);
    ondrel_exact_mul_sqrt_int(&r.e, INT_MAX);
    // The volatile sink keeps the compiler from discarding conversions whose results are otherwise
    // unused.
    volatile long double sink = ondrel_exact_to_float(&r.e) + ondrel_exact_to_double(&r.e) +
                                ondrel_exact_to_long_double(&r.e);
    (void)sink;
    Mpfr rop(300);
    ondrel_exact_to_mpfr(rop.v, &r.e, MPFR_RNDN);
    // std::exit does not run the destructors of local objects, so the large fields are released by
    // hand first.
    ondrel_exact_reset(&r.e);
    std::exit(0);
}

TEST(ExactTest, ConversionsAllocateNothingThroughTheLibrary) {
    // Demands exit status 0 and an empty stderr, so an abort, another status or a printed message
    // fails the test.
    EXPECT_EXIT(convert_with_countdown_at_zero(), testing::ExitedWithCode(0), "^$");
}

// ---------------------------------------------------------------- multiplying by sqrt(n)

struct Fields {
    // Decimal text makes the snapshot independent of the record, whose integers may be changed or
    // reallocated in place afterwards.
    std::vector<std::string> values;  // sum, num, den, root_num, root_den
    int sum_sign, phase, is_zero;
};

std::string str(const fmpz *z) {
    // Given a null buffer, fmpz_get_str allocates the string through FLINT, so it must go back
    // through flint_free.
    char *s = fmpz_get_str(nullptr, 10, z);
    std::string out(s);
    flint_free(s);
    return out;
}

Fields fields_of(const ondrel_exact &e) {
    return {{str(&e.sum), str(&e.num), str(&e.den), str(&e.root_num), str(&e.root_den)},
            e.sum_sign,
            e.phase,
            e.is_zero};
}

bool operator==(const Fields &a, const Fields &b) {
    return a.values == b.values && a.sum_sign == b.sum_sign && a.phase == b.phase &&
           a.is_zero == b.is_zero;
}

TEST(ExactTest, MulSqrtIntIgnoresArgumentsBelowTwo) {
    // INT_MIN has no positive counterpart in int, so it covers an argument that cannot simply be
    // negated.
    for (int n : {1, 0, -1, -12, INT_MIN}) {
        Record r;
        r.set(2, 5, 3, 7, 11, -1, 1);
        const Fields before = fields_of(r.e);
        ondrel_exact_mul_sqrt_int(&r.e, n);
        EXPECT_TRUE(fields_of(r.e) == before) << n;
    }
}

TEST(ExactTest, MulSqrtIntLeavesARecordMarkedZero) {
    for (int n : {2, 12, 20011, INT_MAX}) {
        Record r;
        r.e.is_zero = 1;
        const Fields before = fields_of(r.e);
        ondrel_exact_mul_sqrt_int(&r.e, n);
        EXPECT_TRUE(fields_of(r.e) == before) << n;
    }
}

// Integers whose primes are all in the table: squares go to num, the odd
// remainder to root_num, and nothing else moves.
TEST(ExactTest, MulSqrtIntSplitsTableIntegers) {
    struct Row {
        int n;
        long num_factor, root_factor;
    };
    // For 12 = 2^2 * 3, num goes from 5 to 10 and root_num from 7 to 21. Common factors are not
    // cancelled: 30030 contains 11, yet root_num becomes 210210 over an unchanged root_den of 11.
    // Each product fits in int.
    const Row rows[] = {
        {2, 1, 2},           {4, 2, 1},         {8, 2, 2},          {12, 2, 3},
        {20011, 1, 20011},   {30030, 1, 30030}, {1 << 30, 1 << 15, 1}, {9 * 20011, 3, 20011},
        {20011 * 20011 * 5, 20011, 5},
        {2 * 3 * 3 * 5 * 5 * 5 * 7, 15, 70},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.n);
        Record r;
        r.set(2, 5, 3, 7, 11, -1, -1);
        ondrel_exact_mul_sqrt_int(&r.e, row.n);
        const Fields after = fields_of(r.e);
        EXPECT_EQ(after.values[0], "2");
        EXPECT_EQ(after.values[1], std::to_string(5 * row.num_factor));
        EXPECT_EQ(after.values[2], "3");
        EXPECT_EQ(after.values[3], std::to_string(7 * row.root_factor));
        EXPECT_EQ(after.values[4], "11");
        EXPECT_EQ(after.sum_sign, -1);
        EXPECT_EQ(after.phase, -1);
        EXPECT_EQ(after.is_zero, 0);
    }
}

// Whatever the prime factors of n, also those above the table, the value is
// multiplied by exactly sqrt(n): (num'/num)^2 * (root_num'/root_num) = n, and
// the 200-bit conversion agrees with sqrt(n) computed here.
void expect_times_exact_root(int n) {
    SCOPED_TRACE(n);
    Record r;
    r.set(1, 3, 5, 7, 2);
    Mpfr before(220);
    // The reference has to be taken first, because the multiplication changes the record in place.
    reference_value(before.v, r.e);
    ondrel_exact_mul_sqrt_int(&r.e, n);

    fmpz_t qn, qr, rem, check;
    fmpz_init(qn);
    fmpz_init(qr);
    fmpz_init(rem);
    fmpz_init(check);
    // Divides out the starting num of 3 and root_num of 7 to leave the factors that were added.
    // For n = 12 these are 2 and 3, and 2^2 * 3 = 12. Only this product is checked, so a large
    // square may legitimately stay under the root.
    fmpz_set_ui(check, 3);
    fmpz_fdiv_qr(qn, rem, &r.e.num, check);
    EXPECT_TRUE(fmpz_is_zero(rem)) << "num " << str(&r.e.num);
    fmpz_set_ui(check, 7);
    fmpz_fdiv_qr(qr, rem, &r.e.root_num, check);
    EXPECT_TRUE(fmpz_is_zero(rem)) << "root_num " << str(&r.e.root_num);
    fmpz_mul(check, qn, qn);
    fmpz_mul(check, check, qr);
    EXPECT_EQ(str(check), std::to_string(n)) << "num " << str(&r.e.num) << ", root_num "
                                             << str(&r.e.root_num);
    fmpz_clear(qn);
    fmpz_clear(qr);
    fmpz_clear(rem);
    fmpz_clear(check);
    EXPECT_EQ(str(&r.e.sum), "1");
    EXPECT_EQ(str(&r.e.den), "5");
    EXPECT_EQ(str(&r.e.root_den), "2");

    // The 200-bit result is judged at 190 bits, which leaves room for the roundings of the
    // conversion, while the 220-bit reference adds next to nothing.
    Mpfr got(200), want(220);
    ondrel_exact_to_mpfr(got.v, &r.e, MPFR_RNDN);
    mpfr_sqrt_ui(want.v, static_cast<unsigned long>(n), MPFR_RNDN);
    mpfr_mul(want.v, want.v, before.v, MPFR_RNDN);
    EXPECT_LE(relative_error_units(got.v, want.v, 190), 1.0);
}

TEST(ExactTest, MulSqrtIntIsExactForPrimesBeyondTheTable) {
    // The products are evaluated in int and must not exceed INT_MAX. The tightest is 46337 * 46337
    // = 2147117569, against a limit of 2147483647.
    const int ns[] = {20021,         20021 * 20023, 20023 * 20023,       2 * 3 * 20021,
                      INT_MAX,       46337 * 46337, 2 * 20011 * 20021,   20011 * 20011 * 5,
                      20011 * 20011, 4 * 20021,     20021 * 20021 * 5,   1 << 30};
    for (int n : ns) expect_times_exact_root(n);
}

TEST(ExactTest, MulSqrtIntIsExactOnRandomIntegers) {
    std::mt19937 rng(424242);
    for (int trial = 0; trial < 1000; ++trial) {
        // The remainder is at most INT_MAX - 2, so n covers 2 to INT_MAX without overflowing.
        const int n = 2 + static_cast<int>(rng() % (static_cast<unsigned>(INT_MAX) - 1));
        expect_times_exact_root(n);
        if (HasFailure()) break;
    }
    // Small integers are tried without gaps, which brings in many combinations of repeated small
    // primes that random draws would seldom hit.
    for (int n = 2; n < 3000; ++n) expect_times_exact_root(n);
}

}  // namespace
