// The exact series walks: every member's record against the single exact
// evaluators, compared as exact signed squares of rationals, so that records of
// different forms (unreduced square roots, other splits) are compared by value.
#include "series.hpp"
#include "series_sixj.hpp"

#include <ondrel.h>

#include <gtest/gtest.h>

#include "support/exact.hpp"

#include <cstdlib>
#include <random>
#include <vector>

namespace {

using namespace ondrel::series;
using support::Record;
using support::SignedSquare;
using support::value_of;

// Owns one State for the length of a test, so that many series run through the same working state
// one after another. Copying is deleted because two holders would destroy the same pointer twice.
struct StateHolder {
    State *s = ondrel::series_state_create();
    ~StateHolder() { ondrel::series_state_destroy(s); }
    StateHolder() = default;
    StateHolder(const StateHolder &) = delete;
    StateHolder &operator=(const StateHolder &) = delete;
};

// Tally returned by the checks. The tests put lower bounds on it, so that a sweep which visited
// few members or met few exact zeros can't pass unnoticed.
struct Count {
    int64_t members = 0, zeros = 0;
};

// Every member of the 3j series (j1 j2 j3; m1 m2 -m1-m2) against wigner3j_exact,
// and of the Clebsch-Gordan series against sqrt(2J+1) (-1)^(j1-j2+M) times it.
Count check_3j(State *st, int tj1, int tj2, int tm1, int tm2) {
    Threej s(tj1, tj2, tm1, tm2);
    EXPECT_TRUE(s.valid());
    Count c;
    // Two passes over the same series object: first the 3j values, then the Clebsch-Gordan values,
    // with next starting again from 0.
    for (int cg = 0; cg < 2; ++cg) {
        int64_t next = 0;
        run(st, s, cg == 1, [&](int64_t k, const ondrel_exact *rec) {
            // The walk must deliver k = 0, 1, 2, ... without gaps or repeats; the comparison with
            // count() after it catches a walk that stops early.
            EXPECT_EQ(k, next++);
            const int tj3 = static_cast<int>(s.first + 2 * k);
            Record single;
            wigner3j_exact(tj1, tj2, tj3, tm1, tm2, -tm1 - tm2, &single.e);
            SignedSquare want, got;
            value_of(&want, single.e);
            if (cg) {
                // Values are held as a sign and a squared magnitude, so the factor sqrt(2J+1)
                // becomes a plain multiplication of the square by tj3 + 1.
                fmpq_mul_si(want.square, want.square, tj3 + 1);
                // The doubled exponent is even because each tj has the parity of its tm. The test
                // is != 0 rather than == 1 since the remainder of a negative odd number is -1. For
                // tj1 = tj2 = tm1 = tm2 = 1 and tj3 = 2 the 3j is -1/sqrt(3): the square becomes 1
                // and the exponent 1 flips the sign, giving +1.
                if (((tj1 - tj2 + tm1 + tm2) / 2) % 2 != 0) want.sign = -want.sign;
            }
            value_of(&got, *rec);
            EXPECT_TRUE(got.equals(want)) << (cg ? "cg " : "3j ") << tj1 << ' ' << tj2 << ' '
                                          << tj3 << ' ' << tm1 << ' ' << tm2;
            // Counted in the 3j pass only, so that a member isn't tallied twice.
            if (!cg) {
                ++c.members;
                c.zeros += want.sign == 0;
            }
        });
        EXPECT_EQ(next, s.count());
    }
    return c;
}

// Every member of {j1 j2 x; j4 j5 j6} against wigner6j_exact.
Count check_6j(State *st, int t1, int t2, int t4, int t5, int t6) {
    Sixj s(t1, t2, t4, t5, t6);
    // The caller must have filtered out arguments without members or with a broken fixed triad;
    // both 6j tests skip those before calling.
    EXPECT_TRUE(s.has_members() && s.fixed_triads());
    Count c;
    int64_t next = 0;
    run(st, s, false, [&](int64_t k, const ondrel_exact *rec) {
        EXPECT_EQ(k, next++);
        const int tx = static_cast<int>(s.first + 2 * k);
        Record single;
        wigner6j_exact(t1, t2, tx, t4, t5, t6, &single.e);
        SignedSquare want, got;
        value_of(&want, single.e);
        value_of(&got, *rec);
        EXPECT_TRUE(got.equals(want))
            << "6j " << t1 << ' ' << t2 << ' ' << tx << ' ' << t4 << ' ' << t5 << ' ' << t6;
        ++c.members;
        c.zeros += want.sign == 0;
    });
    EXPECT_EQ(next, s.count());
    return c;
}

// Every member of the Gaunt series times sqrt(pi) against
// sqrt((2l1+1)(2l2+1)(2l3+1)/4) (l1 l2 l3; 0 0 0) (l1 l2 l3; m1 m2 m3).
Count check_gaunt(State *st, int tl1, int tm1, int tl2, int tm2) {
    Gaunt g(tl1, tm1, tl2, tm2);
    EXPECT_TRUE(g.valid());
    Count c;
    int64_t next = 0;
    run_gaunt(st, g, [&](int64_t k, const ondrel_exact *rec) {
        EXPECT_EQ(k, next++);
        const int tl3 = static_cast<int>(g.first + 2 * k);
        Record zero, m;
        wigner3j_exact(tl1, tl2, tl3, 0, 0, 0, &zero.e);
        wigner3j_exact(tl1, tl2, tl3, tm1, tm2, -tm1 - tm2, &m.e);
        SignedSquare a, b, got;
        value_of(&a, zero.e);
        value_of(&b, m.e);
        // The product of the two 3j symbols is taken as the product of their squares here and of
        // their signs below.
        fmpq_mul(a.square, a.square, b.square);
        fmpq_mul_si(a.square, a.square, static_cast<long>(tl1 + 1) * (tl2 + 1) * (tl3 + 1));
        // Writing to the denominator directly can leave a common factor, so the fraction must be
        // canonicalised before it is compared. For all momenta zero the result is 1/4, that is 1/2
        // for the Gaunt coefficient times sqrt(pi).
        fmpz_mul_ui(fmpq_denref(a.square), fmpq_denref(a.square), 4);
        fmpq_canonicalise(a.square);
        a.sign *= b.sign;
        // A zero in either factor makes the sign 0; the square is cleared with it so that zero has
        // one representation in the comparison.
        if (a.sign == 0) fmpq_zero(a.square);
        value_of(&got, *rec);
        EXPECT_TRUE(got.equals(a)) << "gaunt " << tl1 << ' ' << tm1 << ' ' << tl2 << ' ' << tm2
                                   << ' ' << tl3;
        ++c.members;
        c.zeros += a.sign == 0;
    });
    EXPECT_EQ(next, g.count());
    return c;
}

// A projection of a momentum tj, drawn with weight on both edges.
int projection(std::mt19937 &rng, int tj) {
    // Each edge is returned outright in a quarter of the draws; the rest spread over the tj + 1
    // projections in steps of 2, which keeps the parity of tj. For tj = 3 these are -3, -1, 1 and
    // 3, and tj = 0 gives 0.
    switch (rng() % 4) {
    case 0: return tj;
    case 1: return -tj;
    default: return -tj + 2 * static_cast<int>(rng() % (tj + 1));
    }
}

TEST(SeriesTest, ThreejSmallSeriesEveryMember) {
    StateHolder st;
    Count c;
    // Every series with j1, j2 <= 4, half-integers included, every projection.
    for (int tj1 = 0; tj1 <= 8; ++tj1)
        for (int tj2 = 0; tj2 <= 8; ++tj2)
            for (int tm1 = -tj1; tm1 <= tj1; tm1 += 2)
                for (int tm2 = -tj2; tm2 <= tj2; tm2 += 2) {
                    // All series share one State, so a result that depended on what an earlier
                    // series left in it would show up as a mismatch.
                    const Count d = check_3j(st.s, tj1, tj2, tm1, tm2);
                    c.members += d.members;
                    c.zeros += d.zeros;
                }
    // Zeros inside the series occur ((j j j3; 0 0 0) with j3 odd, and others).
    EXPECT_GT(c.zeros, 100);
    EXPECT_GT(c.members, 5000);
}

TEST(SeriesTest, ThreejRandomLargeSeries) {
    StateHolder st;
    std::mt19937 rng(15);
    for (int i = 0; i < 60; ++i) {
        // Forty series with doubled momenta below 120, then twenty below 700. No draw needs
        // rejecting: any two momenta with projections of matching parity have a third that couples
        // them.
        const int top = i < 40 ? 120 : 700;
        const int tj1 = static_cast<int>(rng() % top), tj2 = static_cast<int>(rng() % top);
        check_3j(st.s, tj1, tj2, projection(rng, tj1), projection(rng, tj2));
    }
}

TEST(SeriesTest, SixjSmallSeriesEveryMember) {
    StateHolder st;
    Count c;
    for (int t1 = 0; t1 <= 7; ++t1)
        for (int t2 = 0; t2 <= 7; ++t2)
            for (int t4 = 0; t4 <= 7; ++t4)
                for (int t5 = 0; t5 <= 7; ++t5)
                    for (int t6 = 0; t6 <= 7; ++t6) {
                        Sixj s(t1, t2, t4, t5, t6);
                        // Most of the constraints tie the five fixed momenta together, so the
                        // loops visit every combination and leave out those check_6j would refuse.
                        if (!s.has_members() || !s.fixed_triads()) continue;
                        const Count d = check_6j(st.s, t1, t2, t4, t5, t6);
                        c.members += d.members;
                        c.zeros += d.zeros;
                    }
    EXPECT_GT(c.zeros, 20);
    EXPECT_GT(c.members, 3000);
}

TEST(SeriesTest, SixjRandomLargeSeries) {
    StateHolder st;
    std::mt19937 rng(6);
    int done = 0;
    // Counts accepted series, not draws: a rejected set of five is drawn afresh and doesn't
    // advance done, so exactly 30 smaller and 10 larger series are checked.
    while (done < 40) {
        const int top = done < 30 ? 90 : 400;
        const int t1 = static_cast<int>(rng() % top), t2 = static_cast<int>(rng() % top);
        const int t4 = static_cast<int>(rng() % top), t5 = static_cast<int>(rng() % top);
        const int t6 = static_cast<int>(rng() % top);
        Sixj s(t1, t2, t4, t5, t6);
        if (!s.has_members() || !s.fixed_triads()) continue;
        check_6j(st.s, t1, t2, t4, t5, t6);
        ++done;
    }
}

TEST(SeriesTest, GauntSeries) {
    StateHolder st;
    Count c;
    for (int l1 = 0; l1 <= 5; ++l1)
        for (int l2 = 0; l2 <= 5; ++l2)
            for (int m1 = -l1; m1 <= l1; ++m1)
                for (int m2 = -l2; m2 <= l2; ++m2) {
                    // The loops run over integer l and m, and doubling them here keeps
                    // half-integer arguments, which have no harmonic, out of the series.
                    const Count d = check_gaunt(st.s, 2 * l1, 2 * m1, 2 * l2, 2 * m2);
                    c.members += d.members;
                    c.zeros += d.zeros;
                }
    EXPECT_GT(c.zeros, 500);  // every odd l1 + l2 + l3, and more
    std::mt19937 rng(7);
    for (int i = 0; i < 20; ++i) {
        const int l1 = static_cast<int>(rng() % 200), l2 = static_cast<int>(rng() % 200);
        // projection takes and returns doubled values, so its result is passed on as it is.
        check_gaunt(st.s, 2 * l1, projection(rng, 2 * l1), 2 * l2, projection(rng, 2 * l2));
    }
}

}  // namespace
