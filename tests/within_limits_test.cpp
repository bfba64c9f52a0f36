// Whether an evaluation would stop, told beforehand: every family's
// X_within_limits against forked evaluations at and around its limits (the
// evaluation returns exactly when the answer is 1, and otherwise stops with a
// limit line), against the largest factorial argument enumerated from the
// formulas x by x and term by term, and on huge arguments that break a
// selection rule, which give 1 and a zero.
#include "speed_check.hpp"
#include "support/bits.hpp"
#include "support/fork.hpp"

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

using Six = std::array<int, 6>;
using Nine = std::array<int, 9>;

template <size_t N> std::string show(const std::array<int, N> &a) {
    std::string s = "(";
    for (size_t i = 0; i < N; ++i) s += (i ? ", " : "") + std::to_string(a[i]);
    return s + ")";
}

// Whether stderr is exactly the two lines of a limit stop, naming an argument
// beyond its table: a factorial beyond 20020 or, where 2l + 1 is factored, an
// integer beyond 20011.
bool is_limit_stop(const std::string &text, bool integers_too) {
    static const std::regex factorial(
        "libondrel: factorial argument ([0-9]+) exceeds MAX_FACTORIAL_ARG=20020 \\(angular "
        "momenta too large for prime table\\)\nlibondrel: aborting\n");
    static const std::regex integer(
        "libondrel: pfrac_mul_int argument ([0-9]+) exceeds PRIME_SIEVE_LIMIT=20011 \\(angular "
        "momenta too large for prime table\\)\nlibondrel: aborting\n");
    std::smatch m;
    if (std::regex_match(text, m, factorial)) return std::stoll(m[1]) > MAX_FACTORIAL_ARG;
    if (integers_too && std::regex_match(text, m, integer))
        return std::stoll(m[1]) > PRIME_SIEVE_LIMIT;
    return false;
}

// A family's entry points: the answer, the four precisions and, where the
// family exports one, the exact evaluator (else nullptr).
template <typename W, typename F, typename D, typename L, typename M, typename E>
struct Family {
    W within;
    F f;
    D d;
    L l;
    M mpfr;
    E exact;
};
template <typename W, typename F, typename D, typename L, typename M, typename E>
Family(W, F, D, L, M, E) -> Family<W, F, D, L, M, E>;

#define ONDREL_FAMILY(X, exact) Family{X##_within_limits, X##_f, X, X##_l, X##_mpfr, exact}

const auto kThreej = ONDREL_FAMILY(wigner3j, wigner3j_exact);
const auto kSixj = ONDREL_FAMILY(wigner6j, wigner6j_exact);
const auto kNinej = ONDREL_FAMILY(wigner9j, wigner9j_exact);
const auto kClebschGordan = ONDREL_FAMILY(clebsch_gordan, nullptr);
const auto kRacahW = ONDREL_FAMILY(racah_w, nullptr);
const auto kFanoX = ONDREL_FAMILY(fano_x, nullptr);
const auto kGaunt = ONDREL_FAMILY(gaunt, nullptr);
const auto kGauntReal = ONDREL_FAMILY(gaunt_real, nullptr);

template <typename Fam, size_t N> int within(const Fam &family, const std::array<int, N> &a) {
    return std::apply(family.within, a);
}

// The entry points a child runs, chosen by the case's place in its table, so
// that every precision and the exact evaluator meet the limits.
constexpr int kEntries = 5;

template <typename Fam, size_t N>
void evaluate(const Fam &family, const std::array<int, N> &a, int entry) {
    switch (entry % kEntries) {
    case 0: std::apply(family.d, a); break;
    case 1: std::apply(family.f, a); break;
    case 2: std::apply(family.l, a); break;
    case 3: {
        mpfr_t m;
        mpfr_init2(m, 113);
        std::apply([&](auto... v) { family.mpfr(m, v..., MPFR_RNDN); }, a);
        mpfr_clear(m);
        break;
    }
    default:
        if constexpr (std::is_null_pointer_v<std::decay_t<decltype(family.exact)>>) {
            std::apply(family.d, a);
        } else {
            ondrel_exact x;
            ondrel_exact_init(&x);
            std::apply([&](auto... v) { family.exact(v..., &x); }, a);
            ondrel_exact_free(&x);
        }
    }
}

// The evaluation in a child against the answer: it returns, silently, exactly
// when within is 1, and otherwise stops with a limit line.
template <typename Fam, size_t N>
void expect_outcome(const Fam &family, const std::array<int, N> &a, int entry,
                    bool integers_too = false) {
    const int w = within(family, a);
    const support::Forked r = support::run_forked([&] {
        evaluate(family, a, entry);
        return 0;
    });
    if (w == 1) {
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.stderr_text, "");
    } else {
        EXPECT_EQ(w, 0);
        EXPECT_TRUE(r.aborted);
        EXPECT_TRUE(is_limit_stop(r.stderr_text, integers_too)) << r.stderr_text;
    }
}

// A table of {arguments, answer}: the answer of within_limits, and the forked
// evaluation agreeing with it.
template <size_t N> struct Row {
    std::array<int, N> a;
    int within;
};

template <typename Fam, size_t N>
void expect_table(const Fam &family, const std::vector<Row<N>> &rows, bool integers_too = false) {
    int entry = 0;
    for (const Row<N> &row : rows) {
        SCOPED_TRACE(show(row.a));
        EXPECT_EQ(within(family, row.a), row.within);
        expect_outcome(family, row.a, entry++, integers_too);
    }
}

// Huge arguments that break a rule: 1, and a zero in every precision (the sign
// of Racah W's zero is its own).  The child reports a wrong value as status 1.
template <typename Fam, size_t N>
void expect_rule_zero(const Fam &family, const std::array<int, N> &a, bool negative = false) {
    SCOPED_TRACE(show(a));
    EXPECT_EQ(within(family, a), 1);
    const support::Forked r = support::run_forked([&] {
        auto zero = [&](long double v) { return v == 0 && std::signbit(v) == negative; };
        mpfr_t m;
        mpfr_init2(m, 113);
        std::apply([&](auto... v) { family.mpfr(m, v..., MPFR_RNDN); }, a);
        const bool mpfr_ok = mpfr_zero_p(m) && (mpfr_signbit(m) != 0) == negative;
        mpfr_clear(m);
        return zero(std::apply(family.f, a)) && zero(std::apply(family.d, a)) &&
                       zero(std::apply(family.l, a)) && mpfr_ok
                   ? 0
                   : 1;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.stderr_text, "");
}

// ------------------------------------------------------------ at the limits

// 3j: (J + 1)! is the largest factorial of both paths, so J = j1 + j2 + j3 may
// reach 20019; the closed form (all projections zero) is zero for an odd J at
// any size.  One small momentum or a stretched one keeps the sums short.
TEST(WithinLimitsTest, ThreejAtTheLimit) {
    expect_table(kThreej, std::vector<Row<6>>{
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
    });
}

// Clebsch-Gordan: its 3j symbol (j1 j2 J; m1 m2 -M), or zero before it when
// M is not m1 + m2.
TEST(WithinLimitsTest, ClebschGordanAtTheLimit) {
    expect_table(kClebschGordan, std::vector<Row<6>>{
        {{20019, 1, 20019, -1, 0, 0}, 1},
        {{0, 0, 20019, -1, 20019, -1}, 1},
        {{10009, 1, 10010, -2, 20019, -1}, 1},
        {{10010, 2, 10010, -2, 20020, 0}, 0},
        {{20020, 0, 20020, 0, 0, 0}, 0},
        {{20020, 0, 0, 0, 20020, 0}, 0},
        {{20020, 0, 20020, 0, 2, 0}, 1},  // J sum odd, projections zero
        {{20020, 2, 20020, 0, 2, 0}, 1},  // M != m1 + m2
        {{INT_MAX, 1, INT_MAX, -1, 0, 0}, 0},
    });
}

// 6j: (kmax + 1)! with kmax the smallest quadruple sum, the bound's largest
// one being beyond the table in several rows.  {a b c; 0 c b} has one term at
// k = (a + b + c) / 2; each row is also taken with the zero in every position.
TEST(WithinLimitsTest, SixjAtTheLimit) {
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
    for (const Row<6> &r : base) {
        const auto [a, b, c, d, e, f] = r.a;
        for (const Six &image : {Six{a, b, c, d, e, f}, Six{d, e, c, a, b, f},
                                 Six{b, a, c, e, d, f}, Six{e, d, c, b, a, f},
                                 Six{b, c, a, e, f, d}, Six{e, f, a, b, c, d}})
            rows.push_back({image, r.within});
    }
    expect_table(kSixj, rows);
}

// Racah W(a b c d; e f) = +-{a b e; d c f}.
TEST(WithinLimitsTest, RacahWAtTheLimit) {
    expect_table(kRacahW, std::vector<Row<6>>{
        {{20019, 20019, 0, 0, 0, 20019}, 1},
        {{20020, 20020, 0, 0, 0, 20020}, 0},
        {{2, 20018, 20018, 0, 20018, 20018}, 1},
        {{2, 20020, 20020, 0, 20020, 20020}, 0},
        {{20016, 20016, 2, 2, 2, 20016}, 1},
        {{20018, 20018, 2, 2, 2, 20018}, 0},
    });
}

// Gaunt: (l1 + l2 + l3 + 1)! and each 2l + 1 factored over the primes up to
// 20011, so every degree up to 10005 and l1 + l2 + l3 up to 20019; an odd
// l1 + l2 + l3 is zero at any size.
TEST(WithinLimitsTest, GauntAtTheLimit) {
    expect_table(kGaunt, std::vector<Row<6>>{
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
    }, true);
}

// The real Gaunt coefficient: the complex one of its first order pattern.
TEST(WithinLimitsTest, GauntRealAtTheLimit) {
    expect_table(kGauntReal, std::vector<Row<6>>{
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
    }, true);
}

// 9j: the largest of the three 6j sums' (kmax + 1)! at the last x; its bound is
// loose (47008 for a symbol that reaches 17003!).  Each of the three sums binds
// in turn, with one x or a few; a zero in a row or column keeps the sums short.
TEST(WithinLimitsTest, NinejAtTheLimit) {
    const std::vector<Row<9>> rows = {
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
    expect_table(kNinej, rows);
    // Fano X adds four square roots, which need no table.
    expect_table(kFanoX, rows);
}

// ------------------------------------------------------ huge rule breakers

TEST(WithinLimitsTest, HugeArgumentsThatBreakARuleGiveZero) {
    const int M = INT_MAX, m = INT_MIN, G = 1000000000;
    for (const Six &a : {
             Six{G, G, G, 2, 2, 0},           // projections do not add up
             Six{M, M, M, 1, 1, -2},          // j - m not integral
             Six{M, M, M, M, m, 1},           // |m| > j
             Six{m, 0, 0, 0, 0, 0},           // negative j
             Six{M, M, M, 1, -1, 0},          // odd j sum
             Six{M - 1, 0, 2, 0, 0, 0},       // triangle
             Six{0, 2, M - 1, 0, 0, 0},       // triangle, other side
             Six{2 * G, 2 * G, 2 * G + 2, 0, 0, 0},  // valid, odd J: the closed form is zero
         })
        expect_rule_zero(kThreej, a);
    for (const Six &a : {
             Six{G, 2, G, 2, 2 * G, 2},       // M != m1 + m2
             Six{M, M, M, M, M, m},           // M = INT_MIN, m1 + m2 overflows an int
             Six{1, 1, 1, -1, 0, m},
             Six{M, 1, M, 1, M, 2},           // odd j sum
             Six{2 * G, 0, 2 * G, 0, 2, 0},   // valid 3j, odd J
         })
        expect_rule_zero(kClebschGordan, a);
    for (const Six &a : {
             Six{M, M, M, M, M, M}, Six{m, m, m, m, m, m}, Six{M, M, 0, M, M, 1},
             Six{2 * G, 0, 2, 0, 0, 0}, Six{0, 0, 0, 0, 0, m}, Six{M - 1, M - 1, 0, M - 1, M - 3, 0},
         })
        expect_rule_zero(kSixj, a);
    // W's zero carries the sign (-1)^(a+b+c+d) of its truncated half sum.
    for (const Six &a : {Six{M, M, M, M, M, M}, Six{2 * G, 0, 0, 0, 0, 0},
                         Six{m, m, m, m, m, m}, Six{2 * G - 2, 2, 2, 2, 2 * G, 2}})
        expect_rule_zero(kRacahW, a, ((int64_t{a[0]} + a[1] + a[2] + a[3]) / 2) % 2 != 0);
    for (const Six &a : {
             Six{2 * G, 0, 2 * G, 0, 2, 0},   // odd l1 + l2 + l3
             Six{14000, 0, 14000, 0, 14002, 0},
             Six{20018, 0, 20018, 0, 2, 0},
             Six{M, 0, M, 0, 0, 0},           // half-integer degrees
             Six{2 * G, 2, 2 * G, 2, 4, 2},   // orders do not add up
             Six{m, 0, 0, 0, 0, 0},           // negative degree
             Six{2 * G, 2 * G + 2, 2 * G, -2 * G - 2, 2, 0},  // |m| > l
             Six{M - 1, 0, 2, 0, 0, 0},       // triangle
         }) {
        expect_rule_zero(kGaunt, a);
        expect_rule_zero(kGauntReal, a);
    }
    for (const Six &a : {
             Six{2 * G, 2, 2 * G, -2, 2, 2},   // one negative order
             Six{2 * G, 2, 2 * G, 0, 2, 0},    // a single nonzero order
             Six{2 * G, 2, 2 * G, 2, 2, 2},    // orders that cannot add up
         })
        expect_rule_zero(kGauntReal, a);
    for (const Nine &a : {
             Nine{M, M, M, M, M, M, M, M, M}, Nine{m, 0, 0, 0, 0, 0, 0, 0, 0},
             Nine{M, M, 0, M, M, 0, 0, 0, 1}, Nine{2 * G, 0, 2 * G, 0, 2, 2, 2 * G, 2, 2},
             Nine{M - 1, M - 1, 0, M - 1, M - 1, 0, 0, 0, 2},
         }) {
        expect_rule_zero(kNinej, a);
        expect_rule_zero(kFanoX, a);
    }
}

}  // namespace
