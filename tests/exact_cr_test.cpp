// Correctly rounded conversions of exact records, each result decided
// independently by exact integer comparisons of squares (support/
// correct_rounding.hpp): records built by hand on and next to the rounding
// boundaries of every format, at the ends of the exponent ranges, and random
// ones, in float, double, long double and MPFR in five modes at several
// precisions.
#include <ondrel.h>

#include <gtest/gtest.h>

#include "support/bits.hpp"
#include "support/correct_rounding.hpp"
#include "support/exact.hpp"
#include "support/mpfr.hpp"

#include <fpu_control.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace support;

const mpfr_rnd_t kModes[] = {MPFR_RNDN, MPFR_RNDZ, MPFR_RNDU, MPFR_RNDD, MPFR_RNDA, MPFR_RNDF};
const mpfr_prec_t kPrecisions[] = {1, 2, 3, 11, 24, 53, 64, 65, 113, 200, 228, 256, 257, 291, 600};

// Every correctly rounded conversion of e, each checked on its own.
void expect_correctly_rounded(const ondrel_exact &e, const std::string &what) {
    const Root v(e);
    EXPECT_EQ(nearest_failure(v, ondrel_exact_to_float_cr(&e)), "") << what << " float";
    EXPECT_EQ(nearest_failure(v, ondrel_exact_to_double_cr(&e)), "") << what << " double";
    EXPECT_EQ(nearest_failure(v, ondrel_exact_to_long_double_cr(&e)), "") << what << " long double";
    for (mpfr_prec_t prec : kPrecisions)
        for (mpfr_rnd_t rnd : kModes) {
            Mpfr r(prec);
            const int t = ondrel_exact_to_mpfr_cr(r.v, &e, rnd);
            EXPECT_EQ(mpfr_failure(v, r.v, t, rnd), "")
                << what << " prec " << prec << " " << mpfr_print_rnd_mode(rnd);
        }
}

// 2^a + b, b small.
void power_plus(fmpz *x, unsigned a, long b) {
    fmpz_one(x);
    fmpz_mul_2exp(x, x, a);
    if (b >= 0)
        fmpz_add_ui(x, x, static_cast<ulong>(b));
    else
        fmpz_sub_ui(x, x, static_cast<ulong>(-b));
}

// ---------------------------------------------------------------- known values

TEST(ExactCrTest, OneOverRootSixIsTheNearestDouble) {
    // 1/sqrt(6) lies 0.016 ulp below 0.408248290463863: libm's 1.0 / sqrt(6.0)
    // is the double above it.
    Record r;
    r.set(1, 1, 1, 1, 6);
    EXPECT_EQ(ondrel_exact_to_double_cr(&r.e), 0.408248290463863);
    EXPECT_EQ(ondrel_exact_to_double_cr(&r.e), std::nextafter(1.0 / std::sqrt(6.0), 0.0));
    expect_correctly_rounded(r.e, "1/sqrt(6)");
}

TEST(ExactCrTest, SmallRecords) {
    struct Row {
        long sum, num, den, root_num, root_den;
        int sum_sign, phase;
    };
    const Row rows[] = {
        {1, 1, 1, 2, 1, 1, 1},    {1, 1, 1, 1, 2, 1, 1},   {1, 1, 3, 1, 1, 1, 1},
        {1, 1, 2, 1, 1, -1, 1},   {3, 1, 1, 1, 1, 1, -1},  {1, 1, 1, 1, 3, -1, -1},
        {5, 7, 11, 13, 17, 1, 1}, {6, 1, 1, 4, 9, 1, 1},   {1, 1, 1, 1, 1, 1, 1},
        {12, 5, 7, 3, 8, -1, 1},  {99, 1, 70, 1, 2, 1, 1}, {1, 1, 1, 1000001, 1000000, 1, -1},
    };
    for (const Row &w : rows) {
        Record r;
        r.set(w.sum, w.num, w.den, w.root_num, w.root_den, w.sum_sign, w.phase);
        expect_correctly_rounded(r.e, std::to_string(w.sum) + " " + std::to_string(w.num) + "/" +
                                          std::to_string(w.den) + " sqrt(" +
                                          std::to_string(w.root_num) + "/" +
                                          std::to_string(w.root_den) + ")");
    }
}

TEST(ExactCrTest, ZerosArePositiveWithTernaryZero) {
    Record marked, cancelled;
    marked.set(3, 1, 1, 2, 1, -1, 1);
    marked.e.is_zero = 1;
    cancelled.set(0, 5, 3, 2, 7, -1, 1);
    for (const ondrel_exact *e : {&marked.e, &cancelled.e}) {
        EXPECT_TRUE(is_positive_zero(ondrel_exact_to_float_cr(e)));
        EXPECT_TRUE(is_positive_zero(ondrel_exact_to_double_cr(e)));
        EXPECT_TRUE(is_positive_zero(ondrel_exact_to_long_double_cr(e)));
        for (mpfr_rnd_t rnd : kModes) {
            Mpfr r(70);
            mpfr_set_si(r.v, -7, MPFR_RNDN);
            EXPECT_EQ(ondrel_exact_to_mpfr_cr(r.v, e, rnd), 0);
            EXPECT_TRUE(mpfr_zero_p(r.v) && !mpfr_signbit(r.v)) << mpfr_print_rnd_mode(rnd);
        }
    }
    marked.e.is_zero = 0;
}

// Records no evaluator makes: a zero denominator gives NaN, a zero numerator +0,
// in every conversion, without stopping.
TEST(ExactCrTest, ZeroPartsGiveNaNOrZero) {
    struct Row {
        long num, den, root_num, root_den;
        bool nan;
    };
    const Row rows[] = {{1, 0, 1, 1, true}, {1, 1, 1, 0, true}, {0, 0, 1, 1, true},
                        {0, 1, 1, 1, false}, {1, 1, 0, 1, false}};
    for (const Row &w : rows) {
        Record r;
        r.set(3, w.num, w.den, w.root_num, w.root_den, -1);
        const std::string what = std::to_string(w.num) + " " + std::to_string(w.den) + " " +
                                 std::to_string(w.root_num) + " " + std::to_string(w.root_den);
        const long double got[] = {ondrel_exact_to_float_cr(&r.e), ondrel_exact_to_double_cr(&r.e),
                                   ondrel_exact_to_long_double_cr(&r.e)};
        for (long double x : got)
            EXPECT_TRUE(w.nan ? std::isnan(x) : is_positive_zero(x)) << what;
        // 256 bits: within the precisions the Newton path takes first.
        for (mpfr_prec_t prec : {80, 256})
            for (mpfr_rnd_t rnd : kModes) {
                Mpfr m(prec);
                EXPECT_EQ(ondrel_exact_to_mpfr_cr(m.v, &r.e, rnd), 0) << what << " " << prec;
                EXPECT_TRUE(w.nan ? mpfr_nan_p(m.v) : mpfr_zero_p(m.v) && !mpfr_signbit(m.v))
                    << what << " " << prec;
            }
    }
}

// ---------------------------------------------------------------- boundaries

// At p significant bits: the midpoint 1 + 2^-p (a tie), the odd-side tie 1 + 3 2^-p,
// and the irrational square roots just above and below the midpoint, for the
// precisions of the three formats and of MPFR.
TEST(ExactCrTest, MidpointsAndTheirNeighbours) {
    for (unsigned p : {24u, 53u, 64u, 113u, 200u, 228u, 256u, 291u}) {
        for (long odd : {1L, 3L}) {
            Record r;
            r.set(1, 1, 1, 1, 1);
            power_plus(&r.e.sum, p, odd);  // (2^p + odd) / 2^p
            power_plus(&r.e.den, p, 0);
            expect_correctly_rounded(r.e, "tie " + std::to_string(p) + " +" + std::to_string(odd));
        }
        for (long side : {1L, -1L})
            for (bool padded : {false, true}) {
                // sqrt(((2^p + 1)^2 + side) / 2^(2p)): a hair above or below the
                // midpoint; padded, the same value with num = den = 3^400, whose
                // limbs no fast evaluation keeps in full.
                Record r;
                r.set(1, 1, 1, 1, 1, side > 0 ? 1 : -1);
                power_plus(&r.e.root_num, p, 1);
                fmpz_mul(&r.e.root_num, &r.e.root_num, &r.e.root_num);
                fmpz_add_si(&r.e.root_num, &r.e.root_num, side);
                power_plus(&r.e.root_den, 2 * p, 0);
                if (padded) {
                    fmpz_set_ui(&r.e.num, 3);
                    fmpz_pow_ui(&r.e.num, &r.e.num, 400);
                    fmpz_set(&r.e.den, &r.e.num);
                }
                expect_correctly_rounded(r.e, "near tie " + std::to_string(p) + " " +
                                                  std::to_string(side) + (padded ? " padded" : ""));
            }
    }
}

// A quarter and three quarters of a unit below 1 = 2^0 at p bits, so that rounding up
// carries into a new leading bit: sqrt(1 - f 2^(1 - p)) lies about f 2^-p below 1
// (f = 1/4, 3/4); both signs, and padded with num = den = 3^400.
TEST(ExactCrTest, JustBelowAPowerOfTwo) {
    for (unsigned p : {24u, 53u, 64u, 113u, 228u, 256u, 257u, 291u})
        for (long quarters : {1L, 3L})
            for (bool padded : {false, true}) {
                Record r;
                r.set(1, 1, 1, 1, 1, padded ? -1 : 1);
                power_plus(&r.e.root_den, 2 * p + 8, 0);
                fmpz_mul_2exp(&r.e.root_num, &r.e.root_num, p + 7);  // f 2^(p + 9)
                fmpz_mul_si(&r.e.root_num, &r.e.root_num, -quarters);
                fmpz_add(&r.e.root_num, &r.e.root_num, &r.e.root_den);
                if (padded) {
                    fmpz_set_ui(&r.e.num, 3);
                    fmpz_pow_ui(&r.e.num, &r.e.num, 400);
                    fmpz_set(&r.e.den, &r.e.num);
                }
                expect_correctly_rounded(r.e, "below 1 at " + std::to_string(p) + ", " +
                                                  std::to_string(quarters) + "/4" +
                                                  (padded ? " padded" : ""));
            }
}

TEST(ExactCrTest, NearestDoublesAtMidpoints) {
    // The results themselves, for the double ties above: ties to even.
    Record r;
    r.set(1, 1, 1, 1, 1);
    power_plus(&r.e.sum, 53, 1);
    power_plus(&r.e.den, 53, 0);
    EXPECT_EQ(ondrel_exact_to_double_cr(&r.e), 1.0);
    power_plus(&r.e.sum, 53, 3);
    EXPECT_EQ(ondrel_exact_to_double_cr(&r.e), 1.0 + 0x1p-51);
    fmpz_one(&r.e.sum);
    fmpz_one(&r.e.den);
    power_plus(&r.e.root_num, 53, 1);
    fmpz_mul(&r.e.root_num, &r.e.root_num, &r.e.root_num);
    fmpz_add_ui(&r.e.root_num, &r.e.root_num, 1);
    power_plus(&r.e.root_den, 106, 0);
    EXPECT_EQ(ondrel_exact_to_double_cr(&r.e), 1.0 + 0x1p-52);
    fmpz_sub_ui(&r.e.root_num, &r.e.root_num, 2);
    EXPECT_EQ(ondrel_exact_to_double_cr(&r.e), 1.0);
}

// Dyadic values m 2^-k with m two bits longer than the precision: the results lie on
// the quarters of a unit (exact ties among them), for shifts of both parities, with
// a common odd factor in num and den so that the division has a remainder to test.
TEST(ExactCrTest, DyadicValuesOnTheQuartersOfAUnit) {
    std::mt19937_64 rng(4);
    for (unsigned p : {2u, 3u, 23u, 24u, 52u, 53u, 63u, 64u, 65u, 113u, 255u, 256u, 257u})
        for (unsigned low = 0; low < 4; ++low)
            for (unsigned k = p; k < p + 4; ++k)
                for (long factor : {1L, 3L}) {
                    Record r;
                    r.set(1, factor, factor, 1, 1, low & 1 ? -1 : 1);
                    fmpz_zero(&r.e.sum);
                    fmpz_setbit(&r.e.sum, p + 1);
                    for (unsigned b = 2; b < p + 1; ++b)
                        if (rng() & 1) fmpz_setbit(&r.e.sum, b);
                    fmpz_add_ui(&r.e.sum, &r.e.sum, low);
                    power_plus(&r.e.den, k, 0);
                    fmpz_mul_ui(&r.e.den, &r.e.den, static_cast<ulong>(factor));
                    expect_correctly_rounded(r.e, "p " + std::to_string(p) + " low " +
                                                      std::to_string(low) + " k " +
                                                      std::to_string(k));
                }
}

// Half the smallest subnormal (a tie to zero), 1.5 of it (a tie to 2), just above
// the half, and the same near the smallest normal; in each format.
TEST(ExactCrTest, SubnormalBoundary) {
    struct Row {
        unsigned den_exp;  // the value's scale 2^-den_exp
        long sum;
        long root_num, root_den;
        float f;
        double d;
    };
    const Row rows[] = {
        {1075, 1, 1, 1, 0.0f, 0.0},
        {1075, 3, 1, 1, 0.0f, 0x1p-1073},
        {1075, 1, 10001, 10000, 0.0f, 0x1p-1074},
        {1075, 1, 9999, 10000, 0.0f, 0.0},
        {1074, 5, 1, 1, 0.0f, 0x1p-1072 + 0x1p-1074},
        {1023, 1, 4503599627370495, 4503599627370496, 0.0f, 0x1p-1023},
        {150, 1, 1, 1, 0.0f, 0x1p-150},
        {150, 3, 1, 1, 0x1p-148f, 3 * 0x1p-150},
        {150, 1, 10001, 10000, 0x1p-149f, 0x1.000346d6ff116p-150},
    };
    for (const Row &w : rows)
        for (int sign : {1, -1}) {
            Record r;
            r.set(w.sum, 1, 1, w.root_num, w.root_den, sign);
            power_plus(&r.e.den, w.den_exp, 0);
            const std::string what = "2^-" + std::to_string(w.den_exp) + " * " +
                                     std::to_string(sign * w.sum) + " sqrt(" +
                                     std::to_string(w.root_num) + "/" +
                                     std::to_string(w.root_den) + ")";
            expect_correctly_rounded(r.e, what);
            EXPECT_TRUE(same_bits(ondrel_exact_to_float_cr(&r.e), sign * w.f)) << what;
            EXPECT_TRUE(same_bits(ondrel_exact_to_double_cr(&r.e), sign * w.d)) << what;
        }
}

TEST(ExactCrTest, OverflowThresholds) {
    // max + ulp / 2 is a tie that goes to infinity; one below it is max.
    const double max = std::numeric_limits<double>::max();
    Record r;
    r.set(1, 1, 1, 1, 1, -1);
    power_plus(&r.e.sum, 1024, 0);
    fmpz_t half_ulp;
    fmpz_init(half_ulp);
    power_plus(half_ulp, 970, 0);
    fmpz_sub(&r.e.sum, &r.e.sum, half_ulp);
    EXPECT_EQ(ondrel_exact_to_double_cr(&r.e), -std::numeric_limits<double>::infinity());
    expect_correctly_rounded(r.e, "max + ulp/2");
    fmpz_sub_ui(&r.e.sum, &r.e.sum, 1);
    EXPECT_EQ(ondrel_exact_to_double_cr(&r.e), -max);
    expect_correctly_rounded(r.e, "max + ulp/2 - 1");
    fmpz_clear(half_ulp);
    // Beyond every format's range through the square root's part.
    Record big;
    big.set(1, 1, 1, 1, 1);
    power_plus(&big.e.root_num, 2 * 16385, 0);
    EXPECT_EQ(ondrel_exact_to_long_double_cr(&big.e), std::numeric_limits<long double>::infinity());
    expect_correctly_rounded(big.e, "2^16385");
}

// A record holding a format's own number gives that number, with ternary 0.
TEST(ExactCrTest, RepresentableValuesComeBackExactly) {
    std::mt19937_64 rng(12);
    for (int i = 0; i < 200; ++i) {
        const uint64_t m = (rng() >> 11) | 1;  // 53 bits at most
        const unsigned shift = static_cast<unsigned>(rng() % 200);
        Record r;
        r.set(1, 1, 1, 1, 1, i % 2 ? -1 : 1);
        fmpz_set_ui(&r.e.sum, m);
        power_plus(&r.e.den, shift, 0);
        const double want = (i % 2 ? -1 : 1) * std::ldexp(static_cast<double>(m), -int(shift));
        EXPECT_EQ(ondrel_exact_to_double_cr(&r.e), want);
        Mpfr x(53);
        EXPECT_EQ(ondrel_exact_to_mpfr_cr(x.v, &r.e, MPFR_RNDZ), 0);
        EXPECT_EQ(mpfr_get_d(x.v, MPFR_RNDN), want);
    }
}

// ---------------------------------------------------------------- random records

// Integers of random sizes with long runs of equal bits, so that many values
// fall close to boundaries.
void random_integer(fmpz *x, std::mt19937_64 &rng, int max_bits) {
    const int bits = 1 + static_cast<int>(rng() % max_bits);
    fmpz_zero(x);
    fmpz_setbit(x, bits - 1);
    const int shape = static_cast<int>(rng() % 3);
    for (int b = 0; b < bits - 1; ++b)
        if (shape == 0 ? (rng() & 1) : shape == 1 ? (b < 3 && (rng() & 1)) : b >= bits - 20)
            fmpz_setbit(x, b);
}

TEST(ExactCrTest, RandomRecords) {
    std::mt19937_64 rng(20021);
    for (int i = 0; i < 400; ++i) {
        Record r;
        for (fmpz *f : {&r.e.sum, &r.e.num, &r.e.den, &r.e.root_num, &r.e.root_den})
            random_integer(f, rng, i < 300 ? 64 : 700);
        r.e.sum_sign = rng() & 1 ? 1 : -1;
        r.e.phase = rng() & 1 ? 1 : -1;
        expect_correctly_rounded(r.e, "random " + std::to_string(i));
        // The decision itself rejects both neighbours of the result.
        const Root v(r.e);
        const double d = ondrel_exact_to_double_cr(&r.e);
        if (d != 0 && std::isfinite(d)) {
            EXPECT_NE(nearest_failure(v, std::nextafter(d, 0.0)), "") << i;
            EXPECT_NE(nearest_failure(v, std::nextafter(d, 2 * d)), "") << i;
        }
    }
}

// Parts of one word to a dozen limbs at the precisions about 256 bits, in every mode:
// parts kept whole and parts cut to their top limbs, products whose top bit falls on
// either side, exponent differences of both parities.
TEST(ExactCrTest, MultiLimbRecordsNear256Bits) {
    std::mt19937_64 rng(256);
    for (int i = 0; i < 240; ++i) {
        Record r;
        const int max_bits = 64 * (1 + i % 12);
        for (fmpz *f : {&r.e.sum, &r.e.num, &r.e.den, &r.e.root_num, &r.e.root_den})
            random_integer(f, rng, max_bits);
        r.e.sum_sign = rng() & 1 ? 1 : -1;
        const Root v(r.e);
        for (mpfr_prec_t prec : {227, 228, 255, 256, 257, 291, 292})
            for (mpfr_rnd_t rnd : kModes) {
                Mpfr m(prec);
                const int t = ondrel_exact_to_mpfr_cr(m.v, &r.e, rnd);
                EXPECT_EQ(mpfr_failure(v, m.v, t, rnd), "")
                    << i << " prec " << prec << " " << mpfr_print_rnd_mode(rnd);
            }
    }
}

// The x87 unit's precision control is the caller's to set; float and double
// results must not depend on it.  Records of one to three words, as symbols have.
TEST(ExactCrTest, LoweredX87PrecisionChangesNoResult) {
    std::mt19937_64 rng(53);
    std::vector<Record> records(300);
    std::vector<float> f;
    std::vector<double> d;
    for (size_t i = 0; i < records.size(); ++i) {
        Record &r = records[i];
        for (fmpz *x : {&r.e.sum, &r.e.num, &r.e.den, &r.e.root_num, &r.e.root_den})
            random_integer(x, rng, i < 200 ? 40 : 150);
        f.push_back(ondrel_exact_to_float_cr(&r.e));
        d.push_back(ondrel_exact_to_double_cr(&r.e));
    }
    fpu_control_t saved;
    _FPU_GETCW(saved);
    for (fpu_control_t pc : {fpu_control_t{_FPU_DOUBLE}, fpu_control_t{_FPU_SINGLE}}) {
        const fpu_control_t lowered = (saved & ~fpu_control_t{_FPU_EXTENDED}) | pc;
        _FPU_SETCW(lowered);
        std::vector<float> f2;
        std::vector<double> d2;
        for (const Record &r : records) {
            f2.push_back(ondrel_exact_to_float_cr(&r.e));
            d2.push_back(ondrel_exact_to_double_cr(&r.e));
        }
        _FPU_SETCW(saved);
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_TRUE(same_bits(f2[i], f[i])) << "record " << i << " control " << pc;
            EXPECT_TRUE(same_bits(d2[i], d[i])) << "record " << i << " control " << pc;
        }
    }
}

}  // namespace
