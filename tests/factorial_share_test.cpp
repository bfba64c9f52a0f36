// The process-wide factorial table: every family gives the same results to the
// last bit whether a thread reads its own cache, the shared table, or both (its
// own cache beyond the shared n); many threads may share, extend and evaluate at
// once; a failed allocation inside the build ends the process with the usual
// line; while a table is shared the evaluators reserve only the term vectors
// they use; and unsharing returns every thread to its own cache.
//
// Each test leaves nothing shared behind, so that the tests also pass when the
// whole file runs in one process.
#include <ondrel.h>

#include <gtest/gtest.h>
#include <mpfr.h>

#include "support/death.hpp"
#include "support/threads.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace support;

enum class Family { w3j, w6j, w9j, cg, racah_w, fano_x, gaunt, gaunt_real, d_half_pi, series };

struct Symbol {
    Family family;
    std::array<int, 9> a;  // two-j arguments in the family's order; unused ones 0
};

// Every family, from the lanes of the small symbols to the full exponent
// vectors of the large ones, with a few zeros among them.
const std::vector<Symbol> kSymbols = {
    {Family::w3j, {10, 8, 6, 2, -2, 0}},
    {Family::w3j, {40, 30, 20, 4, -6, 2}},
    {Family::w3j, {200, 180, 100, 10, -20, 10}},
    {Family::w3j, {600, 500, 300, 0, 0, 0}},
    {Family::w3j, {1001, 999, 800, 101, -99, -2}},
    {Family::w6j, {4, 4, 4, 4, 4, 4}},
    {Family::w6j, {60, 50, 40, 30, 44, 36}},
    {Family::w6j, {200, 200, 200, 200, 200, 200}},
    {Family::w6j, {701, 651, 600, 501, 551, 450}},
    {Family::w9j, {2, 4, 4, 4, 2, 4, 4, 4, 4}},
    {Family::w9j, {20, 16, 12, 14, 18, 10, 12, 8, 16}},
    {Family::w9j, {100, 90, 80, 70, 60, 50, 90, 70, 80}},
    {Family::w9j, {300, 280, 260, 240, 220, 200, 280, 240, 260}},
    {Family::cg, {10, 2, 8, -2, 6, 0}},
    {Family::cg, {301, 101, 299, -99, 400, 2}},
    {Family::racah_w, {60, 50, 40, 30, 44, 36}},
    {Family::racah_w, {400, 390, 380, 370, 360, 350}},
    {Family::fano_x, {20, 16, 12, 14, 18, 10, 12, 8, 16}},
    {Family::fano_x, {60, 50, 40, 30, 44, 36, 50, 40, 60}},
    {Family::gaunt, {4, 2, 2, 0, 2, -2}},
    {Family::gaunt, {40, 4, 30, -6, 20, 2}},
    {Family::gaunt, {400, 20, 300, -10, 200, -10}},
    {Family::gaunt_real, {4, 2, 2, 0, 2, -2}},
    {Family::gaunt_real, {400, -20, 300, 10, 200, 10}},
    {Family::d_half_pi, {20, 4, -6}},
    {Family::d_half_pi, {801, 301, -99}},
    // Series: the 3j of j3 = |j1 - j2| .. j1 + j2 (a[0] = 3) or the 6j of every
    // j3 (a[0] = 6), from the two-j arguments after it.
    {Family::series, {3, 300, 200, 20, -10}},
    {Family::series, {6, 300, 200, 250, 150, 100}},
};

double as_double(const Symbol &s) {
    const auto &a = s.a;
    switch (s.family) {
    case Family::w3j: return wigner3j(a[0], a[1], a[2], a[3], a[4], a[5]);
    case Family::w6j: return wigner6j(a[0], a[1], a[2], a[3], a[4], a[5]);
    case Family::w9j: return wigner9j(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
    case Family::cg: return clebsch_gordan(a[0], a[1], a[2], a[3], a[4], a[5]);
    case Family::racah_w: return racah_w(a[0], a[1], a[2], a[3], a[4], a[5]);
    case Family::fano_x: return fano_x(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
    case Family::gaunt: return gaunt(a[0], a[1], a[2], a[3], a[4], a[5]);
    case Family::gaunt_real: return gaunt_real(a[0], a[1], a[2], a[3], a[4], a[5]);
    case Family::d_half_pi: return wigner_d_half_pi(a[0], a[1], a[2]);
    case Family::series: return 0;
    }
    return 0;
}

void as_mpfr(mpfr_ptr r, const Symbol &s) {
    const auto &a = s.a;
    const mpfr_rnd_t n = MPFR_RNDN;
    switch (s.family) {
    case Family::w3j: return wigner3j_mpfr(r, a[0], a[1], a[2], a[3], a[4], a[5], n);
    case Family::w6j: return wigner6j_mpfr(r, a[0], a[1], a[2], a[3], a[4], a[5], n);
    case Family::w9j:
        return wigner9j_mpfr(r, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], n);
    case Family::cg: return clebsch_gordan_mpfr(r, a[0], a[1], a[2], a[3], a[4], a[5], n);
    case Family::racah_w: return racah_w_mpfr(r, a[0], a[1], a[2], a[3], a[4], a[5], n);
    case Family::fano_x:
        return fano_x_mpfr(r, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], n);
    case Family::gaunt: return gaunt_mpfr(r, a[0], a[1], a[2], a[3], a[4], a[5], n);
    case Family::gaunt_real: return gaunt_real_mpfr(r, a[0], a[1], a[2], a[3], a[4], a[5], n);
    case Family::d_half_pi: return wigner_d_half_pi_mpfr(r, a[0], a[1], a[2], n);
    case Family::series: return;
    }
}

// The series' correctly rounded doubles, as the hexadecimal of their bits.
std::string series_bits(const Symbol &s) {
    const auto &a = s.a;
    double out[1024];
    int first = 0;
    const int n = a[0] == 3 ? wigner3j_series_j3_cr(a[1], a[2], a[3], a[4], out, 1024, &first)
                            : wigner6j_series_j3_cr(a[1], a[2], a[3], a[4], a[5], out, 1024,
                                                    &first);
    std::string text = std::to_string(n) + " " + std::to_string(first);
    char word[24];
    for (int k = 0; k < std::min(n, 1024); ++k) {
        uint64_t b;
        std::memcpy(&b, &out[k], sizeof b);
        std::snprintf(word, sizeof word, " %016llx", static_cast<unsigned long long>(b));
        text += word;
    }
    return text;
}

// The double's bits and the value to 300 bits in hexadecimal: two conversions
// of the exact record, which any difference in an exponent changes.
struct Result {
    uint64_t bits;
    std::string hex;
    bool operator==(const Result &) const = default;
};

Result evaluate(const Symbol &s) {
    Result r;
    if (s.family == Family::series) {
        r.hex = series_bits(s);
        r.bits = r.hex.size() > 8 ? 1 : 0;
        return r;
    }
    const double d = as_double(s);
    std::memcpy(&r.bits, &d, sizeof d);
    mpfr_t m;
    mpfr_init2(m, 300);
    as_mpfr(m, s);
    char *text = nullptr;
    mpfr_asprintf(&text, "%Ra", m);
    r.hex = text;
    mpfr_free_str(text);
    mpfr_clear(m);
    return r;
}

std::vector<Result> evaluate_all() {
    std::vector<Result> out;
    for (const Symbol &s : kSymbols) out.push_back(evaluate(s));
    return out;
}

// What every symbol gives with nothing shared, on a thread of its own cache.
const std::vector<Result> &own_results() {
    static const std::vector<Result> results = [] {
        std::vector<Result> r;
        on_thread([&] { r = evaluate_all(); });
        return r;
    }();
    return results;
}

// The largest factorial any symbol of the table reaches.
int largest_factorial() {
    int n = 0;
    for (const Symbol &s : kSymbols) {
        const auto &a = s.a;
        int m = 0;
        switch (s.family) {
        case Family::w3j: m = wigner3j_max_factorial(a[0], a[1], a[2], a[3], a[4], a[5]); break;
        case Family::w6j: m = wigner6j_max_factorial(a[0], a[1], a[2], a[3], a[4], a[5]); break;
        case Family::w9j:
            m = wigner9j_max_factorial(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
            break;
        case Family::cg: m = clebsch_gordan_max_factorial(a[0], a[1], a[2], a[3], a[4], a[5]); break;
        case Family::racah_w: m = racah_w_max_factorial(a[0], a[1], a[2], a[3], a[4], a[5]); break;
        case Family::fano_x:
            m = fano_x_max_factorial(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
            break;
        case Family::gaunt: m = gaunt_max_factorial(a[0], a[1], a[2], a[3], a[4], a[5]); break;
        case Family::gaunt_real:
            m = gaunt_real_max_factorial(a[0], a[1], a[2], a[3], a[4], a[5]);
            break;
        case Family::d_half_pi: m = wigner_d_half_pi_max_factorial(a[0], a[1], a[2]); break;
        case Family::series:
            // The largest member's bound: j3 = j1 + j2.
            m = a[0] == 3 ? wigner3j_max_factorial(a[1], a[2], a[1] + a[2], a[3], a[4],
                                                   -a[3] - a[4])
                          : wigner6j_max_factorial(a[1], a[2], a[1] + a[2], a[3], a[4], a[5]);
            break;
        }
        n = std::max(n, m);
    }
    return n;
}

TEST(FactorialShareTest, TheSymbolsAreMostlyNonzero) {
    int nonzero = 0;
    for (const Result &r : own_results()) nonzero += (r.bits << 1) != 0;
    EXPECT_GE(nonzero, static_cast<int>(kSymbols.size()) - 3);
    EXPECT_LE(largest_factorial(), 3000);
}

TEST(FactorialShareTest, EveryFamilyGivesTheSameBitsFromTheSharedTable) {
    // All from the table; most beyond it, from the thread's own cache; a table
    // below every lane symbol; and the whole range.
    for (int n : {largest_factorial(), 300, 60, 2, 0}) {
        SCOPED_TRACE("shared up to " + std::to_string(n));
        EXPECT_EQ(ondrel_factorial_cache_share(n), 0);
        std::vector<Result> got;
        on_thread([&] { got = evaluate_all(); });
        for (size_t i = 0; i < kSymbols.size(); ++i)
            EXPECT_EQ(got[i], own_results()[i]) << "symbol " << i;
        ondrel_factorial_cache_unshare();
    }
}

TEST(FactorialShareTest, ThreadsThatShareAtOnceAgree) {
    // Each thread asks for its own n as its first call, all at the same time:
    // one builds, the others wait or extend, and every result is the same.
    const std::vector<Result> &want = own_results();
    constexpr int kThreads = 8;
    const int ns[4] = {300, 800, largest_factorial(), 60};
    std::latch start(kThreads);
    std::vector<std::vector<Result>> got(kThreads);
    run_threads(kThreads, [&](int t) {
        start.arrive_and_wait();
        EXPECT_EQ(ondrel_factorial_cache_share(ns[t % 4]), 0);
        got[t] = evaluate_all();
    });
    for (int t = 0; t < kThreads; ++t)
        for (size_t i = 0; i < kSymbols.size(); ++i)
            EXPECT_EQ(got[t][i], want[i]) << "thread " << t << ", symbol " << i;
    ondrel_factorial_cache_unshare();
}

TEST(FactorialShareTest, ExtendingWhileOthersEvaluateBelowTheOldTable) {
    // Readers evaluate symbols within the first table while the table grows
    // twice under them; the entries they hold stay where they are.
    const std::vector<Result> &want = own_results();
    const int first = 300;
    ondrel_factorial_cache_share(first);
    std::vector<size_t> small;
    for (size_t i = 0; i < kSymbols.size(); ++i) {
        const Symbol &s = kSymbols[i];
        if (s.family == Family::w6j && wigner6j_max_factorial(s.a[0], s.a[1], s.a[2], s.a[3],
                                                              s.a[4], s.a[5]) <= first)
            small.push_back(i);
        if (s.family == Family::w3j && wigner3j_max_factorial(s.a[0], s.a[1], s.a[2], s.a[3],
                                                              s.a[4], s.a[5]) <= first)
            small.push_back(i);
    }
    ASSERT_GE(small.size(), 4u);
    constexpr int kReaders = 4, kRounds = 30;
    std::latch started(kReaders + 1);
    std::vector<int> wrong(kReaders, 0);
    std::thread grower([&] {
        started.arrive_and_wait();
        ondrel_factorial_cache_share(1000);
        ondrel_factorial_cache_share(largest_factorial());
    });
    run_threads(kReaders, [&](int t) {
        started.count_down();
        for (int round = 0; round < kRounds; ++round)
            for (size_t i : small) wrong[t] += !(evaluate(kSymbols[i]) == want[i]);
    });
    grower.join();
    for (int t = 0; t < kReaders; ++t) EXPECT_EQ(wrong[t], 0) << "reader " << t;
    std::vector<Result> got;
    on_thread([&] { got = evaluate_all(); });
    EXPECT_EQ(got, want);
    ondrel_factorial_cache_unshare();
}

TEST(FactorialShareTest, ASmallerOrEqualShareKeepsTheTable) {
    // The bits cannot tell which table served them; the allocations can: a
    // smaller or equal n allocates nothing, a larger one its new entries.
    EXPECT_EXIT(count_on_fresh_thread([] { ondrel_factorial_cache_share(500); }, 0,
                                      [] {
                                          ondrel_factorial_cache_share(500);
                                          ondrel_factorial_cache_share(100);
                                      }),
                kAborted, kProbeFails);
}

// The bytes of the exponents of a ... b in the shared table: 16 bits each, every
// entry padded with zeros to a multiple of eight exponents.
size_t block_bytes(int a, int b) {
    size_t bytes = 0;
    for (int m = a; m <= b; ++m) {
        const int len = m <= PRIME_SIEVE_LIMIT ? g_pi_table[m] : g_nprimes;
        bytes += 2 * static_cast<size_t>(std::min((len + 7) / 8 * 8, 2263));
    }
    return bytes;
}

// A generation of the table: its top, 20021 entry pointers, and two pointers
// (its block of exponents, the generation it extends).
constexpr size_t kGenerationBytes = 8 + 8 * 20021 + 16;

TEST(FactorialShareTest, AFailedAllocationInsideTheBuildEndsWithTheUsualLine) {
    struct Case {
        int before;  // shared first, 0 for nothing
        int64_t let_through;
        int n;
        std::string line;
    };
    const Case cases[] = {
        {0, 0, 10, oom("xmalloc", block_bytes(2, 10))},
        {0, 1, 10, oom("xcalloc", kGenerationBytes)},
        {10, 0, 20, oom("xmalloc", block_bytes(11, 20))},
        {10, 1, 20, oom("xcalloc", kGenerationBytes)},
        {0, 0, 20020, oom("xmalloc", block_bytes(2, 20020))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + " then " + std::to_string(c.n));
        EXPECT_EXIT(count_on_fresh_thread(
                        [&] {
                            if (c.before) ondrel_factorial_cache_share(c.before);
                        },
                        c.let_through, [&] { ondrel_factorial_cache_share(c.n); }),
                    kAborted, whole_line(c.line));
    }
    EXPECT_EQ(block_bytes(2, 10), 9u * 16u);
}

TEST(FactorialShareTest, ThreadsReadTheTableAndBuildOnlyBeyondIt) {
    // {4 ... 4} with all j = 20: its factorials reach 81!.  After a warm-up of
    // the workspace, nothing is allocated when the table reaches 81!; the
    // thread's own cache begins (its table of entry pointers) when it does not.
    const std::string table = exact_lines({oom("xcalloc", 160168)});
    struct Case {
        int shared;  // 0 for nothing shared
        const std::string *line;
    };
    const Case cases[] = {{100, &kProbeFails}, {81, &kProbeFails}, {60, &table}, {0, &table}};
    for (const Case &c : cases) {
        SCOPED_TRACE("shared up to " + std::to_string(c.shared));
        EXPECT_EXIT(count_on_fresh_thread(
                        [&] {
                            if (c.shared) ondrel_factorial_cache_share(c.shared);
                            ondrel_scratch_acquire();
                            ondrel_scratch_terms_reserve(ondrel_scratch_acquire(), 41);
                        },
                        0, [] { wigner6j(40, 40, 40, 40, 40, 40); }),
                    kAborted, *c.line);
    }
}

TEST(FactorialShareTest, WhileSharedTheEvaluatorsReserveOnlyTheTermsTheyUse) {
    struct Case {
        const char *what;
        std::function<void()> call;
        int32_t own;     // the terms of the longest sum
        int32_t shared;  // the vectors the evaluator works in
    };
    const Case cases[] = {
        {"6j in lanes", [] { wigner6j(40, 40, 40, 40, 40, 40); }, 21, 0},
        {"6j", [] { wigner6j(200, 200, 200, 200, 200, 200); }, 101, 1},
        {"3j in lanes", [] { wigner3j(40, 30, 20, 4, -6, 2); }, 0, 0},
        {"3j", [] { wigner3j(200, 180, 100, 10, -20, 10); }, 0, 1},
        {"9j in lanes", [] { wigner9j(100, 90, 80, 70, 60, 50, 90, 70, 80); }, 0, 0},
        {"9j", [] { wigner9j(300, 280, 260, 240, 220, 200, 280, 240, 260); }, 0, 2},
        {"gaunt", [] { gaunt(400, 20, 300, -10, 200, -10); }, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int32_t own = -1, shared = -1;
        on_thread([&] {
            c.call();
            own = ondrel_scratch_acquire()->terms_cap;
        });
        ondrel_factorial_cache_share(3000);
        on_thread([&] {
            c.call();
            shared = ondrel_scratch_acquire()->terms_cap;
        });
        ondrel_factorial_cache_unshare();
        EXPECT_EQ(shared, c.shared);
        if (c.own > 0) {
            EXPECT_EQ(own, c.own);
        }
        EXPECT_GE(own, shared);
    }
}

TEST(FactorialShareTest, AfterUnshareThreadsUseTheirOwnCachesAgain) {
    const std::vector<Result> &want = own_results();
    ondrel_factorial_cache_unshare();  // nothing shared: does nothing
    ondrel_factorial_cache_share(largest_factorial());
    std::vector<Result> got;
    on_thread([&] { got = evaluate_all(); });
    EXPECT_EQ(got, want);
    ondrel_factorial_cache_unshare();
    ondrel_factorial_cache_unshare();
    int32_t cap = 0;
    on_thread([&] {
        got = evaluate_all();
        wigner6j(200, 200, 200, 200, 200, 200);
        cap = ondrel_scratch_acquire()->terms_cap;
    });
    EXPECT_EQ(got, want);
    EXPECT_GE(cap, 101);  // the full reservation again
    // Sharing again after an unshare builds a new table.
    ondrel_factorial_cache_share(300);
    on_thread([&] { got = evaluate_all(); });
    EXPECT_EQ(got, want);
    ondrel_factorial_cache_unshare();
    // An unshared table leaves the evaluations of a thread that keeps its own
    // cache alone.
    EXPECT_EXIT(count_on_fresh_thread(
                    [] {
                        ondrel_warmup_to(400);
                        ondrel_factorial_cache_share(400);
                        wigner6j(200, 200, 200, 200, 200, 200);
                        ondrel_factorial_cache_unshare();
                    },
                    0, [] { wigner6j(200, 200, 200, 200, 200, 200); }),
                kAborted, kProbeFails);
}

}  // namespace
