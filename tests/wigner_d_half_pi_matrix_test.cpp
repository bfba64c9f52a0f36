// The whole d^j(pi/2) matrix: every entry bit for bit the correctly rounded
// single element, exact zeros +0, underflow to signed zeros, the layout and the
// cap rules, and the same bits on several threads at once.
#include <ondrel.h>

#include <gtest/gtest.h>

#include "support/bits.hpp"
#include "support/threads.hpp"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace support;

std::vector<double> matrix(int tj) {
    const int n = tj + 1;
    std::vector<double> m(static_cast<size_t>(n) * n);
    EXPECT_EQ(wigner_d_half_pi_matrix_cr(tj, m.data(), n * n), n * n);
    return m;
}

// Entries (row, column) of the matrix against the single correctly rounded element.
void expect_entries(int tj, const std::vector<double> &m, int row, int column) {
    const int n = tj + 1;
    const double want = wigner_d_half_pi_cr(tj, 2 * row - tj, 2 * column - tj);
    EXPECT_TRUE(same_bits(m[static_cast<size_t>(row) * n + column], want))
        << "tj " << tj << " row " << row << " column " << column << ": "
        << m[static_cast<size_t>(row) * n + column] << " want " << want;
}

TEST(WignerDHalfPiMatrix, EveryEntryIsTheCorrectlyRoundedElement) {
    for (int tj : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16, 17, 31, 32, 63, 64, 65, 127, 128, 200}) {
        const std::vector<double> m = matrix(tj);
        for (int row = 0; row <= tj; ++row)
            for (int column = 0; column <= tj; ++column) expect_entries(tj, m, row, column);
    }
}

TEST(WignerDHalfPiMatrix, LargeMatricesAtTheEdgesAndInside) {
    // 2j = 2101: the corners 2^-j lie below the smallest double, next to them
    // subnormals, inside every entry is normal.
    for (int tj : {1001, 2101}) {
        const std::vector<double> m = matrix(tj);
        for (int i = 0; i <= tj; i += 1) {
            expect_entries(tj, m, 0, i);
            expect_entries(tj, m, i, tj);
            expect_entries(tj, m, i, i);
        }
        for (int i = 0; i <= tj; i += 97)
            for (int k = 0; k <= tj; k += 89) expect_entries(tj, m, i, k);
    }
}

TEST(WignerDHalfPiMatrix, ExactZerosArePositive) {
    // d^j_{0,m}(pi/2) = 0 for j + m odd, among others.
    for (int tj : {2, 4, 6, 10, 40}) {
        const std::vector<double> m = matrix(tj);
        int zeros = 0;
        for (double v : m)
            if (v == 0) {
                EXPECT_FALSE(std::signbit(v)) << "tj " << tj;
                ++zeros;
            }
        EXPECT_GT(zeros, 0);
    }
}

TEST(WignerDHalfPiMatrix, RowsAreOrthonormal) {
    for (int tj : {7, 20, 81}) {
        const int n = tj + 1;
        const std::vector<double> m = matrix(tj);
        for (int a = 0; a < n; ++a)
            for (int b = a; b < n; ++b) {
                long double s = 0;
                for (int k = 0; k < n; ++k)
                    s += static_cast<long double>(m[a * n + k]) * m[b * n + k];
                EXPECT_NEAR(static_cast<double>(s), a == b ? 1.0 : 0.0, 1e-15 * n);
            }
    }
}

TEST(WignerDHalfPiMatrix, CapAndLimits) {
    std::vector<double> m(30, 7.0);
    EXPECT_EQ(wigner_d_half_pi_matrix_cr(4, m.data(), 24), 25);  // too small: nothing written
    for (double v : m) EXPECT_EQ(v, 7.0);
    EXPECT_EQ(wigner_d_half_pi_matrix_cr(4, nullptr, 100), 25);
    EXPECT_EQ(wigner_d_half_pi_matrix_cr(4, m.data(), 25), 25);
    EXPECT_EQ(m[25], 7.0);
    EXPECT_EQ(wigner_d_half_pi_matrix_cr(-1, m.data(), 30), 0);
    EXPECT_EQ(wigner_d_half_pi_matrix_cr(-7, m.data(), 30), 0);
    EXPECT_EQ(wigner_d_half_pi_matrix_cr(20021, m.data(), 30), -1);
    EXPECT_EQ(wigner_d_half_pi_matrix_cr(20020, m.data(), 30), 20021 * 20021);
    EXPECT_EQ(m[0], 0.25);  // d^2_{-2,-2}(pi/2) of the call above, untouched since
}

TEST(WignerDHalfPiMatrix, SameBitsOnFourThreads) {
    const std::vector<double> want = matrix(150);
    run_threads(4, [&](int) {
        std::vector<double> m(151 * 151);
        EXPECT_EQ(wigner_d_half_pi_matrix_cr(150, m.data(), 151 * 151), 151 * 151);
        EXPECT_EQ(std::memcmp(m.data(), want.data(), m.size() * sizeof(double)), 0);
    });
}

}  // namespace
