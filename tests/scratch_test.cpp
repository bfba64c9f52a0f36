// The per-thread workspace: creation, release, growth of the term fractions,
// the dirty lengths of the common-denominator arrays, and warm-up.
//
// What the workspace allocates is counted with the failure countdown inside
// death tests, each on a new thread, which starts with no workspace and no
// factorial cache.  Inside a death statement, checks write their complaint on
// stderr and exit, since only the child's exit and stderr reach the parent.
#include <ondrel.h>

#include <gtest/gtest.h>

#include "support/death.hpp"
#include "support/threads.hpp"

#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace support;

// Expected stderr of a death test whose first failing allocation is the workspace record itself;
// the byte count in the line tells this failure apart from that of a vector.
const std::string kRecordFails = exact_lines({oom("xcalloc", sizeof(ondrel_scratch))});
// 9052 bytes is one exponent vector: 2263 entries of int32_t at 4 bytes each. The prefactor, aux,
// lcm and term vectors share this size, so they share this line.
const std::string kVectorFails = exact_lines({oom("xcalloc", 9052)});

// The size in the message is that of the whole grown array, not of the added part: going from 5 to
// 8 entries expects 8 * sizeof(pfrac).
std::string terms_grow_fails(size_t entries) {
    return exact_lines({oom("xrealloc", entries * sizeof(pfrac))});
}

// A check inside a death statement.
void require(bool ok, const char *what) {
    // Status 3 is an ordinary exit, not the abort the death tests expect, so a failed check fails
    // the parent's EXPECT_EXIT, which then shows the text written here. _exit also skips atexit
    // handlers and static destructors while other threads may still be running.
    if (ok) return;
    const std::string line = std::string("check failed: ") + what + "\n";
    ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
    _exit(3);
}

// Checks entries 0 to n - 1; callers pass 2263 to cover a whole vector, so a stray value beyond a
// recorded length is found too.
bool all_zero(const int32_t *v, int n) {
    for (int i = 0; i < n; ++i)
        if (v[i] != 0) return false;
    return true;
}

// ---------------------------------------------------------------- acquiring

TEST(ScratchTest, SameWorkspacePerThreadAndOnePerThread) {
    ondrel_scratch *seen[2] = {nullptr, nullptr};
    // Counts one arrival from each worker, so neither gets past the wait until both have stored
    // their pointer.
    std::latch both_acquired(2);
    auto worker = [&](int k) {
        ondrel_scratch *s = ondrel_scratch_acquire();
        EXPECT_NE(s, nullptr);
        EXPECT_EQ(ondrel_scratch_acquire(), s);
        // Relinquishing does not give the workspace up: the acquire that follows must return the
        // same pointer.
        ondrel_scratch_relinquish(s);
        EXPECT_EQ(ondrel_scratch_acquire(), s);
        // The workers write different elements, and the main thread reads them only after both
        // joins, so no lock is needed.
        seen[k] = s;
        both_acquired.arrive_and_wait();  // both alive: the addresses cannot be reused
        ondrel_thread_cleanup();
    };
    std::thread a(worker, 0), b(worker, 1);
    a.join();
    b.join();
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_EQ(ondrel_thread_local_scratch_available(), 1);
}

// Compares a workspace with the state right after creation. The ASSERT lines guard the reads
// through a pointer that follow them; on failure they leave only this function, not the calling
// test.
void expect_fresh(const ondrel_scratch *s) {
    for (const bigint &b : s->big) EXPECT_TRUE(fmpz_is_zero(&b));
    for (const pfrac *f : {&s->prefactor, &s->aux}) {
        ASSERT_NE(f->exps, nullptr);
        EXPECT_EQ(f->used, 0);
        EXPECT_TRUE(all_zero(f->exps, 2263));
    }
    // The two fractions must not share a vector, or a factorial multiplied into one would change
    // the other as well.
    EXPECT_NE(s->prefactor.exps, s->aux.exps);
    for (int k = 0; k < 4; ++k) {
        ASSERT_NE(s->lcm[k], nullptr) << k;
        EXPECT_TRUE(all_zero(s->lcm[k], 2263)) << k;
        EXPECT_EQ(s->lcm_len[k], 0) << k;
    }
    // Creation makes no term array; it first appears with a reservation or a warm-up.
    EXPECT_EQ(s->terms, nullptr);
    EXPECT_EQ(s->terms_cap, 0);
    for (const fmpz *z :
         {&s->exact.sum, &s->exact.num, &s->exact.den, &s->exact.root_num, &s->exact.root_den})
        EXPECT_TRUE(fmpz_is_zero(z));
    // Sign and phase start at 1, so a record that is merely zero-filled would not pass. is_zero
    // starts at 0 although the sum is 0: the flag is separate from the stored integers.
    EXPECT_EQ(s->exact.sum_sign, 1);
    EXPECT_EQ(s->exact.phase, 1);
    EXPECT_EQ(s->exact.is_zero, 0);
}

TEST(ScratchTest, NewWorkspaceIsEmpty) {
    // Workspaces belong to threads, so on a new thread this acquire is the one that creates it.
    on_thread([] { expect_fresh(ondrel_scratch_acquire()); });
}

// Creation: the record, prefactor, aux, then lcm[0..3]: seven allocations.
TEST(ScratchTest, CreationMakesSevenAllocationsInOrder) {
    // Countdown k lets k allocations through and fails the next. With k = 0 the record fails, with
    // k = 1 to 6 one of the six vectors, and with k = 7 creation completes and only the probe
    // after it fails. An eighth allocation would print its own size instead of the probe's.
    for (int64_t k = 0; k <= 7; ++k) {
        SCOPED_TRACE(k);
        const std::string &expected = k == 0 ? kRecordFails : k < 7 ? kVectorFails : kProbeFails;
        EXPECT_EXIT(count_on_fresh_thread([] {}, k, [] { ondrel_scratch_acquire(); }), kAborted,
                    expected);
    }
    // With the workspace made beforehand and a countdown of 0, a single allocation in the acquire
    // and relinquish calls would abort with a line other than the probe's.
    EXPECT_EXIT(count_on_fresh_thread([] { ondrel_scratch_acquire(); }, 0,
                                      [] {
                                          ondrel_scratch *s = ondrel_scratch_acquire();
                                          ondrel_scratch_relinquish(s);
                                          require(ondrel_scratch_acquire() == s, "same pointer");
                                      }),
                kAborted, kProbeFails);
}

// ---------------------------------------------------------------- releasing

TEST(ScratchTest, ReleaseFreesEverythingAndTheNextAcquireStartsAfresh) {
    on_thread([] {
        ondrel_scratch *s = ondrel_scratch_acquire();
        ondrel_scratch_terms_reserve(s, 3);
        // Large values own storage; leak checkers see whether release frees them,
        // also from a record that was last marked zero.
        for (bigint &b : s->big) {
            // 7^300 has 843 bits, far more than an fmpz can hold in its own word, so the value
            // must live in separately allocated storage.
            fmpz_set_ui(&b, 7);
            fmpz_pow_ui(&b, &b, 300);
        }
        for (fmpz *z : {&s->exact.sum, &s->exact.num, &s->exact.den, &s->exact.root_num,
                        &s->exact.root_den})
            fmpz_set(z, &s->big[0]);
        s->exact.is_zero = 1;
        // Leaves nonzero exponents in the prefactor and in a term, and a nonzero lcm length, so
        // that state carried over into the next workspace would fail expect_fresh.
        pfrac_mul_factorial(&s->prefactor, 40);
        pfrac_mul_factorial(&s->terms[2], 40);
        ondrel_scratch_lcm_dirty(s, 1, 9);
        // From here s and the pointers taken from it are dangling. The check below looks at
        // contents only, since the allocator may hand out the same address again.
        ondrel_scratch_release();
        expect_fresh(ondrel_scratch_acquire());
    });
}

// The fraction f is set up before the countdown starts, so only the factorial multiplication is
// counted. Reaching the probe means 10! was still in the cache after the workspace was released.
TEST(ScratchTest, ReleaseKeepsTheFactorialCache) {
    EXPECT_EXIT(
        {
            pfrac f;
            pfrac_init(&f);
            count_on_fresh_thread(
                [] {
                    ondrel_factorial_cache_fill(10);
                    ondrel_scratch_acquire();
                    ondrel_scratch_release();
                },
                0, [&] { pfrac_mul_factorial(&f, 10); });
        },
        kAborted, kProbeFails);
    // A released workspace is created again with its seven allocations.
    EXPECT_EXIT(count_on_fresh_thread(
                    [] {
                        ondrel_scratch_acquire();
                        ondrel_scratch_release();
                    },
                    7, [] { ondrel_scratch_acquire(); }),
                kAborted, kProbeFails);
}

// Two children are needed because the first failing allocation ends the process: one shows that
// the workspace must be created again, the other that the cache table must be. The table takes
// 160168 bytes, 20021 slots of 8 bytes.
TEST(ScratchTest, CleanupReleasesWorkspaceAndCache) {
    EXPECT_EXIT(count_on_fresh_thread(
                    [] {
                        ondrel_warmup_to(10);
                        ondrel_thread_cleanup();
                    },
                    0, [] { ondrel_scratch_acquire(); }),
                kAborted, kRecordFails);
    EXPECT_EXIT(
        {
            pfrac f;
            pfrac_init(&f);
            count_on_fresh_thread(
                [] {
                    ondrel_warmup_to(10);
                    ondrel_thread_cleanup();
                },
                0, [&] { pfrac_mul_factorial(&f, 2); });
        },
        kAborted, exact_lines({oom("xcalloc", 160168)}));
}

// There are no expectations here; the test passes if the calls return. It covers release and
// cleanup before anything exists, each of them twice in a row, and cleanup after both a release
// and a warm-up.
TEST(ScratchTest, ReleaseAndCleanupWithNothingToReleaseAreHarmless) {
    on_thread([] {
        ondrel_scratch_release();
        ondrel_thread_cleanup();
        ondrel_thread_cleanup();
        ondrel_scratch_acquire();
        ondrel_scratch_release();
        ondrel_scratch_release();
        ondrel_warmup_to(5);
        ondrel_thread_cleanup();
        ondrel_thread_cleanup();
    });
}

// ---------------------------------------------------------------- terms

TEST(ScratchTest, TermsGrowToTheCountAskedForAndNeverShrink) {
    on_thread([] {
        ondrel_scratch *s = ondrel_scratch_acquire();
        // Zero and negative counts are accepted and leave the capacity at 0.
        ondrel_scratch_terms_reserve(s, 0);
        ondrel_scratch_terms_reserve(s, -4);
        EXPECT_EQ(s->terms_cap, 0);
        ondrel_scratch_terms_reserve(s, 5);
        EXPECT_EQ(s->terms_cap, 5);
        ondrel_scratch_terms_reserve(s, 3);
        EXPECT_EQ(s->terms_cap, 5);
        for (int i = 0; i < 5; ++i) {
            ASSERT_NE(s->terms[i].exps, nullptr) << i;
            EXPECT_EQ(s->terms[i].used, 0) << i;
            EXPECT_TRUE(all_zero(s->terms[i].exps, 2263)) << i;
        }
        // Existing entries keep their vectors and contents when the array moves.
        pfrac_mul_factorial(&s->terms[4], 12);
        // Growing may move the array of fractions, but each fraction points to a vector allocated
        // on its own, so this pointer stays valid. A pointer to an element of s->terms would not
        // survive the move.
        int32_t *const kept = s->terms[4].exps;
        ondrel_scratch_terms_reserve(s, 8);
        EXPECT_EQ(s->terms_cap, 8);
        EXPECT_EQ(s->terms[4].exps, kept);
        // 12! = 2^10 * 3^5 * 5^2 * 7 * 11 has five primes, hence used 5, and the exponent of 2 is
        // 6 + 3 + 1 = 10.
        EXPECT_EQ(s->terms[4].used, 5);
        EXPECT_EQ(s->terms[4].exps[0], 10);
        for (int i = 5; i < 8; ++i) {
            ASSERT_NE(s->terms[i].exps, nullptr) << i;
            EXPECT_EQ(s->terms[i].used, 0) << i;
        }
    });
}

TEST(ScratchTest, TermsGrowthAllocations) {
    // before is reserved uncounted, then the step to after is counted. Growth costs one array plus
    // one vector per new entry: 0 to 5 takes 1 + 5 = 6 allocations, 5 to 8 takes 1 + 3 = 4, and a
    // countdown of that size reaches the probe.
    struct Row {
        const char *name;
        int before, after;
        int64_t countdown;
        std::string expected;
    };
    const Row rows[] = {
        {"array first", 0, 5, 0, terms_grow_fails(5)},
        {"then the vectors", 0, 5, 1, kVectorFails},
        {"one array and five vectors", 0, 5, 6, kProbeFails},
        {"growth reallocates to the new size", 5, 8, 0, terms_grow_fails(8)},
        {"and adds only the new vectors", 5, 8, 4, kProbeFails},
        {"no growth", 5, 3, 0, kProbeFails},
        {"same size", 5, 5, 0, kProbeFails},
        {"zero", 5, 0, 0, kProbeFails},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EXIT(count_on_fresh_thread(
                        [&] {
                            // Acquiring here keeps the workspace's own seven allocations out of
                            // the count; the acquire in the counted part then just returns the
                            // pointer.
                            ondrel_scratch *s = ondrel_scratch_acquire();
                            if (row.before > 0) ondrel_scratch_terms_reserve(s, row.before);
                        },
                        row.countdown,
                        [&] { ondrel_scratch_terms_reserve(ondrel_scratch_acquire(), row.after); }),
                    kAborted, row.expected);
    }
}

// ---------------------------------------------------------------- lcm arrays

TEST(ScratchTest, LcmDirtyLengthsOnlyGrowAndClearResets) {
    on_thread([] {
        ondrel_scratch *s = ondrel_scratch_acquire();
        // A length must cover the nonzero entries of its array, so it is raised before the writes
        // below. A smaller request, 3 after 5, leaves it at 5.
        ondrel_scratch_lcm_dirty(s, 0, 5);
        ondrel_scratch_lcm_dirty(s, 0, 3);
        EXPECT_EQ(s->lcm_len[0], 5);
        for (int i = 0; i < 5; ++i) s->lcm[0][i] = 10 + i;
        ondrel_scratch_lcm_dirty(s, 2, 7);
        // The values run from -1 to -7, none of them zero, so entry 6 can show that clearing array
        // 0 leaves array 2 alone.
        for (int i = 0; i < 7; ++i) s->lcm[2][i] = -i - 1;
        EXPECT_EQ(s->lcm_len[1], 0);
        EXPECT_EQ(s->lcm_len[2], 7);
        EXPECT_EQ(s->lcm_len[3], 0);

        ondrel_scratch_lcm_clear(s, 0);
        EXPECT_EQ(s->lcm_len[0], 0);
        EXPECT_TRUE(all_zero(s->lcm[0], 2263));
        EXPECT_EQ(s->lcm_len[2], 7);
        EXPECT_EQ(s->lcm[2][6], -7);

        // The largest length, 2263, makes index 2262 the last valid one; clearing must reach that
        // entry as well.
        ondrel_scratch_lcm_dirty(s, 3, 2263);
        s->lcm[3][2262] = 4;
        ondrel_scratch_lcm_clear(s, 3);
        EXPECT_TRUE(all_zero(s->lcm[3], 2263));
        ondrel_scratch_lcm_clear(s, 2);
        EXPECT_TRUE(all_zero(s->lcm[2], 2263));
        ondrel_scratch_lcm_clear(s, 1);  // nothing dirty
        EXPECT_EQ(s->lcm_len[1], 0);
    });
}

// ---------------------------------------------------------------- warm-up

TEST(ScratchTest, WarmupSizesTermsForTheRange) {
    struct Row {
        int n, terms_cap;
    };
    // Terms are indexed from 0 to n, so n = 10 needs 11 entries. Each row gets a new thread, as a
    // capacity left by a larger row would hide a wrong size.
    for (Row row : {Row{10, 11}, Row{1, 2}, Row{2, 3}}) {
        on_thread([row] {
            ondrel_warmup_to(row.n);
            ondrel_scratch *s = ondrel_scratch_acquire();
            EXPECT_EQ(s->terms_cap, row.terms_cap) << row.n;
            for (int i = 0; i < s->terms_cap; ++i) {
                ASSERT_NE(s->terms[i].exps, nullptr);
                EXPECT_EQ(s->terms[i].used, 0);
            }
            if (row.n > 1) {
                ondrel_warmup_to(row.n - 1);  // smaller: nothing shrinks
                EXPECT_EQ(s->terms_cap, row.terms_cap) << row.n;
            }
        });
    }
}

TEST(ScratchTest, WarmupFillsTheCacheUpToItsArgument) {
    EXPECT_EXIT(
        {
            pfrac f;
            pfrac_init(&f);
            count_on_fresh_thread([] { ondrel_warmup_to(10); }, 0, [&] {
                // 0! and 1! have no cache entries and need none, so the loop may start at 0
                // without allocating.
                for (int n = 0; n <= 10; ++n) pfrac_mul_factorial(&f, n);
            });
        },
        kAborted, kProbeFails);
    // One past the warmed range the entry has to be built: 11! involves the primes 2, 3, 5, 7 and
    // 11, five exponents of 4 bytes, hence 20 bytes.
    EXPECT_EXIT(
        {
            pfrac f;
            pfrac_init(&f);
            count_on_fresh_thread([] { ondrel_warmup_to(10); }, 0,
                                  [&] { pfrac_mul_factorial(&f, 11); });
        },
        kAborted, exact_lines({oom("xmalloc", 20)}));
    // warmup_to(1): the table, no entries.
    EXPECT_EXIT(
        {
            pfrac f;
            pfrac_init(&f);
            count_on_fresh_thread([] { ondrel_warmup_to(1); }, 0,
                                  [&] { pfrac_mul_factorial(&f, 2); });
        },
        kAborted, exact_lines({oom("xmalloc", 4)}));
}

// warmup_to(3) on a new thread: the workspace, the term array of four entries
// and their vectors, then the cache table and entries 2 and 3.
TEST(ScratchTest, WarmupAllocationsInOrder) {
    struct Row {
        int64_t countdown;
        std::string expected;
    };
    // Countdowns 0 to 6 fall in the workspace, 7 is the term array, 8 to 11 its four vectors, 12
    // the cache table. Entry 2 has one prime (4 bytes) and entry 3 has two (8 bytes), which makes
    // 15 allocations before the probe.
    const Row rows[] = {
        {0, kRecordFails},
        {6, kVectorFails},
        {7, terms_grow_fails(4)},
        {8, kVectorFails},
        {11, kVectorFails},
        {12, exact_lines({oom("xcalloc", 160168)})},
        {13, exact_lines({oom("xmalloc", 4)})},
        {14, exact_lines({oom("xmalloc", 8)})},
        {15, kProbeFails},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.countdown);
        EXPECT_EXIT(count_on_fresh_thread([] {}, row.countdown, [] { ondrel_warmup_to(3); }),
                    kAborted, row.expected);
    }
}

// Terms are resized when terms_cap <= top, and then to top + 1 entries.
TEST(ScratchTest, WarmupGrowsTermsOnlyWhenTooSmall) {
    struct Row {
        const char *name;
        int reserved, n;
        std::string expected;
    };
    const Row rows[] = {
        {"already top + 1", 11, 10, kProbeFails},
        {"larger", 40, 10, kProbeFails},
        {"exactly top", 10, 10, terms_grow_fails(11)},
        {"smaller", 4, 10, terms_grow_fails(11)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EXIT(count_on_fresh_thread(
                        [&] {
                            ondrel_scratch_terms_reserve(ondrel_scratch_acquire(), row.reserved);
                            // Filling the cache beforehand leaves term growth as the only possible
                            // allocation in the counted warm-up; otherwise the rows that expect
                            // the probe would stop at the cache table.
                            ondrel_factorial_cache_fill(row.n);
                        },
                        0, [&] { ondrel_warmup_to(row.n); }),
                    kAborted, row.expected);
    }
}

// Zero, negative and oversized arguments all mean the whole range: the term
// array is sized to 20021 entries before anything else of the warm-up.
TEST(ScratchTest, WarmupOutOfRangeSizesTermsForTheWholeRange) {
    // The countdown of 7 passes the workspace's allocations, so the next one shows the array size.
    // 20020 is the largest argument in range and gives the same 20021 entries. For INT_MAX the
    // range has to be applied before adding 1, which would overflow an int.
    for (int n : {0, -3, 20021, 20020, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(n);
        EXPECT_EXIT(count_on_fresh_thread([] {}, 7, [n] { ondrel_warmup_to(n); }), kAborted,
                    terms_grow_fails(20021));
    }
}

// The whole range once, for real: 20021 term fractions with their own vectors
// and the full factorial cache; afterwards nothing in range allocates, and the
// cache is filled to the whole range again by each out-of-range argument.
void full_warmup_checks() {
    ondrel_warmup_to(0);
    ondrel_scratch *s = ondrel_scratch_acquire();
    require(s->terms_cap == 20021, "terms_cap 20021 after warmup_to(0)");
    for (int i = 0; i < s->terms_cap; ++i) {
        require(s->terms[i].exps != nullptr, "every term has its vector");
        require(s->terms[i].used == 0, "every term is empty");
        if (i > 0) require(s->terms[i].exps != s->terms[i - 1].exps, "vectors are distinct");
    }
    require(all_zero(s->terms[20020].exps, 2263), "last term is zero");
    pfrac f;
    pfrac_init(&f);
    // Dividing by n! right after multiplying brings f back to where it was, so its exponents do
    // not pile up over the 20019 rounds, while each cache entry is still looked up.
    auto every_factorial = [&] {
        for (int n = 2; n <= MAX_FACTORIAL_ARG; ++n) {
            pfrac_mul_factorial(&f, n);
            pfrac_div_factorial(&f, n);
        }
    };
    // From this point an allocation aborts with its own size in the message, which the parent
    // tells apart from the probe's.
    xalloc_set_test_failure_countdown(0);
    every_factorial();
    ondrel_warmup_to(10);
    ondrel_warmup_to(0);
    require(s->terms_cap == 20021, "no shrink");
    for (int n : {-3, 20021, 20020}) {
        // Drops only the cache and keeps the workspace, so the next warm-up has to rebuild the
        // entries but not the terms.
        ondrel_factorial_cache_release();
        // Arguments 2 to 20020 make 20019 entries, plus one table. A further allocation in the
        // refill would abort.
        xalloc_set_test_failure_countdown(1 + 20019);  // the table and every entry, no terms
        ondrel_warmup_to(n);
        // Set back to 0 so that allowance left over from an incomplete refill cannot hide an entry
        // built later by every_factorial.
        xalloc_set_test_failure_countdown(0);
        every_factorial();
        require(s->terms_cap == 20021, "terms unchanged");
    }
    // The countdown is still 0, so this call aborts with the line the parent expects; it is
    // reached only when the checks above have passed.
    xmalloc(kProbeBytes);
}

TEST(ScratchTest, WarmupOfTheWholeRange) {
    EXPECT_EXIT(
        {
            std::thread(full_warmup_checks).join();
            std::exit(0);
        },
        kAborted, kProbeFails);
}

}  // namespace
