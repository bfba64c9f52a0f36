// Per-thread heap accounting: the benchmark program replaces malloc and its relatives
// with thin wrappers around glibc's own entry points that count, for the calling thread,
// the usable bytes it holds and the allocations it makes.  Frees are charged to the
// thread that frees, which in this library is always the thread that allocated.
#pragma once

#include <cstdint>

namespace bench {

struct HeapCount {
    int64_t live;      // usable bytes allocated by this thread and not yet freed
    uint64_t allocs;   // calls of malloc, calloc, realloc and the aligned forms
};

// False in builds where a sanitizer owns malloc, and in ondrel_count, whose instruction
// counts must not include the wrappers; the counts then stay at zero.
bool heap_counting_available();

// This thread's counts.
HeapCount heap_count();

}  // namespace bench
