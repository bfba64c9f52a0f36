/*
 * Replaces the program's heap functions with wrappers that forward to glibc's __libc_ entry points
 * and keep a count per thread on the way. A new block passes through noted(), which adds its
 * usable size; free and realloc take the same measure off, so a block has to be measured while it
 * is still allocated. Where the wrappers are compiled out, heap_count() reads zeros.
 */
#include "heap_count.hpp"

#include <cerrno>
#include <cstddef>
#include <malloc.h>

#if defined(BENCH_NO_HEAP_COUNT) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BENCH_COUNT_HEAP 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define BENCH_COUNT_HEAP 0
#endif
#endif
#ifndef BENCH_COUNT_HEAP
#define BENCH_COUNT_HEAP 1
#endif

namespace {
// Initial-exec TLS in the executable: reading it never allocates, so the wrappers
// below may use it from the very first allocation of every thread.
thread_local bench::HeapCount tls_count __attribute__((tls_model("initial-exec"))) = {0, 0};
}  // namespace

namespace bench {
bool heap_counting_available() { return BENCH_COUNT_HEAP != 0; }
HeapCount heap_count() { return tls_count; }
}  // namespace bench

#if BENCH_COUNT_HEAP
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void *__libc_valloc(size_t);
void *__libc_pvalloc(size_t);
void __libc_free(void *);
}

namespace {
void *noted(void *p) {
    if (p) {
        tls_count.live += static_cast<int64_t>(malloc_usable_size(p));
        ++tls_count.allocs;
    }
    return p;
}
}  // namespace

extern "C" {
void *malloc(size_t n) { return noted(__libc_malloc(n)); }
void *calloc(size_t n, size_t size) { return noted(__libc_calloc(n, size)); }
void free(void *p) {
    // Read before __libc_free, because p may not be passed to malloc_usable_size once it is freed.
    if (p) tls_count.live -= static_cast<int64_t>(malloc_usable_size(p));
    __libc_free(p);
}
void *realloc(void *p, size_t n) {
    const int64_t old = p ? static_cast<int64_t>(malloc_usable_size(p)) : 0;
    void *q = __libc_realloc(p, n);
    if (q) {
        // Books the net change: usable sizes 24, then 40, add 16. A failed call with n nonzero
        // leaves p allocated, so neither branch touches the count.
        tls_count.live += static_cast<int64_t>(malloc_usable_size(q)) - old;
        ++tls_count.allocs;
    } else if (n == 0 && p) {
        tls_count.live -= old;  // realloc(p, 0) frees p
    }
    return q;
}
void *memalign(size_t align, size_t n) { return noted(__libc_memalign(align, n)); }
void *aligned_alloc(size_t align, size_t n) { return noted(__libc_memalign(align, n)); }
void *valloc(size_t n) { return noted(__libc_valloc(n)); }
void *pvalloc(size_t n) { return noted(__libc_pvalloc(n)); }
int posix_memalign(void **out, size_t align, size_t n) {
    // With 8-byte pointers 24 is refused, as 24 & 23 is 16, while 32 & 31 is 0.
    if (align < sizeof(void *) || (align & (align - 1)) != 0) return EINVAL;
    void *p = noted(__libc_memalign(align, n));
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
}
#endif
