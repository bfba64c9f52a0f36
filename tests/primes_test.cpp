// Prime tables, Legendre's formula and the per-thread factorial-exponent cache.
//
// The cache is only reachable through the fractions that read it, so its
// contents are read back through pfrac_mul_factorial, and what it builds is
// counted with the allocation countdown inside death tests.
#include <ondrel.h>

#include <gtest/gtest.h>

#include "support/death.hpp"

#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace support;

// Reference tables computed here by a sieve.
struct Sieve {
    // In increasing order, so primes[i] can be compared with g_primes[i] and i serves as the prime
    // index that legendre_valuation takes.
    std::vector<int> primes;
    std::vector<int> pi;  // pi[n] for n = 0 .. limit
    // The limit must not be negative. Both tables have limit + 1 elements, so that limit itself is
    // a valid index.
    explicit Sieve(int limit) : pi(limit + 1, 0) {
        std::vector<bool> composite(limit + 1, false);
        for (int n = 2; n <= limit; ++n) {
            if (composite[n]) continue;
            primes.push_back(n);
            // Smaller multiples of n have a smaller prime factor and are already marked, so
            // marking can start at n * n.
            for (long m = static_cast<long>(n) * n; m <= limit; m += n) composite[m] = true;
        }
        // A running count: pi[n] is the number of primes up to and including n, for example pi[10]
        // = 4 for 2, 3, 5 and 7. The loop starts at 1 because it reads pi[n - 1]; pi[0] stays 0.
        for (int n = 1; n <= limit; ++n)
            pi[n] = pi[n - 1] + (n >= 2 && !composite[n] ? 1 : 0);
    }
};

// Built on the first call and kept until the program ends, so references into it stay valid. The
// limit 30000 lies past both PRIME_SIEVE_LIMIT and MAX_FACTORIAL_ARG + 1, which lets the tests
// look at the first prime the library's table leaves out.
const Sieve &sieve() {
    static const Sieve s(30000);
    return s;
}

// Above PRIME_SIEVE_LIMIT the count is held at 2263. That is exact up to 20020, because the next
// prime is 20021; larger n must not be passed.
int pi_of(int n) { return n <= PRIME_SIEVE_LIMIT ? sieve().pi[n] : 2263; }

// Legendre's formula in 64-bit arithmetic, independent of the library's.
int64_t legendre_reference(int64_t n, int64_t p) {
    // Adds the multiples of p, of p^2 and so on up to n: for n = 10 and p = 2 that is 5 + 2 + 1 =
    // 8. With n at most INT_MAX and p at most 20011, the last q stays below 2^46, so the 64-bit
    // product cannot overflow.
    int64_t e = 0;
    for (int64_t q = p; q <= n; q *= p) e += n / q;
    return e;
}

TEST(PrimesTest, TablesMatchASieve) {
    const Sieve &s = sieve();
    // These counts are asserted before the loops, which use g_nprimes and the limit as bounds for
    // indexing both sets of tables.
    ASSERT_EQ(g_nprimes, 2263);
    ASSERT_EQ(s.pi[PRIME_SIEVE_LIMIT], 2263);
    for (int i = 0; i < g_nprimes; ++i) ASSERT_EQ(g_primes[i], s.primes[i]) << i;
    for (int n = 0; n <= PRIME_SIEVE_LIMIT; ++n) ASSERT_EQ(g_pi_table[n], s.pi[n]) << n;
    EXPECT_EQ(g_primes[g_nprimes - 1], PRIME_SIEVE_LIMIT);
    // The factorial limit stops just before the first prime beyond the table.
    EXPECT_EQ(s.pi[MAX_FACTORIAL_ARG], s.pi[PRIME_SIEVE_LIMIT]);
    // 20021 is prime, so the count steps from 2263 to 2264 exactly one past the largest factorial
    // argument.
    EXPECT_EQ(s.pi[MAX_FACTORIAL_ARG + 1], s.pi[PRIME_SIEVE_LIMIT] + 1);
    EXPECT_EQ(ondrel_max_factorial_arg(), MAX_FACTORIAL_ARG);
    EXPECT_EQ(ondrel_max_factorial_arg(), 20020);
}

TEST(PrimesTest, LegendreValuationTable) {
    struct Row {
        int n, i, expected;
    };
    // The second column is a prime index, not a prime: index 2 is the prime 5, and 25! holds it 5
    // + 1 = 6 times. Index 2262 is 20011, the last prime of the table, hence 0 at n = 20010 and 1
    // at 20011. For the prime 2 the exponent is n minus the number of one bits of n, which gives
    // INT_MAX - 31.
    const Row rows[] = {
        {10, 0, 8},       {10, 1, 4},         {25, 2, 6},     {4, 2, 0},
        {0, 0, 0},        {1, 0, 0},          {2, 0, 1},      {20020, 0, 20013},
        {20020, 1, 10007}, {20020, 2262, 1},  {20010, 2262, 0}, {20011, 2262, 1},
        {1024, 0, 1023},  {INT_MAX, 0, INT_MAX - 31},
    };
    for (const Row &row : rows)
        EXPECT_EQ(legendre_valuation(row.n, row.i), row.expected) << row.n << ", " << row.i;
}

// Every prime index for small n and for arguments around the limits, and very
// large n, where powers of the prime must stop before they overflow 32 bits.
TEST(PrimesTest, LegendreValuationAgreesWithReference) {
    std::vector<int> ns;
    for (int n = 0; n <= 300; ++n) ns.push_back(n);
    // Exact powers such as 4096 = 2^12 and 19683 = 3^9 test the point where the last power equals
    // n. 46340 is the largest integer whose square fits in a signed 32-bit int.
    for (int n : {1000, 4096, 10007, 16384, 19683, 20000, 20010, 20011, 20012, 20020, 46340,
                  65536, 1000000, 1 << 30, INT_MAX - 1, INT_MAX})
        ns.push_back(n);
    for (int n : ns)
        for (int i = 0; i < g_nprimes; ++i)
            ASSERT_EQ(legendre_valuation(n, i), legendre_reference(n, sieve().primes[i]))
                << "n " << n << " prime " << sieve().primes[i];
}

// Reads entry n of this thread's cache through a fraction that starts empty.
std::vector<int32_t> entry_via_fraction(pfrac *f, int n) {
    // The fraction must be empty first, since the factorial's exponents are added to those already
    // there. The result is a copy, so f can be used again for the next entry.
    pfrac_zero(f);
    pfrac_mul_factorial(f, n);
    return std::vector<int32_t>(f->exps, f->exps + f->used);
}

TEST(PrimesTest, EntryValuesTable) {
    struct Row {
        int n;
        std::vector<int32_t> exps;
    };
    // A list ends at the largest prime not above n: 10! = 2^8 3^4 5^2 7 gives four exponents, and
    // 12! gives five because 11 joins.
    const Row rows[] = {
        {2, {1}},
        {3, {1, 1}},
        {4, {3, 1}},
        {5, {3, 1, 1}},
        {10, {8, 4, 2, 1}},
        {12, {10, 5, 2, 1, 1}},
    };
    pfrac f;
    pfrac_init(&f);
    for (const Row &row : rows) EXPECT_EQ(entry_via_fraction(&f, row.n), row.exps) << row.n;

    const std::vector<int32_t> top = entry_via_fraction(&f, 20020);
    ASSERT_EQ(top.size(), 2263u);
    EXPECT_EQ(top[0], 20013);
    EXPECT_EQ(top[1], 10007);
    // There is no prime from 20012 to 20020, so these entries all have the length of entry 20011,
    // and 20011 divides each of the factorials just once.
    for (int n = 20012; n <= 20020; ++n) {
        const std::vector<int32_t> v = entry_via_fraction(&f, n);
        ASSERT_EQ(v.size(), 2263u) << n;
        EXPECT_EQ(v.back(), 1) << n;
    }
    pfrac_free(&f);
    ondrel_factorial_cache_release();
}

// Every entry 2 .. 20020 against exponents built up here one factor at a time.
TEST(PrimesTest, EveryEntryMatchesIncrementalFactorization) {
    const Sieve &s = sieve();
    // Holds the exponents of n! and carries them from one n to the next, so the loop below must
    // visit each n in order and skip none.
    std::vector<int32_t> reference(2263, 0);
    pfrac f;
    pfrac_init(&f);
    for (int n = 2; n <= MAX_FACTORIAL_ARG; ++n) {
        int m = n;
        for (int i = 0; m > 1; ++i) {
            // Once the square of the next prime exceeds m, what is left of n is itself prime and
            // pi[m] - 1 is its index. For n = 14, dividing by 2 leaves 7; 3 * 3 > 7, so index
            // pi[7] - 1 = 3 is raised. For n = 8 the divisions reach 1 and the outer loop ends
            // instead.
            if (i == 2263 || static_cast<long>(s.primes[i]) * s.primes[i] > m) {
                ++reference[s.pi[m] - 1];
                break;
            }
            while (m % s.primes[i] == 0) {
                ++reference[i];
                m /= s.primes[i];
            }
        }
        pfrac_zero(&f);
        pfrac_mul_factorial(&f, n);
        const int len = pi_of(n);
        // Checked before the memcmp, which reads len exponents from f.
        ASSERT_EQ(f.used, len) << n;
        ASSERT_EQ(std::memcmp(f.exps, reference.data(), sizeof(int32_t) * len), 0) << n;
        // Exponents past the used length must read as zero up to the last of the 2263. One n in 97
        // is sampled.
        if (n % 97 == 0) {
            for (int i = len; i < 2263; ++i) ASSERT_EQ(f.exps[i], 0) << n;
        }
    }
    pfrac_free(&f);
    ondrel_factorial_cache_release();
}

// ---------------------------------------------------------------- what the cache allocates

struct Fraction {
    // Ties pfrac_free to the scope. Hand it on by reference, as the lambdas below do, because a
    // copy would run pfrac_free on the same contents twice.
    pfrac f;
    Fraction() { pfrac_init(&f); }
    ~Fraction() { pfrac_free(&f); }
};

TEST(PrimesTest, TableCreationFailureReportsItsSize) {
    EXPECT_EXIT(count_on_fresh_thread([] {}, 0, [] { ondrel_factorial_cache_fill(1); }),
                kAborted, exact_lines({oom("xcalloc", 160168)}));
    // The size is the same as for fill(1): the table does not depend on how many entries are asked
    // for.
    EXPECT_EXIT(count_on_fresh_thread([] {}, 0, [] { ondrel_factorial_cache_fill(0); }),
                kAborted, exact_lines({oom("xcalloc", 160168)}));
}

// Entry n holds pi(n) exponents of 4 bytes, allocated with xmalloc.
TEST(PrimesTest, EntryFailureReportsFourBytesPerPrime) {
    const int ns[] = {2, 3, 5, 100, 20011, 20012, 20020};
    // A countdown of 1 lets the table through and fails the next allocation. That one is entry n
    // itself, so a single factorial does not build the entries below it. For n = 100 there are 25
    // primes and 100 bytes.
    for (int n : ns) {
        SCOPED_TRACE(n);
        EXPECT_EXIT(
            {
                Fraction fr;
                count_on_fresh_thread([] {}, 1, [&] { pfrac_mul_factorial(&fr.f, n); });
            },
            kAborted, exact_lines({oom("xmalloc", 4 * static_cast<size_t>(pi_of(n)))}));
    }
}

// fill(10) creates the table, then entries 2 .. 10 in increasing order: the
// allocation after k successful ones is the one whose size the row names.
TEST(PrimesTest, FillBuildsTheTableThenEntriesInOrder) {
    struct Row {
        int64_t countdown;
        std::string line;
    };
    // Countdown 0 fails the table, and countdown k from 1 to 9 fails entry k + 1: at 4 it is entry
    // 5, with primes 2, 3 and 5 and so 12 bytes. At 10 all of fill(10) has succeeded and the probe
    // allocation is the one to fail.
    const Row rows[] = {
        {0, oom("xcalloc", 160168)}, {1, oom("xmalloc", 4)},  {2, oom("xmalloc", 8)},
        {3, oom("xmalloc", 8)},      {4, oom("xmalloc", 12)}, {5, oom("xmalloc", 12)},
        {6, oom("xmalloc", 16)},     {9, oom("xmalloc", 16)}, {10, oom("xmalloc", kProbeBytes)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.countdown);
        EXPECT_EXIT(count_on_fresh_thread([] {}, row.countdown,
                                          [] { ondrel_factorial_cache_fill(10); }),
                    kAborted, exact_lines({row.line}));
    }
}

TEST(PrimesTest, FillOneCreatesOnlyTheTable) {
    EXPECT_EXIT(count_on_fresh_thread([] {}, 1, [] { ondrel_factorial_cache_fill(1); }),
                kAborted, kProbeFails);
    // The table made by fill(1) is kept, yet entry 2 is still missing, so its 4 bytes are the
    // first allocation counted.
    EXPECT_EXIT(
        {
            Fraction fr;
            count_on_fresh_thread([] { ondrel_factorial_cache_fill(1); }, 0,
                                  [&] { pfrac_mul_factorial(&fr.f, 2); });
        },
        kAborted, exact_lines({oom("xmalloc", 4)}));
}

TEST(PrimesTest, FillTwoBuildsOnlyEntryTwo) {
    EXPECT_EXIT(count_on_fresh_thread([] {}, 2, [] { ondrel_factorial_cache_fill(2); }),
                kAborted, kProbeFails);
    // With entry 2 present the multiplication allocates nothing at all, not even for the fraction,
    // and the failure falls on the probe.
    EXPECT_EXIT(
        {
            Fraction fr;
            count_on_fresh_thread([] { ondrel_factorial_cache_fill(2); }, 0,
                                  [&] { pfrac_mul_factorial(&fr.f, 2); });
        },
        kAborted, kProbeFails);
}

TEST(PrimesTest, WarmCacheAndRepeatedFillsAllocateNothing) {
    EXPECT_EXIT(
        {
            Fraction fr;
            count_on_fresh_thread([] { ondrel_factorial_cache_fill(50); }, 0, [&] {
                ondrel_factorial_cache_fill(50);
                ondrel_factorial_cache_fill(20);
                ondrel_factorial_cache_fill(2);
                ondrel_factorial_cache_fill(1);
                // Starts below zero to show that arguments without an entry, -3 to 1, allocate
                // nothing either. Each multiplication is undone by the division after it, so the
                // exponents do not grow over the loop.
                for (int n = -3; n <= 50; ++n) {
                    pfrac_mul_factorial(&fr.f, n);
                    pfrac_div_factorial(&fr.f, n);
                }
            });
        },
        kAborted, kProbeFails);
}

// Zero, negative and oversized arguments ask for the whole range: the table and
// entries 2 .. 20020, one allocation each.
TEST(PrimesTest, FillOutOfRangeBuildsEveryEntry) {
    for (int n : {0, -5, 30000}) {
        SCOPED_TRACE(n);
        // One table and 20019 entries make 20020 allocations; the countdown lets exactly these
        // through, so that the probe fails.
        EXPECT_EXIT(count_on_fresh_thread([] {}, 20020, [n] { ondrel_factorial_cache_fill(n); }),
                    kAborted, kProbeFails);
    }
    EXPECT_EXIT(
        {
            Fraction fr;
            count_on_fresh_thread([] { ondrel_factorial_cache_fill(0); }, 0, [&] {
                for (int n = 2; n <= MAX_FACTORIAL_ARG; ++n) {
                    pfrac_mul_factorial(&fr.f, n);
                    pfrac_div_factorial(&fr.f, n);
                }
            });
        },
        kAborted, kProbeFails);
}

TEST(PrimesTest, ReleaseIsHarmlessAndTheNextUseRebuilds) {
    // Runs on a thread of its own, which starts without a cache whatever the earlier tests left on
    // theirs.
    std::thread([] {
        ondrel_factorial_cache_release();  // nothing to release yet
        ondrel_factorial_cache_release();
        ondrel_factorial_cache_fill(30);
        ondrel_factorial_cache_release();
        ondrel_factorial_cache_release();
        Fraction fr;
        pfrac_mul_factorial(&fr.f, 12);
        EXPECT_EQ(std::vector<int32_t>(fr.f.exps, fr.f.exps + fr.f.used),
                  (std::vector<int32_t>{10, 5, 2, 1, 1}));
        ondrel_factorial_cache_release();
    }).join();
    EXPECT_EXIT(
        {
            Fraction fr;
            count_on_fresh_thread(
                [] {
                    // The release drops the table as well as the entries. The next use therefore
                    // fails at the table's xcalloc and not at the 12 bytes of entry 5.
                    ondrel_factorial_cache_fill(10);
                    ondrel_factorial_cache_release();
                },
                0, [&] { pfrac_mul_factorial(&fr.f, 5); });
        },
        kAborted, exact_lines({oom("xcalloc", 160168)}));
}

// ---------------------------------------------------------------- one cache per thread

TEST(PrimesTest, CacheOfOneThreadIsInvisibleToAnother) {
    EXPECT_EXIT(
        {
            ondrel_factorial_cache_fill(100);  // this thread's cache
            Fraction fr;
            count_on_fresh_thread([] {}, 0, [&] { pfrac_mul_factorial(&fr.f, 5); });
        },
        kAborted, exact_lines({oom("xcalloc", 160168)}));
}

TEST(PrimesTest, ReleaseOnAnotherThreadLeavesThisCache) {
    EXPECT_EXIT(
        {
            Fraction fr;
            count_on_fresh_thread(
                [] {
                    ondrel_factorial_cache_fill(10);
                    // Joined inside the setup, so the other thread's fill and release are over
                    // before the countdown of 0 applies.
                    std::thread([] {
                        ondrel_factorial_cache_fill(20);
                        ondrel_factorial_cache_release();
                    }).join();
                },
                0, [&] { pfrac_mul_factorial(&fr.f, 10); });
        },
        kAborted, kProbeFails);
}

TEST(PrimesTest, ThreadsBuildTheirOwnCorrectEntries) {
    // Counts mismatches in an int of its own instead of using test assertions on the thread; no
    // two workers write to the same counter.
    auto worker = [](int first, int last, int *mismatches) {
        Fraction fr;
        for (int n = first; n <= last; ++n) {
            pfrac_zero(&fr.f);
            pfrac_mul_factorial(&fr.f, n);
            if (fr.f.used != pi_of(n)) ++*mismatches;
            for (int i = 0; i < fr.f.used; ++i)
                if (fr.f.exps[i] != legendre_reference(n, sieve().primes[i])) ++*mismatches;
        }
        ondrel_factorial_cache_release();
    };
    // Builds the reference tables before any worker starts; after this the threads only read them.
    sieve();
    int bad[4] = {0, 0, 0, 0};
    // The ranges overlap, 2500 to 3000 for a and b and 2 to 500 for a and d, so the same entries
    // are built on more than one thread.
    std::thread a(worker, 2, 3000, &bad[0]), b(worker, 2500, 6000, &bad[1]),
        c(worker, 19000, 20020, &bad[2]), d(worker, 2, 500, &bad[3]);
    a.join();
    b.join();
    c.join();
    d.join();
    for (int k = 0; k < 4; ++k) EXPECT_EQ(bad[k], 0) << k;
}

}  // namespace
