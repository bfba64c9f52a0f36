// The frame of the series entry points: the rules on the result and on cap,
// and the correctly rounded conversion of each member into the caller's array.
#pragma once

#include "correct_rounding.hpp"
#include "entry.hpp"
#include "series.hpp"

#include <ondrel.h>

#include <cstdint>

namespace ondrel::series {

// Writes each member, rounded once, into out[k].
template <typename T> struct Into {
    T *out;
    void zero(int64_t k) const { out[k] = T(0); }
    void operator()(int64_t k, const ondrel_exact *e) const { out[k] = exact_to_cr<T>(e); }
};

// Writes each member, rounded once in rnd, into out[k] and its ternary value
// into ternary[k] when ternary is not null.
struct IntoMpfr {
    mpfr_t *out;
    mpfr_rnd_t rnd;
    int *ternary;
    void zero(int64_t k) const {
        mpfr_set_zero(out[k], 1);
        if (ternary) ternary[k] = 0;
    }
    void operator()(int64_t k, const ondrel_exact *e) const {
        const int t = exact_to_mpfr_cr(out[k], e, rnd);
        if (ternary) ternary[k] = t;
    }
};

// The result rules shared by every series that has members, from two-j
// momentum first to last: -1 when a member would pass a limit or when the
// count does not fit an int; else the count n, with *first_out set and, when
// n <= cap and there is an output array, the members written by fill().
// Every limit of these families grows with the third momentum (the largest
// factorial is (j1+j2+j3+1)! for a 3j or Gaunt member, the smallest quadruple
// sum + 1 for a 6j member, and 2 l3 + 1 for a Gaunt member), and the last
// member passes every selection rule (members that break one, such as Gaunt
// members of odd l1 + l2 + l3, evaluate nothing), so the last member decides.
template <typename WithinLimits, typename Fill>
int series_result(int64_t first, int64_t last, WithinLimits within, int cap, bool have_out,
                  int *first_out, Fill fill) {
    if (!within(last)) return -1;
    const int64_t n = (last - first) / 2 + 1;
    if (n > INT32_MAX) return -1;
    if (first_out) *first_out = static_cast<int>(first);
    if (n <= cap && have_out) fill();
    return static_cast<int>(n);
}

}  // namespace ondrel::series
