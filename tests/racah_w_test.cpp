// Racah W coefficient: known values, its relation to the 6j symbol including
// the sign of zero, orthogonality, the four precisions, and huge input.
#include <ondrel.h>

#include <gtest/gtest.h>

#include "support/coupling.hpp"
#include "support/precisions.hpp"

#include <climits>
#include <cstdlib>
#include <cmath>

namespace {

using namespace support;

// All six are doubled angular momenta, so ta = 1 stands for a = 1/2. The order is that of W(a b c
// d; e f).
struct Args {
    int ta, tb, tc, td, te, tf;
};

TEST(RacahW, KnownValues) {
    const struct {
        Args a;
        double value;
    } cases[] = {
        {{1, 1, 1, 1, 0, 0}, -0.5},
        {{2, 2, 2, 2, 0, 0}, 1.0 / 3},
        {{2, 2, 2, 2, 2, 2}, 1.0 / 6},
        {{1, 1, 1, 1, 2, 2}, 1.0 / 6},
        {{0, 0, 0, 0, 0, 0}, 1.0},
    };
    for (const auto &c : cases) {
        const Args &a = c.a;
        EXPECT_NEAR(racah_w(a.ta, a.tb, a.tc, a.td, a.te, a.tf), c.value, 2e-16)
            << a.ta << " " << a.tb << " " << a.tc << " " << a.td << " " << a.te << " " << a.tf;
    }
    // The trivial case must be exactly 1, without the tolerance used above.
    EXPECT_EQ(racah_w(0, 0, 0, 0, 0, 0), 1.0);
}

// W(a b c d; e f) = (-1)^(a+b+c+d) {a b e; d c f}, bit for bit in every
// precision; a vanishing W with an odd sign is a negative zero.
TEST(RacahW, IsTheSignedSixJSymbol) {
    mpfr_t w, six;
    // Both have the same precision, so two results rounded from the same exact value can be
    // compared for equality.
    mpfr_inits2(80, w, six, static_cast<mpfr_ptr>(nullptr));
    int negative_zeros = 0;
    for (int ta = 0; ta <= 3; ++ta)
        for (int tb = 0; tb <= 3; ++tb)
            for (int tc = 0; tc <= 3; ++tc)
                for (int td = 0; td <= 3; ++td)
                    for (int te = 0; te <= 4; ++te)
                        for (int tf = 0; tf <= 4; ++tf) {
                            // The division drops a half when the sum is odd. No symbol is nonzero
                            // there, but the sign of its zero still follows the truncated value: 1
                            // + 0 + 0 + 2 = 3 gives 1, which is odd, so the zero is negative.
                            const bool odd = ((ta + tb + tc + td) / 2) % 2 != 0;
                            const double s = odd ? -1.0 : 1.0;
                            const double w_d = racah_w(ta, tb, tc, td, te, tf);
                            // c and d change places here, because the lower row of the symbol is d
                            // c f.
                            const double six_d = wigner6j(ta, tb, te, td, tc, tf);
                            EXPECT_EQ(w_d, s * six_d);
                            // 0.0 and -0.0 compare equal, so the sign needs a check of its own in
                            // every precision.
                            EXPECT_EQ(std::signbit(w_d), std::signbit(s * six_d));
                            negative_zeros += w_d == 0 && std::signbit(w_d);
                            const float w_f = racah_w_f(ta, tb, tc, td, te, tf);
                            EXPECT_EQ(w_f, static_cast<float>(s) *
                                               wigner6j_f(ta, tb, te, td, tc, tf));
                            EXPECT_EQ(std::signbit(w_f), std::signbit(w_d));
                            const long double w_l = racah_w_l(ta, tb, tc, td, te, tf);
                            EXPECT_EQ(w_l, s * wigner6j_l(ta, tb, te, td, tc, tf));
                            EXPECT_EQ(std::signbit(w_l), std::signbit(w_d));
                            racah_w_mpfr(w, ta, tb, tc, td, te, tf, MPFR_RNDN);
                            wigner6j_mpfr(six, ta, tb, te, td, tc, tf, MPFR_RNDN);
                            // Flips the sign of a zero too. mpfr_equal_p ignores that sign, which
                            // is why mpfr_signbit is compared separately.
                            if (odd) mpfr_neg(six, six, MPFR_RNDN);
                            EXPECT_TRUE(mpfr_equal_p(w, six));
                            EXPECT_EQ(mpfr_signbit(w) != 0, std::signbit(w_d));
                        }
    // Guards the test itself: without a negative zero in the range the sign checks on vanishing
    // values would show nothing about odd signs.
    EXPECT_GT(negative_zeros, 0);
    mpfr_clears(w, six, static_cast<mpfr_ptr>(nullptr));
}

TEST(RacahW, NegativeZero) {
    // a = 1 with b = e = 0 breaks the triangle rule, so the value vanishes, and (2 + 0 + 0 + 0) /
    // 2 = 1 is odd.
    const double w = racah_w(2, 0, 0, 0, 0, 0);
    EXPECT_EQ(w, 0.0);
    EXPECT_TRUE(std::signbit(w));
    EXPECT_TRUE(std::signbit(racah_w_f(2, 0, 0, 0, 0, 0)));
    EXPECT_TRUE(std::signbit(racah_w_l(2, 0, 0, 0, 0, 0)));
    mpfr_t r;
    mpfr_init2(r, 64);
    racah_w_mpfr(r, 2, 0, 0, 0, 0, 0, MPFR_RNDN);
    EXPECT_TRUE(mpfr_zero_p(r));
    EXPECT_TRUE(mpfr_signbit(r));
    mpfr_clear(r);
    // An even sign leaves a positive zero.
    EXPECT_FALSE(std::signbit(racah_w(2, 2, 0, 0, 0, 0)));
}

// After a call the thread's record holds the 6j symbol: the sign is applied
// only to the converted number.
TEST(RacahW, RecordHoldsTheSixJSymbol) {
    const double w = racah_w(1, 1, 1, 1, 0, 0);
    // The pointer is taken once and read again after the second call, which overwrites the same
    // record on this thread.
    const ondrel_scratch *s = ondrel_scratch_acquire();
    EXPECT_EQ(ondrel_exact_to_double(&s->exact), w);  // sign +1 here
    const double w3 = racah_w(1, 1, 2, 2, 2, 1);      // (1 + 1 + 2 + 2) / 2 = 3, odd
    // A zero would let the next comparison pass whatever the sign.
    EXPECT_NE(w3, 0.0);
    EXPECT_EQ(ondrel_exact_to_double(&s->exact), -w3);
}

// sum over e of (2e + 1)(2f + 1) W(a b c d; e f) W(a b c d; e f') = delta(f, f').
TEST(RacahW, Orthogonality) {
    for (int ta = 0; ta <= 4; ++ta)
        for (int tb = 0; tb <= 4; ++tb)
            for (int tc = 0; tc <= 4; ++tc)
                for (int td = 0; td <= 4; ++td)
                    for (int tf = 0; tf <= 8; ++tf)
                        for (int tg = 0; tg <= 8; ++tg) {
                            // f and f' must both couple (a, c) and (b, d).
                            if (!triangle(ta, tc, tf) || !triangle(tb, td, tf) ||
                                !triangle(ta, tc, tg) || !triangle(tb, td, tg))
                                continue;
                            long double sum = 0;
                            // e is at most a + b = 4, so te up to 8 covers every term, and values
                            // that cannot couple add zero. With all four arguments 1/2 and f = f'
                            // = 0, e = 0 gives 1 * 1/4 and e = 1 gives 3 * 1/4, together 1.
                            for (int te = 0; te <= 8; ++te)
                                sum += (te + 1) * (tf + 1) *
                                       racah_w_l(ta, tb, tc, td, te, tf) *
                                       racah_w_l(ta, tb, tc, td, te, tg);
                            // Doubles next to 1 are further apart than 1e-17, so on the diagonal
                            // the sum must convert to exactly 1.0. Off the diagonal the tolerance
                            // applies as an absolute bound.
                            EXPECT_NEAR(static_cast<double>(sum), tf == tg ? 1.0 : 0.0, 1e-17)
                                << ta << " " << tb << " " << tc << " " << td << " " << tf << " "
                                << tg;
                        }
}

TEST(RacahW, FourPrecisionsAgree) {
    mpfr_t r;
    mpfr_init2(r, 128);
    for (int ta = 0; ta <= 4; ++ta)
        for (int tb = 0; tb <= 4; ++tb)
            for (int tc = 0; tc <= 4; ++tc)
                for (int td = 0; td <= 4; ++td)
                    for (int te = 0; te <= 4; ++te)
                        for (int tf = 0; tf <= 4; ++tf) {
                            const double d = racah_w(ta, tb, tc, td, te, tf);
                            const float f = racah_w_f(ta, tb, tc, td, te, tf);
                            const long double l = racah_w_l(ta, tb, tc, td, te, tf);
                            // Computed at 128 bits and then rounded to long double, as the
                            // reference for the other three.
                            racah_w_mpfr(r, ta, tb, tc, td, te, tf, MPFR_RNDN);
                            const long double m = mpfr_get_ld(r, MPFR_RNDN);
                            expect_precisions_agree(f, d, l, m);
                        }
    mpfr_clear(r);
}

// Sums of four arguments are formed in 64 bits; the sign follows their true
// parity and the 6j symbol's rules reject the rest.
TEST(RacahW, HugeInputGivesZero) {
    // Only the first four arguments decide the sign; e and f do not enter it, as the last row
    // shows with 8 / 2 = 4, even. In the second row (4 INT_MAX - 2) / 2 = 2 INT_MAX - 1 is odd. A
    // negative half-sum counts by parity as well: -2 / 2 = -1 is odd, although its remainder
    // modulo 2 is -1 and not 1.
    const struct {
        Args a;
        bool negative;
    } cases[] = {
        {{INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX}, false},  // (4 INT_MAX) / 2 even
        {{INT_MAX, INT_MAX, INT_MAX, INT_MAX - 2, 0, 0}, true},
        {{INT_MIN, INT_MIN, INT_MIN, INT_MIN, 0, 0}, false},
        {{INT_MIN, 0, 0, 2, 0, 0}, true},  // (-2^31 + 2) / 2 odd
        {{-2, 0, 0, 0, 0, 0}, true},
        {{2, 2, 2, 2, INT_MAX, INT_MIN}, false},
    };
    mpfr_t r;
    mpfr_init2(r, 64);
    for (const auto &c : cases) {
        const Args &a = c.a;
        const double w = racah_w(a.ta, a.tb, a.tc, a.td, a.te, a.tf);
        // Accepts a zero of either sign; the next check tells them apart.
        EXPECT_EQ(w, 0.0);
        EXPECT_EQ(std::signbit(w), c.negative)
            << a.ta << " " << a.tb << " " << a.tc << " " << a.td << " " << a.te << " " << a.tf;
        EXPECT_EQ(std::signbit(racah_w_f(a.ta, a.tb, a.tc, a.td, a.te, a.tf)), c.negative);
        EXPECT_EQ(std::signbit(racah_w_l(a.ta, a.tb, a.tc, a.td, a.te, a.tf)), c.negative);
        racah_w_mpfr(r, a.ta, a.tb, a.tc, a.td, a.te, a.tf, MPFR_RNDN);
        EXPECT_TRUE(mpfr_zero_p(r));
        EXPECT_EQ(mpfr_signbit(r) != 0, c.negative);
    }
    mpfr_clear(r);
}

TEST(RacahW, MaxFactorial) {
    // These three rows equal one more than the largest of a + b + c + d, a + d + e + f and b + c +
    // e + f: 4 + 1, 10 + 1 and 12 + 1. The triangle rules are not applied, since the second row
    // breaks them and still gives 11.
    EXPECT_EQ(racah_w_max_factorial(2, 2, 2, 2, 2, 2), 5);
    EXPECT_EQ(racah_w_max_factorial(2, 4, 6, 8, 0, 0), 11);
    EXPECT_EQ(racah_w_max_factorial(0, 2, 2, 0, 10, 10), 13);
    // Four arguments of INT_MAX have a half-sum of 2 INT_MAX, which does not fit in an int, so the
    // result stops at INT_MAX.
    EXPECT_EQ(racah_w_max_factorial(INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX),
              INT_MAX);
    // The same happens at the lower end, where the half-sum is -2^32 and the result stops at
    // INT_MIN.
    EXPECT_EQ(racah_w_max_factorial(INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN),
              INT_MIN);
}

}  // namespace
