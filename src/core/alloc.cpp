// The library's allocators, the test failure countdown and the fatal-error routine.
#include "internal.hpp"

#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace {

// Negative: disarmed.  Zero: the next allocation fails.  Positive k: k more
// allocations succeed.  Deliberately a plain variable: while it is negative it is
// only read, and arming it is for programs that use the library from one thread.
int64_t failure_countdown = -1;

// Decides whether the allocation about to be made may reach the system allocator.
bool allocation_allowed() {
    const int64_t left = failure_countdown;
    if (left < 0) return true;
    if (left == 0) return false;
    failure_countdown = left - 1;
    return true;
}

[[noreturn]] void out_of_memory(const char *allocator, size_t bytes) {
    std::fprintf(stderr, "libondrel: out of memory (%s, %zu bytes)\n", allocator, bytes);
    std::abort();
}

}  // namespace

namespace ondrel {

void fatal(const char *message) {
    std::fprintf(stderr, "libondrel: %s\n", message);
    std::abort();
}

void *UncountedHeap::do_allocate(size_t bytes, size_t alignment) {
    void *p = alignment <= alignof(std::max_align_t)
                  ? std::malloc(bytes)
                  : std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
    if (!p) out_of_memory("xmalloc", bytes);
    return p;
}

void UncountedHeap::do_deallocate(void *p, size_t, size_t) { std::free(p); }

}  // namespace ondrel

void *xmalloc(size_t size) {
    void *p = allocation_allowed() ? std::malloc(size) : nullptr;
    if (!p) out_of_memory("xmalloc", size);
    return p;
}

void *xcalloc(size_t count, size_t size) {
    size_t bytes;
    // A product beyond size_t is reported as the largest size; calloc refuses it anyway.
    if (__builtin_mul_overflow(count, size, &bytes)) bytes = SIZE_MAX;
    void *p = allocation_allowed() ? std::calloc(count, size) : nullptr;
    if (!p) out_of_memory("xcalloc", bytes);
    return p;
}

void *ondrel::xcalloc_uncleared(size_t count, size_t size) {
    size_t bytes;
    if (__builtin_mul_overflow(count, size, &bytes)) bytes = SIZE_MAX;
    void *p = allocation_allowed() ? std::malloc(bytes) : nullptr;
    if (!p) out_of_memory("xcalloc", bytes);
    return p;
}

void *xrealloc(void *ptr, size_t size) {
    void *p = allocation_allowed() ? std::realloc(ptr, size) : nullptr;
    if (!p) out_of_memory("xrealloc", size);
    return p;
}

void xalloc_set_test_failure_countdown(int64_t n) { failure_countdown = n; }
