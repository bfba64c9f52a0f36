// The memory figure of one evaluation against what the evaluation allocates: the bytes
// in use after it, counted by the C library's malloc, on a thread whose workspace and
// cache were released first.  Families whose big allocations outlive the call (all but
// the 9j: the cache entries and term vectors) keep their peak, so for them the figure
// must match the growth to within 1.25 either way; for the 9j, whose x-terms are freed
// before it returns, the figure must cover it.
#include <ondrel.h>

#include <gtest/gtest.h>

#include <malloc.h>

#include <string>
#include <utility>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnMalloc = false;  // the sanitizers' allocators keep their own accounts
#else
constexpr bool kOwnMalloc = true;
#endif

size_t in_use() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

struct Case {
    const char *family;
    std::vector<int> args;
    bool peak_inside;  // the evaluation frees part of its peak before it returns
};

const Case kCases[] = {
    {"3j", {0, 0, 0, 0, 0, 0}, false},
    {"3j", {2, 2, 0, 2, -2, 0}, false},
    {"3j", {2000, 2000, 2000, 0, 0, 0}, false},
    {"3j", {2000, 2000, 2000, 20, -40, 20}, false},
    {"cg", {3000, 200, 3000, -400, 3000, -200}, false},
    {"3j", {6000, 6000, 6000, 1000, -2000, 1000}, false},
    {"6j", {2000, 2000, 2000, 2000, 2000, 2000}, false},
    {"racah-w", {3000, 2000, 2500, 2500, 3000, 2000}, false},
    {"gaunt", {8000, 2000, 8000, -4000, 8000, 2000}, false},
    {"gaunt-real", {8000, 2000, 8000, -4000, 8000, -2000}, false},
    {"half-pi", {8000, 100, -300}, false},
    {"9j", {200, 200, 200, 200, 200, 200, 200, 200, 200}, true},
    {"fano-x", {100, 200, 120, 160, 80, 100, 140, 160, 60}, true},
    // A selection rule makes it zero: the workspace only.
    {"6j", {2000, 2000, 2001, 2000, 2000, 2000}, false},
};

std::string where(const Case &c, int shared) {
    std::string s = std::string(c.family) + (shared ? " shared" : "");
    for (int a : c.args) s += " " + std::to_string(a);
    return s;
}

// The figure covers the growth; where the cache and the term vectors dominate (4 MiB on),
// it is also within 1.25 of it.  Below, the figure's constant part (GMP's and MPFR's
// temporaries, freed again, and what they set up on a process's first evaluation) is
// not seen in the bytes kept, and scripts/memory-bisect.sh measures it instead.
void expect_matches(size_t figure, size_t grown, bool peak_inside, const std::string &what) {
    EXPECT_LE(static_cast<double>(grown), 1.25 * static_cast<double>(figure)) << what;
    if (!peak_inside && figure >= (size_t{4} << 20)) {
        EXPECT_LE(static_cast<double>(figure), 1.25 * static_cast<double>(grown)) << what;
    }
}

TEST(Memory, FigureMatchesWhatAFreshThreadAllocates) {
    if (!kOwnMalloc) GTEST_SKIP() << "malloc's own accounts are not kept under the sanitizers";
    for (const Case &c : kCases) {
        const ondrel_family *f = ondrel_family_find(c.family);
        ASSERT_NE(f, nullptr);
        ondrel_thread_cleanup();
        const size_t before = in_use();
        (void)ondrel_family_cr(f)(c.args.data());
        expect_matches(ondrel_family_memory(f, c.args.data(), 0), in_use() - before,
                       c.peak_inside, where(c, 0));
    }
    ondrel_thread_cleanup();
}

// With the shared table built first: the table's bytes are its own figure, and the
// evaluation then needs no cache of its own and only the term vectors it works in.
TEST(Memory, SharedTableAndTheEvaluationBesideIt) {
    if (!kOwnMalloc) GTEST_SKIP() << "malloc's own accounts are not kept under the sanitizers";
    for (const Case &c : kCases) {
        const ondrel_family *f = ondrel_family_find(c.family);
        ondrel_thread_cleanup();
        const int n = ondrel_family_max_factorial(f)(c.args.data());
        const size_t before = in_use();
        ondrel_factorial_cache_share(n);
        const size_t table = in_use() - before;
        const size_t table_figure = ondrel_factorial_share_memory(n);
        EXPECT_LE(table, table_figure + table_figure / 100 + 4096) << where(c, 1);
        EXPECT_GE(table + table / 100 + 4096, table_figure) << where(c, 1);
        (void)ondrel_family_cr(f)(c.args.data());
        expect_matches(ondrel_family_memory(f, c.args.data(), 1), in_use() - before - table,
                       c.peak_inside, where(c, 1));
        ondrel_thread_cleanup();
        ondrel_factorial_cache_unshare();
    }
}

// A thread's whole cache up to n! and its term vectors, as a run of evaluations leaves them:
// what the command's workers and the Python package's pool plan each thread with.
TEST(Memory, FigureOfACacheAndTermVectors) {
    if (!kOwnMalloc) GTEST_SKIP() << "malloc's own accounts are not kept under the sanitizers";
    for (const auto &[n, terms] : {std::pair{2000, 10}, {8000, 600}, {MAX_FACTORIAL_ARG, 2}}) {
        ondrel_thread_cleanup();
        const size_t before = in_use();
        ondrel_factorial_cache_fill(n);
        ondrel_scratch_terms_reserve(ondrel_scratch_acquire(), terms);
        const size_t grown = in_use() - before, figure = ondrel_memory_for_factorial(n, terms);
        EXPECT_LE(grown, figure) << n;
        // The figure adds what an evaluation's big integers take (a few hundred KiB).
        EXPECT_LE(static_cast<double>(figure), 1.1 * static_cast<double>(grown) + 512 * 1024)
            << n;
    }
    ondrel_thread_cleanup();
    EXPECT_LT(ondrel_memory_for_factorial(0, 0), ondrel_memory_for_factorial(100, 0));
    EXPECT_EQ(ondrel_memory_for_factorial(1 << 30, 3),
              ondrel_memory_for_factorial(MAX_FACTORIAL_ARG, 3));
}

TEST(Memory, NullFamilyOrArguments) {
    const int args[9] = {0};
    EXPECT_EQ(ondrel_family_memory(nullptr, args, 0), 0u);
    EXPECT_EQ(ondrel_family_memory(ondrel_family_find("3j"), nullptr, 0), 0u);
    // Out-of-range table sizes mean the whole table, as ondrel_factorial_cache_share reads them.
    EXPECT_EQ(ondrel_factorial_share_memory(0), ondrel_factorial_share_memory(MAX_FACTORIAL_ARG));
    EXPECT_EQ(ondrel_factorial_share_memory(-5), ondrel_factorial_share_memory(1 << 30));
    EXPECT_LT(ondrel_factorial_share_memory(100), ondrel_factorial_share_memory(1000));
}

}  // namespace
