// The memory one evaluation needs, from the arguments alone: the most bytes that the
// calling thread's allocations grow by, at the evaluation's peak, when a family is
// evaluated on a thread that has evaluated nothing yet.  Modelled on what the evaluators allocate:
//   - the workspace (its big integers and exponent vectors), always;
//   - the factorial cache: its table of pointers, and one exponent vector for each
//     distinct factorial the evaluation reaches, unless the shared table holds it;
//   - the term vectors a Racah sum reserves (all its terms while nothing is shared,
//     only those it works in while a shared table is published);
//   - the big integers of the sum and of the conversion, which grow with the number
//     of bits of the largest factorial.
// Each allocation is counted as glibc's malloc lays it out (its 8-byte header,
// 16-byte granules).  The factorials reached are collected in a bitmap over the
// table's arguments; no allocation is made.
#include "entry.hpp"
#include "selection_rules.hpp"

#include <ondrel.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

using ondrel::wide;

constexpr int kSlots = MAX_FACTORIAL_ARG + 1;
constexpr int64_t kVectorBytes = 4 * 2263;  // one exponent vector of the workspace

// What malloc takes for a request of n bytes.
int64_t chunk(int64_t n) { return std::max<int64_t>(32, (n + 8 + 15) & ~int64_t{15}); }

int64_t prime_count(int n) { return n < 2 ? 0 : g_pi_table[std::min(n, PRIME_SIEVE_LIMIT)]; }

// The workspace of a fresh thread: the record, its 14 big integers, two exponent
// vectors and the four common-denominator vectors, and what FLINT and MPFR keep.
constexpr int64_t kWorkspace = 56 * 1024;
// The conversion's and the sum's working integers beyond the bits they hold (GMP's and
// MPFR's temporaries), measured; symbols whose largest factorial is below kSmall need
// less in proportion.
constexpr int64_t kWorking = 240 * 1024;
constexpr int kSmall = 64;

struct Reach {
    std::bitset<kSlots> seen;
    int64_t terms = 0;  // term vectors the sums reserve (the largest reservation)
    int64_t used = 0;   // of which they work in
    int largest = 0;
    bool any = false;
    int64_t extra = 0;  // bytes a family keeps besides (the 9j's x-terms)

    void at(int64_t n) {
        if (n < 2 || n > MAX_FACTORIAL_ARG) return;
        seen.set(static_cast<size_t>(n));
        largest = std::max(largest, static_cast<int>(n));
        any = true;
    }
    // from!, (from + 1)!, ..., (from + count - 1)!.
    void rise(int64_t from, int64_t count) {
        for (int64_t k = 0; k < count; ++k) at(from + k);
    }
    void sum(int64_t count, int64_t working) {
        terms = std::max(terms, count);
        used = std::max(used, std::min(count, working));
    }
};

// Racah's 3j sum of two-j arguments that pass the rules.
void threej(Reach &r, int64_t tj1, int64_t tj2, int64_t tj3, int64_t tm1, int64_t tm2,
            int64_t tm3, bool own_terms = true) {
    const int64_t J = (tj1 + tj2 + tj3) / 2;
    const int64_t d1 = (tj1 + tj2 - tj3) / 2, d2 = (tj1 - tj2 + tj3) / 2,
                  d3 = (-tj1 + tj2 + tj3) / 2;
    r.at(d1);
    r.at(d2);
    r.at(d3);
    r.at(J + 1);
    if (tm1 == 0 && tm2 == 0 && tm3 == 0) {  // the closed form
        const int64_t g = J / 2;
        r.at(g);
        r.at(g - tj1 / 2);
        r.at(g - tj2 / 2);
        r.at(g - tj3 / 2);
        return;
    }
    for (int64_t x : {tj1 + tm1, tj1 - tm1, tj2 + tm2, tj2 - tm2, tj3 + tm3, tj3 - tm3})
        r.at(x / 2);
    const int64_t r1 = (tj3 - tj2 + tm1) / 2, s1 = (tj3 - tj1 - tm2) / 2;
    const int64_t p = (tj1 - tm1) / 2, q = (tj2 + tm2) / 2;
    const int64_t kmin = std::max({int64_t{0}, -r1, -s1}), kmax = std::min({d1, p, q});
    const int64_t count = kmax - kmin + 1;
    if (count <= 0) return;
    r.rise(kmin, count);
    r.rise(r1 + kmin, count);
    r.rise(s1 + kmin, count);
    r.rise(d1 - kmax, count);
    r.rise(p - kmax, count);
    r.rise(q - kmax, count);
    if (own_terms) r.sum(count, 1);
}

// The 6j sum of two-j arguments that pass the rules.
void sixj(Reach &r, int64_t j1, int64_t j2, int64_t j3, int64_t j4, int64_t j5, int64_t j6,
          int64_t working) {
    const int64_t a[4] = {(j1 + j2 + j3) / 2, (j1 + j5 + j6) / 2, (j4 + j2 + j6) / 2,
                          (j4 + j5 + j3) / 2};
    const int64_t b[3] = {(j1 + j2 + j4 + j5) / 2, (j2 + j3 + j5 + j6) / 2,
                          (j3 + j1 + j6 + j4) / 2};
    const int64_t t[4][3] = {{j1, j2, j3}, {j1, j5, j6}, {j4, j2, j6}, {j4, j5, j3}};
    for (const auto &x : t) {
        r.at((x[0] + x[1] - x[2]) / 2);
        r.at((x[0] - x[1] + x[2]) / 2);
        r.at((-x[0] + x[1] + x[2]) / 2);
        r.at((x[0] + x[1] + x[2]) / 2 + 1);
    }
    const int64_t kmin = *std::max_element(a, a + 4), kmax = *std::min_element(b, b + 3);
    const int64_t count = kmax - kmin + 1;
    if (count <= 0) return;
    r.rise(kmin + 1, count);
    for (int64_t x : a) r.rise(kmin - x, count);
    for (int64_t x : b) r.rise(x - kmax, count);
    r.sum(count, working);
}

void ninej(Reach &r, const int *t) {
    if (ondrel::ninej_rules_fail(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8])) return;
    const ondrel::XRange x = ondrel::ninej_x_range(t[0], t[1], t[3], t[5], t[7], t[8]);
    if (x.first > x.last) return;
    // The x-terms' integers, alive together while the terms are summed, measured: about
    // 2.4 bytes per x and unit of the largest factorial argument.
    r.extra = 36 * 1024;
    for (int64_t tx = x.first; tx <= x.last; tx += 2) {
        sixj(r, t[0], t[3], t[6], t[7], t[8], tx, 2);
        sixj(r, t[0], t[1], t[2], t[5], t[8], tx, 2);
        sixj(r, t[4], t[3], t[5], tx, t[1], t[7], 2);
    }
    r.extra += 12 * ((x.last - x.first + 2) / 2) * r.largest / 5;
}

void gaunt_reach(Reach &r, int tl1, int tm1, int tl2, int tm2, int tl3, int tm3) {
    if (ondrel::gaunt_rules_fail(tl1, tm1, tl2, tm2, tl3, tm3) ||
        ondrel::gaunt_degree_sum_odd(tl1, tl2, tl3))
        return;
    // Two term vectors serve the sum whatever its length.
    threej(r, tl1, tl2, tl3, 0, 0, 0, false);
    threej(r, tl1, tl2, tl3, tm1, tm2, tm3, false);
    r.sum(2, 2);
}

// The factorials and sums of one evaluation of family `name` at args.
void reach_of(const char *name, const int *a, Reach &r) {
    const int64_t x[9] = {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]};
    if (std::strcmp(name, "wigner3j") == 0) {
        if (!ondrel::threej_rules_fail(a[0], a[1], a[2], a[3], a[4], a[5]))
            threej(r, x[0], x[1], x[2], x[3], x[4], x[5]);
    } else if (std::strcmp(name, "clebsch_gordan") == 0) {
        if (wide(a[1]) + a[3] == a[5] && a[5] != INT_MIN &&
            !ondrel::threej_rules_fail(a[0], a[2], a[4], a[1], a[3], -a[5]))
            threej(r, x[0], x[2], x[4], x[1], x[3], -x[5]);
    } else if (std::strcmp(name, "wigner6j") == 0) {
        if (!ondrel::sixj_rules_fail(a[0], a[1], a[2], a[3], a[4], a[5]))
            sixj(r, x[0], x[1], x[2], x[3], x[4], x[5], 1);
    } else if (std::strcmp(name, "racah_w") == 0) {
        if (!ondrel::sixj_rules_fail(a[0], a[1], a[4], a[3], a[2], a[5]))
            sixj(r, x[0], x[1], x[4], x[3], x[2], x[5], 1);
    } else if (std::strcmp(name, "wigner9j") == 0 || std::strcmp(name, "fano_x") == 0) {
        ninej(r, a);
    } else if (std::strcmp(name, "gaunt") == 0) {
        gaunt_reach(r, a[0], a[1], a[2], a[3], a[4], a[5]);
    } else if (std::strcmp(name, "gaunt_real") == 0) {
        const ondrel::RealGauntTerms t =
            ondrel::real_gaunt_terms(a[0], a[1], a[2], a[3], a[4], a[5]);
        if (t.total != 0)
            gaunt_reach(r, a[0], t.orders[0], a[2], t.orders[1], a[4], t.orders[2]);
    } else if (std::strcmp(name, "wigner_d_half_pi") == 0) {
        // (j +- m')!, (j +- m)! and the first term's binomials.
        if (a[0] >= 0 && std::llabs(wide(a[1])) <= a[0] && std::llabs(wide(a[2])) <= a[0] &&
            ((wide(a[0]) + a[1]) & 1) == 0 && ((wide(a[0]) + a[2]) & 1) == 0)
            for (int64_t v : {x[0] + x[1], x[0] - x[1], x[0] + x[2], x[0] - x[2]}) r.at(v / 2);
    }
}

}  // namespace

extern "C" {

size_t ondrel_factorial_share_memory(int n) {
    if (n < 1 || n > MAX_FACTORIAL_ARG) n = MAX_FACTORIAL_ARG;
    // The generation record (its table of entry pointers) and one block of 16-bit
    // exponents, each row padded as the shared table pads it.
    int64_t count = 0;
    for (int m = 2; m <= n; ++m) count += (prime_count(m) + 7) & ~int64_t{7};
    return static_cast<size_t>(chunk(8 * int64_t{kSlots} + 16) + chunk(2 * count));
}

size_t ondrel_memory_for_factorial(int n, int64_t terms) {
    if (n > MAX_FACTORIAL_ARG) n = MAX_FACTORIAL_ARG;
    if (terms < 0) terms = 0;
    int64_t bytes = kWorkspace + terms * chunk(kVectorBytes) + chunk(16 * terms);
    if (n >= 2) {
        // The cache's entries up to n!, summed here: a table built on first use would be
        // state written at run time, shared by every thread.
        int64_t entries = 0;
        for (int k = 2; k <= n; ++k) entries += chunk(4 * prime_count(k));
        bytes += kWorking + static_cast<int64_t>(2 * n * std::log2(n + 1.0) / 8) +
                 chunk(8 * int64_t{kSlots}) + entries;
    }
    return static_cast<size_t>(bytes);
}

size_t ondrel_family_memory(const ondrel_family *f, const int *args, int shared) {
    if (f == nullptr || args == nullptr) return 0;
    int a[9] = {0};
    for (int i = 0; i < ondrel_family_arg_count(f) && i < 9; ++i) a[i] = args[i];
    Reach r;
    reach_of(ondrel_family_name(f), a, r);
    int64_t bytes = kWorkspace;
    if (r.any) {
        bytes += kWorking * std::min(r.largest, kSmall) / kSmall + r.extra;
        // A sum's integers hold about the bits of its largest factorial, twice over.
        const double n = r.largest;
        bytes += static_cast<int64_t>(2 * n * std::log2(n + 1) / 8);
        if (!shared) {
            bytes += chunk(8 * int64_t{kSlots});
            // Only up to the largest factorial reached: callers plan every batch line with
            // this, so a walk over the whole table would cost more than a small symbol.
            const int last = std::min(r.largest, kSlots - 1);
            for (int n2 = 2; n2 <= last; ++n2)
                if (r.seen.test(static_cast<size_t>(n2))) bytes += chunk(4 * prime_count(n2));
        }
        const int64_t terms = shared ? r.used : r.terms;
        bytes += terms * chunk(kVectorBytes) + chunk(16 * terms);
    }
    return static_cast<size_t>(bytes);
}

}  // extern "C"
