// Wigner 9j symbol: fixed values as exact numbers, the sum over three 6j
// symbols, the reduction with a zero entry, orthogonality, the row and column
// symmetries, agreement of the four precisions, extreme arguments, the
// factorial-limit stop, allocation on a warm workspace and threads.
#include <ondrel.h>

#include <flint/fmpq.h>
#include <gtest/gtest.h>

#include "support/bits.hpp"
#include "support/coupling.hpp"
#include "support/death.hpp"
#include "support/exact.hpp"
#include "support/mpfr.hpp"
#include "support/threads.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace support;

using Args = std::array<int, 9>;

std::string show(const Args &a) {
    std::string s = "{";
    for (size_t i = 0; i < a.size(); ++i) s += (i ? (i % 3 ? ", " : "; ") : "") + std::to_string(a[i]);
    return s + "}";
}

void exact_9j(SignedSquare *out, const Args &a) {
    Record r;
    wigner9j_exact(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], &r.e);
    value_of(out, r.e);
}

double value_9j(const Args &a) {
    return wigner9j(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
}

// Symbols with momenta in the hundreds, integer and half-integer; the last has
// only five values of x.
const Args kLarge[] = {
    {200, 150, 250, 100, 180, 120, 240, 170, 210},
    {201, 151, 250, 101, 181, 120, 240, 170, 210},
    {800, 4, 800, 600, 700, 800, 600, 700, 800},
};

// ---------------------------------------------------------------- fixed values

TEST(Wigner9jTest, ListedValuesExactly) {
    struct Row {
        Args a;
        int sign;
        long square_num, square_den;
    };
    const Row rows[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 1, 1},
        {{1, 1, 2, 1, 1, 2, 2, 2, 4}, 1, 1, 81},             // 1/9
        {{4, 4, 4, 4, 4, 4, 4, 4, 4}, 1, 1681, 6002500},     // 41/2450
        {{1, 1, 2, 1, 1, 0, 2, 2, 2}, 1, 1, 54},             // 1/sqrt(54)
        {{0, 1, 1, 1, 0, 1, 1, 1, 0}, -1, 1, 16},            // -1/4
    };
    for (const Row &row : rows) {
        SignedSquare got, want;
        exact_9j(&got, row.a);
        want.sign = row.sign;
        fmpq_set_si(want.square, row.square_num, static_cast<ulong>(row.square_den));
        EXPECT_TRUE(got.equals(want)) << show(row.a);
    }
    EXPECT_EQ(value_9j({0, 0, 0, 0, 0, 0, 0, 0, 0}), 1.0);
    EXPECT_NEAR(value_9j({1, 1, 2, 1, 1, 2, 2, 2, 4}), 1.0 / 9, 4e-17);
    EXPECT_NEAR(value_9j({4, 4, 4, 4, 4, 4, 4, 4, 4}), 41.0 / 2450, 8e-18);
    EXPECT_NEAR(value_9j({1, 1, 2, 1, 1, 0, 2, 2, 2}), 0.13608276348795434, 6e-17);
    EXPECT_NEAR(value_9j({0, 1, 1, 1, 0, 1, 1, 1, 0}), -0.25, 1e-16);

    // The sign of {0 1/2 1/2; 1/2 0 1/2; 1/2 1/2 0} comes from the sum, not the phase.
    Record r;
    wigner9j_exact(0, 1, 1, 1, 0, 1, 1, 1, 0, &r.e);
    EXPECT_EQ(r.e.phase, 1);
    EXPECT_EQ(r.e.sum_sign, -1);
}

TEST(Wigner9jTest, NonTrivialZero) {
    Record r;
    wigner9j_exact(2, 2, 2, 2, 2, 2, 2, 2, 2, &r.e);
    EXPECT_EQ(r.e.is_zero, 0);
    EXPECT_TRUE(fmpz_is_zero(&r.e.sum));
    EXPECT_TRUE(is_positive_zero(wigner9j_f(2, 2, 2, 2, 2, 2, 2, 2, 2)));
    EXPECT_TRUE(is_positive_zero(wigner9j(2, 2, 2, 2, 2, 2, 2, 2, 2)));
    EXPECT_TRUE(is_positive_zero(wigner9j_l(2, 2, 2, 2, 2, 2, 2, 2, 2)));
    Mpfr rop(100);
    mpfr_set_si(rop.v, -3, MPFR_RNDN);
    wigner9j_mpfr(rop.v, 2, 2, 2, 2, 2, 2, 2, 2, 2, MPFR_RNDD);
    EXPECT_TRUE(mpfr_zero_p(rop.v));
    EXPECT_EQ(mpfr_signbit(rop.v), 0);
}

// The entry points evaluate into the workspace's own record; a caller's record
// must receive the same value, field by field.
TEST(Wigner9jTest, CallerRecordAndWorkspaceRecordAgree) {
    for (const Args &a : {Args{4, 4, 4, 4, 4, 4, 4, 4, 4}, kLarge[1]}) {
        Record r;
        wigner9j_exact(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], &r.e);
        const double d = value_9j(a);
        const ondrel_exact &w = ondrel_scratch_acquire()->exact;
        EXPECT_EQ(w.is_zero, r.e.is_zero);
        EXPECT_EQ(w.phase, r.e.phase);
        EXPECT_EQ(w.sum_sign, r.e.sum_sign);
        EXPECT_TRUE(fmpz_equal(&w.sum, &r.e.sum));
        EXPECT_TRUE(fmpz_equal(&w.num, &r.e.num));
        EXPECT_TRUE(fmpz_equal(&w.den, &r.e.den));
        EXPECT_TRUE(fmpz_equal(&w.root_num, &r.e.root_num));
        EXPECT_TRUE(fmpz_equal(&w.root_den, &r.e.root_den));
        EXPECT_EQ(d, ondrel_exact_to_double(&r.e));
        wigner9j_exact(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8],
                       &ondrel_scratch_acquire()->exact);
        EXPECT_EQ(ondrel_exact_to_double(&ondrel_scratch_acquire()->exact), d);
    }
}

// ---------------------------------------------------------------- identities

// 9j = sum over x of (-1)^(2x) (2x+1) {j1 j4 j7; j8 j9 x} {j2 j5 j8; j4 x j6} {j3 j6 j9; x j1 j2},
// with the 6j symbols of the library at 256 bits.
TEST(Wigner9jTest, SumOverThreeSixJSymbols) {
    std::vector<Args> rows = {{1, 1, 2, 1, 1, 2, 2, 2, 4}, {4, 4, 4, 4, 4, 4, 4, 4, 4},
                              {3, 5, 4, 4, 2, 4, 5, 3, 6}, {6, 5, 3, 4, 7, 5, 6, 8, 4},
                              {9, 4, 7, 6, 5, 3, 7, 7, 6}, {1, 1, 2, 0, 1, 1, 1, 2, 3},
                              {1, 1, 2, 0, 3, 3, 1, 2, 3}, {3, 4, 5, 2, 3, 3, 3, 5, 4}};
    rows.insert(rows.end(), std::begin(kLarge), std::end(kLarge));
    Mpfr sum(256), t(256), x(256), biggest(256), want(256);
    for (const Args &a : rows) {
        SCOPED_TRACE(show(a));
        const int t1 = a[0], t2 = a[1], t3 = a[2], t4 = a[3], t5 = a[4], t6 = a[5], t7 = a[6],
                  t8 = a[7], t9 = a[8];
        mpfr_set_zero(sum.v, 1);
        mpfr_set_zero(biggest.v, 1);
        for (int tx = 0; tx <= 2 * (t1 + t9); ++tx) {
            wigner6j_mpfr(t.v, t1, t4, t7, t8, t9, tx, MPFR_RNDN);
            wigner6j_mpfr(x.v, t2, t5, t8, t4, tx, t6, MPFR_RNDN);
            mpfr_mul(t.v, t.v, x.v, MPFR_RNDN);
            wigner6j_mpfr(x.v, t3, t6, t9, tx, t1, t2, MPFR_RNDN);
            mpfr_mul(t.v, t.v, x.v, MPFR_RNDN);
            mpfr_mul_ui(t.v, t.v, static_cast<unsigned long>(tx + 1), MPFR_RNDN);
            if (tx % 2) mpfr_neg(t.v, t.v, MPFR_RNDN);
            mpfr_add(sum.v, sum.v, t.v, MPFR_RNDN);
            mpfr_abs(t.v, t.v, MPFR_RNDN);
            mpfr_max(biggest.v, biggest.v, t.v, MPFR_RNDN);
        }
        wigner9j_mpfr(want.v, t1, t2, t3, t4, t5, t6, t7, t8, t9, MPFR_RNDN);
        ASSERT_FALSE(mpfr_zero_p(want.v));
        mpfr_sub(sum.v, sum.v, want.v, MPFR_RNDN);
        mpfr_div(sum.v, sum.v, biggest.v, MPFR_RNDN);
        EXPECT_LT(std::fabs(mpfr_get_d(sum.v, MPFR_RNDN)), 0x1p-230);
    }
}

// {a b c; d e f; g h 0} = delta(c,f) delta(g,h) (-1)^(b+c+d+g) / sqrt((2c+1)(2g+1)) {a b c; e d g},
// exactly, also for momenta in the thousands.
TEST(Wigner9jTest, ReductionWithAZero) {
    const std::array<int, 6> rows[] = {
        // a, b, c, d, e, g
        {2, 2, 2, 2, 2, 2}, {3, 5, 4, 5, 3, 4}, {4, 3, 5, 2, 3, 4},
        {8, 6, 4, 5, 7, 9}, {41, 30, 25, 36, 27, 21}, {4000, 3001, 2999, 3500, 2501, 3000},
    };
    for (const auto &[ta, tb, tc, td, te, tg] : rows) {
        const Args a = {ta, tb, tc, td, te, tc, tg, tg, 0};
        SCOPED_TRACE(show(a));
        SignedSquare got, want;
        exact_9j(&got, a);
        Record r;
        wigner6j_exact(ta, tb, tc, te, td, tg, &r.e);
        value_of(&want, r.e);
        ASSERT_NE(want.sign, 0);
        if (((tb + tc + td + tg) / 2) % 2) want.sign = -want.sign;
        fmpq_t f;
        fmpq_init(f);
        fmpq_set_si(f, 1, static_cast<ulong>(tc + 1) * static_cast<ulong>(tg + 1));
        fmpq_mul(want.square, want.square, f);
        fmpq_clear(f);
        EXPECT_TRUE(got.equals(want));
    }
}

// Transposition and even permutations of rows or columns leave the symbol
// unchanged; odd ones multiply it by (-1)^S, S the sum of all nine j.
TEST(Wigner9jTest, RowAndColumnSymmetries) {
    const Args rows[] = {{3, 5, 4, 4, 2, 4, 5, 3, 6}, {6, 5, 3, 4, 7, 5, 6, 8, 4},
                         {9, 4, 7, 6, 5, 3, 7, 7, 6}, {2, 1, 1, 4, 3, 1, 2, 2, 2}, kLarge[1]};
    const int perms[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {1, 0, 2}, {0, 2, 1}, {2, 1, 0}};
    for (const Args &a : rows) {
        SCOPED_TRACE(show(a));
        int total = 0;
        for (int v : a) total += v;
        const int odd_phase = (total / 2) % 2 ? -1 : 1;
        SignedSquare base, img;
        exact_9j(&base, a);
        ASSERT_NE(base.sign, 0);
        for (int p = 0; p < 6; ++p) {
            const int phase = p < 3 ? 1 : odd_phase;
            Args by_rows, by_cols, transposed;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) {
                    by_rows[3 * r + c] = a[3 * perms[p][r] + c];
                    by_cols[3 * r + c] = a[3 * r + perms[p][c]];
                    transposed[3 * r + c] = a[3 * c + r];
                }
            exact_9j(&img, by_rows);
            EXPECT_TRUE(img.equals(base, phase)) << "rows " << show(by_rows);
            exact_9j(&img, by_cols);
            EXPECT_TRUE(img.equals(base, phase)) << "columns " << show(by_cols);
            if (p == 0) {
                exact_9j(&img, transposed);
                EXPECT_TRUE(img.equals(base)) << "transposed";
            }
        }
    }
}

// sum over j7, j8 of (2j3+1)(2j6+1)(2j7+1)(2j8+1)
//   {j1 j2 j3; j4 j5 j6; j7 j8 j9} {j1 j2 j3'; j4 j5 j6'; j7 j8 j9} = delta(j3,j3') delta(j6,j6').
TEST(Wigner9jTest, Orthogonality) {
    const std::array<int, 5> sets[] = {// j1, j2, j4, j5, j9
                                       {2, 2, 2, 2, 2},
                                       {1, 3, 2, 1, 3},
                                       {3, 4, 2, 5, 4},
                                       {4, 4, 6, 3, 5}};
    Mpfr sum(128), a(128), b(128);
    for (const auto &[t1, t2, t4, t5, t9] : sets) {
        std::vector<std::pair<int, int>> pairs;  // (j3, j6) that close every fixed triad
        for (int t3 = std::abs(t1 - t2); t3 <= t1 + t2; t3 += 2)
            for (int t6 = std::abs(t4 - t5); t6 <= t4 + t5; t6 += 2)
                if (triangle(t3, t6, t9)) pairs.push_back({t3, t6});
        ASSERT_FALSE(pairs.empty());
        for (auto [t3, t6] : pairs)
            for (auto [u3, u6] : pairs) {
                mpfr_set_zero(sum.v, 1);
                for (int t7 = std::abs(t1 - t4); t7 <= t1 + t4; t7 += 2)
                    for (int t8 = std::abs(t2 - t5); t8 <= t2 + t5; t8 += 2) {
                        wigner9j_mpfr(a.v, t1, t2, t3, t4, t5, t6, t7, t8, t9, MPFR_RNDN);
                        wigner9j_mpfr(b.v, t1, t2, u3, t4, t5, u6, t7, t8, t9, MPFR_RNDN);
                        mpfr_mul(a.v, a.v, b.v, MPFR_RNDN);
                        mpfr_mul_ui(a.v, a.v, static_cast<unsigned long>((t7 + 1) * (t8 + 1)),
                                    MPFR_RNDN);
                        mpfr_add(sum.v, sum.v, a.v, MPFR_RNDN);
                    }
                mpfr_mul_ui(sum.v, sum.v, static_cast<unsigned long>((t3 + 1) * (t6 + 1)),
                            MPFR_RNDN);
                mpfr_sub_ui(sum.v, sum.v, (t3 == u3 && t6 == u6) ? 1 : 0, MPFR_RNDN);
                EXPECT_LT(std::fabs(mpfr_get_d(sum.v, MPFR_RNDN)), 0x1p-110)
                    << t1 << " " << t2 << " " << t4 << " " << t5 << " " << t9 << ": (" << t3
                    << ", " << t6 << ") (" << u3 << ", " << u6 << ")";
            }
    }
}

// ---------------------------------------------------------------- precisions

// ---------------------------------------------------------------- selection rules

void expect_zero_everywhere(const Args &a) {
    SCOPED_TRACE(show(a));
    Record r;
    wigner9j_exact(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], &r.e);
    EXPECT_EQ(r.e.is_zero, 1);
    EXPECT_TRUE(is_positive_zero(wigner9j_f(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8])));
    EXPECT_TRUE(is_positive_zero(value_9j(a)));
    EXPECT_TRUE(is_positive_zero(wigner9j_l(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8])));
    Mpfr rop(100);
    mpfr_set_si(rop.v, -1, MPFR_RNDN);
    wigner9j_mpfr(rop.v, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], MPFR_RNDU);
    EXPECT_TRUE(mpfr_zero_p(rop.v));
    EXPECT_EQ(mpfr_signbit(rop.v), 0);
}

TEST(Wigner9jTest, SelectionRulesGiveZero) {
    const int M = INT_MAX, m = INT_MIN;
    const Args rows[] = {
        {1, 1, 1, 1, 1, 2, 2, 2, 2},  // row 1 has an odd sum
        {2, 2, 2, 1, 1, 1, 2, 2, 2},  // row 2
        {2, 2, 2, 2, 2, 2, 2, 2, 6},  // row 3 breaks the triangle
        {2, 2, 2, 2, 2, 2, 6, 2, 4},  // rows hold, column 1 (1 1 3) does not
        {2, 2, 2, 2, 2, 2, 2, 6, 4},  // column 2
        {2, 2, 0, 2, 2, 4, 2, 2, 2},  // column 3 (0 2 1)
        {-2, 2, 0, 2, 2, 0, 0, 0, 0},
        {2, 2, 2, 2, 2, 2, 2, 2, -2},
        // Sums beyond the int range, formed in 64 bits.
        {m, m, m, m, m, m, m, m, m},
        {M, M, M, M, M, M, M, M, M},
        {M, M, 2, 1, 1, 1, M, M, 2},      // row 2 has an odd sum
        {M, 1, M - 1, 1, 1, 0, M, 1, 1},  // row 3 (M 1 1) has an odd sum
        {M, M, 0, M, M, 0, 1, 1, 0},      // column 1 (M M 1) has an odd sum
        {M, m, 1, 1, 1, 0, 0, 0, 0},      // row 1: M + m = -1 < 1
    };
    for (const Args &a : rows) expect_zero_everywhere(a);
}

TEST(Wigner9jTest, MaxFactorial) {
    const int M = INT_MAX, m = INT_MIN;
    struct Row {
        Args a;
        int want;
    };
    const Row rows[] = {
        {{1, 1, 2, 1, 1, 2, 2, 2, 4}, 12},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
        {{20000, 20000, 20000, 20000, 20000, 20000, 20000, 20000, 20000}, 130001},
        {{-1, 0, 0, 0, 0, 0, 0, 0, 0}, 0},  // (-1 - 2) / 2 truncates to -1
        {{M, M, M, M, M, M, M, M, M}, M},
        {{m, m, m, m, m, m, m, m, m}, m},
        {{M, 0, 0, 0, 0, 0, 0, 0, 0}, 1073741824},  // the x bound is 0
        {{M, 0, 0, 0, 0, 0, 0, 0, M}, M},
    };
    for (const Row &row : rows) {
        const Args &a = row.a;
        EXPECT_EQ(wigner9j_max_factorial(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]),
                  row.want)
            << show(a);
    }
}

// ---------------------------------------------------------------- factorial limit

TEST(Wigner9jDeathTest, FactorialLimitStops) {
    const int M = INT_MAX;
    struct Row {
        Args a;
        long long first;
    };
    const Row rows[] = {
        {{20000, 20000, 20000, 20000, 20000, 20000, 20000, 20000, 20000}, 30001},
        // The prefactor and the x factor pass (every triad sum is at most 36000);
        // the first 6j sum reaches 20021! at k = 20020.
        {{12000, 0, 12000, 12000, 12000, 12000, 12000, 12000, 12000}, 20021},
        // Valid symbols beyond every int sum.
        {{M - 1, M - 1, M - 1, M - 1, M - 1, M - 1, M - 1, M - 1, M - 1}, 1073741823},
        {{M, M, 0, M, M, 0, 0, 0, 0}, 2147483647},
        {{M, 1, M - 1, 1, 1, 0, M - 1, 0, M - 1}, 2147483646},
    };
    for (const Row &row : rows) {
        const Args &a = row.a;
        EXPECT_EXIT(value_9j(a), kAborted, factorial_limit_lines(row.first))
            << show(a);
    }
}

// Once the workspace and the factorial cache have grown for a symbol, evaluating
// it again allocates nothing: any allocation would fail and abort.
TEST(Wigner9jDeathTest, WarmWorkspaceDoesNotAllocate) {
    const auto evaluate_twice = [] {
        const Args a = kLarge[1];
        const double first = value_9j(a);
        xalloc_set_test_failure_countdown(0);
        const double again = value_9j(a);
        xalloc_set_test_failure_countdown(-1);
        std::exit(first == again ? 0 : 1);
    };
    EXPECT_EXIT(evaluate_twice(), testing::ExitedWithCode(0), "^$");
}

// ---------------------------------------------------------------- threads

TEST(Wigner9jTest, ThreadsAgreeWithOneThread) {
    std::vector<Args> symbols;
    for (int t1 = 0; t1 <= 3; ++t1)
        for (int t2 = 0; t2 <= 3; ++t2)
            for (int t3 = std::abs(t1 - t2); t3 <= t1 + t2; t3 += 2)
                for (int t4 = 0; t4 <= 3; ++t4)
                    for (int t5 = 0; t5 <= 3; ++t5)
                        for (int t6 = std::abs(t4 - t5); t6 <= t4 + t5; t6 += 2)
                            for (int t7 = std::abs(t1 - t4); t7 <= t1 + t4; t7 += 2)
                                for (int t8 = std::abs(t2 - t5); t8 <= t2 + t5; t8 += 2)
                                    for (int t9 = std::abs(t7 - t8); t9 <= t7 + t8; t9 += 2)
                                        if (triangle(t3, t6, t9))
                                            symbols.push_back({t1, t2, t3, t4, t5, t6, t7, t8, t9});
    symbols.insert(symbols.end(), std::begin(kLarge), std::end(kLarge));
    std::vector<double> want;
    for (const Args &a : symbols) want.push_back(value_9j(a));

    constexpr int kThreads = 8;
    const auto got =
        evaluate_on_threads(kThreads, symbols.size(), [&](size_t k) { return value_9j(symbols[k]); });
    for (int t = 0; t < kThreads; ++t)
        for (size_t k = 0; k < symbols.size(); ++k)
            EXPECT_TRUE(same_bits(got[t][k], want[k]))
                << "thread " << t << " " << show(symbols[k]);
}

}  // namespace
