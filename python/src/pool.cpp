// Worker threads kept alive between calls.  A worker waits for a run, does its slot of
// it and waits again; the pool grows to the largest count a call has used, and ends at
// interpreter exit (or shutdown_pool), each worker freeing its workspace and factorial
// cache, MPFR's caches and FLINT's pools first.  Every element is evaluated by itself,
// so the results never depend on which thread took it.
#include "pool.hpp"

#include "families.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace ondrel_py {

namespace {

// MemAvailable from /proc/meminfo in bytes, or -1; read again at most every 100 ms, since
// reading it costs more than a small call.
int64_t read_mem_available() {
    FILE *f = std::fopen("/proc/meminfo", "r");
    if (f == nullptr) return -1;
    char line[256];
    int64_t kib = -1;
    while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::sscanf(line, "MemAvailable: %ld kB", &kib) == 1) break;
    std::fclose(f);
    return kib < 0 ? -1 : kib * 1024;
}

int64_t mem_available() {
    static std::mutex lock;
    static int64_t value = -1;
    static struct timespec when {};
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    std::lock_guard<std::mutex> g(lock);
    const int64_t ms =
        (now.tv_sec - when.tv_sec) * 1000 + (now.tv_nsec - when.tv_nsec) / 1000000;
    if (when.tv_sec == 0 || ms >= 100 || ms < 0) {
        value = read_mem_available();
        when = now;
    }
    return value;
}

// Address space left under RLIMIT_AS, or -1 when unlimited.
int64_t address_space_left() {
    struct rlimit lim;
    if (getrlimit(RLIMIT_AS, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return -1;
    FILE *f = std::fopen("/proc/self/statm", "r");
    long pages = 0;
    if (f != nullptr) {
        if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    const int64_t used = int64_t{pages} * 4096;
    const int64_t cur = static_cast<int64_t>(lim.rlim_cur);
    return cur > used ? cur - used : 0;
}

// A worker's stack, and the heap glibc's malloc reserves for a thread's own arena: 64 MiB
// of address space at a time (one more for every 64 MiB the thread's blocks fill).
constexpr int64_t kStack = int64_t{8} << 20;
constexpr int64_t kArenaHeap = int64_t{64} << 20;

int64_t heaps_for(int64_t bytes) { return (bytes / kArenaHeap + 1) * kArenaHeap; }

// ---------------------------------------------------------------------------------------
// The pool.

struct Pool {
    std::mutex lock;                   // guards everything below
    std::condition_variable wake, done;
    std::vector<pthread_t> workers;
    const std::function<void(int)> *body = nullptr;
    uint64_t generation = 0;
    int slots = 0;                     // slots of the current run, the calling thread's included
    int remaining = 0;                 // workers still in the current run
    bool quit = false;
    std::mutex busy;                   // held by the call that runs on the pool
};

Pool *pool = new Pool;  // replaced, never freed, in a child after fork

struct Start {
    Pool *pool;
    int slot;
    uint64_t generation;  // the pool's when the worker was started: runs after it are its
};

void *worker_main(void *arg) {
    const Start start = *static_cast<Start *>(arg);
    delete static_cast<Start *>(arg);
    Pool &p = *start.pool;
    uint64_t seen = start.generation;
    // The thread's malloc arena now, so that the address space counts it from the start
    // (the plan counts it for the workers not yet started, and not again).
    std::free(std::malloc(1));
    for (;;) {
        const std::function<void(int)> *body;
        {
            std::unique_lock<std::mutex> g(p.lock);
            p.wake.wait(g, [&] { return p.quit || p.generation != seen; });
            if (p.quit) break;
            seen = p.generation;
            if (start.slot >= p.slots) continue;
            body = p.body;
        }
        (*body)(start.slot);
        std::lock_guard<std::mutex> g(p.lock);
        if (--p.remaining == 0) p.done.notify_all();
    }
    ondrel_thread_cleanup();
    mpfr_free_cache();
    flint_cleanup();
    return nullptr;
}

// Starts workers until the pool has `count` (room for them reserved); false when one could
// not be started.  Called with p.busy held, so no run is going on.
bool grow(Pool &p, int count) {
    while (static_cast<int>(p.workers.size()) < count) {
        pthread_attr_t attr;
        if (pthread_attr_init(&attr) != 0) return false;
        pthread_attr_setstacksize(&attr, static_cast<size_t>(kStack));
        // Signals go to the interpreter's threads, never to a worker.
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &old);
        uint64_t generation;
        {
            std::lock_guard<std::mutex> g(p.lock);
            generation = p.generation;
        }
        Start *s = new (std::nothrow)
            Start{&p, static_cast<int>(p.workers.size()) + 1, generation};
        pthread_t t;
        const int rc = s == nullptr ? ENOMEM : pthread_create(&t, &attr, &worker_main, s);
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        pthread_attr_destroy(&attr);
        if (rc != 0) {
            delete s;
            return false;
        }
        p.workers.push_back(t);  // the caller reserved the room
    }
    return true;
}

}  // namespace

int default_threads() {
    if (const char *s = std::getenv("ONDREL_NUM_THREADS"); s != nullptr && *s != '\0') {
        char *end = nullptr;
        const long v = std::strtol(s, &end, 10);
        if (*end == '\0' && v > 0) return static_cast<int>(std::min<long>(v, 1024));
    }
    // hardware_concurrency reads the system's CPU list on every call.
    static const int cores = [] {
        const unsigned hw = std::thread::hardware_concurrency();
        return hw == 0 ? 1 : static_cast<int>(std::min(hw, 1024u));
    }();
    return cores;
}

Need worst_need() {
    Need w;
    w.largest = MAX_FACTORIAL_ARG;
    w.terms = int64_t{MAX_FACTORIAL_ARG} + 1;
    return w;
}

namespace {

// The physical memory and the address space a call may still take (a tenth of each stays
// free); -1 where there is no bound.
void budgets(int64_t &memory, int64_t &space) {
    memory = mem_available();
    space = address_space_left();
    if (memory >= 0) memory = memory / 10 * 9;
    if (space >= 0) space = space / 10 * 9;
}

bool within(int64_t budget, int64_t bytes) { return budget < 0 || bytes <= budget; }

// Bytes of memory and of address space `threads` threads take when `idle` workers exist
// already and each thread's evaluations need `each` bytes (the calling thread's heap grows
// in place; a worker's blocks fill arena heaps).
void cost(int threads, int idle, int64_t each, int64_t &memory, int64_t &space) {
    memory = threads * each;
    const int workers = threads - 1;
    const int fresh = std::max(0, workers - idle);
    space = each + fresh * (kStack + heaps_for(each)) +
            (workers - fresh) * (heaps_for(each) - kArenaHeap);
}

}  // namespace

namespace {

// One thread's bytes with its own cache, while the shared table serves it, and the table's.
int64_t own_bytes(const Need &need) {
    return need.own >= 0 ? need.own : memory_for(need.largest, need.terms);
}
int64_t shared_bytes(const Need &need) {
    return need.shared >= 0 ? need.shared : memory_when_shared();
}
int64_t table_bytes(const Need &need) {
    return static_cast<int64_t>(ondrel_factorial_share_memory(std::max(need.largest, 1)));
}

}  // namespace

bool fits_alone(const Need &need) {
    int64_t memory, space;
    budgets(memory, space);
    const int64_t each = own_bytes(need) + need.extra + need.once;
    return within(memory, each) && within(space, each);
}

int plan_threads(int requested, int64_t n, const Need &need) {
    int64_t memory, space;
    budgets(memory, space);
    if (memory >= 0) memory = std::max<int64_t>(0, memory - need.once);
    if (space >= 0) space = std::max<int64_t>(0, space - need.once);
    if ((memory == 0 || space == 0) && need.once > 0) return 0;
    const int64_t alone = own_bytes(need) + need.extra;
    if (!within(memory, alone) || !within(space, alone)) {
        // The table shared by all threads is smaller than one thread's own cache.
        const int64_t shared = table_bytes(need) + shared_bytes(need) + need.extra;
        if (!within(memory, shared) || !within(space, shared)) return 0;
    }
    if (requested <= 1 || n < kParallelMin) return 1;
    const int most = static_cast<int>(std::min<int64_t>(requested, n));
    const int idle = pool_size();
    // Shared: the table once and each thread's workspace; else each its own cache.
    const int64_t table = table_bytes(need);
    const int64_t shared_each = shared_bytes(need) + need.extra;
    const auto fit = [&](int64_t fixed, int64_t each) {
        int t = most;
        for (; t > 1; --t) {
            int64_t m, s;
            cost(t, idle, each, m, s);
            if (within(memory, m + fixed) && within(space, s + fixed)) break;
        }
        return t;
    };
    if (need.largest < 2) return fit(0, alone);  // no factorials: nothing to share
    const int with_table = fit(table, shared_each);
    int64_t m, s;
    cost(with_table, idle, shared_each, m, s);
    if (with_table > 1 && within(memory, m + table) && within(space, s + table)) {
        ondrel_factorial_cache_share(std::max(need.largest, 1));
        return with_table;
    }
    return fit(0, alone);
}

Run::Run(PyThreadState **saved) : saved_(saved) {
    clock_gettime(CLOCK_MONOTONIC_COARSE, &last_);
    read_ = last_;
}

namespace {
int64_t ms_between(const struct timespec &a, const struct timespec &b) {
    return (b.tv_sec - a.tv_sec) * 1000 + (b.tv_nsec - a.tv_nsec) / 1000000;
}
}  // namespace

bool Run::poll() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    // The coarse clock moves in steps of a few ms: no step since the last reading means
    // fast elements.
    every_ = ms_between(read_, now) == 0 ? std::min(every_ * 2, 8) : 1;
    countdown_ = every_;
    read_ = now;
    if (ms_between(last_, now) < 50) return true;
    last_ = now;
    PyEval_RestoreThread(*saved_);
    const int rc = PyErr_CheckSignals();
    *saved_ = PyEval_SaveThread();
    if (rc == 0) return true;
    interrupted_ = true;
    stop();
    return false;
}

Pieces::Pieces(int64_t n, int threads) : n_(n) {
    // Small enough pieces that the threads end together, large enough to cost nothing.
    piece_ = std::clamp<int64_t>(n / (int64_t{threads} * 64), 16, 16384);
}

void run_on_threads(int threads, const std::function<void(int)> &body, Run *run) {
    Pool &p = *pool;
    std::unique_lock<std::mutex> busy(p.busy, std::try_to_lock);
    int workers = threads - 1;
    if (workers > 0 && busy.owns_lock()) {
        try {
            p.workers.reserve(static_cast<size_t>(workers));
        } catch (const std::bad_alloc &) {
            workers = static_cast<int>(p.workers.size());
        }
        grow(p, workers);
        workers = std::min(workers, static_cast<int>(p.workers.size()));
    } else {
        workers = 0;
    }
    if (workers > 0) {
        std::lock_guard<std::mutex> g(p.lock);
        p.body = &body;
        p.slots = workers + 1;
        p.remaining = workers;
        ++p.generation;
    }
    if (workers > 0) p.wake.notify_all();
    body(0);
    for (int slot = workers + 1; slot < threads; ++slot) body(slot);  // no worker for it
    if (workers > 0) {
        std::unique_lock<std::mutex> g(p.lock);
        while (!p.done.wait_for(g, std::chrono::milliseconds(20),
                                [&] { return p.remaining == 0; })) {
            if (run == nullptr) continue;
            g.unlock();
            run->keep_going(0);  // sets the stop flag when a handler raised
            g.lock();
        }
        p.body = nullptr;
    }
}

void run_parts(int64_t n, int threads, const std::function<void(int64_t, int64_t)> &body) {
    if (threads <= 1 || n < 2) {
        body(0, n);
        return;
    }
    Pieces pieces(n, threads);
    run_on_threads(threads, [&](int) {
        int64_t begin, end;
        while (pieces.take(begin, end)) body(begin, end);
    });
}

namespace {

// What the calling thread and a detached job's thread share; the last one to let go of it
// deletes the job.
struct Handoff {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false, abandoned = false;
    Detached *job;
};

void *detached_main(void *arg) {
    Handoff *h = static_cast<Handoff *>(arg);
    h->job->work();
    bool abandoned;
    {
        // Notified under the lock: once it is released the caller may delete h.
        std::lock_guard<std::mutex> g(h->lock);
        h->finished = true;
        abandoned = h->abandoned;
        h->done.notify_all();
    }
    if (abandoned) {
        delete h->job;
        delete h;
    }
    ondrel_thread_cleanup();
    mpfr_free_cache();
    flint_cleanup();
    return nullptr;
}

}  // namespace

bool run_detached(Detached *job, Run &run) {
    Handoff *h = new (std::nothrow) Handoff;
    pthread_attr_t attr;
    pthread_t t;
    bool started = false;
    if (h != nullptr && pthread_attr_init(&attr) == 0) {
        h->job = job;
        pthread_attr_setstacksize(&attr, static_cast<size_t>(kStack));
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &old);
        started = pthread_create(&t, &attr, &detached_main, h) == 0;
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        pthread_attr_destroy(&attr);
    }
    if (!started) {
        delete h;
        job->work();
        return true;
    }
    std::unique_lock<std::mutex> g(h->lock);
    while (!h->done.wait_for(g, std::chrono::milliseconds(20), [&] { return h->finished; })) {
        g.unlock();
        const bool go_on = run.keep_going(0);
        g.lock();
        if (!go_on && !h->finished) {
            h->abandoned = true;  // the job's thread deletes it and h
            return false;
        }
    }
    g.unlock();
    delete h;
    return true;
}

int pool_size() {
    Pool &p = *pool;
    std::unique_lock<std::mutex> busy(p.busy, std::try_to_lock);
    return busy.owns_lock() ? static_cast<int>(p.workers.size()) : 0;
}

void shutdown_pool() {
    Pool &p = *pool;
    std::lock_guard<std::mutex> busy(p.busy);
    {
        std::lock_guard<std::mutex> g(p.lock);
        p.quit = true;
    }
    p.wake.notify_all();
    for (pthread_t t : p.workers) pthread_join(t, nullptr);
    p.workers.clear();
    std::lock_guard<std::mutex> g(p.lock);
    p.quit = false;
}

void forget_pool_after_fork() { pool = new Pool; }

}  // namespace ondrel_py
