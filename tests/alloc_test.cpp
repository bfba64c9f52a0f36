// The three allocators and the process-wide failure countdown.
//
// Every failure is a death test: the child re-executes this binary, so the
// countdown is armed inside the death statement, never in the parent.
#include <ondrel.h>

#include <gtest/gtest.h>

#include "support/death.hpp"

#include <malloc.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>

namespace {

using namespace support;

const auto kExitedCleanly = testing::ExitedWithCode(0);

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Exercises all three allocators many times and frees what they return.
void churn(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        void *a = xmalloc(16 + i);
        void *b = xcalloc(4, 8 + i);
        void *c = xrealloc(nullptr, 24);
        c = xrealloc(c, 48 + i);
        std::free(a);
        std::free(b);
        std::free(c);
    }
}

TEST(AllocTest, NothingFailsWithoutAnArmedCountdown) {
    EXPECT_EXIT(
        {
            churn(1000);
            std::exit(0);
        },
        kExitedCleanly, "^$");
}

TEST(AllocTest, NegativeCountdownDisarms) {
    EXPECT_EXIT(
        {
            xalloc_set_test_failure_countdown(5);
            xalloc_set_test_failure_countdown(-7);
            churn(20);
            xalloc_set_test_failure_countdown(0);
            xalloc_set_test_failure_countdown(INT64_MIN);
            churn(20);
            xalloc_set_test_failure_countdown(2);
            xalloc_set_test_failure_countdown(-1);
            churn(20);
            std::exit(0);
        },
        kExitedCleanly, "^$");
}

// The failing call of each row is made with the countdown at zero.
struct FailingCall {
    const char *name;
    void (*call)();
    std::string line;
};

TEST(AllocTest, FailureLineNamesTheAllocatorAndTheRequestedBytes) {
    const FailingCall rows[] = {
        {"xmalloc 40", [] { xmalloc(40); }, oom("xmalloc", 40)},
        {"xmalloc 0", [] { xmalloc(0); }, oom("xmalloc", 0)},
        {"xmalloc max", [] { xmalloc(SIZE_MAX); }, oom("xmalloc", SIZE_MAX)},
        {"xcalloc 3x8", [] { xcalloc(3, 8); }, oom("xcalloc", 24)},
        {"xcalloc 1x1", [] { xcalloc(1, 1); }, oom("xcalloc", 1)},
        {"xrealloc null", [] { xrealloc(nullptr, 100); }, oom("xrealloc", 100)},
    };
    for (const FailingCall &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EXIT(
            {
                xalloc_set_test_failure_countdown(0);
                row.call();
            },
            kAborted, exact_lines({row.line}));
    }
}

TEST(AllocTest, FailingReallocReportsTheNewSize) {
    EXPECT_EXIT(
        {
            void *p = xmalloc(8);
            xalloc_set_test_failure_countdown(0);
            xrealloc(p, 100);
        },
        kAborted, exact_lines({oom("xrealloc", 100)}));
}

// Three allocations of distinct sizes pass, whichever allocator the fourth uses.
TEST(AllocTest, CountdownThreeLetsThreeAllocationsThrough) {
    const FailingCall fourth[] = {
        {"xmalloc", [] { xmalloc(14); }, oom("xmalloc", 14)},
        {"xcalloc", [] { xcalloc(3, 8); }, oom("xcalloc", 24)},
        {"xrealloc", [] { xrealloc(nullptr, 100); }, oom("xrealloc", 100)},
    };
    for (const FailingCall &row : fourth) {
        SCOPED_TRACE(row.name);
        EXPECT_EXIT(
            {
                xalloc_set_test_failure_countdown(3);
                void *a = xmalloc(11);
                void *b = xcalloc(2, 6);
                void *c = xrealloc(nullptr, 13);
                std::free(a);
                std::free(b);
                std::free(c);
                row.call();
            },
            kAborted, exact_lines({row.line}));
    }
}

// The countdown belongs to the process: an allocation on another thread uses it up too.
TEST(AllocTest, CountdownIsSharedByAllThreads) {
    EXPECT_EXIT(
        {
            xalloc_set_test_failure_countdown(1);
            std::thread([] { std::free(xmalloc(21)); }).join();
            xmalloc(22);
        },
        kAborted, exact_lines({oom("xmalloc", 22)}));
}

// When the countdown fires, the system allocator must not be asked at all.  The
// request is large enough to be mapped by the system allocator, so a call would
// show up in its mapped-bytes statistic, which the abort handler reports.
constexpr size_t kLargeRequest = size_t{1} << 28;
size_t g_mapped_before;

void report_mapped_and_exit(int) {
    const size_t mapped = mallinfo2().hblkhd;
    const char *verdict = mapped - g_mapped_before < kLargeRequest / 2
                              ? "system allocator untouched\n"
                              : "system allocator called\n";
    ssize_t ignored = write(STDERR_FILENO, verdict, std::strlen(verdict));
    (void)ignored;
    _exit(42);
}

void arm_zero_and_watch_heap() {
    std::signal(SIGABRT, report_mapped_and_exit);
    g_mapped_before = mallinfo2().hblkhd;
    xalloc_set_test_failure_countdown(0);
}

TEST(AllocTest, FiredCountdownDoesNotCallTheSystemAllocator) {
    if (kSanitized) GTEST_SKIP() << "sanitizer allocators keep their own statistics";
    const FailingCall rows[] = {
        {"xmalloc", [] { xmalloc(kLargeRequest); }, oom("xmalloc", kLargeRequest)},
        {"xcalloc", [] { xcalloc(kLargeRequest / 8, 8); }, oom("xcalloc", kLargeRequest)},
        {"xrealloc", [] { xrealloc(nullptr, kLargeRequest); }, oom("xrealloc", kLargeRequest)},
    };
    for (const FailingCall &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EXIT(
            {
                arm_zero_and_watch_heap();
                row.call();
            },
            testing::ExitedWithCode(42),
            exact_lines({row.line, "system allocator untouched"}));
    }
}

// A real failure of the system allocator takes the same path.  Sanitizer
// allocators report such requests themselves, so they are left out there.
TEST(AllocTest, SystemAllocatorFailureIsFatal) {
    if (kSanitized) GTEST_SKIP() << "sanitizer allocators reject impossible sizes themselves";
    EXPECT_EXIT(xmalloc(SIZE_MAX), kAborted, exact_lines({oom("xmalloc", SIZE_MAX)}));
    EXPECT_EXIT(
        {
            void *p = xmalloc(8);
            xrealloc(p, SIZE_MAX);
        },
        kAborted, exact_lines({oom("xrealloc", SIZE_MAX)}));
    // count * size does not fit a size_t; the request must still fail, never succeed short.
    EXPECT_EXIT(xcalloc(SIZE_MAX / 2, 4), kAborted,
                "^libondrel: out of memory \\(xcalloc, [0-9]+ bytes\\)\n$");
}

TEST(AllocTest, BlocksBehaveAsSystemBlocks) {
    auto *zeros = static_cast<unsigned char *>(xcalloc(1000, 3));
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(zeros[i], 0) << i;
    std::free(zeros);

    auto *p = static_cast<unsigned char *>(xrealloc(nullptr, 64));
    for (int i = 0; i < 64; ++i) p[i] = static_cast<unsigned char>(i * 7 + 1);
    p = static_cast<unsigned char *>(xrealloc(p, 1 << 20));
    for (int i = 0; i < 64; ++i) ASSERT_EQ(p[i], static_cast<unsigned char>(i * 7 + 1)) << i;
    p[(1 << 20) - 1] = 9;
    p = static_cast<unsigned char *>(xrealloc(p, 16));
    for (int i = 0; i < 16; ++i) ASSERT_EQ(p[i], static_cast<unsigned char>(i * 7 + 1)) << i;
    std::free(p);

    auto *m = static_cast<unsigned char *>(xmalloc(1));
    ASSERT_NE(m, nullptr);
    m[0] = 1;
    std::free(m);
}

}  // namespace
