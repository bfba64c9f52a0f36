// Running test code on threads of its own, which leave nothing behind.
#pragma once

#include <ondrel.h>

#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace support {

// Runs body(t) for t = 0 .. n - 1 on n threads at once and joins them.  Each
// thread then releases its workspace and factorial cache, and the pool of
// released big integers that FLINT keeps per thread, which only flint_cleanup
// returns, so that the leak checkers find nothing left.
inline void run_threads(int n, const std::function<void(int)> &body) {
    std::vector<std::thread> threads;
    for (int t = 0; t < n; ++t)
        threads.emplace_back([&body, t] {
            body(t);
            ondrel_thread_cleanup();
            flint_cleanup();
        });
    for (std::thread &th : threads) th.join();
}

// Runs fn on one new thread that cleans up after itself.
inline void on_thread(const std::function<void()> &fn) {
    run_threads(1, [&fn](int) { fn(); });
}

// got[t][k] = value(k) for every k < count, from each of n threads at once.
// Each thread walks the indices from its own starting point, so that different
// values are evaluated at the same time.
inline std::vector<std::vector<double>> evaluate_on_threads(
    int n, size_t count, const std::function<double(size_t)> &value) {
    std::vector<std::vector<double>> got(n, std::vector<double>(count));
    run_threads(n, [&](int t) {
        for (size_t i = 0; i < count; ++i) {
            const size_t k = (i + static_cast<size_t>(t) * count / n) % count;
            got[t][k] = value(k);
        }
    });
    return got;
}

}  // namespace support
