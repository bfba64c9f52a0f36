// The normalised associated Legendre functions of the fast path,
//
//   L(l,a) = sqrt((2l+1)/(4 pi) (l-a)!/(l+a)!) P_l^a(cos theta),  Y(l,a) = L(l,a) e^(i a phi),
//
// (Condon-Shortley phase in P) by the stable recurrences
//
//   L(0,0) = 1/sqrt(4 pi),   L(a,a) = -sqrt((2a+1)/(2a)) sin(theta) L(a-1,a-1),
//   L(a+1,a) = sqrt(2a+3) cos(theta) L(a,a),
//   L(l,a) = A (cos(theta) L(l-1,a) - B L(l-2,a)),
//   A = sqrt((4l^2-1)/(l^2-a^2)),  B = sqrt(((l-1)^2-a^2)/(4(l-1)^2-1)),
//
// in double-double, each value a mantissa times a power of two 2^E shared by a
// column (fixed a), with a running bound on its absolute error in the same unit.
// u = 2^-53.  The operations' relative bounds: mul 9u^2 (wide_trig.hpp), dd_add
// 3.1u^2 and dd_sqrt 25u^2/8 (wide_float.hpp), and the coefficients below < 11u^2.  The bounds themselves
// are computed in double from positive terms, so each carries at most 2^-48 of
// rounding over some twenty operations: every new bound is multiplied by 1 + 2^-48.
#pragma once

#include "wide_float.hpp"
#include "ylm_trig.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

namespace ondrel::harmonics {

inline constexpr double kRound = 1 + 0x1p-48;
inline constexpr double kCoefficientRel = 11 * kU2;
inline constexpr dd kInvSqrt4Pi = {0x1.20dd750429b6dp-2, 0x1.1ae3a914fed80p-58};  // 0.28209479177387814
inline constexpr dd kSqrt2 = {0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54};        // 1.4142135623730951

// cos theta (x, absolute error x_err) and sin theta (y, in explicit-exponent form,
// relative error y_rel), signed.
struct Polar {
    dd x;
    double x_err;
    ddx y;
    double y_rel;
};

ONDREL_WIDE_INLINE bool polar(double theta, Polar *p) {
    SinCos sc;
    if (!sin_cos(dd_from(theta), &sc)) return false;
    p->x = sc.c;
    p->x_err = sc.rel * std::fabs(sc.c.hi) * (1 + 0x1p-52);
    p->y = ddx_from(sc.s);
    p->y_rel = sc.rel;
    return true;
}

// sqrt(n / d) and sqrt(d / n) for exact integers n, d > 0 below 2^53, from
// S = sqrt(n d) (n d exact by two_prod, dd_sqrt's 25u^2/8) divided by d and by n:
// q = RN(S.hi / d) leaves the exact remainder r = S.hi - q d (an FMA), |r| and
// |S.lo| are at most u |S.hi|, so (r + S.lo) / d carries at most 4u^2 |q| in its
// two roundings.  Each result is within 7.2u^2 < 11u^2 of itself.
struct Ratio {
    dd up, down;  // sqrt(n / d), sqrt(d / n)
};
ONDREL_WIDE_INLINE dd over(dd s, double d) {
    const double q = s.hi / d;
    const double r = std::fma(-q, d, s.hi);
    double h, l;
    fast_two_sum(q, (r + s.lo) / d, h, l);
    return {h, l};
}
ONDREL_WIDE_INLINE Ratio sqrt_ratio(double n, double d) {
    double h, l;
    two_prod(n, d, h, l);
    const dd s = dd_sqrt(dd{h, l});
    return {over(s, d), over(s, n)};
}

// L(a,a) from L(a-1,a-1) (for a >= 1), with its relative error bound.
struct Diagonal {
    ddx v{kInvSqrt4Pi.hi * 2, kInvSqrt4Pi.lo * 2, -1};
    double rel = 0x1p-105;  // the constant's rounding
    ONDREL_WIDE_INLINE void step(int a, const Polar &p) {
        const dd q = sqrt_ratio(2.0 * a + 1, 2.0 * a).up;
        const dd w = mul(mul(dd{v.hi, v.lo}, dd{p.y.hi, p.y.lo}), q);
        v = ddx_normalise(dd_neg(w), v.e + p.y.e);
        const double step_rel = p.y_rel + kCoefficientRel + 2 * kMulRel;
        rel = (rel + step_rel + rel * step_rel) * kRound;
    }
};

// The walk down a column: L(l,a) for l = a, a+1, ... as cur (mantissa) times 2^E,
// with |cur - L(l,a) 2^-E| <= cur_err.
class Column {
  public:
    ONDREL_WIDE_INLINE Column(int a, const Diagonal &d, const Polar &p)
        : a_(a), l_(a), x_(p.x), x_err_(p.x_err), E_(d.v.e), cur_{d.v.hi, d.v.lo} {
        cur_err_ = d.rel * std::fabs(cur_.hi) * (1 + 0x1p-52) * kRound;
        rel_ = d.rel;
    }
    int l() const { return l_; }
    long exponent() const { return E_; }
    dd value() const { return cur_; }
    double error() const { return cur_err_; }

    ONDREL_WIDE_INLINE void next() {
        ++l_;
        const double ax = std::fabs(x_.hi);
        dd v;
        double err;
        if (l_ == a_ + 1) {
            // L(a+1,a) = A x L(a,a), A = sqrt(2a+3) = sqrt((4(a+1)^2-1)/(2a+1)): two
            // products and A, 9u^2 + 9u^2 + 11u^2.  B of the next step is 1/A.
            const Ratio c = sqrt_ratio(4.0 * (a_ + 1) * (a_ + 1) - 1, 2.0 * a_ + 1);
            const dd s = c.up;
            b_next_ = c.down;
            v = mul(s, mul(x_, cur_));
            const double S = s.hi, m = ax * std::fabs(cur_.hi);
            err = S * (ax * cur_err_ + x_err_ * (std::fabs(cur_.hi) + cur_err_)) + 30 * kU2 * S * m;
            err *= kRound * kRound;
            form_ok_ = false;
            // Relatively: x's error and the three roundings.
            const double d_rel = (x_err_ / ax + 30 * kU2) * (1 + rel_) * (1 + 0x1p-28);
            relative_ = ax > 0 && d_rel < 0x1p-30;
            if (relative_) {
                diff_ = d_rel;
                rel_ = (rel_ + diff_) * kRound;
                const double r = rel_ * std::fabs(v.hi) * (1 + 0x1p-20);
                if (r < err) err = r;
            }
        } else {
            const double l = l_, a = a_;
            const Ratio c = sqrt_ratio(4 * l * l - 1, (l - a) * (l + a));
            const dd A = c.up, B = b_next_;  // B_l = 1 / A_(l-1)
            b_next_ = c.down;
            const dd t = dd_sub(mul(x_, cur_), mul(B, prev_));
            v = mul(A, t);
            // What this step adds: the error of x, of A and B, and the roundings.
            const double m1 = ax * std::fabs(cur_.hi), m2 = B.hi * std::fabs(prev_.hi);
            const double at = std::fabs(t.hi);
            const double et = ax * cur_err_ + B.hi * prev_err_;
            const double inner = x_err_ * (std::fabs(cur_.hi) + cur_err_) +
                                 kCoefficientRel * B.hi * (std::fabs(prev_.hi) + prev_err_) +
                                 (2 * kMulRel + 3.2 * kU2) * (m1 + m2);
            const double local = (A.hi * inner + kCoefficientRel * A.hi * (at + et + inner) +
                                  kMulRel * A.hi * at) *
                                 kRound * kRound;
            err = propagate(A.hi * x_.hi, A.hi * B.hi, A.hi * et * kRound * kRound, local);
            if (!form_ok_) {
                const double r = relative(v, A.hi * B.hi, A.hi, local);
                if (r < err) err = r;
            }
        }
        prev_ = cur_;
        prev_err_ = cur_err_;
        cur_ = v;
        cur_err_ = err;
        rescale();
    }

  private:
    // The error E_l of the walk obeys the recurrence itself, E_l = alpha E_(l-1) -
    // beta E_(l-2) + r_l, alpha = A x~, beta = A B = A_l / A_(l-1), with r_l the
    // local error.  Bounding |E| term by term multiplies the bound by up to
    // 1 + sqrt 2 a step, far more than the solutions grow where they oscillate.
    // There the quadratic form F_l(u, v) = u^2 - alpha_l u v + beta_l v^2 is positive
    // definite (alpha^2 < 4 beta), and for the homogeneous step
    //   F_(l+1)(E_(l+1), E_l) = beta_(l+1) [F_l(E_l, E_(l-1)) + (alpha_l - alpha_(l+1)) E_l E_(l-1)
    //                                        + (beta_(l+1) - beta_l) E_(l-1)^2]
    //                         <= beta_(l+1) F_l (1 + (|d alpha| / 2 + |d beta|) / lambda_l),
    // lambda_l >= det / trace = (beta - alpha^2/4) / (1 + beta) the form's least
    // eigenvalue.  So N_l = sqrt F_l(E_l, E_(l-1)) obeys N_(l+1) <= g N_l + |r_(l+1)|
    // (the triangle inequality of the norm sqrt F_(l+1), and F_(l+1)(r, 0) = r^2), and
    // |E_l| <= N_l / sqrt(lambda_l); the product of the beta telescopes.  The
    // walk bounds term by term until both forms are safely definite, then by N.
    // alpha, beta and their differences are computed from the hi parts: within
    // 2^-49 absolutely, which the margins below cover.
    ONDREL_WIDE_INLINE double propagate(double alpha, double beta, double naive, double local) {
        const double lambda = (beta - alpha * alpha / 4) / (1 + beta) * (1 - 0x1p-40) - 0x1p-46;
        double err;
        if (form_ok_ || (lambda_ > 0x1p-20 && lambda > 0x1p-20 && prev_form_valid_)) {
            if (!form_ok_) {
                // F_(l-1)(E_(l-1), E_(l-2)) from the bounds on its two entries.
                const double e1 = cur_err_, e2 = prev_err_;
                norm_ = std::sqrt(e1 * e1 + std::fabs(alpha_) * e1 * e2 + beta_ * e2 * e2) * kRound;
                form_ok_ = true;
            }
            if (lambda > 0x1p-20) {
                const double drift = (std::fabs(alpha - alpha_) / 2 + std::fabs(beta - beta_) +
                                      0x1p-48) / lambda_;
                // sqrt(y) <= (1 + y) / 2, tight for the y near 1 of this region.
                norm_ = ((1 + beta * (1 + drift) * (1 + 0x1p-45)) / 2 * norm_ + local) * kRound;
                err = norm_ / std::sqrt(lambda) * kRound;
            } else {
                // Not expected; back to the entries' bounds.
                const double e = norm_ / std::sqrt(lambda_) * kRound;
                form_ok_ = false;
                err = (std::fabs(alpha) * e + beta * e) * kRound + local;
            }
        } else {
            err = naive + local;
        }
        alpha_ = alpha;
        beta_ = beta;
        lambda_ = lambda;
        prev_form_valid_ = true;
        return err;
    }

    // Where the solution grows without changing sign (before the oscillating
    // region), the errors are nearly proportional to it: with p~ = p (1 + R), the
    // recurrence gives exactly
    //   R_l = R_(l-1) + c (R_(l-1) - R_(l-2)) + (r_l + R_(l-1) A (x~ - x) p_(l-1)) / p_l,
    //   c = beta p_(l-2) / p_l,
    // so the differences D_l = R_l - R_(l-1) obey |D_l| <= |c| |D_(l-1)| + |local / p_l|
    // and shrink while |c| < 1, and |R_l| <= |R_(l-1)| + |D_l|.  While R stays below
    // 2^-22, |p| and |p~| differ by less than the 2^-20 margins.  Returns the bound
    // on |E_l| this gives, or infinity once it no longer holds.
    ONDREL_WIDE_INLINE double relative(dd v, double beta, double A, double local) {
        if (!relative_) return INFINITY;
        const double ap = std::fabs(v.hi);
        if (ap > 0) {
            const double c = beta * std::fabs(prev_.hi) / ap * (1 + 0x1p-20);
            const double loc =
                (local + rel_ * A * x_err_ * std::fabs(cur_.hi)) / ap * (1 + 0x1p-20);
            const double diff = (c * diff_ + loc) * kRound;
            const double rel = (rel_ + diff) * kRound;
            if (rel <= 0x1p-22) {
                diff_ = diff;
                rel_ = rel;
                return rel * ap * (1 + 0x1p-20);
            }
        }
        relative_ = false;
        return INFINITY;
    }

    // Keeps the two live values within 2^-400 .. 2^400 of the unit (an exact
    // power-of-two shift of values and bounds), so that no double-double
    // operation underflows or overflows however far E goes.
    ONDREL_WIDE_INLINE void rescale() {
        const double m = std::fabs(cur_.hi) > std::fabs(prev_.hi) ? std::fabs(cur_.hi)
                                                                  : std::fabs(prev_.hi);
        int k = 0;
        if (m > 0x1p400) k = -400;
        else if (m < 0x1p-400 && m > 0) k = 400;
        if (k == 0) return;
        for (dd *x : {&cur_, &prev_}) *x = {std::ldexp(x->hi, k), std::ldexp(x->lo, k)};
        cur_err_ = std::ldexp(cur_err_, k);
        norm_ = std::ldexp(norm_, k);
        prev_err_ = std::ldexp(prev_err_, k);
        E_ -= k;
    }

    int a_, l_;
    dd x_;
    double x_err_;
    long E_;
    dd cur_, prev_{0, 0}, b_next_{0, 0};
    double cur_err_, prev_err_ = 0;
    // The last form (alpha, beta, lambda), whether it exists, whether N is in use.
    double alpha_ = 0, beta_ = 0, lambda_ = 0, norm_ = 0;
    bool prev_form_valid_ = false, form_ok_ = false;
    // The relative bounds R and D while they hold.
    double rel_, diff_ = 0;
    bool relative_ = true;
};

// The correctly rounded double of v 2^E, |v 2^E - V| <= err 2^E, when decided.
// A value in double's normal range is decided from its two parts directly: RN(V)
// is h = RN(v) when the interval stays inside h's rounding cell (half an ulp on
// each side, a quarter towards zero at a power of two); everything else goes to
// the general decision.
ONDREL_WIDE_INLINE bool decide(dd v, long E, double err, double *out) {
    if (E > -900 && E < 900) {
        const double scale = std::bit_cast<double>(static_cast<uint64_t>(E + 1023) << 52);  // 2^E
        double h, l;
        two_sum(v.hi * scale, v.lo * scale, h, l);
        if (std::fabs(h) >= 0x1p-960) {
            // lo * scale and err * scale may lose up to 2^-1074 each below the normal
            // range; half an ulp of h is at least 2^-1013.
            const double e = err * scale * (1 + 0x1p-52) + 0x1p-1073;
            const uint64_t bits = std::bit_cast<uint64_t>(h);
            const double half_ulp =
                std::bit_cast<double>(bits & UINT64_C(0x7FF0000000000000)) * 0x1p-53;
            const bool power_of_two = (bits & UINT64_C(0x000FFFFFFFFFFFFF)) == 0;
            const double away = h < 0 ? -l : l;  // l, positive away from zero
            const double down = power_of_two ? half_ulp / 2 : half_ulp;
            // Monotone roundings of exact comparisons' sides: a strict inequality
            // that holds for the rounded sum holds for the exact one.
            if (away + e < half_ulp && e - away < down) {
                *out = h;
                return true;
            }
        }
    }
    return rounding_decided<double>(v.hi, v.lo, E, err, out);
}

}  // namespace ondrel::harmonics
