// The Gaunt series in double-double from the two 3j series of series_fast.hpp,
// with a proven bound per member; members whose rounding the bound does not
// decide come from the exact path.
//
// With the Clebsch-Gordan members v0 of (l1 0 l2 0 | l3 0) and v of
// (l1 m1 l2 m2 | l3 M), each 3j member is (-1)^(l1-l2-m3) v / sqrt(2 l3 + 1), so
//   G = (-1)^(...) sqrt((2l1+1)(2l2+1)) / (2 sqrt(pi)) v0 v / sqrt(2 l3 + 1).
// From the bounds e0, e of v0~ and v~, |v0 v - v0~ v~| <= |v0~| e + |v~| e0 + e0 e;
// the constant (a square root and a product by 1/(2 sqrt(pi)), itself within
// 2^-107), the reciprocal square root (two operations) and three products add
// at most 8 kOpError of the value.  Members with l1 + l2 + l3 odd are zero (v0
// is, exactly, and the rule says so).
#pragma once

#include "series_fast.hpp"

#include <ondrel.h>

#include <cmath>
#include <cstdint>

namespace ondrel::series {
inline namespace ONDREL_SERIES_ISA {
namespace fast {

// 1 / (2 sqrt(pi)) as a double-double, from MPFR at 300 bits.
constexpr dd kInvTwoSqrtPi = {0x1.20dd750429b6dp-2, 0x1.1ae3a914fed8p-58};

inline double exact_single_gaunt(const Gaunt &g, int64_t x, double *) {
    return gaunt_cr(static_cast<int>(g.zero.tj1), static_cast<int>(g.m.tm1),
                    static_cast<int>(g.zero.tj2), static_cast<int>(g.m.tm2), static_cast<int>(x),
                    static_cast<int>(g.m.tm3));
}
inline float exact_single_gaunt(const Gaunt &g, int64_t x, float *) {
    return gaunt_cr_f(static_cast<int>(g.zero.tj1), static_cast<int>(g.m.tm1),
                      static_cast<int>(g.zero.tj2), static_cast<int>(g.m.tm2),
                      static_cast<int>(x), static_cast<int>(g.m.tm3));
}

// As fast_members for a valid Gaunt series g whose two 3j series have at least
// kMinMembers members each; slots holds twice the zero series' length.
template <typename T>
int64_t gaunt_members(const Gaunt &g, void *slots, T *out, int64_t *undecided, double widen) {
    const Threej &s0 = g.zero, &sm = g.m;
    const int64_t n0 = s0.count(), off = (sm.first - s0.first) / 2;
    Slot *work = static_cast<Slot *>(slots), *zero = work + n0;
    if (!evaluate(s0, work, widen, [&](int64_t k, const Member &m) {
            zero[k] = {m.value.hi, m.value.lo, m.err, m.e2};
        }))
        return -1;
    const dd c = wide::mul(
        wide::sqrt(wide::from_i64((s0.tj1 + 1) * (s0.tj2 + 1))), kInvTwoSqrtPi);
    const int phase = s0.phase() * sm.phase();
    int64_t count = 0;
    const bool ok = evaluate(sm, work, widen, [&](int64_t k, const Member &m) {
        const int64_t k0 = k + off;
        if (k0 & 1) {
            out[k] = T(0);  // l1 + l2 + l3 odd
            return;
        }
        const Slot &a = zero[k0];
        const dd cr = wide::mul(c, wide::rsqrt(static_cast<double>(sm.first + 2 * k + 1)));
        dd v = wide::mul(wide::mul(dd{a.hi, a.lo}, m.value), cr);
        if (phase < 0) v = wide::neg(v);
        const double prod_err = std::fabs(a.hi) * m.err + std::fabs(m.value.hi) * a.bound + a.bound * m.err;
        const double err = (std::fabs(cr.hi) * prod_err * (1 + 0x1p-50) + 8 * kOpError * std::fabs(v.hi)) * kMargin;
        T r;
        if (wide::decide(v, err, a.e + m.e2, &r))
            out[k] = r;
        else if (count++ < kFewUndecided)
            undecided[count - 1] = k;
    });
    return !ok || count > kFewUndecided ? -1 : count;
}

template <typename T>
using GauntMembers = int64_t (*)(const Gaunt &, void *, T *, int64_t *, double);

// out[0 .. n) for a valid Gaunt series that passes its limits, bit for bit the
// exact path's values, as threej_series does it for the 3j series.
template <typename T, typename ExactAll>
int64_t gaunt_series(State *st, const Gaunt &g, T *out, ExactAll exact_all, double widen = 1,
                     GauntMembers<T> members = &gaunt_members<T>) {
    const int64_t n0 = g.zero.count(), n = g.count();
    if (n < kMinMembers || n0 < kMinMembers) {
        exact_all();
        return -1;
    }
    int64_t undecided[kFewUndecided];
    const int64_t count = members(g, slots_for(st, 2 * n0), out, undecided, widen);
    if (count < 0) {
        exact_all();
        return -1;
    }
    for (int64_t i = 0; i < count; ++i)
        out[undecided[i]] = exact_single_gaunt(g, g.first + 2 * undecided[i], out);
    return count;
}

}  // namespace fast
}  // namespace ONDREL_SERIES_ISA
}  // namespace ondrel::series
