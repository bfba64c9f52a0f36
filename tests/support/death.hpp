// What a fatal path leaves on stderr, as regexes that match the child's whole
// stderr, and the counted death statement that finds how many allocations a
// piece of work makes.
#pragma once

#include <ondrel.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>

namespace support {

// A regex that matches the whole stderr of a child: exactly these lines.
inline std::string exact_lines(std::initializer_list<std::string> lines) {
    std::string re = "^";
    for (const std::string &line : lines) {
        for (char c : line) {
            if (std::strchr("()[]{}.+*?|^$\\", c) != nullptr) re += '\\';
            re += c;
        }
        re += '\n';
    }
    return re + "$";
}

inline std::string whole_line(const std::string &line) { return exact_lines({line}); }

inline std::string oom(const char *allocator, size_t bytes) {
    return "libondrel: out of memory (" + std::string(allocator) + ", " + std::to_string(bytes) +
           " bytes)";
}

inline std::string factorial_limit(long long n) {
    return "libondrel: factorial argument " + std::to_string(n) +
           " exceeds MAX_FACTORIAL_ARG=20020 (angular momenta too large for prime table)";
}

// The stderr of an evaluation stopped by a factorial beyond the table.
inline std::string factorial_limit_lines(long long n) {
    return exact_lines({factorial_limit(n), "libondrel: aborting"});
}

inline const auto kAborted = testing::KilledBySignal(SIGABRT);

// The probe that closes a counted death statement, and what it prints when it
// is the allocation that fails.
inline constexpr size_t kProbeBytes = 77;
inline const std::string kProbeFails = exact_lines({oom("xmalloc", kProbeBytes)});

// In the child: on a new thread (no workspace, no factorial cache yet),
// prepare, arm the countdown with k, run work, then a probe allocation of
// probe_bytes that fails exactly when work made k allocations.  Reaching the
// end exits cleanly, which the death test reports as a failure: work made
// fewer than k allocations.
[[noreturn]] inline void count_on_fresh_thread(const std::function<void()> &prepare, int64_t k,
                                               const std::function<void()> &work,
                                               size_t probe_bytes = kProbeBytes) {
    std::thread([&] {
        prepare();
        xalloc_set_test_failure_countdown(k);
        work();
        xmalloc(probe_bytes);
    }).join();
    std::exit(0);
}

}  // namespace support
