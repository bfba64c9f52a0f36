// Resident memory of large 6j symbols on many threads, with and without the
// process-wide factorial table: each of N threads evaluates one 6j whose six j
// are all about J, after ondrel_factorial_cache_share(S) when S is given, and
// the program prints its resident set (VmRSS) before and after, and what the
// shared table alone added.  Run each configuration in a process of its own:
//
//   share_memory --threads 1 --j 5000
//   share_memory --threads 15 --j 5000 --share 20020
#include <ondrel.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The resident set of this process in KiB, from /proc/self/status.
long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

double mib(long kib) { return static_cast<double>(kib) / 1024.0; }

}  // namespace

int main(int argc, char **argv) {
    int threads = 1, j = 5000, share = -1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--threads")) threads = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--j")) j = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--share")) share = std::atoi(argv[i + 1]);
        else {
            std::fprintf(stderr, "usage: share_memory [--threads N] [--j J] [--share S]\n");
            return 2;
        }
    }
    const long start = resident_kib();
    long table = 0;
    if (share >= 0) {
        ondrel_factorial_cache_share(share);
        table = resident_kib() - start;
    }
    // Thread t takes every j = J - t: all valid symbols, each a different one,
    // whose largest factorial is 4 (J - t) + 1.
    std::vector<double> values(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([t, j, &values] {
            const int tj = 2 * (j - t);
            values[t] = wigner6j(tj, tj, tj, tj, tj, tj);
        });
    for (std::thread &th : pool) th.join();
    const long end = resident_kib();
    std::printf("threads=%d j=%d share=%d rss_start_mib=%.1f rss_end_mib=%.1f added_mib=%.1f "
                "table_mib=%.1f value0=%.17g\n",
                threads, j, share, mib(start), mib(end), mib(end - start), mib(table), values[0]);
    return 0;
}
