// Worker threads for long evaluation loops.  Threads are started per loop and end with
// it, so nothing of the library stays behind in them: each frees its workspace and
// factorial cache, MPFR's caches and FLINT's pools when its part is done.  Every element
// is evaluated by itself, so the results never depend on the split.
#include "pool.hpp"

#include "families.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace ondrel_py {

namespace {

// MemAvailable from /proc/meminfo in bytes, or -1.
int64_t mem_available() {
    FILE *f = std::fopen("/proc/meminfo", "r");
    if (f == nullptr) return -1;
    char line[256];
    int64_t kib = -1;
    while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::sscanf(line, "MemAvailable: %ld kB", &kib) == 1) break;
    std::fclose(f);
    return kib < 0 ? -1 : kib * 1024;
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

// Per started thread: its stack besides the library's memory.
constexpr int64_t kThreadOverhead = int64_t{8} << 20;

void worker(const std::function<void(int64_t, int64_t)> *body, int64_t begin, int64_t end) {
    (*body)(begin, end);
    ondrel_thread_cleanup();
    mpfr_free_cache();
    flint_cleanup();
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

int plan_threads(int requested, int64_t n, int largest, int64_t terms) {
    if (requested <= 1 || n < kParallelMin) return 1;
    int64_t threads = std::min<int64_t>(requested, n);
    int64_t avail = mem_available();
    if (const int64_t left = address_space_left(); left >= 0 && (avail < 0 || left < avail))
        avail = left;
    // A tenth of the memory stays free.
    const int64_t budget = avail < 0 ? -1 : avail / 10 * 9;
    const int64_t table = shared_table_for(largest);
    int64_t bytes = memory_for(largest, terms);
    if (budget < 0 || table + 2 * (memory_when_shared() + kThreadOverhead) <= budget) {
        ondrel_factorial_cache_share(std::max(largest, 1));
        bytes = memory_when_shared();
        if (budget >= 0) avail = budget - table;
    } else {
        avail = budget;
    }
    if (avail >= 0) {
        // The calling thread is one of them.
        const int64_t fit = avail / (bytes + kThreadOverhead);
        threads = std::min(threads, std::max<int64_t>(1, fit));
    }
    return static_cast<int>(threads);
}

void run_parts(int64_t n, int threads, const std::function<void(int64_t, int64_t)> &body) {
    if (threads <= 1 || n < 2) {
        body(0, n);
        return;
    }
    const auto bound = [&](int i) { return n / threads * i + std::min<int64_t>(i, n % threads); };
    std::vector<std::thread> started;
    try {
        started.reserve(static_cast<size_t>(threads));
    } catch (const std::bad_alloc &) {
        body(0, n);  // no room even for the thread handles: this thread does it all
        return;
    }
    int next = 1;
    for (; next < threads; ++next) {
        try {
            started.emplace_back(worker, &body, bound(next), bound(next + 1));
        } catch (const std::system_error &) {
            break;  // the remaining parts run on this thread
        }
    }
    body(bound(0), bound(1));
    if (next < threads) body(bound(next), n);
    for (std::thread &t : started) t.join();
}

}  // namespace ondrel_py
