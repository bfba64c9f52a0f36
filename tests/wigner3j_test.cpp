// Wigner 3j symbol: fixed values and exact records, an independent exact
// evaluation with FLINT rationals, orthogonality, the classical and Regge
// symmetries, agreement of the four precisions, selection rules for extreme
// arguments, the factorial-limit stop and concurrent evaluation.
#include <ondrel.h>

#include <flint/fmpq.h>
#include <gtest/gtest.h>

#include "support/bits.hpp"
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
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace support;

using Args = std::array<int, 6>;

std::string show(const Args &a) {
    std::string s = "(";
    for (size_t i = 0; i < a.size(); ++i) s += (i ? ", " : "") + std::to_string(a[i]);
    return s + ")";
}

void exact_3j(SignedSquare *out, const Args &a) {
    Record r;
    wigner3j_exact(a[0], a[1], a[2], a[3], a[4], a[5], &r.e);
    value_of(out, r.e);
}

// Racah's formula written out with FLINT factorials and rationals, from the
// physical j and m; the arguments must satisfy the selection rules.
void reference_3j(SignedSquare *out, const Args &a) {
    const long j1x2 = a[0], j2x2 = a[1], j3x2 = a[2], m1x2 = a[3], m2x2 = a[4], m3x2 = a[5];
    fmpz_t f, num, den;
    fmpz_init(f);
    fmpz_init(num);
    fmpz_init(den);
    auto fac = [&](long n) {
        fmpz_fac_ui(f, static_cast<ulong>(n));
        return f;
    };
    fmpz_one(num);
    fmpz_one(den);
    for (long n : {(j1x2 + j2x2 - j3x2) / 2, (j1x2 - j2x2 + j3x2) / 2, (-j1x2 + j2x2 + j3x2) / 2,
                   (j1x2 + m1x2) / 2, (j1x2 - m1x2) / 2, (j2x2 + m2x2) / 2, (j2x2 - m2x2) / 2,
                   (j3x2 + m3x2) / 2, (j3x2 - m3x2) / 2})
        fmpz_mul(num, num, fac(n));
    fmpz_mul(den, den, fac((j1x2 + j2x2 + j3x2) / 2 + 1));
    fmpq_t sum, t, pre;
    fmpq_init(sum);
    fmpq_init(t);
    fmpq_init(pre);
    for (long k = 0;; ++k) {
        const long fs[] = {k,
                           (j1x2 + j2x2 - j3x2) / 2 - k,
                           (j1x2 - m1x2) / 2 - k,
                           (j2x2 + m2x2) / 2 - k,
                           (j3x2 - j2x2 + m1x2) / 2 + k,
                           (j3x2 - j1x2 - m2x2) / 2 + k};
        if (fs[1] < 0 || fs[2] < 0 || fs[3] < 0) break;
        if (fs[4] < 0 || fs[5] < 0) continue;
        fmpz_t d;
        fmpz_init(d);
        fmpz_one(d);
        for (long n : fs) fmpz_mul(d, d, fac(n));
        fmpz_one(f);
        fmpq_set_fmpz_frac(t, f, d);
        if (k % 2) fmpq_neg(t, t);
        fmpq_add(sum, sum, t);
        fmpz_clear(d);
    }
    const long phase = ((j1x2 - j2x2 - m3x2) / 2) % 2 == 0 ? 1 : -1;
    out->sign = fmpq_sgn(sum) * static_cast<int>(phase);
    fmpq_mul(out->square, sum, sum);
    fmpq_set_fmpz_frac(pre, num, den);
    fmpq_mul(out->square, out->square, pre);
    fmpq_clear(sum);
    fmpq_clear(t);
    fmpq_clear(pre);
    fmpz_clear(f);
    fmpz_clear(num);
    fmpz_clear(den);
}

// ---------------------------------------------------------------- fixed values

TEST(Wigner3jTest, ListedDoubleValues) {
    struct Row {
        Args a;
        double want;
    };
    const Row rows[] = {
        {{0, 0, 0, 0, 0, 0}, 1.0},
        {{2, 2, 0, 0, 0, 0}, -0.5773502691896257},
        {{4, 4, 4, 0, 0, 0}, -0.23904572186687872},
        {{1, 1, 2, 1, -1, 0}, 0.408248290463863},
        {{2, 2, 2, 2, 0, -2}, -0.408248290463863},
        {{10, 8, 6, 2, -2, 0}, -0.10964174397241236},
    };
    for (const Row &row : rows) {
        const Args &a = row.a;
        EXPECT_EQ(wigner3j(a[0], a[1], a[2], a[3], a[4], a[5]), row.want) << show(a);
    }
}

// The fields of the record, not only its value: the evaluator's steps are fixed.
TEST(Wigner3jTest, ExactRecords) {
    struct Row {
        Args a;
        int phase, sum_sign;
        long sum, num, den, root_num, root_den;
    };
    const Row rows[] = {
        {{2, 2, 0, 0, 0, 0}, -1, 1, 1, 1, 1, 1, 3},
        {{4, 4, 4, 0, 0, 0}, -1, 1, 6, 1, 3, 1, 70},
        {{1, 1, 2, 1, -1, 0}, 1, 1, 1, 1, 1, 1, 6},
        {{10, 8, 6, 2, -2, 0}, -1, 1, 19, 288, 8640, 30, 1001},
    };
    for (const Row &row : rows) {
        const Args &a = row.a;
        SCOPED_TRACE(show(a));
        Record r;
        wigner3j_exact(a[0], a[1], a[2], a[3], a[4], a[5], &r.e);
        EXPECT_EQ(r.e.is_zero, 0);
        EXPECT_EQ(r.e.phase, row.phase);
        EXPECT_EQ(r.e.sum_sign, row.sum_sign);
        EXPECT_EQ(fmpz_cmp_si(&r.e.sum, row.sum), 0);
        EXPECT_EQ(fmpz_cmp_si(&r.e.num, row.num), 0);
        EXPECT_EQ(fmpz_cmp_si(&r.e.den, row.den), 0);
        EXPECT_EQ(fmpz_cmp_si(&r.e.root_num, row.root_num), 0);
        EXPECT_EQ(fmpz_cmp_si(&r.e.root_den, row.root_den), 0);
    }
}

// Symbols that pass every selection rule but whose sum cancels.
TEST(Wigner3jTest, NonTrivialZeros) {
    const Args zeros[] = {{3, 3, 4, -1, -1, 2}, {6, 6, 6, 2, -4, 2}, {4, 6, 6, 0, -4, 4},
                          {3, 12, 13, 1, 4, -5}};
    for (const Args &a : zeros) {
        SCOPED_TRACE(show(a));
        SignedSquare ref;
        reference_3j(&ref, a);
        ASSERT_EQ(ref.sign, 0);
        Record r;
        wigner3j_exact(a[0], a[1], a[2], a[3], a[4], a[5], &r.e);
        EXPECT_EQ(r.e.is_zero, 0);
        EXPECT_TRUE(fmpz_is_zero(&r.e.sum));
        EXPECT_TRUE(is_positive_zero(wigner3j_f(a[0], a[1], a[2], a[3], a[4], a[5])));
        EXPECT_TRUE(is_positive_zero(wigner3j(a[0], a[1], a[2], a[3], a[4], a[5])));
        EXPECT_TRUE(is_positive_zero(wigner3j_l(a[0], a[1], a[2], a[3], a[4], a[5])));
        Mpfr rop(200);
        mpfr_set_si(rop.v, -3, MPFR_RNDN);
        wigner3j_mpfr(rop.v, a[0], a[1], a[2], a[3], a[4], a[5], MPFR_RNDD);
        EXPECT_TRUE(mpfr_zero_p(rop.v));
        EXPECT_EQ(mpfr_signbit(rop.v), 0);
    }
}

TEST(Wigner3jTest, MpfrOfOneOverRootThree) {
    for (mpfr_rnd_t rnd : {MPFR_RNDN, MPFR_RNDZ, MPFR_RNDU, MPFR_RNDD, MPFR_RNDA}) {
        Mpfr got(200), want(200);
        wigner3j_mpfr(got.v, 2, 2, 0, 0, 0, 0, rnd);
        mpfr_set_ui(want.v, 3, MPFR_RNDN);
        mpfr_rec_sqrt(want.v, want.v, MPFR_RNDN);
        mpfr_neg(want.v, want.v, MPFR_RNDN);
        EXPECT_LT(relative_error_units(got.v, want.v, 200), 8.0) << mpfr_print_rnd_mode(rnd);
    }
}

// ---------------------------------------------------------------- exactness

// Every symbol with j1, j2 <= 5/2 and j3 <= 3 against the independent evaluation.
TEST(Wigner3jTest, AgreesWithRationalReferenceForSmallMomenta) {
    int nonzero = 0;
    for (int tj1 = 0; tj1 <= 5; ++tj1)
        for (int tj2 = 0; tj2 <= 5; ++tj2)
            for (int tj3 = std::abs(tj1 - tj2); tj3 <= std::min(tj1 + tj2, 6); tj3 += 2)
                for (int tm1 = -tj1; tm1 <= tj1; tm1 += 2)
                    for (int tm2 = -tj2; tm2 <= tj2; tm2 += 2) {
                        const int tm3 = -tm1 - tm2;
                        if (std::abs(tm3) > tj3) continue;
                        const Args a = {tj1, tj2, tj3, tm1, tm2, tm3};
                        SignedSquare got, want;
                        exact_3j(&got, a);
                        reference_3j(&want, a);
                        EXPECT_TRUE(got.equals(want)) << show(a);
                        nonzero += want.sign != 0;
                    }
    EXPECT_GT(nonzero, 300);
}

TEST(Wigner3jTest, AgreesWithRationalReferenceForLargeMomenta) {
    const Args rows[] = {
        {8000, 6000, 4000, 100, -300, 200},
        {6001, 5999, 3000, -1001, 999, 2},
        {4000, 3000, 2000, 4000, -3000, -1000},
        {7000, 7000, 2, 7000, -7000, 0},
    };
    for (const Args &a : rows) {
        SignedSquare got, want;
        exact_3j(&got, a);
        reference_3j(&want, a);
        EXPECT_NE(want.sign, 0) << show(a);
        EXPECT_TRUE(got.equals(want)) << show(a);
    }
}

// ---------------------------------------------------------------- identities

// sum over m1, m2 of (2j3+1) (j1 j2 j3; m1 m2 m3) (j1 j2 j3'; m1 m2 m3') = delta delta.
TEST(Wigner3jTest, Orthogonality) {
    const std::pair<int, int> pairs[] = {{2, 2}, {3, 5}, {4, 7}, {6, 6}, {9, 4}};
    Mpfr sum(128), a(128), b(128), delta(128);
    for (auto [tj1, tj2] : pairs) {
        for (int tj3 = std::abs(tj1 - tj2); tj3 <= tj1 + tj2; tj3 += 2)
            for (int tk3 = std::abs(tj1 - tj2); tk3 <= tj1 + tj2; tk3 += 2)
                for (int tm3 = -std::min(tj3, tk3); tm3 <= std::min(tj3, tk3); tm3 += 2) {
                    mpfr_set_zero(sum.v, 1);
                    for (int tm1 = -tj1; tm1 <= tj1; tm1 += 2) {
                        const int tm2 = -tm3 - tm1;
                        if (std::abs(tm2) > tj2) continue;
                        wigner3j_mpfr(a.v, tj1, tj2, tj3, tm1, tm2, tm3, MPFR_RNDN);
                        wigner3j_mpfr(b.v, tj1, tj2, tk3, tm1, tm2, tm3, MPFR_RNDN);
                        mpfr_mul(a.v, a.v, b.v, MPFR_RNDN);
                        mpfr_add(sum.v, sum.v, a.v, MPFR_RNDN);
                    }
                    mpfr_mul_ui(sum.v, sum.v, static_cast<unsigned long>(tj3 + 1), MPFR_RNDN);
                    mpfr_sub_ui(sum.v, sum.v, tj3 == tk3 ? 1 : 0, MPFR_RNDN);
                    EXPECT_LT(std::fabs(mpfr_get_d(sum.v, MPFR_RNDN)), 0x1p-110)
                        << tj1 << " " << tj2 << " " << tj3 << " " << tk3 << " " << tm3;
                }
    }
}

// A symbol and its image under a symmetry are equal as exact numbers, up to the
// phase (-1)^(j1+j2+j3) of odd column permutations and of reversing every m.
TEST(Wigner3jTest, PermutationAndReversalSymmetries) {
    const Args rows[] = {{10, 8, 6, 2, -2, 0}, {7, 5, 4, 3, -1, -2}, {12, 9, 5, -4, 3, 1},
                         {20, 16, 14, 6, -10, 4}, {9, 7, 8, 1, 1, -2}, {401, 299, 300, -51, 37, 14}};
    for (const Args &a : rows) {
        SCOPED_TRACE(show(a));
        const int odd_phase = ((a[0] + a[1] + a[2]) / 2) % 2 ? -1 : 1;
        SignedSquare base;
        exact_3j(&base, a);
        ASSERT_NE(base.sign, 0);
        const int perms[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {1, 0, 2}, {0, 2, 1}, {2, 1, 0}};
        for (int p = 0; p < 6; ++p) {
            const int *c = perms[p];
            const int phase = p < 3 ? 1 : odd_phase;
            SignedSquare img;
            exact_3j(&img, {a[c[0]], a[c[1]], a[c[2]], a[3 + c[0]], a[3 + c[1]], a[3 + c[2]]});
            EXPECT_TRUE(img.equals(base, phase)) << "permutation " << p;
            exact_3j(&img, {a[c[0]], a[c[1]], a[c[2]], -a[3 + c[0]], -a[3 + c[1]], -a[3 + c[2]]});
            EXPECT_TRUE(img.equals(base, phase * odd_phase)) << "reversed, permutation " << p;
        }
    }
}

// Regge: (j1 j2 j3; m1 m2 m3) = (j1, (j2+j3-m1)/2, (j2+j3+m1)/2;
//                                j3-j2, (j2-j3-m1)/2 - m3, (j2-j3+m1)/2 + m3),
// in two-j form.  With all m zero on the left the right side has m != 0, so the
// closed form and the Racah sum are checked against each other.
TEST(Wigner3jTest, ReggeSymmetry) {
    const Args rows[] = {{10, 8, 6, 2, -2, 0}, {7, 5, 4, 3, -1, -2}, {12, 9, 5, -4, 3, 1},
                         {8, 6, 6, 0, 0, 0},   {20, 14, 10, 0, 0, 0}, {9, 7, 8, 1, 1, -2},
                         {4000, 3000, 2000, 0, 0, 0}, {6001, 5999, 3000, -1001, 999, 2}};
    for (const Args &a : rows) {
        SCOPED_TRACE(show(a));
        const int tj1 = a[0], tj2 = a[1], tj3 = a[2], tm1 = a[3], tm3 = a[5];
        const Args image = {tj1,
                            (tj2 + tj3 - tm1) / 2,
                            (tj2 + tj3 + tm1) / 2,
                            tj3 - tj2,
                            (tj2 - tj3 - tm1) / 2 - tm3,
                            (tj2 - tj3 + tm1) / 2 + tm3};
        SignedSquare x, y;
        exact_3j(&x, a);
        exact_3j(&y, image);
        EXPECT_NE(x.sign, 0);
        EXPECT_TRUE(x.equals(y)) << "image " << show(image);
    }
}

// ---------------------------------------------------------------- precisions

// ---------------------------------------------------------------- selection rules

void expect_zero_everywhere(const Args &a) {
    SCOPED_TRACE(show(a));
    Record r;
    wigner3j_exact(a[0], a[1], a[2], a[3], a[4], a[5], &r.e);
    EXPECT_EQ(r.e.is_zero, 1);
    EXPECT_TRUE(is_positive_zero(wigner3j_f(a[0], a[1], a[2], a[3], a[4], a[5])));
    EXPECT_TRUE(is_positive_zero(wigner3j(a[0], a[1], a[2], a[3], a[4], a[5])));
    EXPECT_TRUE(is_positive_zero(wigner3j_l(a[0], a[1], a[2], a[3], a[4], a[5])));
    Mpfr rop(200);
    mpfr_set_si(rop.v, -1, MPFR_RNDN);
    wigner3j_mpfr(rop.v, a[0], a[1], a[2], a[3], a[4], a[5], MPFR_RNDU);
    EXPECT_TRUE(mpfr_zero_p(rop.v));
    EXPECT_EQ(mpfr_signbit(rop.v), 0);
}

TEST(Wigner3jTest, SelectionRulesGiveZero) {
    const Args rows[] = {
        {2, 2, 2, 0, 0, 0},        // J odd in the closed form
        {2, 2, 2, 2, 0, 0},        // projections do not add up
        {2, 2, 2, 4, -2, -2},      // |m1| > j1
        {2, 2, 2, 0, 4, -4},       // |m2| > j2
        {2, 2, 1, 1, -1, 0},       // j3 - m3 odd
        {1, 2, 2, 0, 0, 0},        // j1 - m1 odd
        {1, 1, 1, 1, -1, 0},       // j1 + j2 + j3 odd
        {2, 2, 6, 0, 0, 0},        // j3 > j1 + j2
        {8, 2, 2, 0, 0, 0},        // |j1 - j2| > j3
        {-2, 2, 0, 0, 0, 0},       // negative momentum
        {2, -2, 0, 0, 0, 0},
        {20000, 20000, 20002, 0, 0, 0},  // J odd: no factorial is built
    };
    for (const Args &a : rows) expect_zero_everywhere(a);
}

// Arguments whose sums and differences do not fit an int are formed in 64 bits;
// each of these fails a selection rule and gives zero.
TEST(Wigner3jTest, ExtremeArgumentsGiveZero) {
    const int M = INT_MAX, m = INT_MIN;
    const Args rows[] = {
        {m, m, m, m, m, m},
        {M, M, M, M, M, M},
        {m, 0, 0, 0, 0, 0},
        {0, 0, 0, m, M, 1},           // projections add up to 0; |m1| = 2^31 > j1
        {M, M, M, m, M, 1},
        {M, M, M, M, m + 1, 0},       // j3 - m3 odd
        {M, M, M - 1, M, m, 1},       // |m2| = 2^31 > j2
        {M, M, M, 1, -1, 0},          // j3 - m3 odd
        {M - 1, M - 1, M - 1, 0, 0, 0},  // J = 3 (2^30 - 1) is odd
        {M, 1, M - 1, 0, 0, 0},       // j1 - m1 odd
        {M, M, 0, 1, 1, -2},          // |m3| > j3
        {M - 1, 0, 2, 0, 0, 0},       // |j1 - j2| > j3
        {2, 2, M - 1, 0, 0, 0},       // j3 > j1 + j2
        {M, m, 1, 1, -1, 0},
        {m, m, 0, m, m, 0},
        {M, M, M, M, M, m},           // 2^32 - 2 - 2^31 != 0
    };
    for (const Args &a : rows) expect_zero_everywhere(a);
}

TEST(Wigner3jTest, MaxFactorial) {
    const int M = INT_MAX, m = INT_MIN;
    struct Row {
        Args a;
        int want;
    };
    const Row rows[] = {
        {{2, 2, 0, 0, 0, 0}, 3},
        {{1, 1, 2, 1, -1, 0}, 3},
        {{10, 8, 6, 2, -2, 0}, 13},
        {{20000, 20000, 20000, 0, 0, 0}, 30001},
        {{-1, 0, 0, 0, 0, 0}, 1},   // -1 / 2 truncates to 0
        {{-3, 0, 0, 0, 0, 0}, 0},
        {{M, M, M, m, m, m}, M},    // saturates
        {{M, 1, 0, 0, 0, 0}, 1073741825},
        {{m, m, m, 0, 0, 0}, m},
        {{m, M, 0, 0, 0, 0}, 1},
    };
    for (const Row &row : rows) {
        const Args &a = row.a;
        EXPECT_EQ(wigner3j_max_factorial(a[0], a[1], a[2], a[3], a[4], a[5]), row.want) << show(a);
    }
}

// ---------------------------------------------------------------- factorial limit

// The message names the first factorial argument beyond the table in the order
// of evaluation; for the huge rows that is d1, an int, although J is not.
TEST(Wigner3jDeathTest, FactorialLimitStops) {
    const int M = INT_MAX;
    struct Row {
        Args a;
        long long first;
    };
    const Row rows[] = {
        {{20000, 20000, 20000, 0, 0, 0}, 30001},             // closed form: (J + 1)!
        {{20000, 20000, 20000, 2, -2, 0}, 30001},            // Racah sum: (J + 1)!
        {{40042, 2, 40040, 0, 0, 0}, 40040},                 // d1 = 2 passes, d2 does not
        {{40000, 40000, 40000, 40000, -40000, 0}, 40000},    // d1..d3 pass, (j1 + m1)! not
        {{M, 1, M - 1, 1, -1, 0}, 2147483646},               // j1 + j2 = 2^31 >= j3
        {{M - 1, M - 1, 0, 0, 0, 0}, 2147483646},
        {{M, M, 0, M, -M, 0}, 2147483647},
        {{M, M, M - 1, 1, -1, 0}, 1073741824},
    };
    for (const Row &row : rows) {
        const Args &a = row.a;
        EXPECT_EXIT(wigner3j(a[0], a[1], a[2], a[3], a[4], a[5]),
                    kAborted, factorial_limit_lines(row.first))
            << show(a);
    }
    const Args &a = rows[0].a;
    EXPECT_EXIT(
        {
            Record r;
            wigner3j_exact(a[0], a[1], a[2], a[3], a[4], a[5], &r.e);
        },
        kAborted, factorial_limit_lines(30001));
}

// Once the workspace and the factorial cache have grown for a symbol, evaluating
// it again allocates nothing: any allocation would fail and abort.
TEST(Wigner3jDeathTest, WarmWorkspaceDoesNotAllocate) {
    const auto evaluate_twice = [] {
        const Args a = {8000, 6000, 4000, 100, -300, 200};
        const double first = wigner3j(a[0], a[1], a[2], a[3], a[4], a[5]);
        xalloc_set_test_failure_countdown(0);
        const double again = wigner3j(a[0], a[1], a[2], a[3], a[4], a[5]);
        xalloc_set_test_failure_countdown(-1);
        std::exit(first == again ? 0 : 1);
    };
    EXPECT_EXIT(evaluate_twice(), testing::ExitedWithCode(0), "^$");
}

// ---------------------------------------------------------------- threads

TEST(Wigner3jTest, ThreadsAgreeWithOneThread) {
    std::vector<Args> symbols;
    for (int tj1 = 0; tj1 <= 8; ++tj1)
        for (int tj2 = 0; tj2 <= 8; ++tj2)
            for (int tj3 = std::abs(tj1 - tj2); tj3 <= tj1 + tj2; tj3 += 2)
                for (int tm1 = -tj1; tm1 <= tj1; tm1 += 2)
                    for (int tm2 = -tj2; tm2 <= tj2; tm2 += 2)
                        if (std::abs(tm1 + tm2) <= tj3) symbols.push_back({tj1, tj2, tj3, tm1, tm2, -tm1 - tm2});
    symbols.push_back({8000, 6000, 4000, 100, -300, 200});
    symbols.push_back({4000, 4000, 4000, 0, 0, 0});
    std::vector<double> want;
    for (const Args &a : symbols) want.push_back(wigner3j(a[0], a[1], a[2], a[3], a[4], a[5]));

    constexpr int kThreads = 8;
    const auto got = evaluate_on_threads(kThreads, symbols.size(), [&](size_t k) {
        const Args &a = symbols[k];
        return wigner3j(a[0], a[1], a[2], a[3], a[4], a[5]);
    });
    for (int t = 0; t < kThreads; ++t)
        for (size_t k = 0; k < symbols.size(); ++k)
            EXPECT_TRUE(same_bits(got[t][k], want[k]))
                << "thread " << t << " " << show(symbols[k]);
}

}  // namespace
