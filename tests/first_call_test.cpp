// The first calls on a new thread: the workspace's exponent vectors and the
// factorial table are allocated without being cleared and cleared as far as the
// evaluations use them.  Each case runs on a new thread whose heap is first
// dirtied (blocks of the same sizes filled with ones and freed, so that the
// library's allocations take that memory back), and must give the same bits as a
// warm thread, and leave every vector that the exported workspace shows cleared.
#include <ondrel.h>

#include <gtest/gtest.h>

#include "support/threads.hpp"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Blocks of the sizes the workspace and the factorial table take, filled with
// ones and freed: the allocator hands the same memory to the library next.
void dirty_heap() {
    std::vector<void *> blocks;
    for (size_t bytes : {size_t{9052}, size_t{9052}, size_t{9052}, size_t{9052}, size_t{9052},
                         size_t{9052}, size_t{9052}, size_t{9052},
                         sizeof(int32_t *) * (MAX_FACTORIAL_ARG + 1)}) {
        void *p = std::malloc(bytes);
        std::memset(p, 0xff, bytes);
        blocks.push_back(p);
    }
    for (void *p : blocks) std::free(p);
}

// Runs f on a new thread with a dirtied heap (under AddressSanitizer new blocks
// are filled with a pattern anyway); the thread then cleans up as
// support::run_threads does.
void on_new_thread(const std::function<void()> &f) {
    support::on_thread([&] {
        dirty_heap();
        f();
    });
}

uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }

// Every exponent vector of the exported workspace is zero beyond its recorded
// length (used, lcm_len), over the whole table: what the evaluators rely on.
void expect_workspace_clear() {
    ondrel_scratch *s = ondrel_scratch_acquire();
    auto clear_from = [](const int32_t *v, int from) {
        for (int i = from; i < g_nprimes; ++i)
            if (v[i] != 0) return false;
        return true;
    };
    EXPECT_TRUE(clear_from(s->prefactor.exps, s->prefactor.used));
    EXPECT_TRUE(clear_from(s->aux.exps, s->aux.used));
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(clear_from(s->lcm[k], s->lcm_len[k])) << "lcm " << k;
    for (int32_t k = 0; k < s->terms_cap; ++k)
        EXPECT_TRUE(clear_from(s->terms[k].exps, s->terms[k].used)) << "term " << k;
}

struct Call {
    const char *what;
    std::function<double()> f;
};

// Small symbols (lanes, no vector touched), medium ones (wide lanes), the general
// path beyond 226!, and the families that take the workspace with its vectors
// cleared from the start.
const std::vector<Call> &calls() {
    static const std::vector<Call> c = {
        {"3j small", [] { return wigner3j(6, 4, 4, 2, -2, 0); }},
        {"3j closed form", [] { return wigner3j(8, 6, 4, 0, 0, 0); }},
        {"3j medium", [] { return wigner3j(100, 80, 60, 10, -20, 10); }},
        {"3j beyond the lanes", [] { return wigner3j(300, 240, 200, 20, -10, -10); }},
        {"3j cr", [] { return wigner3j_cr(9, 7, 4, 3, -1, -2); }},
        {"6j small", [] { return wigner6j(8, 6, 4, 6, 8, 6); }},
        {"6j beyond the lanes", [] { return wigner6j(300, 260, 200, 280, 240, 220); }},
        {"6j cr", [] { return wigner6j_cr(60, 50, 40, 50, 60, 30); }},
        {"9j", [] { return wigner9j(8, 6, 4, 6, 8, 6, 4, 6, 8); }},
        {"9j beyond the lanes", [] { return wigner9j(200, 150, 250, 100, 180, 120, 240, 170, 210); }},
        {"9j cr", [] { return wigner9j_cr(60, 61, 59, 61, 60, 59, 59, 59, 60); }},
        {"Clebsch-Gordan", [] { return clebsch_gordan(6, 2, 4, -2, 8, 0); }},
        {"Gaunt", [] { return gaunt(4, 2, 2, 2, -2, 0); }},
    };
    return c;
}

TEST(FirstCallTest, EveryOrderOfFirstCallsGivesTheWarmBits) {
    std::vector<uint64_t> warm;
    for (const Call &c : calls()) warm.push_back(bits(c.f()));
    const size_t n = calls().size();
    // Each call first on its thread, then the rest in order; and all in reverse.
    for (size_t first = 0; first < n; ++first) {
        on_new_thread([&] {
            for (size_t k = 0; k < n; ++k) {
                const size_t i = (first + k) % n;
                EXPECT_EQ(bits(calls()[i].f()), warm[i]) << calls()[i].what << " after "
                                                         << calls()[first].what;
            }
        });
    }
    on_new_thread([&] {
        for (size_t k = n; k-- > 0;) EXPECT_EQ(bits(calls()[k].f()), warm[k]) << calls()[k].what;
    });
}

TEST(FirstCallTest, TheExportedWorkspaceIsClearAfterAnyFirstCall) {
    for (const Call &c : calls()) {
        SCOPED_TRACE(c.what);
        on_new_thread([&] {
            c.f();
            expect_workspace_clear();
        });
    }
}

TEST(FirstCallTest, AReleasedWorkspaceIsClearedAgain) {
    // After ondrel_thread_cleanup the next workspace and table are new
    // allocations, uncleared again: the same thread must clear them again.
    on_new_thread([] {
        const double big = wigner3j(300, 240, 200, 20, -10, -10);
        const double small = wigner3j(6, 4, 4, 2, -2, 0);
        ondrel_thread_cleanup();
        dirty_heap();
        EXPECT_EQ(bits(wigner3j(6, 4, 4, 2, -2, 0)), bits(small));
        EXPECT_EQ(bits(wigner3j(300, 240, 200, 20, -10, -10)), bits(big));
        expect_workspace_clear();
    });
}

TEST(FirstCallTest, TheFactorialTableIsClearedAsFarAsLookupsReach) {
    // Lookups that step beyond the cleared part of the table one by one and by
    // leaps, then a fill of the whole table: every entry is the exact vector.
    on_new_thread([] {
        pfrac f;
        pfrac_init(&f);
        for (int n : {3, 63, 64, 65, 130, 129, 1000, 20020, 20019, 2}) {
            pfrac_mul_factorial(&f, n);
            pfrac_div_factorial(&f, n);
        }
        for (int i = 0; i < g_nprimes; ++i) ASSERT_EQ(f.exps[i], 0) << i;
        ondrel_factorial_cache_fill(0);
        for (int n : {5000, 64, 20020}) {
            pfrac_zero(&f);
            pfrac_mul_factorial(&f, n);
            for (int i = 0; i < f.used; ++i) ASSERT_EQ(f.exps[i], legendre_valuation(n, i)) << n;
        }
        pfrac_free(&f);
    });
}

}  // namespace
