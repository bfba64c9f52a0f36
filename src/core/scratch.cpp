// The per-thread workspace of the exact evaluators.
#include "internal.hpp"

#include <cstdlib>
#include <cstring>

// Declared in internal.hpp.
[[gnu::tls_model("initial-exec")]] constinit thread_local ondrel_scratch *ondrel::thread_scratch = nullptr;

namespace {

using ondrel::thread_scratch;
using ondrel::workspace_vectors_cleared;

// An exponent vector of the workspace: pfrac_init's allocation, cleared only
// while the workspace's vectors are.
void init_vector(pfrac *f) {
    if (workspace_vectors_cleared) {
        pfrac_init(f);
        return;
    }
    f->exps = static_cast<int32_t *>(ondrel::xcalloc_uncleared(ondrel::kPrimeCount, sizeof(int32_t)));
    f->used = 0;
}

// This thread's series state, or null; taken once per series, so the default
// TLS model serves it.
thread_local ondrel::SeriesState *thread_series = nullptr;

ondrel_scratch *create_scratch() {
    // Zero-filled memory already holds fourteen valid zero bigints.
    auto *s = static_cast<ondrel_scratch *>(xcalloc(1, sizeof(ondrel_scratch)));
    workspace_vectors_cleared = false;
    init_vector(&s->prefactor);
    init_vector(&s->aux);
    for (int k = 0; k < 4; ++k) {
        s->lcm[k] = static_cast<int32_t *>(
            ondrel::xcalloc_uncleared(ondrel::kPrimeCount, sizeof(int32_t)));
        s->lcm_len[k] = 0;
    }
    s->terms = nullptr;
    s->terms_cap = 0;
    ondrel_exact_init(&s->exact);
    return s;
}

// Grows terms to exactly n entries, each with its own exponent vector.
void grow_terms(ondrel_scratch *s, int32_t n) {
    s->terms = static_cast<pfrac *>(xrealloc(s->terms, sizeof(pfrac) * static_cast<size_t>(n)));
    for (int32_t k = s->terms_cap; k < n; ++k) init_vector(&s->terms[k]);
    s->terms_cap = n;
}

}  // namespace

[[gnu::tls_model("initial-exec")]] constinit thread_local bool ondrel::workspace_vectors_cleared =
    false;

ondrel_scratch *ondrel::scratch_create() {
    thread_scratch = create_scratch();
    return thread_scratch;
}

void ondrel::workspace_clear_vectors(ondrel_scratch *s) {
    constexpr size_t bytes = sizeof(int32_t) * ondrel::kPrimeCount;
    std::memset(s->prefactor.exps, 0, bytes);
    std::memset(s->aux.exps, 0, bytes);
    for (int32_t *lcm : s->lcm) std::memset(lcm, 0, bytes);
    for (int32_t k = 0; k < s->terms_cap; ++k) std::memset(s->terms[k].exps, 0, bytes);
    workspace_vectors_cleared = true;
}

ondrel_scratch *ondrel_scratch_acquire(void) {
    ondrel_scratch *s = ondrel::scratch_acquire_uncleared();
    ondrel::workspace_vectors_ready(s);
    return s;
}

ondrel::SeriesState *ondrel::series_state_acquire() {
    if (!thread_series) thread_series = series_state_create();
    return thread_series;
}

void ondrel_scratch_relinquish(ondrel_scratch *) {}

void ondrel_scratch_release(void) {
    if (thread_series) {
        ondrel::series_state_destroy(thread_series);
        thread_series = nullptr;
    }
    ondrel_scratch *s = thread_scratch;
    if (!s) return;
    for (bigint &b : s->big) bigint_free(&b);
    pfrac_free(&s->prefactor);
    pfrac_free(&s->aux);
    for (int32_t *lcm : s->lcm) std::free(lcm);
    for (int32_t k = 0; k < s->terms_cap; ++k) pfrac_free(&s->terms[k]);
    std::free(s->terms);
    s->terms = nullptr;
    s->terms_cap = 0;
    // The last result may be marked zero; clear the mark so every bigint is released.
    s->exact.is_zero = 0;
    ondrel_exact_free(&s->exact);
    std::free(s);
    thread_scratch = nullptr;
    workspace_vectors_cleared = false;
}

void ondrel_scratch_terms_reserve(ondrel_scratch *s, int32_t n) {
    if (s->terms_cap >= n) return;
    grow_terms(s, n);
}

void ondrel_scratch_lcm_clear(ondrel_scratch *s, int32_t k) {
    if (s->lcm_len[k] > 0)
        std::memset(s->lcm[k], 0, sizeof(int32_t) * static_cast<size_t>(s->lcm_len[k]));
    s->lcm_len[k] = 0;
}

void ondrel_scratch_lcm_dirty(ondrel_scratch *s, int32_t k, int32_t len) {
    if (s->lcm_len[k] < len) s->lcm_len[k] = len;
}

void ondrel_warmup_to(int32_t n) {
    const int32_t top = (n >= 1 && n <= MAX_FACTORIAL_ARG) ? n : MAX_FACTORIAL_ARG;
    ondrel_scratch *s = ondrel_scratch_acquire();
    if (s->terms_cap <= top) grow_terms(s, top + 1);
    ondrel_factorial_cache_fill(n);
}

int32_t ondrel_thread_local_scratch_available(void) { return 1; }

void ondrel_thread_cleanup(void) {
    ondrel_scratch_release();
    ondrel_factorial_cache_release();
}
