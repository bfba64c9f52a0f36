// Splitting one evaluation loop over worker threads.
#ifndef ONDREL_PY_POOL_HPP
#define ONDREL_PY_POOL_HPP

#include <cstdint>
#include <functional>

namespace ondrel_py {

// Loops shorter than this stay on the calling thread.
constexpr int64_t kParallelMin = 10000;

// The thread count a call asks for when it names none: ONDREL_NUM_THREADS if set to a
// positive count, else every core.
int default_threads();

// How many threads to use for n elements whose evaluations reach factorials up to
// `largest` with at most `terms` term vectors: at most `requested`, at most what the
// available memory holds (at least one).  When more than one thread will run and the
// memory allows, the factorials up to `largest` are first put in the library's one table
// for all threads, which then stays for the life of the process (at most about 46 MiB),
// so that the workers start warm and hold no cache of their own.
int plan_threads(int requested, int64_t n, int largest, int64_t terms);

// Runs body(begin, end) over [0, n) in `threads` contiguous parts; the calling thread
// takes the first part.  A thread that cannot be started leaves its part to the calling
// thread.  Each started thread frees the library's, MPFR's and FLINT's per-thread memory
// before it ends.  Must be called without the GIL (body must not touch Python objects).
void run_parts(int64_t n, int threads, const std::function<void(int64_t, int64_t)> &body);

}  // namespace ondrel_py

#endif
