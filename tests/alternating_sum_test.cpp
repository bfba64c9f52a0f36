// Racah's alternating sum from a first term in a word: the inline word stage of
// the smallest symbols (alternating_sum_of_word) against the general function and
// against the sum formed directly in big integers, for sums that stay in words
// and for sums whose terms leave one word, two words and the stack limbs, which
// the word stage hands back to the general function from the start.
#include "internal.hpp"

#include <ondrel.h>

#include <gtest/gtest.h>

#include "support/fmpz.hpp"

#include <cstdint>
#include <string>

namespace {

using support::Z;

// t_k = m C(n, k): t_{k+1} = t_k (n - k) / (k + 1), exactly.
struct Binomial {
    int64_t n;
    uint64_t up(int64_t k) const { return static_cast<uint64_t>(n - k); }
    uint64_t down(int64_t k) const { return static_cast<uint64_t>(k + 1); }
};

// sum_{kmin <= k <= kmax} (-1)^k m C(n, k), formed in big integers throughout.
int direct_sum(uint64_t m, int64_t n, int64_t kmin, int64_t kmax, fmpz *out) {
    Z total, term;
    fmpz_bin_uiui(term.v, static_cast<ulong>(n), static_cast<ulong>(kmin));
    fmpz_mul_ui(term.v, term.v, m);
    for (int64_t k = kmin;; ++k) {
        if (k & 1)
            fmpz_sub(total.v, total.v, term.v);
        else
            fmpz_add(total.v, total.v, term.v);
        if (k == kmax) break;
        fmpz_mul_ui(term.v, term.v, static_cast<ulong>(n - k));
        fmpz_divexact_ui(term.v, term.v, static_cast<ulong>(k + 1));
    }
    fmpz_abs(out, total.v);
    return fmpz_sgn(total.v) < 0 ? -1 : 1;
}

TEST(AlternatingSumTest, WordStageAgreesWithTheGeneralSumAndTheDirectOne) {
    struct Row {
        uint64_t m;
        int64_t n, kmin, kmax;
    };
    // Single terms, sums within a word, sums of two words, terms beyond one word
    // (m C(n, k) past 2^64), beyond two (past 2^128) and beyond the stack limbs'
    // two-word sums into many limbs, and cancelling sums (C(n, k) over all k).
    const Row rows[] = {
        {1, 0, 0, 0},          {7, 5, 2, 2},          {1, 10, 0, 10},
        {3, 12, 1, 11},        {UINT64_MAX, 1, 0, 1}, {uint64_t{1} << 62, 4, 0, 4},
        {uint64_t{1} << 60, 40, 0, 40}, {UINT64_MAX / 117480, 90, 3, 80},
        {12345678901234567ull, 200, 0, 200}, {1, 66, 0, 66},
        {1, 8000, 0, 4000},     {999, 7, 7, 7},        {1, 60, 30, 30},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE("m " + std::to_string(row.m) + " n " + std::to_string(row.n) + " k " +
                     std::to_string(row.kmin) + ".." + std::to_string(row.kmax));
        const Binomial b{row.n};
        auto up = [b](int64_t k) { return b.up(k); };
        auto down = [b](int64_t k) { return b.down(k); };
        // The first term m C(n, kmin) in a word, as the rows choose.
        Z first;
        fmpz_bin_uiui(first.v, static_cast<ulong>(row.n), static_cast<ulong>(row.kmin));
        fmpz_mul_ui(first.v, first.v, row.m);
        ASSERT_TRUE(fmpz_abs_fits_ui(first.v));
        const uint64_t t0 = fmpz_get_ui(first.v);

        Z want, inline_sum, general_sum, term, even, odd;
        const int want_sign = direct_sum(row.m, row.n, row.kmin, row.kmax, want.v);
        const int inline_sign = ondrel::alternating_sum_of_word(
            t0, row.kmin, row.kmax, up, down, term.v, even.v, odd.v, inline_sum.v);
        EXPECT_EQ(inline_sign, want_sign);
        EXPECT_TRUE(fmpz_equal(inline_sum.v, want.v)) << inline_sum.str() << " " << want.str();
        Z term2, even2, odd2;
        const int general_sign = ondrel::alternating_sum(true, t0, row.kmin, row.kmax, up, down,
                                                         term2.v, even2.v, odd2.v, general_sum.v);
        EXPECT_EQ(general_sign, inline_sign);
        EXPECT_TRUE(fmpz_equal(general_sum.v, inline_sum.v));
        // The workspace's big integers the stages leave behind are the same too.
        EXPECT_TRUE(fmpz_equal(term.v, term2.v));
        EXPECT_TRUE(fmpz_equal(even.v, even2.v));
        EXPECT_TRUE(fmpz_equal(odd.v, odd2.v));
    }
}

}  // namespace
