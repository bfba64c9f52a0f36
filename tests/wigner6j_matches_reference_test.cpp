// The 6j evaluator against the straightforward evaluator it replaced
// (wigner6j_reference.hpp): complete exact records, the four converted values,
// the workspace left behind, the allocations of a cold or partly built thread
// and the factorial-limit stop, over every small symbol, seeded random valid
// and invalid arguments, and sums on both sides of the word-sized fast paths.
#include "reference_check.hpp"
#include "wigner6j_reference.hpp"

#include <climits>
#include <string>

namespace {

using reference_check::Record;

std::string show(const int *a) {
    return "{" + std::to_string(a[0]) + " " + std::to_string(a[1]) + " " + std::to_string(a[2]) +
           "; " + std::to_string(a[3]) + " " + std::to_string(a[4]) + " " + std::to_string(a[5]) +
           "}";
}

// One symbol through every entry point, against the reference record.
void check(const int *a, int terms_checked = 64) {
    SCOPED_TRACE(show(a));
    Record want, got;
    reference::wigner6j_exact(a[0], a[1], a[2], a[3], a[4], a[5], &want.e);
    wigner6j_exact(a[0], a[1], a[2], a[3], a[4], a[5], &got.e);
    reference_check::expect_same_record(want.e, got.e);
    // It returned: the check said so beforehand.
    EXPECT_EQ(wigner6j_within_limits(a[0], a[1], a[2], a[3], a[4], a[5]), 1);

    reference_check::Converted values;
    values.f = wigner6j_f(a[0], a[1], a[2], a[3], a[4], a[5]);
    values.l = wigner6j_l(a[0], a[1], a[2], a[3], a[4], a[5]);
    mpfr_t m;
    mpfr_init2(m, 113);
    wigner6j_mpfr(m, a[0], a[1], a[2], a[3], a[4], a[5], MPFR_RNDN);
    values.d = wigner6j(a[0], a[1], a[2], a[3], a[4], a[5]);
    // The double entry was the last: the workspace's record is its record.
    reference_check::expect_same_record(want.e, ondrel_scratch_acquire()->exact);
    reference_check::expect_same_values(want.e, values, m);
    mpfr_clear(m);
    reference_check::expect_workspace_invariants(terms_checked);
}

bool triangle(int x, int y, int z) {
    return (x + y + z) % 2 == 0 && z <= x + y && z >= std::abs(x - y);
}

// A valid symbol with every tj at most t, or nothing when the draw fails a triangle.
bool draw_valid(reference_check::Rng &rng, int t, int a[6]) {
    for (int i : {0, 1, 3, 4}) a[i] = rng.in(0, t);
    const int lo3 = std::abs(a[0] - a[1]), hi3 = std::min(a[0] + a[1], t);
    const int lo6 = std::abs(a[0] - a[4]), hi6 = std::min(a[0] + a[4], t);
    if (lo3 > hi3 || lo6 > hi6) return false;
    a[2] = lo3 + 2 * rng.in(0, (hi3 - lo3) / 2);
    a[5] = lo6 + 2 * rng.in(0, (hi6 - lo6) / 2);
    return triangle(a[3], a[1], a[5]) && triangle(a[3], a[4], a[2]);
}

TEST(Wigner6jMatchesReferenceTest, EverySmallSymbolMatchesTheReference) {
    // Every argument list with tj <= 5, valid or not: all four triangles, one-term
    // sums and sums that cancel to zero.
    int zeros = 0;
    int a[6];
    for (a[0] = 0; a[0] <= 5; ++a[0])
        for (a[1] = 0; a[1] <= 5; ++a[1])
            for (a[2] = 0; a[2] <= 5; ++a[2])
                for (a[3] = 0; a[3] <= 5; ++a[3])
                    for (a[4] = 0; a[4] <= 5; ++a[4])
                        for (a[5] = 0; a[5] <= 5; ++a[5]) {
                            check(a, 8);
                            zeros += triangle(a[0], a[1], a[2]) && triangle(a[0], a[4], a[5]) &&
                                     triangle(a[3], a[1], a[5]) && triangle(a[3], a[4], a[2]) &&
                                     wigner6j(a[0], a[1], a[2], a[3], a[4], a[5]) == 0.0;
                        }
    EXPECT_GT(zeros, 0);
}

TEST(Wigner6jMatchesReferenceTest, SymbolsAroundTwentyTwoFactorialMatchTheReference) {
    // Up to 22! the exponents of the primes up to 19 are one vector: every
    // argument list with 9 <= tj <= 12 crosses from there (largest factorial 19!)
    // to 25!.  The rows are the extremes of every symbol within 22!: the largest
    // denominator (53 bits), the largest term (48 bits), the largest first term
    // (45 bits), six terms, and their neighbours just beyond; last, small symbols
    // after large ones, into a workspace record whose integers are big.
    const int rows[][6] = {
        {10, 11, 15, 10, 11, 15}, {9, 11, 14, 11, 11, 14},  {8, 8, 16, 13, 13, 13},
        {10, 10, 10, 11, 11, 11}, {10, 10, 10, 10, 10, 10}, {11, 11, 10, 11, 11, 10},
        {10, 11, 15, 10, 13, 15}, {21, 21, 0, 21, 21, 0},   {22, 22, 0, 22, 22, 0},
        {21, 21, 2, 21, 21, 2},   {31, 31, 0, 31, 31, 0},   {31, 31, 31, 31, 31, 31},
        {32, 32, 32, 32, 32, 32}, {31, 1, 31, 1, 31, 1},   {120, 120, 120, 120, 120, 120},
        {10, 11, 15, 10, 11, 15}, {200, 2, 200, 2, 200, 2}, {2, 2, 2, 2, 2, 2},
    };
    const auto sweep = [&rows] {
        int a[6];
        for (a[0] = 9; a[0] <= 12; ++a[0])
            for (a[1] = 9; a[1] <= 12; ++a[1])
                for (a[2] = 9; a[2] <= 12; ++a[2])
                    for (a[3] = 9; a[3] <= 12; ++a[3])
                        for (a[4] = 9; a[4] <= 12; ++a[4])
                            for (a[5] = 9; a[5] <= 12; ++a[5]) check(a, 8);
        for (const auto &r : rows) check(r);
    };
    // First with the thread's cache as these symbols leave it, with holes below
    // 22! (none of them takes 10! or 11!), then with every factorial up to 25! at
    // hand, as the one-vector path needs.
    sweep();
    ondrel_factorial_cache_fill(25);
    sweep();

    // Each of them written over the record of a large symbol, whose every integer
    // is big, as a caller's own record may be.
    for (const auto &r : rows) {
        SCOPED_TRACE(show(r));
        Record want, got;
        reference::wigner6j_exact(r[0], r[1], r[2], r[3], r[4], r[5], &want.e);
        wigner6j_exact(400, 402, 404, 406, 408, 410, &got.e);
        wigner6j_exact(r[0], r[1], r[2], r[3], r[4], r[5], &got.e);
        reference_check::expect_same_record(want.e, got.e);
    }
}

TEST(Wigner6jMatchesReferenceTest, RandomSymbolsMatchTheReference) {
    // Up to tj = 40 the sums cross from word-sized terms to big ones and the
    // largest factorial passes 58!; the larger ranges run the big-integer paths.
    reference_check::Rng rng{0x6a5e1d};
    struct Range {
        int t, count;
    };
    for (const Range range : {Range{12, 1500}, Range{30, 1500}, Range{60, 1500}, Range{120, 500},
                              Range{400, 100}, Range{1500, 10}}) {
        for (int n = 0; n < range.count;) {
            int a[6];
            if (!draw_valid(rng, range.t, a)) continue;
            ++n;
            if (n % 7 == 0) a[rng.in(0, 5)] += rng.in(-2, 2);
            check(a, 16);
        }
    }
}

TEST(Wigner6jMatchesReferenceTest, EdgeSymbolsMatchTheReference) {
    const int M = INT_MAX;
    const int rows[][6] = {
        {0, 0, 0, 0, 0, 0},        {1, 1, 0, 1, 1, 0},          {2, 2, 2, 2, 2, 2},
        {28, 28, 28, 28, 28, 28},  {29, 29, 28, 29, 29, 28},    {30, 30, 30, 30, 30, 30},
        {60, 60, 60, 60, 60, 60},  {100, 100, 100, 100, 100, 100}, {200, 2, 200, 2, 200, 2},
        {800, 700, 600, 500, 400, 300}, {M, M, M, M, M, M},     {INT_MIN, 0, 0, 0, 0, 0},
        {-2, 2, 0, 0, 0, 0},
    };
    for (const auto &a : rows) check(a);
}

// The reference's steps for a symbol.
std::vector<int> steps_of(const int *a) {
    std::vector<int> steps;
    Record r;
    reference::g_steps = &steps;
    reference::wigner6j_exact(a[0], a[1], a[2], a[3], a[4], a[5], &r.e);
    reference::g_steps = nullptr;
    return steps;
}

TEST(Wigner6jMatchesReferenceDeathTest, ColdThreadAllocatesAsTheReference) {
    // Symbols whose term factorials build cache entries that the prefactor did
    // not, in the lanes (largest factorial up to 58!) and beyond them.
    const int rows[][6] = {{4, 4, 4, 4, 4, 4}, {6, 4, 4, 6, 4, 6}, {9, 7, 4, 5, 6, 5},
                           {40, 38, 36, 34, 32, 30}};
    int late = 0;
    for (const auto &a : rows) {
        SCOPED_TRACE(show(a));
        const std::vector<int> steps = steps_of(a);
        late += reference_check::late_new_entries(steps);
        reference_check::expect_allocation_sequence(
            [&a] { wigner6j(a[0], a[1], a[2], a[3], a[4], a[5]); },
            reference_check::cold_allocations(steps));
    }
    EXPECT_GT(late, 0);
}

TEST(Wigner6jMatchesReferenceDeathTest, PartlyBuiltCacheAllocatesAsTheReference) {
    // A first symbol leaves holes in the cache; the second builds what is
    // missing in its own order.  The steps of both, concatenated, give the
    // sequence of the pair on a cold thread.
    const int first[6] = {6, 4, 4, 6, 4, 6};
    const int second[6] = {12, 10, 8, 10, 8, 12};
    std::vector<int> steps = steps_of(first);
    const std::vector<int> more = steps_of(second);
    steps.insert(steps.end(), more.begin(), more.end());
    reference_check::expect_allocation_sequence(
        [&] {
            wigner6j(first[0], first[1], first[2], first[3], first[4], first[5]);
            wigner6j(second[0], second[1], second[2], second[3], second[4], second[5]);
        },
        reference_check::cold_allocations(steps));
}

TEST(Wigner6jMatchesReferenceDeathTest, LimitNamesTheReferencesFirstArgument) {
    struct Row {
        int a[6];
        int first;
    };
    const Row rows[] = {
        {{50000, 50000, 50000, 50000, 50000, 50000}, 25000},  // the first difference
        {{2, 40040, 40042, 2, 40042, 40040}, 40040},          // the first triangle's third
        {{2, 40040, 40040, 2, 40040, 40040}, 40039},          // after 1! and 1!
        {{20000, 20000, 20000, 20000, 20000, 20000}, 30001},  // its (alpha + 1)!
        {{12000, 12000, 12000, 12000, 12000, 12000}, 20021},  // (k + 1)! in the sum
    };
    for (const Row &row : rows) {
        const int *a = row.a;
        SCOPED_TRACE(show(a));
        const std::string line = "^" + reference_check::limit_line(row.first);
        EXPECT_EQ(wigner6j_within_limits(a[0], a[1], a[2], a[3], a[4], a[5]), 0);
        EXPECT_EXIT(
            {
                Record r;
                reference::wigner6j_exact(a[0], a[1], a[2], a[3], a[4], a[5], &r.e);
            },
            testing::KilledBySignal(SIGABRT), line);
        EXPECT_EXIT(wigner6j(a[0], a[1], a[2], a[3], a[4], a[5]), testing::KilledBySignal(SIGABRT),
                    line);
    }
}

}  // namespace
