// Exact values as text: closed forms of known symbols, the integers behind them, and
// decimal digits against an independent MPFR computation at four times the precision,
// with ties and the switch between fixed and scientific notation by hand.
#include <ondrel.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/mpfr.hpp"

namespace {

using support::Mpfr;

// The library's malloc'd string as a std::string.
std::string take(char *s) {
    EXPECT_NE(s, nullptr);
    std::string t = s ? s : "";
    std::free(s);
    return t;
}

struct Record {
    ondrel_exact e;
    Record() { ondrel_exact_init(&e); }
    Record(const char *family, const std::vector<int> &args) : Record() {
        ondrel_family_exact(ondrel_family_find(family))(args.data(), &e);
    }
    // sum * num / den * sqrt(root_num / root_den), signed.
    Record(int sign, uint64_t num, uint64_t den, uint64_t root_num, uint64_t root_den)
        : Record() {
        bigint_set_u64(&e.sum, 1);
        bigint_set_u64(&e.num, num);
        bigint_set_u64(&e.den, den);
        bigint_set_u64(&e.root_num, root_num);
        bigint_set_u64(&e.root_den, root_den);
        e.phase = sign;
    }
    ~Record() {
        ondrel_exact_reset(&e);
        ondrel_exact_free(&e);
    }
};

TEST(ExactText, ClosedFormsOfKnownSymbols) {
    const struct {
        const char *family;
        std::vector<int> args;
        const char *text;
        int sign;
        uint64_t a, b, c;
    } cases[] = {
        {"6j", {4, 4, 4, 4, 4, 4}, "-3/70", -1, 3, 70, 1},
        {"3j", {2, 2, 0, 0, 0, 0}, "-sqrt(3)/3", -1, 1, 3, 3},
        {"6j", {0, 0, 0, 2, 2, 2}, "sqrt(3)/3", 1, 1, 3, 3},
        {"3j", {2, 5, 5, -2, -1, 3}, "2*sqrt(210)/105", 1, 2, 105, 210},
        {"3j", {0, 0, 0, 0, 0, 0}, "1", 1, 1, 1, 1},
        {"3j", {2, 2, 2, 0, 0, 0}, "0", 0, 0, 1, 1},
        {"9j", {0, 0, 0, 0, 1, 1, 0, 1, 1}, "1/2", 1, 1, 2, 1},
        {"racah_w", {1, 1, 1, 1, 0, 0}, "-1/2", -1, 1, 2, 1},
        {"gaunt", {0, 0, 0, 0, 0, 0}, "1/(2*sqrt(pi))", 1, 1, 2, 1},
        {"gaunt", {2, -2, 2, 0, 4, 2}, "-sqrt(15)/(10*sqrt(pi))", -1, 1, 10, 15},
        {"gaunt", {2, -2, 4, -4, 6, 6}, "-3*sqrt(7)/(14*sqrt(pi))", -1, 3, 14, 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const Record r(c.family, c.args);
        const int over = ondrel_family_over_sqrt_pi(ondrel_family_find(c.family));
        EXPECT_EQ(take(ondrel_exact_text(&r.e, over)), c.text);
        ondrel_exact_closed v;
        ondrel_exact_closed_init(&v);
        ondrel_exact_reduce(&r.e, over, &v);
        EXPECT_EQ(v.sign, c.sign);
        EXPECT_EQ(v.over_sqrt_pi, over);
        EXPECT_TRUE(fmpz_equal_ui(&v.a, c.a));
        EXPECT_TRUE(fmpz_equal_ui(&v.b, c.b));
        EXPECT_TRUE(fmpz_equal_ui(&v.c, c.c));
        EXPECT_EQ(take(ondrel_exact_closed_text(&v)), c.text);
        ondrel_exact_closed_clear(&v);
    }
}

// Records whose fractions are not in lowest terms and whose roots hold squares: the text
// is of the reduced value, with a square-free root (the largest tabulated prime too).
TEST(ExactText, ReducesToLowestTermsAndASquareFreeRoot) {
    const struct {
        Record r;
        const char *text;
    } cases[] = {
        {Record(1, 12, 18, 72, 50), "4/5"},             // 2/3 * 6/5
        {Record(-1, 4, 6, 12, 1), "-4*sqrt(3)/3"},      // 2/3 * 2 sqrt(3)
        {Record(1, 1, 1, 1, 2), "sqrt(2)/2"},
        {Record(1, 7, 1, 20011 * 4, 1), "14*sqrt(20011)"},
        {Record(1, 3, 1, 1, 1), "3"},
    };
    for (const auto &c : cases) EXPECT_EQ(take(ondrel_exact_text(&c.r.e, 0)), c.text);
    EXPECT_EQ(take(ondrel_exact_text(&cases[2].r.e, 1)), "sqrt(2)/(2*sqrt(pi))");
    EXPECT_EQ(take(ondrel_exact_text(&cases[4].r.e, 1)), "3/sqrt(pi)");
}

TEST(ExactText, DigitsByHand) {
    const struct {
        Record r;
        long n;
        const char *digits;
    } cases[] = {
        {Record(1, 1, 8, 1, 1), 2, "0.12"},        // a tie: to the even digit
        {Record(1, 3, 8, 1, 1), 2, "0.38"},        // a tie: to the even digit
        {Record(-1, 5, 8, 1, 1), 2, "-0.62"},      // a tie: to the even digit
        {Record(1, 1, 8, 1, 1), 3, "0.125"},
        {Record(1, 293, 10000000, 1, 1), 3, "0.0000293"},  // leading digit at 10^-5: fixed
        {Record(1, 293, 100000000, 1, 1), 3, "2.93e-06"},
        {Record(1, 12345, 1, 1, 1), 3, "1.23e+04"},
        {Record(1, 123, 1, 1, 1), 3, "123"},
        {Record(1, 123, 1, 1, 1), 5, "123.00"},
        {Record(1, 1, 1, 1, 1), 1, "1"},
        {Record(1, 1, 1, 1, 1), 4, "1.000"},
        {Record(1, 999999, 1000000, 1, 1), 3, "1.00"},  // rounds up into the next decade
        {Record(1, 1, 1, 1, 2), 10, "0.7071067812"},
        {Record(-1, 1, 1, 1, 3), 1, "-0.6"},
    };
    for (const auto &c : cases) EXPECT_EQ(take(ondrel_exact_digits(&c.r.e, 0, c.n)), c.digits);
    const Record one(1, 1, 1, 1, 1);
    EXPECT_EQ(take(ondrel_exact_digits(&one.e, 1, 6)), "0.564190");  // 1/sqrt(pi)
    Record zero;
    zero.e.is_zero = 1;
    EXPECT_EQ(take(ondrel_exact_digits(&zero.e, 0, 5)), "0");
    EXPECT_EQ(take(ondrel_exact_text(&zero.e, 1)), "0");
    EXPECT_EQ(ondrel_exact_digits(&one.e, 0, 0), nullptr);
    EXPECT_EQ(ondrel_exact_digits(&one.e, 0, -3), nullptr);
}

// n digits of the value computed independently: the record rounded once at four times the
// bits the digits need (divided by sqrt(pi) at that precision), printed by MPFR.  None of
// these values is within 2^-(4 * bits) of a decimal rounding boundary.
std::string mpfr_digits(const ondrel_exact *e, int over_sqrt_pi, long n) {
    const mpfr_prec_t p = 4 * (static_cast<mpfr_prec_t>(n) * 4 + 64);
    Mpfr x(p), pi(p);
    ondrel_exact_to_mpfr_cr(x.v, e, MPFR_RNDN);
    if (over_sqrt_pi) {
        mpfr_const_pi(pi.v, MPFR_RNDN);
        mpfr_sqrt(pi.v, pi.v, MPFR_RNDN);
        mpfr_div(x.v, x.v, pi.v, MPFR_RNDN);
    }
    mpfr_exp_t exp10 = 0;
    char *s = mpfr_get_str(nullptr, &exp10, 10, static_cast<size_t>(n), x.v, MPFR_RNDN);
    std::string digits = s;
    mpfr_free_str(s);
    const bool negative = digits[0] == '-';
    if (negative) digits.erase(0, 1);
    const long lead = static_cast<long>(exp10) - 1;
    std::string out = negative ? "-" : "";
    if (lead < -5 || lead >= n) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "e%c%02ld", lead < 0 ? '-' : '+', lead < 0 ? -lead : lead);
        out += digits.substr(0, 1) + (n > 1 ? "." + digits.substr(1) : "") + buf;
    } else if (lead >= 0) {
        out += digits.substr(0, static_cast<size_t>(lead + 1));
        if (lead + 1 < n) out += "." + digits.substr(static_cast<size_t>(lead + 1));
    } else {
        out += "0." + std::string(static_cast<size_t>(-lead - 1), '0') + digits;
    }
    return out;
}

TEST(ExactText, DigitsAgreeWithMpfrAtFourTimesThePrecision) {
    const struct {
        const char *family;
        std::vector<int> args;
    } symbols[] = {
        {"3j", {2, 5, 5, -2, -1, 3}},
        {"3j", {200, 300, 400, 20, -40, 20}},
        {"6j", {4, 4, 4, 4, 4, 4}},
        {"6j", {100, 120, 140, 110, 130, 90}},
        {"9j", {4, 6, 8, 6, 4, 6, 8, 6, 4}},
        {"cg", {3, 1, 5, -3, 4, -2}},
        {"fano_x", {2, 4, 6, 4, 2, 4, 6, 4, 2}},
        {"gaunt", {2, -2, 4, -4, 6, 6}},
        {"gaunt_real", {20, 4, 30, -6, 42, -10}},
        {"wigner_d_half_pi", {21, 5, -7}},
    };
    int compared = 0;
    for (const auto &s : symbols) {
        const Record r(s.family, s.args);
        const int over = ondrel_family_over_sqrt_pi(ondrel_family_find(s.family));
        ASSERT_FALSE(r.e.is_zero) << s.family;
        for (long n : {1L, 2L, 7L, 17L, 60L, 400L}) {
            EXPECT_EQ(take(ondrel_exact_digits(&r.e, over, n)), mpfr_digits(&r.e, over, n))
                << s.family << " " << n;
            ++compared;
        }
    }
    EXPECT_EQ(compared, 60);
}

}  // namespace
