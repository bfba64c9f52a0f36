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
        return slot != 0 || saved_ == nullptr || poll();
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
    struct timespec last_{};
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

// Workers idle in the pool.
int pool_size();
// Ends the pool's workers (each frees the library's, MPFR's and FLINT's memory of its
// thread first); the next call that needs workers starts new ones.
void shutdown_pool();
// In a child after fork: the parent's workers do not exist there; forget them.
void forget_pool_after_fork();

}  // namespace ondrel_py

#endif
