// Whether an evaluation would stop, told beforehand: every family's
// X_within_limits against forked evaluations at and around its limits (the
// evaluation returns exactly when the answer is 1, and otherwise stops with a
// limit line), against the largest factorial argument enumerated from the
// formulas x by x and term by term, and on huge arguments that break a
// selection rule, which give 1 and a zero.
#include "largest_factorial.hpp"
#include "reference_check.hpp"
#include "within_limits_check.hpp"

#include <ondrel.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <regex>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace {

using namespace within_check;

// ------------------------------------------------------------ at the limits

// 3j: (J + 1)! is the largest factorial of both paths, so J = j1 + j2 + j3 may
// reach 20019; the closed form (all projections zero) is zero for an odd J at
// any size.  One small momentum or a stretched one keeps the sums short.
std::vector<Row<6>> threej_rows() {
    return {
        {{20019, 20019, 0, 1, -1, 0}, 1},  // J = 20019, half-integers
        {{0, 20019, 20019, 0, -1, 1}, 1},
        {{20019, 0, 20019, 3, 0, -3}, 1},
        {{20020, 20020, 0, 2, -2, 0}, 0},  // J = 20020
        {{0, 20020, 20020, 0, 20020, -20020}, 0},
        {{20020, 0, 20020, -4, 0, 4}, 0},
        {{20018, 20018, 2, 2, 0, -2}, 1},
        {{20018, 20020, 2, 2, 0, -2}, 0},
        {{20018, 20018, 2, 0, 0, 0}, 1},  // J = 20019 odd: zero
        {{20018, 20020, 2, 0, 0, 0}, 0},  // J = 20020 even
        {{20020, 20020, 2, 0, 0, 0}, 1},  // J = 20021 odd: zero
        {{2, 20020, 20022, 0, 0, 0}, 0},  // J = 20022
        {{10009, 10010, 20019, 1, -2, 1}, 1},  // stretched
        {{10010, 10010, 20020, 2, -2, 0}, 0},
        {{10010, 10010, 20020, 0, 0, 0}, 0},
        {{20000, 20000, 20000, 0, 0, 0}, 0},
        {{20000, 20000, 20002, 0, 0, 0}, 1},
        {{INT_MAX, INT_MAX, 0, 1, -1, 0}, 0},  // valid, J = INT_MAX
    };
}

TEST(WithinLimitsTest, ThreejAtTheLimit) { expect_table(kThreej, threej_rows()); }

// Clebsch-Gordan: its 3j symbol (j1 j2 J; m1 m2 -M), or zero before it when
// M is not m1 + m2.
std::vector<Row<6>> clebsch_gordan_rows() {
    return {
        {{20019, 1, 20019, -1, 0, 0}, 1},
        {{0, 0, 20019, -1, 20019, -1}, 1},
        {{10009, 1, 10010, -2, 20019, -1}, 1},
        {{10010, 2, 10010, -2, 20020, 0}, 0},
        {{20020, 0, 20020, 0, 0, 0}, 0},
        {{20020, 0, 0, 0, 20020, 0}, 0},
        {{20020, 0, 20020, 0, 2, 0}, 1},  // J sum odd, projections zero
        {{20020, 2, 20020, 0, 2, 0}, 1},  // M != m1 + m2
        {{INT_MAX, 1, INT_MAX, -1, 0, 0}, 0},
    };
}

TEST(WithinLimitsTest, ClebschGordanAtTheLimit) { expect_table(kClebschGordan, clebsch_gordan_rows()); }

// 6j: (kmax + 1)! with kmax the smallest quadruple sum, the bound's largest
// one being beyond the table in several rows.  {a b c; 0 c b} has one term at
// k = (a + b + c) / 2; each row is also taken with the zero in other places, so
// that every place holds it.
std::vector<Row<6>> sixj_rows() {
    const std::vector<Row<6>> base = {
        {{20019, 20019, 0, 0, 0, 20019}, 1},  // kmax + 1 = 20020
        {{20020, 20020, 0, 0, 0, 20020}, 0},
        {{2, 20018, 20018, 0, 20018, 20018}, 1},  // largest quadruple sum 40036
        {{2, 20020, 20020, 0, 20020, 20020}, 0},
        {{1, 20018, 20019, 0, 20019, 20018}, 1},
        {{3, 20018, 20019, 0, 20019, 20018}, 0},
        {{16, 20002, 20018, 0, 20018, 20002}, 1},
        {{20016, 20016, 2, 2, 2, 20016}, 1},  // two terms
        {{20018, 20018, 2, 2, 2, 20018}, 0},
    };
    // The images of {a b c; d e f} that move d to each of the six places:
    // column permutations and exchanges of upper and lower in two columns.
    std::vector<Row<6>> rows;
    for (size_t i = 0; i < base.size(); ++i) {
        const auto [a, b, c, d, e, f] = base[i].a;
        const Six images[6] = {{a, b, c, d, e, f}, {d, e, c, a, b, f}, {b, a, c, e, d, f},
                               {e, d, c, b, a, f}, {b, c, a, e, f, d}, {e, f, a, b, c, d}};
        // Three of the six places per row, the rows taking turns.
        for (size_t k = i % 2; k < 6; k += 2) rows.push_back({images[k], base[i].within});
    }
    return rows;
}

TEST(WithinLimitsTest, SixjAtTheLimit) { expect_table(kSixj, sixj_rows()); }

// Racah W(a b c d; e f) = +-{a b e; d c f}.
std::vector<Row<6>> racah_w_rows() {
    return {
        {{20019, 20019, 0, 0, 0, 20019}, 1},
        {{20020, 20020, 0, 0, 0, 20020}, 0},
        {{2, 20018, 20018, 0, 20018, 20018}, 1},
        {{2, 20020, 20020, 0, 20020, 20020}, 0},
        {{20016, 20016, 2, 2, 2, 20016}, 1},
        {{20018, 20018, 2, 2, 2, 20018}, 0},
    };
}

TEST(WithinLimitsTest, RacahWAtTheLimit) { expect_table(kRacahW, racah_w_rows()); }

// Gaunt: (l1 + l2 + l3 + 1)! and each 2l + 1 factored over the primes up to
// 20011, so every degree up to 10005 and l1 + l2 + l3 up to 20019; an odd
// l1 + l2 + l3 is zero at any size.
std::vector<Row<6>> gaunt_rows() {
    return {
        {{20010, 0, 20010, 0, 16, 0}, 1},  // J + 1 = 20019, 2l + 1 = 20011
        {{20010, 2, 20010, -2, 16, 0}, 1},
        {{20010, 0, 16, 0, 20010, 0}, 1},
        {{20010, 0, 20010, 0, 18, 0}, 1},  // odd sum: zero
        {{20010, 0, 20010, 0, 20, 0}, 0},  // J + 1 = 20021
        {{20, 0, 20010, 0, 20010, 0}, 0},
        {{20010, 0, 20, -2, 20010, 2}, 0},
        {{20012, 0, 20012, 0, 0, 0}, 0},  // 2l + 1 = 20013
        {{20012, 0, 20008, 0, 4, 0}, 0},
        {{20008, 0, 20012, 0, 4, 0}, 0},
        {{4, 0, 20008, 0, 20012, 0}, 0},
        {{14000, 0, 14000, 0, 14002, 0}, 1},  // odd sums, once stopped
        {{20018, 0, 20018, 0, 2, 0}, 1},
        {{20000, 0, 20000, 0, 20000, 0}, 0},
    };
}

TEST(WithinLimitsTest, GauntAtTheLimit) { expect_table(kGaunt, gaunt_rows(), true); }

// The real Gaunt coefficient: the complex one of its first order pattern.
std::vector<Row<6>> gaunt_real_rows() {
    return {
        {{20010, 0, 20010, 0, 16, 0}, 1},
        {{20010, 2, 20010, -2, 16, -4}, 1},  // two negative orders
        {{20010, 2, 20010, -2, 16, 4}, 1},   // one: zero
        {{20010, 0, 20010, 0, 18, 0}, 1},
        {{20010, 0, 20010, 0, 20, 0}, 0},
        {{20010, 2, 20010, 2, 20, 4}, 0},
        {{20012, 0, 20012, 0, 0, 0}, 0},
        {{20012, 2, 20012, 0, 0, 0}, 1},  // one nonzero order: no pattern
        {{4, 0, 20008, 0, 20012, 0}, 0},
        {{20018, 0, 20018, 0, 2, 0}, 1},
    };
}

TEST(WithinLimitsTest, GauntRealAtTheLimit) { expect_table(kGauntReal, gaunt_real_rows(), true); }

// 9j: the largest of the three 6j sums' (kmax + 1)! at the last x; its bound is
// loose (47008 for a symbol that reaches 17003!).  Each of the three sums binds
// in turn, with one x or a few; a zero in a row or column keeps the sums short.
std::vector<Row<9>> ninej_rows() {
    return {
        {{20018, 0, 20018, 0, 20018, 20018, 20018, 20018, 0}, 1},
        {{20020, 0, 20020, 0, 20020, 20020, 20020, 20020, 0}, 0},
        {{2, 20018, 20018, 20018, 20018, 0, 20018, 0, 20018}, 1},
        {{2, 20020, 20020, 20020, 20020, 0, 20020, 0, 20020}, 0},
        {{11580, 1, 11579, 14429, 14429, 0, 14029, 14428, 11579}, 1},  // first sum: 20020
        {{14646, 0, 14646, 6309, 6311, 2, 19083, 6311, 14646}, 0},     // first sum: 20021
        {{11580, 14429, 14029, 1, 14429, 14428, 11579, 0, 11579}, 1},  // second sum
        {{14646, 6309, 19083, 0, 6311, 6311, 14646, 2, 14646}, 0},
        {{1, 11580, 11579, 14428, 14029, 11579, 14429, 14429, 0}, 1},  // third sum
        {{0, 14646, 14646, 6311, 19083, 14646, 6311, 6309, 2}, 0},
        {{1, 11579, 11580, 14429, 0, 14429, 14428, 11579, 14029}, 1},  // two x
        {{14646, 14646, 0, 2, 6309, 6311, 14646, 19083, 6311}, 0},     // three x
        {{11393, 6, 11395, 8680, 8678, 4, 19955, 8682, 11393}, 1},     // 20016 .. 20020 over x
        {{8703, 5, 8698, 13554, 13552, 4, 17775, 13553, 8702}, 0},     // 20017 .. 20021
        {{16000, 2, 16000, 14000, 14002, 2, 4000, 14000, 16000}, 1},
        {{20000, 2, 20000, 20000, 20000, 2, 2000, 20000, 20000}, 0},
        {{10000, 0, 10000, 10018, 10018, 0, 20018, 10018, 10000}, 1},
        {{10000, 0, 10000, 10020, 10020, 0, 20020, 10020, 10000}, 0},
    };
}

TEST(WithinLimitsTest, NinejAtTheLimit) {
    expect_table(kNinej, ninej_rows());
    // Fano X adds four square roots, which need no table: every other pair.
    std::vector<Row<9>> rows;
    for (size_t i = 0; i < ninej_rows().size(); ++i)
        if (i / 2 % 2 == 0) rows.push_back(ninej_rows()[i]);
    expect_table(kFanoX, rows);
}

// ------------------------------------------------------ huge rule breakers

TEST(WithinLimitsTest, HugeArgumentsThatBreakARuleGiveZero) {
    const int M = INT_MAX, m = INT_MIN, G = 1000000000;
    expect_rule_zeros(kThreej, std::vector<Six>{
        {G, G, G, 2, 2, 0},              // projections do not add up
        {M, M, M, 1, 1, -2},             // j - m not integral
        {M, M, M, M, m, 1},              // |m| > j
        {m, 0, 0, 0, 0, 0},              // negative j
        {M, M, M, 1, -1, 0},             // odd j sum
        {M - 1, 0, 2, 0, 0, 0},          // triangle
        {0, 2, M - 1, 0, 0, 0},          // triangle, other side
        {2 * G, 2 * G, 2 * G + 2, 0, 0, 0},  // valid, odd J: the closed form is zero
    });
    expect_rule_zeros(kClebschGordan, std::vector<Six>{
        {G, 2, G, 2, 2 * G, 2},          // M != m1 + m2
        {M, M, M, M, M, m},              // M = INT_MIN, m1 + m2 overflows an int
        {1, 1, 1, -1, 0, m},
        {M, 1, M, 1, M, 2},              // odd j sum
        {2 * G, 0, 2 * G, 0, 2, 0},      // valid 3j, odd J
    });
    expect_rule_zeros(kSixj, std::vector<Six>{
        {M, M, M, M, M, M}, {m, m, m, m, m, m}, {M, M, 0, M, M, 1},
        {2 * G, 0, 2, 0, 0, 0}, {0, 0, 0, 0, 0, m}, {M - 1, M - 1, 0, M - 1, M - 3, 0},
    });
    // W's zero carries the sign (-1)^(a+b+c+d) of its truncated half sum.
    expect_rule_zeros(
        kRacahW,
        std::vector<Six>{{M, M, M, M, M, M}, {2 * G, 0, 0, 0, 0, 0}, {m, m, m, m, m, m},
                         {2 * G - 2, 2, 2, 2, 2 * G, 2}, {2, 0, 0, 0, 0, 0},
                         {2 * G + 2, 0, 0, 0, 0, 0}},
        +[](const Six &a) { return ((int64_t{a[0]} + a[1] + a[2] + a[3]) / 2) % 2 != 0; });
    const std::vector<Six> gaunt_zeros = {
        {2 * G, 0, 2 * G, 0, 2, 0},      // odd l1 + l2 + l3
        {14000, 0, 14000, 0, 14002, 0},
        {20018, 0, 20018, 0, 2, 0},
        {M, 0, M, 0, 0, 0},              // half-integer degrees
        {2 * G, 2, 2 * G, 2, 4, 2},      // orders do not add up
        {m, 0, 0, 0, 0, 0},              // negative degree
        {2 * G, 2 * G + 2, 2 * G, -2 * G - 2, 2, 0},  // |m| > l
        {M - 1, 0, 2, 0, 0, 0},          // triangle
    };
    expect_rule_zeros(kGaunt, gaunt_zeros);
    std::vector<Six> real_zeros = gaunt_zeros;
    real_zeros.insert(real_zeros.end(), {
        {2 * G, 2, 2 * G, -2, 2, 2},     // one negative order
        {2 * G, 2, 2 * G, 0, 2, 0},      // a single nonzero order
        {2 * G, 2, 2 * G, 2, 2, 2},      // orders that cannot add up
    });
    expect_rule_zeros(kGauntReal, real_zeros);
    const std::vector<Nine> nine_zeros = {
        {M, M, M, M, M, M, M, M, M}, {m, 0, 0, 0, 0, 0, 0, 0, 0},
        {M, M, 0, M, M, 0, 0, 0, 1}, {2 * G, 0, 2 * G, 0, 2, 2, 2 * G, 2, 2},
        {M - 1, M - 1, 0, M - 1, M - 1, 0, 0, 0, 2},
    };
    expect_rule_zeros(kNinej, nine_zeros);
    expect_rule_zeros(kFanoX, nine_zeros);
}

// ------------------------------------------- against the enumerated largest

// Seeded valid arguments, small ones lifted towards the limit and others drawn
// anywhere up to twice it, with every answer against the enumeration.  Adding
// the same even amount to every momentum keeps every rule (projections kept),
// and moves the largest factorial by a fixed step per unit.  The evaluations
// themselves are the forked tables' business; here every shape meets the rule.
int side(reference_check::Rng &rng, int p, int q) {
    return std::abs(p - q) + 2 * rng.in(0, std::min(p, q));
}

int projection(reference_check::Rng &rng, int j) { return -j + 2 * rng.in(0, j); }

constexpr int kNear = 12;  // |largest - 20020| counted as near

bool near_limit(int64_t largest) { return std::llabs(largest - MAX_FACTORIAL_ARG) <= kNear; }

// The lift c (momenta + 2c) that brings a largest argument `top`, which grows
// by `step` per unit of c, to the limit give or take a few units.
int lift(reference_check::Rng &rng, int64_t top, int step) {
    return static_cast<int>(std::max<int64_t>(0, (MAX_FACTORIAL_ARG - top) / step)) +
           rng.in(-2, 2);
}

TEST(WithinLimitsTest, ThreejAndClebschGordanAgreeWithTheEnumeration) {
    reference_check::Rng rng{0x3a1e};
    int near = 0, beyond = 0, odd_zero = 0;
    for (int n = 0; n < 1200; ++n) {
        const int t = n % 2 ? 400 : 13400;
        int j1 = rng.in(0, t), j2 = rng.in(0, t), j3 = side(rng, j1, j2);
        const bool zero_m = n % 4 == 0;
        const int m1 = zero_m ? 0 : projection(rng, j1), m2 = zero_m ? 0 : projection(rng, j2);
        if (std::abs(m1 + m2) > j3) continue;
        if (n % 2) {
            const int c = lift(rng, (j1 + j2 + j3) / 2 + 1, 3);
            j1 += 2 * c, j2 += 2 * c, j3 += 2 * c;
        }
        const Six a = {j1, j2, j3, m1, m2, -m1 - m2};
        SCOPED_TRACE(show(a));
        const int64_t top = largest::threej(j1, j2, j3, m1, m2, -m1 - m2);
        near += near_limit(top);
        beyond += top > MAX_FACTORIAL_ARG;
        odd_zero += top == 0;
        EXPECT_EQ(within(kThreej, a), top <= MAX_FACTORIAL_ARG ? 1 : 0);
        EXPECT_EQ(within(kClebschGordan, Six{j1, m1, j2, m2, j3, m1 + m2}), within(kThreej, a));
    }
    EXPECT_GT(near, 300);
    EXPECT_GT(beyond, 150);
    EXPECT_GT(odd_zero, 50);  // zero projections, odd J, also beyond the table
}

TEST(WithinLimitsTest, SixjAndRacahWAgreeWithTheEnumeration) {
    reference_check::Rng rng{0x6a1e};
    int near = 0, beyond = 0, loose = 0;
    for (int n = 0; n < 3000; ++n) {
        const int t = n % 2 ? 600 : 20000;
        Six a;
        for (int i : {0, 1, 3, 4}) a[i] = rng.in(0, t);
        a[2] = side(rng, a[0], a[1]);
        a[5] = side(rng, a[0], a[4]);
        if (largest::sixj(a[0], a[1], a[2], a[3], a[4], a[5]) == 0) continue;
        if (n % 2) {
            const int c = lift(rng, std::apply(largest::sixj_terms_of, a), 4);
            for (int &v : a) v += 2 * c;
        }
        SCOPED_TRACE(show(a));
        const int64_t top = largest::sixj(a[0], a[1], a[2], a[3], a[4], a[5]);
        ASSERT_GT(top, 0);
        near += near_limit(top);
        beyond += top > MAX_FACTORIAL_ARG;
        const int w = top <= MAX_FACTORIAL_ARG ? 1 : 0;
        loose += w == 1 && std::apply(wigner6j_max_factorial, a) > MAX_FACTORIAL_ARG;
        EXPECT_EQ(within(kSixj, a), w);
        EXPECT_EQ(within(kRacahW, Six{a[0], a[1], a[4], a[3], a[2], a[5]}), w);
    }
    EXPECT_GT(near, 200);
    EXPECT_GT(beyond, 100);
    EXPECT_GT(loose, 100);  // within the table although the bound is not
}

TEST(WithinLimitsTest, NinejAndFanoXAgreeWithTheEnumeration) {
    reference_check::Rng rng{0x9a1e};
    int near = 0, beyond = 0, loose = 0, checked = 0;
    for (int n = 0; n < 3000 && checked < 400; ++n) {
        Nine a;
        const int t = n % 2 ? 400 : 12000;
        a[0] = rng.in(0, t);
        a[1] = rng.in(0, n % 3 ? 6 : t);  // mostly short x ranges
        a[2] = side(rng, a[0], a[1]);
        a[3] = rng.in(0, t);
        a[6] = side(rng, a[0], a[3]);
        a[4] = rng.in(0, t);
        a[5] = side(rng, a[3], a[4]);
        a[7] = side(rng, a[1], a[4]);
        a[8] = side(rng, a[6], a[7]);
        auto top_of = [](const Nine &x) {
            const int64_t j[9] = {x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7], x[8]};
            return largest::ninej(j);
        };
        const int64_t top0 = top_of(a);
        if (top0 == 0) continue;
        if (n % 2) {
            // A lift of every momentum raises the last x by 4 units and the
            // largest argument by about 4.
            const int c = lift(rng, top0, 4);
            for (int &v : a) v += 2 * c;
        }
        SCOPED_TRACE(show(a));
        const int64_t top = top_of(a);
        ASSERT_GT(top, 0);
        ++checked;
        near += near_limit(top);
        beyond += top > MAX_FACTORIAL_ARG;
        const int w = top <= MAX_FACTORIAL_ARG ? 1 : 0;
        loose += w == 1 && std::apply(wigner9j_max_factorial, a) > MAX_FACTORIAL_ARG;
        EXPECT_EQ(within(kNinej, a), w);
        EXPECT_EQ(within(kFanoX, a), w);
    }
    EXPECT_GT(checked, 300);
    EXPECT_GT(near, 60);
    EXPECT_GT(beyond, 50);
    EXPECT_GT(loose, 50);
}

TEST(WithinLimitsTest, GauntAgreesWithTheEnumeration) {
    reference_check::Rng rng{0x6a17};
    int near = 0, beyond = 0, by_degree = 0;
    for (int n = 0; n < 1500; ++n) {
        int l1, l2;
        if (n % 3 == 0) {
            // One degree near 10005 and the other two just closing the triangle:
            // the factorials fit while 2l + 1 may not.
            l1 = rng.in(10002, 10012);
            l2 = rng.in(0, l1);
        } else {
            l1 = rng.in(0, n % 3 == 1 ? 200 : 14000);
            l2 = rng.in(0, n % 3 == 1 ? 200 : 14000);
        }
        int l3 = n % 3 == 0 ? l1 - l2 + 2 * rng.in(0, 6) : std::abs(l1 - l2) + rng.in(0, 2 * std::min(l1, l2));
        const int m1 = n % 4 == 0 ? 0 : projection(rng, l1);
        const int m2 = n % 4 == 0 ? 0 : projection(rng, l2);
        if (std::abs(m1 + m2) > l3) continue;
        if (n % 3 == 1) {
            // Degrees + 2c: l1 + l2 + l3 + 1 grows by 6 per unit, its parity kept.
            const int c = lift(rng, l1 + l2 + l3 + 1, 6);
            l1 += 2 * c, l2 += 2 * c, l3 += 2 * c;
        }
        const Six a = {2 * l1, 2 * m1, 2 * l2, 2 * m2, 2 * l3, -2 * (m1 + m2)};
        SCOPED_TRACE(show(a));
        const largest::Gaunt top = largest::gaunt(a[0], a[1], a[2], a[3], a[4], a[5]);
        if (top.factorial == 0) {
            EXPECT_EQ(within(kGaunt, a), 1);  // odd l1 + l2 + l3
            continue;
        }
        near += near_limit(top.factorial) || std::abs(top.integer - PRIME_SIEVE_LIMIT) <= kNear;
        const bool fits = top.factorial <= MAX_FACTORIAL_ARG && top.integer <= PRIME_SIEVE_LIMIT;
        beyond += !fits;
        by_degree += top.factorial <= MAX_FACTORIAL_ARG && !fits;
        EXPECT_EQ(within(kGaunt, a), fits ? 1 : 0);
    }
    EXPECT_GT(near, 300);
    EXPECT_GT(beyond, 100);
    EXPECT_GT(by_degree, 20);  // the factorials fit, a 2l + 1 does not
}

// The answer follows the value's symmetries where the evaluation's largest
// factorial does: a 3j symbol's column permutations and sign change, a 6j
// symbol's 24 images.  (A 9j symbol's images reach different factorials.)
TEST(WithinLimitsTest, ThreejAndSixjSymmetriesKeepTheAnswer) {
    reference_check::Rng rng{0x5e7};
    for (int n = 0; n < 300; ++n) {
        const int j1 = rng.in(6000, 20100), j2 = rng.in(0, 40040 - j1), j3 = side(rng, j1, j2);
        const int m1 = projection(rng, j1), m2 = projection(rng, j2), m3 = -m1 - m2;
        const int w = wigner3j_within_limits(j1, j2, j3, m1, m2, m3);
        for (const Six &b : {Six{j2, j3, j1, m2, m3, m1}, Six{j3, j1, j2, m3, m1, m2},
                             Six{j2, j1, j3, m2, m1, m3}, Six{j1, j3, j2, m1, m3, m2},
                             Six{j1, j2, j3, -m1, -m2, -m3}})
            EXPECT_EQ(within(kThreej, b), w) << show(b);

        Six a;
        for (int i : {0, 1, 3, 4}) a[i] = rng.in(0, 20040);
        a[2] = side(rng, a[0], a[1]);
        a[5] = side(rng, a[0], a[4]);
        const int v = within(kSixj, a);
        const int col[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {1, 0, 2}, {0, 2, 1}, {2, 1, 0}};
        for (const auto &c : col)
            for (int flip = 0; flip < 4; ++flip) {
                // flip: exchange upper and lower in no column pair, or in one
                // of the pairs (1, 2), (0, 2), (0, 1) of the permuted columns.
                const bool f[3] = {flip == 2 || flip == 3, flip == 1 || flip == 3,
                                   flip == 1 || flip == 2};
                Six b;
                for (int i = 0; i < 3; ++i) {
                    b[i] = a[c[i] + (f[i] ? 3 : 0)];
                    b[i + 3] = a[c[i] + (f[i] ? 0 : 3)];
                }
                EXPECT_EQ(within(kSixj, b), v) << show(a) << " as " << show(b);
            }
    }
}

// The 9j table when every factorial of the table is at hand before the call
// (here in the shared table, which a filled cache of the thread's own reaches
// the same way): the evaluator then skips the lookups of what is at hand, and
// still stops exactly where the answer says.  (The other evaluators look every
// factorial up, the stop first.)  Last: the processes forked after it are larger.
TEST(WithinLimitsTest, NinejWithEveryFactorialAtHand) {
    ondrel_factorial_cache_share(0);
    expect_table(kNinej, ninej_rows());
    ondrel_factorial_cache_unshare();
}

}  // namespace
