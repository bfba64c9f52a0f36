// The 3j evaluator against the straightforward evaluator it replaced
// (wigner3j_reference.hpp): complete exact records, the four converted values,
// the workspace left behind, the allocations of a cold thread and the
// factorial-limit stop, over every small symbol, seeded random valid and
// invalid arguments, and sums on both sides of the word-sized fast paths.
// The Gaunt coefficient, whose two 3j sums share the 3j evaluator's shape, is
// checked the same way against gaunt_reference.hpp.
#include "reference_check.hpp"
#include "gaunt_reference.hpp"
#include "wigner3j_reference.hpp"

#include <array>
#include <climits>
#include <cmath>
#include <functional>
#include <vector>
#include <string>

namespace {

using reference_check::Record;

std::string show(int a, int b, int c, int d, int e, int f) {
    return "(" + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + "; " +
           std::to_string(d) + " " + std::to_string(e) + " " + std::to_string(f) + ")";
}

// One symbol through every entry point, against the reference record.
void check(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3, int terms_checked = 64) {
    SCOPED_TRACE(show(tj1, tj2, tj3, tm1, tm2, tm3));
    Record want, got;
    reference::wigner3j_exact(tj1, tj2, tj3, tm1, tm2, tm3, &want.e);
    wigner3j_exact(tj1, tj2, tj3, tm1, tm2, tm3, &got.e);
    reference_check::expect_same_record(want.e, got.e);
    // It returned: the check said so beforehand.
    EXPECT_EQ(wigner3j_within_limits(tj1, tj2, tj3, tm1, tm2, tm3), 1);

    reference_check::Converted values;
    values.f = wigner3j_f(tj1, tj2, tj3, tm1, tm2, tm3);
    values.l = wigner3j_l(tj1, tj2, tj3, tm1, tm2, tm3);
    mpfr_t m;
    mpfr_init2(m, 113);
    wigner3j_mpfr(m, tj1, tj2, tj3, tm1, tm2, tm3, MPFR_RNDN);
    values.d = wigner3j(tj1, tj2, tj3, tm1, tm2, tm3);
    // The double entry was the last: the workspace's record is its record.
    reference_check::expect_same_record(want.e, ondrel_scratch_acquire()->exact);
    reference_check::expect_same_values(want.e, values, m);
    mpfr_clear(m);
    reference_check::expect_workspace_invariants(terms_checked);
}

// A valid symbol with every tj at most t, or nothing when the draw fails the triangle.
bool draw_valid(reference_check::Rng &rng, int t, int a[6]) {
    a[0] = rng.in(0, t);
    a[1] = rng.in(0, t);
    const int lo = std::abs(a[0] - a[1]), hi = std::min(a[0] + a[1], t);
    if (lo > hi) return false;
    a[2] = lo + 2 * rng.in(0, (hi - lo) / 2);
    a[3] = -a[0] + 2 * rng.in(0, a[0]);
    a[4] = -a[1] + 2 * rng.in(0, a[1]);
    a[5] = -a[3] - a[4];
    return std::abs(a[5]) <= a[2];
}

TEST(Wigner3jMatchesReferenceTest, EverySmallSymbolMatchesTheReference) {
    // Every argument list with tj <= 6 and |tm| <= tj, valid or not (wrong parities,
    // projections that do not add up, open triangles): all the selection rules,
    // single-term sums, the closed form, and sums that cancel to zero.
    int zeros = 0;
    for (int tj1 = 0; tj1 <= 6; ++tj1)
        for (int tj2 = 0; tj2 <= 6; ++tj2)
            for (int tj3 = 0; tj3 <= 6; ++tj3)
                for (int tm1 = -tj1; tm1 <= tj1; ++tm1)
                    for (int tm2 = -tj2; tm2 <= tj2; ++tm2) {
                        const int tm3s[] = {-tm1 - tm2, -tm1 - tm2 + 2};
                        for (int tm3 : tm3s) check(tj1, tj2, tj3, tm1, tm2, tm3, 8);
                        zeros += wigner3j(tj1, tj2, tj3, tm1, tm2, -tm1 - tm2) == 0.0;
                    }
    EXPECT_GT(zeros, 0);
}

TEST(Wigner3jMatchesReferenceTest, RandomSymbolsMatchTheReference) {
    // Up to tj = 60 the sums cross from word-sized terms to big ones; the larger
    // ranges run the big-integer paths with many terms.
    reference_check::Rng rng{0x3a5e1d};
    struct Range {
        int t, count;
    };
    for (const Range range : {Range{12, 1500}, Range{40, 1500}, Range{80, 1500}, Range{140, 600},
                              Range{400, 150}, Range{2000, 20}}) {
        for (int n = 0; n < range.count;) {
            int a[6];
            if (!draw_valid(rng, range.t, a)) continue;
            ++n;
            // Every fifth: the closed form; every seventh: one argument knocked off.
            if (n % 5 == 0) a[3] = a[4] = a[5] = 0;
            if (n % 7 == 0) a[rng.in(0, 5)] += rng.in(-2, 2);
            check(a[0], a[1], a[2], a[3], a[4], a[5], 16);
        }
    }
}

TEST(Wigner3jMatchesReferenceTest, SymbolsOfTheEightLanesMatchTheReference) {
    // J + 1 <= 22 is evaluated in eight lanes (the primes up to 19), with word
    // products whenever a bound on their size allows.  The largest of these
    // symbols, and the six whose denominator is beyond that bound (j3 = 0 or a
    // j1, j2 = 0 with j = 21/2 and extreme projections), which take the products
    // of any size.
    const int wide_den[][6] = {{0, 21, 21, 0, -21, 21}, {0, 21, 21, 0, 21, -21},
                               {21, 0, 21, -21, 0, 21}, {21, 0, 21, 21, 0, -21},
                               {21, 21, 0, -21, 21, 0}, {21, 21, 0, 21, -21, 0}};
    for (const auto &a : wide_den) check(a[0], a[1], a[2], a[3], a[4], a[5], 16);
    reference_check::Rng rng{0x8a9e5};
    for (int n = 0; n < 4000;) {
        int a[6];
        if (!draw_valid(rng, 21, a)) continue;
        const int J1 = (a[0] + a[1] + a[2]) / 2 + 1;
        if (J1 < 17 || J1 > 22) continue;
        ++n;
        check(a[0], a[1], a[2], a[3], a[4], a[5], 16);
    }
}

TEST(Wigner3jMatchesReferenceTest, EdgeSymbolsMatchTheReference) {
    const int M = INT_MAX;
    const int rows[][6] = {
        {0, 0, 0, 0, 0, 0},           {1, 1, 0, 1, -1, 0},        {2, 2, 2, 2, -2, 0},
        {6, 4, 4, 2, -2, 0},          {60, 60, 60, 2, -2, 0},     {60, 60, 60, 0, 0, 0},
        {100, 100, 100, 60, -60, 0},  {120, 120, 2, 120, -120, 0}, {200, 198, 2, 10, -8, -2},
        {300, 300, 300, 1, 1, -2},    {8000, 6000, 4000, 100, -300, 200},
        {20000, 20000, 2, 20000, -20000, 0}, {M, M, M, 1, -1, 0}, {M, 1, M, M, -1, 1 - M},
        {INT_MIN, 0, 0, 0, 0, 0},     {-2, -2, 0, 0, 0, 0},       {4, 2, 2, 0, 0, 0},
        {2, 2, 2, 4, -4, 0},          {-2, 2, 0, 0, 0, 0},        {2, 2, 2, M, -M, 0},
        {2, 2, 2, INT_MIN, 0, INT_MIN}, {M, M, 2, M, -M, 2},      {-M, -M, -2, 1, -1, 0},
        {M - 1, M - 1, 1, 1, -1, 0}, {0, 0, 0, 1, -1, 0},        {2, 2, 0, 2, 2, -4},
    };
    for (const auto &a : rows) check(a[0], a[1], a[2], a[3], a[4], a[5]);
}

TEST(Wigner3jMatchesReferenceDeathTest, ColdThreadAllocatesAsTheReference) {
    // Symbols whose term factorials build cache entries that the prefactor did
    // not, so the order of the term stage shows in the allocation sequence.
    const int rows[][6] = {{10, 8, 6, 2, -2, 0}, {9, 7, 4, 3, -1, -2}, {12, 10, 6, 4, -2, -2},
                           {8, 8, 8, 0, 0, 0}};
    int late = 0;
    for (const auto &a : rows) {
        SCOPED_TRACE(show(a[0], a[1], a[2], a[3], a[4], a[5]));
        std::vector<int> steps;
        Record r;
        reference::g_steps = &steps;
        reference::wigner3j_exact(a[0], a[1], a[2], a[3], a[4], a[5], &r.e);
        reference::g_steps = nullptr;
        late += reference_check::late_new_entries(steps);
        reference_check::expect_allocation_sequence(
            [&a] { wigner3j(a[0], a[1], a[2], a[3], a[4], a[5]); },
            reference_check::cold_allocations(steps));
    }
    EXPECT_GT(late, 0);
}

TEST(Wigner3jMatchesReferenceDeathTest, ZeroCallOnAColdThreadCreatesTheWorkspaceOnly) {
    // A call that breaks a selection rule is answered before the evaluator once
    // the workspace exists; on a thread without one it still creates it, alone.
    const std::vector<std::function<void()>> entries = {
        [] { wigner3j(2, 2, 6, 0, 0, 0); },      [] { wigner3j_f(2, 2, 2, 4, -4, 0); },
        [] { wigner3j_l(2, 2, 2, 1, -1, 0); },   [] { wigner3j_cr(2, 2, 2, 2, 2, -2); },
        [] { wigner3j_cr_f(-2, 2, 0, 0, 0, 0); }, [] { wigner3j_cr_l(2, 2, 3, 0, 0, 0); },
    };
    for (size_t k = 0; k < entries.size(); ++k) {
        SCOPED_TRACE("entry " + std::to_string(k));
        reference_check::expect_allocation_sequence(entries[k],
                                                    reference_check::cold_allocations({}));
    }
}

TEST(Wigner3jMatchesReferenceTest, ZeroCallAfterABigRecordLeavesTheReferenceRecord) {
    // The zero path's plain stores hold only for small big integers; a record
    // left with big ones (a large symbol) goes through the full reset.
    Record want;
    reference::wigner3j_exact(2, 2, 6, 0, 0, 0, &want.e);
    for (const auto &a : {std::array<int, 6>{400, 300, 200, 20, -10, -10},
                          std::array<int, 6>{6, 4, 4, 2, -2, 0}}) {
        wigner3j(a[0], a[1], a[2], a[3], a[4], a[5]);
        EXPECT_EQ(wigner3j(2, 2, 6, 0, 0, 0), 0.0);
        EXPECT_TRUE(std::signbit(wigner3j_cr(4, 2, 2, 0, 0, 2)) == false);
        reference_check::expect_same_record(want.e, ondrel_scratch_acquire()->exact);
    }
}

TEST(Wigner3jMatchesReferenceDeathTest, ReleasedCacheIsBuiltAgainInOrder) {
    // After a full cache is released, the same symbol builds the table and every
    // entry again, in its order, on a workspace that already holds its terms;
    // and after a fill up to 20, a symbol of larger factorials builds only the
    // entries beyond the fill.
    const int a[6] = {12, 10, 6, 4, -2, -2};
    std::vector<int> steps;
    {
        Record r;
        reference::g_steps = &steps;
        reference::wigner3j_exact(a[0], a[1], a[2], a[3], a[4], a[5], &r.e);
        reference::g_steps = nullptr;
    }
    int terms = 0;
    for (int step : steps) terms = std::max(terms, -step);
    auto work = [&a] { wigner3j(a[0], a[1], a[2], a[3], a[4], a[5]); };
    reference_check::expect_allocation_sequence(work, reference_check::cold_allocations(steps, terms), [&] {
        work();
        ondrel_factorial_cache_fill(40);
        ondrel_factorial_cache_release();
    });

    const int b[6] = {30, 24, 20, 4, -2, -2};
    std::vector<int> filled, b_steps;
    for (int n = 2; n <= 20; ++n) filled.push_back(n);
    {
        Record r;
        reference::g_steps = &b_steps;
        reference::wigner3j_exact(b[0], b[1], b[2], b[3], b[4], b[5], &r.e);
        reference::g_steps = nullptr;
    }
    std::vector<std::string> lines = reference_check::cold_allocations(filled, 0);
    filled.insert(filled.end(), b_steps.begin(), b_steps.end());
    std::vector<std::string> all = reference_check::cold_allocations(filled, 0);
    all.erase(all.begin(), all.begin() + static_cast<long>(lines.size()));
    reference_check::expect_allocation_sequence(
        [&b] { wigner3j(b[0], b[1], b[2], b[3], b[4], b[5]); }, all, [] {
            ondrel_scratch_acquire();
            ondrel_factorial_cache_fill(20);
        });
}

TEST(Wigner3jMatchesReferenceDeathTest, LimitNamesTheReferencesFirstArgument) {
    // The first argument beyond the table in the reference's order, for each
    // position of the prefactor.
    struct Row {
        int a[6];
        int first;
    };
    const Row rows[] = {
        {{50000, 50000, 40000, 2, -2, 0}, 30000},      // d1
        {{40040, 2, 40042, 0, 2, -2}, 40040},          // d2 after d1 = 0
        {{2, 40040, 40042, 2, 0, -2}, 40040},          // d3
        {{40000, 20000, 20000, 2000, -2000, 0}, 21000},  // j1 + m1
        {{40000, 20000, 20000, -2000, 2000, 0}, 21000},  // j1 - m1
        {{20000, 40000, 20000, 0, 2000, -2000}, 21000},  // j2 + m2
        {{20000, 20000, 40000, 0, 2000, -2000}, 21000},  // j3 - m3
        {{20000, 20000, 20000, 2, -2, 0}, 30001},      // (J + 1)!
        {{20000, 20000, 20000, 0, 0, 0}, 30001},       // closed form
    };
    for (const Row &row : rows) {
        const int *a = row.a;
        SCOPED_TRACE(show(a[0], a[1], a[2], a[3], a[4], a[5]));
        const std::string line = "^" + reference_check::limit_line(row.first);
        EXPECT_EQ(wigner3j_within_limits(a[0], a[1], a[2], a[3], a[4], a[5]), 0);
        EXPECT_EXIT(
            {
                Record r;
                reference::wigner3j_exact(a[0], a[1], a[2], a[3], a[4], a[5], &r.e);
            },
            testing::KilledBySignal(SIGABRT), line);
        EXPECT_EXIT(wigner3j(a[0], a[1], a[2], a[3], a[4], a[5]), testing::KilledBySignal(SIGABRT),
                    line);
    }
}

// ---------------------------------------------------------------- Gaunt

void check_gaunt(const int *a) {
    SCOPED_TRACE("G" + show(a[0], a[1], a[2], a[3], a[4], a[5]));
    Record want;
    reference::gaunt_exact(a[0], a[1], a[2], a[3], a[4], a[5], &want.e);
    EXPECT_EQ(gaunt_within_limits(a[0], a[1], a[2], a[3], a[4], a[5]), 1);
    const ondrel_exact *got = &ondrel_scratch_acquire()->exact;
    const float f = gaunt_f(a[0], a[1], a[2], a[3], a[4], a[5]);
    reference_check::expect_same_record(want.e, *got);
    const long double l = gaunt_l(a[0], a[1], a[2], a[3], a[4], a[5]);
    reference_check::expect_same_record(want.e, *got);
    mpfr_t m;
    mpfr_init2(m, 113);
    gaunt_mpfr(m, a[0], a[1], a[2], a[3], a[4], a[5], MPFR_RNDN);
    reference_check::expect_same_record(want.e, *got);
    mpfr_clear(m);
    const double d = gaunt(a[0], a[1], a[2], a[3], a[4], a[5]);
    reference_check::expect_same_record(want.e, *got);
    // The values are the record's, over sqrt(pi) in each type.
    EXPECT_EQ(std::bit_cast<uint64_t>(d),
              std::bit_cast<uint64_t>(ondrel_exact_to_double(&want.e) /
                                      std::bit_cast<double>(UINT64_C(0x3FFC5BF891B4EF6A))));
    EXPECT_EQ(std::bit_cast<uint32_t>(f),
              std::bit_cast<uint32_t>(ondrel_exact_to_float(&want.e) /
                                      std::bit_cast<float>(UINT32_C(0x3FE2DFC5))));
    EXPECT_EQ(l, ondrel_exact_to_long_double(&want.e) / sqrtl(acosl(-1.0L)));
    reference_check::expect_workspace_invariants(2);
}

TEST(GauntMatchesReferenceTest, SymbolsMatchTheReference) {
    // Every small argument list (degrees to 3, every order, valid or not), then
    // seeded random valid ones up to degree 150.
    int a[6];
    for (a[0] = 0; a[0] <= 6; ++a[0])
        for (a[2] = 0; a[2] <= 6; ++a[2])
            for (a[4] = 0; a[4] <= 6; ++a[4])
                for (a[1] = -a[0]; a[1] <= a[0]; ++a[1])
                    for (a[3] = -a[2]; a[3] <= a[2]; ++a[3]) {
                        a[5] = -a[1] - a[3];
                        check_gaunt(a);
                    }
    reference_check::Rng rng{0x6a0e7};
    for (int t : {20, 60, 120, 300})
        for (int n = 0; n < 400;) {
            int b[6];
            if (!draw_valid(rng, t, b)) continue;
            // Integer degrees and orders: the draw's symbol doubled.
            const int g[6] = {2 * b[0], 2 * b[3], 2 * b[1], 2 * b[4], 2 * b[2], 2 * b[5]};
            check_gaunt(g);
            ++n;
        }
}

TEST(GauntMatchesReferenceDeathTest, ColdThreadAllocatesAsTheReference) {
    const int rows[][6] = {{4, 2, 2, 0, 2, -2}, {12, 4, 10, -2, 6, -2}, {16, 2, 12, -4, 8, 2}};
    for (const auto &a : rows) {
        SCOPED_TRACE("G" + show(a[0], a[1], a[2], a[3], a[4], a[5]));
        std::vector<int> steps;
        Record r;
        reference::g_steps = &steps;
        reference::gaunt_exact(a[0], a[1], a[2], a[3], a[4], a[5], &r.e);
        reference::g_steps = nullptr;
        reference_check::expect_allocation_sequence([&a] { gaunt(a[0], a[1], a[2], a[3], a[4], a[5]); },
                                                reference_check::cold_allocations(steps));
    }
}

}  // namespace
