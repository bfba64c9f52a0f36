// The 9j evaluator against the straightforward two-pass evaluator it replaced
// (wigner9j_reference.hpp): complete exact records, the four converted values,
// the workspace left behind, the allocations of a cold or partly warm thread and
// the factorial-limit stop, over every symbol with small momenta, seeded random
// valid and invalid arguments, and symbols with large momenta.
#include "reference_check.hpp"
#include "support/death.hpp"
#include "wigner9j_reference.hpp"

#include <array>
#include <climits>
#include <string>
#include <vector>

namespace {

using Args = std::array<int, 9>;
using reference_check::Record;

std::string show(const Args &a) {
    std::string s = "{";
    for (size_t i = 0; i < a.size(); ++i) s += (i ? (i % 3 ? " " : "; ") : "") + std::to_string(a[i]);
    return s + "}";
}

// Factorials up to this are built on the test thread before the comparisons,
// which lets the symbols whose factorials stay below it take the evaluator's
// lanes (16, 32 or 48 primes, for factorials up to 58!, 136! or 226!).
constexpr int kWarm = 226;

// One symbol through every entry point, against the reference record.  Cold:
// the thread's factorial cache is released between the reference and the
// evaluator, which then reaches every factorial itself (and the cache is
// refilled after).
void check(const Args &a, bool cold = false) {
    SCOPED_TRACE(show(a) + (cold ? " cold" : ""));
    Record want, got;
    reference9j::wigner9j_exact(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], &want.e);
    if (cold) ondrel_factorial_cache_release();
    wigner9j_exact(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], &got.e);
    if (cold) ondrel_factorial_cache_fill(kWarm);
    reference_check::expect_same_record(want.e, got.e);
    // It returned: the check said so beforehand.
    EXPECT_EQ(wigner9j_within_limits(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]), 1);
    reference_check::expect_workspace_invariants(4);

    reference_check::Converted values;
    values.f = wigner9j_f(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
    values.l = wigner9j_l(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
    mpfr_t m;
    mpfr_init2(m, 113);
    wigner9j_mpfr(m, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], MPFR_RNDN);
    values.d = wigner9j(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
    // The double entry was the last: the workspace's record is its record.
    reference_check::expect_same_record(want.e, ondrel_scratch_acquire()->exact);
    reference_check::expect_same_values(want.e, values, m);
    mpfr_clear(m);
}

// A third side of a triangle with sides p and q, at most t when it can be.
int side(reference_check::Rng &rng, int p, int q, int t) {
    const int lo = std::abs(p - q), hi = std::max(lo, std::min(p + q, t));
    return lo + 2 * rng.in(0, (hi - lo) / 2);
}

bool valid(const Args &a) {
    auto ok = [](int p, int q, int r) {
        return (p + q + r) % 2 == 0 && r <= p + q && r >= std::abs(p - q);
    };
    return ok(a[0], a[1], a[2]) && ok(a[3], a[4], a[5]) && ok(a[6], a[7], a[8]) &&
           ok(a[0], a[3], a[6]) && ok(a[1], a[4], a[7]) && ok(a[2], a[5], a[8]);
}

// A symbol with every tj at most t (about) that passes the selection rules, or
// nothing when the last column does not close.
bool draw_valid(reference_check::Rng &rng, int t, Args *a) {
    Args &x = *a;
    x[0] = rng.in(0, t);
    x[1] = rng.in(0, t);
    x[2] = side(rng, x[0], x[1], t);
    x[3] = rng.in(0, t);
    x[6] = side(rng, x[0], x[3], t);
    x[4] = rng.in(0, t);
    x[5] = side(rng, x[3], x[4], t);
    x[7] = side(rng, x[1], x[4], t);
    x[8] = side(rng, x[6], x[7], t);
    return valid(x);
}

TEST(Wigner9jMatchesReferenceTest, EverySmallSymbolMatchesTheReference) {
    // Every argument list with tj <= 2, valid or not: all the selection rules, the
    // empty x range, single-term sums and sums that cancel; every third one on a
    // cold cache.
    ondrel_factorial_cache_fill(kWarm);
    int valid_count = 0, zeros = 0;
    for (int code = 0; code < 19683; ++code) {
        Args a;
        for (int i = 0, c = code; i < 9; ++i, c /= 3) a[i] = c % 3;
        const bool ok = valid(a);
        check(a, ok && code % 3 == 0);
        if (ok) {
            ++valid_count;
            zeros += wigner9j(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]) == 0.0;
        }
    }
    EXPECT_GT(valid_count, 100);
    EXPECT_GT(zeros, 0);
}

TEST(Wigner9jMatchesReferenceTest, RandomSymbolsMatchTheReference) {
    // From word-sized sums in the lanes to sums of many big terms; the middle
    // ranges cross the lanes' bounds (58!, 136!, 226!) inside the x sum.  Every other symbol
    // on a cold cache; every seventh gets one argument knocked off, mostly
    // breaking a rule.
    ondrel_factorial_cache_fill(kWarm);
    reference_check::Rng rng{0x9a11ce};
    struct Range {
        int t, count;
    };
    for (const Range range : {Range{6, 1500}, Range{12, 800}, Range{24, 300}, Range{36, 200},
                              Range{60, 40}, Range{120, 6}}) {
        for (int n = 0; n < range.count;) {
            Args a;
            if (!draw_valid(rng, range.t, &a)) continue;
            ++n;
            if (n % 7 == 0) a[rng.in(0, 8)] += rng.in(-2, 2);
            check(a, n % 2 == 0);
        }
    }
}

TEST(Wigner9jMatchesReferenceTest, EdgeSymbolsMatchTheReference) {
    const int M = INT_MAX;
    const Args rows[] = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0},       {1, 1, 2, 1, 1, 2, 2, 2, 4},
        {4, 4, 4, 4, 4, 4, 4, 4, 4},       {1, 1, 2, 1, 1, 0, 2, 2, 2},
        {0, 1, 1, 1, 0, 1, 1, 1, 0},       {2, 2, 2, 2, 2, 2, 2, 2, 2},  // cancels
        {2, 2, 4, 2, 2, 4, 4, 4, 8},       {0, 8, 8, 8, 0, 8, 8, 8, 0},
        {40, 40, 80, 40, 40, 80, 80, 80, 160},  // stretched: one x
        {60, 61, 59, 61, 60, 59, 59, 59, 60},
        {30, 22, 26, 16, 17, 31, 20, 21, 33},  // leaves the lanes at the 14th x
        {36, 36, 36, 36, 36, 36, 36, 36, 36},  // prefactor in the lanes, x-factors not
        {200, 150, 250, 100, 180, 120, 240, 170, 210},
        {201, 151, 250, 101, 181, 120, 240, 170, 210},
        {127, 231, 252, 157, 74, 121, 224, 211, 281},  // an x-term's scale two words from the last
        {193, 284, 267, 280, 169, 159, 91, 225, 208},
        {99, 79, 30, 93, 59, 78, 44, 98, 92},  // in the lanes, x-terms of 23 limbs
        {59, 0, 59, 73, 71, 78, 58, 71, 43},  // a word factor into a product past 8 limbs
        {167, 31, 152, 183, 183, 0, 80, 158, 152},
        {800, 4, 800, 600, 700, 800, 600, 700, 800},
        {1364, 4, 1364, 1164, 1264, 1364, 1164, 1264, 1364},  // 6j terms' integers up to 2048, 2049
        {8000, 2, 8000, 6000, 6000, 2, 4000, 6000, 8000},
        {M, M, M, M, M, M, M, M, M},       {M, M, 0, M, M, 0, 0, 0, 1},
        {-2, 2, 0, 2, 2, 0, 0, 0, 0},      {INT_MIN, 0, 0, 0, 0, 0, 0, 0, 0},
        {1, 1, 1, 1, 1, 1, 1, 1, 1},
    };
    ondrel_factorial_cache_fill(kWarm);
    for (const Args &a : rows) {
        check(a);
        check(a, true);
    }
}

TEST(Wigner9jMatchesReferenceTest, OtherEvaluatorsAfterANineJMatchTheirFreshValues) {
    // The 9j leaves lcm and the term fractions dirty; the 6j and 3j evaluators
    // clear only what the recorded lengths cover.
    const double six = wigner6j(8, 6, 4, 6, 8, 6), three = wigner3j(12, 8, 6, 2, -2, 0);
    wigner9j(200, 150, 250, 100, 180, 120, 240, 170, 210);
    EXPECT_EQ(std::bit_cast<uint64_t>(six), std::bit_cast<uint64_t>(wigner6j(8, 6, 4, 6, 8, 6)));
    wigner9j(60, 61, 59, 61, 60, 59, 59, 59, 60);
    EXPECT_EQ(std::bit_cast<uint64_t>(three),
              std::bit_cast<uint64_t>(wigner3j(12, 8, 6, 2, -2, 0)));
}

// ---------------------------------------------------------------- allocations

std::vector<int> reference_steps(const Args &a) {
    std::vector<int> steps;
    Record r;
    reference9j::g_steps = &steps;
    reference9j::wigner9j_exact(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], &r.e);
    reference9j::g_steps = nullptr;
    return steps;
}

void call(const Args &a) { wigner9j(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]); }

TEST(Wigner9jMatchesReferenceDeathTest, AllocatesAsTheReference) {
    // A thread that first builds the cache up to `fill` (0: nothing) and
    // evaluates `before`, then the counted symbol.  The 6j sums reach factorials
    // that neither the prefactor nor the x-factors built, and grow the term
    // fractions more than once.  Rows 2 to 5 build entries in an order that
    // changes if the x-factors came after the sums, the terms were walked from
    // the last, or a term took its (k+1)! first; the warm rows take the lanes
    // (only the term fractions grow) or leave them partway, with the cache
    // complete up to 58!, 136! or 226! or just short of what the symbol needs.
    struct Row {
        int fill;
        Args before, a;
    };
    const Args none = {1, 1, 1, 0, 0, 0, 0, 0, 0};  // fails a rule: nothing but the workspace
    const Row rows[] = {
        {0, none, {2, 2, 4, 2, 2, 4, 4, 4, 8}},
        {0, none, {5, 5, 6, 3, 3, 4, 8, 8, 6}},
        {0, none, {1, 10, 9, 9, 5, 10, 10, 9, 1}},
        {0, none, {2, 8, 6, 8, 3, 7, 8, 9, 1}},
        {0, none, {4, 6, 6, 0, 8, 8, 4, 6, 6}},
        {0, {2, 2, 2, 2, 2, 2, 2, 2, 2}, {8, 6, 6, 6, 8, 6, 6, 6, 8}},
        {0, {4, 4, 4, 4, 4, 4, 4, 4, 4}, {10, 6, 8, 6, 10, 8, 8, 8, 10}},
        {60, none, {8, 6, 6, 6, 8, 6, 6, 6, 8}},
        {60, {2, 2, 4, 2, 2, 4, 4, 4, 8}, {10, 6, 8, 6, 10, 8, 8, 8, 10}},
        {60, none, {30, 22, 26, 16, 17, 31, 20, 21, 33}},
        {60, {8, 6, 6, 6, 8, 6, 6, 6, 8}, {25, 28, 27, 32, 21, 13, 17, 35, 34}},
        {136, none, {30, 22, 26, 16, 17, 31, 20, 21, 33}},
        {136, none, {60, 40, 50, 30, 44, 60, 50, 56, 60}},
        {226, {8, 6, 6, 6, 8, 6, 6, 6, 8}, {25, 28, 27, 32, 21, 13, 17, 35, 34}},
        {226, none, {57, 73, 102, 29, 48, 63, 82, 27, 103}},
        {136, none, {57, 73, 102, 29, 48, 63, 82, 27, 103}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE("fill " + std::to_string(row.fill) + ", " + show(row.before) + " then " +
                     show(row.a));
        // The fill builds 2! .. fill! in order; the entry point creates the
        // workspace even for a symbol that fails a rule.
        std::vector<int> steps;
        for (int n = 2; n <= row.fill; ++n) steps.push_back(n);
        const std::vector<int> before = reference_steps(row.before);
        steps.insert(steps.end(), before.begin(), before.end());
        const size_t skip = reference_check::cold_allocations(steps).size();
        const std::vector<int> more = reference_steps(row.a);
        steps.insert(steps.end(), more.begin(), more.end());
        std::vector<std::string> lines = reference_check::cold_allocations(steps);
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(skip));
        const int fill = row.fill;
        const Args first = row.before, a = row.a;
        auto prepare = [&] {
            if (fill > 0) ondrel_factorial_cache_fill(fill);
            call(first);
        };
        for (size_t k = 0; k <= lines.size(); ++k) {
            SCOPED_TRACE("allocation " + std::to_string(k));
            const std::string expected =
                k < lines.size() ? support::whole_line(lines[k]) : support::kProbeFails;
            EXPECT_EXIT(support::count_on_fresh_thread(prepare, static_cast<int64_t>(k),
                                                       [&] { call(a); }),
                        support::kAborted, expected);
        }
    }
}

// ---------------------------------------------------------------- the limit

// The first argument beyond the table in the reference's order, or 0 when the
// symbol stays within it.
int reference_first_beyond(const Args &a) {
    std::vector<int> steps;
    Record r;
    reference9j::g_steps = &steps;
    bool beyond = false;
    try {
        reference9j::wigner9j_exact(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], &r.e);
    } catch (const reference9j::BeyondLimit &) {
        beyond = true;
    }
    reference9j::g_steps = nullptr;
    return beyond ? steps.back() : 0;
}

TEST(Wigner9jMatchesReferenceDeathTest, LimitNamesTheReferencesFirstArgument) {
    // Large momenta in the prefactor, the x-factors and each of the three 6j sums,
    // with tj2 and tj6 small so that every sum has few terms; the symbols that
    // stay within the table are compared as records.
    std::vector<Args> rows = {
        {20000, 20000, 20000, 20000, 20000, 20000, 20000, 20000, 20000},
        {16000, 2, 16000, 14000, 14002, 2, 4000, 14000, 16000},
        {20000, 2, 20000, 20000, 20000, 2, 2000, 20000, 20000},
        {13000, 4, 13000, 13000, 13000, 4, 26000, 13000, 13000},
        {INT_MAX - 1, INT_MAX - 1, 0, INT_MAX - 1, INT_MAX - 1, 0, 0, 0, 0},
    };
    reference_check::Rng rng{0x117317};
    while (rows.size() < 24) {
        Args x;
        x[1] = rng.in(0, 4);
        x[5] = rng.in(0, 4);
        x[0] = rng.in(6000, 26000);
        x[2] = side(rng, x[0], x[1], INT_MAX);
        x[8] = side(rng, x[2], x[5], INT_MAX);
        x[3] = rng.in(6000, 26000);
        x[4] = side(rng, x[3], x[5], INT_MAX);
        x[7] = side(rng, x[1], x[4], INT_MAX);
        x[6] = side(rng, x[0], x[3], INT_MAX);
        if (valid(x)) rows.push_back(x);
    }
    int stopped = 0;
    for (const Args &a : rows) {
        SCOPED_TRACE(show(a));
        const int first = reference_first_beyond(a);
        // The reference stops exactly when the check says the evaluation would.
        EXPECT_EQ(wigner9j_within_limits(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]),
                  first == 0 ? 1 : 0);
        if (first == 0) {
            check(a);
            continue;
        }
        ++stopped;
        EXPECT_EXIT(call(a), support::kAborted, support::factorial_limit_lines(first));
    }
    EXPECT_GT(stopped, 8);
}

}  // namespace
