// d^j_{m'm}(beta) correctly rounded: against Wigner's factorial sum evaluated
// term by term in MPFR at twice the precision and more (support/rotation.hpp),
// on random angles and next to 0 and pi; the closed forms of j = 1/2 and 1; the
// cases decided before any loop; orthonormality at j up to a few hundred in MPFR;
// the matrix against single elements.
#include <ondrel.h>

#include <gtest/gtest.h>

#include "support/bits.hpp"
#include "support/mpfr.hpp"
#include "support/rotation.hpp"

#include <array>
#include <cfenv>
#include <climits>
#include <cmath>
#include <cfloat>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace support;

// The angle is printed in hexadecimal, which is exact: M_PI and its next double would look alike
// at a few decimal digits, and a failure could not be reproduced from them.
std::string where(int tj, int tmp, int tm, double beta) {
    char b[64];
    std::snprintf(b, sizeof b, "%a", beta);
    return "(" + std::to_string(tj) + ", " + std::to_string(tmp) + ", " + std::to_string(tm) +
           ", " + b + ")";
}

// Angles where the sum is delicate: next to 0 and pi, tiny, huge, negative.
std::vector<double> angles() {
    // 0x1p-1074 is the smallest positive double. M_PI lies just below pi and its successor just
    // above, so the pair straddles the point where cos(beta/2) changes sign.
    std::vector<double> a = {0x1p-1074, 1e-300, 1e-20, 1e-8, 0.001, 0.5, 1.0, M_PI / 2, 2.0,
                             3.0, M_PI - 1e-9, M_PI, std::nextafter(M_PI, 4.0), 3.5, 6.0,
                             2 * M_PI, -0.7, -3.1, 10.0, 1e5, 1e22, 1e300};
    // A fixed seed keeps the extra angles the same from run to run with a given standard library.
    std::mt19937_64 rng(42);
    for (int i = 0; i < 8; ++i) a.push_back(std::uniform_real_distribution<double>(-7.0, 7.0)(rng));
    return a;
}

TEST(WignerSmallD, CorrectlyRoundedAgainstTheFactorialSumInMpfr) {
    const std::vector<double> betas = angles();
    for (int tj : {1, 2, 3, 4, 7, 10, 20})
        for (int tmp = -tj; tmp <= tj; tmp += 2)
            for (int tm = -tj; tm <= tj; tm += 2)
                for (size_t i = 0; i < betas.size(); i += (tj > 7 ? 3 : 1)) {
                    // The list has 30 angles. For 2j = 10 and 20 the stride of 3 leaves 10 of
                    // them, among them the double just above pi and 1e300, which keeps the large
                    // reference sums affordable. Inserting an angle shifts which ones these are.
                    const double beta = betas[i];
                    EXPECT_TRUE(same_bits(wigner_small_d_cr(tj, tmp, tm, beta),
                                          small_d_nearest<double>(tj, tmp, tm, beta)))
                        << where(tj, tmp, tm, beta);
                }
}

TEST(WignerSmallD, FloatAndRandomLargerElements) {
    std::mt19937 rng(7);
    for (int i = 0; i < 200; ++i) {
        const int tj = std::uniform_int_distribution<int>(1, 60)(rng);
        const int tmp = -tj + 2 * std::uniform_int_distribution<int>(0, tj)(rng);
        const int tm = -tj + 2 * std::uniform_int_distribution<int>(0, tj)(rng);
        const double beta = std::uniform_real_distribution<double>(-4.0, 4.0)(rng);
        EXPECT_TRUE(same_bits(wigner_small_d_cr(tj, tmp, tm, beta),
                              small_d_nearest<double>(tj, tmp, tm, beta)))
            << where(tj, tmp, tm, beta);
        // The float function is judged on the float it receives. The reference must therefore take
        // f as well; with the unrounded beta it would describe a slightly different angle and
        // disagree in the last bit.
        const float f = static_cast<float>(beta);
        EXPECT_TRUE(same_bits(wigner_small_d_cr_f(tj, tmp, tm, f),
                              small_d_nearest<float>(tj, tmp, tm, f)))
            << where(tj, tmp, tm, f) << " float";
    }
}

TEST(WignerSmallD, MpfrInFiveModesWithTernary) {
    const mpfr_rnd_t modes[] = {MPFR_RNDN, MPFR_RNDZ, MPFR_RNDU, MPFR_RNDD, MPFR_RNDA};
    Mpfr beta(80), ref(64);
    for (int tj : {1, 4, 9})
        for (int tmp = -tj; tmp <= tj; tmp += 2)
            for (int tm = -tj; tm <= tj; tm += 2)
                for (const char *b : {"0.3", "-2.9", "3.14159", "1e-30"})
                    for (mpfr_prec_t prec : {11, 100, tj < 5 ? 1500 : 64}) {
                        // The decimal string is rounded to 80 bits here, and the reference and the
                        // library both read that same beta.v, so the conversion error plays no
                        // part in the comparison.
                        mpfr_set_str(beta.v, b, 10, MPFR_RNDN);
                        // One reference serves all five modes, since its cost lies in the sum and
                        // not in the final rounding.
                        small_d_reference(ref.v, tj, tmp, tm, beta.v, prec, mpfr_get_emin());
                        for (mpfr_rnd_t rnd : modes) {
                            Mpfr got(prec), want(prec);
                            const int t = wigner_small_d_cr_mpfr(got.v, tj, tmp, tm, beta.v, rnd);
                            // Rounding the reference gives two expectations at once: the value
                            // and, through the return value, the side on which the rounding fell.
                            const int tw = mpfr_set(want.v, ref.v, rnd);
                            EXPECT_TRUE(mpfr_equal_p(got.v, want.v))
                                << tj << " " << tmp << " " << tm << " " << b << " "
                                << mpfr_print_rnd_mode(rnd);
                            // The value is never representable: the ternary is never 0.
                            EXPECT_EQ((t > 0) - (t < 0), (tw > 0) - (tw < 0));
                            // Needed beside the sign check, which would also pass if both
                            // ternaries were 0.
                            EXPECT_NE(t, 0);
                        }
                    }
}

TEST(WignerSmallD, ClosedFormsOfSpinHalfAndOne) {
    // Each closed form at 300 bits, rounded once: the bits the library must give.
    auto nearest = [](double beta, auto form) {
        // 53 bits hold the double exactly, so the 300-bit evaluation starts from the very angle
        // that the library is given.
        Mpfr b(53), r(300);
        mpfr_set_d(b.v, beta, MPFR_RNDN);
        form(r.v, b.v);
        return mpfr_get_d(r.v, MPFR_RNDN);
    };
    auto cos_half = [](mpfr_ptr r, mpfr_srcptr b) {
        mpfr_div_2ui(r, b, 1, MPFR_RNDN);
        mpfr_cos(r, r, MPFR_RNDN);
    };
    auto minus_sin_half = [](mpfr_ptr r, mpfr_srcptr b) {
        mpfr_div_2ui(r, b, 1, MPFR_RNDN);
        mpfr_sin(r, r, MPFR_RNDN);
        mpfr_neg(r, r, MPFR_RNDN);
    };
    auto one_plus_cos = [](mpfr_ptr r, mpfr_srcptr b) {  // (1 + cos b) / 2
        mpfr_cos(r, b, MPFR_RNDN);
        mpfr_add_ui(r, r, 1, MPFR_RNDN);
        mpfr_div_2ui(r, r, 1, MPFR_RNDN);
    };
    // The subtraction cancels for small angles: at beta = 1e-5 the difference is about 5e-11,
    // which costs some 34 of the 300 bits and leaves far more than a double needs.
    auto one_minus_cos = [](mpfr_ptr r, mpfr_srcptr b) {  // (1 - cos b) / 2
        mpfr_cos(r, b, MPFR_RNDN);
        mpfr_ui_sub(r, 1, r, MPFR_RNDN);
        mpfr_div_2ui(r, r, 1, MPFR_RNDN);
    };
    auto minus_sin_over_root2 = [](mpfr_ptr r, mpfr_srcptr b) {
        Mpfr t(300);
        mpfr_sin(r, b, MPFR_RNDN);
        mpfr_sqrt_ui(t.v, 2, MPFR_RNDN);
        mpfr_div(r, r, t.v, MPFR_RNDN);
        mpfr_neg(r, r, MPFR_RNDN);
    };
    auto cos_full = [](mpfr_ptr r, mpfr_srcptr b) { mpfr_cos(r, b, MPFR_RNDN); };
    for (double beta : {0.25, 1.0, 2.5, -1.3, 3.0, 1e-5}) {
        EXPECT_TRUE(same_bits(wigner_small_d_cr(1, 1, 1, beta), nearest(beta, cos_half)));
        EXPECT_TRUE(same_bits(wigner_small_d_cr(1, -1, -1, beta), nearest(beta, cos_half)));
        EXPECT_TRUE(same_bits(wigner_small_d_cr(1, 1, -1, beta), nearest(beta, minus_sin_half)));
        // Swapping m' and m flips the sign here. Negating after rounding is as good as before it,
        // because rounding to nearest is symmetric about zero.
        EXPECT_TRUE(same_bits(wigner_small_d_cr(1, -1, 1, beta), -nearest(beta, minus_sin_half)));
        EXPECT_TRUE(same_bits(wigner_small_d_cr(2, 2, 2, beta), nearest(beta, one_plus_cos)));
        EXPECT_TRUE(same_bits(wigner_small_d_cr(2, 2, -2, beta), nearest(beta, one_minus_cos)));
        EXPECT_TRUE(same_bits(wigner_small_d_cr(2, 2, 0, beta), nearest(beta, minus_sin_over_root2)));
        EXPECT_TRUE(same_bits(wigner_small_d_cr(2, 0, 2, beta), -nearest(beta, minus_sin_over_root2)));
        EXPECT_TRUE(same_bits(wigner_small_d_cr(2, 0, 0, beta), nearest(beta, cos_full)));
    }
}

// A finite angle of any size raises no overflow, underflow or invalid flag: the
// results are bounded by 1, and callers (NumPy among them) report such flags.
TEST(WignerSmallD, HugeAndTinyAnglesRaiseNoFloatingPointFlag) {
    const double angles[] = {1e300, -1e300, DBL_MAX, 1e20, 1e-300, 4.9e-324, 3.0};
    // FE_INEXACT is left out on purpose: ordinary rounding raises it.
    const int flags = FE_OVERFLOW | FE_UNDERFLOW | FE_INVALID | FE_DIVBYZERO;
    for (double b : angles) {
        // The cap of 1e30 keeps the cast inside float's range, and the sign is put back
        // afterwards. 1e-300 and 4.9e-324 become 0 as floats, and that cast may itself raise
        // underflow, so it has to stay ahead of the first feclearexcept.
        const float bf = static_cast<float>(std::fmin(std::fabs(b), 1e30)) * (b < 0 ? -1 : 1);
        double re, im, m[25];
        // Flags are sticky, so they are cleared before each call; otherwise one function's flag
        // would be blamed on the next.
        std::feclearexcept(FE_ALL_EXCEPT);
        (void)wigner_small_d_cr(4, 2, 0, b);
        EXPECT_EQ(std::fetestexcept(flags), 0) << "d at " << b;
        std::feclearexcept(FE_ALL_EXCEPT);
        (void)wigner_small_d_cr_f(4, 2, 0, bf);
        EXPECT_EQ(std::fetestexcept(flags), 0) << "float d at " << bf;
        std::feclearexcept(FE_ALL_EXCEPT);
        wigner_D_cr(4, 2, 0, b, b, b, &re, &im);
        EXPECT_EQ(std::fetestexcept(flags), 0) << "D at " << b;
        std::feclearexcept(FE_ALL_EXCEPT);
        wigner_small_d_matrix_cr(4, b, m, 25);
        EXPECT_EQ(std::fetestexcept(flags), 0) << "matrix at " << b;
    }
}

TEST(WignerSmallD, CasesDecidedBeforeAnyLoop) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // An infinite angle counts as NaN input. j = 0 is no exception, although d is the constant 1
    // there for finite angles.
    for (double beta : {nan, inf, -inf}) {
        EXPECT_TRUE(std::isnan(wigner_small_d_cr(2, 0, 0, beta)));
        EXPECT_TRUE(std::isnan(wigner_small_d_cr_f(2, 0, 0, static_cast<float>(beta))));
        EXPECT_TRUE(std::isnan(wigner_small_d_cr(0, 0, 0, beta)));
    }
    // At either zero the matrix is exactly the identity: 1 when m' = m and +0 elsewhere, including
    // the far corner m' = -j, m = j.
    for (double beta : {0.0, -0.0}) {
        EXPECT_TRUE(same_bits(wigner_small_d_cr(4, 2, 2, beta), 1.0));
        EXPECT_TRUE(is_positive_zero(wigner_small_d_cr(4, 2, 0, beta)));
        EXPECT_TRUE(is_positive_zero(wigner_small_d_cr(4, -4, 4, beta)));
    }
    for (double beta : {0.3, -5.0, 1e300})
        EXPECT_TRUE(same_bits(wigner_small_d_cr(0, 0, 0, beta), 1.0));
    // Selection rules: +0 whatever the angle.
    for (const auto &a : std::vector<std::array<int, 3>>{{-2, 0, 0}, {2, 4, 0}, {2, 1, 0}, {3, 1, 2}})
        EXPECT_TRUE(is_positive_zero(wigner_small_d_cr(a[0], a[1], a[2], 0.4)));
    Mpfr r(60), b(60);
    mpfr_set_zero(b.v, -1);
    // An angle of -0 in MPFR follows the same rule. The 1 and the 0 are exact, hence ternary 0,
    // and rounding down must not turn the zero into -0.
    EXPECT_EQ(wigner_small_d_cr_mpfr(r.v, 6, 2, 2, b.v, MPFR_RNDD), 0);
    EXPECT_EQ(mpfr_cmp_ui(r.v, 1), 0);
    EXPECT_EQ(wigner_small_d_cr_mpfr(r.v, 6, 2, 0, b.v, MPFR_RNDD), 0);
    EXPECT_TRUE(mpfr_zero_p(r.v) && !mpfr_signbit(r.v));
    mpfr_set_nan(b.v);
    wigner_small_d_cr_mpfr(r.v, 6, 2, 0, b.v, MPFR_RNDN);
    EXPECT_TRUE(mpfr_nan_p(r.v));
}

TEST(WignerSmallD, RowsAreOrthonormalInMpfrUpToJ250) {
    // Each element correctly rounded at 120 bits: a row's dot products are within
    // (2j+1) 2^-118 of the identity.
    Mpfr beta(53), s(240), t(240);
    // The cost grows quickly with j, so the number of angles falls from ten at j = 20 to one at j
    // = 250.
    const std::vector<std::pair<int, std::vector<double>>> cases = {
        {40, {1e-9, 0.3, 0.7, 1.5, 2.2, 2.9, 3.14159, -1.1, 5.0, 40.0}},
        {171, {0.7, 2.9}},
        {500, {1.2}}};
    for (const auto &[tj, bs] : cases)
        for (double b : bs) {
            mpfr_set_d(beta.v, b, MPFR_RNDN);
            const int n = tj + 1;
            // The top row, its neighbour and the middle row, which is m' = 0 for integer j and m'
            // = 1/2 for half-integer j.
            const int rows[] = {tj, tj - 2, (tj % 2) ? 1 : 0};
            std::vector<std::unique_ptr<Mpfr>> e;
            for (int row : rows)
                for (int tm = -tj; tm <= tj; tm += 2) {
                    // The rows lie one after another in e: with 2j = 40, n is 41 and the second
                    // row starts at e[41]. The dot products below rely on this layout.
                    e.push_back(std::make_unique<Mpfr>(120));
                    wigner_small_d_cr_mpfr(e.back()->v, tj, row, tm, beta.v, MPFR_RNDN);
                }
            for (int a = 0; a < 3; ++a)
                for (int c = a; c < 3; ++c) {
                    mpfr_set_zero(s.v, 1);
                    for (int k = 0; k < n; ++k) {
                        // The product of two 120-bit factors fits in t's 240 bits, so it is exact
                        // and the error measured comes from the elements, apart from tiny rounding
                        // in the sum.
                        mpfr_mul(t.v, e[a * n + k]->v, e[c * n + k]->v, MPFR_RNDN);
                        mpfr_add(s.v, s.v, t.v, MPFR_RNDN);
                    }
                    // The 1 must go while the sum is still in MPFR. A deviation near 2^-118 beside
                    // 1 would vanish in a double; scaled by 2^118 it becomes a plain number to
                    // hold against n.
                    if (a == c) mpfr_sub_ui(s.v, s.v, 1, MPFR_RNDN);
                    mpfr_mul_2si(s.v, s.v, 118, MPFR_RNDN);
                    EXPECT_LE(std::fabs(mpfr_get_d(s.v, MPFR_RNDN)), n) << tj << " " << b;
                }
        }
}

TEST(WignerSmallD, MatrixIsTheSingleElements) {
    for (int tj : {0, 1, 2, 5, 8, 13, 30})
        for (double beta : {0.0, 0.4, 1.9, -2.2, 3.1, std::nan("")}) {
            const int n = tj + 1;
            std::vector<double> m(n * n);
            // ASSERT, not EXPECT: after a wrong return value the entries of m mean nothing and are
            // not worth comparing.
            ASSERT_EQ(wigner_small_d_matrix_cr(tj, beta, m.data(), n * n), n * n);
            for (int row = 0; row < n; ++row)
                for (int col = 0; col < n; ++col) {
                    // Row and column count from the lowest projection: for 2j = 2, row 0 is m' =
                    // -1 and row 2 is m' = 1.
                    const double want = wigner_small_d_cr(tj, 2 * row - tj, 2 * col - tj, beta);
                    const double got = m[row * n + col];
                    // NaNs are matched as NaNs, since their sign and payload bits may differ
                    // between the two paths.
                    EXPECT_TRUE(same_bits(got, want) || (std::isnan(got) && std::isnan(want)))
                        << where(tj, 2 * row - tj, 2 * col - tj, beta);
                }
        }
    std::vector<double> m(10, 3.0);
    // Nine entries are needed and the cap is 8, so the call reports 9 and leaves the buffer alone.
    // A null buffer gets the same 9 even with a sufficient cap, a negative j gives 0, and 2j =
    // 20021 gives -1.
    EXPECT_EQ(wigner_small_d_matrix_cr(2, 0.5, m.data(), 8), 9);
    for (double v : m) EXPECT_EQ(v, 3.0);
    EXPECT_EQ(wigner_small_d_matrix_cr(2, 0.5, nullptr, 9), 9);
    EXPECT_EQ(wigner_small_d_matrix_cr(-3, 0.5, m.data(), 10), 0);
    EXPECT_EQ(wigner_small_d_matrix_cr(20021, 0.5, m.data(), 10), -1);
}

// Larger matrices against single elements on sampled entries, at angles where
// the fast rows meet their hard cases: entries far below double's range, subnormal
// entries and signed zeros (2j = 400 at 0.05 and 3.1), beta next to pi and 2 pi,
// tiny and huge beta, half-integer j.
TEST(WignerSmallD, LargerMatricesOnSampledEntries) {
#ifdef ONDREL_FORCE_EXACT
    GTEST_SKIP() << "every entry takes the exact path in this build: too slow here";
#endif
    // The step decides which columns are met. With n = 401, a step of 401 stays in column 0 and
    // visits each row once, while 389 shares no factor with n and drifts across the columns.
    const struct {
        int tj;
        double beta;
        int step;
    } cases[] = {{400, 0.05, 401}, {400, 3.1, 389}, {101, 1e-20, 97}, {100, 1e-8, 89},
                 {100, M_PI, 83},  {120, 2 * M_PI, 79}, {61, 1e22, 13}, {200, -1.0, 211},
                 {81, 0x1p-300, 31}};
    int subnormal = 0, zero = 0;
    for (const auto &c : cases) {
        const int n = c.tj + 1;
        std::vector<double> m(static_cast<size_t>(n) * n);
        ASSERT_EQ(wigner_small_d_matrix_cr(c.tj, c.beta, m.data(), n * n), n * n);
        for (int idx = 0; idx < n * n; ++idx) {
            const double got = m[static_cast<size_t>(idx)];
            const bool special = got == 0 || std::fabs(got) < DBL_MIN;
            // Zeros and subnormal entries could slip between the steps, so those at an index
            // divisible by 7 are compared as well.
            if (idx % c.step != 0 && !(special && idx % 7 == 0)) continue;
            // The counts cover compared entries alone. They guard the test itself: if the chosen
            // angles stopped producing such entries, the checks at the end would fail instead of
            // passing emptily.
            subnormal += got != 0 && std::fabs(got) < DBL_MIN;
            zero += got == 0;
            // For n = 401, index 802 is row 2, column 0, which is 2m' = -396 and 2m = -400.
            const int tmp = 2 * (idx / n) - c.tj, tm = 2 * (idx % n) - c.tj;
            EXPECT_TRUE(same_bits(got, wigner_small_d_cr(c.tj, tmp, tm, c.beta))) << where(c.tj, tmp, tm, c.beta);
        }
    }
    EXPECT_GT(subnormal, 0);
    EXPECT_GT(zero, 0);
}

// NaN in, NaN out comes before every other rule: a selection rule (a negative
// j, |m| > j, a parity mismatch), j = 0 and the identity at beta = 0 give way to it.
TEST(WignerSmallD, NanAngleComesBeforeEveryOtherRule) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each triple would have a definite answer at a finite angle: +0 by a selection rule, 1 for j
    // = 0, or, for (4, 2, 2), the 1 of the identity at beta = 0.
    const std::array<int, 3> args[] = {{-2, 0, 0}, {2, 4, 0}, {2, 1, 0}, {0, 0, 0}, {0, 2, 0},
                                       {4, 2, 2}, {INT_MIN, INT_MAX, 0}};
    for (const auto &a : args)
        for (double beta : {nan, inf, -inf}) {
            const std::string at = where(a[0], a[1], a[2], beta);
            EXPECT_TRUE(std::isnan(wigner_small_d_cr(a[0], a[1], a[2], beta))) << at;
            EXPECT_TRUE(std::isnan(wigner_small_d_cr_f(a[0], a[1], a[2], static_cast<float>(beta))))
                << at;
            Mpfr r(40), b(53);
            mpfr_set_d(b.v, beta, MPFR_RNDN);
            // The result starts at 3 so that a call which never writes it is caught.
            mpfr_set_ui(r.v, 3, MPFR_RNDN);
            EXPECT_EQ(wigner_small_d_cr_mpfr(r.v, a[0], a[1], a[2], b.v, MPFR_RNDU), 0) << at;
            EXPECT_TRUE(mpfr_nan_p(r.v)) << at;
            for (int k = 0; k < 3; ++k) {
                // The other two angles are 0, so with the NaN in alpha or gamma the shortcut for
                // beta = 0 is open and must not be taken. A NaN alpha counts even where m' = 0
                // would remove it from the phase.
                double ang[3] = {0.0, 0.0, 0.0}, re = 3, im = 3;
                ang[k] = beta;
                wigner_D_cr(a[0], a[1], a[2], ang[0], ang[1], ang[2], &re, &im);
                EXPECT_TRUE(std::isnan(re) && std::isnan(im)) << at << " angle " << k;
            }
        }
}

}  // namespace
