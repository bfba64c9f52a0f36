// One table of factorial exponent vectors for every thread of the process, for
// programs that evaluate large symbols on many threads: each thread would
// otherwise build its own copy of the same read-only vectors (about 92 MiB for
// the whole range).
//
// Readers never lock.  A generation is built completely, then published with a
// release store of shared_factorials; the lookups read it with acquire loads.
// A generation never changes and is never freed while sharing is on: a larger
// share builds a new one, which reuses the older entries and adds the missing
// ones, so a thread that still evaluates with the older generation keeps valid
// pointers.  Only the builders (and unshare) take a lock, which one builds
// under while the others wait.
#include "internal.hpp"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <type_traits>

constinit std::atomic<const ondrel::SharedFactorials *> ondrel::shared_factorials{nullptr};

namespace {

using ondrel::SharedFactorials;

// Serialises the builders and unshare.  Constant-initialised and trivially
// destructible: nothing runs at load or unload.
constinit std::mutex builders;
static_assert(std::is_trivially_destructible_v<std::mutex>);

// The generation that holds 2! .. n!: older's entries and the new ones from
// older->top + 1 (or 2) on.  Two allocations through the library's allocators,
// the block of the new exponents first and then the generation itself.
const SharedFactorials *extend(const SharedFactorials *older, int n) {
    const int from = older ? older->top + 1 : 2;
    size_t count = 0;
    for (int m = from; m <= n; ++m)
        count += static_cast<size_t>(ondrel::shared_factorial_span(ondrel::prime_count(m)));
    uint16_t *block =
        count ? static_cast<uint16_t *>(xmalloc(count * sizeof(uint16_t))) : nullptr;
    auto *g = static_cast<SharedFactorials *>(xcalloc(1, sizeof(SharedFactorials)));
    if (older) std::copy_n(older->entry, older->top + 1, g->entry);
    uint16_t *at = block;
    for (int m = from; m <= n; ++m) {
        const int len = ondrel::prime_count(m), span = ondrel::shared_factorial_span(len);
        // Legendre's exponents of a factorial in the table are at most 20013.
        for (int i = 0; i < len; ++i) at[i] = static_cast<uint16_t>(legendre_valuation(m, i));
        std::fill(at + len, at + span, uint16_t{0});
        g->entry[m] = at;
        at += span;
    }
    g->top = n;
    g->block = block;
    g->older = older;
    return g;
}

}  // namespace

int ondrel_factorial_cache_share(int n) {
    if (n < 1 || n > MAX_FACTORIAL_ARG) n = MAX_FACTORIAL_ARG;
    // Once the table reaches n, a call costs one load.
    if (const SharedFactorials *t = ondrel::shared_factorials.load(std::memory_order_acquire);
        t && t->top >= n)
        return 0;
    std::lock_guard<std::mutex> hold(builders);
    // Under the lock every earlier publication is visible: the builders publish
    // only while they hold it.
    const SharedFactorials *t = ondrel::shared_factorials.load(std::memory_order_relaxed);
    if (t && t->top >= n) return 0;
    ondrel::shared_factorials.store(extend(t, n), std::memory_order_release);
    return 0;
}

void ondrel_factorial_cache_unshare(void) {
    std::lock_guard<std::mutex> hold(builders);
    const SharedFactorials *t =
        ondrel::shared_factorials.exchange(nullptr, std::memory_order_acq_rel);
    while (t) {
        const SharedFactorials *older = t->older;
        std::free(t->block);
        std::free(const_cast<SharedFactorials *>(t));
        t = older;
    }
}
