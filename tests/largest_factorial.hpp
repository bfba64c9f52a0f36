// The largest factorial argument each evaluation forms, enumerated from the
// formulas the evaluators follow (the prefactor, then every term of every sum,
// x by x for the 9j), in 64 bits, with the selection rules written out again:
// an independent account of what X_within_limits decides.  0 when a rule (or
// an empty range) gives zero before any factorial.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

namespace largest {

inline bool even(int64_t v) { return v % 2 == 0; }

inline bool closes(int64_t a, int64_t b, int64_t c) {
    return even(a + b + c) && a + b >= c && std::llabs(a - b) <= c;
}

inline int64_t max_of(std::initializer_list<int64_t> v) { return std::max(v); }

// The 3j symbol: the closed form for zero projections, else Racah's sum.
inline int64_t threej(int64_t j1, int64_t j2, int64_t j3, int64_t m1, int64_t m2, int64_t m3) {
    if (m1 + m2 + m3 != 0 || std::llabs(m1) > j1 || std::llabs(m2) > j2 || std::llabs(m3) > j3)
        return 0;
    if (!even(j1 - m1) || !even(j2 - m2) || !even(j3 - m3) || !closes(j1, j2, j3)) return 0;
    const int64_t J = (j1 + j2 + j3) / 2, d1 = (j1 + j2 - j3) / 2, d2 = (j1 - j2 + j3) / 2,
                  d3 = (j2 - j1 + j3) / 2;
    if (m1 == 0 && m2 == 0 && m3 == 0) {
        if (!even(J)) return 0;
        const int64_t g = J / 2;
        return max_of({d1, d2, d3, J + 1, g, g - j1 / 2, g - j2 / 2, g - j3 / 2});
    }
    int64_t top = max_of({d1, d2, d3, (j1 + m1) / 2, (j1 - m1) / 2, (j2 + m2) / 2, (j2 - m2) / 2,
                          (j3 + m3) / 2, (j3 - m3) / 2, J + 1});
    const int64_t p = (j1 - m1) / 2, q = (j2 + m2) / 2, r = (j3 - j2 + m1) / 2,
                  s = (j3 - j1 - m2) / 2;
    for (int64_t k = std::max({int64_t{0}, -r, -s}); k <= std::min({d1, p, q}); ++k)
        top = std::max(top, max_of({k, d1 - k, p - k, q - k, r + k, s + k}));
    return top;
}

// Racah's sum of the 6j symbol {s1 s2 s3; s4 s5 s6} (its terms only); every
// argument is linear in k, so its largest lies at kmin or kmax unless every
// k is walked.
inline int64_t sixj_terms(int64_t s1, int64_t s2, int64_t s3, int64_t s4, int64_t s5, int64_t s6,
                          bool every_k) {
    const int64_t a[4] = {(s1 + s2 + s3) / 2, (s1 + s5 + s6) / 2, (s2 + s4 + s6) / 2,
                          (s3 + s4 + s5) / 2};
    const int64_t b[3] = {(s1 + s2 + s4 + s5) / 2, (s2 + s3 + s5 + s6) / 2,
                          (s1 + s3 + s4 + s6) / 2};
    const int64_t kmin = std::max({a[0], a[1], a[2], a[3]}), kmax = std::min({b[0], b[1], b[2]});
    int64_t top = 0;
    for (int64_t k = kmin; k <= kmax; k = (every_k || k == kmax) ? k + 1 : kmax)
        top = max_of({top, k + 1, k - a[0], k - a[1], k - a[2], k - a[3], b[0] - k, b[1] - k,
                      b[2] - k});
    return top;
}

// The smallest quadruple sum + 1 of a 6j symbol, (kmax + 1)!.
inline int64_t sixj_terms_of(int64_t s1, int64_t s2, int64_t s3, int64_t s4, int64_t s5,
                             int64_t s6) {
    return std::min({(s1 + s2 + s4 + s5) / 2, (s2 + s3 + s5 + s6) / 2, (s1 + s3 + s4 + s6) / 2}) +
           1;
}

// The arguments of a triangle factor: its three differences and its sum + 1.
inline int64_t triad(int64_t p, int64_t q, int64_t r) {
    return max_of({(p + q - r) / 2, (p - q + r) / 2, (q + r - p) / 2, (p + q + r) / 2 + 1});
}

inline int64_t sixj(int64_t j1, int64_t j2, int64_t j3, int64_t j4, int64_t j5, int64_t j6) {
    if (!closes(j1, j2, j3) || !closes(j1, j5, j6) || !closes(j4, j2, j6) || !closes(j4, j5, j3))
        return 0;
    return max_of({triad(j1, j2, j3), triad(j1, j5, j6), triad(j4, j2, j6), triad(j4, j5, j3),
                   sixj_terms(j1, j2, j3, j4, j5, j6, true)});
}

// The 9j symbol as the sum over x of three 6j sums, its prefactor and the
// x-dependent triangle factors.
inline int64_t ninej(const int64_t (&j)[9]) {
    for (const auto &t : {std::array<int, 3>{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {0, 3, 6}, {1, 4, 7},
                          {2, 5, 8}})
        if (!closes(j[t[0]], j[t[1]], j[t[2]])) return 0;
    const int64_t lo = max_of({std::llabs(j[0] - j[8]), std::llabs(j[1] - j[5]),
                               std::llabs(j[3] - j[7])});
    const int64_t hi = std::min({j[0] + j[8], j[1] + j[5], j[3] + j[7]});
    int64_t top = max_of({triad(j[0], j[3], j[6]), triad(j[6], j[7], j[8]), triad(j[0], j[1], j[2]),
                          triad(j[2], j[5], j[8]), triad(j[3], j[4], j[5]),
                          triad(j[1], j[4], j[7])});
    bool any = false;
    for (int64_t x = lo; x <= hi; ++x) {
        if (!even(x + j[0] + j[8])) continue;
        any = true;
        top = max_of({top, triad(j[0], j[8], x), triad(j[3], j[7], x), triad(j[1], j[5], x),
                      sixj_terms(j[0], j[3], j[6], j[7], j[8], x, false),
                      sixj_terms(j[0], j[1], j[2], j[5], j[8], x, false),
                      sixj_terms(j[4], j[3], j[5], x, j[1], j[7], false)});
    }
    return any ? top : 0;
}

// The Gaunt coefficient: its prefactor, both 3j sums, and apart the largest
// integer 2l + 1 that is factored.
struct Gaunt {
    int64_t factorial, integer;
};

inline Gaunt gaunt(int64_t l1, int64_t m1, int64_t l2, int64_t m2, int64_t l3, int64_t m3) {
    for (int64_t v : {l1, m1, l2, m2, l3, m3})
        if (!even(v)) return {0, 0};
    if (m1 + m2 + m3 != 0 || std::llabs(m1) > l1 || std::llabs(m2) > l2 || std::llabs(m3) > l3 ||
        !closes(l1, l2, l3) || !even((l1 + l2 + l3) / 2))
        return {0, 0};
    const int64_t J = (l1 + l2 + l3) / 2;
    const int64_t top = max_of({threej(l1, l2, l3, 0, 0, 0), threej(l1, l2, l3, m1, m2, m3),
                                l1 / 2, l2 / 2, l3 / 2, J + 1});
    return {top, std::max({l1, l2, l3}) + 1};
}

}  // namespace largest
