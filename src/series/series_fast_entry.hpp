// The float and double forms of the 3j and Clebsch-Gordan series through the
// fast path of series_fast.hpp, with the exact walk as its fallback.
#pragma once

#include "series_entry.hpp"
#include "series_fast.hpp"
#include "series_fast_gaunt.hpp"
#include "series_fast_sixj.hpp"

#include <ondrel.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <cmath>
#include <cstdint>

namespace ondrel::series {

// The same members for processors with fused multiply-add (series_fast_fma.cpp).
int64_t fast_members_fma(const Threej &s, bool cg, void *slots, double *out, int64_t *undecided,
                         double widen);
int64_t fast_members_fma(const Threej &s, bool cg, void *slots, float *out, int64_t *undecided,
                         double widen);
int64_t gaunt_members_fma(const Gaunt &g, void *slots, double *out, int64_t *undecided,
                          double widen);
int64_t gaunt_members_fma(const Gaunt &g, void *slots, float *out, int64_t *undecided,
                          double widen);
int64_t sixj_members_fma(const Sixj &s, void *slots, double *out, int64_t *undecided,
                         double widen);
int64_t sixj_members_fma(const Sixj &s, void *slots, float *out, int64_t *undecided,
                         double widen);

namespace fast {

// Built with ONDREL_FORCE_EXACT, the fast paths decide nothing (every bound is
// infinite) and every member takes the exact path, for testing it on every series.
#ifdef ONDREL_FORCE_EXACT
constexpr double kWiden = INFINITY;
#else
constexpr double kWiden = 1;
#endif

// Whether this processor and its system run fused multiply-adds (FMA and AVX
// state enabled by the system), asked once per thread and kept in its state.
inline bool has_fma(State *st) {
#if !defined(__x86_64__) && !defined(__i386__)
    st->isa = 1;
#endif
    if (st->isa == 0) {
#if defined(__x86_64__) || defined(__i386__)
        unsigned a, b, c, d;
        bool yes = __get_cpuid(1, &a, &b, &c, &d) && (c & bit_FMA) && (c & bit_OSXSAVE) &&
                   (c & bit_AVX);
        if (yes) {
            unsigned lo, hi;
            __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
            yes = (lo & 6) == 6;  // SSE and AVX state saved by the system
        }
        st->isa = yes ? 2 : 1;
#endif
    }
    return st->isa == 2;
}

// The members of a 3j (or Clebsch-Gordan) series into out: float and double
// through the fast path, long double and MPFR through the exact walk.
template <typename Out> void fill_threej(State *st, const Threej &s, bool cg, Out out) {
    run(st, s, cg, out);
}
inline void fill_threej(State *st, const Threej &s, bool cg, Into<long double> out) {
    run(st, s, cg, out);
}
template <typename T> void fill_threej(State *st, const Threej &s, bool cg, Into<T> out) {
    FastMembers<T> members = &fast_members<T>;
    if (has_fma(st)) members = &fast_members_fma;
    threej_series(st, s, cg, out.out, [&] { run(st, s, cg, out); }, kWiden, members);
}

// The members of a 6j series with fixed triads that hold, likewise.
template <typename Out> void fill_sixj(State *st, const Sixj &s, Out out) { run(st, s, false, out); }
inline void fill_sixj(State *st, const Sixj &s, Into<long double> out) { run(st, s, false, out); }
template <typename T> void fill_sixj(State *st, const Sixj &s, Into<T> out) {
    SixjMembers<T> members = &sixj_members<T>;
    if (has_fma(st)) members = &sixj_members_fma;
    sixj_series(st, s, out.out, [&] { run(st, s, false, out); }, kWiden, members);
}

}  // namespace fast
}  // namespace ondrel::series
