// Fano X coefficient: known values, its relation to the 9j symbol, the
// orthogonality of the recoupling matrix, the four precisions, huge input.
#include <ondrel.h>

#include <gtest/gtest.h>

#include "support/coupling.hpp"
#include "support/precisions.hpp"

#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using namespace support;

using Nine = std::array<int, 9>;

// Checks the Fano X coefficient against fixed values, an independent route through the 9j symbol,
// and the orthogonality it must have as a change of basis. The nine arguments are doubled angular
// momenta, row by row, so an odd entry stands for a half-integer. A grid of small argument lists
// feeds both the 9j comparison and the comparison of the four precisions, while impossible or huge
// arguments must give positive zero without overflow.
double x_d(const Nine &a) { return fano_x(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]); }

TEST(FanoX, KnownValues) {
    const struct {
        Nine a;
        double value;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0, 0}, 1.0},
        {{1, 1, 2, 1, 1, 2, 2, 2, 4}, 1.0},
        {{0, 1, 1, 1, 0, 1, 1, 1, 0}, -1.0},
        {{1, 1, 2, 1, 1, 0, 2, 2, 2}, 0.7071067811865476},
        {{4, 4, 4, 4, 4, 4, 4, 4, 4}, 41.0 / 98},
    };
    // Near 1 the tolerance admits one double step above and three below, so this is almost a bit
    // comparison.
    for (const auto &c : cases) EXPECT_NEAR(x_d(c.a), c.value, 4e-16) << c.a[2];
    EXPECT_EQ(x_d({0, 0, 0, 0, 0, 0, 0, 0, 0}), 1.0);
}

TEST(FanoX, ZeroSymbols) {
    // In the first entry all rows are equal and the nine j sum to 9, which is odd. Swapping two
    // rows then flips the sign of the symbol, so it must vanish although every triangle holds. In
    // the last entry the bottom row couples, and it is the first column (0, 0, INT_MAX) that
    // breaks.
    const Nine cases[] = {
        {2, 2, 2, 2, 2, 2, 2, 2, 2},  // the 9j sum cancels; the weights change nothing
        {1, 1, 1, 0, 0, 0, 1, 1, 1},  // odd row sum
        {2, 0, 0, 0, 0, 0, 0, 0, 0},  // broken triangle
        {-1, 1, 0, 1, 1, 0, 0, 0, 0},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX},
        {INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN},
        {INT_MAX - 1, INT_MAX - 1, 0, INT_MAX - 1, INT_MAX - 1, 0, INT_MAX, 1, 1},
        {0, 0, 0, 0, 0, 0, INT_MAX, INT_MAX, 0},  // tj7 + 1 would overflow
    };
    for (const Nine &a : cases) {
        const std::string where = spaced({a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]});
        expect_positive_zero(fano_x_f(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]), x_d(a),
                             fano_x_l(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]), where);
        expect_mpfr_positive_zero(
            [&](mpfr_ptr r, mpfr_rnd_t rnd) {
                fano_x_mpfr(r, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], rnd);
            },
            where);
    }
}

// Every argument list with all two-j values up to 2 (19683 of them).
std::vector<Nine> small_grid() {
    std::vector<Nine> out;
    Nine a{};
    for (int code = 0; code < 19683; ++code) {
        int c = code;
        // The base-3 digits of code, lowest first, become the entries: code 5 gives {2, 1, 0,
        // ...}. All nine entries are rewritten each time, so nothing carries over from the
        // previous list.
        for (int &v : a) {
            v = c % 3;
            c /= 3;
        }
        out.push_back(a);
    }
    return out;
}

// X = sqrt((tj3+1)(tj6+1)(tj7+1)(tj8+1)) {9j}, with the weights applied in MPFR
// at a higher precision than the result.
TEST(FanoX, IsTheWeightedNineJSymbol) {
    mpfr_t x, ref, w;
    mpfr_init2(x, 200);
    mpfr_init2(ref, 256);
    mpfr_init2(w, 256);
    int nonzero = 0;
    for (const Nine &a : small_grid()) {
        fano_x_mpfr(x, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], MPFR_RNDN);
        wigner9j_mpfr(ref, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], MPFR_RNDN);
        // A zero 9j symbol demands an exact zero from X too, and it must be skipped here because
        // the relative error below divides by ref.
        if (mpfr_zero_p(ref)) {
            EXPECT_TRUE(mpfr_zero_p(x));
            continue;
        }
        ++nonzero;
        // The cast makes the whole product unsigned long. For {0, 1, 1, 1, 0, 1, 1, 1, 0} it is
        // 16, so the 9j symbol is scaled by 4.
        mpfr_set_ui(w, static_cast<unsigned long>(a[2] + 1) * (a[5] + 1) * (a[6] + 1) * (a[7] + 1),
                    MPFR_RNDN);
        mpfr_sqrt(w, w, MPFR_RNDN);
        mpfr_mul(ref, ref, w, MPFR_RNDN);
        // w has done its work as the weight and now holds the relative error. The bound 2^-190
        // leaves ten bits of slack below the 200 bits of x.
        mpfr_sub(w, x, ref, MPFR_RNDN);
        mpfr_div(w, w, ref, MPFR_RNDN);
        EXPECT_LT(std::fabs(mpfr_get_d(w, MPFR_RNDN)), std::ldexp(1.0, -190));
    }
    // Guards against a grid that passes only because everything is zero.
    EXPECT_GT(nonzero, 100);
    // The argument list is variadic, so the terminating null needs the pointer type spelled out.
    mpfr_clears(x, ref, w, static_cast<mpfr_ptr>(nullptr));
}

// For fixed j1, j2, j4, j5, j9, X is the orthogonal matrix between the bases
// ((j1 j2) j3, (j4 j5) j6) and ((j1 j4) j7, (j2 j5) j8) of total momentum j9.
TEST(FanoX, RecouplingMatrixIsOrthogonal) {
    int checked = 0;
    for (int tj1 = 0; tj1 <= 3; ++tj1)
        for (int tj2 = 0; tj2 <= 2; ++tj2)
            for (int tj4 = 0; tj4 <= 2; ++tj4)
                for (int tj5 = 0; tj5 <= 2; ++tj5)
                    for (int tj9 = 0; tj9 <= 6; ++tj9) {
                        std::vector<std::array<int, 2>> rows, cols;
                        // A bound of 6 covers every intermediate value, since tj1 + tj2 and tj1 +
                        // tj4 reach at most 5 and the other pairs at most 4.
                        for (int a = 0; a <= 6; ++a)
                            for (int b = 0; b <= 6; ++b) {
                                if (triangle(tj1, tj2, a) && triangle(tj4, tj5, b) &&
                                    triangle(a, b, tj9))
                                    rows.push_back({a, b});
                                if (triangle(tj1, tj4, a) && triangle(tj2, tj5, b) &&
                                    triangle(a, b, tj9))
                                    cols.push_back({a, b});
                            }
                        // Must stop the test on a mismatch, because the n by n storage and the
                        // indexing of cols below rely on equal counts. Four spins tj = 1 with tj9
                        // = 2 give the pairs (0, 2), (2, 0) and (2, 2) on both sides.
                        ASSERT_EQ(rows.size(), cols.size());
                        const size_t n = rows.size();
                        std::vector<long double> x(n * n);
                        for (size_t i = 0; i < n; ++i)
                            for (size_t k = 0; k < n; ++k)
                                x[i * n + k] = fano_x_l(tj1, tj2, rows[i][0], tj4, tj5, rows[i][1],
                                                        cols[k][0], cols[k][1], tj9);
                        for (size_t k = 0; k < n; ++k)
                            for (size_t l = 0; l < n; ++l) {
                                long double sum = 0;
                                for (size_t i = 0; i < n; ++i) sum += x[i * n + k] * x[i * n + l];
                                // On the diagonal the cast rounds first, and no double other than
                                // 1.0 lies within 1e-17 of 1, so the sum must round to exactly 1.
                                // Off the diagonal the tolerance acts as written.
                                EXPECT_NEAR(static_cast<double>(sum), k == l ? 1.0 : 0.0, 1e-17)
                                    << tj1 << " " << tj2 << " " << tj4 << " " << tj5 << " "
                                    << tj9;
                            }
                        // Counts only matrices with off-diagonal elements; empty and 1 by 1 cases
                        // say little about orthogonality.
                        checked += n > 1;
                    }
    EXPECT_GT(checked, 50);
}

TEST(FanoX, FourPrecisionsAgree) {
    mpfr_t r;
    mpfr_init2(r, 128);
    for (const Nine &a : small_grid()) {
        const double d = x_d(a);
        const float f = fano_x_f(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
        const long double l = fano_x_l(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
        fano_x_mpfr(r, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], MPFR_RNDN);
        const long double m = mpfr_get_ld(r, MPFR_RNDN);
        expect_precisions_agree(f, d, l, m);
    }
    mpfr_clear(r);
}

TEST(FanoX, MaxFactorial) {
    EXPECT_EQ(fano_x_max_factorial(1, 1, 2, 1, 1, 2, 2, 2, 4), 12);
    // The weights are plain integers under a root and add no factorial, so the limit equals that
    // of the 9j symbol.
    EXPECT_EQ(fano_x_max_factorial(1, 1, 2, 1, 1, 2, 2, 2, 4),
              wigner9j_max_factorial(1, 1, 2, 1, 1, 2, 2, 2, 4));
    // At both ends of the int range the result must saturate instead of wrapping.
    EXPECT_EQ(fano_x_max_factorial(INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX,
                                   INT_MAX, INT_MAX),
              INT_MAX);
    EXPECT_EQ(fano_x_max_factorial(INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN,
                                   INT_MIN, INT_MIN),
              INT_MIN);
}

}  // namespace
