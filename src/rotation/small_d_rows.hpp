// Rows of d^j(beta) in double-double with a proven bound on each entry, for the
// correctly rounded matrices: an entry whose bound decides its rounding is taken
// from here, the others from the exact evaluator.  Header only (the tests reach
// the bounds directly); never installed.
//
// Row m' of d^j(beta), as a function of m, solves the relation in m
//
//   S a_m d_(m+1) + S a_(m-1) d_(m-1) = (2m C - 2m') d_m,   a_m = sqrt((j-m)(j+m+1)),
//
// C = cos beta, S = sin beta, and has the exact end values
//
//   d_(m',-j) = (-1)^(j+m') sqrt(binom(2j, j-m')) c^(j-m') s^(j+m'),
//   d_(m', j) = sqrt(binom(2j, j-m')) c^(j+m') s^(j-m'),   c, s = cos, sin (beta/2).
//
// The relation is run from both ends toward the middle of the classically allowed
// range (m = m' C), each direction the one in which the row grows out of its
// exponentially small ends, in double-double with a block exponent (a multiple of
// 512) that keeps the working numbers inside double's range.
//
// Two bounds are kept and the smaller is used.
//  1. A running bound on the relative error, from the recurrence itself (Walk
//     below): with G_m = |A_m| + |m' W_m| (the two parts of the coefficient P_m
//     below) and the constants derived at kStep, a step's local error is at most
//     kStep D_m, D_m = G_m |x_m| + |Q_m| |x_(m-1)|.  Where the row grows from its
//     end the relative error grows only by these local errors, which is what the
//     tiny entries need; in the oscillating middle the bound grows without use.
//  2. An eigenvector bound for the middle.  The row is the eigenvector, for the
//     eigenvalue -2m', of the symmetric tridiagonal matrix T with off-diagonal
//     S a_m and diagonal -2mC, whose eigenvalues are exactly -2k, k = -j..j, so
//     the gap to the rest of the spectrum is 2.  For the computed row x with
//     residual r = Tx + 2m'x, the angle t to the true row has sin t <= |r| /
//     (2|x|) (Davis and Kahan), hence |x/|x| - d| <= sqrt(2) sin t and
//     |x - d| <= | |x|^2 - 1 | + |r| / (sqrt(2) |x|): a bound on every entry.  The
//     residual of a computed step is S a_m times its local error (at most
//     kStep D_m), and at the two entries where the directions meet it is formed
//     from the mismatch; |x|^2 is summed in double-double.  The sign of the
//     eigenvector is fixed by an entry that bound 1 already settles.
#pragma once

#include "wide_float.hpp"
#include "wide_trig.hpp"

#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <vector>

namespace ondrel::rotation {

// An entry (hi + lo) 2^ex with |d - (hi + lo) 2^ex| <= err 2^ex; ex is a multiple
// of 512, 0 for every entry above 2^-256.
struct FastEntry {
    double hi, lo, err;
    long ex;
};

// x rounded to double-double from an MPFR value: hi = RN(x), lo = RN(x - hi) (x -
// hi is exact at x's precision), so |hi + lo - x| <= 2^-106 |x| for x in double's
// normal range; with x within 2^-128 of the true value (128 bits, RNDN), hi + lo
// is within 1.01 u^2 of it.
inline dd dd_of(mpfr_srcptr x, mpfr_ptr scratch) {
    const double hi = mpfr_get_d(x, MPFR_RNDN);
    mpfr_sub_d(scratch, x, hi, MPFR_RNDN);  // exact at scratch's precision
    return {hi, mpfr_get_d(scratch, MPFR_RNDN)};
}

class SmallDRows {
  public:
    // Relative error bounds in units of u^2 = 2^-106 (first order, with room for
    // the second): cos and sin from MPFR 1.01; a_m = sqrt of an exact integer
    // 3.125; S a_m 1.01 + 3.125 + 5; W_m = 1 / (S a_m) 15 + 9.2 = 24.3;
    // A_m = m C W_m 1.01 + 24.3 + 5 + 2 = 32.4; m' W_m 26.3; their difference P_m
    // within 32.4 |A_m| + 26.3 |m' W_m| + 3.01 |P_m| <= 36 G_m; Q_m = a_(m-1) / a_m
    // 15 + 6.25 = 21.3.  A step x' = P x - Q y adds 5 + 5 + 3.01 of |P x| + |Q y|:
    // in all at most 45 D_m; kStep = 48 covers the second order and D_m's own
    // evaluation in double.
    static constexpr double kStep = 48 * kWideU2;
    // For cos and sin within e (C, S) and eh (of beta / 2) units of u^2 instead,
    // the same chain gives S a_m e + 8.2, W_m e + 23.3, A_m 2e + 30.3, m' W_m
    // e + 25.3, P_m (2e + 33.4) G_m, a step (2e + 43) D_m: the step bound is
    // (2e + 46) u^2.  The end values: c^k and s^k (5 + eh) k (below), so
    // (eh + 9.3) n + 13.2 in place of 10.3 n + 13.2 (see row_impl).  Both take
    // the larger of these and the MPFR route's constants.
    void set_input_error(double e, double eh) {
        const double m = 1 + 0x1p-20;  // the second order
        step_ = std::max(kStep, (2 * e + 46) * kWideU2 * m);
        start_per_n_ = std::max(15.0, (eh + 10) * m);
    }

    // Whether beta suits the fast rows: sin beta, cos(beta/2) and sin(beta/2) of
    // at least 2^-400 (so that no coefficient or low part leaves double's range).
    // False leaves the object unusable; the caller takes the exact path.
    // beta is held exactly in MPFR (the caller's copy of a double).
    bool init(int tj, mpfr_srcptr beta, std::pmr::memory_resource *heap) {
        fma_ = cpu_has_fma();
        return fma_ ? init_fma(tj, beta, heap) : init_plain(tj, beta, heap);
    }

    // Row m' = tmp / 2 (0 <= tmp <= tj, tj - tmp even) into out[0..tj], out[s]
    // the entry m = s - j.
    void row(int tmp, FastEntry *out) {
        if (fma_)
            row_fma(tmp, out);
        else
            row_plain(tmp, out);
    }

    // Whether the rows run in their copy with FMA instructions.
    bool uses_fma() const { return fma_; }

    // Testing: multiplies every bound of the rows that follow by f.
    void scale_bounds(double f) { bound_scale_ = f; }

  private:
    ONDREL_TARGET_FMA bool init_fma(int tj, mpfr_srcptr b, std::pmr::memory_resource *heap) {
        return init_impl(tj, b, heap);
    }
    bool init_plain(int tj, mpfr_srcptr b, std::pmr::memory_resource *heap) {
        return init_impl(tj, b, heap);
    }
    [[gnu::always_inline]] inline bool init_impl(int tj, mpfr_srcptr b,
                                                 std::pmr::memory_resource *heap);
    ONDREL_TARGET_FMA void row_fma(int tmp, FastEntry *out) { row_impl(tmp, out); }
    void row_plain(int tmp, FastEntry *out) { row_impl(tmp, out); }
    [[gnu::always_inline]] inline void row_impl(int tmp, FastEntry *out);

    struct Coeff {
        dd A, W, Q;    // upward: P_m = A_m - m' W_m, Q_m = a_(m-1) / a_m
        dd Ad, Wd, Qd; // downward: P'_m = Ad_m - m' Wd_m, Q'_m = a_m / a_(m-1)
        double sa;     // |S| a_m, rounded up
        double sad;    // |S| a_(m-1), rounded up
    };
    int n_ = 0;
    bool fma_ = false;  // run the rows in their FMA copy
    double C_ = 0, bound_scale_ = 1;
    double step_ = kStep;       // the step's local bound over D_m
    double start_per_n_ = 15;   // the end values' bound, per n, in u^2
    std::pmr::vector<Coeff> coeff_;
    std::pmr::vector<ddx> cpow_, spow_, root_binom_;  // c^k, s^k, sqrt(binom(n, k))
};

namespace detail {

constexpr double kUp = 1 + 0x1p-50;  // rounds a few double operations up

// 2^k from its bits, for a normal power (-1022 <= k <= 1023).
[[gnu::always_inline]] inline double pow2_bits(long k) {
    const uint64_t b = static_cast<uint64_t>(k + 1023) << 52;
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

[[gnu::always_inline]] inline double pow2(long e) {
    const long k = std::max(e, -900L);
    return k <= 1023 ? pow2_bits(k) : std::ldexp(1.0, static_cast<int>(std::min(k, 100000L)));
}

// A ddx as a block-exponent entry: ex a multiple of 512, |hi| in [2^-256, 2^256].
inline void to_block(const ddx &v, dd *x, long *ex) {
    if (v.hi == 0) {
        *x = {0, 0};
        *ex = 0;
        return;
    }
    const long e = 512 * static_cast<long>(std::floor((static_cast<double>(v.e) + 256) / 512));
    // k in [-256, 256): multiplying by 2^k is exact here (|hi| in [1/2, 1), |lo| <=
    // 2^-53 |hi|), as ldexp would be.
    const double p = pow2_bits(v.e - e);
    *x = {v.hi * p, v.lo * p};
    *ex = e;
}

// One direction of the relation: the last two entries at the block exponent ex,
// and the bound on the relative error of the current one.
//
// Relative errors: with e_m = x_m - d_m and eta_m = e_m / x_m for the computed x,
// and x_(m+1) = P x_m - Q x_(m-1) + l_m (l_m the local error, |l_m| <= kStep D_m),
// the exact relation for d gives
//
//   eta_(m+1) - eta_m = q_m (eta_m - eta_(m-1)) + (l_m / x_(m+1)) (1 - eta_m),
//   q_m = Q x_(m-1) / x_(m+1),
//
// so with H_m >= |eta_m| and Delta_m >= |eta_m - eta_(m-1)|:
// Delta_(m+1) = |q_m| Delta_m + |l_m / x_(m+1)| (1 + H_m), H_(m+1) = H_m + Delta_(m+1).
// Where the row grows |q_m| is small and H grows by the local errors alone.
struct Walk {
    dd prev{0, 0}, cur{0, 0};
    double h = 0, delta = 0;  // H and Delta of the current entry
    long ex = 0;
    double scale = 1;  // 2^ex, or 2^-900 below that (an upper bound either way)

    [[gnu::always_inline]] FastEntry entry() const { return {cur.hi, cur.lo, h * std::fabs(cur.hi) * kUp, ex}; }

    // The next entry, |Q| and the bound on its local error.
    [[gnu::always_inline]] void advance(dd next, double Q, double local) {
        const double an = std::fabs(next.hi);
        const double q = Q * std::fabs(prev.hi) / an;
        delta = (q * delta + local / an * (1 + h)) * (1 + 0x1p-48);
        h = (h + delta) * (1 + 0x1p-50);
        if (!(h <= 1)) h = INFINITY;
        prev = cur;
        cur = next;
        rescale();
    }

    [[gnu::always_inline]] void rescale() {
        const double M = std::max(std::fabs(prev.hi), std::fabs(cur.hi));
        int k = 0;
        if (M > 0x1p256) k = -512;
        else if (M < 0x1p-256 && M > 0) k = 512;
        else return;
        prev = {std::ldexp(prev.hi, k), std::ldexp(prev.lo, k)};
        cur = {std::ldexp(cur.hi, k), std::ldexp(cur.lo, k)};
        ex -= k;
        scale = pow2(ex);
    }
};

[[gnu::always_inline]] inline void add_square(double *r2, double t) { *r2 += t < 0x1p-500 ? 0x1p-1000 : t * t; }

}  // namespace detail

[[gnu::always_inline]] inline bool SmallDRows::init_impl(int tj, mpfr_srcptr b,
                                                        std::pmr::memory_resource *heap) {
    n_ = tj;
    const int64_t n = tj;
    dd S, C, sh, ch;
    // The double-double sin and cos of beta and beta / 2 (exact arguments: beta is
    // a double, halving it exact above 2^-1000) where they apply with a relative
    // bound of at most 2^-90, with the bounds derived for it; MPFR otherwise.
    const double bd = mpfr_get_d(b, MPFR_RNDN);  // exact
    wide_trig::SinCos full, half;
    if (std::fabs(bd) >= 0x1p-1000 && wide_trig::sin_cos(dd_from(bd), &full) &&
        wide_trig::sin_cos(dd_from(0.5 * bd), &half) && full.rel <= 0x1p-90 &&
        half.rel <= 0x1p-90) {
        S = full.s;
        C = full.c;
        sh = half.s;
        ch = half.c;
        set_input_error(full.rel / kWideU2 * (1 + 0x1p-40), half.rel / kWideU2 * (1 + 0x1p-40));
    } else {
        mpfr_t h, cs, sn, t;
        mpfr_inits2(128, h, cs, sn, t, static_cast<mpfr_ptr>(nullptr));
        mpfr_sin_cos(sn, cs, b, MPFR_RNDN);
        S = dd_of(sn, t);
        C = dd_of(cs, t);
        mpfr_div_2ui(h, b, 1, MPFR_RNDN);  // exact: h has more bits than b
        mpfr_sin_cos(sn, cs, h, MPFR_RNDN);
        sh = dd_of(sn, t);
        ch = dd_of(cs, t);
        mpfr_clears(h, cs, sn, t, static_cast<mpfr_ptr>(nullptr));
        step_ = kStep;
        start_per_n_ = 15;
    }
    for (double v : {S.hi, sh.hi, ch.hi})
        if (!(std::fabs(v) >= 0x1p-400)) return false;
    C_ = C.hi;

    coeff_ = std::pmr::vector<Coeff>(static_cast<size_t>(n + 1), heap);
    // a_s, s = j + m: sqrt((n - s)(s + 1)), an exact integer product below 2^53.
    auto a_of = [&](int64_t s) -> dd {
        if (s < 0 || s >= n) return {0, 0};
        return dd_sqrt(dd_from(static_cast<double>((n - s) * (s + 1))));
    };
    dd a_prev = a_of(-1), a_cur = a_of(0);
    const dd Sabs = S.hi < 0 ? dd_neg(S) : S;
    for (int64_t s = 0; s <= n; ++s) {
        const dd a_next = a_of(s + 1);
        Coeff &k = coeff_[static_cast<size_t>(s)];
        const double tm = static_cast<double>(2 * s - n);
        if (s < n) {
            k.W = dd_div(dd_from(1.0), dd_mul(S, a_cur));
            k.A = dd_mul(dd_mul(C, k.W), tm);
            k.Q = s > 0 ? dd_div(a_prev, a_cur) : dd{0, 0};
            k.sa = dd_mul(Sabs, a_cur).hi * detail::kUp;
        } else {
            k.W = k.A = k.Q = {0, 0};
            k.sa = 0;
        }
        if (s > 0) {
            k.Wd = dd_div(dd_from(1.0), dd_mul(S, a_prev));
            k.Ad = dd_mul(dd_mul(C, k.Wd), tm);
            k.Qd = s < n ? dd_div(a_cur, a_prev) : dd{0, 0};
            k.sad = dd_mul(Sabs, a_prev).hi * detail::kUp;
        } else {
            k.Wd = k.Ad = k.Qd = {0, 0};
            k.sad = 0;
        }
        a_prev = a_cur;
        a_cur = a_next;
    }

    // c^k and s^k for k <= n: relative error <= 6.01 k u^2; sqrt(binom(n, k)) for
    // k <= n / 2 by binom(n, k + 1) = binom(n, k) (n - k) / (k + 1): 17 k u^2
    // before the root, half that and 3.125 after.
    cpow_ = std::pmr::vector<ddx>(static_cast<size_t>(n + 1), heap);
    spow_ = std::pmr::vector<ddx>(static_cast<size_t>(n + 1), heap);
    root_binom_ = std::pmr::vector<ddx>(static_cast<size_t>(n / 2 + 1), heap);
    const ddx cx = ddx_from(ch), sx = ddx_from(sh);
    cpow_[0] = spow_[0] = ddx_from(1.0);
    for (int64_t k = 1; k <= n; ++k) {
        cpow_[static_cast<size_t>(k)] = ddx_mul(cpow_[static_cast<size_t>(k - 1)], cx);
        spow_[static_cast<size_t>(k)] = ddx_mul(spow_[static_cast<size_t>(k - 1)], sx);
    }
    ddx binom = ddx_from(1.0);
    for (int64_t k = 0; k <= n / 2; ++k) {
        // sqrt(x 2^e) = sqrt(x / 2) 2^((e + 1) / 2) for an odd e: halving is exact.
        const bool odd = binom.e & 1;
        const double f = odd ? 0.5 : 1.0;
        root_binom_[static_cast<size_t>(k)] =
            ddx_normalise(dd_sqrt(dd{binom.hi * f, binom.lo * f}), (binom.e + (odd ? 1 : 0)) / 2);
        const ddx up = ddx_mul(binom, static_cast<double>(n - k));
        const dd q = dd_div(dd{up.hi, up.lo}, dd_from(static_cast<double>(k + 1)));
        binom = ddx_normalise(q, up.e);
    }
    return true;
}

[[gnu::always_inline]] inline void SmallDRows::row_impl(int tmp, FastEntry *out) {
    using detail::kUp;
    const int64_t n = n_;
    const int64_t k1 = (n - tmp) / 2, k2 = (n + tmp) / 2;  // j - m', j + m'
    const double mp = tmp;
    // The end values, within (15 n + 16) u^2 of themselves (the tables' 10.3 n u^2,
    // two products and the root).
    const double eps_start = (start_per_n_ * static_cast<double>(n) + 16) * kWideU2;
    const double kStep = step_;
    const ddx &rb = root_binom_[static_cast<size_t>(k1)];
    ddx v0 = ddx_mul(ddx_mul(rb, cpow_[static_cast<size_t>(k1)]), spow_[static_cast<size_t>(k2)]);
    if (k2 & 1) v0 = {-v0.hi, -v0.lo, v0.e};
    const ddx vn = ddx_mul(ddx_mul(rb, cpow_[static_cast<size_t>(k2)]), spow_[static_cast<size_t>(k1)]);

    // Where the directions meet: the middle of the allowed range, m = m' C.
    int64_t sc = static_cast<int64_t>(std::lround((static_cast<double>(n) + mp * C_) / 2));
    sc = std::clamp<int64_t>(sc, 0, n - 1);

    double r2 = 0;  // the squared residual bound, in the true scale
    bool dk_ok = true;

    // Upward from s = 0 through sc, and the value of s = sc + 1 into y.
    detail::Walk up;
    detail::to_block(v0, &up.cur, &up.ex);
    up.scale = detail::pow2(up.ex);
    up.h = eps_start;
    out[0] = up.entry();
    dd y{0, 0};
    double y_local = 0, y_scale = 1;
    long y_ex = 0;
    for (int64_t s = 0; s <= sc; ++s) {
        const Coeff &k = coeff_[static_cast<size_t>(s)];
        const dd tw = dd_mul(k.W, mp);
        const dd P = dd_sub(k.A, tw);
        const double G = std::fabs(k.A.hi) + std::fabs(tw.hi), Q = std::fabs(k.Q.hi);
        const dd next = dd_sub(dd_mul(P, up.cur), dd_mul(k.Q, up.prev));
        const double D = G * std::fabs(up.cur.hi) + Q * std::fabs(up.prev.hi);
        if (s == sc) {
            y = next;
            y_local = kStep * D * kUp;
            y_ex = up.ex;
            y_scale = up.scale;
            break;
        }
        detail::add_square(&r2, k.sa * kStep * D * up.scale * kUp);
        up.advance(next, Q, kStep * D);
        out[s + 1] = up.entry();
    }

    // Downward from s = n through sc + 1, and the value of s = sc into z.
    detail::Walk dn;
    detail::to_block(vn, &dn.cur, &dn.ex);
    dn.scale = detail::pow2(dn.ex);
    dn.h = eps_start;
    out[n] = dn.entry();
    dd z{0, 0};
    double z_local = 0, z_scale = 1;
    long z_ex = 0;
    for (int64_t s = n; s >= sc + 1; --s) {
        const Coeff &k = coeff_[static_cast<size_t>(s)];
        const dd tw = dd_mul(k.Wd, mp);
        const dd P = dd_sub(k.Ad, tw);
        const double G = std::fabs(k.Ad.hi) + std::fabs(tw.hi), Q = std::fabs(k.Qd.hi);
        const dd next = dd_sub(dd_mul(P, dn.cur), dd_mul(k.Qd, dn.prev));
        const double D = G * std::fabs(dn.cur.hi) + Q * std::fabs(dn.prev.hi);
        if (s == sc + 1) {
            z = next;
            z_local = kStep * D * kUp;
            z_ex = dn.ex;
            z_scale = dn.scale;
            break;
        }
        detail::add_square(&r2, k.sad * kStep * D * dn.scale * kUp);
        dn.advance(next, Q, kStep * D);
        out[s - 1] = dn.entry();
    }

    // The residuals of rows sc and sc + 1, where the directions meet: S a_sc times
    // the mismatch of the stored entry and the other direction's step, plus that
    // step's local error.
    auto mismatch = [&](const FastEntry &stored, dd other, long other_ex) -> double {
        const long e = std::max(stored.ex, other_ex);
        if (e - std::min(stored.ex, other_ex) > 600) return INFINITY;
        const int ka = static_cast<int>(stored.ex - e), kb = static_cast<int>(other_ex - e);
        // The larger exponent's side (k = 0, most often both) needs no scaling.
        auto scaled = [](double hi, double lo, int k) -> dd {
            return k == 0 ? dd{hi, lo} : dd{std::ldexp(hi, k), std::ldexp(lo, k)};
        };
        const dd a = scaled(stored.hi, stored.lo, ka), b = scaled(other.hi, other.lo, kb);
        const dd d = dd_sub(a, b);
        return (std::fabs(d.hi) + std::fabs(d.lo)) * kUp * kUp * detail::pow2(e);
    };
    const double sa = coeff_[static_cast<size_t>(sc)].sa;
    const double r_up = sa * (mismatch(out[sc + 1], y, y_ex) + y_local * y_scale) * kUp;
    const double r_dn = sa * (mismatch(out[sc], z, z_ex) + z_local * z_scale) * kUp;
    if (!(r_up < INFINITY) || !(r_dn < INFINITY)) dk_ok = false;
    detail::add_square(&r2, r_up);
    detail::add_square(&r2, r_dn);

    // |x|^2 in double-double over the entries above 2^-256; each of the others adds
    // at most 2^-512.  The sign evidence: an entry with 2|x| > E_s + E_abs.
    dd norm2{0, 0};
    double tiny = 0, evidence = -INFINITY;
    for (int64_t s = 0; s <= n; ++s) {
        const FastEntry &f = out[s];
        if (f.ex == 0) {
            norm2 = dd_add(norm2, dd_mul(dd{f.hi, f.lo}, dd{f.hi, f.lo}));
            evidence = std::max(evidence, 2 * std::fabs(f.hi) * (1 - 0x1p-50) - f.err);
        } else if (f.ex < 0) {
            tiny += 0x1p-512;
        } else {
            dk_ok = false;
        }
    }
    const double norm2_err =
        ((5 + 3.01 * static_cast<double>(n + 1)) * kWideU2 * norm2.hi + tiny) * kUp;
    const dd dev = dd_add(norm2, -1.0);
    const double low = norm2.hi - norm2_err;
    double e_abs = INFINITY;
    if (dk_ok && low > 0.25) {
        const double norm_low = std::sqrt(low) * (1 - 0x1p-50);
        const double R = std::sqrt(r2) * (1 + static_cast<double>(n + 10) * 0x1p-52);
        e_abs = ((std::fabs(dev.hi) + std::fabs(dev.lo)) * kUp + norm2_err +
                 R * 0.70711 / norm_low) * kUp * kUp;
        if (!(evidence > e_abs)) e_abs = INFINITY;
    }
    for (int64_t s = 0; s <= n; ++s) {
        FastEntry &f = out[s];
        if (f.ex == 0 && !(f.err <= e_abs)) f.err = e_abs;
        f.err *= bound_scale_;
    }
}

}  // namespace ondrel::rotation
