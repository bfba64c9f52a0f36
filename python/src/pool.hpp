// Worker threads kept between calls, the plan of how many a call may use, and the
// stop flag that lets a long call end early on a signal.
#ifndef ONDREL_PY_POOL_HPP
#define ONDREL_PY_POOL_HPP

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>

namespace ondrel_py {

// Loops shorter than this stay on the calling thread.
constexpr int64_t kParallelMin = 10000;

// The thread count a call asks for when it names none: ONDREL_NUM_THREADS if set to a
// positive count, else every core.
int default_threads();

// What one thread's evaluations of a call need: the largest factorial argument and the
// most term vectors of any element, and bytes besides the library's (MPFR numbers, texts).
struct Need {
    int largest = 0;
    int64_t terms = 1;
    int64_t extra = 0;
    int64_t once = 0;  // bytes the call takes once, whatever its threads (its results)
    // The library's own figures where they were measured (see measure_need), else -1:
    // one thread's bytes with its own factorial cache, and while the shared table holds
    // every factorial it reads.
    int64_t own = -1, shared = -1;
    // The two-j arguments of the elements with the largest factorial and the most terms.
    int at_largest[9] = {}, at_terms[9] = {};

    // Takes in one element's figures.
    void add(const int *a, int nargs, int largest_of_a, int64_t terms_of_a) {
        if (largest_of_a > largest) {
            largest = largest_of_a;
            for (int k = 0; k < nargs; ++k) at_largest[k] = a[k];
        }
        if (terms_of_a > terms) {
            terms = terms_of_a;
            for (int k = 0; k < nargs; ++k) at_terms[k] = a[k];
        }
    }
    void add(const Need &o, int nargs) {
        add(o.at_largest, nargs, o.largest, 0);
        add(o.at_terms, nargs, 0, o.terms);
    }
};

// The need of the largest evaluation any element could have.
Need worst_need();

// How many threads to use for n elements of that need: at most `requested`, at most what
// the memory and the address space hold, counting for every thread its evaluations and
// for every thread not yet started its stack and malloc arena.  0 when not even the
// calling thread's evaluations fit.  When more than one thread will run and the memory
// allows, the factorials up to need.largest are first put in the library's one table for
// all threads, which then stays for the life of the process (at most about 46 MiB).
int plan_threads(int requested, int64_t n, const Need &need);

// True when one thread's evaluations of that need surely fit, so that a call on the
// calling thread alone need not measure its elements first.
bool fits_alone(const Need &need);

// One run over worker threads: the shared stop flag, and on the calling thread the
// polling of Python's signal handlers (every 50 ms, with the GIL taken back for it).
class Run {
  public:
    // saved: where the calling thread's state was saved when it released the GIL, or
    // null when signals are not polled (a NumPy loop, a thread other than the main one).
    explicit Run(PyThreadState **saved);
    // Between elements: false once the run is to stop.  Slot 0 is the calling thread.
    bool keep_going(int slot) {
        if (stop_.load(std::memory_order_relaxed)) return false;
        if (slot != 0 || saved_ == nullptr || --countdown_ > 0) return true;
        return poll();
    }
    void stop() { stop_.store(true, std::memory_order_relaxed); }
    bool stopped() const { return stop_.load(std::memory_order_relaxed); }
    // True when a signal handler raised: its exception is set on the calling thread.
    bool interrupted() const { return interrupted_; }

  private:
    bool poll();
    std::atomic<bool> stop_{false};
    PyThreadState **saved_;
    bool interrupted_ = false;
    // The clock is read every `every_` elements: 1 while elements take long, up to 8 while
    // they are fast, so that a signal waits for at most a few elements after its 50 ms.
    int countdown_ = 1, every_ = 1;
    struct timespec last_{}, read_{};
};

// Hands out [begin, end) pieces of [0, n) to the threads of a run, in increasing order.
class Pieces {
  public:
    Pieces(int64_t n, int threads);
    bool take(int64_t &begin, int64_t &end) {
        begin = next_.fetch_add(piece_, std::memory_order_relaxed);
        if (begin >= n_) return false;
        end = begin + piece_ < n_ ? begin + piece_ : n_;
        return true;
    }

  private:
    std::atomic<int64_t> next_{0};
    int64_t n_, piece_;
};

// Runs body(slot) on `threads` threads, slot 0 on the calling thread and the others on
// the pool's workers (started on first need, kept between calls).  While another call
// holds the pool, or no worker can be started, the calling thread runs the remaining
// slots' bodies itself after its own; while it waits for the workers it goes on polling
// the signals of `run`.  Must be called without the GIL; body must not touch Python
// objects.
class Run;
void run_on_threads(int threads, const std::function<void(int)> &body, Run *run = nullptr);

// Runs body(begin, end) over [0, n) split over `threads` threads, without signal polling
// (for NumPy's loops).
void run_parts(int64_t n, int threads, const std::function<void(int64_t, int64_t)> &body);

// A single long evaluation of the library that a signal may cut short: work() runs on a
// thread of its own while the calling thread polls the signals; should a handler raise
// first, the call returns at once and the job runs to its end by itself, owning all it
// writes, and is then deleted by its thread.
struct Detached {
    virtual ~Detached() = default;
    virtual void work() = 0;
};
// True when job ran to its end (the calling thread owns it again), false when a handler
// raised first (the exception is set once the GIL is back; the job is no longer the
// caller's).  Runs the job on the calling thread when no thread can be started.
bool run_detached(Detached *job, Run &run);

// Workers idle in the pool.
int pool_size();
// Ends the pool's workers (each frees the library's, MPFR's and FLINT's memory of its
// thread first); the next call that needs workers starts new ones.
void shutdown_pool();
// In a child after fork: the parent's workers do not exist there; forget them.
void forget_pool_after_fork();

}  // namespace ondrel_py

#endif
