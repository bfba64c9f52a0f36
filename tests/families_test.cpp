// The registry of families: every row points at its family's own entry points (checked
// against the functions named in this file, not the list the registry is built from), the
// uniform adapters pass the arguments in the library's order, and the record form gives
// the family's value also where the family exports no exact evaluator.
#include <ondrel.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/mpfr.hpp"

namespace {

using support::Mpfr;

// Gives entry points of different signatures one common type, so they can sit in one table and be
// compared. The result is only good for comparison until it is cast back to the function's real
// type, as call_raw does.
ondrel_entry_point ep(auto *f) { return reinterpret_cast<ondrel_entry_point>(f); }

// What each family is, written out by hand: its names, arguments, the functions of its
// forms, a nonzero argument set whose values differ under any swap of two arguments.
struct Expected {
    const char *name, *command;
    int group;
    std::vector<std::string> arg_names;
    // A projection's partner is the index of the momentum it belongs to, and a momentum or degree
    // has -1. In the 3j row m1, m2 and m3 name 0, 1 and 2; in clebsch_gordan, where the two kinds
    // alternate, they name 0, 2 and 4.
    std::vector<int> kinds, partners;
    // Indexed directly by the ONDREL_FORM_ constants, so the order of the elements matters. A null
    // stands for a form the family does not export.
    std::vector<ondrel_entry_point> forms;  // ONDREL_FORM_F .. ONDREL_FORM_WITHIN_LIMITS
    std::vector<ondrel_entry_point> series;  // the series' _cr_f, _cr, _cr_l, _cr_mpfr
    // Twice the quantum numbers, so that half-integers stay integers: the 3j row {4, 6, 8, 2, -4,
    // 2} is j = 2, 3, 4 with m = 1, -2, 1.
    std::vector<int> args;
};

constexpr int J = ONDREL_ARG_MOMENTUM, M = ONDREL_ARG_PROJECTION, L = ONDREL_ARG_DEGREE,
              O = ONDREL_ARG_ORDER;

// Builds the forms by pasting suffixes onto the family's name, in the order of the ONDREL_FORM_
// constants; moving an element would pair a form with the wrong function. The exact evaluator is a
// separate parameter because some families pass nullptr for it.
#define FORMS(x, exact)                                                                  \
    {ep(&x##_f), ep(&x), ep(&x##_l), ep(&x##_mpfr), ep(&x##_cr_f), ep(&x##_cr),           \
     ep(&x##_cr_l), ep(&x##_cr_mpfr), exact, ep(&x##_max_factorial), ep(&x##_within_limits)}
#define SERIES(s) {ep(&s##_cr_f), ep(&s##_cr), ep(&s##_cr_l), ep(&s##_cr_mpfr)}
// Four nulls and not an empty list, since the tests read series[0] to series[3] of every row.
#define NO_SERIES {nullptr, nullptr, nullptr, nullptr}

// Rows must stand in the registry's own order, because EveryRowDescribesItsFamily pairs row i with
// ondrel_family_at(i). A new family needs a row here at the same position, or the count check
// fails.
const std::vector<Expected> &expected() {
    static const std::vector<Expected> rows = {
        {"wigner3j", "3j", ONDREL_GROUP_SYMBOL, {"j1", "j2", "j3", "m1", "m2", "m3"},
         {J, J, J, M, M, M}, {-1, -1, -1, 0, 1, 2}, FORMS(wigner3j, ep(&wigner3j_exact)),
         SERIES(wigner3j_series_j3), {4, 6, 8, 2, -4, 2}},
        {"wigner6j", "6j", ONDREL_GROUP_SYMBOL, {"j1", "j2", "j3", "j4", "j5", "j6"},
         {J, J, J, J, J, J}, {-1, -1, -1, -1, -1, -1}, FORMS(wigner6j, ep(&wigner6j_exact)),
         SERIES(wigner6j_series_j3), {2, 4, 6, 5, 3, 5}},
        {"wigner9j", "9j", ONDREL_GROUP_SYMBOL,
         {"j1", "j2", "j3", "j4", "j5", "j6", "j7", "j8", "j9"}, std::vector<int>(9, J),
         std::vector<int>(9, -1), FORMS(wigner9j, ep(&wigner9j_exact)), NO_SERIES,
         {1, 2, 3, 4, 3, 1, 3, 3, 2}},
        {"clebsch_gordan", "cg", ONDREL_GROUP_SYMBOL, {"j1", "m1", "j2", "m2", "J", "M"},
         {J, M, J, M, J, M}, {-1, 0, -1, 2, -1, 4}, FORMS(clebsch_gordan, nullptr),
         SERIES(clebsch_gordan_series_j), {4, 2, 6, -4, 8, -2}},
        {"racah_w", "racah-w", ONDREL_GROUP_SYMBOL, {"a", "b", "c", "d", "e", "f"},
         {J, J, J, J, J, J}, {-1, -1, -1, -1, -1, -1}, FORMS(racah_w, nullptr), NO_SERIES,
         {2, 4, 5, 3, 6, 7}},
        {"fano_x", "fano-x", ONDREL_GROUP_SYMBOL,
         {"j1", "j2", "j3", "j4", "j5", "j6", "j7", "j8", "j9"}, std::vector<int>(9, J),
         std::vector<int>(9, -1), FORMS(fano_x, nullptr), NO_SERIES,
         {1, 2, 3, 4, 3, 1, 3, 3, 2}},
        {"gaunt", "gaunt", ONDREL_GROUP_SYMBOL, {"l1", "m1", "l2", "m2", "l3", "m3"},
         {L, O, L, O, L, O}, {-1, 0, -1, 2, -1, 4}, FORMS(gaunt, nullptr),
         SERIES(gaunt_series_l3), {4, 2, 6, -4, 6, 2}},
        {"gaunt_real", "gaunt-real", ONDREL_GROUP_SYMBOL, {"l1", "m1", "l2", "m2", "l3", "m3"},
         {L, O, L, O, L, O}, {-1, 0, -1, 2, -1, 4}, FORMS(gaunt_real, nullptr), NO_SERIES,
         {4, 2, 6, -4, 6, -6}},
        {"wigner_d_half_pi", "half-pi", ONDREL_GROUP_ROTATION, {"j", "m'", "m"}, {J, M, M},
         {-1, 0, 0}, FORMS(wigner_d_half_pi, ep(&wigner_d_half_pi_exact)), NO_SERIES,
         {6, 2, -4}},
    };
    return rows;
}

TEST(Families, EveryRowDescribesItsFamily) {
    // Fatal on a mismatch, because the loop below uses the registry's index to read expected().
    ASSERT_EQ(ondrel_family_count(), static_cast<int>(expected().size()));
    for (int i = 0; i < ondrel_family_count(); ++i) {
        const ondrel_family *f = ondrel_family_at(i);
        const Expected &e = expected()[static_cast<size_t>(i)];
        SCOPED_TRACE(e.name);
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(ondrel_family_name(f), e.name);
        EXPECT_STREQ(ondrel_family_command_name(f), e.command);
        EXPECT_EQ(ondrel_family_group(f), e.group);
        // Both spellings have to lead to the very same registry object, not merely to an equal
        // one, so the pointers are compared.
        EXPECT_EQ(ondrel_family_find(e.name), f);
        EXPECT_EQ(ondrel_family_find(e.command), f);
        EXPECT_GT(std::strlen(ondrel_family_title(f)), 10u);
        // The five-character prefix matches both gaunt and gaunt_real, the two families whose
        // values carry a factor 1/sqrt(pi).
        EXPECT_EQ(ondrel_family_over_sqrt_pi(f), std::strncmp(e.name, "gaunt", 5) == 0);
        const int n = ondrel_family_arg_count(f);
        // Also fatal, since n bounds the indexing of arg_names, kinds and partners below.
        ASSERT_EQ(n, static_cast<int>(e.arg_names.size()));
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(ondrel_family_arg_name(f, k), e.arg_names[static_cast<size_t>(k)]);
            EXPECT_EQ(ondrel_family_arg_kind(f, k), e.kinds[static_cast<size_t>(k)]);
            EXPECT_EQ(ondrel_family_arg_partner(f, k), e.partners[static_cast<size_t>(k)]);
        }
        // The indices just outside the range, on either side, must give the neutral answers and
        // not read a neighbouring entry.
        for (int k : {-1, n}) {
            EXPECT_EQ(ondrel_family_arg_name(f, k), nullptr);
            EXPECT_EQ(ondrel_family_arg_kind(f, k), 0);
            EXPECT_EQ(ondrel_family_arg_partner(f, k), -1);
        }
        // A null in the hand-written row is compared too, so a family without an exact evaluator
        // must report null for that form.
        for (int form = ONDREL_FORM_F; form <= ONDREL_FORM_WITHIN_LIMITS; ++form)
            EXPECT_EQ(ondrel_family_entry(f, form), e.forms[static_cast<size_t>(form)])
                << "form " << form;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(ondrel_family_entry(f, ONDREL_FORM_SERIES_CR_F + k),
                      e.series[static_cast<size_t>(k)])
                << "series form " << k;
        // One below the first form and one above the last series form.
        for (int form : {-1, ONDREL_FORM_SERIES_CR_MPFR + 1})
            EXPECT_EQ(ondrel_family_entry(f, form), nullptr);
    }
}

TEST(Families, LookupsOutsideTheRegistryGiveNull) {
    EXPECT_EQ(ondrel_family_at(-1), nullptr);
    EXPECT_EQ(ondrel_family_at(ondrel_family_count()), nullptr);
    // Near misses show that a lookup matches the whole name and its case: "3J" differs from "3j"
    // in case only, "wigner3j " has a trailing space and "wigner" is just a prefix.
    for (const char *name : {"", "3J", "wigner3j ", "ylm-matrix", "series", "wigner"})
        EXPECT_EQ(ondrel_family_find(name), nullptr) << name;
    EXPECT_EQ(ondrel_family_find(nullptr), nullptr);
}

// F(a[0], ..., a[n-1], rest...) for the exported function F of n = 3, 6 or 9 integers.
template <typename R, typename... Rest>
R call_raw(ondrel_entry_point p, const std::vector<int> &a, Rest... rest) {
    const int *x = a.data();
    // The pointer must be cast back to the function's exact type before the call, and that type
    // depends on the number of integers. The default branch reads nine elements, so a vector of
    // any size but 3, 6 or 9 must not get here.
    switch (a.size()) {
        case 3:
            return reinterpret_cast<R (*)(int, int, int, Rest...)>(p)(x[0], x[1], x[2], rest...);
        case 6:
            return reinterpret_cast<R (*)(int, int, int, int, int, int, Rest...)>(p)(
                x[0], x[1], x[2], x[3], x[4], x[5], rest...);
        default:
            return reinterpret_cast<R (*)(int, int, int, int, int, int, int, int, int, Rest...)>(
                p)(x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7], x[8], rest...);
    }
}

// Counterpart of call_raw for the MPFR forms, which take the destination before the integers and
// the rounding mode after them. R is void for the fixed form and int for the correctly rounded
// one.
template <typename R>
R call_raw_mpfr(ondrel_entry_point p, mpfr_ptr rop, const std::vector<int> &a, mpfr_rnd_t rnd) {
    const int *x = a.data();
    switch (a.size()) {
        case 3:
            return reinterpret_cast<R (*)(mpfr_ptr, int, int, int, mpfr_rnd_t)>(p)(rop, x[0], x[1],
                                                                                  x[2], rnd);
        case 6:
            return reinterpret_cast<R (*)(mpfr_ptr, int, int, int, int, int, int, mpfr_rnd_t)>(p)(
                rop, x[0], x[1], x[2], x[3], x[4], x[5], rnd);
        default:
            return reinterpret_cast<R (*)(mpfr_ptr, int, int, int, int, int, int, int, int, int,
                                          mpfr_rnd_t)>(p)(rop, x[0], x[1], x[2], x[3], x[4], x[5],
                                                          x[6], x[7], x[8], rnd);
    }
}

// The uniform forms give, bit for bit, what the family's own entry points give, on the
// row's arguments and on those with the first two swapped (so that an argument passed
// to the wrong position shows).
TEST(Families, UniformFormsAreTheEntryPoints) {
    for (const Expected &e : expected()) {
        SCOPED_TRACE(e.name);
        const ondrel_family *f = ondrel_family_find(e.name);
        std::vector<int> swapped = e.args;
        std::swap(swapped[0], swapped[1]);
        // These two checks keep the comparisons below meaningful: a zero value, or one unchanged
        // by the swap, would let an adapter with misplaced arguments pass.
        EXPECT_NE(ondrel_family_cr(f)(e.args.data()), 0.0);
        EXPECT_NE(ondrel_family_cr(f)(e.args.data()), ondrel_family_cr(f)(swapped.data()));
        for (const std::vector<int> &args : {e.args, swapped}) {
            const int *a = args.data();
            // Takes the function from the hand-written row and not from ondrel_family_entry, so
            // the adapters are checked against an independent source.
            auto raw = [&](int form) { return e.forms[static_cast<size_t>(form)]; };
            EXPECT_EQ(ondrel_family_f(f)(a), call_raw<float>(raw(ONDREL_FORM_F), args));
            EXPECT_EQ(ondrel_family_d(f)(a), call_raw<double>(raw(ONDREL_FORM_D), args));
            EXPECT_EQ(ondrel_family_l(f)(a), call_raw<long double>(raw(ONDREL_FORM_L), args));
            EXPECT_EQ(ondrel_family_cr_f(f)(a), call_raw<float>(raw(ONDREL_FORM_CR_F), args));
            EXPECT_EQ(ondrel_family_cr(f)(a), call_raw<double>(raw(ONDREL_FORM_CR), args));
            EXPECT_EQ(ondrel_family_cr_l(f)(a),
                      call_raw<long double>(raw(ONDREL_FORM_CR_L), args));
            EXPECT_EQ(ondrel_family_max_factorial(f)(a),
                      call_raw<int>(raw(ONDREL_FORM_MAX_FACTORIAL), args));
            EXPECT_EQ(ondrel_family_within_limits(f)(a),
                      call_raw<int>(raw(ONDREL_FORM_WITHIN_LIMITS), args));
            // Three rounding modes, so that an adapter that ignores rnd or passes a fixed one can
            // show up as a different last bit.
            for (mpfr_rnd_t rnd : {MPFR_RNDN, MPFR_RNDD, MPFR_RNDU}) {
                // Both destinations need the same precision, because the result is rounded to the
                // precision of the variable it is stored in.
                Mpfr x(40), y(40);
                ondrel_family_mpfr(f)(x.v, a, rnd);
                call_raw_mpfr<void>(raw(ONDREL_FORM_MPFR), y.v, args, rnd);
                // mpfr_equal_p is false when an operand is NaN, so a NaN from both sides has to be
                // accepted separately.
                EXPECT_TRUE(mpfr_equal_p(x.v, y.v) || (mpfr_nan_p(x.v) && mpfr_nan_p(y.v)));
                const int tx = ondrel_family_cr_mpfr(f)(x.v, a, rnd);
                const int ty = call_raw_mpfr<int>(raw(ONDREL_FORM_CR_MPFR), y.v, args, rnd);
                EXPECT_TRUE(mpfr_equal_p(x.v, y.v));
                // The returned integers must agree as well, so an adapter may not drop the
                // function's return value.
                EXPECT_EQ(tx, ty);
            }
        }
    }
}

// The same through the exported functions of each form, cast to their own prototypes:
// the 3j symbol stands for the six-argument families.
TEST(Families, RawEntriesCallTheFamilies) {
    const ondrel_family *f = ondrel_family_find("3j");
    auto cr = reinterpret_cast<double (*)(int, int, int, int, int, int)>(
        ondrel_family_entry(f, ONDREL_FORM_CR));
    EXPECT_EQ(cr(4, 6, 8, 2, -4, 2), wigner3j_cr(4, 6, 8, 2, -4, 2));
    auto series = reinterpret_cast<int (*)(int, int, int, int, double *, int, int *)>(
        ondrel_family_entry(f, ONDREL_FORM_SERIES_CR));
    double out[8];
    int first = -1;
    // With j1 = 4, j2 = 6, m1 = 2 and m2 = -4 (all doubled), j3 runs from 2 to 10 in steps of 2:
    // 2, 4, 6, 8, 10, hence five members and a first of 2.
    EXPECT_EQ(series(4, 6, 2, -4, out, 8, &first), 5);
    EXPECT_EQ(first, 2);
    // Member 3 is j3 = 2 + 2 * 3 = 8, and m3 = 2 follows from the three projections summing to
    // zero.
    EXPECT_EQ(out[3], wigner3j_cr(4, 6, 8, 2, -4, 2));
}

// The series through the uniform form: the arguments are the family's without the one
// the series runs over and the projection it fixes; each member is the family's value.
TEST(Families, SeriesRunOverTheNamedArgument) {
    for (const Expected &e : expected()) {
        SCOPED_TRACE(e.name);
        const ondrel_family *f = ondrel_family_find(e.name);
        ondrel_family_series_fn *s = ondrel_family_series_cr(f);
        const int over = ondrel_family_series_over(f);
        // The first series form stands for all four: a row has either every one of them or none.
        if (e.series[0] == nullptr) {
            EXPECT_EQ(s, nullptr);
            EXPECT_EQ(ondrel_family_series_arg_count(f), 0);
            EXPECT_EQ(over, -1);
            continue;
        }
        ASSERT_NE(s, nullptr);
        std::vector<int> args;
        // In a six-argument family whose last argument is not a momentum, that projection follows
        // from the others and is left out of the series' arguments. The 6j symbol ends in a
        // momentum, so nothing is fixed there and five arguments remain; the 3j symbol keeps four.
        const int fixed = ondrel_family_arg_count(f) == 6 && e.kinds[5] != J ? 5 : -1;
        for (int k = 0; k < ondrel_family_arg_count(f); ++k)
            if (k != over && k != fixed) args.push_back(e.args[static_cast<size_t>(k)]);
        ASSERT_EQ(ondrel_family_series_arg_count(f), static_cast<int>(args.size()));
        double out[64];
        int first = -1;
        const int n = s(args.data(), out, 64, &first);
        ASSERT_GT(n, 0);
        // Members are one unit apart, which is 2 in doubled values: an argument of 6 in a series
        // that starts at 2 is member 2.
        const int k = (e.args[static_cast<size_t>(over)] - first) / 2;
        // The index is checked on both sides before out is read; only the first n elements were
        // filled by the series.
        ASSERT_GE(k, 0);
        ASSERT_LT(k, n);
        EXPECT_EQ(out[k], ondrel_family_cr(f)(e.args.data()));
    }
}

// The record form of every family: the family's correctly rounded value, times sqrt(pi)
// for the Gaunt families; Racah W carries its own sign, not the 6j symbol's.
TEST(Families, RecordFormHoldsTheFamilysValue) {
    for (const Expected &e : expected()) {
        SCOPED_TRACE(e.name);
        const ondrel_family *f = ondrel_family_find(e.name);
        // The reversed arguments also reach zeros: the 3j row becomes {2, -4, 2, 8, 6, 4}, with a
        // negative momentum.
        for (const std::vector<int> &args :
             {e.args, std::vector<int>(e.args.rbegin(), e.args.rend())}) {
            ondrel_exact r;
            ondrel_exact_init(&r);
            ondrel_family_exact(f)(args.data(), &r);
            // All three have 200 bits, so the two values can be compared directly and the error
            // below is counted in units of that precision.
            Mpfr v(200), want(200), pi(200);
            ondrel_exact_to_mpfr_cr(v.v, &r, MPFR_RNDN);
            ondrel_family_cr_mpfr(f)(want.v, args.data(), MPFR_RNDN);
            // Zero is handled first, since a relative error against a zero reference has no
            // meaning.
            if (mpfr_zero_p(want.v)) {
                EXPECT_TRUE(mpfr_zero_p(v.v));
            } else if (ondrel_family_over_sqrt_pi(f)) {
                // The record leaves out the 1/sqrt(pi), which is irrational, so it is divided in
                // here. Pi, its root and the quotient are each rounded on top of the record's own
                // rounding, hence a bound of 8 units and not equality.
                mpfr_const_pi(pi.v, MPFR_RNDN);
                mpfr_sqrt(pi.v, pi.v, MPFR_RNDN);
                mpfr_div(v.v, v.v, pi.v, MPFR_RNDN);
                EXPECT_LT(support::relative_error_units(v.v, want.v, 200), 8.0);
            } else {
                // Without that factor both sides are the same number rounded once to nearest at
                // 200 bits, so they must be identical.
                EXPECT_TRUE(mpfr_equal_p(v.v, want.v));
            }
            // Each pass initialises its own record, so each pass must release it.
            ondrel_exact_free(&r);
        }
    }
    // W(1 1 1 1; 0 0) = -1/2 while {1/2 1/2 0; 1/2 1/2 0} = +1/2.
    ondrel_exact r;
    ondrel_exact_init(&r);
    const int w[] = {1, 1, 1, 1, 0, 0};
    ondrel_family_exact(ondrel_family_find("racah_w"))(w, &r);
    EXPECT_EQ(ondrel_exact_to_double_cr(&r), -0.5);
    ondrel_exact_free(&r);
}

}  // namespace
