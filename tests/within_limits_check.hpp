// What the within-limits tests share: each family's entry points as one
// record, an evaluation in a forked child against the answer, and the check of
// a zero in every precision.  Only for test processes without threads of their
// own (the children are forked).
#pragma once

#include "support/fork.hpp"

#include <ondrel.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <regex>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace within_check {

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

// A family's entry points: the answer, the four precisions, their correctly
// rounded forms and, where the family exports one, the exact evaluator (else
// nullptr).
template <typename W, typename F, typename D, typename L, typename M, typename CF, typename CD,
          typename CL, typename CM, typename E>
struct Family {
    W within;
    F f;
    D d;
    L l;
    M mpfr;
    CF cr_f;
    CD cr;
    CL cr_l;
    CM cr_mpfr;
    E exact;
};
template <typename W, typename F, typename D, typename L, typename M, typename CF, typename CD,
          typename CL, typename CM, typename E>
Family(W, F, D, L, M, CF, CD, CL, CM, E) -> Family<W, F, D, L, M, CF, CD, CL, CM, E>;

#define ONDREL_FAMILY(X, exact)                                                              \
    Family {                                                                                 \
        X##_within_limits, X##_f, X, X##_l, X##_mpfr, X##_cr_f, X##_cr, X##_cr_l, X##_cr_mpfr, \
            exact                                                                            \
    }

inline const auto kThreej = ONDREL_FAMILY(wigner3j, wigner3j_exact);
inline const auto kSixj = ONDREL_FAMILY(wigner6j, wigner6j_exact);
inline const auto kNinej = ONDREL_FAMILY(wigner9j, wigner9j_exact);
inline const auto kClebschGordan = ONDREL_FAMILY(clebsch_gordan, nullptr);
inline const auto kRacahW = ONDREL_FAMILY(racah_w, nullptr);
inline const auto kFanoX = ONDREL_FAMILY(fano_x, nullptr);
inline const auto kGaunt = ONDREL_FAMILY(gaunt, nullptr);
inline const auto kGauntReal = ONDREL_FAMILY(gaunt_real, nullptr);

template <typename Fam, size_t N> int within(const Fam &family, const std::array<int, N> &a) {
    return std::apply(family.within, a);
}

// The entry points a child runs, chosen by the case's place in its table, so
// that every precision, fixed sequence or correctly rounded, and the exact
// evaluator meet the limits.
constexpr int kEntries = 9;

template <typename Fam, size_t N>
void evaluate(const Fam &family, const std::array<int, N> &a, int entry) {
    mpfr_t m;
    mpfr_init2(m, 113);
    switch (entry % kEntries) {
    case 0: std::apply(family.d, a); break;
    case 1: std::apply(family.f, a); break;
    case 2: std::apply(family.l, a); break;
    case 3: std::apply([&](auto... v) { family.mpfr(m, v..., MPFR_RNDN); }, a); break;
    case 4: std::apply(family.cr, a); break;
    case 5: std::apply(family.cr_f, a); break;
    case 6: std::apply(family.cr_l, a); break;
    case 7: std::apply([&](auto... v) { family.cr_mpfr(m, v..., MPFR_RNDZ); }, a); break;
    default:
        if constexpr (std::is_null_pointer_v<std::decay_t<decltype(family.exact)>>) {
            std::apply(family.cr, a);
        } else {
            ondrel_exact x;
            ondrel_exact_init(&x);
            std::apply([&](auto... v) { family.exact(v..., &x); }, a);
            ondrel_exact_free(&x);
        }
    }
    mpfr_clear(m);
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

// Huge arguments that break a rule: 1, and a zero in every precision and
// rounded form, of the sign negative(a) gives (Racah W's zero has its own; the
// others are +0).  One child checks the whole list and names on stderr each
// argument list whose value is not that zero.
template <typename Fam, size_t N>
void expect_rule_zeros(const Fam &family, const std::vector<std::array<int, N>> &list,
                       bool (*negative)(const std::array<int, N> &) = nullptr) {
    for (const std::array<int, N> &a : list) EXPECT_EQ(within(family, a), 1) << show(a);
    const support::Forked r = support::run_forked([&] {
        for (const std::array<int, N> &a : list) {
            const bool minus = negative && negative(a);
            auto zero = [&](long double v) { return v == 0 && std::signbit(v) == minus; };
            auto zero_mpfr = [&](auto set) {
                mpfr_t m;
                mpfr_init2(m, 113);
                std::apply([&](auto... v) { set(m, v...); }, a);
                const bool ok = mpfr_zero_p(m) && (mpfr_signbit(m) != 0) == minus;
                mpfr_clear(m);
                return ok;
            };
            const bool fixed =
                zero(std::apply(family.f, a)) && zero(std::apply(family.d, a)) &&
                zero(std::apply(family.l, a)) &&
                zero_mpfr([&](mpfr_ptr m, auto... v) { family.mpfr(m, v..., MPFR_RNDN); });
            const bool rounded =
                zero(std::apply(family.cr_f, a)) && zero(std::apply(family.cr, a)) &&
                zero(std::apply(family.cr_l, a)) &&
                zero_mpfr([&](mpfr_ptr m, auto... v) { family.cr_mpfr(m, v..., MPFR_RNDD); });
            if (!fixed || !rounded) fprintf(stderr, "not the zero: %s\n", show(a).c_str());
        }
        return 0;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.stderr_text, "");
}

}  // namespace within_check
