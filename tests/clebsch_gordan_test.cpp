// Clebsch-Gordan coefficient: known values, the two unitarity relations, the
// four precisions, input that must give zero, and the fatal path.
#include <ondrel.h>

#include <gtest/gtest.h>

#include "support/death.hpp"
#include "support/precisions.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

using namespace support;

struct Args {
    int tj1, tm1, tj2, tm2, tJ, tM;
};

TEST(ClebschGordan, KnownValues) {
    const double r2 = 0.7071067811865476;
    const struct {
        Args a;
        double value;
    } cases[] = {
        {{1, 1, 1, -1, 0, 0}, r2},
        {{1, -1, 1, 1, 0, 0}, -r2},
        {{2, 0, 2, 0, 0, 0}, -0.5773502691896257},
        {{2, 0, 2, 0, 4, 0}, 0.816496580927726},
        {{2, 2, 2, 0, 2, 2}, r2},
        {{2, 2, 2, 0, 4, 2}, r2},
        {{2, 0, 2, 2, 2, 2}, -r2},  // exchanging j1 and j2: (-1)^(j1 + j2 - J)
        {{1, 1, 2, 0, 1, 1}, 0.5773502691896257},
    };
    for (const auto &c : cases) {
        const Args &a = c.a;
        EXPECT_NEAR(clebsch_gordan(a.tj1, a.tm1, a.tj2, a.tm2, a.tJ, a.tM), c.value, 4e-16)
            << a.tj1 << " " << a.tm1 << " " << a.tj2 << " " << a.tm2 << " " << a.tJ << " " << a.tM;
    }
    // The stretched state: the square root of 2J + 1 cancels exactly.
    EXPECT_EQ(clebsch_gordan(3, 3, 2, 2, 5, 5), 1.0);
    EXPECT_EQ(clebsch_gordan(0, 0, 0, 0, 0, 0), 1.0);
    EXPECT_EQ(clebsch_gordan(2, 0, 2, 0, 2, 0), 0.0);
}

// After a call the thread's record holds the coefficient itself, phase and
// square root included, not the 3j symbol it was evaluated through.
TEST(ClebschGordan, RecordHoldsTheCoefficient) {
    const double v = clebsch_gordan(2, 2, 2, 0, 2, 2);
    const ondrel_scratch *s = ondrel_scratch_acquire();
    EXPECT_EQ(ondrel_exact_to_double(&s->exact), v);
    EXPECT_GT(v, 0.0);
}

long double cg(int tj1, int tm1, int tj2, int tm2, int tJ, int tM) {
    return clebsch_gordan_l(tj1, tm1, tj2, tm2, tJ, tM);
}

// Both sums run over every pair of momenta up to 4, integer and half-integer.
// Pairs of states with different total projections vanish term by term and
// are left out.
TEST(ClebschGordan, OrthogonalOverProjections) {
    for (int tj1 = 0; tj1 <= 8; ++tj1)
        for (int tj2 = 0; tj2 <= 8; ++tj2)
            for (int tJ = std::abs(tj1 - tj2); tJ <= tj1 + tj2; tJ += 2)
                for (int tK = std::abs(tj1 - tj2); tK <= tj1 + tj2; tK += 2)
                    for (int tM = -std::min(tJ, tK); tM <= std::min(tJ, tK); tM += 2) {
                        long double sum = 0;
                        for (int tm1 = -tj1; tm1 <= tj1; tm1 += 2)
                            for (int tm2 = -tj2; tm2 <= tj2; tm2 += 2)
                                sum += cg(tj1, tm1, tj2, tm2, tJ, tM) *
                                       cg(tj1, tm1, tj2, tm2, tK, tM);
                        EXPECT_NEAR(static_cast<double>(sum), tJ == tK ? 1.0 : 0.0, 1e-17)
                            << tj1 << " " << tj2 << " " << tJ << " " << tK << " " << tM;
                    }
}

TEST(ClebschGordan, OrthogonalOverTotalMomentum) {
    for (int tj1 = 0; tj1 <= 8; ++tj1)
        for (int tj2 = 0; tj2 <= 8; ++tj2)
            for (int tm1 = -tj1; tm1 <= tj1; tm1 += 2)
                for (int tm2 = -tj2; tm2 <= tj2; tm2 += 2)
                    for (int tn1 = -tj1; tn1 <= tj1; tn1 += 2) {
                        const int tn2 = tm1 + tm2 - tn1;
                        if (std::abs(tn2) > tj2) continue;
                        long double sum = 0;
                        for (int tJ = std::abs(tj1 - tj2); tJ <= tj1 + tj2; tJ += 2)
                            for (int tM = -tJ; tM <= tJ; tM += 2)
                                sum += cg(tj1, tm1, tj2, tm2, tJ, tM) *
                                       cg(tj1, tn1, tj2, tn2, tJ, tM);
                        EXPECT_NEAR(static_cast<double>(sum), tm1 == tn1 ? 1.0 : 0.0, 1e-17)
                            << tj1 << " " << tm1 << " " << tj2 << " " << tm2 << " " << tn1;
                    }
}

TEST(ClebschGordan, FourPrecisionsAgree) {
    mpfr_t r;
    mpfr_init2(r, 128);
    for (int tj1 = 0; tj1 <= 5; ++tj1)
        for (int tj2 = 0; tj2 <= 5; ++tj2)
            for (int tJ = 0; tJ <= 10; ++tJ)
                for (int tm1 = -tj1; tm1 <= tj1; tm1 += 2)
                    for (int tm2 = -tj2; tm2 <= tj2; tm2 += 2) {
                        const int tM = tm1 + tm2;
                        const double d = clebsch_gordan(tj1, tm1, tj2, tm2, tJ, tM);
                        const float f = clebsch_gordan_f(tj1, tm1, tj2, tm2, tJ, tM);
                        const long double l = clebsch_gordan_l(tj1, tm1, tj2, tm2, tJ, tM);
                        clebsch_gordan_mpfr(r, tj1, tm1, tj2, tm2, tJ, tM, MPFR_RNDN);
                        const long double m = mpfr_get_ld(r, MPFR_RNDN);
                        expect_precisions_agree(f, d, l, m);
                    }
    mpfr_clear(r);
}

TEST(ClebschGordan, InputThatGivesPositiveZero) {
    const Args cases[] = {
        {1, 1, 1, 1, 2, 0},      // M != m1 + m2
        {2, 2, 2, 2, 2, 4},      // |M| > J
        {2, 0, 2, 0, 6, 0},      // broken triangle
        {1, 0, 1, 0, 0, 0},      // j - m not an integer
        {-1, -1, 1, 1, 0, 0},    // negative momentum
        {1, 1, 1, -1, 1, 0},     // j1 + j2 + J not an integer
        {0, INT_MIN / 2, 0, INT_MIN / 2, 0, INT_MIN},  // M = INT_MIN, not negatable
        {INT_MAX, INT_MIN, INT_MAX, INT_MIN, 0, 0},    // m1 + m2 = -2^32, 0 if wrapped
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, -2},  // m1 + m2 wraps to -2
        {INT_MAX, INT_MAX, INT_MAX, -INT_MAX, INT_MAX, 0},  // J - M odd, tj2 - tm2 = 2^32 - 2
        {INT_MIN, 0, INT_MIN, 0, INT_MIN, 0},
    };
    for (const Args &a : cases) {
        const std::string where = spaced({a.tj1, a.tm1, a.tj2, a.tm2, a.tJ, a.tM});
        expect_positive_zero(clebsch_gordan_f(a.tj1, a.tm1, a.tj2, a.tm2, a.tJ, a.tM),
                             clebsch_gordan(a.tj1, a.tm1, a.tj2, a.tm2, a.tJ, a.tM),
                             clebsch_gordan_l(a.tj1, a.tm1, a.tj2, a.tm2, a.tJ, a.tM), where);
        expect_mpfr_positive_zero(
            [&](mpfr_ptr r, mpfr_rnd_t rnd) {
                clebsch_gordan_mpfr(r, a.tj1, a.tm1, a.tj2, a.tm2, a.tJ, a.tM, rnd);
            },
            where);
    }
}

TEST(ClebschGordan, MaxFactorial) {
    EXPECT_EQ(clebsch_gordan_max_factorial(3, 3, 2, 2, 5, 5), 6);
    EXPECT_EQ(clebsch_gordan_max_factorial(1, 99, 1, -99, 2, 7), 3);  // projections unread
    EXPECT_EQ(clebsch_gordan_max_factorial(INT_MAX, 0, INT_MAX, 0, INT_MAX, 0), INT_MAX);
    EXPECT_EQ(clebsch_gordan_max_factorial(INT_MIN, 0, INT_MIN, 0, INT_MIN, 0), INT_MIN);
}

TEST(ClebschGordanDeathTest, FactorialBeyondTheTable) {
    EXPECT_DEATH(clebsch_gordan(20000, 0, 20000, 0, 20000, 0),
                 factorial_limit_lines(30001));
}

}  // namespace
