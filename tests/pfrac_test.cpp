// Prime-exponent fractions: factorial and integer factors, copying and
// emptying, the split into a rational and a square root, and the products
// through the word accumulator, checked against FLINT products built here.
#include <ondrel.h>

#include <gtest/gtest.h>

#include "support/death.hpp"
#include "support/fmpz.hpp"

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace support;

// The limit is spelled out as 20011 in the expected text, so a change of PRIME_SIEVE_LIMIT has to
// be repeated here.
std::string int_limit(int n) {
    return "libondrel: pfrac_mul_int argument " + std::to_string(n) +
           " exceeds PRIME_SIEVE_LIMIT=20011 (angular momenta too large for prime table)";
}


// Ties one pfrac to a scope, so a test that returns early on a failed ASSERT still frees its
// vector. Pass it by reference: an implicit copy would share exps, and both destructors would free
// it.
struct Fraction {
    pfrac f;
    Fraction() { pfrac_init(&f); }
    ~Fraction() { pfrac_free(&f); }
    // Reads the whole vector and not just the first used entries, so a stray exponent left beyond
    // used shows up in a comparison.
    std::vector<int32_t> all() const { return std::vector<int32_t>(f.exps, f.exps + 2263); }
};

// All 2263 exponents: the given leading ones, then zeros.
std::vector<int32_t> exps_of(std::initializer_list<int32_t> leading) {
    // Entry i is the exponent of g_primes[i], so {3, 1, 1} reads as 2^3 * 3 * 5 = 120.
    std::vector<int32_t> v(2263, 0);
    std::copy(leading.begin(), leading.end(), v.begin());
    return v;
}

// Both arguments are evaluated more than once, so they must have no side effects. The text is cut
// to 80 characters because the products can be very long; two different values can therefore print
// alike. The macro ends in an open stream, which lets callers append their trial number.
#define EXPECT_BIG_EQ(actual, expected)                                               \
    EXPECT_TRUE(fmpz_equal((actual).v, (expected).v))                                 \
        << "actual " << (actual).str().substr(0, 80) << ", expected "                 \
        << (expected).str().substr(0, 80)

// The exponent is cast to ulong, so it must not be negative. Zero is fine and multiplies by 1,
// which the callers rely on when |e| / 2 is 0.
void mul_prime_power(Z &x, long p, long e) {
    Z t;
    fmpz_set_ui(t.v, static_cast<ulong>(p));
    fmpz_pow_ui(t.v, t.v, static_cast<ulong>(e));
    fmpz_mul(x.v, x.v, t.v);
}

// ---------------------------------------------------------------- life cycle

TEST(PfracTest, NewFractionIsEmpty) {
    Fraction fr;
    // An ASSERT and not an EXPECT, because all() below reads through this pointer.
    ASSERT_NE(fr.f.exps, nullptr);
    EXPECT_EQ(fr.f.used, 0);
    EXPECT_EQ(fr.all(), exps_of({}));
}

TEST(PfracTest, InitAllocatesOneZeroedVector) {
    // With no allocation allowed, init dies asking for 2263 exponents of 4 bytes, which is 9052.
    EXPECT_EXIT(count_on_fresh_thread([] {}, 0, [] { pfrac f; pfrac_init(&f); }), kAborted,
                exact_lines({oom("xcalloc", 9052)}));
    // With one allocation allowed, init gets through and the run ends in kProbeFails instead, so
    // init makes no second request.
    EXPECT_EXIT(count_on_fresh_thread([] {}, 1, [] { pfrac f; pfrac_init(&f); }), kAborted,
                kProbeFails);
}

TEST(PfracTest, FreeClearsTheRecordAndIsRepeatable) {
    pfrac f;
    pfrac_init(&f);
    pfrac_mul_factorial(&f, 30);
    pfrac_free(&f);
    EXPECT_EQ(f.exps, nullptr);
    EXPECT_EQ(f.used, 0);
    // The first call left exps null, so this one must accept an already emptied record.
    pfrac_free(&f);
    EXPECT_EQ(f.exps, nullptr);
    // A freed record can be initialised again and must then look like a new one.
    pfrac_init(&f);
    EXPECT_EQ(std::vector<int32_t>(f.exps, f.exps + 2263), exps_of({}));
    EXPECT_EQ(f.used, 0);
    pfrac_free(&f);
}

// ---------------------------------------------------------------- factorials

TEST(PfracTest, MulAndDivFactorial) {
    Fraction fr;
    pfrac_mul_factorial(&fr.f, 5);
    // 5! = 120 = 2^3 * 3 * 5, and 5 is the third prime, so used is 3.
    EXPECT_EQ(fr.all(), exps_of({3, 1, 1}));
    EXPECT_EQ(fr.f.used, 3);
    pfrac_div_factorial(&fr.f, 3);
    // 120 / 3! = 20 = 2^2 * 5. The exponent of 3 is back to zero inside the used range.
    EXPECT_EQ(fr.all(), exps_of({2, 0, 1}));
    EXPECT_EQ(fr.f.used, 3);
    // Dividing by a factorial with fewer primes keeps the used length.
    pfrac_mul_factorial(&fr.f, 12);
    pfrac_div_factorial(&fr.f, 12);
    // The largest prime in 12! is 11, at index 4, so used is 5 and stays there after the factorial
    // has cancelled.
    EXPECT_EQ(fr.f.used, 5);
    pfrac_div_factorial(&fr.f, 7);
    // 7! has exponents {4, 2, 1, 1}. Taken from the {2, 0, 1} left above, they give {-2, -2, 0,
    // -1}; negative entries are primes of the denominator.
    EXPECT_EQ(fr.all(), exps_of({-2, -2, 0, -1}));
    EXPECT_EQ(fr.f.used, 5);
}

TEST(PfracTest, FactorialsBelowTwoChangeNothing) {
    Fraction fr;
    pfrac_mul_factorial(&fr.f, 6);
    const std::vector<int32_t> before = fr.all();
    // The negative values check that the argument is not used as an index or negated: INT_MIN has
    // no positive counterpart in int.
    for (int n : {1, 0, -1, -20021, INT_MIN}) {
        pfrac_mul_factorial(&fr.f, n);
        pfrac_div_factorial(&fr.f, n);
        EXPECT_EQ(fr.all(), before) << n;
        EXPECT_EQ(fr.f.used, 3) << n;
    }
    // They do not even reach the cache.
    EXPECT_EXIT(
        {
            Fraction g;
            count_on_fresh_thread([] {}, 0, [&] {
                // The fraction is built before the countdown starts, so its own vector does not
                // count. An allocation in these calls would print an out-of-memory line in place
                // of the kProbeFails output.
                for (int n : {1, 0, -7, INT_MIN}) {
                    pfrac_mul_factorial(&g.f, n);
                    pfrac_div_factorial(&g.f, n);
                }
            });
        },
        kAborted, kProbeFails);
}

TEST(PfracTest, FactorialsFromTheLastPrimeOnUseEveryPrime) {
    Fraction fr;
    // 20011 is the last prime of the table, at index 2262. Each n in this range contains it
    // exactly once, so used must reach the full 2263.
    for (int n = 20012; n <= 20020; ++n) {
        pfrac_zero(&fr.f);
        pfrac_mul_factorial(&fr.f, n);
        EXPECT_EQ(fr.f.used, 2263) << n;
        EXPECT_EQ(fr.f.exps[2262], 1) << n;
    }
    pfrac_zero(&fr.f);
    pfrac_mul_factorial(&fr.f, 20020);
    // By Legendre's formula the exponent of 2 in n! is n minus the number of one bits in n. 20020
    // = 16384 + 2048 + 1024 + 512 + 32 + 16 + 4 has seven, which gives 20013.
    EXPECT_EQ(fr.f.exps[0], 20013);
    pfrac_div_factorial(&fr.f, 20020);
    EXPECT_EQ(fr.all(), exps_of({}));
    // All exponents have cancelled, yet used keeps its length: it is an upper bound and not the
    // position of the last nonzero entry.
    EXPECT_EQ(fr.f.used, 2263);
}

// The limit is checked before anything else: with the countdown at zero the
// cache cannot be touched without an out-of-memory line instead.
TEST(PfracTest, FactorialBeyondTheTableIsFatal) {
    struct Row {
        const char *name;
        void (*op)(pfrac *, int);
        int n;
    };
    const Row rows[] = {
        {"mul 20021", pfrac_mul_factorial, 20021},
        {"div 20021", pfrac_div_factorial, 20021},
        {"mul 30000", pfrac_mul_factorial, 30000},
        {"div INT_MAX", pfrac_div_factorial, INT_MAX},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The body runs in a child process, so the abort ends only that child. The fraction is
        // created ahead of the countdown, because its init needs an allocation.
        EXPECT_EXIT(
            {
                Fraction fr;
                count_on_fresh_thread([] {}, 0, [&] { row.op(&fr.f, row.n); });
            },
            kAborted, factorial_limit_lines(row.n));
    }
}

TEST(PfracTest, FactorialLimitIsAccepted) {
    Fraction fr;
    pfrac_mul_factorial(&fr.f, MAX_FACTORIAL_ARG);
    EXPECT_EQ(fr.f.used, 2263);
    pfrac_div_factorial(&fr.f, MAX_FACTORIAL_ARG);
    EXPECT_EQ(fr.all(), exps_of({}));
    ondrel_factorial_cache_release();
}

// ---------------------------------------------------------------- integers

TEST(PfracTest, MulIntTable) {
    // used is the index of the largest prime factor plus one: 7 is the fourth prime, so used is 4
    // although only one exponent is nonzero. Arguments of 1 and below leave the fraction as it
    // was.
    struct Row {
        int n;
        std::vector<int32_t> exps;
        int used;
    };
    const Row rows[] = {
        {12, exps_of({2, 1}), 2},
        {7, exps_of({0, 0, 0, 1}), 4},
        {2, exps_of({1}), 1},
        {4, exps_of({2}), 1},
        {25, exps_of({0, 0, 2}), 3},
        {1, exps_of({}), 0},
        {0, exps_of({}), 0},
        {-6, exps_of({}), 0},
        {INT_MIN, exps_of({}), 0},
    };
    for (const Row &row : rows) {
        Fraction fr;
        pfrac_mul_int(&fr.f, row.n);
        EXPECT_EQ(fr.all(), row.exps) << row.n;
        EXPECT_EQ(fr.f.used, row.used) << row.n;
    }
    Fraction fr;
    pfrac_mul_int(&fr.f, 20011);
    std::vector<int32_t> last = exps_of({});
    // 20011 is itself prime and takes the last slot of the vector.
    last[2262] = 1;
    EXPECT_EQ(fr.all(), last);
    EXPECT_EQ(fr.f.used, 2263);
    // The used length only grows.
    pfrac_mul_int(&fr.f, 6);
    EXPECT_EQ(fr.f.exps[0], 1);
    EXPECT_EQ(fr.f.exps[1], 1);
    EXPECT_EQ(fr.f.used, 2263);
}

// Every admissible integer against trial division done here.
TEST(PfracTest, MulIntFactorsEveryIntegerOfTheTable) {
    // Maps a prime back to its index, with -1 for the other numbers. The -1 is never used as an
    // index: when the trial division reaches a composite p, its prime factors have already been
    // divided out of m, so p cannot divide m.
    std::vector<int> index_of(PRIME_SIEVE_LIMIT + 1, -1);
    for (int i = 0; i < g_nprimes; ++i) index_of[g_primes[i]] = i;
    Fraction fr;
    std::vector<int32_t> expected(2263, 0);
    for (int n = 2; n <= PRIME_SIEVE_LIMIT; ++n) {
        std::fill(expected.begin(), expected.end(), 0);
        int m = n, highest = -1;
        // p only rises, so the last index stored in highest belongs to the largest prime factor.
        // For n = 14 that is 7 at index 3, and used must be 4.
        for (int p = 2; m > 1; ++p) {
            while (m % p == 0) {
                ++expected[index_of[p]];
                highest = index_of[p];
                m /= p;
            }
        }
        pfrac_zero(&fr.f);
        pfrac_mul_int(&fr.f, n);
        ASSERT_EQ(fr.f.used, highest + 1) << n;
        // Compares all 2263 entries at once, including those past used. ASSERT stops at the first
        // bad n instead of reporting thousands of them.
        ASSERT_EQ(std::memcmp(fr.f.exps, expected.data(), sizeof(int32_t) * 2263), 0) << n;
    }
}

TEST(PfracTest, MulIntBeyondTheTableIsFatal) {
    // The limit applies to the integer itself and not to its factors: 20012 = 4 * 5003 is refused
    // although both primes are in the table.
    for (int n : {20012, 20021, INT_MAX}) {
        SCOPED_TRACE(n);
        EXPECT_EXIT(
            {
                Fraction fr;
                pfrac_mul_int(&fr.f, n);
            },
            kAborted, exact_lines({int_limit(n), "libondrel: aborting"}));
    }
}

// ---------------------------------------------------------------- copy and zero

TEST(PfracTest, CopyTakesValueAndUsedLength) {
    struct Row {
        int dst_factorial, src_factorial;
    };
    // The pairs cover a shorter source, a longer one, an empty target factorial, an empty source
    // and equal lengths. For {100, 10} the target uses 25 primes and the source 4, so the 21
    // exponents beyond must be cleared and not merely hidden by a smaller used.
    const Row rows[] = {{100, 10}, {10, 100}, {0, 20020}, {20020, 0}, {7, 7}};
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.dst_factorial) + " <- " + std::to_string(row.src_factorial));
        Fraction dst, src;
        pfrac_mul_factorial(&dst.f, row.dst_factorial);
        // Makes the target nonempty even when its factorial is 0!, and different from the source's
        // factorial in the {7, 7} row.
        pfrac_mul_int(&dst.f, 3);
        pfrac_mul_factorial(&src.f, row.src_factorial);
        // Leaves a quotient of factorials in the source: 10! / 5! has exponents {5, 3, 1, 1}. For
        // a source of 0 both calls do nothing.
        pfrac_div_factorial(&src.f, row.src_factorial / 2);
        const std::vector<int32_t> src_before = src.all();
        const int32_t src_used = src.f.used;
        pfrac_copy(&dst.f, &src.f);
        EXPECT_EQ(dst.all(), src_before);
        EXPECT_EQ(dst.f.used, src_used);
        EXPECT_EQ(src.all(), src_before);
        EXPECT_EQ(src.f.used, src_used);
    }
}

TEST(PfracTest, ZeroEmptiesWithoutReleasing) {
    Fraction fr;
    pfrac_mul_factorial(&fr.f, 20020);
    pfrac_mul_int(&fr.f, 20011);
    int32_t *const exps = fr.f.exps;
    pfrac_zero(&fr.f);
    // The same block must stay in place, since callers may hold on to the pointer across a reset.
    EXPECT_EQ(fr.f.exps, exps);
    EXPECT_EQ(fr.f.used, 0);
    EXPECT_EQ(fr.all(), exps_of({}));
}

// ---------------------------------------------------------------- sqrt split

// A fraction with the given nonzero exponents, keeping the used invariant.
void set_exponents(pfrac *f, const std::vector<std::pair<int, int32_t>> &entries) {
    // Clearing first matters because used is only raised below. If an index occurs twice the later
    // exponent wins, and a zero exponent still extends used, which the invariant allows: nothing
    // nonzero may lie at or beyond used.
    pfrac_zero(f);
    for (auto [i, e] : entries) {
        f->exps[i] = e;
        f->used = std::max(f->used, i + 1);
    }
}

// Holds the value (num / den) * sqrt(root_num / root_den).
struct Split {
    Z num, den, root_num, root_den;
};

Split split_with(void (*op)(const pfrac *, bigint *, bigint *, bigint *, bigint *),
                 const pfrac *f, long n0 = 1, long d0 = 1, long rn0 = 1, long rd0 = 1) {
    // The four starting values default to 1, so the result is the bare split. Other values show
    // whether the operation multiplies into its outputs or overwrites them.
    Split s;
    fmpz_set_si(s.num.v, n0);
    fmpz_set_si(s.den.v, d0);
    fmpz_set_si(s.root_num.v, rn0);
    fmpz_set_si(s.root_den.v, rd0);
    op(f, s.num.v, s.den.v, s.root_num.v, s.root_den.v);
    return s;
}

using SplitOp = void (*)(const pfrac *, bigint *, bigint *, bigint *, bigint *);
// Both entry points have the same signature and must give the same results, so the split tests
// loop over this table.
const std::pair<const char *, SplitOp> kSplitOps[] = {
    {"pfrac_to_sqrt_rational_ws", pfrac_to_sqrt_rational_ws},
    {"pfrac_to_sqrt_rational", pfrac_to_sqrt_rational},
};

TEST(PfracTest, SqrtSplitTable) {
    Fraction fr;
    // The value is 2^3 * 5^2 / (3 * 7^4). Half of each exponent, rounded down, goes outside the
    // root: 2 * 5 = 10 over 7^2 = 49. The odd powers leave 2 over 3 under it.
    set_exponents(&fr.f, {{0, 3}, {1, -1}, {2, 2}, {3, -4}});
    for (auto [name, op] : kSplitOps) {
        SCOPED_TRACE(name);
        Split s = split_with(op, &fr.f);
        EXPECT_BIG_EQ(s.num, Z(10));
        EXPECT_BIG_EQ(s.den, Z(49));
        EXPECT_BIG_EQ(s.root_num, Z(2));
        EXPECT_BIG_EQ(s.root_den, Z(3));
        // The four are multiplied, not set.
        Split t = split_with(op, &fr.f, 3, 5, 7, 11);
        // Each start value times the split above: 3 * 10, 5 * 49, 7 * 2 and 11 * 3.
        EXPECT_BIG_EQ(t.num, Z(30));
        EXPECT_BIG_EQ(t.den, Z(245));
        EXPECT_BIG_EQ(t.root_num, Z(14));
        EXPECT_BIG_EQ(t.root_den, Z(33));
        // An empty fraction leaves them alone.
        Fraction empty;
        Split u = split_with(op, &empty.f, 7, -11, 13, 17);
        EXPECT_BIG_EQ(u.num, Z(7));
        EXPECT_BIG_EQ(u.den, Z(-11));
        EXPECT_BIG_EQ(u.root_num, Z(13));
        EXPECT_BIG_EQ(u.root_den, Z(17));
    }
}

// Random exponents, small and large, on random primes: the split is the
// product of p^floor(|e|/2) on each side, with the odd primes under the root.
TEST(PfracTest, SqrtSplitMatchesFlintProductsOnRandomFractions) {
    std::mt19937 rng(31337);
    Fraction fr;
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<std::pair<int, int32_t>> entries;
        const int count = 1 + static_cast<int>(rng() % 60);
        for (int k = 0; k < count; ++k) {
            // Every fifth trial draws from the last 40 primes only, so the end of the table is
            // covered often.
            const int i = trial % 5 == 0 ? 2262 - static_cast<int>(rng() % 40)
                                         : static_cast<int>(rng() % 2263);
            // Ranges over -150 to 150, zero included.
            const int32_t e = static_cast<int32_t>(rng() % 301) - 150;
            entries.emplace_back(i, e);
        }
        set_exponents(&fr.f, entries);
        Split expected;
        for (Z *z : {&expected.num, &expected.den, &expected.root_num, &expected.root_den})
            fmpz_one(z->v);
        // Reads the exponents back from the fraction and not from entries, because a prime drawn
        // twice keeps only its last exponent.
        for (int i = 0; i < fr.f.used; ++i) {
            const int32_t e = fr.f.exps[i];
            if (e == 0) continue;
            Z &whole = e > 0 ? expected.num : expected.den;
            Z &root = e > 0 ? expected.root_num : expected.root_den;
            // The absolute value is taken before halving, and the sign only picks the side: e = -7
            // puts p^3 into den and p into root_den.
            mul_prime_power(whole, g_primes[i], std::abs(e) / 2);
            if (std::abs(e) % 2 == 1) mul_prime_power(root, g_primes[i], 1);
        }
        for (auto [name, op] : kSplitOps) {
            SCOPED_TRACE(std::string(name) + " trial " + std::to_string(trial));
            Split s = split_with(op, &fr.f);
            EXPECT_BIG_EQ(s.num, expected.num);
            EXPECT_BIG_EQ(s.den, expected.den);
            EXPECT_BIG_EQ(s.root_num, expected.root_num);
            EXPECT_BIG_EQ(s.root_den, expected.root_den);
        }
    }
}

// Factorials and integers combine into the rational they stand for: checked by
// (num/den)^2 * root_num/root_den = N/D with N and D multiplied out by FLINT.
TEST(PfracTest, FactorialProductsHaveTheirRationalValue) {
    std::mt19937 rng(99);
    Fraction fr;
    for (int trial = 0; trial < 200; ++trial) {
        pfrac_zero(&fr.f);
        // N and D collect the factors unreduced; common factors may stay in both, as only their
        // ratio is tested.
        Z N(1), D(1), t;
        for (int k = 0; k < 6; ++k) {
            const int n = static_cast<int>(rng() % 400);
            fmpz_fac_ui(t.v, static_cast<ulong>(n));
            switch (rng() % 3) {
            case 0:
                pfrac_mul_factorial(&fr.f, n);
                fmpz_mul(N.v, N.v, t.v);
                break;
            case 1:
                pfrac_div_factorial(&fr.f, n);
                fmpz_mul(D.v, D.v, t.v);
                break;
            default: {
                const int m = 1 + static_cast<int>(rng() % PRIME_SIEVE_LIMIT);
                pfrac_mul_int(&fr.f, m);
                fmpz_mul_ui(N.v, N.v, static_cast<ulong>(m));
            }
            }
        }
        Split s = split_with(pfrac_to_sqrt_rational_ws, &fr.f);
        Z lhs, rhs;
        // The equation is cross-multiplied to num^2 * root_num * D = den^2 * root_den * N, so it
        // is checked in whole numbers without a division or a gcd.
        fmpz_mul(lhs.v, s.num.v, s.num.v);
        fmpz_mul(lhs.v, lhs.v, s.root_num.v);
        fmpz_mul(lhs.v, lhs.v, D.v);
        fmpz_mul(rhs.v, s.den.v, s.den.v);
        fmpz_mul(rhs.v, rhs.v, s.root_den.v);
        fmpz_mul(rhs.v, rhs.v, N.v);
        EXPECT_BIG_EQ(lhs, rhs) << "trial " << trial;
    }
}

// ---------------------------------------------------------------- word accumulator

TEST(PfracTest, AccumulatorTakesWordPowersAndBigPowers) {
    struct Row {
        const char *name;
        uint64_t acc_before;
        uint64_t p;
        int e;
        long x_factor_p;  // x becomes x * acc_flushed * p^x_factor_p
        bool flushed;      // whether acc_before went into x
        uint64_t acc_after;
    };
    // About 1.6 * 10^17, so it fits 64 bits, and so does its double; a fifth factor of 20011 does
    // not fit.
    const uint64_t p20011_4 = 20011ull * 20011ull * 20011ull * 20011ull;
    // If acc * p^e fits a word, only acc changes. If just p^e fits, acc goes into x and restarts
    // as p^e: with 3 and 2^63, x becomes -27 and acc 2^63. If p^e does not fit, acc and the power
    // both go into x and acc ends at 1. Exponents of zero and below change nothing.
    const Row rows[] = {
        {"2^63 fits a word", 1, 2, 63, 0, false, uint64_t{1} << 63},
        {"2^64 does not", 1, 2, 64, 64, false, 1},
        {"3 * 2^63 overflows the product", 3, 2, 63, 0, true, uint64_t{1} << 63},
        {"big power flushes first", 5, 2, 64, 64, true, 1},
        {"product still fits", uint64_t{1} << 32, 3, 20, 0, false,
         (uint64_t{1} << 32) * 3486784401ull},
        {"20011^4 fits", 2, 20011, 4, 0, false, 2 * p20011_4},
        {"20011^5 does not", 1, 20011, 5, 5, false, 1},
        {"product overflows", uint64_t{1} << 40, 20011, 4, 0, true, p20011_4},
        {"zero exponent", 7, 3, 0, 0, false, 7},
        {"negative exponent", 7, 3, -4, 0, false, 7},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A negative start shows that the sign of x survives each path.
        Z x(-9);
        uint64_t acc = row.acc_before;
        pfrac_mul_pow_into_acc(x.v, &acc, row.p, row.e);
        Z expected(-9);
        if (row.flushed) fmpz_mul_ui(expected.v, expected.v, row.acc_before);
        mul_prime_power(expected, static_cast<long>(row.p), row.x_factor_p);
        EXPECT_BIG_EQ(x, expected);
        EXPECT_EQ(acc, row.acc_after);
    }
}

// Whatever the order of the factors, and so wherever the word is flushed, the
// product is the same.
TEST(PfracTest, AccumulatedProductIsIndependentOfOrder) {
    std::mt19937 rng(2718);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<std::pair<uint64_t, int>> factors;
        const int count = 1 + static_cast<int>(rng() % 40);
        Z expected(trial % 2 == 0 ? 1 : -12345);
        const Z start = expected;
        for (int k = 0; k < count; ++k) {
            // A quarter of the draws come from the ten smallest primes, and a prime may occur
            // several times in one list.
            const uint64_t p = static_cast<uint64_t>(
                g_primes[rng() % 4 == 0 ? rng() % 10 : rng() % 2263]);
            // Exponents up to 90 pass a word even for p = 2, while those up to 6 mostly build up
            // in acc, so both paths mix within one product.
            const int e = 1 + static_cast<int>(rng() % (rng() % 3 == 0 ? 90 : 6));
            factors.emplace_back(p, e);
            mul_prime_power(expected, static_cast<long>(p), e);
        }
        for (int order = 0; order < 3; ++order) {
            std::shuffle(factors.begin(), factors.end(), rng);
            Z x = start;
            uint64_t acc = 1;
            for (auto [p, e] : factors) pfrac_mul_pow_into_acc(x.v, &acc, p, e);
            // The accumulator still holds factors that never reached x, so the caller has to
            // multiply them in at the end. A value of 1 needs no work.
            if (acc >= 2) bigint_mul_u64(x.v, x.v, acc);
            EXPECT_BIG_EQ(x, expected) << "trial " << trial << " order " << order;
        }
    }
}

TEST(PfracTest, PrimePowerArrayTable) {
    const int32_t v[] = {2, -1, 0, 3};
    Z x(5);
    pfrac_bigint_mul_prime_pow_array(x.v, v, 4);
    // 2^2 * 7^3 = 4 * 343 = 1372; the negative exponent of 3 is skipped and not divided out.
    EXPECT_BIG_EQ(x, Z(5 * 1372));
    // A length of zero leaves x as it is and reads no exponent.
    pfrac_bigint_mul_prime_pow_array(x.v, v, 0);
    EXPECT_BIG_EQ(x, Z(5 * 1372));
}

TEST(PfracTest, PrimePowerArrayMatchesFlintOnRandomVectors) {
    std::mt19937 rng(161803);
    std::vector<int32_t> v(2263);
    for (int trial = 0; trial < 100; ++trial) {
        const int n = 1 + static_cast<int>(rng() % 2263);
        Z x(trial % 3 == 0 ? -7 : 3), expected = x;
        for (int i = 0; i < n; ++i) {
            // Three quarters of the entries are zero, the rest run from -20 to 39. Only the first
            // n are renewed, so values of a longer earlier trial remain beyond them, and reading
            // past n would spoil the product.
            v[i] = rng() % 4 == 0 ? static_cast<int32_t>(rng() % 60) - 20 : 0;
            if (v[i] > 0) mul_prime_power(expected, g_primes[i], v[i]);
        }
        pfrac_bigint_mul_prime_pow_array(x.v, v.data(), n);
        EXPECT_BIG_EQ(x, expected) << "trial " << trial;
    }
}

TEST(PfracTest, LcmScaledProductTable) {
    // The exponent of each prime is a + value * b, and only positive sums count. With b_den and -1
    // they are {2, 0, 2}; with b_whole and +1 they are {2, -1, 2}. Both give 4 * 25 = 100.
    const int32_t a[] = {3, 1, 2};
    const int32_t b_den[] = {1, 1, 0};
    const int32_t b_whole[] = {-1, -2, 0};
    Z out(999);
    pfrac_lcm_scaled_product(out.v, a, b_den, -1, 3);
    EXPECT_BIG_EQ(out, Z(100));
    pfrac_lcm_scaled_product(out.v, a, b_whole, +1, 3);
    EXPECT_BIG_EQ(out, Z(100));
    pfrac_lcm_scaled_product(out.v, a, b_den, -1, 0);
    // With no primes the result is the empty product 1, and the earlier content of out is still
    // replaced.
    EXPECT_BIG_EQ(out, Z(1));
}

TEST(PfracTest, LcmScaledProductMatchesFlintOnRandomVectors) {
    std::mt19937 rng(5772);
    std::vector<int32_t> a(2263), b(2263);
    for (int trial = 0; trial < 100; ++trial) {
        // The modulus is one more than the table length, so both the empty and the full vector can
        // occur.
        const int n = static_cast<int>(rng() % 2264);
        const int value = trial % 2 == 0 ? -1 : 1;
        Z out(-5), expected(1);
        for (int i = 0; i < n; ++i) {
            a[i] = static_cast<int32_t>(rng() % 12);
            b[i] = static_cast<int32_t>(rng() % 17) - 8;
            // Runs from -8 to 19. A negative sum adds nothing to the product, just like zero.
            const int32_t g = a[i] + value * b[i];
            if (g > 0) mul_prime_power(expected, g_primes[i], g);
        }
        pfrac_lcm_scaled_product(out.v, a.data(), b.data(), value, n);
        EXPECT_BIG_EQ(out, expected) << "trial " << trial;
    }
}

// With the cache warm, no operation on fractions allocates.
TEST(PfracTest, ArithmeticAllocatesNothing) {
    EXPECT_EXIT(
        {
            Fraction f;
            Fraction g;
            count_on_fresh_thread([] { ondrel_factorial_cache_fill(200); }, 0, [&] {
                // 200 is also the bound the cache was filled to beforehand, so raising this loop
                // means raising the fill with it.
                for (int n = 0; n <= 200; ++n) {
                    pfrac_mul_factorial(&f.f, n);
                    pfrac_div_factorial(&g.f, n);
                }
                for (int n = 0; n <= PRIME_SIEVE_LIMIT; n += 7) pfrac_mul_int(&f.f, n);
                pfrac_copy(&g.f, &f.f);
                Split s = split_with(pfrac_to_sqrt_rational_ws, &g.f);
                // g is a copy of f, so every difference is zero and the call runs over the full
                // length with an empty product.
                pfrac_lcm_scaled_product(s.num.v, f.f.exps, g.f.exps, -1, 2263);
                pfrac_bigint_mul_prime_pow_array(s.den.v, f.f.exps, 2263);
                uint64_t acc = 1;
                // 2^500 is far beyond a word, so this takes the path that multiplies the power
                // straight into the big integer.
                pfrac_mul_pow_into_acc(s.root_num.v, &acc, 2, 500);
                pfrac_zero(&f.f);
            });
        },
        kAborted, kProbeFails);
}

}  // namespace
