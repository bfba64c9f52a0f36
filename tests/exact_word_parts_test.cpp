// The float and double conversions of records whose parts are all small words
// (the usual record of a small symbol), against the same records with every part
// scaled by a power of two beyond a word.  The scaled record holds only big
// integers, whose split into mantissa and exponent gives the same mantissas, and
// its scalings cancel: the fixed conversion sequence must give the same bits for
// both, in every rounding mode.
#include <ondrel.h>

#include <gtest/gtest.h>

#include "support/exact.hpp"

#include <bit>
#include <cfenv>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using support::Record;

struct Parts {
    uint64_t sum, num, den, root_num, root_den;
    int sign;  // sum_sign * phase, as sum_sign
};

void set_part(fmpz *x, uint64_t v, unsigned shift) {
    fmpz_set_ui(x, v);
    fmpz_mul_2exp(x, x, shift);
}

// The record of the parts, each multiplied by 2^shift (den by 2^(2 shift), so
// that the rational factor keeps its value and the root's parts their difference
// of exponents).
void load(Record &r, const Parts &p, unsigned shift) {
    set_part(&r.e.sum, p.sum, shift);
    set_part(&r.e.num, p.num, shift);
    set_part(&r.e.den, p.den, 2 * shift);
    set_part(&r.e.root_num, p.root_num, shift);
    set_part(&r.e.root_den, p.root_den, shift);
    r.e.sum_sign = p.sign;
    r.e.phase = 1;
    r.e.is_zero = 0;
}

const int kRoundings[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};

// The conversions of the word record and of its scaled copy, in every rounding mode.
void expect_same_bits(const Parts &p) {
    Record word, scaled;
    load(word, p, 0);
    load(scaled, p, 70);
    ASSERT_TRUE(COEFF_IS_MPZ(scaled.e.sum) && COEFF_IS_MPZ(scaled.e.root_den));
    for (int mode : kRoundings) {
        ASSERT_EQ(std::fesetround(mode), 0);
        const double d_word = ondrel_exact_to_double(&word.e);
        const double d_scaled = ondrel_exact_to_double(&scaled.e);
        const float f_word = ondrel_exact_to_float(&word.e);
        const float f_scaled = ondrel_exact_to_float(&scaled.e);
        std::fesetround(FE_TONEAREST);
        EXPECT_EQ(std::bit_cast<uint64_t>(d_word), std::bit_cast<uint64_t>(d_scaled))
            << p.sum << " " << p.num << "/" << p.den << " sqrt(" << p.root_num << "/"
            << p.root_den << ") sign " << p.sign << " mode " << mode;
        EXPECT_EQ(std::bit_cast<uint32_t>(f_word), std::bit_cast<uint32_t>(f_scaled))
            << p.sum << " " << p.num << "/" << p.den << " sqrt(" << p.root_num << "/"
            << p.root_den << ") sign " << p.sign << " mode " << mode;
    }
}

// Values at the edges of the word path's exactness for float (2^24) and double
// (2^53), on both sides, with odd and even bit lengths (the root's odd exponent
// difference), and a word beyond both that takes the general path in the record
// of words too.
const uint64_t kEdges[] = {1,
                           2,
                           3,
                           7,
                           (uint64_t{1} << 24) - 1,
                           (uint64_t{1} << 24) + 1,
                           (uint64_t{1} << 52) + 1,
                           (uint64_t{1} << 53) - 1,
                           (uint64_t{1} << 53) + 1};

TEST(ExactWordPartsTest, EveryCombinationOfEdgeValues) {
    for (uint64_t s : kEdges)
        for (uint64_t n : kEdges)
            for (uint64_t d : kEdges)
                for (uint64_t rn : kEdges)
                    for (uint64_t rd : kEdges) expect_same_bits({s, n, d, rn, rd, (s & 2) ? -1 : 1});
}

TEST(ExactWordPartsTest, RandomWordsOfEveryLength) {
    std::mt19937_64 rng(20260101);
    auto word = [&]() {
        const int bits = 1 + static_cast<int>(rng() % 54);  // 1 .. 54 bits
        const uint64_t top = uint64_t{1} << (bits - 1);
        return top | (rng() & (top - 1));
    };
    for (int i = 0; i < 20000; ++i)
        expect_same_bits({word(), word(), word(), word(), word(), (i & 1) ? -1 : 1});
}

// Records the word path leaves to the general one: a zero or a negative part.
TEST(ExactWordPartsTest, ZeroAndNegativePartsConvertAsBefore) {
    struct Row {
        long sum, num, den, root_num, root_den;
        double want;
    };
    const Row rows[] = {
        {3, 0, 5, 2, 3, 0.0},
        {3, 1, 5, 0, 3, 0.0},
        {-3, 1, 4, 1, 1, -0.75},
        {3, -1, 4, 1, 1, -0.75},
        {3, 1, -4, 1, 1, -0.75},
    };
    for (const Row &row : rows) {
        Record r;
        r.set(row.sum, row.num, row.den, row.root_num, row.root_den);
        EXPECT_EQ(std::bit_cast<uint64_t>(ondrel_exact_to_double(&r.e)),
                  std::bit_cast<uint64_t>(row.want))
            << row.sum << " " << row.num << "/" << row.den << " " << row.root_num << "/"
            << row.root_den;
    }
    Record r;
    r.set(1, 1, 0, 1, 1);
    EXPECT_TRUE(std::isinf(ondrel_exact_to_double(&r.e)));
    r.set(1, 1, 1, 1, 0);
    EXPECT_TRUE(std::isinf(ondrel_exact_to_double(&r.e)));
}

}  // namespace
