// Wigner 6j symbol: fixed values and exact records, an independent exact
// evaluation with FLINT rationals, a closed form at large momenta, the sum of
// four 3j symbols, orthogonality, the tetrahedral symmetries, agreement of the
// four precisions, extreme arguments, the factorial-limit stop and threads.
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
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace support;

using Args = std::array<int, 6>;

std::string show(const Args &a) {
    std::string s = "{";
    for (size_t i = 0; i < a.size(); ++i) s += (i ? ", " : "") + std::to_string(a[i]);
    return s + "}";
}

void exact_6j(SignedSquare *out, const Args &a) {
    Record r;
    wigner6j_exact(a[0], a[1], a[2], a[3], a[4], a[5], &r.e);
    value_of(out, r.e);
}

// Racah's formula with FLINT factorials and rationals; the four triads of the
// arguments must satisfy the triangle conditions.
void reference_6j(SignedSquare *out, const Args &a) {
    fmpz_t f;
    fmpz_init(f);
    fmpq_t pre, sum, t;
    fmpq_init(pre);
    fmpq_init(sum);
    fmpq_init(t);
    fmpq_one(pre);
    auto fac = [&](long n) {
        fmpz_fac_ui(f, static_cast<ulong>(n));
        return f;
    };
    const int triads[4][3] = {{0, 1, 2}, {0, 4, 5}, {3, 1, 5}, {3, 4, 2}};
    long alpha[4];
    for (int t4 = 0; t4 < 4; ++t4) {
        const long x = a[triads[t4][0]], y = a[triads[t4][1]], z = a[triads[t4][2]];
        for (long n : {(x + y - z) / 2, (x - y + z) / 2, (-x + y + z) / 2})
            fmpq_mul_fmpz(pre, pre, fac(n));
        alpha[t4] = (x + y + z) / 2;
        fmpq_div_fmpz(pre, pre, fac(alpha[t4] + 1));
    }
    const long beta[3] = {(long{a[0]} + a[1] + a[3] + a[4]) / 2, (long{a[1]} + a[2] + a[4] + a[5]) / 2,
                          (long{a[2]} + a[0] + a[5] + a[3]) / 2};
    const long kmin = *std::max_element(alpha, alpha + 4);
    const long kmax = *std::min_element(beta, beta + 3);
    fmpz_t d;
    fmpz_init(d);
    for (long k = kmin; k <= kmax; ++k) {
        fmpz_one(d);
        for (long al : alpha) fmpz_mul(d, d, fac(k - al));
        for (long be : beta) fmpz_mul(d, d, fac(be - k));
        fmpq_set_fmpz_frac(t, fac(k + 1), d);
        if (k % 2) fmpq_neg(t, t);
        fmpq_add(sum, sum, t);
    }
    out->sign = fmpq_sgn(sum);
    fmpq_mul(out->square, sum, sum);
    fmpq_mul(out->square, out->square, pre);
    fmpz_clear(d);
    fmpq_clear(pre);
    fmpq_clear(sum);
    fmpq_clear(t);
    fmpz_clear(f);
}

// ---------------------------------------------------------------- fixed values

TEST(Wigner6jTest, ListedDoubleValues) {
    struct Row {
        Args a;
        double want;
    };
    const Row rows[] = {
        {{0, 0, 0, 0, 0, 0}, 1.0},
        {{2, 2, 2, 2, 2, 2}, 0.16666666666666666},
        {{1, 1, 2, 1, 1, 0}, 0.5},
        {{1, 1, 0, 1, 1, 0}, -0.5},
        {{4, 4, 4, 4, 4, 4}, -0.04285714285714286},
    };
    for (const Row &row : rows) {
        const Args &a = row.a;
        EXPECT_EQ(wigner6j(a[0], a[1], a[2], a[3], a[4], a[5]), row.want) << show(a);
    }
}

TEST(Wigner6jTest, ExactRecords) {
    struct Row {
        Args a;
        int sum_sign;
        long sum, den;
    };
    const Row rows[] = {
        {{2, 2, 2, 2, 2, 2}, 1, 96, 576},
        {{1, 1, 0, 1, 1, 0}, -1, 2, 4},
        {{4, 4, 4, 4, 4, 4}, -1, 17010, 396900},
    };
    for (const Row &row : rows) {
        const Args &a = row.a;
        SCOPED_TRACE(show(a));
        Record r;
        wigner6j_exact(a[0], a[1], a[2], a[3], a[4], a[5], &r.e);
        EXPECT_EQ(r.e.is_zero, 0);
        EXPECT_EQ(r.e.phase, 1);
        EXPECT_EQ(r.e.sum_sign, row.sum_sign);
        EXPECT_EQ(fmpz_cmp_si(&r.e.sum, row.sum), 0);
        EXPECT_EQ(fmpz_cmp_si(&r.e.den, row.den), 0);
        EXPECT_TRUE(fmpz_is_one(&r.e.num));
        EXPECT_TRUE(fmpz_is_one(&r.e.root_num));
        EXPECT_TRUE(fmpz_is_one(&r.e.root_den));
    }
}

TEST(Wigner6jTest, NonTrivialZeros) {
    const Args zeros[] = {{2, 4, 4, 6, 4, 4}, {3, 3, 4, 4, 4, 3}, {3, 5, 6, 7, 7, 6}};
    for (const Args &a : zeros) {
        SCOPED_TRACE(show(a));
        SignedSquare ref;
        reference_6j(&ref, a);
        ASSERT_EQ(ref.sign, 0);
        Record r;
        wigner6j_exact(a[0], a[1], a[2], a[3], a[4], a[5], &r.e);
        EXPECT_EQ(r.e.is_zero, 0);
        EXPECT_TRUE(fmpz_is_zero(&r.e.sum));
        EXPECT_TRUE(is_positive_zero(wigner6j_f(a[0], a[1], a[2], a[3], a[4], a[5])));
        EXPECT_TRUE(is_positive_zero(wigner6j(a[0], a[1], a[2], a[3], a[4], a[5])));
        EXPECT_TRUE(is_positive_zero(wigner6j_l(a[0], a[1], a[2], a[3], a[4], a[5])));
        Mpfr rop(100);
        mpfr_set_si(rop.v, -3, MPFR_RNDN);
        wigner6j_mpfr(rop.v, a[0], a[1], a[2], a[3], a[4], a[5], MPFR_RNDD);
        EXPECT_TRUE(mpfr_zero_p(rop.v));
        EXPECT_EQ(mpfr_signbit(rop.v), 0);
    }
}

// ---------------------------------------------------------------- exactness

TEST(Wigner6jTest, AgreesWithRationalReferenceForSmallMomenta) {
    int nonzero = 0;
    for (int t1 = 0; t1 <= 4; ++t1)
        for (int t2 = 0; t2 <= 4; ++t2)
            for (int t3 = 0; t3 <= 4; ++t3)
                for (int t4 = 0; t4 <= 4; ++t4)
                    for (int t5 = 0; t5 <= 4; ++t5)
                        for (int t6 = 0; t6 <= 4; ++t6) {
                            const Args a = {t1, t2, t3, t4, t5, t6};
                            const bool valid = triangle(t1, t2, t3) && triangle(t1, t5, t6) &&
                                               triangle(t4, t2, t6) && triangle(t4, t5, t3);
                            SignedSquare got, want;
                            exact_6j(&got, a);
                            if (valid) reference_6j(&want, a);
                            EXPECT_TRUE(got.equals(want)) << show(a);
                            nonzero += want.sign != 0;
                        }
    EXPECT_GT(nonzero, 300);
}

TEST(Wigner6jTest, AgreesWithRationalReferenceForLargeMomenta) {
    const Args rows[] = {
        {6000, 5000, 3000, 4000, 4500, 2500},
        {5001, 4999, 6000, 3001, 2999, 4000},
        {8000, 8000, 2, 7999, 7999, 3},
    };
    for (const Args &a : rows) {
        SignedSquare got, want;
        exact_6j(&got, a);
        reference_6j(&want, a);
        EXPECT_NE(want.sign, 0) << show(a);
        EXPECT_TRUE(got.equals(want)) << show(a);
    }
}

// {a b c; 0 c b} = (-1)^(a+b+c) / sqrt((2b+1)(2c+1)), up to j of ten thousand.
TEST(Wigner6jTest, ClosedFormWithAZero) {
    const std::array<int, 3> rows[] = {{2, 2, 2}, {3, 5, 4}, {200, 150, 100}, {8000, 6001, 5999},
                                       {12000, 12000, 12000}, {1, 19999, 20000}};
    for (const auto &[ta, tb, tc] : rows) {
        SignedSquare got, want;
        exact_6j(&got, {ta, tb, tc, 0, tc, tb});
        want.sign = ((ta + tb + tc) / 2) % 2 ? -1 : 1;
        fmpq_set_si(want.square, 1, static_cast<ulong>(tb + 1) * static_cast<ulong>(tc + 1));
        EXPECT_TRUE(got.equals(want)) << ta << " " << tb << " " << tc;
    }
}

// ---------------------------------------------------------------- identities

// {j1 j2 j3; j4 j5 j6} = sum over m of (-1)^(sum of j - m)
//   (j1 j2 j3; -m1 -m2 -m3) (j1 j5 j6; m1 -m5 m6) (j4 j2 j6; m4 m2 -m6) (j4 j5 j3; -m4 m5 m3),
// with m3, m5, m6 fixed by m1, m2, m4.
TEST(Wigner6jTest, SumOfFourThreeJSymbols) {
    const Args rows[] = {{2, 2, 2, 2, 2, 2}, {1, 1, 2, 1, 1, 0}, {4, 3, 5, 2, 3, 3},
                         {6, 4, 4, 5, 3, 5}, {3, 5, 6, 7, 7, 6}, {5, 5, 4, 3, 3, 4}};
    Mpfr sum(128), t(128), x(128);
    for (const Args &a : rows) {
        const int t1 = a[0], t2 = a[1], t3 = a[2], t4 = a[3], t5 = a[4], t6 = a[5];
        mpfr_set_zero(sum.v, 1);
        for (int m1 = -t1; m1 <= t1; m1 += 2)
            for (int m2 = -t2; m2 <= t2; m2 += 2)
                for (int m4 = -t4; m4 <= t4; m4 += 2) {
                    const int m3 = -m1 - m2, m6 = m4 + m2, m5 = m1 + m6;
                    if (std::abs(m3) > t3 || std::abs(m5) > t5 || std::abs(m6) > t6) continue;
                    const int phase2 = t1 - m1 + t2 - m2 + t3 - m3 + t4 - m4 + t5 - m5 + t6 - m6;
                    wigner3j_mpfr(t.v, t1, t2, t3, -m1, -m2, -m3, MPFR_RNDN);
                    wigner3j_mpfr(x.v, t1, t5, t6, m1, -m5, m6, MPFR_RNDN);
                    mpfr_mul(t.v, t.v, x.v, MPFR_RNDN);
                    wigner3j_mpfr(x.v, t4, t2, t6, m4, m2, -m6, MPFR_RNDN);
                    mpfr_mul(t.v, t.v, x.v, MPFR_RNDN);
                    wigner3j_mpfr(x.v, t4, t5, t3, -m4, m5, m3, MPFR_RNDN);
                    mpfr_mul(t.v, t.v, x.v, MPFR_RNDN);
                    if ((phase2 / 2) % 2) mpfr_neg(t.v, t.v, MPFR_RNDN);
                    mpfr_add(sum.v, sum.v, t.v, MPFR_RNDN);
                }
        wigner6j_mpfr(x.v, t1, t2, t3, t4, t5, t6, MPFR_RNDN);
        mpfr_sub(sum.v, sum.v, x.v, MPFR_RNDN);
        EXPECT_LT(std::fabs(mpfr_get_d(sum.v, MPFR_RNDN)), 0x1p-110) << show(a);
    }
}

// sum over j3 of (2j3+1)(2j6+1) {j1 j2 j3; j4 j5 j6} {j1 j2 j3; j4 j5 j6'} = delta(j6, j6').
TEST(Wigner6jTest, Orthogonality) {
    const std::array<int, 4> sets[] = {{2, 2, 2, 2}, {3, 5, 4, 4}, {6, 7, 5, 8}, {8, 8, 8, 8},
                                       {400, 401, 399, 400}};
    Mpfr sum(128), a(128), b(128);
    for (const auto &[t1, t2, t4, t5] : sets) {
        // j6 ranges over the momenta that close both (j1 j5 j6) and (j4 j2 j6).
        std::vector<int> six;
        for (int t6 = 0; t6 <= t1 + t5; ++t6)
            if (triangle(t1, t5, t6) && triangle(t4, t2, t6)) six.push_back(t6);
        ASSERT_FALSE(six.empty());
        // For the large set only the first, middle and last pairs: the sum is long.
        std::vector<std::pair<int, int>> pairs;
        if (t1 > 100) {
            const int lo = six.front(), mid = six[six.size() / 2], hi = six.back();
            pairs = {{lo, lo}, {mid, mid}, {lo, mid}, {mid, hi}};
        } else {
            for (int x : six)
                for (int y : six) pairs.push_back({x, y});
        }
        for (auto [t6, u6] : pairs) {
            mpfr_set_zero(sum.v, 1);
            for (int t3 = std::abs(t1 - t2); t3 <= t1 + t2; t3 += 2) {
                wigner6j_mpfr(a.v, t1, t2, t3, t4, t5, t6, MPFR_RNDN);
                wigner6j_mpfr(b.v, t1, t2, t3, t4, t5, u6, MPFR_RNDN);
                mpfr_mul(a.v, a.v, b.v, MPFR_RNDN);
                mpfr_mul_ui(a.v, a.v, static_cast<unsigned long>(t3 + 1), MPFR_RNDN);
                mpfr_add(sum.v, sum.v, a.v, MPFR_RNDN);
            }
            mpfr_mul_ui(sum.v, sum.v, static_cast<unsigned long>(t6 + 1), MPFR_RNDN);
            mpfr_sub_ui(sum.v, sum.v, t6 == u6 ? 1 : 0, MPFR_RNDN);
            EXPECT_LT(std::fabs(mpfr_get_d(sum.v, MPFR_RNDN)), 0x1p-100)
                << t1 << " " << t2 << " " << t4 << " " << t5 << ": " << t6 << " " << u6;
        }
    }
}

// The 24 images under column permutations and exchanging the upper and lower
// entries of two columns are all equal, as exact numbers.
TEST(Wigner6jTest, TetrahedralSymmetry) {
    const Args rows[] = {{4, 3, 5, 2, 3, 3},   {6, 4, 4, 5, 3, 5},      {8, 6, 4, 5, 7, 9},
                         {3, 5, 4, 5, 3, 4},   {41, 30, 25, 36, 27, 22}, {1, 1, 0, 1, 1, 0}};
    const int perms[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {1, 0, 2}, {0, 2, 1}, {2, 1, 0}};
    const int flips[4][3] = {{0, 0, 0}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
    for (const Args &a : rows) {
        SCOPED_TRACE(show(a));
        SignedSquare base;
        exact_6j(&base, a);
        ASSERT_NE(base.sign, 0);
        for (const auto &p : perms)
            for (const auto &f : flips) {
                Args img;
                for (int c = 0; c < 3; ++c) {
                    const int up = a[p[c]], down = a[3 + p[c]];
                    img[c] = f[c] ? down : up;
                    img[3 + c] = f[c] ? up : down;
                }
                SignedSquare x;
                exact_6j(&x, img);
                EXPECT_TRUE(x.equals(base)) << show(img);
            }
    }
}

// ---------------------------------------------------------------- precisions

// ---------------------------------------------------------------- selection rules

void expect_zero_everywhere(const Args &a) {
    SCOPED_TRACE(show(a));
    Record r;
    wigner6j_exact(a[0], a[1], a[2], a[3], a[4], a[5], &r.e);
    EXPECT_EQ(r.e.is_zero, 1);
    EXPECT_TRUE(is_positive_zero(wigner6j_f(a[0], a[1], a[2], a[3], a[4], a[5])));
    EXPECT_TRUE(is_positive_zero(wigner6j(a[0], a[1], a[2], a[3], a[4], a[5])));
    EXPECT_TRUE(is_positive_zero(wigner6j_l(a[0], a[1], a[2], a[3], a[4], a[5])));
    Mpfr rop(100);
    mpfr_set_si(rop.v, -1, MPFR_RNDN);
    wigner6j_mpfr(rop.v, a[0], a[1], a[2], a[3], a[4], a[5], MPFR_RNDU);
    EXPECT_TRUE(mpfr_zero_p(rop.v));
    EXPECT_EQ(mpfr_signbit(rop.v), 0);
}

TEST(Wigner6jTest, TriangleConditionsGiveZero) {
    const int M = INT_MAX, m = INT_MIN;
    const Args rows[] = {
        {2, 2, 6, 2, 2, 2},      // (1 1 3)
        {1, 1, 1, 1, 1, 1},      // odd triad sum
        {2, 2, 2, 2, 2, 6},      // second triad (j1 j5 j6)
        {2, 2, 2, 6, 2, 2},      // third triad (j4 j2 j6)
        {2, 2, 2, 2, 6, 4},      // (j1 j5 j6) = (1 3 2) holds, (j4 j5 j3) = (1 3 1) not
        {-2, 2, 0, 2, 2, 2},
        {2, 2, 2, 2, 2, -2},
        {-2, -2, -2, -2, -2, -2},
        // Sums beyond the int range, formed in 64 bits.
        {m, m, m, m, m, m},
        {M, M, M, M, M, M},
        {M, M, M - 1, 1, 1, 1},  // first triad holds, (M 1 1) has an odd sum
        {M, 1, M - 1, 1, M, M - 1},  // (j4 j2 j6) = (1 1 M-1) breaks
        {M, M, 2, m, M, M},      // (j1 j5 j6) = (M M M) has an odd sum
        {0, M, M, M, 0, M},      // (0 M M) holds; (j1 j5 j6) = (0 0 M) does not
    };
    for (const Args &a : rows) expect_zero_everywhere(a);
}

TEST(Wigner6jTest, MaxFactorial) {
    const int M = INT_MAX, m = INT_MIN;
    struct Row {
        Args a;
        int want;
    };
    const Row rows[] = {
        {{2, 2, 2, 2, 2, 2}, 5},
        {{2, 2, 0, 2, 2, 0}, 5},
        {{4, 4, 4, 4, 4, 4}, 9},
        {{26000, 26000, 26000, 26000, 26000, 26000}, 52001},
        {{-1, 0, 0, 0, 0, 0}, 1},  // -1 / 2 truncates to 0
        {{-3, 0, 0, 0, 0, 0}, 1},  // beta2 = 0 is the largest
        {{M, M, M, M, M, M}, M},
        {{M, M, 0, 0, 0, 0}, M},   // M + 1 saturates
        {{M, 1, 0, 0, 0, 0}, 1073741825},
        {{m, m, m, m, m, m}, m},
    };
    for (const Row &row : rows) {
        const Args &a = row.a;
        EXPECT_EQ(wigner6j_max_factorial(a[0], a[1], a[2], a[3], a[4], a[5]), row.want) << show(a);
    }
}

// ---------------------------------------------------------------- factorial limit

TEST(Wigner6jDeathTest, FactorialLimitStops) {
    const int M = INT_MAX;
    struct Row {
        Args a;
        long long first;
    };
    const Row rows[] = {
        // The three 13000! of the first triad pass; its (alpha1 + 1)! does not.
        {{26000, 26000, 26000, 26000, 26000, 26000}, 39001},
        // The prefactor passes (alpha + 1 = 18001); the term k = 20020 needs 20021!.
        {{12000, 12000, 12000, 12000, 12000, 12000}, 20021},
        // A valid symbol beyond every int sum: the first difference is M itself.
        {{M, M, 0, M, M, 0}, 2147483647},
        {{M - 1, M - 1, M - 1, M - 1, M - 1, M - 1}, 1073741823},
    };
    for (const Row &row : rows) {
        const Args &a = row.a;
        EXPECT_EXIT(wigner6j(a[0], a[1], a[2], a[3], a[4], a[5]), kAborted,
                    factorial_limit_lines(row.first))
            << show(a);
    }
}

// Once the workspace and the factorial cache have grown for a symbol, evaluating
// it again allocates nothing: any allocation would fail and abort.
TEST(Wigner6jDeathTest, WarmWorkspaceDoesNotAllocate) {
    const auto evaluate_twice = [] {
        const Args a = {6000, 5000, 3000, 4000, 4500, 2500};
        const double first = wigner6j(a[0], a[1], a[2], a[3], a[4], a[5]);
        xalloc_set_test_failure_countdown(0);
        const double again = wigner6j(a[0], a[1], a[2], a[3], a[4], a[5]);
        xalloc_set_test_failure_countdown(-1);
        std::exit(first == again ? 0 : 1);
    };
    EXPECT_EXIT(evaluate_twice(), testing::ExitedWithCode(0), "^$");
}

// ---------------------------------------------------------------- threads

TEST(Wigner6jTest, ThreadsAgreeWithOneThread) {
    std::vector<Args> symbols;
    for (int t1 = 0; t1 <= 5; ++t1)
        for (int t2 = 0; t2 <= 5; ++t2)
            for (int t3 = 0; t3 <= 5; ++t3)
                for (int t4 = 0; t4 <= 5; ++t4)
                    for (int t5 = 0; t5 <= 5; ++t5)
                        for (int t6 = 0; t6 <= 5; ++t6)
                            if (triangle(t1, t2, t3) && triangle(t1, t5, t6) &&
                                triangle(t4, t2, t6) && triangle(t4, t5, t3))
                                symbols.push_back({t1, t2, t3, t4, t5, t6});
    symbols.push_back({400, 401, 399, 400, 301, 301});
    symbols.push_back({2000, 2000, 2000, 2000, 2000, 2000});
    std::vector<double> want;
    for (const Args &a : symbols) want.push_back(wigner6j(a[0], a[1], a[2], a[3], a[4], a[5]));

    constexpr int kThreads = 8;
    const auto got = evaluate_on_threads(kThreads, symbols.size(), [&](size_t k) {
        const Args &a = symbols[k];
        return wigner6j(a[0], a[1], a[2], a[3], a[4], a[5]);
    });
    for (int t = 0; t < kThreads; ++t)
        for (size_t k = 0; k < symbols.size(); ++k)
            EXPECT_TRUE(same_bits(got[t][k], want[k]))
                << "thread " << t << " " << show(symbols[k]);
}

}  // namespace
