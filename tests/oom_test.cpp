// Exhausted memory reached through the public entry points: every allocation
// that an evaluation makes, in the order the evaluators make them, fails with
// its own out-of-memory line when the failure countdown reaches it; a thread
// that has warmed up, or has already made the same evaluation, allocates
// nothing more; and the term fractions grow through an evaluator by one
// reallocation to the new count and one vector per new entry.
//
// Each case is a death test whose child starts a new thread (no workspace, no
// factorial cache), arms the countdown, makes the call, and ends with a probe
// allocation that fails only if the call made exactly as many allocations as
// the countdown let through.
#include <ondrel.h>

#include <gtest/gtest.h>

#include "support/death.hpp"

#include <complex>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace support;

// The probe that closes each counted call.
constexpr size_t kCallProbeBytes = 91;
const std::string kProbe = oom("xmalloc", kCallProbeBytes);
const std::string kRecord = oom("xcalloc", sizeof(ondrel_scratch));
const std::string kVector = oom("xcalloc", 9052);
const std::string kTable = oom("xcalloc", 160168);
std::string entry(int n) { return oom("xmalloc", 4 * static_cast<size_t>(g_pi_table[n])); }
std::string terms(int n) { return oom("xrealloc", static_cast<size_t>(n) * sizeof(pfrac)); }

// In the child: on a new thread, prepare, let k allocations through, work, probe.
[[noreturn]] void run_counted(const std::function<void()> &prepare, int64_t k,
                              const std::function<void()> &work) {
    count_on_fresh_thread(prepare, k, work, kCallProbeBytes);
}

// Walks an expected sequence: allocation k of work fails with lines[k], and
// with every allocation let through, the probe is the first to fail.
void expect_sequence(const std::function<void()> &work, const std::vector<std::string> &lines) {
    for (size_t k = 0; k <= lines.size(); ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        const std::string &line = k < lines.size() ? lines[k] : kProbe;
        EXPECT_EXIT(run_counted([] {}, static_cast<int64_t>(k), work), kAborted, whole_line(line));
    }
}

// The workspace's seven creation allocations.
std::vector<std::string> workspace_creation() {
    return {kRecord, kVector, kVector, kVector, kVector, kVector, kVector};
}

TEST(OomTest, Wigner3jAllocatesInTheDocumentedOrder) {
    // (5 4 3; 1 -1 0): the workspace; the prefactor's factorials d1! = 6!,
    // d2! = 4!, d3! = 2!, (j1+m1)! = 6!, (j1-m1)! = 4!, (j2+m2)! = 3!,
    // (j2-m2)! = 5!, (j3+-m3)! = 3!, (J+1)! = 13!, of which the first creates the
    // cache table and each new one builds its entry; then three term fractions
    // for k = 1 .. 3, whose denominators need no factorial not yet cached.
    std::vector<std::string> lines = workspace_creation();
    lines.insert(lines.end(), {kTable, entry(6), entry(4), entry(2), entry(3), entry(5),
                               entry(13), terms(3), kVector, kVector, kVector});
    expect_sequence([] { wigner3j(10, 8, 6, 2, -2, 0); }, lines);
}

TEST(OomTest, GauntAllocatesInTheDocumentedOrder) {
    // G(2 1, 1 0, 1 -1): the workspace; d1! = d2! = 2! (the table, entry 2),
    // d3! = 0!, (J+1)! = 5!, then (l1+m1)! = 3!; the zero-projection sum takes
    // its closed form in aux; the second sum reserves two term fractions.
    std::vector<std::string> lines = workspace_creation();
    lines.insert(lines.end(), {kTable, entry(2), entry(5), entry(3), terms(2), kVector, kVector});
    expect_sequence([] { gaunt(4, 2, 2, 0, 2, -2); }, lines);
}

// A family evaluated in all four precisions.
struct FamilyCall {
    const char *name;
    std::function<void()> all_precisions;
};

template <typename F, typename D, typename L, typename M>
std::function<void()> four(F f, D d, L l, M m) {
    return [=] {
        volatile float vf = f();
        volatile double vd = d();
        volatile long double vl = l();
        (void)vf;
        (void)vd;
        (void)vl;
        mpfr_t r;
        mpfr_init2(r, 100);  // MPFR's own storage does not count down
        m(r);
        mpfr_clear(r);
    };
}

#define ONDREL_FOUR(name, ...)                                                      \
    four([] { return name##_f(__VA_ARGS__); }, [] { return name(__VA_ARGS__); },    \
         [] { return name##_l(__VA_ARGS__); },                                      \
         [](mpfr_ptr r) { name##_mpfr(r, __VA_ARGS__, MPFR_RNDN); })

// Nonzero coefficients of every family, each with factorial arguments of at
// most 40 and sums of few terms.
std::vector<FamilyCall> family_calls() {
    return {
        {"wigner3j", ONDREL_FOUR(wigner3j, 10, 8, 6, 2, -2, 0)},
        {"wigner3j closed form", ONDREL_FOUR(wigner3j, 8, 8, 8, 0, 0, 0)},
        {"wigner6j", ONDREL_FOUR(wigner6j, 4, 4, 4, 4, 4, 4)},
        {"wigner9j", ONDREL_FOUR(wigner9j, 2, 2, 4, 2, 2, 4, 4, 4, 8)},
        {"clebsch_gordan", ONDREL_FOUR(clebsch_gordan, 3, 1, 3, -1, 2, 0)},
        {"racah_w", ONDREL_FOUR(racah_w, 4, 2, 4, 2, 4, 2)},
        {"fano_x", ONDREL_FOUR(fano_x, 2, 2, 4, 2, 2, 4, 4, 4, 8)},
        {"gaunt", ONDREL_FOUR(gaunt, 4, 2, 2, 0, 2, -2)},
        {"gaunt_real", ONDREL_FOUR(gaunt_real, 4, 2, 4, -2, 4, -4)},
        {"real_ylm", [] {
             std::complex<float> uf[49];
             std::complex<double> ud[49];
             std::complex<long double> ul[49];
             ondrel_real_ylm_in_complex_ylm_f(3, uf);
             ondrel_real_ylm_in_complex_ylm(3, ud);
             ondrel_real_ylm_in_complex_ylm_l(3, ul);
             ondrel_real_ylm_in_complex_ylm_cr_f(3, uf);
             ondrel_real_ylm_in_complex_ylm_cr(3, ud);
             ondrel_real_ylm_in_complex_ylm_cr_l(3, ul);
         }},
    };
}

TEST(OomTest, WarmedUpThreadAllocatesNothing) {
    for (const FamilyCall &call : family_calls()) {
        SCOPED_TRACE(call.name);
        EXPECT_EXIT(run_counted([] { ondrel_warmup_to(40); }, 0, call.all_precisions), kAborted,
                    whole_line(kProbe));
    }
}

TEST(OomTest, RepeatedEvaluationAllocatesNothing) {
    for (const FamilyCall &call : family_calls()) {
        SCOPED_TRACE(call.name);
        EXPECT_EXIT(run_counted(call.all_precisions, 0, call.all_precisions), kAborted,
                    whole_line(kProbe));
    }
}

TEST(OomTest, EvaluatorGrowsTheTermsToTheCountItNeeds) {
    // After a 3j sum of three terms, (5 5 5; 1 -1 0) needs five: the array is
    // reallocated to five entries, then the two new ones get their vectors.
    auto prepare = [] {
        ondrel_factorial_cache_fill(40);
        wigner3j(10, 8, 6, 2, -2, 0);
    };
    const std::string lines[] = {terms(5), kVector, kVector, kProbe};
    for (int64_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EXIT(run_counted(prepare, k, [] { wigner3j(10, 10, 10, 2, -2, 0); }), kAborted,
                    whole_line(lines[k]));
    }
}

}  // namespace
