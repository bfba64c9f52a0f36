// Big integers: exact operations against FLINT/GMP reference values, and the
// conversions against MPFR used directly in the test.
#include <ondrel.h>

#include <gtest/gtest.h>

#include "support/bits.hpp"
#include "support/fmpz.hpp"

#include <cfloat>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace support;

// sign * (2^k + add)
Z pow2(unsigned k, long add = 0, int sign = 1) {
    Z z;
    fmpz_one(z.v);
    fmpz_mul_2exp(z.v, z.v, k);
    // fmpz_add_ui and fmpz_sub_ui take an unsigned word, so a negative add is negated and
    // subtracted instead of being cast straight to ulong, where -1 would become 2^64 - 1.
    if (add >= 0)
        fmpz_add_ui(z.v, z.v, static_cast<ulong>(add));
    else
        fmpz_sub_ui(z.v, z.v, static_cast<ulong>(-add));
    // The sign goes on last and covers the whole sum: pow2(300, -1, -1) is -(2^300 - 1), not
    // -2^300 - 1.
    if (sign < 0) fmpz_neg(z.v, z.v);
    return z;
}

Z from_si(long v) {
    Z z;
    fmpz_set_si(z.v, v);
    return z;
}

Z prime_power(unsigned long p, unsigned long e) {
    Z z;
    fmpz_set_ui(z.v, p);
    fmpz_pow_ui(z.v, z.v, e);
    return z;
}

Z product(const Z &a, const Z &b) {
    Z z;
    fmpz_mul(z.v, a.v, b.v);
    return z;
}

#define EXPECT_BIG_EQ(actual, expected)                                      \
    EXPECT_TRUE(fmpz_equal((actual), (expected).v))                          \
        << "actual " << Z(actual).str() << ", expected " << (expected).str()


// Seeded random integers; rrandomb gives long runs of equal bits, which is
// where rounding ties and carries live.
class RandomInts {
  public:
    // A fixed seed makes the sequence repeatable, so a failing value comes up again on the next
    // run. The generator state and the scratch integer live as long as the object and are released
    // together in the destructor.
    explicit RandomInts(unsigned long seed) {
        gmp_randinit_mt(state_);
        gmp_randseed_ui(state_, seed);
        mpz_init(tmp_);
    }
    ~RandomInts() {
        mpz_clear(tmp_);
        gmp_randclear(state_);
    }
    // Uniform in 0 to n - 1; n must not be zero.
    unsigned long below(unsigned long n) { return gmp_urandomm_ui(state_, n); }
    // A nonzero integer of up to max_bits bits with a random sign.
    Z next(unsigned long max_bits) {
        // The bit count is drawn first, so short integers turn up as often as long ones; a uniform
        // draw below 2^max_bits would almost never give a short one.
        const unsigned long bits = 1 + below(max_bits);
        // mpz_urandomb may return zero, half the time when bits is 1, so the draw repeats until it
        // is nonzero. Callers rely on this: a zero has no mantissa in [0.5, 1). The choice of
        // generator is redrawn on each pass, while bits stays the same.
        do {
            if (below(2) != 0)
                mpz_rrandomb(tmp_, state_, bits);
            else
                mpz_urandomb(tmp_, state_, bits);
        } while (mpz_sgn(tmp_) == 0);
        if (below(2) != 0) mpz_neg(tmp_, tmp_);
        Z z;
        // The value is copied out, which leaves tmp_ free for the next call.
        fmpz_set_mpz(z.v, tmp_);
        return z;
    }

  private:
    gmp_randstate_t state_;
    mpz_t tmp_;
};

// An MPFR number at a fixed precision, set from an fmpz rounded to nearest.
struct Rounded {
    mpfr_t f;
    // mpfr_set_z is the one place where rounding happens: the step from fmpz to mpz is exact, and
    // the precision is fixed before the value is set. MPFR's exponent range is far wider than that
    // of the hardware types, so large integers stay finite here and overflow only when read out as
    // a float, double or long double.
    Rounded(const Z &z, mpfr_prec_t prec, mpfr_rnd_t rnd = MPFR_RNDN) {
        mpz_t m;
        mpz_init(m);
        fmpz_get_mpz(m, z.v);
        mpfr_init2(f, prec);
        mpfr_set_z(f, m, rnd);
        mpz_clear(m);
    }
    ~Rounded() { mpfr_clear(f); }
};

// ---------------------------------------------------------------- exact operations

TEST(BigintTest, InitSetZeroAndReuse) {
    bigint x;
    // Filled with junk so that bigint_init has to establish the zero by itself and cannot profit
    // from memory that happens to be clear.
    std::memset(&x, 0xA5, sizeof x);
    bigint_init(&x);
    EXPECT_EQ(bigint_is_zero(&x), 1);

    Z big = pow2(500, 12345);
    bigint_copy(&x, big.v);
    EXPECT_EQ(bigint_is_zero(&x), 0);
    bigint_set_zero(&x);
    EXPECT_EQ(bigint_is_zero(&x), 1);
    // A zeroed bigint is at once a valid operand and result.
    Z three = from_si(3);
    bigint_add(&x, &x, three.v);
    EXPECT_BIG_EQ(&x, three);
    bigint_copy(&x, big.v);
    // Freed while it holds a multi-limb value, then initialised again: the same storage can be
    // reused after a free as long as bigint_init comes first.
    bigint_free(&x);
    bigint_init(&x);
    EXPECT_EQ(bigint_is_zero(&x), 1);
    bigint_free(&x);

    // Zero-filled memory is a set of zeros.
    bigint zeros[3];
    std::memset(zeros, 0, sizeof zeros);
    for (bigint &z : zeros) EXPECT_EQ(bigint_is_zero(&z), 1);
}

TEST(BigintTest, CopyAcrossSmallAndLarge) {
    Z large = pow2(300, -1, -1), small = from_si(-17);
    // The destination starts with about 1000 bits, so the first copy replaces a multi-limb value
    // by one that FLINT keeps inside the word, and the second goes back the other way. The third
    // copies the number onto itself.
    Z dst = pow2(1000);
    bigint_copy(dst.v, small.v);
    EXPECT_BIG_EQ(dst.v, small);
    bigint_copy(dst.v, large.v);
    EXPECT_BIG_EQ(dst.v, large);
    bigint_copy(dst.v, dst.v);
    EXPECT_BIG_EQ(dst.v, large);
}

TEST(BigintTest, SetU64IsExactOverTheWholeWord) {
    // The values sit on the edges where a representation changes: 2^32 for half words, 2^62 - 1 as
    // the largest magnitude FLINT stores inline, and 2^63 and above, which would turn negative if
    // read as signed.
    const uint64_t values[] = {0,
                               1,
                               (uint64_t{1} << 31),
                               (uint64_t{1} << 32) - 1,
                               uint64_t{1} << 32,
                               (uint64_t{1} << 32) + 1,
                               (uint64_t{1} << 62) - 1,
                               uint64_t{1} << 62,
                               uint64_t{1} << 63,
                               UINT64_MAX - 1,
                               UINT64_MAX};
    Z x = pow2(400);  // previous value is replaced, not added to
    for (uint64_t v : values) {
        bigint_set_u64(x.v, v);
        EXPECT_EQ(x.str(), std::to_string(v));
    }
    RandomInts rng(11);
    for (int i = 0; i < 2000; ++i) {
        // Two 32-bit draws are joined, the first as the high half, to cover the full range of a
        // 64-bit word.
        const uint64_t v = (uint64_t{rng.below(1ul << 32)} << 32) | rng.below(1ul << 32);
        bigint_set_u64(x.v, v);
        ASSERT_EQ(x.str(), std::to_string(v));
    }
}

TEST(BigintTest, SubSignedGivesMagnitudeAndSign) {
    struct Row {
        Z a, b, magnitude;
        int sign;
    };
    // The result is split into |a - b| and a sign: 3 - 5 gives magnitude 2 and sign -1. A zero
    // difference has sign +1, never 0. The rows near 2^200 cancel down to 1, so a large operand
    // must shrink to a small result.
    const Row rows[] = {
        {from_si(4), from_si(4), from_si(0), +1},
        {from_si(0), from_si(0), from_si(0), +1},
        {from_si(3), from_si(5), from_si(2), -1},
        {from_si(5), from_si(3), from_si(2), +1},
        {from_si(-3), from_si(5), from_si(8), -1},
        {from_si(-5), from_si(-3), from_si(2), -1},
        {pow2(200), pow2(200, 1), from_si(1), -1},
        {pow2(200, 1), pow2(200), from_si(1), +1},
        {pow2(300), pow2(300), from_si(0), +1},
        {pow2(100, 0, -1), pow2(100), pow2(101), -1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.a.str() + " - " + row.b.str());
        // Starts at 2^64 so that a result left unwritten cannot pass for the expected magnitude.
        Z r = pow2(64);
        EXPECT_EQ(bigint_sub_signed(r.v, row.a.v, row.b.v), row.sign);
        EXPECT_BIG_EQ(r.v, row.magnitude);
        // The rows are const and the aliased calls overwrite an operand, so they work on copies.
        Z a = row.a, b = row.b;
        EXPECT_EQ(bigint_sub_signed(a.v, a.v, row.b.v), row.sign);  // r aliases a
        EXPECT_BIG_EQ(a.v, row.magnitude);
        EXPECT_EQ(bigint_sub_signed(b.v, row.a.v, b.v), row.sign);  // r aliases b
        EXPECT_BIG_EQ(b.v, row.magnitude);
    }
}

TEST(BigintTest, CmpReturnsOnlyMinusOneZeroOrOne) {
    struct Row {
        Z a, b;
        int expected;
    };
    // The INT_MIN row rules out comparing by a difference cut to int: -2^31 - (2^31 - 1) is -(2^32
    // - 1), whose low 32 bits read as +1, the wrong sign. The large rows check that the result is
    // still exactly 1 or -1 when the operands differ greatly in size.
    const Row rows[] = {
        {from_si(5), from_si(5), 0},
        {from_si(0), from_si(7), -1},
        {Z("10000000000000000000000000000000000000000"), from_si(1), +1},
        {from_si(1), Z("10000000000000000000000000000000000000000"), -1},
        {Z("-10000000000000000000000000000000000000000"), Z("10000000000000000000000000000000000000000"), -1},
        {pow2(100, 0, -1), pow2(100, 0, -1), 0},
        {pow2(62), pow2(62, -1), +1},  // around the small/large boundary of the word
        {pow2(62, 0, -1), pow2(62, -1, -1), -1},
        {pow2(2000), from_si(-1), +1},
        {from_si(INT_MIN), from_si(INT_MAX), -1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.a.str() + " vs " + row.b.str());
        EXPECT_EQ(bigint_cmp(row.a.v, row.b.v), row.expected);
        // Swapping the operands must flip the sign, and equal operands must give 0 both ways
        // round.
        EXPECT_EQ(bigint_cmp(row.b.v, row.a.v), -row.expected);
    }
}

TEST(BigintTest, BitLengthOfTheMagnitude) {
    struct Row {
        Z x;
        uint64_t bits;
    };
    // The sign does not count: -8 has magnitude 1000 in binary and so length 4. Lengths step up at
    // the power itself, 2^64 - 1 having 64 bits and -2^64 having 65, and zero has length 0.
    const Row rows[] = {
        {from_si(0), 0},        {from_si(1), 1},         {from_si(-1), 1},
        {from_si(-8), 4},       {from_si(255), 8},       {pow2(62, -1), 62},
        {pow2(62), 63},         {pow2(64, -1), 64},      {pow2(64, 0, -1), 65},
        {pow2(100000, -1), 100000},
    };
    for (const Row &row : rows) EXPECT_EQ(bigint_bit_length(row.x.v), row.bits) << row.x.str();
}

TEST(BigintTest, AddMulAndWordOperationsAllowAliasing) {
    Z a = pow2(130, 77, -1), b = Z("98765432109876543210987654321");
    Z sum, prod;
    // The references come from FLINT directly, before any of the aliased calls can change an
    // operand.
    fmpz_add(sum.v, a.v, b.v);
    fmpz_mul(prod.v, a.v, b.v);

    Z r;
    bigint_add(r.v, a.v, b.v);
    EXPECT_BIG_EQ(r.v, sum);
    Z x = a;
    bigint_add(x.v, x.v, b.v);
    EXPECT_BIG_EQ(x.v, sum);
    bigint_mul(r.v, a.v, b.v);
    EXPECT_BIG_EQ(r.v, prod);
    // Here the result aliases the second factor; the next case uses one number as both factors and
    // result, which squares it.
    x = b;
    bigint_mul(x.v, a.v, x.v);
    EXPECT_BIG_EQ(x.v, prod);
    x = a;
    bigint_mul(x.v, x.v, x.v);
    EXPECT_BIG_EQ(x.v, product(a, a));

    bigint_ws ws;
    bigint_ws_init(&ws);
    for (bigint &slot : ws.slot) EXPECT_EQ(bigint_is_zero(&slot), 1);
    bigint_ws_reserve(&ws, 1000);
    bigint_mul_ws(r.v, a.v, b.v, &ws);
    EXPECT_BIG_EQ(r.v, prod);
    for (bigint &slot : ws.slot) bigint_copy(&slot, prod.v);
    bigint_ws_free(&ws);  // the slots held large values: leak checkers see the release

    // Reserving space in a number already in use must keep its value.
    bigint_reserve(r.v, 1000);
    EXPECT_BIG_EQ(r.v, prod);
    // The answer is 4 for each of these arguments, from 0 to 20020; it does not grow with n.
    for (int n : {0, 1, 10, 20020}) EXPECT_EQ(bigint_words_for_factorial(n), 4);
}

TEST(BigintTest, WordMultiplyAndExactDivideUseAllSixtyFourBits) {
    const uint64_t words[] = {1, 3, uint64_t{1} << 32, uint64_t{1} << 63, UINT64_MAX,
                              UINT64_MAX - 58};
    const Z values[] = {from_si(0), from_si(1), from_si(-3), pow2(62, -1), Z("-1000000000000000000000000000007")};
    for (const Z &a : values) {
        for (uint64_t m : words) {
            SCOPED_TRACE(a.str() + " * " + std::to_string(m));
            // Built from the decimal string because from_si takes a signed long, which cannot hold
            // 2^63 or UINT64_MAX.
            Z word(std::to_string(m).c_str());
            const Z expected = product(a, word);
            Z r;
            bigint_mul_u64(r.v, a.v, m);
            EXPECT_BIG_EQ(r.v, expected);
            // r is an exact multiple of m, so the general and the exact division must both return
            // a. The words are all nonzero, as a divisor has to be.
            Z back;
            bigint_div_u64(back.v, r.v, m);
            EXPECT_BIG_EQ(back.v, a);
            bigint_div_u64_exact(back.v, r.v, m);
            EXPECT_BIG_EQ(back.v, a);
            // r already holds a * m, so this makes it a * m^2; one general and one exact division
            // in place then lead back to a.
            bigint_mul_u64(r.v, r.v, m);  // in place
            bigint_div_u64(r.v, r.v, m);
            bigint_div_u64_exact(r.v, r.v, m);
            EXPECT_BIG_EQ(r.v, a);
        }
    }
}

TEST(BigintTest, MulPrimePowMultipliesByPositivePowersOnly) {
    struct Row {
        Z x;
        uint64_t p;
        int e;
        Z expected;
    };
    // An exponent of zero or below leaves x as it is: 7 with 3^-2 stays 7 and is not divided.
    // Positive ones multiply, 7 * 2^10 = 7168 and 5 * 3^5 = 1215. The rows with 2^64, 3^100 and
    // 20011^9 have powers that do not fit in one word.
    const Row rows[] = {
        {from_si(7), 3, 0, from_si(7)},
        {from_si(7), 3, -2, from_si(7)},
        {from_si(7), 2, -1, from_si(7)},
        {from_si(7), 2, 10, from_si(7168)},
        {from_si(-7), 2, 10, from_si(-7168)},
        {from_si(5), 3, 5, from_si(1215)},
        {from_si(1), 2, 64, pow2(64)},
        {from_si(-3), 2, 200, product(from_si(-3), pow2(200))},
        {from_si(0), 5, 3, from_si(0)},
        {from_si(11), 20011, 9, product(from_si(11), prime_power(20011, 9))},
        {pow2(70, 1), 3, 100, product(pow2(70, 1), prime_power(3, 100))},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.x.str() + " * " + std::to_string(row.p) + "^" + std::to_string(row.e));
        Z x = row.x;
        bigint_mul_prime_pow(x.v, row.p, row.e);
        EXPECT_BIG_EQ(x.v, row.expected);
        Z y = row.x;
        bigint_ws ws;
        bigint_ws_init(&ws);
        bigint_mul_prime_pow_ws(y.v, row.p, row.e, &ws);
        // The workspace is released before the comparison, so the result must not depend on its
        // slots.
        bigint_ws_free(&ws);
        EXPECT_BIG_EQ(y.v, row.expected);
    }
}

TEST(BigintTest, DivPrimePowTruncatesForTwoAndDividesExactlyOtherwise) {
    struct Row {
        Z x;
        uint64_t p;
        int e;
        Z expected;
    };
    // For p = 2 the quotient is cut toward zero, not rounded down: -3 / 2 gives -1 where an
    // arithmetic shift would give -2, and -1 / 2^5 gives 0 instead of -1. For the odd primes each
    // x is a multiple of the power, which exact division requires. Exponents of zero or below
    // again change nothing.
    const Row rows[] = {
        {from_si(-3), 2, 1, from_si(-1)},
        {from_si(3), 2, 1, from_si(1)},
        {from_si(-1), 2, 5, from_si(0)},
        {from_si(-3072), 2, 10, from_si(-3)},
        {pow2(100, 1), 2, 100, from_si(1)},
        {pow2(100, 1, -1), 2, 100, from_si(-1)},
        {pow2(100, -1, -1), 2, 99, from_si(-1)},
        {pow2(100, 0, -1), 2, 101, from_si(0)},
        {from_si(1215), 3, 5, from_si(5)},
        {from_si(-1215), 3, 5, from_si(-5)},
        {from_si(1215), 3, 0, from_si(1215)},
        {from_si(1215), 3, -1, from_si(1215)},
        {from_si(-9), 2, 0, from_si(-9)},
        {product(from_si(7), prime_power(20011, 4)), 20011, 4, from_si(7)},
        {product(pow2(90, 0, -1), prime_power(19997, 30)), 19997, 30, pow2(90, 0, -1)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.x.str() + " / " + std::to_string(row.p) + "^" + std::to_string(row.e));
        Z x = row.x;
        bigint_div_prime_pow(x.v, row.p, row.e);
        EXPECT_BIG_EQ(x.v, row.expected);
    }
}

// Storage of big integers belongs to FLINT, GMP and MPFR: with the countdown at
// zero, none of these operations may reach the library's allocators.
void big_work_with_countdown_at_zero() {
    xalloc_set_test_failure_countdown(0);
    bigint x, y;
    bigint_init(&x);
    bigint_init(&y);
    bigint_set_u64(&x, UINT64_MAX);
    bigint_mul_prime_pow(&x, 3, 5000);
    bigint_mul_prime_pow(&x, 2, 5000);
    bigint_mul(&y, &x, &x);
    bigint_add(&y, &y, &x);
    bigint_sub_signed(&y, &x, &y);
    bigint_mul_u64(&y, &y, UINT64_MAX);
    bigint_div_u64(&y, &y, UINT64_MAX);
    bigint_div_prime_pow(&x, 3, 5000);
    bigint_div_prime_pow(&x, 2, 100);
    int e;
    // The volatile sink keeps the conversions from being dropped as unused. Their values do not
    // matter, and several overflow to infinity.
    volatile double sink = bigint_to_double(&x) + bigint_to_float(&x) +
                           static_cast<double>(bigint_to_long_double(&y)) + bigint_frexp(&y, &e) +
                           bigint_frexpf(&y, &e) + static_cast<double>(bigint_frexpl(&y, &e));
    (void)sink;
    mpfr_t r;
    mpfr_init2(r, 300);
    bigint_to_mpfr(r, &y, MPFR_RNDN);
    mpfr_clear(r);
    bigint_free(&x);
    bigint_free(&y);
    // Status 0 is reported only if control gets this far, which makes the exit itself the result
    // of the test.
    std::exit(0);
}

TEST(BigintTest, BigIntegerStorageBypassesTheCountdown) {
    // The pattern ^$ also requires that the child writes nothing to stderr.
    EXPECT_EXIT(big_work_with_countdown_at_zero(), testing::ExitedWithCode(0), "^$");
}

// ---------------------------------------------------------------- conversions

TEST(BigintTest, ToFloatingRoundsOnceTiesToEven) {
    struct Row {
        Z x;
        double as_double;
        float as_float;
        long double as_long_double;
    };
    const double inf = HUGE_VAL;
    // Each value is rounded separately for each type. 2^24 + 1 is half-way between floats and goes
    // to the even 2^24, while 2^24 + 3 goes up to 2^24 + 4. For double, 2^54 + 2 falls to 2^54 and
    // 2^54 + 6 rises to 2^54 + 8. The long double column assumes a 64-bit significand, so 2^64 - 1
    // is exact there and 2^64 + 3 becomes 2^64 + 4.
    const Row rows[] = {
        {from_si(0), 0.0, 0.0f, 0.0L},
        {from_si(1), 1.0, 1.0f, 1.0L},
        {from_si(-6), -6.0, -6.0f, -6.0L},
        {pow2(24, 1), 0x1p24 + 1, 0x1p24f, 0x1p24L + 1},
        {pow2(24, 3), 0x1p24 + 3, 0x1p24f + 4, 0x1p24L + 3},
        {pow2(53, 1), 0x1p53, 0x1p53f, 0x1p53L + 1},
        {pow2(53, 3), 0x1p53 + 4, 0x1p53f, 0x1p53L + 3},
        {pow2(54, 2), 0x1p54, 0x1p54f, 0x1p54L + 2},
        {pow2(54, 6), 0x1p54 + 8, 0x1p54f, 0x1p54L + 6},
        {pow2(53, 1, -1), -0x1p53, -0x1p53f, -0x1p53L - 1},
        {pow2(64, -1), 0x1p64, 0x1p64f, 0x1p64L - 1},
        {pow2(64, 1), 0x1p64, 0x1p64f, 0x1p64L},
        {pow2(64, 3), 0x1p64, 0x1p64f, 0x1p64L + 4},
        {pow2(128, 0), 0x1p128, static_cast<float>(inf), 0x1p128L},
        {pow2(128, 0, -1), -0x1p128, -static_cast<float>(inf), -0x1p128L},
        {product(from_si((1 << 24) - 1), pow2(104)), 0x1.fffffep127, FLT_MAX, 0x1.fffffep127L},
        // The half-way point above the largest finite value rounds to even, that is up.
        {product(from_si((1 << 25) - 1), pow2(103)), 0x1.ffffffp127, static_cast<float>(inf),
         0x1.ffffffp127L},
        {pow2(1024), inf, static_cast<float>(inf), 0x1p1024L},
        {product(from_si((int64_t{1} << 53) - 1), pow2(971)), DBL_MAX, static_cast<float>(inf),
         static_cast<long double>(DBL_MAX)},
        {product(from_si((int64_t{1} << 54) - 1), pow2(970)), inf, static_cast<float>(inf),
         0x1.fffffffffffff8p1023L},
        {pow2(16384), inf, static_cast<float>(inf), static_cast<long double>(inf)},
        {pow2(16384, 0, -1), -inf, -static_cast<float>(inf), -static_cast<long double>(inf)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.x.str().substr(0, 60));
        EXPECT_TRUE(same_bits(bigint_to_double(row.x.v), row.as_double))
            << bigint_to_double(row.x.v) << " vs " << row.as_double;
        EXPECT_TRUE(same_bits(bigint_to_float(row.x.v), row.as_float))
            << bigint_to_float(row.x.v) << " vs " << row.as_float;
        EXPECT_TRUE(same_bits(bigint_to_long_double(row.x.v), row.as_long_double))
            << bigint_to_long_double(row.x.v) << " vs " << row.as_long_double;
    }
}

TEST(BigintTest, ToFloatingAgreesWithMpfrOnRandomIntegers) {
    RandomInts rng(20240601);
    for (int i = 0; i < 4000; ++i) {
        // Mostly within the double range, some beyond it and beyond the float range.
        const Z x = rng.next(i % 10 == 0 ? 17000 : 1100);
        SCOPED_TRACE(x.str().substr(0, 80));
        // Each precision is rounded from the integer itself, since going through 64 bits first
        // could round twice. For 2^64 + 2^11 + 1, rounding to 64 bits gives 2^64 + 2^11, a tie
        // that then falls to 2^64 at 53 bits, while the direct result is 2^64 + 2^12.
        Rounded r24(x, 24), r53(x, 53), r64(x, 64);
        ASSERT_TRUE(same_bits(bigint_to_float(x.v), mpfr_get_flt(r24.f, MPFR_RNDN)));
        ASSERT_TRUE(same_bits(bigint_to_double(x.v), mpfr_get_d(r53.f, MPFR_RNDN)));
        ASSERT_TRUE(same_bits(bigint_to_long_double(x.v), mpfr_get_ld(r64.f, MPFR_RNDN)));
    }
}

TEST(BigintTest, FrexpFamilyTable) {
    struct Row {
        Z x;
        float mf;
        int ef;
        double md;
        int ed;
        long double ml;
        int el;
    };
    // Mantissa and exponent are those after rounding, so one integer can have different exponents
    // by type. 2^25 - 1 needs 25 bits: as a float it rounds up to 2^25, that is 0.5 * 2^26, while
    // double keeps it just below 1 with exponent 25. Zero gives mantissa 0 and exponent 0.
    const Row rows[] = {
        {from_si(0), 0.0f, 0, 0.0, 0, 0.0L, 0},
        {from_si(1), 0.5f, 1, 0.5, 1, 0.5L, 1},
        {from_si(-6), -0.75f, 3, -0.75, 3, -0.75L, 3},
        // Rounding to 24 bits carries into the next power of two.
        {pow2(24, 1), 0.5f, 25, 0.5000000298023224, 25, 0.5L + 0x1p-25L, 25},
        {pow2(25, -1), 0.5f, 26, 1.0 - 0x1p-25, 25, 1.0L - 0x1p-25L, 25},
        {pow2(24, -1), 1.0f - 0x1p-24f, 24, 1.0 - 0x1p-24, 24, 1.0L - 0x1p-24L, 24},
        {pow2(53, 1), 0.5f, 54, 0.5, 54, 0.5L + 0x1p-54L, 54},
        {pow2(64, 1), 0.5f, 65, 0.5, 65, 0.5L, 65},
        {pow2(64, -1), 0.5f, 65, 0.5, 65, 1.0L - 0x1p-64L, 64},
        // Far outside every floating range: the exponent carries the size.
        {pow2(2000, 0, -1), -0.5f, 2001, -0.5, 2001, -0.5L, 2001},
        {product(from_si(3), pow2(70000)), 0.75f, 70002, 0.75, 70002, 0.75L, 70002},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.x.str().substr(0, 60));
        // No row expects -99, so an exponent that is never written shows up, also for zero. It is
        // reset before each call so that one result cannot stand in for the next.
        int e = -99;
        EXPECT_TRUE(same_bits(bigint_frexpf(row.x.v, &e), row.mf));
        EXPECT_EQ(e, row.ef);
        e = -99;
        EXPECT_TRUE(same_bits(bigint_frexp(row.x.v, &e), row.md));
        EXPECT_EQ(e, row.ed);
        e = -99;
        EXPECT_TRUE(same_bits(bigint_frexpl(row.x.v, &e), row.ml));
        EXPECT_EQ(e, row.el);
    }
}

TEST(BigintTest, FrexpFamilyAgreesWithMpfrOnRandomIntegers) {
    RandomInts rng(777);
    for (int i = 0; i < 4000; ++i) {
        const Z x = rng.next(i % 10 == 0 ? 60000 : 300);
        SCOPED_TRACE(x.str().substr(0, 80));
        Rounded r24(x, 24), r53(x, 53), r64(x, 64);
        long e_ref;
        int e;
        // The mantissa of the 24-bit value is read as a double, and narrowing it to float loses
        // nothing; the assertion below on mf confirms that for each value.
        const double mf = mpfr_get_d_2exp(&e_ref, r24.f, MPFR_RNDN);
        ASSERT_TRUE(same_bits(bigint_frexpf(x.v, &e), static_cast<float>(mf)));
        ASSERT_EQ(e, e_ref);
        ASSERT_EQ(static_cast<double>(static_cast<float>(mf)), mf);
        const double md = mpfr_get_d_2exp(&e_ref, r53.f, MPFR_RNDN);
        ASSERT_TRUE(same_bits(bigint_frexp(x.v, &e), md));
        ASSERT_EQ(e, e_ref);
        const long double ml = mpfr_get_ld_2exp(&e_ref, r64.f, MPFR_RNDN);
        const long double got = bigint_frexpl(x.v, &e);
        ASSERT_TRUE(same_bits(got, ml));
        ASSERT_EQ(e, e_ref);
        // The generator never returns zero, so the lower bound holds throughout. The strict upper
        // bound catches a mantissa rounded up to 1.0 that was not renormalised to 0.5 with the
        // exponent raised by one.
        ASSERT_GE(std::fabs(got), 0.5L);
        ASSERT_LT(std::fabs(got), 1.0L);
    }
}

TEST(BigintTest, ToMpfrRoundsAtTheCallersPrecisionAndMode) {
    // At 300 bits the integers of up to 200 bits are exact, while the low precisions force
    // rounding. The modes then part by sign: -5 at 2 bits lies between -4 and -6, and becomes -4
    // under RNDZ and RNDU, -6 under RNDD and RNDA, and -4 under RNDN as the even neighbour.
    const mpfr_prec_t precisions[] = {2, 24, 53, 64, 113, 300};
    const mpfr_rnd_t modes[] = {MPFR_RNDN, MPFR_RNDZ, MPFR_RNDU, MPFR_RNDD, MPFR_RNDA};
    RandomInts rng(4242);
    mpfr_t got, expected;
    mpfr_init2(got, 2);
    mpfr_init2(expected, 2);
    for (int i = 0; i < 600; ++i) {
        // The first pass is kept for zero, which the generator cannot produce.
        const Z x = i == 0 ? from_si(0) : rng.next(i % 7 == 0 ? 3000 : 200);
        const std::string decimal = x.str();
        for (mpfr_prec_t prec : precisions) {
            for (mpfr_rnd_t rnd : modes) {
                // mpfr_set_prec discards the old value, so both numbers must be set again after
                // it.
                mpfr_set_prec(got, prec);
                mpfr_set_prec(expected, prec);
                // A negative start value makes a leftover number or a leftover sign visible, the
                // latter above all when x is zero.
                mpfr_set_si(got, -12345, MPFR_RNDN);
                // Reference through the decimal string, another correctly rounded path.
                mpfr_set_str(expected, decimal.c_str(), 10, rnd);
                bigint_to_mpfr(got, x.v, rnd);
                ASSERT_EQ(mpfr_get_prec(got), prec);
                ASSERT_TRUE(mpfr_equal_p(got, expected))
                    << decimal.substr(0, 60) << " prec " << prec << " mode "
                    << mpfr_print_rnd_mode(rnd);
                // mpfr_equal_p treats +0 and -0 as equal, so the sign bit is compared on its own;
                // the reference for zero is +0.
                ASSERT_EQ(mpfr_signbit(got), mpfr_signbit(expected));
            }
        }
    }
    mpfr_clear(got);
    mpfr_clear(expected);
}

}  // namespace
