// Benchmarks of ondrel: time per call of every family and range in double and in MPFR
// at 256 bits, on a warm thread, on a cold one and after ondrel_warmup_to; GSL's 3j, 6j
// and 9j on the same symbols with a count of its wrong results; thread scaling; and the
// memory a thread holds.  A second mode (--count) evaluates one warm pass of a workload
// file between callgrind's instrumentation markers, so that callgrind counts exactly the
// instructions of that pass.  Nothing here checks a time: the figures are only printed.
#include <benchmark/benchmark.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_sf_coupling.h>
#include <gsl/gsl_version.h>
#include <ondrel.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
// Without callgrind's header the count mode still builds and runs: the two markers above expand to
// nothing, and its report line prints valgrind=0, as it also does for a native run with the header
// present.
#define RUNNING_ON_VALGRIND 0
#endif

#include <algorithm>
#include <chrono>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "heap_count.hpp"
#include "workload.hpp"

namespace {

using bench::Args;
using bench::Family;
using bench::Range;
using bench::Workload;

// ---------------------------------------------------------------------------------------
// The functions under test, one row per family in the order of bench::Family.

struct Evaluators {
    // Each column takes the whole argument array, so families of six and of nine arguments share
    // one signature and the loops that call them need no switch on the family. The MPFR columns
    // write into a variable that the caller has already initialised, and so chosen the precision
    // of.
    double (*d)(const Args &);
    void (*m)(mpfr_ptr, const Args &);
    int (*max_factorial)(const Args &);
    int (*gsl)(const Args &, gsl_sf_result *);  // null: GSL has no such function
    double (*cr)(const Args &);                 // the correctly rounded double
    int (*cr_m)(mpfr_ptr, const Args &);        // the correctly rounded MPFR value
};

constexpr mpfr_rnd_t kRnd = MPFR_RNDN;
// 256 bits hold about 77 decimal digits, far more than the 53 bits of the doubles judged against
// such a value or the long double it is converted to for the comparison.
constexpr mpfr_prec_t kMpfrBits = 256;

// The position of a row is its key: evaluators() indexes this array with the value of Family, so a
// new family needs its row at the same place as its enumerator. The lambdas capture nothing, which
// is what lets them convert to the plain function pointers of Evaluators. A row for six arguments
// reads a[0] to a[5] and leaves the rest of the array alone.
const Evaluators kEvaluators[] = {
    {[](const Args &a) { return wigner3j(a[0], a[1], a[2], a[3], a[4], a[5]); },
     [](mpfr_ptr r, const Args &a) { wigner3j_mpfr(r, a[0], a[1], a[2], a[3], a[4], a[5], kRnd); },
     [](const Args &a) { return wigner3j_max_factorial(a[0], a[1], a[2], a[3], a[4], a[5]); },
     [](const Args &a, gsl_sf_result *r) {
         // GSL takes doubled arguments too, the three j first and then the three m, so the array
         // passes through unchanged: j = 1/2 is a 1 for both libraries.
         return gsl_sf_coupling_3j_e(a[0], a[1], a[2], a[3], a[4], a[5], r);
     },
     [](const Args &a) { return wigner3j_cr(a[0], a[1], a[2], a[3], a[4], a[5]); },
     [](mpfr_ptr r, const Args &a) {
         return wigner3j_cr_mpfr(r, a[0], a[1], a[2], a[3], a[4], a[5], kRnd);
     }},
    {[](const Args &a) { return wigner6j(a[0], a[1], a[2], a[3], a[4], a[5]); },
     [](mpfr_ptr r, const Args &a) { wigner6j_mpfr(r, a[0], a[1], a[2], a[3], a[4], a[5], kRnd); },
     [](const Args &a) { return wigner6j_max_factorial(a[0], a[1], a[2], a[3], a[4], a[5]); },
     [](const Args &a, gsl_sf_result *r) {
         return gsl_sf_coupling_6j_e(a[0], a[1], a[2], a[3], a[4], a[5], r);
     },
     [](const Args &a) { return wigner6j_cr(a[0], a[1], a[2], a[3], a[4], a[5]); },
     [](mpfr_ptr r, const Args &a) {
         return wigner6j_cr_mpfr(r, a[0], a[1], a[2], a[3], a[4], a[5], kRnd);
     }},
    {[](const Args &a) { return wigner9j(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]); },
     [](mpfr_ptr r, const Args &a) {
         wigner9j_mpfr(r, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], kRnd);
     },
     [](const Args &a) {
         return wigner9j_max_factorial(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
     },
     [](const Args &a, gsl_sf_result *r) {
         // The nine doubled arguments go row by row, the same order in both libraries, so a[3] is
         // the first j of the second row.
         return gsl_sf_coupling_9j_e(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], r);
     },
     [](const Args &a) {
         return wigner9j_cr(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
     },
     [](mpfr_ptr r, const Args &a) {
         return wigner9j_cr_mpfr(r, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], kRnd);
     }},
    {[](const Args &a) { return clebsch_gordan(a[0], a[1], a[2], a[3], a[4], a[5]); },
     [](mpfr_ptr r, const Args &a) {
         clebsch_gordan_mpfr(r, a[0], a[1], a[2], a[3], a[4], a[5], kRnd);
     },
     [](const Args &a) { return clebsch_gordan_max_factorial(a[0], a[1], a[2], a[3], a[4], a[5]); },
     nullptr,
     [](const Args &a) { return clebsch_gordan_cr(a[0], a[1], a[2], a[3], a[4], a[5]); },
     [](mpfr_ptr r, const Args &a) {
         return clebsch_gordan_cr_mpfr(r, a[0], a[1], a[2], a[3], a[4], a[5], kRnd);
     }},
    {[](const Args &a) { return racah_w(a[0], a[1], a[2], a[3], a[4], a[5]); },
     [](mpfr_ptr r, const Args &a) { racah_w_mpfr(r, a[0], a[1], a[2], a[3], a[4], a[5], kRnd); },
     [](const Args &a) { return racah_w_max_factorial(a[0], a[1], a[2], a[3], a[4], a[5]); },
     nullptr,
     [](const Args &a) { return racah_w_cr(a[0], a[1], a[2], a[3], a[4], a[5]); },
     [](mpfr_ptr r, const Args &a) {
         return racah_w_cr_mpfr(r, a[0], a[1], a[2], a[3], a[4], a[5], kRnd);
     }},
    {[](const Args &a) { return fano_x(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]); },
     [](mpfr_ptr r, const Args &a) {
         fano_x_mpfr(r, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], kRnd);
     },
     [](const Args &a) {
         return fano_x_max_factorial(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
     },
     nullptr,
     [](const Args &a) { return fano_x_cr(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]); },
     [](mpfr_ptr r, const Args &a) {
         return fano_x_cr_mpfr(r, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], kRnd);
     }},
    {[](const Args &a) { return gaunt(a[0], a[1], a[2], a[3], a[4], a[5]); },
     [](mpfr_ptr r, const Args &a) { gaunt_mpfr(r, a[0], a[1], a[2], a[3], a[4], a[5], kRnd); },
     [](const Args &a) { return gaunt_max_factorial(a[0], a[1], a[2], a[3], a[4], a[5]); },
     nullptr,
     [](const Args &a) { return gaunt_cr(a[0], a[1], a[2], a[3], a[4], a[5]); },
     [](mpfr_ptr r, const Args &a) {
         return gaunt_cr_mpfr(r, a[0], a[1], a[2], a[3], a[4], a[5], kRnd);
     }},
    {[](const Args &a) { return gaunt_real(a[0], a[1], a[2], a[3], a[4], a[5]); },
     [](mpfr_ptr r, const Args &a) { gaunt_real_mpfr(r, a[0], a[1], a[2], a[3], a[4], a[5], kRnd); },
     [](const Args &a) { return gaunt_real_max_factorial(a[0], a[1], a[2], a[3], a[4], a[5]); },
     nullptr,
     [](const Args &a) { return gaunt_real_cr(a[0], a[1], a[2], a[3], a[4], a[5]); },
     [](mpfr_ptr r, const Args &a) {
         return gaunt_real_cr_mpfr(r, a[0], a[1], a[2], a[3], a[4], a[5], kRnd);
     }},
};

// No range check is made: f has to be one of the families that have a row in kEvaluators.
const Evaluators &evaluators(Family f) { return kEvaluators[static_cast<int>(f)]; }

// Selects the column that evaluate() calls, d or m; the correctly rounded columns are reached only
// from the count modes.
enum class Precision { d, mpfr };
// The state of the thread before a timed call. bm_warm handles the first of these by itself;
// bm_first_call serves the other two, which differ only in a call of ondrel_warmup_to before the
// clock starts.
enum class Start { warm, cold, warmed_up };

const char *precision_name(Precision p) { return p == Precision::d ? "double" : "mpfr256"; }
const char *start_name(Start s) {
    return s == Start::warm ? "warm" : s == Start::cold ? "cold" : "warmup";
}

// A workload under benchmark, with the largest factorial argument its symbols use and
// whether its symbols are so costly that one pass is all a timing can afford.
struct Case {
    Workload w;
    int top = 0;
    int max_tj = 0;
    bool one_pass = false;
};

// Takes absolute values because projections are among the arguments and may be negative. The
// arguments are doubled, so a result of 100 stands for 50. An empty workload gives 0.
int max_tj_of(const Workload &w) {
    int m = 0;
    for (const Args &a : w.symbols)
        for (int i = 0; i < bench::family_arity(w.family); ++i) m = std::max(m, std::abs(a[i]));
    return m;
}

// Derives once, before any benchmark runs, what the later choices need: top feeds
// ondrel_warmup_to, and one_pass decides between a fixed number of iterations and a minimum time.
Case make_case(Workload w) {
    Case c;
    c.w = std::move(w);
    // Reads c.w and not w, which has been moved from by now. Starting from 0 keeps top at 0 for an
    // empty workload.
    for (const Args &a : c.w.symbols) c.top = std::max(c.top, evaluators(c.w.family).max_factorial(a));
    c.max_tj = max_tj_of(c.w);
    // Beyond j ~ 1000 (and for 9j beyond ~ 50) a call costs milliseconds.
    const bool nine = c.w.family == Family::w9j || c.w.family == Family::fano_x;
    // The limits are on doubled values and are strict: a 9j workload whose largest argument is
    // 100, that is j = 50, is still repeated for the minimum time, while one with 101 gets a
    // single pass.
    c.one_pass = c.max_tj > (nine ? 100 : 2000);
    return c;
}

// The main thread's state: which workloads it has already evaluated since its last
// ondrel_thread_cleanup, so that repeated runs of a warm benchmark skip the warm pass.
std::set<const Case *> g_warm_for;

// The main thread has to drop its library state through this function and not by calling
// ondrel_thread_cleanup alone. Otherwise g_warm_for would still list workloads as warm, warm_pass
// would skip them, and a warm benchmark would begin with cold calls inside its timing.
void thread_cleanup_main() {
    ondrel_thread_cleanup();
    g_warm_for.clear();
}

class MpfrVar {
public:
    // mpfr_init2 allocates the significand, so the benchmarks create their variable before the
    // timed loop; the destructor releases it on every way out of the function.
    MpfrVar() { mpfr_init2(v_, kMpfrBits); }
    ~MpfrVar() { mpfr_clear(v_); }
    mpfr_ptr get() { return v_; }

private:
    mpfr_t v_;
};

// The one call that both timed benchmarks share. rop is used only for Precision::mpfr, but callers
// pass it in either case, so that the double and MPFR runs go through the same code.
void evaluate(const Evaluators &e, Precision p, mpfr_ptr rop, const Args &a) {
    if (p == Precision::d) {
        double v = e.d(a);
        // Without this the compiler could see that v is unused and drop work whose cost is being
        // measured. In the other branch the result sits in memory behind rop, hence the memory
        // clobber there.
        benchmark::DoNotOptimize(v);
    } else {
        e.m(rop, a);
        benchmark::ClobberMemory();
    }
}

// Evaluates the whole workload once, outside any timing. Google Benchmark may enter the same
// function several times while it looks for a suitable iteration count, and g_warm_for makes the
// entries after the first return at once, until thread_cleanup_main empties the set.
void warm_pass(const Case &c, mpfr_ptr rop) {
    if (g_warm_for.count(&c)) return;
    const Evaluators &e = evaluators(c.w.family);
    // Both precisions share the exact evaluation; one pass warms the thread for both.
    for (const Args &a : c.w.symbols) evaluate(e, Precision::d, rop, a);
    g_warm_for.insert(&c);
}

// Times repeated calls on a thread that has already seen every symbol of the workload. The order
// matters: rop is created and the warm pass made before the allocation count is read, so that
// neither adds to the allocs figure.
void bm_warm(benchmark::State &st, const Case *c, Precision p) {
    MpfrVar rop;
    warm_pass(*c, rop.get());
    const Evaluators &e = evaluators(c->w.family);
    const auto &syms = c->w.symbols;
    size_t i = 0;
    const uint64_t allocs_before = bench::heap_count().allocs;
    for (auto _ : st) {
        evaluate(e, p, rop.get(), syms[i]);
        // Cycles through the symbols with a compare and a reset rather than a division, which
        // keeps the loop's own cost small beside a short call. The workload must not be empty, as
        // syms[0] is read before this test.
        if (++i == syms.size()) i = 0;
    }
    // The counter belongs to the calling thread, so the difference covers what this loop allocated
    // and nothing from other threads. Divided by the iterations it becomes a mean: 50 allocations
    // in 200 calls print as 0.25 in the console.
    const uint64_t allocs = bench::heap_count().allocs - allocs_before;
    st.SetItemsProcessed(st.iterations());
    if (bench::heap_counting_available())
        st.counters["allocs"] = static_cast<double>(allocs) / static_cast<double>(st.iterations());
}

// Times only the first call after ondrel_thread_cleanup (and, for warmed_up, after
// ondrel_warmup_to up to the workload's largest factorial argument).
void bm_first_call(benchmark::State &st, const Case *c, Precision p, Start s) {
    // Initialised before the loop, so that the allocation of the result variable is not part of
    // the first call that gets timed.
    MpfrVar rop;
    const Evaluators &e = evaluators(c->w.family);
    const auto &syms = c->w.symbols;
    size_t i = 0;
    for (auto _ : st) {
        // Done in each iteration, since a single evaluation is enough to end the cold state. It
        // stands before t0, so neither the cleanup nor the warm-up is timed.
        thread_cleanup_main();
        if (s == Start::warmed_up) ondrel_warmup_to(c->top);
        const auto t0 = std::chrono::steady_clock::now();
        evaluate(e, p, rop.get(), syms[i]);
        const auto t1 = std::chrono::steady_clock::now();
        // The benchmark is registered with UseManualTime, so this is the only time Google
        // Benchmark sees for the iteration; the cleanup around it is left out of the reported
        // figure.
        st.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        if (++i == syms.size()) i = 0;
    }
    // Leaves the main thread cold and g_warm_for empty, so that a warm benchmark that runs next
    // makes its own warm pass and does not rely on the few symbols evaluated here.
    thread_cleanup_main();
}

// ---------------------------------------------------------------------------------------
// GSL on the same symbols, judged against ondrel's MPFR result.

struct Accuracy {
    // Counts every symbol, including those that GSL overflows on, so gsl_wrong and gsl_overflow
    // are both parts of n and a symbol adds to at most one of the two.
    size_t n = 0;
    size_t tiny = 0;          // exact value below the normal double range
    size_t gsl_wrong = 0;     // error above 1e-12 (see error_against)
    size_t gsl_overflow = 0;  // GSL_EOVRFLW or a non-finite value
    // Leaves out the overflows, which are counted apart; a single non-finite value would otherwise
    // make this maximum infinite and hide the errors of all the other symbols.
    long double gsl_max_err = 0;
    size_t ours_wrong = 0;    // ondrel's double against its own MPFR result
    long double ours_max_err = 0;
};

// Keyed by address, which works because main keeps each Case in a unique_ptr until the tables are
// printed. Entries are made by accuracy_of, so print_gsl_table finds one only for workloads whose
// GSL benchmark has run.
std::map<const Case *, Accuracy> g_accuracy;

// Relative error of v against ref; absolute for an exact zero, and relative to the
// smallest normal double for values below it, which a double holds only in part or as 0.
long double error_against(long double ref, double v) {
    // An infinite error fails the 1e-12 test and survives std::max, whereas a NaN passed on as the
    // error could be lost in that comparison.
    if (!std::isfinite(v)) return INFINITY;
    const long double diff = std::fabs(static_cast<long double>(v) - ref);
    if (ref == 0) return diff;
    // The floor of DBL_MIN, about 2.2e-308, stops tiny references from inflating the quotient. For
    // a reference of 1e-320 and a result of 0 the error is 1e-320 / 2.2e-308, about 4.5e-13, and
    // passes the limit of 1e-12; for 1e-310 it is about 4.5e-3 and counts as wrong.
    return diff / std::max(std::fabs(ref), static_cast<long double>(DBL_MIN));
}

// Judges both libraries on each symbol once and keeps the answer, since bm_gsl can be entered
// several times for one workload. The family must have a GSL function, because e.gsl is called
// without a test for null; main registers bm_gsl only for such families.
const Accuracy &accuracy_of(const Case *c) {
    auto it = g_accuracy.find(c);
    if (it != g_accuracy.end()) return it->second;
    Accuracy acc;
    const Evaluators &e = evaluators(c->w.family);
    MpfrVar ref;
    // GSL's default handler aborts the program on an error. With it off, an overflow comes back as
    // a status that the loop below can count.
    gsl_set_error_handler_off();
    for (const Args &a : c->w.symbols) {
        e.m(ref.get(), a);
        const long double r = mpfr_get_ld(ref.get(), MPFR_RNDN);
        ++acc.n;
        // An exact zero is not tiny: a double holds it in full, and error_against treats it
        // separately.
        if (r != 0 && std::fabs(r) < DBL_MIN) ++acc.tiny;
        const long double ours = error_against(r, e.d(a));
        acc.ours_max_err = std::max(acc.ours_max_err, ours);
        // Written as a negated comparison so that a NaN, which compares false with everything,
        // would be counted as wrong and not as right.
        if (!(ours <= 1e-12L)) ++acc.ours_wrong;
        gsl_sf_result g;
        const int status = e.gsl(a, &g);
        // Other statuses (underflow, loss of accuracy) come with a value that is judged.
        if (status == GSL_EOVRFLW || !std::isfinite(g.val)) {
            ++acc.gsl_overflow;
            // Skips the error measurement, so a symbol counted as an overflow is not counted again
            // under gsl_wrong.
            continue;
        }
        const long double err = error_against(r, g.val);
        acc.gsl_max_err = std::max(acc.gsl_max_err, err);
        if (!(err <= 1e-12L)) ++acc.gsl_wrong;
    }
    return g_accuracy.emplace(c, acc).first->second;
}

void bm_gsl(benchmark::State &st, const Case *c) {
    // Called ahead of the loop so that the judging, with its MPFR evaluations, falls outside the
    // timing. The reference stays valid because a std::map does not move its elements when others
    // are added.
    const Accuracy &acc = accuracy_of(c);
    const Evaluators &e = evaluators(c->w.family);
    const auto &syms = c->w.symbols;
    gsl_set_error_handler_off();
    size_t i = 0;
    for (auto _ : st) {
        gsl_sf_result r;
        int status = e.gsl(syms[i], &r);
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(r);
        if (++i == syms.size()) i = 0;
    }
    st.SetItemsProcessed(st.iterations());
    // Plain counts over the workload's symbols, not rates: they do not depend on how many
    // iterations the timing took.
    st.counters["wrong"] = static_cast<double>(acc.gsl_wrong);
    st.counters["overflow"] = static_cast<double>(acc.gsl_overflow);
}

// ---------------------------------------------------------------------------------------
// Warm-up cost, thread scaling and memory.

void bm_warmup_cost(benchmark::State &st, int n) {
    for (auto _ : st) {
        thread_cleanup_main();
        const auto t0 = std::chrono::steady_clock::now();
        ondrel_warmup_to(n);
        const auto t1 = std::chrono::steady_clock::now();
        st.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    thread_cleanup_main();
}

struct MixedCall {
    Family family;
    Args args;
};

// Each benchmark thread runs this function by itself. The mix is shared but only read, and
// evaluation works on per-thread state, so the threads need no lock. An empty mix is not allowed,
// as its size is used as a divisor below.
void bm_threads(benchmark::State &st, const std::vector<MixedCall> *mix) {
    const size_t n = mix->size();
    // Warm this thread's own workspace and factorial cache before the clock starts.
    for (const MixedCall &m : *mix) {
        double v = evaluators(m.family).d(m.args);
        benchmark::DoNotOptimize(v);
    }
    // Starts the threads at different places, so that they do not walk the same symbols in step.
    // With 400 symbols thread 0 starts at 0, thread 1 at 7919 % 400 = 319 and thread 2 at 238.
    size_t i = (static_cast<size_t>(st.thread_index()) * 7919) % n;
    for (auto _ : st) {
        const MixedCall &m = (*mix)[i];
        double v = evaluators(m.family).d(m.args);
        benchmark::DoNotOptimize(v);
        if (++i == n) i = 0;
    }
    // Google Benchmark adds up the items of all threads, so the items_per_second that
    // print_threads_table reads is the rate of the whole run, not of one thread.
    st.SetItemsProcessed(st.iterations());
    // Threads of a run end afterwards; without this each would leave its memory behind.
    if (st.thread_index() == 0)
        thread_cleanup_main();
    else
        ondrel_thread_cleanup();
}

// One row of the memory table. The parts add up: total = cache + workspace + retained, because
// they are differences of successive readings on one thread.
struct MemoryRow {
    std::string what;
    int64_t total = 0;      // held after the work
    int64_t cache = 0;      // released by ondrel_factorial_cache_release
    int64_t workspace = 0;  // released by ondrel_scratch_release
    int32_t terms = 0;      // term fractions in the workspace
    int64_t retained = 0;   // still held after both: the big-integer library's own caches
    int64_t after_flint = 0;  // still held after flint_cleanup() as well
    double seconds = 0;     // wall time of the work itself
};

// Runs the work on a new thread and then releases its memory in stages, reading the live count
// after each. If the readings were 0, 900, 300, 100 and 20, the row would hold total 900, cache
// 600, workspace 200, retained 100 and after_flint 20.
template <typename Work> MemoryRow measure_memory(const std::string &what, Work &&work) {
    MemoryRow row;
    row.what = what;
    // The count is per thread, so this must be called inside the thread below; on the parent it
    // would read the parent's memory.
    auto in_use = [] { return bench::heap_count().live; };
    std::thread t([&] {
        const int64_t m0 = in_use();
        const auto t0 = std::chrono::steady_clock::now();
        work();
        row.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Taken before the workspace is released, and before m1, so that anything this call might
        // allocate is part of the total.
        row.terms = ondrel_scratch_acquire()->terms_cap;
        const int64_t m1 = in_use();
        // Each release is followed by its own reading. Merging two of them, or swapping them
        // without swapping the differences below, would credit one store's bytes to another.
        ondrel_factorial_cache_release();
        const int64_t m2 = in_use();
        ondrel_scratch_release();
        const int64_t m3 = in_use();
        // FLINT keeps a per-thread cache of big-integer storage that only it can release.
        flint_cleanup();
        const int64_t m4 = in_use();
        row.after_flint = m4 - m0;
        row.total = m1 - m0;
        row.cache = m1 - m2;
        row.workspace = m2 - m3;
        row.retained = m3 - m0;
    });
    // The thread writes to row by reference, so row may be returned only after the join.
    t.join();
    return row;
}

// ---------------------------------------------------------------------------------------
// Collecting the runs and printing the summary tables.

struct Result {
    // NAN marks a figure that was not reported, and grouped() prints it as a dash. The value comes
    // in the benchmark's own time unit, which is nanoseconds for the runs the tables look up; the
    // warmup_to runs use microseconds but no table reads them.
    double ns = NAN;
    double items_per_second = NAN;
    double allocs = NAN;
};

// Passes the runs on to the console as usual and also keeps their figures by name, so that main
// can print its tables after the last benchmark. With quiet the console part is dropped and the
// collecting goes on.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    explicit SummaryReporter(bool quiet)
        : benchmark::ConsoleReporter(OO_Tabular), quiet_(quiet) {}
    bool ReportContext(const Context &context) override {
        // The return value tells Google Benchmark whether to go on, so quiet has to answer true;
        // false would stop the run before any benchmark.
        return quiet_ ? true : benchmark::ConsoleReporter::ReportContext(context);
    }
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            // Aggregates such as the mean or median of repetitions carry the same function name
            // and would overwrite the measured figures, so only plain iteration runs without an
            // error are kept.
            if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
            Result res;
            res.ns = r.GetAdjustedRealTime();
            auto it = r.counters.find("items_per_second");
            if (it != r.counters.end()) res.items_per_second = it->second.value;
            it = r.counters.find("allocs");
            if (it != r.counters.end()) res.allocs = it->second.value;
            // The thread count is part of the key because all runs of threads/mixed-medium share
            // one function name. If a benchmark is repeated, its last run replaces the earlier
            // ones.
            results[r.run_name.function_name + "#" + std::to_string(r.threads)] = res;
        }
        if (!quiet_) benchmark::ConsoleReporter::ReportRuns(runs);
    }
    // Gives null for a benchmark that did not run, for example one left out by --benchmark_filter,
    // so callers must test the result. The name must be exactly the one registered, without the
    // suffixes that the console adds.
    const Result *find(const std::string &name, int threads = 1) const {
        auto it = results.find(name + "#" + std::to_string(threads));
        return it == results.end() ? nullptr : &it->second;
    }

private:
    bool quiet_;
    std::map<std::string, Result> results;
};

// 1234567 -> "1,234,567"; below 100 one decimal is kept.
std::string grouped(double v) {
    if (std::isnan(v)) return "-";
    char buf[64];
    if (std::fabs(v) < 100) {
        std::snprintf(buf, sizeof buf, "%.1f", v);
        return buf;
    }
    std::snprintf(buf, sizeof buf, "%.0f", v);
    // The sign is taken off first so that the grouping counts digits only; otherwise -123456 would
    // come out with a comma right after the minus.
    const std::string digits = buf[0] == '-' ? buf + 1 : buf;
    std::string out = buf[0] == '-' ? "-" : "";
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits still to come are a multiple of three. In 1234567 that
        // is at i = 1, with 6 left, and at i = 4, with 3 left.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// The unit is chosen by magnitude and the sign kept, since a difference of two readings can be
// negative: 1536 gives 1.5 KiB, -2048 gives -2.0 KiB and 1023 stays in bytes.
std::string bytes(int64_t b) {
    char buf[64];
    const double a = static_cast<double>(b);
    if (std::llabs(b) >= (int64_t{1} << 20))
        std::snprintf(buf, sizeof buf, "%.1f MiB", a / (1 << 20));
    else if (std::llabs(b) >= 1024)
        std::snprintf(buf, sizeof buf, "%.1f KiB", a / 1024);
    else
        std::snprintf(buf, sizeof buf, "%" PRId64 " B", b);
    return buf;
}

std::string sci(long double v) {
    char buf[32];
    // An exact zero prints as a bare 0, which sets it apart in the table from a very small error.
    if (v == 0) return "0";
    if (std::isinf(v)) return "inf";
    std::snprintf(buf, sizeof buf, "%.1Le", v);
    return buf;
}

// Used both to register a benchmark and to look up its result, so the two cannot drift apart.
// Labels have to differ between workloads, or one's figures would replace the other's.
std::string bench_name(const Case &c, Precision p, Start s) {
    return c.w.label + "/" + precision_name(p) + "/" + start_name(s);
}

void print_time_table(const SummaryReporter &rep, const std::vector<std::unique_ptr<Case>> &cases) {
    std::printf("\n## ns per call (warm: thread already evaluated the workload; cold: first call "
                "after ondrel_thread_cleanup; warmup: first call after ondrel_thread_cleanup and "
                "ondrel_warmup_to(largest factorial of the workload))\n\n");
    std::printf("| workload | symbols | max 2j | double warm | double cold | double warmup | "
                "mpfr256 warm | mpfr256 cold | mpfr256 warmup | mallocs per warm double call |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const auto &c : cases) {
        std::printf("| %s | %zu | %d", c->w.label.c_str(), c->w.symbols.size(), c->max_tj);
        for (Precision p : {Precision::d, Precision::mpfr})
            for (Start s : {Start::warm, Start::cold, Start::warmed_up}) {
                // Null if a filter kept this benchmark from running; the cell then shows a dash
                // and the row keeps its number of columns.
                const Result *r = rep.find(bench_name(*c, p, s));
                std::printf(" | %s", r ? grouped(r->ns).c_str() : "-");
            }
        const Result *w = rep.find(bench_name(*c, Precision::d, Start::warm));
        std::printf(" | %s |\n", w && !std::isnan(w->allocs) ? grouped(w->allocs).c_str() : "-");
    }
}

void print_gsl_table(const SummaryReporter &rep, const std::vector<std::unique_ptr<Case>> &cases) {
    bool header = false;
    for (const auto &c : cases) {
        if (!evaluators(c->w.family).gsl) continue;
        const Result *g = rep.find("gsl/" + c->w.label);
        auto acc = g_accuracy.find(c.get());
        // Both halves are needed for a row: the time from the reporter and the judgement from
        // accuracy_of. The header is printed with the first row that has both, so a run without
        // GSL figures prints no empty table.
        if (!g || acc == g_accuracy.end()) continue;
        if (!header) {
            std::printf("\n## GSL %s on the same symbols (reference: ondrel in MPFR at 256 bits; "
                        "wrong = relative error above 1e-12, absolute for an exact zero and "
                        "relative to DBL_MIN below it; overflow = GSL_EOVRFLW or a non-finite "
                        "value; below DBL_MIN = symbols whose exact value a double cannot hold "
                        "in full)\n\n",
                        GSL_VERSION);
            std::printf("| workload | symbols | below DBL_MIN | GSL ns/call | ondrel double "
                        "ns/call | GSL wrong | GSL overflow | GSL max error | ondrel double wrong "
                        "| ondrel double max error |\n");
            std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
            header = true;
        }
        const Result *ours = rep.find(bench_name(*c, Precision::d, Start::warm));
        const Accuracy &a = acc->second;
        std::printf("| %s | %zu | %zu | %s | %s | %zu | %zu | %s | %zu | %s |\n",
                    c->w.label.c_str(), a.n, a.tiny, grouped(g->ns).c_str(), ours ? grouped(ours->ns).c_str() : "-", a.gsl_wrong,
                    a.gsl_overflow, sci(a.gsl_max_err).c_str(), a.ours_wrong,
                    sci(a.ours_max_err).c_str());
    }
}

void print_threads_table(const SummaryReporter &rep, const std::vector<int> &threads,
                         size_t mix_size) {
    // The single-thread run is the base of every speed-up, so without it there is no table. main
    // includes a count of 1 in each list it registers.
    const Result *one = rep.find("threads/mixed-medium", 1);
    if (!one) return;
    std::printf("\n## Thread scaling: %zu mixed medium symbols (every family), each thread with "
                "its own workspace, double, warm\n\n",
                mix_size);
    std::printf("| threads | calls/s | speed-up | per thread |\n|---:|---:|---:|---:|\n");
    for (int t : threads) {
        const Result *r = rep.find("threads/mixed-medium", t);
        if (!r) continue;
        // A ratio of total rates. If four threads together make 3.2 times the calls of one, the
        // speed-up is 3.20 and the last column is 100 * 3.2 / 4 = 80%.
        const double speedup = r->items_per_second / one->items_per_second;
        std::printf("| %d | %s | %.2f | %.0f%% |\n", t, grouped(r->items_per_second).c_str(),
                    speedup, 100.0 * speedup / t);
    }
}

void print_memory_table(const std::vector<MemoryRow> &rows) {
    if (rows.empty()) return;
    if (!bench::heap_counting_available()) {
        std::printf("\n(memory not measured: a sanitizer owns malloc in this build)\n");
        return;
    }
    std::printf("\n## Memory one thread holds after the work (usable heap bytes it allocated and "
                "has not freed; each row on a fresh thread)\n\n");
    std::printf("| work | held | factorial cache | workspace | term fractions | kept after "
                "ondrel_thread_cleanup | kept after flint_cleanup too | time |\n"
                "|---|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const MemoryRow &r : rows)
        std::printf("| %s | %s | %s | %s | %d | %s | %s | %s ms |\n", r.what.c_str(),
                    bytes(r.total).c_str(), bytes(r.cache).c_str(), bytes(r.workspace).c_str(),
                    r.terms, bytes(r.retained).c_str(), bytes(r.after_flint).c_str(),
                    grouped(r.seconds * 1e3).c_str());
}

// ---------------------------------------------------------------------------------------
// Command line.

struct Options {
    std::vector<std::string> files;
    // Tells whether family was given on the command line; only then does load() hand it to the
    // reader, so the default value of family is not mistaken for a request.
    bool have_family = false;
    Family family = Family::w3j;
    int lines = 0;
    std::string count_file;
    int share = 0;  // --share N: ondrel_factorial_cache_share(N) before the count mode's passes
    bool have_share = false;
    bool new_threads = false;   // --new-threads: each symbol on a thread of its own
    bool flint_thread = false;  // --flint-thread: FLINT's own first big integer on a thread
    std::string entry = "double";  // what --count evaluates: double cr mpfr cr_mpfr
    std::string dump;
    // 0 leaves the number to default_symbols. The value applies to the generated workloads of a
    // normal run as well as to --dump.
    int dump_symbols = 0;
    uint64_t seed = 20240229;
    bool tiny = false;
    std::vector<Family> families{bench::kFamilies.begin(), bench::kFamilies.end()};
    std::vector<Range> ranges{bench::kRanges.begin(), bench::kRanges.end()};
    bool memory = true, threads = true, gsl = true, quiet = false;
    double min_time = 0.2;
    // 0 means all cores, except that --tiny turns it into 2.
    int max_threads = 0;
};

// Does not return, and the callers rely on that: parse() and dump_mode() go on to use values that
// would be unset after a failed parse. A bad command line ends with status 2, an unreadable
// workload in load() with 1.
[[noreturn]] void usage(const char *msg) {
    std::fprintf(stderr,
                 "ondrel_bench: %s\n"
                 "usage: ondrel_bench [options] [--benchmark_* flags]\n"
                 "  --workload FILE      benchmark the symbols of FILE instead of generated ones "
                 "(repeatable)\n"
                 "  --family F           family of the files: 3j 6j 9j cg racahw fanox gaunt rgaunt\n"
                 "  --lines N            use the first N symbols of each file\n"
                 "  --count FILE         one warm pass over FILE between callgrind markers\n"
                 "  --new-threads        with --count: each symbol once on a new thread instead\n"
                 "  --flint-thread       with --count: FLINT alone, its first two-limb integer on a new\n"
                 "                       thread per line (the library is not called)\n"
                 "  --share N            with --count: ondrel_factorial_cache_share(N) first\n"
                 "  --entry E            what --count evaluates: double (X), cr (X_cr), mpfr\n"
                 "                       (X_mpfr at 256 bits) or cr_mpfr (X_cr_mpfr at 256 bits)\n"
                 "  --dump F/R           print a generated workload (e.g. 6j/medium) and exit\n"
                 "  --symbols N          symbols per generated workload\n"
                 "  --seed S             seed of the generated workloads\n"
                 "  --families a,b --ranges small,medium   restrict the generated workloads\n"
                 "  --min-time SEC       minimum time per benchmark (default 0.2)\n"
                 "  --max-threads N      largest thread count (default: all cores)\n"
                 "  --tiny               a few symbols of the small and medium ranges, quickly\n"
                 "  --no-gsl --no-threads --no-memory --quiet\n",
                 msg);
    std::exit(2);
}

std::vector<std::string> split(const std::string &s) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t comma = s.find(',', start);
        // For the last piece comma is npos, and substr clips the huge length to the end of the
        // string. Empty pieces are kept: "a,,b" gives three strings, and an empty input gives one
        // empty string.
        out.push_back(s.substr(start, comma - start));
        if (comma == std::string::npos) return out;
        start = comma + 1;
    }
}

// Takes the options of this program out of argv, leaving Google Benchmark's.
Options parse(int *argc, char **argv) {
    // Options are handled from left to right, so a repeated one overrides the earlier, except
    // --workload, which adds a file each time.
    Options o;
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        const std::string a = argv[i];
        // Consumes the following argument by advancing the loop's i, so it must be called exactly
        // once per option that takes a value, as split(value()) does in the range-for headers
        // below.
        auto value = [&]() -> std::string {
            if (i + 1 >= *argc) usage(("missing value after " + a).c_str());
            return argv[++i];
        };
        if (a == "--workload") o.files.push_back(value());
        else if (a == "--family") {
            if (!bench::parse_family(value(), &o.family)) usage("unknown family");
            o.have_family = true;
        } else if (a == "--lines") o.lines = std::atoi(value().c_str());
        else if (a == "--count") o.count_file = value();
        else if (a == "--share") {
            o.share = std::atoi(value().c_str());
            o.have_share = true;
        }
        else if (a == "--entry") o.entry = value();
        else if (a == "--new-threads") o.new_threads = true;
        else if (a == "--flint-thread") o.flint_thread = true;
        else if (a == "--dump") o.dump = value();
        else if (a == "--symbols") o.dump_symbols = std::atoi(value().c_str());
        else if (a == "--seed") o.seed = std::strtoull(value().c_str(), nullptr, 10);
        else if (a == "--families") {
            // Replaces the default list of every family; without the clear the named ones would be
            // added to it.
            o.families.clear();
            for (const std::string &f : split(value())) {
                Family fam;
                if (!bench::parse_family(f, &fam)) usage(("unknown family " + f).c_str());
                o.families.push_back(fam);
            }
        } else if (a == "--ranges") {
            o.ranges.clear();
            for (const std::string &r : split(value())) {
                Range rr;
                if (!bench::parse_range(r, &rr)) usage(("unknown range " + r).c_str());
                o.ranges.push_back(rr);
            }
        } else if (a == "--min-time") o.min_time = std::atof(value().c_str());
        else if (a == "--max-threads") o.max_threads = std::atoi(value().c_str());
        else if (a == "--tiny") o.tiny = true;
        else if (a == "--no-gsl") o.gsl = false;
        else if (a == "--no-threads") o.threads = false;
        else if (a == "--no-memory") o.memory = false;
        else if (a == "--quiet") o.quiet = true;
        else if (a == "--help" || a == "-h") usage("help");
        else argv[kept++] = argv[i];
    }
    *argc = kept;
    // Applied after the loop, so --tiny acts the same wherever it stands among the options. It can
    // only narrow: ranges other than small and medium are dropped even if named, and a longer
    // --min-time is cut to 0.002, while an explicit --max-threads is kept.
    if (o.tiny) {
        o.ranges.erase(std::remove_if(o.ranges.begin(), o.ranges.end(),
                                      [](Range r) { return r != Range::small && r != Range::medium; }),
                       o.ranges.end());
        o.min_time = std::min(o.min_time, 0.002);
        if (o.max_threads == 0) o.max_threads = 2;
    }
    return o;
}

Workload load(const Options &o, const std::string &path, int lines) {
    Workload w;
    std::string error;
    // A null family pointer tells the reader that none was given on the command line. On failure
    // its message is printed and the program ends, so callers can use the result without a check.
    if (!bench::read_workload(path, o.have_family ? &o.family : nullptr, lines, &w, &error)) {
        std::fprintf(stderr, "ondrel_bench: %s\n", error.c_str());
        std::exit(1);
    }
    return w;
}

// Symbols per generated workload: enough to cycle over, few where one call costs long.
int default_symbols(Family f, Range r, bool tiny) {
    if (tiny) return r == Range::small ? 20 : 5;
    const bool nine = f == Family::w9j || f == Family::fano_x;
    // Nine-argument symbols get fewer because one call costs much more. The counts also set the
    // length of the first-call runs in main, which are at most one pass over the symbols.
    switch (r) {
    case Range::small: return 500;
    case Range::medium: return nine ? 50 : 200;
    case Range::large: return nine ? 5 : 100;
    case Range::huge: return 20;
    }
    return 10;
}

// --new-threads and --flint-thread: for each symbol a new std::thread, instrumented
// from the first instruction of its function to the end of the evaluation (the
// workspace, the cache entries and FLINT's per-thread set-up of that first call,
// not the thread's creation by the parent); the thread then cleans up uncounted.
// With --flint-thread the thread only sets a FLINT integer to a two-limb value, the
// first beyond a word: what FLINT alone spends on a new thread.
int count_new_threads(const Options &o, const Workload &w, const Evaluators &e) {
    // Written by each new thread through the capture, but the join inside the loop ends one thread
    // before the next starts, so the additions do not overlap.
    double sink = 0;
    for (const Args &a : w.symbols) {
        std::thread t([&] {
            CALLGRIND_START_INSTRUMENTATION;
            if (o.flint_thread) {
                fmpz_t x;
                fmpz_init(x);
                // The lowest limb comes first, so with 64-bit limbs the value is 2^64 + 1 and has
                // 65 bits. Each symbol then adds 65 to the checksum: three lines of input print
                // 195.
                const ulong limbs[2] = {1, 1};
                fmpz_set_ui_array(x, limbs, 2);
                sink += static_cast<double>(fmpz_bits(x));
                fmpz_clear(x);
            } else if (o.entry == "cr") {
                sink += e.cr(a);
            } else {
                sink += e.d(a);
            }
            CALLGRIND_STOP_INSTRUMENTATION;
            // Placed after the stop marker so that freeing the thread's memory does not enter the
            // count.
            ondrel_thread_cleanup();
        });
        t.join();
    }
    std::printf("family=%s entry=%s lines=%zu valgrind=%d checksum=%.17g\n",
                bench::family_name(w.family), o.flint_thread ? "flint" : o.entry.c_str(),
                w.symbols.size(), static_cast<int>(RUNNING_ON_VALGRIND), sink);
    return 0;
}

// The instruction-count mode: a warm-up pass, then one pass with callgrind instrumenting.
int count_mode(const Options &o) {
    const Workload w = load(o, o.count_file, o.lines);
    // The function table is looked up once here, so the lookup is not part of the counted
    // instructions.
    const Evaluators &e = evaluators(w.family);
    // With --share the warm pass reads the process-wide table instead of filling
    // the thread's own cache; the counted pass is warm either way.
    if (o.have_share) ondrel_factorial_cache_share(o.share);
    if (o.entry != "double" && o.entry != "cr" && o.entry != "mpfr" && o.entry != "cr_mpfr")
        usage("--entry takes double, cr, mpfr or cr_mpfr");
    if (o.new_threads || o.flint_thread) {
        // Applies to --flint-thread as well, even though that mode does not evaluate the entry.
        if (o.entry != "double" && o.entry != "cr") usage("--new-threads takes double or cr");
        return count_new_threads(o, w, e);
    }
    MpfrVar rop;
    double sink = 0;
    // The uncounted version of a call: it tests the entry for every symbol and converts MPFR
    // results for the checksum, both of which would blur the count if they stood in the second
    // pass.
    auto one = [&](const Args &a) {
        if (o.entry == "double") {
            sink += e.d(a);
        } else if (o.entry == "cr") {
            sink += e.cr(a);
        } else {
            if (o.entry == "mpfr")
                e.m(rop.get(), a);
            else
                e.cr_m(rop.get(), a);
            sink += mpfr_get_d(rop.get(), MPFR_RNDN);
        }
    };
    // Must cover the same symbols with the same entry as the counted pass, so that the second pass
    // finds whatever the first one set up on this thread.
    for (const Args &a : w.symbols) one(a);
    // The choice of entry is made once, outside the counted pass, for every entry alike.
    CALLGRIND_START_INSTRUMENTATION;
    // The double entries add to sink in this pass too, while the MPFR loops leave their result in
    // rop, which keeps mpfr_get_d out of the count. A single symbol of value 0.5 therefore prints
    // a checksum of 1 for double and 0.5 for mpfr, so checksums compare only between runs of
    // similar entries.
    if (o.entry == "double")
        for (const Args &a : w.symbols) sink += e.d(a);
    else if (o.entry == "cr")
        for (const Args &a : w.symbols) sink += e.cr(a);
    else if (o.entry == "mpfr")
        for (const Args &a : w.symbols) e.m(rop.get(), a);
    else
        for (const Args &a : w.symbols) e.cr_m(rop.get(), a);
    CALLGRIND_STOP_INSTRUMENTATION;
    std::printf("family=%s entry=%s lines=%zu valgrind=%d checksum=%.17g\n",
                bench::family_name(w.family), o.entry.c_str(), w.symbols.size(),
                static_cast<int>(RUNNING_ON_VALGRIND), sink);
    // After the stop marker and the report, so that the release costs do not reach the count. The
    // thread's own state goes first, then the shared table.
    ondrel_thread_cleanup();
    ondrel_factorial_cache_unshare();
    return 0;
}

// Uses the same generator, seed and symbol count as a normal run, so what it prints is the
// workload that a run with the same options would time.
int dump_mode(const Options &o) {
    const size_t slash = o.dump.find('/');
    Family f;
    Range r;
    // The test for a missing slash has to come first, since the substr calls after it need a real
    // position. "6j/medium" splits into 6j and medium.
    if (slash == std::string::npos || !bench::parse_family(o.dump.substr(0, slash), &f) ||
        !bench::parse_range(o.dump.substr(slash + 1), &r))
        usage("--dump takes FAMILY/RANGE, e.g. 3j/medium");
    // A largest j of 0 marks a range that the family does not have; main skips such pairs
    // silently, while here the user has named one and gets an error.
    if (bench::range_jmax(f, r) == 0) usage("the family has no such range");
    const int n = o.dump_symbols > 0 ? o.dump_symbols : default_symbols(f, r, o.tiny);
    bench::write_workload(bench::generate(f, r, n, o.seed), o.seed, stdout);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    // Runs before benchmark::Initialize and removes this program's own options, so that anything
    // left over afterwards is unknown to both and is reported as unrecognized.
    Options o = parse(&argc, argv);
    if (!o.count_file.empty()) return count_mode(o);
    if (!o.dump.empty()) return dump_mode(o);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;

    // Held through unique_ptr because the registered benchmarks, g_warm_for and g_accuracy keep
    // raw Case pointers: the objects must stay in place while the vector grows and live until the
    // tables are printed.
    std::vector<std::unique_ptr<Case>> cases;
    if (!o.files.empty()) {
        for (const std::string &f : o.files) cases.push_back(std::make_unique<Case>(make_case(load(o, f, o.lines))));
    } else {
        for (Family f : o.families)
            for (Range r : o.ranges)
                if (bench::range_jmax(f, r) > 0) {
                    const int n = o.dump_symbols > 0 ? o.dump_symbols : default_symbols(f, r, o.tiny);
                    cases.push_back(std::make_unique<Case>(make_case(bench::generate(f, r, n, o.seed))));
                }
    }

    for (const auto &c : cases) {
        const Case *cp = c.get();
        // At most one pass, so no symbol is timed twice from cold. A workload of 500 symbols gives
        // 200 calls and one of 50 gives 50; a costly one uses all its symbols, and --tiny at most
        // 5.
        const int first_calls = static_cast<int>(std::min<size_t>(
            cp->w.symbols.size(), o.tiny ? 5 : cp->one_pass ? cp->w.symbols.size() : 200));
        for (Precision p : {Precision::d, Precision::mpfr}) {
            auto *warm = benchmark::RegisterBenchmark(bench_name(*cp, p, Start::warm).c_str(),
                                                      bm_warm, cp, p);
            // A costly workload is timed for exactly one pass, each symbol once. Google Benchmark
            // takes either a fixed iteration count or a minimum time, so only one of the two is
            // set.
            if (cp->one_pass && !o.tiny)
                warm->Iterations(static_cast<benchmark::IterationCount>(cp->w.symbols.size()));
            else
                warm->MinTime(o.min_time);
            for (Start s : {Start::cold, Start::warmed_up})
                benchmark::RegisterBenchmark(bench_name(*cp, p, s).c_str(), bm_first_call, cp, p, s)
                    ->UseManualTime()
                    ->Iterations(first_calls);
        }
        if (o.gsl && evaluators(cp->w.family).gsl)
            benchmark::RegisterBenchmark(("gsl/" + cp->w.label).c_str(), bm_gsl, cp)->MinTime(o.min_time);
    }

    std::vector<int> warmup_tops;
    // Only generated workloads have labels that name their range, which is how the loop below
    // finds the largest factorial argument of each range.
    if (o.files.empty()) {
        for (Range r : o.ranges) {
            int top = 0;
            for (const auto &c : cases)
                if (c->w.label.find(std::string("/") + bench::range_name(r)) != std::string::npos)
                    top = std::max(top, c->top);
            if (top > 0) warmup_tops.push_back(top);
        }
        if (!o.tiny) warmup_tops.push_back(0);
        for (int top : warmup_tops)
            benchmark::RegisterBenchmark(("warmup_to/" + std::to_string(top)).c_str(), bm_warmup_cost, top)
                ->UseManualTime()
                ->Iterations(top == 0 || top > 5000 ? 3 : 20)
                ->Unit(benchmark::kMicrosecond);
    }

    // The mixed medium workload: the medium symbols of every family, interleaved.
    std::vector<MixedCall> mix;
    std::vector<int> thread_counts;
    if (o.threads) {
        std::vector<Workload> parts;
        for (Family f : bench::kFamilies)
            parts.push_back(bench::generate(f, Range::medium, o.tiny ? 5 : 50, o.seed + 1));
        // Takes the first symbol of every family, then the second, and so on, so that neighbouring
        // calls are of different families. A family with fewer symbols than the first just drops
        // out of the later rounds.
        for (size_t i = 0; i < parts[0].symbols.size(); ++i)
            for (const Workload &p : parts)
                if (i < p.symbols.size()) mix.push_back({p.family, p.symbols[i]});
        // hardware_concurrency may return 0 when the number is unknown; that counts as one core.
        const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        const int most = o.max_threads > 0 ? std::min(o.max_threads, cores) : cores;
        // Doubles up to the limit and then adds the limit itself: 6 gives 1, 2, 4, 6 and 8 gives
        // 1, 2, 4, 8. The strict comparison keeps a power of two from appearing twice, and a limit
        // of 1 gives just 1.
        for (int t = 1; t < most; t *= 2) thread_counts.push_back(t);
        thread_counts.push_back(most);
        // The benchmark keeps a pointer to mix, so mix must be complete and stay alive until the
        // benchmarks have run.
        auto *b = benchmark::RegisterBenchmark("threads/mixed-medium", bm_threads, &mix);
        for (int t : thread_counts) b->Threads(t);
        b->UseRealTime()->MinTime(o.tiny ? o.min_time : std::max(o.min_time, 0.5));
    }

    // Memory comes first, from fresh threads, before anything else has run.
    std::vector<MemoryRow> memory;
    if (o.memory) {
        for (const auto &c : cases) {
            const Case *cp = c.get();
            // measure_memory joins its thread before it returns, so the pointer captured here is
            // used only while the case exists.
            memory.push_back(measure_memory(cp->w.label + " (one pass)", [cp] {
                const Evaluators &e = evaluators(cp->w.family);
                for (const Args &a : cp->w.symbols) {
                    double v = e.d(a);
                    benchmark::DoNotOptimize(v);
                }
            }));
        }
        if (!mix.empty())
            memory.push_back(measure_memory("mixed medium (one pass)", [&mix] {
                for (const MixedCall &m : mix) {
                    double v = evaluators(m.family).d(m.args);
                    benchmark::DoNotOptimize(v);
                }
            }));
        for (int top : warmup_tops)
            memory.push_back(measure_memory("ondrel_warmup_to(" + std::to_string(top) + ")",
                                            [top] { ondrel_warmup_to(top); }));
    }

    SummaryReporter reporter(o.quiet);
    // Nothing registered above has been timed until this call. It fills the reporter's results
    // and, through bm_gsl, g_accuracy, so the tables can be printed only after it.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n# ondrel benchmark summary (seed %" PRIu64 ")\n", o.seed);
    print_time_table(reporter, cases);
    print_gsl_table(reporter, cases);
    print_threads_table(reporter, thread_counts, mix.size());
    print_memory_table(memory);
    std::fflush(stdout);
    // The plain call is enough here, because no warm pass follows that would consult g_warm_for.
    ondrel_thread_cleanup();
    return 0;
}
