// The 6j series in double-double, with a proven bound per member, by the
// method of series_fast.hpp; members whose rounding the bound does not decide
// come from the exact path.
//
// For fixed j1, j2, j4, j5 the members h_x = sqrt((2x+1)(2j6+1)) {j1 j2 x; j4 j5 j6}
// over x form a column of an orthogonal recoupling matrix, the eigenvector of
// the symmetric tridiagonal matrix M of Schulten and Gordon's relation
// (series_sixj.hpp) with the j6 term taken out, for its eigenvalue J6 = j6(j6+1):
// with X = x(x+1), Jn = jn(jn+1),
//   M_xx = (-X + J1 + J2 + J4 + J5 + (J4 - J5)(J1 - J2) / X) / 2,
//   M_x,x-1 = a_x = E(x) / (2x sqrt((2x-1)(2x+1))),
// E as in series_sixj.hpp.  Its other eigenvalues are the J6' of the other j6'
// (max(|j1-j5|, |j2-j4|) <= j6' <= min(j1+j5, j2+j4)), at least
// gap = min(2 j6, 2 (j6 + 1)) away (of the neighbours that exist).  With R the
// spread of those eigenvalues, |b| = |M_xx - J6| <= R and |a| <= R / 2, so the
// local rows give ||r|| <= 7.01 (R + R/2) kOpError ||w||, divided by the gap.
// The member at the top, x = min(j1+j2, j4+j5), has the sign
// (-1)^(j1+j2+j4+j5), and the 6j member is that sign times v / sqrt((2x+1)(2j6+1)).
#pragma once

#include "series_fast.hpp"
#include "series_sixj.hpp"

#include <ondrel.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace ondrel::series {
inline namespace ONDREL_SERIES_ISA {
namespace fast {

struct SixjSeries {
    const Sixj &s;
    int64_t n;
    int64_t A1, A2, A4, A5, A6, d12, s12, d45, s45;
    double resid, gap;
    static constexpr bool b_vanishes = false;

    explicit SixjSeries(const Sixj &series)
        : s(series), n(series.count()), A1(series.t1 * (series.t1 + 2)),
          A2(series.t2 * (series.t2 + 2)), A4(series.t4 * (series.t4 + 2)),
          A5(series.t5 * (series.t5 + 2)), A6(series.t6 * (series.t6 + 2)),
          d12(series.t1 - series.t2), s12(series.t1 + series.t2 + 2),
          d45(series.t4 - series.t5), s45(series.t4 + series.t5 + 2) {
        const int64_t lo = std::max(std::llabs(s.t1 - s.t5), std::llabs(s.t2 - s.t4)),
                      hi = std::min(s.t1 + s.t5, s.t2 + s.t4);
        const double R = 0.25 * static_cast<double>(hi * (hi + 2) - lo * (lo + 2));
        resid = 7.01 * 1.5 * R * (1 + 0x1p-40);
        double g = INFINITY;
        if (s.t6 + 2 <= hi) g = 0.5 * static_cast<double>(s.t6 + 2) * 2;  // 2 (j6 + 1)
        if (s.t6 - 2 >= lo) g = std::min(g, static_cast<double>(s.t6));  // 2 j6
        gap = g;
    }

    int64_t x_of(int64_t k) const { return s.first + 2 * k; }

    // a at two-j x: sqrt(f12 f45 / (x^2 (x^2 - 1))) / 16, each f a product of
    // two factors below 2^31 (exact in a double-double), their product and the
    // division two operations.
    dd a(int64_t x) const {
        const int64_t x2 = x * x;
        const dd num = wide::mul(wide::from_i64((x2 - d12 * d12) * (s12 * s12 - x2)),
                                 wide::from_i64((x2 - d45 * d45) * (s45 * s45 - x2)));
        const dd r = wide::sqrt(wide::div(num, wide::from_i64(x2 * (x2 - 1))));
        return {r.hi * 0.0625, r.lo * 0.0625};
    }
    // b = J6 - M_xx at two-j x, with T = x(x+2):
    // -(T (-T + A1 + A2 + A4 + A5 - 2 A6) + (A4 - A5)(A1 - A2)) / (8T), one division
    // (at x = 0, where j1 = j2 and j4 = j5, the second term vanishes).
    dd b(int64_t x) const {
        const int64_t T = x * (x + 2);
        const int64_t c = -T + A1 + A2 + A4 + A5 - 2 * A6;
        if (T == 0) return {-0.125 * static_cast<double>(c), 0};
        const __int128 num = static_cast<__int128>(T) * c + static_cast<__int128>(A4 - A5) * (A1 - A2);
        const dd nd = num >= INT64_MIN && num <= INT64_MAX ? wide::from_i64(static_cast<int64_t>(num))
                                                           : wide::from_i128(num);
        return wide::neg(wide::div(nd, {8 * static_cast<double>(T), 0}));
    }
};

inline double exact_single_sixj(const Sixj &s, int64_t x, double *) {
    return wigner6j_cr(static_cast<int>(s.t1), static_cast<int>(s.t2), static_cast<int>(x),
                       static_cast<int>(s.t4), static_cast<int>(s.t5), static_cast<int>(s.t6));
}
inline float exact_single_sixj(const Sixj &s, int64_t x, float *) {
    return wigner6j_cr_f(static_cast<int>(s.t1), static_cast<int>(s.t2), static_cast<int>(x),
                         static_cast<int>(s.t4), static_cast<int>(s.t5), static_cast<int>(s.t6));
}

// As fast_members for a 6j series with fixed triads that hold.
template <typename T>
int64_t sixj_members(const Sixj &s, void *slots, T *out, int64_t *undecided, double widen) {
    const SixjSeries z(s);
    const int phase = ((s.t1 + s.t2 + s.t4 + s.t5) / 2) % 2 != 0 ? -1 : 1;
    const double t6 = static_cast<double>(s.t6 + 1);
    int64_t count = 0;
    const bool ok = evaluate_series(z, static_cast<Slot *>(slots), widen, [&](int64_t k, const Member &hm) {
        const Member m = over_root(hm, static_cast<double>(z.x_of(k) + 1) * t6, phase);
        T v;
        if (wide::decide(m.value, m.err, m.e2, &v))
            out[k] = v;
        else if (count++ < kFewUndecided)
            undecided[count - 1] = k;
    });
    return !ok || count > kFewUndecided ? -1 : count;
}

template <typename T>
using SixjMembers = int64_t (*)(const Sixj &, void *, T *, int64_t *, double);

template <typename T, typename ExactAll>
int64_t sixj_series(State *st, const Sixj &s, T *out, ExactAll exact_all, double widen = 1,
                    SixjMembers<T> members = &sixj_members<T>) {
    const int64_t n = s.count();
    if (n < kMinMembers) {
        exact_all();
        return -1;
    }
    int64_t undecided[kFewUndecided];
    const int64_t count = members(s, slots_for(st, n), out, undecided, widen);
    if (count < 0) {
        exact_all();
        return -1;
    }
    for (int64_t i = 0; i < count; ++i)
        out[undecided[i]] = exact_single_sixj(s, s.first + 2 * undecided[i], out);
    return count;
}

}  // namespace fast
}  // namespace ONDREL_SERIES_ISA
}  // namespace ondrel::series
