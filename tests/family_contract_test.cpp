// What every family of the registry must satisfy, run over each row: its arguments
// enumerated from the kinds the registry gives them, the correctly rounded forms equal to
// MPFR's rounding of the exact value at each format's precision and the fixed forms close
// to them, _max_factorial bounding the evaluation, _within_limits agreeing with an
// evaluation in a forked child on both sides of the limit, other threads agreeing bit for
// bit, and a warm call allocating nothing.  A family added to the registry is checked
// here without a line of this file changing, but for its row in kGrowing.
#include <ondrel.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/fork.hpp"
#include "support/mpfr.hpp"
#include "support/precisions.hpp"
#include "support/threads.hpp"
#include "within_limits_check.hpp"

namespace {

using support::Mpfr;
using Args = std::vector<int>;

std::string show(const ondrel_family *f, const Args &a) {
    std::string s = ondrel_family_name(f);
    for (int v : a) s += " " + std::to_string(v);
    return s;
}

bool is_projection(int kind) {
    return kind == ONDREL_ARG_PROJECTION || kind == ONDREL_ARG_ORDER;
}

// Every argument set whose momenta run over 0 .. top (degrees: even two-j values only) and
// whose projections run over -j .. j in steps of 2 for the momentum their partner names,
// plus one projection beyond it so that rule zeros are met too.
std::vector<Args> enumerate(const ondrel_family *f) {
    const int n = ondrel_family_arg_count(f);
    const int top = n <= 3 ? 12 : n <= 6 ? 4 : 2;
    std::vector<Args> out;
    Args a(static_cast<size_t>(n), 0);
    auto walk = [&](auto &&self, int i) -> void {
        if (i == n) {
            out.push_back(a);
            return;
        }
        const int kind = ondrel_family_arg_kind(f, i);
        const int step = kind == ONDREL_ARG_DEGREE || kind == ONDREL_ARG_ORDER ? 2 : 1;
        if (is_projection(kind)) {
            const int j = a[static_cast<size_t>(ondrel_family_arg_partner(f, i))];
            for (int m = -j; m <= j + 2; m += 2) {
                a[static_cast<size_t>(i)] = m;
                self(self, i + 1);
            }
        } else {
            for (int j = 0; j <= top; j += step) {
                a[static_cast<size_t>(i)] = j;
                self(self, i + 1);
            }
        }
    };
    // Projections follow their momenta in the walk only when they come later; every
    // family of the registry lists a projection after its momentum.
    walk(walk, 0);
    return out;
}

// A pattern per family whose multiples s * pattern pass every selection rule, with a sum
// of a single term (so that the symbols at the limit are cheap to evaluate); the families
// that a later row adds get theirs here.
const std::vector<std::pair<const char *, Args>> kGrowing = {
    {"wigner3j", {2, 2, 2, 2, -2, 0}},
    {"wigner6j", {2, 2, 0, 2, 2, 0}},
    {"wigner9j", {2, 2, 0, 2, 2, 0, 0, 0, 0}},
    {"clebsch_gordan", {2, 2, 2, -2, 0, 0}},
    {"racah_w", {2, 2, 2, 2, 0, 0}},
    {"fano_x", {2, 2, 0, 2, 2, 0, 0, 0, 0}},
    {"gaunt", {2, 0, 2, 0, 0, 0}},
    {"gaunt_real", {2, 0, 2, 0, 0, 0}},
    {"wigner_d_half_pi", {2, 2, 0}},
};

Args scaled(const Args &pattern, int s) {
    Args a = pattern;
    for (int &v : a) v *= s;
    return a;
}

const Args &growing(const ondrel_family *f) {
    for (const auto &[name, pattern] : kGrowing)
        if (std::strcmp(name, ondrel_family_name(f)) == 0) return pattern;
    ADD_FAILURE() << ondrel_family_name(f) << " has no pattern in kGrowing";
    static const Args none;
    return none;
}

class FamilyContract : public testing::TestWithParam<int> {
  protected:
    const ondrel_family *f = ondrel_family_at(GetParam());
};

// The three _cr formats are MPFR's correct rounding of the exact value at 24, 53 and 64
// bits, sign of zero included; the fixed-sequence forms agree with them within their own
// error bounds.
TEST_P(FamilyContract, PrecisionsAgree) {
    int nonzero = 0;
    Mpfr r24(24), r53(53), r64(64), fixed(64);
    for (const Args &args : enumerate(f)) {
        const int *a = args.data();
        SCOPED_TRACE(show(f, args));
        ondrel_family_cr_mpfr(f)(r24.v, a, MPFR_RNDN);
        ondrel_family_cr_mpfr(f)(r53.v, a, MPFR_RNDN);
        ondrel_family_cr_mpfr(f)(r64.v, a, MPFR_RNDN);
        const float cf = ondrel_family_cr_f(f)(a);
        const double cd = ondrel_family_cr(f)(a);
        const long double cl = ondrel_family_cr_l(f)(a);
        EXPECT_EQ(cf, mpfr_get_flt(r24.v, MPFR_RNDN));
        EXPECT_EQ(cd, mpfr_get_d(r53.v, MPFR_RNDN));
        EXPECT_EQ(cl, mpfr_get_ld(r64.v, MPFR_RNDN));
        EXPECT_EQ(std::signbit(cd), std::signbit(cf));
        EXPECT_EQ(std::signbit(cd), std::signbit(cl));
        ondrel_family_mpfr(f)(fixed.v, a, MPFR_RNDN);
        support::expect_precisions_agree(ondrel_family_f(f)(a), ondrel_family_d(f)(a),
                                         ondrel_family_l(f)(a), mpfr_get_ld(fixed.v, MPFR_RNDN));
        EXPECT_NEAR(ondrel_family_d(f)(a), cd, 1e-15 * std::fabs(cd));
        nonzero += cd != 0;
    }
    EXPECT_GT(nonzero, 10);
}

// Symbols with values far from the small ones enumerated above, in the hundreds and
// thousands, integer and half-integer (the 9j's last has only five values of x).
const std::vector<std::pair<const char *, std::vector<Args>>> kRows = {
    {"wigner3j",
     {{2, 2, 0, 0, 0, 0}, {10, 8, 6, 2, -2, 0}, {7, 5, 4, 3, -1, -2}, {40, 36, 20, 0, 0, 0},
      {401, 299, 300, -51, 37, 14}, {8000, 6000, 4000, 100, -300, 200},
      {6001, 5999, 3000, -1001, 999, 2}}},
    {"wigner6j",
     {{2, 2, 2, 2, 2, 2}, {4, 3, 5, 2, 3, 3}, {41, 30, 25, 36, 27, 22},
      {400, 401, 399, 400, 301, 301}, {6000, 5000, 3000, 4000, 4500, 2500},
      {4000, 4000, 4000, 4000, 4000, 4000}}},
    {"wigner9j",
     {{1, 1, 2, 1, 1, 0, 2, 2, 2}, {3, 5, 4, 4, 2, 4, 5, 3, 6}, {9, 4, 7, 6, 5, 3, 7, 7, 6},
      {200, 150, 250, 100, 180, 120, 240, 170, 210},
      {201, 151, 250, 101, 181, 120, 240, 170, 210}, {800, 4, 800, 600, 700, 800, 600, 700, 800}}},
    {"clebsch_gordan", {{401, 51, 299, 37, 300, 88}, {6001, -1001, 5999, 999, 3000, -2}}},
    {"racah_w", {{41, 30, 27, 36, 25, 22}, {6000, 5000, 4500, 4000, 3000, 2500}}},
    {"fano_x", {{9, 4, 7, 6, 5, 3, 7, 7, 6}, {201, 151, 250, 101, 181, 120, 240, 170, 210}}},
    {"gaunt", {{40, 6, 36, -10, 20, 4}, {4000, 100, 3000, -300, 2000, 200}}},
    {"gaunt_real", {{40, 6, 36, -10, 20, -4}, {4000, 100, 3000, -300, 2000, -200}}},
    {"wigner_d_half_pi", {{41, 7, -13}, {8001, 2001, -999}}},
};

const std::vector<Args> &rows_of(const ondrel_family *f) {
    for (const auto &[name, rows] : kRows)
        if (std::strcmp(name, ondrel_family_name(f)) == 0) return rows;
    static const std::vector<Args> none;
    return none;
}

// Whether every degree's 2l + 1, which the Gaunt families factor over the prime table,
// is within it (a limit beside the factorials').
bool degrees_within_primes(const ondrel_family *f, const Args &a) {
    for (int i = 0; i < ondrel_family_arg_count(f); ++i)
        if (ondrel_family_arg_kind(f, i) == ONDREL_ARG_DEGREE &&
            a[static_cast<size_t>(i)] + 1 > PRIME_SIEVE_LIMIT)
            return false;
    return true;
}

// The fixed-sequence forms of the listed symbols within 4 units of their format's last
// place of a 256-bit evaluation, which is itself within 8 units of a 512-bit one.
TEST_P(FamilyContract, FixedFormsWithinFourUnits) {
    using support::relative_error_units;
    const std::vector<Args> &rows = rows_of(f);
    EXPECT_FALSE(rows.empty()) << ondrel_family_name(f) << " has no rows in kRows";
    for (const Args &args : rows) {
        const int *a = args.data();
        SCOPED_TRACE(show(f, args));
        Mpfr ref(256), fine(512), m53(53), m64(64), x(64);
        ondrel_family_mpfr(f)(ref.v, a, MPFR_RNDN);
        ASSERT_FALSE(mpfr_zero_p(ref.v));
        mpfr_set_flt(x.v, ondrel_family_f(f)(a), MPFR_RNDN);
        EXPECT_LT(relative_error_units(x.v, ref.v, 24), 4.0) << "float";
        mpfr_set_d(x.v, ondrel_family_d(f)(a), MPFR_RNDN);
        EXPECT_LT(relative_error_units(x.v, ref.v, 53), 4.0) << "double";
        mpfr_set_ld(x.v, ondrel_family_l(f)(a), MPFR_RNDN);
        EXPECT_LT(relative_error_units(x.v, ref.v, 64), 4.0) << "long double";
        ondrel_family_mpfr(f)(m53.v, a, MPFR_RNDN);
        EXPECT_LT(relative_error_units(m53.v, ref.v, 53), 4.0) << "mpfr 53";
        ondrel_family_mpfr(f)(m64.v, a, MPFR_RNDN);
        EXPECT_LT(relative_error_units(m64.v, ref.v, 64), 4.0) << "mpfr 64";
        ondrel_family_mpfr(f)(fine.v, a, MPFR_RNDN);
        EXPECT_LT(relative_error_units(ref.v, fine.v, 256), 8.0) << "mpfr 256";
    }
}

// Wherever _max_factorial stays within the table (and the degrees within the primes') the
// evaluation does too, over the
// enumerated symbols and the multiples of the family's pattern up to past the limit;
// _within_limits is 1 below the largest multiple that it accepts and 0 above.
TEST_P(FamilyContract, MaxFactorialBoundsTheEvaluation) {
    for (const Args &args : enumerate(f)) {
        const int *a = args.data();
        EXPECT_GE(ondrel_family_max_factorial(f)(a), 0) << show(f, args);
        EXPECT_EQ(ondrel_family_within_limits(f)(a), 1) << show(f, args);
    }
    const Args &pattern = growing(f);
    int last_within = 0;
    for (int s = 1; s <= 12000; ++s) {
        const Args a = scaled(pattern, s);
        const int within = ondrel_family_within_limits(f)(a.data());
        if (ondrel_family_max_factorial(f)(a.data()) <= MAX_FACTORIAL_ARG &&
            degrees_within_primes(f, a)) {
            EXPECT_EQ(within, 1) << show(f, a);
        }
        if (within) {
            EXPECT_EQ(last_within, s - 1) << show(f, a);
            last_within = s;
        }
    }
    EXPECT_GT(last_within, 1000);
    EXPECT_LT(last_within, 12000);
}

// On both sides of the limit, the multiples that _within_limits accepts are evaluated in a
// child that returns, and the first it refuses stops the child with the limit lines.
TEST_P(FamilyContract, WithinLimitsAgreesWithAForkedEvaluation) {
    const Args &pattern = growing(f);
    int s = 1;
    while (ondrel_family_within_limits(f)(scaled(pattern, s + 1).data())) ++s;
    for (int k : {s - 1, s, s + 1, s + 2}) {
        const Args a = scaled(pattern, k);
        const int within = ondrel_family_within_limits(f)(a.data());
        const support::Forked child = support::run_forked([&] {
            (void)ondrel_family_cr(f)(a.data());
            return 0;
        });
        if (within) {
            EXPECT_EQ(child.status, 0) << show(f, a) << ": " << child.stderr_text;
        } else {
            EXPECT_TRUE(child.aborted) << show(f, a);
            EXPECT_TRUE(within_check::is_limit_stop(child.stderr_text, true))
                << show(f, a) << ": " << child.stderr_text;
        }
    }
}

TEST_P(FamilyContract, ThreadsAgreeWithOneThread) {
    const std::vector<Args> cases = enumerate(f);
    std::vector<double> want(cases.size());
    for (size_t k = 0; k < cases.size(); ++k) want[k] = ondrel_family_cr(f)(cases[k].data());
    const auto got = support::evaluate_on_threads(
        4, cases.size(), [&](size_t k) { return ondrel_family_cr(f)(cases[k].data()); });
    for (const std::vector<double> &thread : got)
        for (size_t k = 0; k < cases.size(); ++k)
            ASSERT_EQ(std::memcmp(&thread[k], &want[k], sizeof(double)), 0)
                << show(f, cases[k]);
}

// Once a symbol has been evaluated, evaluating it again in every format allocates nothing:
// with the failure countdown at 0, any allocation would abort the child.
TEST_P(FamilyContract, WarmCallDoesNotAllocate) {
    const Args a = scaled(growing(f), 400);
    const support::Forked child = support::run_forked([&] {
        const double first = ondrel_family_cr(f)(a.data());
        (void)ondrel_family_d(f)(a.data());
        xalloc_set_test_failure_countdown(0);
        const bool same = ondrel_family_cr(f)(a.data()) == first;
        (void)ondrel_family_d(f)(a.data());
        (void)ondrel_family_cr_f(f)(a.data());
        (void)ondrel_family_cr_l(f)(a.data());
        (void)ondrel_family_f(f)(a.data());
        (void)ondrel_family_l(f)(a.data());
        xalloc_set_test_failure_countdown(-1);
        return same && first != 0 ? 0 : 1;
    });
    EXPECT_EQ(child.status, 0) << show(f, a) << ": " << child.stderr_text;
}

std::string row_name(const testing::TestParamInfo<int> &info) {
    return ondrel_family_name(ondrel_family_at(info.param));
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, FamilyContract,
                         testing::Range(0, ondrel_family_count()), row_name);

}  // namespace
