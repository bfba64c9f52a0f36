// The 9j evaluator against the straightforward two-pass evaluator it replaced
// (wigner9j_reference.hpp): complete exact records, the four converted values,
// the workspace left behind, the allocations of a cold or partly warm thread and
// the factorial-limit stop, over every symbol with small momenta, seeded random
// valid and invalid arguments, and symbols with large momenta.
#include "wigner9j_reference.hpp"

#include <flint/fmpz.h>
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Args = std::array<int, 9>;

std::string show(const Args &a) {
    std::string s = "{";
    for (size_t i = 0; i < a.size(); ++i) s += (i ? (i % 3 ? " " : "; ") : "") + std::to_string(a[i]);
    return s + "}";
}

struct Record {
    ondrel_exact e;
    Record() { ondrel_exact_init(&e); }
    ~Record() {
        e.is_zero = 0;
        ondrel_exact_free(&e);
    }
    Record(const Record &) = delete;
    Record &operator=(const Record &) = delete;
};

void expect_same_record(const ondrel_exact &want, const ondrel_exact &got) {
    EXPECT_TRUE(fmpz_equal(&want.sum, &got.sum));
    EXPECT_TRUE(fmpz_equal(&want.num, &got.num));
    EXPECT_TRUE(fmpz_equal(&want.den, &got.den));
    EXPECT_TRUE(fmpz_equal(&want.root_num, &got.root_num));
    EXPECT_TRUE(fmpz_equal(&want.root_den, &got.root_den));
    EXPECT_EQ(want.sum_sign, got.sum_sign);
    EXPECT_EQ(want.phase, got.phase);
    EXPECT_EQ(want.is_zero, got.is_zero);
}

bool covers(const pfrac &f) {
    for (int i = f.used; i < g_nprimes; ++i)
        if (f.exps[i] != 0) return false;
    return true;
}

// What the other evaluators rely on after a 9j evaluation: each lcm_len covers
// its vector and each fraction's used its exponents.
void expect_workspace_invariants() {
    const ondrel_scratch *s = ondrel_scratch_acquire();
    for (int k = 0; k < 4; ++k)
        for (int i = s->lcm_len[k]; i < g_nprimes; ++i)
            if (s->lcm[k][i] != 0) {
                ADD_FAILURE() << "lcm[" << k << "][" << i << "] beyond lcm_len " << s->lcm_len[k];
                break;
            }
    EXPECT_TRUE(covers(s->prefactor));
    EXPECT_TRUE(covers(s->aux));
    for (int k = 0; k < std::min(4, static_cast<int>(s->terms_cap)); ++k)
        EXPECT_TRUE(covers(s->terms[k])) << "term " << k;
}

// One symbol through every entry point, against the reference record.
void check(const Args &a) {
    SCOPED_TRACE(show(a));
    Record want, got;
    reference9j::wigner9j_exact(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], &want.e);
    wigner9j_exact(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], &got.e);
    expect_same_record(want.e, got.e);
    expect_workspace_invariants();

    const float f = wigner9j_f(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
    const long double l = wigner9j_l(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
    mpfr_t m, w;
    mpfr_init2(m, 113);
    mpfr_init2(w, 113);
    wigner9j_mpfr(m, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], MPFR_RNDN);
    const double d = wigner9j(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
    // The double entry was the last: the workspace's record is its record.
    expect_same_record(want.e, ondrel_scratch_acquire()->exact);
    EXPECT_EQ(std::bit_cast<uint32_t>(ondrel_exact_to_float(&want.e)), std::bit_cast<uint32_t>(f));
    EXPECT_EQ(std::bit_cast<uint64_t>(ondrel_exact_to_double(&want.e)), std::bit_cast<uint64_t>(d));
    const long double wl = ondrel_exact_to_long_double(&want.e);
    EXPECT_TRUE(wl == l && std::signbit(wl) == std::signbit(l)) << wl << " " << l;
    ondrel_exact_to_mpfr(w, &want.e, MPFR_RNDN);
    EXPECT_TRUE(mpfr_equal_p(w, m) && mpfr_signbit(w) == mpfr_signbit(m));
    mpfr_clear(m);
    mpfr_clear(w);
}

// SplitMix64: a seeded, platform-independent stream.
struct Rng {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int in(int lo, int hi) { return lo + static_cast<int>(next() % (static_cast<uint64_t>(hi - lo) + 1)); }
    // A third side of a triangle with sides p and q, at most t when it can be.
    int side(int p, int q, int t) {
        const int lo = std::abs(p - q), hi = std::max(lo, std::min(p + q, t));
        return lo + 2 * in(0, (hi - lo) / 2);
    }
};

bool valid(const Args &a) {
    auto ok = [](int p, int q, int r) {
        return (p + q + r) % 2 == 0 && r <= p + q && r >= std::abs(p - q);
    };
    return ok(a[0], a[1], a[2]) && ok(a[3], a[4], a[5]) && ok(a[6], a[7], a[8]) &&
           ok(a[0], a[3], a[6]) && ok(a[1], a[4], a[7]) && ok(a[2], a[5], a[8]);
}

// A symbol with every tj at most t (about) that passes the selection rules, or
// nothing when the last column does not close.
bool draw_valid(Rng &rng, int t, Args *a) {
    Args &x = *a;
    x[0] = rng.in(0, t);
    x[1] = rng.in(0, t);
    x[2] = rng.side(x[0], x[1], t);
    x[3] = rng.in(0, t);
    x[6] = rng.side(x[0], x[3], t);
    x[4] = rng.in(0, t);
    x[5] = rng.side(x[3], x[4], t);
    x[7] = rng.side(x[1], x[4], t);
    x[8] = rng.side(x[6], x[7], t);
    return valid(x);
}

TEST(Wigner9jSpeedTest, EverySmallSymbolMatchesTheReference) {
    // Every argument list with tj <= 2, valid or not: all the selection rules, the
    // empty x range, single-term sums and sums that cancel.
    int valid_count = 0, zeros = 0;
    for (int code = 0; code < 19683; ++code) {
        Args a;
        for (int i = 0, c = code; i < 9; ++i, c /= 3) a[i] = c % 3;
        check(a);
        if (valid(a)) {
            ++valid_count;
            zeros += wigner9j(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]) == 0.0;
        }
    }
    EXPECT_GT(valid_count, 100);
    EXPECT_GT(zeros, 0);
}

TEST(Wigner9jSpeedTest, RandomSymbolsMatchTheReference) {
    // From word-sized sums to sums of many big terms; every seventh symbol gets
    // one argument knocked off, mostly breaking a rule.
    Rng rng{0x9a11ce};
    struct Range {
        int t, count;
    };
    for (const Range range : {Range{6, 1500}, Range{12, 800}, Range{30, 200}, Range{60, 40},
                              Range{120, 6}}) {
        for (int n = 0; n < range.count;) {
            Args a;
            if (!draw_valid(rng, range.t, &a)) continue;
            ++n;
            if (n % 7 == 0) a[rng.in(0, 8)] += rng.in(-2, 2);
            check(a);
        }
    }
}

TEST(Wigner9jSpeedTest, EdgeSymbolsMatchTheReference) {
    const int M = INT_MAX;
    const Args rows[] = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0},       {1, 1, 2, 1, 1, 2, 2, 2, 4},
        {4, 4, 4, 4, 4, 4, 4, 4, 4},       {1, 1, 2, 1, 1, 0, 2, 2, 2},
        {0, 1, 1, 1, 0, 1, 1, 1, 0},       {2, 2, 2, 2, 2, 2, 2, 2, 2},  // cancels
        {2, 2, 4, 2, 2, 4, 4, 4, 8},       {0, 8, 8, 8, 0, 8, 8, 8, 0},
        {40, 40, 80, 40, 40, 80, 80, 80, 160},  // stretched: one x
        {60, 61, 59, 61, 60, 59, 59, 59, 60},
        {200, 150, 250, 100, 180, 120, 240, 170, 210},
        {201, 151, 250, 101, 181, 120, 240, 170, 210},
        {800, 4, 800, 600, 700, 800, 600, 700, 800},
        {8000, 2, 8000, 6000, 6000, 2, 4000, 6000, 8000},
        {M, M, M, M, M, M, M, M, M},       {M, M, 0, M, M, 0, 0, 0, 1},
        {-2, 2, 0, 2, 2, 0, 0, 0, 0},      {INT_MIN, 0, 0, 0, 0, 0, 0, 0, 0},
        {1, 1, 1, 1, 1, 1, 1, 1, 1},
    };
    for (const Args &a : rows) check(a);
}

TEST(Wigner9jSpeedTest, OtherEvaluatorsAfterANineJMatchTheirFreshValues) {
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

std::string oom(const char *allocator, size_t bytes) {
    return "libondrel: out of memory (" + std::string(allocator) + ", " + std::to_string(bytes) +
           " bytes)";
}

std::string whole_line(const std::string &line) {
    std::string re = "^";
    for (char c : line) {
        if (std::strchr("()[]{}.+*?|^$\\", c) != nullptr) re += '\\';
        re += c;
    }
    return re + "\n$";
}

constexpr size_t kProbeBytes = 91;

// The allocations of a fresh thread that takes the recorded steps: the
// workspace's seven, then per factorial argument the cache table (first time)
// and its entry (first use of n), per reservation the grown array and its vectors.
std::vector<std::string> cold_allocations(const std::vector<int> &steps) {
    const std::string vector = oom("xcalloc", 9052);
    std::vector<std::string> lines = {oom("xcalloc", sizeof(ondrel_scratch))};
    for (int k = 0; k < 6; ++k) lines.push_back(vector);
    std::set<int> built;
    int cap = 0;
    for (int step : steps) {
        if (step >= 2) {
            if (built.empty()) lines.push_back(oom("xcalloc", 8 * (MAX_FACTORIAL_ARG + 1)));
            if (built.insert(step).second)
                lines.push_back(oom("xmalloc", 4 * static_cast<size_t>(g_pi_table[step])));
        } else if (-step > cap) {
            lines.push_back(oom("xrealloc", static_cast<size_t>(-step) * sizeof(pfrac)));
            for (int k = cap; k < -step; ++k) lines.push_back(vector);
            cap = -step;
        }
    }
    return lines;
}

// In a child: on a new thread, prepare, let k allocations through, work, probe.
[[noreturn]] void run_counted(const std::function<void()> &prepare, int64_t k,
                              const std::function<void()> &work) {
    std::thread([&] {
        prepare();
        xalloc_set_test_failure_countdown(k);
        work();
        xmalloc(kProbeBytes);
    }).join();
    std::exit(0);
}

std::vector<int> reference_steps(const Args &a) {
    std::vector<int> steps;
    Record r;
    reference9j::g_steps = &steps;
    reference9j::wigner9j_exact(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], &r.e);
    reference9j::g_steps = nullptr;
    return steps;
}

void call(const Args &a) { wigner9j(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]); }

TEST(Wigner9jSpeedDeathTest, AllocatesAsTheReference) {
    // A fresh thread, or one that evaluated a smaller symbol first: the 6j sums
    // reach factorials that neither the prefactor nor the x-factors built, and
    // grow the term fractions more than once.  The middle rows build entries in
    // an order that changes if the x-factors came after the sums, the terms were
    // walked from the last, or a term took its (k+1)! first.
    struct Row {
        Args before, a;
    };
    const Args none = {1, 1, 1, 0, 0, 0, 0, 0, 0};  // fails a rule: nothing at all
    const Row rows[] = {
        {none, {2, 2, 4, 2, 2, 4, 4, 4, 8}},
        {none, {4, 2, 4, 3, 3, 2, 3, 3, 4}},
        {none, {5, 5, 6, 3, 3, 4, 8, 8, 6}},
        {none, {1, 10, 9, 9, 5, 10, 10, 9, 1}},
        {none, {2, 8, 6, 8, 3, 7, 8, 9, 1}},
        {none, {4, 6, 6, 0, 8, 8, 4, 6, 6}},
        {{2, 2, 2, 2, 2, 2, 2, 2, 2}, {8, 6, 6, 6, 8, 6, 6, 6, 8}},
        {{4, 4, 4, 4, 4, 4, 4, 4, 4}, {10, 6, 8, 6, 10, 8, 8, 8, 10}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(show(row.before) + " then " + show(row.a));
        // The entry point creates the workspace even for a symbol that fails a rule.
        std::vector<int> steps = reference_steps(row.before);
        const size_t skip = cold_allocations(steps).size();
        const std::vector<int> more = reference_steps(row.a);
        steps.insert(steps.end(), more.begin(), more.end());
        std::vector<std::string> lines = cold_allocations(steps);
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(skip));
        const Args before = row.before, a = row.a;
        for (size_t k = 0; k <= lines.size(); ++k) {
            SCOPED_TRACE("allocation " + std::to_string(k));
            const std::string &line = k < lines.size() ? lines[k] : oom("xmalloc", kProbeBytes);
            EXPECT_EXIT(run_counted([&] { call(before); }, static_cast<int64_t>(k),
                                    [&] { call(a); }),
                        testing::KilledBySignal(SIGABRT), whole_line(line));
        }
    }
}

// ---------------------------------------------------------------- the limit

std::string limit_line(int n) {
    return "^libondrel: factorial argument " + std::to_string(n) +
           " exceeds MAX_FACTORIAL_ARG=20020 \\(angular momenta too large for prime table\\)\n"
           "libondrel: aborting\n$";
}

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

TEST(Wigner9jSpeedDeathTest, LimitNamesTheReferencesFirstArgument) {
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
    Rng rng{0x117317};
    while (rows.size() < 24) {
        Args x;
        x[1] = rng.in(0, 4);
        x[5] = rng.in(0, 4);
        x[0] = rng.in(6000, 26000);
        x[2] = rng.side(x[0], x[1], INT_MAX);
        x[8] = rng.side(x[2], x[5], INT_MAX);
        x[3] = rng.in(6000, 26000);
        x[4] = rng.side(x[3], x[5], INT_MAX);
        x[7] = rng.side(x[1], x[4], INT_MAX);
        x[6] = rng.side(x[0], x[3], INT_MAX);
        if (valid(x)) rows.push_back(x);
    }
    int stopped = 0;
    for (const Args &a : rows) {
        SCOPED_TRACE(show(a));
        const int first = reference_first_beyond(a);
        if (first == 0) {
            check(a);
            continue;
        }
        ++stopped;
        EXPECT_EXIT(call(a), testing::KilledBySignal(SIGABRT), limit_line(first));
    }
    EXPECT_GT(stopped, 8);
}

}  // namespace
