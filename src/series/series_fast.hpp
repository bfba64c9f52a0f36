// The 3j and Clebsch-Gordan series in double-double, with a proven error
// bound per member; members whose rounding the bound does not decide come
// from the exact path.
//
// The method.  For fixed j1, j2, m1, m2 (M = m1 + m2) the Clebsch-Gordan
// coefficients v_J = <j1 m1 j2 m2 | J M> over J are the eigenvector of the
// matrix of J1z on the states |J M>, for its eigenvalue m1.  That matrix is
// symmetric and tridiagonal,
//   <J|J1z|J>   = M (J(J+1) + j1(j1+1) - j2(j2+1)) / (2 J(J+1))    (0 at J = 0),
//   <J|J1z|J-1> = a_J = sqrt((J^2-M^2)(J^2-(j1-j2)^2)((j1+j2+1)^2-J^2) / (4J^2(4J^2-1))),
// so with b_J = m1 - <J|J1z|J> each row reads
//   a_{J+1} v_{J+1} - b_J v_J + a_J v_{J-1} = 0,
// which is Schulten and Gordon's three-term relation; a vanishes at both ends
// of the range, so the first row fixes v from below and the last from above.
// Its other eigenvalues are the other m1' = m1 +- 1, +- 2, ...: the gap to m1
// is at least 1, which is what makes an a-posteriori bound cheap.
//
// The recursion.  From the top, g = 1 and the relation downwards, until the
// first local maximum of |g| (the solution grows from that end into the
// classical region, where recursion is stable); from the bottom, f = 1 and
// the relation upwards to the same index c and one step beyond.  The vector
// w = f below c and (f_c / g_c) g above it is normalised by sum w^2 = 1 (the
// coefficients are an orthonormal column) and signed so that v at J = j1+j2
// is positive (Condon and Shortley).  Values are rescaled by 2^-600 whenever
// they pass 2^600, with the exponent kept per member.
//
// The bound.  Let r = (A - m1) w for the exact matrix A.  Each row but the
// junction row c is one recursion step, computed as
//   w_new = div(add(mul(b~, w_k), -mul(a~_k, w_k-1)), a~_k+1)
// with coefficients of relative error kOpError (b, one division) and
// 2 kOpError (a, a division and a square root); so a_k+1 w_new differs from
// b w_k - a_k w_k-1 by at most 7.01 kOpError (|b w_k| + |a_k w_k-1|).  The
// matrix has norm at most min(j1, j2) off the diagonal and |b| <= 2 min(j1, j2)
// (as J1z = M - J2z on these states), so over all rows
//   ||r|| <= 7.01 kOpError jmin (2 ||w|| + ||w||) + |r_c| <= 21.1 kOpError jmin ||w|| + |r_c|,
// where r_c = a_c+1 (w_c+1 - f_c+1) + (a row of the first kind) is computed.
// Writing w = alpha v + w' with w' orthogonal to v, ||(A - m1) w'|| >= ||w'||
// by the gap, so with eta = ||r|| / ||w||, the normalised w / ||w|| lies within
// E = eta (1 + eta^2) of v in the 2-norm, hence in every member.
//
// That bound is absolute; members deep in the decaying ends are tiny.  There
// a running bound of the recursion holds: A_k >= |g_k - g*_k| for the exact
// solution g* of the same start, propagated as
//   A_k-1 = (7.01 kOpError (|b g_k| + |a_k+1 g_k+1|) + |b| A_k + |a_k+1| A_k+1) / |a_k|,
// times 1 + 2^-40 for the doubles that compute it.  As v = g* v_r / g*_r for a
// reference member r where the running bound is still small and |v_r| is large,
// the relative error of member k is at most
//   (1 + A_k / (|g_k| - A_k)) (1 + A_r / |g_r|) (1 + E / (|v~_r| - E)) - 1,
// and a member takes the smaller of its two bounds.  The normalisation adds a
// relative error phi = (n + 8) kOpError: the sum of squares S is within
// (2n + 3) kOpError (n squares, n - 1 additions of positive terms, the product
// by sigma^2), its square root within half that plus one, then a reciprocal,
// the factor sigma and the product with the member.  The 3j member's division
// by sqrt(2J + 1) adds three operations more.
#pragma once

#include "series.hpp"
#include "series_wide.hpp"

#include <ondrel.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace ondrel::series {
inline namespace ONDREL_SERIES_ISA {
namespace fast {

using wide::dd;
using wide::kOpError;

constexpr int kRescale = 600;           // values are kept below 2^600
constexpr double kMargin = 1 + 0x1p-40;  // for the doubles that compute a bound
constexpr int kMinMembers = 12;          // shorter series keep the exact path

// One member of the recursion, as stored: the value (hi, lo) 2^(600 e) and its
// running bound A in the same units.
struct Slot {
    double hi, lo, bound;
    int e;
};

// The member at index k of the normalised series: value 2^e2, with |error| <= err
// (in the units of value), for the Clebsch-Gordan coefficient.
struct Member {
    dd value;
    double err;
    int e2;
};

struct JzSeries {
    const Threej &s;
    int64_t n;
    int64_t tM, A1, A2, d12, s12;
    double jmin;
    bool b_vanishes;  // b = 0 at every J: every other member is zero
    // The bound's constants: |b| <= 2 jmin, |a| <= jmin, so the local rows
    // give ||r|| <= 7.01 (2 jmin + jmin) kOpError ||w|| (the header: 21.1 with
    // the margin); the gap to the other eigenvalues is 1.
    double resid, gap = 1;

    explicit JzSeries(const Threej &series)
        : s(series), n(series.count()), tM(series.tm1 + series.tm2),
          A1(series.tj1 * (series.tj1 + 2)), A2(series.tj2 * (series.tj2 + 2)),
          d12(series.tj1 - series.tj2), s12(series.tj1 + series.tj2 + 2),
          jmin(0.5 * static_cast<double>(std::min(series.tj1, series.tj2))),
          b_vanishes((series.tm1 == 0 && series.tm2 == 0) ||
                     (series.tj1 == series.tj2 && series.tm1 == series.tm2)),
          resid(21.1 * jmin) {}

    int64_t x_of(int64_t k) const { return s.first + 2 * k; }

    // a at two-j x, first < x <= last: sqrt(f1 f2 f3 / (x^2 (x^2 - 1))) / 8.
    // Each factor is below 2^31, so f1 f2 and x^2 (x^2 - 1) are exact
    // double-doubles; the product by f3 and the division leave the radicand
    // within 2 kOpError, and a (its half, then the square root) within 2 kOpError.
    dd a(int64_t x) const {
        const int64_t x2 = x * x;
        const dd num = wide::mul_d(wide::from_i64((x2 - tM * tM) * (x2 - d12 * d12)),
                                   static_cast<double>(s12 * s12 - x2));
        const dd r = wide::sqrt(wide::div(num, wide::from_i64(x2 * (x2 - 1))));
        return {r.hi * 0.125, r.lo * 0.125};
    }
    // b at two-j x: (2 m1 X - M (X + A1 - A2)) / (4 X) with X = x(x+2), whose
    // numerator is below 2^50 and denominator below 2^33: exact doubles.
    dd b(int64_t x) const {
        if (x == 0) return {0.5 * static_cast<double>(s.tm1), 0};
        const int64_t X = x * (x + 2);
        const int64_t p = 2 * s.tm1 * X - tM * (X + A1 - A2);
        return wide::div_d(static_cast<double>(p), static_cast<double>(4 * X));
    }
};

// |hi| 2^(600 (e - ref)) for comparisons of stored members.
inline double magnitude(const Slot &m, int ref) {
    return m.e == ref ? std::fabs(m.hi) : wide::times_pow2(std::fabs(m.hi), kRescale * (m.e - ref));
}

// One step of the relation, new = (b cur - a_o other) / a_n, and the running
// bound of its ratio rho = new / cur (see the header): D >= |rho - rho*| and
// L >= the sum of |log(rho / rho*)| so far, while the chain is valid.
struct Chain {
    double rho = INFINITY, D = 0, L = 0;
    bool valid = true;
};
ONDREL_ALWAYS_INLINE dd step(dd b, dd a_o, dd a_n, dd cur, dd other, Chain &ch) {
    const dd t1 = wide::mul(b, cur), t2 = wide::mul(a_o, other);
    const dd v = wide::div(wide::add(t1, wide::neg(t2)), a_n);
    if (ch.valid) {
        const double an = std::fabs(a_n.hi), ac = std::fabs(cur.hi);
        const double tau = 7.01 * kOpError * (std::fabs(t1.hi) + std::fabs(t2.hi)) / (an * ac);
        const double prop = ch.D == 0 ? 0 : std::fabs(a_o.hi) / an * ch.D / (ch.rho * (ch.rho - ch.D));
        const double D = (tau + prop) * kMargin;
        const double rho = std::fabs(v.hi / cur.hi) * (1 - 0x1p-50);
        if (!(rho > 2 * D) || !(ac > 0)) {
            ch.valid = false;
        } else {
            ch.L += D / (rho - D) * kMargin;
            ch.rho = rho;
            ch.D = D;
            if (!(ch.L < 0x1p-60)) ch.valid = false;
        }
    }
    return v;
}

// Fills slots[0 .. n) and calls sink(k, Member) for every member of the series
// (Clebsch-Gordan values).  Returns false, having called nothing, when the
// bound is too wide to use (then the exact path takes the whole series).
// widen multiplies every bound: 1 in the library, larger in tests.
// The same for any symmetric three-term series z (n, x_of, a, b, and the
// bound's constants resid and gap: see JzSeries).
template <typename Z, typename Sink>
bool evaluate_series(const Z &z, Slot *slots, double widen, Sink &&sink) {
    const int64_t n = z.n;
    Slot *g = slots;  // backward values at their indices, forward ones up to c
    // Backward from the top, to the first local maximum of |g|.
    g[n - 1] = {1, 0, 0, 0};
    dd b_cur = z.b(z.x_of(n - 1)), a_cur = z.a(z.x_of(n - 1)), a_up = {0, 0};
    dd cur = {1, 0}, up = {0, 0};
    int e = 0;
    int64_t c = 0, ref_b = n - 1;
    Chain chb;
    double Lb = 0;  // chb.L at ref_b
    for (int64_t k = n - 1; k >= 1; --k) {
        dd v = step(b_cur, a_up, a_cur, cur, up, chb);  // g_k-1
        if (std::fabs(v.hi) > 0x1p600) {
            v = wide::scaled(v, -kRescale);
            cur = wide::scaled(cur, -kRescale);
            ++e;
        }
        g[k - 1] = {v.hi, v.lo, 0, e};
        if (chb.valid) {
            ref_b = k - 1;
            Lb = chb.L;
        }
        up = cur;
        cur = v;
        a_up = a_cur;
        if (k - 1 == 0) break;
        // A local maximum of |g| near k: the match at the largest of k - 1, k, k + 1.
        if (k + 1 < n && magnitude(g[k - 1], e) < magnitude(g[k + 1], e)) {
            c = k - 1;
            for (int64_t i : {k, k + 1})
                if (i <= n - 2 && magnitude(g[i], e) > magnitude(g[c], e)) c = i;
            break;
        }
        b_cur = z.b(z.x_of(k - 1));
        a_cur = z.a(z.x_of(k - 1));
    }
    if (c >= n - 1) return false;
    ref_b = std::max(ref_b, c);
    // The backward members at c and c + 1, kept before the forward run writes up to c.
    const Slot gc = g[c], gc1 = g[c + 1];

    // Forward from the bottom to c + 1.
    dd f_prev = {0, 0}, f_cur = {1, 0}, a_k = {0, 0};
    int ef = 0;
    int64_t ref_f = 0;
    Chain chf;
    double Lf = 0;
    g[0] = {1, 0, 0, 0};
    Slot fc1{};
    for (int64_t k = 0; k <= c; ++k) {
        const dd a_n = z.a(z.x_of(k + 1));
        dd v = step(z.b(z.x_of(k)), a_k, a_n, f_cur, f_prev, chf);
        if (std::fabs(v.hi) > 0x1p600) {
            v = wide::scaled(v, -kRescale);
            f_cur = wide::scaled(f_cur, -kRescale);
            ++ef;
        }
        if (k + 1 <= c) {
            g[k + 1] = {v.hi, v.lo, 0, ef};
            if (chf.valid) {
                ref_f = k + 1;
                Lf = chf.L;
            }
        } else {
            fc1 = {v.hi, v.lo, 0, ef};
        }
        f_prev = f_cur;
        f_cur = v;
        a_k = a_n;
    }
    // slots: forward members 0 .. c, backward members c + 1 .. n - 1; the
    // backward member at c is gc.
    const Slot fc = g[c];
    if (gc.hi == 0 || fc.hi == 0) return false;
    // Sums of squares in units that put the member at c in [1, 2): no overflow
    // (no member is 2^100 times that one where the bound is of use) and only
    // negligible underflow.
    const int sF = -std::ilogb(fc.hi), sG = -std::ilogb(gc.hi);
    const dd F_c = wide::scaled(dd{fc.hi, fc.lo}, sF), G_c = wide::scaled(dd{gc.hi, gc.lo}, sG);
    const dd sigma = wide::div(F_c, G_c);
    auto sum_squares = [&](int64_t from, int64_t to, int ref_e, int sc) {
        dd S = {0, 0};
        int e = INT32_MIN;
        double f = 0;  // 2^shift for the members of exponent e, when it is a normal double
        for (int64_t k = from; k < to; ++k) {
            if (g[k].e != e) {
                e = g[k].e;
                const int shift = sc + kRescale * (e - ref_e);
                f = shift >= -1022 && shift <= 1023 ? wide::pow2(shift) : 0;
            }
            const dd v = f != 0 ? dd{g[k].hi * f, g[k].lo * f}
                                : wide::scaled(dd{g[k].hi, g[k].lo}, sc + kRescale * (e - ref_e));
            S = wide::add(S, wide::mul(v, v));
        }
        return S;
    };
    const dd Sf = sum_squares(0, c + 1, fc.e, sF), Sb = sum_squares(c + 1, n, gc.e, sG);
    const dd S = wide::add(Sf, wide::mul(wide::mul(sigma, sigma), Sb));
    dd N = wide::div({1, 0}, wide::sqrt(S));
    if (sigma.hi < 0) N = wide::neg(N);  // v at J = j1 + j2 is positive
    const dd Nb = wide::mul(sigma, N);
    // Member k is value 2^e2 with value = f_k N (below c) or g_k Nb (above).
    auto scale_of = [&](int64_t k) {
        return k <= c ? sF + kRescale * (g[k].e - fc.e) : sG + kRescale * (g[k].e - gc.e);
    };

    // The junction row: a_c+1 (sigma g_c+1 - f_c+1), in the units of F_c.
    const dd q = wide::mul(sigma, wide::scaled(dd{gc1.hi, gc1.lo}, sG + kRescale * (gc1.e - gc.e)));
    const dd f1 = wide::scaled(dd{fc1.hi, fc1.lo}, sF + kRescale * (fc1.e - fc.e));
    const dd delta = wide::add(q, wide::neg(f1));
    const double delta_err = 4 * kOpError * (std::fabs(q.hi) + std::fabs(f1.hi));
    const double ac1 = z.a(z.x_of(c + 1)).hi;
    const double rc = ac1 * (1 + 4 * kOpError) * (std::fabs(delta.hi) + delta_err) * kMargin;
    const double eta = (z.resid * kOpError + rc * std::fabs(N.hi) * (1 + 0x1p-50) / z.gap) * kMargin;
    if (!(eta < 0x1p-30)) return false;
    const double E = eta * (1 + eta * eta) * kMargin;
    // Terms of the sums that underflowed lost at most 2^-1073 each, against S >= 1.
    const double phi = ((static_cast<double>(n) + 8) * kOpError + static_cast<double>(n) * 0x1p-1070) * kMargin;
    // The sign of the member at c must be that of v (see the header).
    if (!(std::fabs(wide::mul(F_c, N).hi) * (1 - phi - 0x1p-50) > 2 * E)) return false;

    // The chains' relative errors, exp(L_r) (1 + E / (|v~_r| - E)) - 1 at their references.
    auto chain_factor = [&](const Slot &m, int e2, const dd &scale, double L, double &out) {
        const double vr = wide::times_pow2(std::fabs(wide::mul(dd{m.hi, m.lo}, scale).hi), e2) *
                          (1 - phi - 0x1p-50);
        if (!(vr > 2 * E)) return false;
        // The relative error (1 + L (1 + L)) (1 + E / (vr - E)) - 1, from its small parts.
        const double l = L * (1 + L), t = E / (vr - E);
        out = (l + t + l * t) * kMargin;
        return true;
    };
    double cf = 0, cb = 0;
    const bool use_f = chain_factor(g[ref_f], scale_of(ref_f), N, Lf, cf);
    const bool use_b = ref_b == c ? chain_factor(gc, sG, Nb, Lb, cb)
                                  : chain_factor(g[ref_b], scale_of(ref_b), Nb, Lb, cb);

    // The chains' relative bounds of a member, phi + rel (1 + phi) / (1 - rel).
    const double chain_f = (phi + cf * (1 + phi) / (1 - cf)) * kMargin,
                 chain_b = (phi + cb * (1 + phi) / (1 - cb)) * kMargin;
    int last_e2 = INT32_MIN;
    double Eu = 0;  // E in the units of the member's value, 2^-e2 E
    for (int64_t k = 0; k < n; ++k) {
        const bool below = k <= c;
        const Slot &m = g[k];
        const dd value = wide::mul(dd{m.hi, m.lo}, below ? N : Nb);
        const int e2 = scale_of(k);
        if (e2 != last_e2) {
            last_e2 = e2;
            // Exact in the normal range; raised to 2^-1000 below it (where it
            // could lose digits), which is still negligible against every value.
            Eu = std::max(wide::times_pow2(E, -e2), 0x1p-1000);
        }
        const double av = std::fabs(value.hi) * (1 + 0x1p-50);
        double err = Eu + phi * av;
        if (below ? (use_f && k <= ref_f) : (use_b && k >= ref_b)) {
            const double cerr = av * (below ? chain_f : chain_b);
            if (cerr < err) err = cerr;
        }
        sink(k, Member{value, err * widen, e2});
    }
    return true;
}

template <typename Sink> bool evaluate(const Threej &s, Slot *slots, double widen, Sink &&sink) {
    return evaluate_series(JzSeries(s), slots, widen, sink);
}

// The thread's slots for a series of n members.
inline Slot *slots_for(State *st, int64_t n) {
    if (st->slots_cap < n) {
        std::free(st->slots);
        st->slots = nullptr;
        st->slots_cap = 0;
        st->slots = xcalloc(static_cast<size_t>(n), sizeof(Slot));
        st->slots_cap = n;
    }
    return static_cast<Slot *>(st->slots);
}

inline double exact_single(const Threej &s, int64_t x, bool cg, double *) {
    const int tj1 = static_cast<int>(s.tj1), tj2 = static_cast<int>(s.tj2),
              tm1 = static_cast<int>(s.tm1), tm2 = static_cast<int>(s.tm2);
    return cg ? clebsch_gordan_cr(tj1, tm1, tj2, tm2, static_cast<int>(x), tm1 + tm2)
              : wigner3j_cr(tj1, tj2, static_cast<int>(x), tm1, tm2, -tm1 - tm2);
}
inline float exact_single(const Threej &s, int64_t x, bool cg, float *) {
    const int tj1 = static_cast<int>(s.tj1), tj2 = static_cast<int>(s.tj2),
              tm1 = static_cast<int>(s.tm1), tm2 = static_cast<int>(s.tm2);
    return cg ? clebsch_gordan_cr_f(tj1, tm1, tj2, tm2, static_cast<int>(x), tm1 + tm2)
              : wigner3j_cr_f(tj1, tj2, static_cast<int>(x), tm1, tm2, -tm1 - tm2);
}

// The 3j member from the Clebsch-Gordan one: (-1)^(j1-j2-m3) v / sqrt(2 j3 + 1),
// the reciprocal square root (two operations) and the product three.
inline Member over_root(const Member &m, double d, int phase) {
    const dd r = wide::rsqrt(d);
    dd v = wide::mul(m.value, r);
    if (phase < 0) v = wide::neg(v);
    const double err = (m.err * r.hi * (1 + 2 * kOpError) + 3 * kOpError * std::fabs(v.hi)) * kMargin;
    return {v, err, m.e2};
}
inline Member threej_from_cg(const Member &m, int64_t x, int phase) {
    return over_root(m, static_cast<double>(x + 1), phase);
}

constexpr int kFewUndecided = 3;

// Writes every member of the 3j series s (cg: its Clebsch-Gordan series),
// which has at least kMinMembers members, whose rounding the bound decides
// into out, using slots (n of them); returns the number of members left, with
// their indices in undecided[0 ..), or -1 when more than kFewUndecided are
// left or the bound is of no use.  widen multiplies every bound.
template <typename T>
int64_t fast_members(const Threej &s, bool cg, void *slots, T *out, int64_t *undecided,
                     double widen) {
    int64_t count = 0;
    const int phase = s.phase();
    const JzSeries z(s);
    const bool ok = evaluate(s, static_cast<Slot *>(slots), widen, [&](int64_t k, const Member &cgm) {
        if (z.b_vanishes && (k & 1)) {
            out[k] = T(0);  // j1 + j2 + J odd: zero by symmetry
            return;
        }
        const Member m = cg ? cgm : threej_from_cg(cgm, s.first + 2 * k, phase);
        T v;
        if (wide::decide(m.value, m.err, m.e2, &v))
            out[k] = v;
        else if (count++ < kFewUndecided)
            undecided[count - 1] = k;
    });
    return !ok || count > kFewUndecided ? -1 : count;
}

template <typename T>
using FastMembers = int64_t (*)(const Threej &, bool, void *, T *, int64_t *, double);

// out[0 .. n) for a 3j series s (cg: its Clebsch-Gordan series) that has
// members and passes its limits, bit for bit the exact path's values: each
// member from the double-double recursion when its bound decides the rounding,
// the others from the exact path, a single exact evaluation each when they are
// few, else exact_all(), which writes the whole series exactly.  widen
// multiplies every bound (1 here; tests make it large so that every member
// takes the exact path).  Returns the number of members the bound left to the
// exact path, or -1 when the exact walk took the whole series.
template <typename T, typename ExactAll>
int64_t threej_series(State *st, const Threej &s, bool cg, T *out, ExactAll exact_all,
                      double widen = 1, FastMembers<T> members = &fast_members<T>) {
    const int64_t n = s.count();
    if (n < kMinMembers) {
        exact_all();
        return -1;
    }
    int64_t undecided[kFewUndecided];
    const int64_t count = members(s, cg, slots_for(st, n), out, undecided, widen);
    if (count < 0) {
        exact_all();
        return -1;
    }
    for (int64_t i = 0; i < count; ++i)
        out[undecided[i]] = exact_single(s, s.first + 2 * undecided[i], cg, out);
    return count;
}

}  // namespace fast
}  // namespace ONDREL_SERIES_ISA
}  // namespace ondrel::series
