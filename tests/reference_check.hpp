// What the differential tests of the fast evaluators share: complete comparison
// of exact records and of the four converted values against the reference
// evaluators, the workspace invariants other evaluators rely on, and the
// allocation sequence of a cold thread derived from a reference's recorded steps.
#pragma once

#include <ondrel.h>

#include <flint/fmpz.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/exact.hpp"

namespace reference_check {

// A record owned by the test, as a caller would hold one.
using support::Record;

inline void expect_same_record(const ondrel_exact &want, const ondrel_exact &got) {
    EXPECT_TRUE(fmpz_equal(&want.sum, &got.sum));
    EXPECT_TRUE(fmpz_equal(&want.num, &got.num));
    EXPECT_TRUE(fmpz_equal(&want.den, &got.den));
    EXPECT_TRUE(fmpz_equal(&want.root_num, &got.root_num));
    EXPECT_TRUE(fmpz_equal(&want.root_den, &got.root_den));
    EXPECT_EQ(want.sum_sign, got.sum_sign);
    EXPECT_EQ(want.phase, got.phase);
    EXPECT_EQ(want.is_zero, got.is_zero);
}

// Every nonzero exponent of f lies below f->used.
inline bool covers(const pfrac &f) {
    for (int i = f.used; i < g_nprimes; ++i)
        if (f.exps[i] != 0) return false;
    return true;
}

// The workspace's promises to the other evaluators: each lcm_len covers its
// vector, each fraction's used covers its exponents (terms checked up to n).
inline void expect_workspace_invariants(int terms_checked) {
    const ondrel_scratch *s = ondrel_scratch_acquire();
    for (int k = 0; k < 4; ++k)
        for (int i = s->lcm_len[k]; i < g_nprimes; ++i)
            if (s->lcm[k][i] != 0) {
                ADD_FAILURE() << "lcm[" << k << "][" << i << "] beyond lcm_len " << s->lcm_len[k];
                break;
            }
    EXPECT_TRUE(covers(s->prefactor));
    EXPECT_TRUE(covers(s->aux));
    for (int k = 0; k < std::min(terms_checked, static_cast<int>(s->terms_cap)); ++k)
        EXPECT_TRUE(covers(s->terms[k])) << "term " << k;
}

// The value of a reference record, converted, against what an entry returned.
struct Converted {
    float f;
    double d;
    long double l;
};

inline void expect_same_values(const ondrel_exact &want, const Converted &got, mpfr_srcptr got_m) {
    EXPECT_EQ(std::bit_cast<uint32_t>(ondrel_exact_to_float(&want)), std::bit_cast<uint32_t>(got.f));
    EXPECT_EQ(std::bit_cast<uint64_t>(ondrel_exact_to_double(&want)), std::bit_cast<uint64_t>(got.d));
    const long double wl = ondrel_exact_to_long_double(&want);
    EXPECT_TRUE(wl == got.l && std::signbit(wl) == std::signbit(got.l)) << wl << " " << got.l;
    mpfr_t m;
    mpfr_init2(m, mpfr_get_prec(got_m));
    ondrel_exact_to_mpfr(m, &want, MPFR_RNDN);
    EXPECT_TRUE(mpfr_equal_p(m, got_m) && mpfr_signbit(m) == mpfr_signbit(got_m));
    mpfr_clear(m);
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
    // Uniform in [lo, hi].
    int in(int lo, int hi) {
        return lo + static_cast<int>(next() % (static_cast<uint64_t>(hi - lo) + 1));
    }
};

// ---------------------------------------------------------------------------
// Allocation sequences on a cold thread (see oom_test.cpp for the mechanism).

inline std::string oom(const char *allocator, size_t bytes) {
    return "libondrel: out of memory (" + std::string(allocator) + ", " + std::to_string(bytes) +
           " bytes)";
}

inline std::string whole_line(const std::string &line) {
    std::string re = "^";
    for (char c : line) {
        if (std::strchr("()[]{}.+*?|^$\\", c) != nullptr) re += '\\';
        re += c;
    }
    return re + "\n$";
}

constexpr size_t kProbeBytes = 91;

// The allocations of an entry point on a cold thread, from the reference's steps:
// the workspace's seven, then per factorial argument the cache table (first time)
// and its entry (first use of n), per reservation the grown array and its vectors.
// With a workspace of cap terms already there, only the cache's allocations.
inline std::vector<std::string> cold_allocations(const std::vector<int> &steps,
                                                 int workspace_cap = -1) {
    const std::string vector = oom("xcalloc", 9052);
    std::vector<std::string> lines;
    if (workspace_cap < 0) {
        lines.push_back(oom("xcalloc", sizeof(ondrel_scratch)));
        for (int k = 0; k < 6; ++k) lines.push_back(vector);
    }
    std::set<int> built;
    int cap = workspace_cap < 0 ? 0 : workspace_cap;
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
[[noreturn]] inline void run_counted(int64_t k, const std::function<void()> &work,
                                     const std::function<void()> &prepare) {
    std::thread([&] {
        prepare();
        xalloc_set_test_failure_countdown(k);
        work();
        xmalloc(kProbeBytes);
    }).join();
    std::exit(0);
}

inline void expect_allocation_sequence(
    const std::function<void()> &work, const std::vector<std::string> &lines,
    const std::function<void()> &prepare = [] {}) {
    for (size_t k = 0; k <= lines.size(); ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        const std::string &line = k < lines.size() ? lines[k] : oom("xmalloc", kProbeBytes);
        EXPECT_EXIT(run_counted(static_cast<int64_t>(k), work, prepare),
                    testing::KilledBySignal(SIGABRT), whole_line(line));
    }
}

// Term-stage steps that build an entry the earlier steps did not: the cases
// where the order of the term factorials is visible to a cold thread.
inline int late_new_entries(const std::vector<int> &steps) {
    std::set<int> built;
    bool in_terms = false;
    int late = 0;
    for (int step : steps) {
        if (step < 2) {
            in_terms = true;
            continue;
        }
        if (built.insert(step).second && in_terms) ++late;
    }
    return late;
}

inline std::string limit_line(int n) {
    return "libondrel: factorial argument " + std::to_string(n) +
           " exceeds MAX_FACTORIAL_ARG=20020 \\(angular momenta too large for prime table\\)\n"
           "libondrel: aborting\n$";
}

}  // namespace reference_check
