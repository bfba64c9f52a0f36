// Every harmonic of degree up to lmax at one point, entry (l, m) at index
// l*l + l + m, each bit for bit the single function's value: the diagonal L(a,a)
// once for all orders, one column walk per order a >= 0 (ylm_legendre.hpp), the
// phase of a phi once per order, and for m = -a the exact symmetry
// Y(l,-a) = (-1)^a conj Y(l,a) (rounding to nearest commutes with negation).  A part
// the bound does not decide goes through the single function's Ziv loop.  The
// walks are inlined into a plain copy and an FMA copy (ylm_fast.hpp).
#include "ylm.hpp"
#include "ylm_fast.hpp"
#include "ylm_legendre.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

namespace hy = ondrel::harmonics;

namespace {

// (lmax + 1)^2 for an even tlmax within the table, 0 for no entries, -1 past it:
// the last entry, (lmax, lmax), reaches (2 lmax)!.
int64_t entry_count(int tlmax) {
    if (tlmax < 0 || (tlmax & 1)) return 0;
    if (tlmax > MAX_FACTORIAL_ARG) return -1;
    const int64_t n = tlmax / 2 + 1;
    return n * n;
}

size_t entry(int l, int m) { return static_cast<size_t>(static_cast<int64_t>(l) * l + l + m); }

// The wanted parts of degree l, order a, at the column's value when the bound
// decides them, else by the Ziv loop.
struct Point {
    double theta, phi;
    bool fast;  // the floating path has cos theta, sin theta and the phase
    const hy::Column *column;
    const ondrel::harmonics::SinCos *phase;
};

ONDREL_WIDE_INLINE void evaluate(const Point &pt, int l, int a, hy::Part parts[2], double *out[2]) {
    bool left = false;
    for (int i = 0; i < 2; ++i) {
        if (!parts[i].wanted) continue;
        if (pt.fast && hy::round_part(parts[i], pt.column->value(), pt.column->exponent(),
                                      pt.column->error(), *pt.phase, out[i]))
            parts[i].wanted = false;
        else
            left = true;
    }
    if (left) hy::ziv_double(l, a, pt.theta, pt.phi, parts, out);
}

// Calls visit(l, a, point) for a = 0 .. lmax and l = a .. lmax with the column
// of order a at degree l; every order a > 0 at theta = 0 is skipped (its
// entries are +0).
template <typename Visit>
ONDREL_WIDE_INLINE void walk(int lmax, double theta, double phi, Visit &&visit) {
    hy::Polar p{};
    const bool polar_fast = hy::polar(theta, &p);
    hy::Diagonal d;
    for (int a = 0; a <= lmax; ++a) {
        if (a > 0 && polar_fast) d.step(a, p);
        if (a > 0 && theta == 0) return;
        hy::SinCos t;
        const bool fast = polar_fast && hy::phase(a, phi, &t);
        hy::Column c(a, d, p);
        const Point pt{theta, phi, fast, &c, &t};
        for (int l = a; l <= lmax; ++l) {
            if (l > a && fast) c.next();
            visit(l, a, pt);
        }
    }
}

void fill(double *out, int64_t n, double v) {
    for (int64_t i = 0; i < n; ++i) out[i] = v;
}

// The lambdas' bodies go into each copy of the walk too.
#define ONDREL_LAMBDA_INLINE __attribute__((always_inline))

// Y(l,m) for l <= lmax into re and im; the zeros at theta = 0 are already there.
ONDREL_WIDE_INLINE void complex_all(int lmax, double theta, double phi, double *re, double *im) {
    const bool phi_zero = phi == 0;
    walk(lmax, theta, phi, [&](int l, int a, const Point &pt) ONDREL_LAMBDA_INLINE {
        hy::Part parts[2];
        hy::complex_parts(a, &parts[0], &parts[1]);
        parts[0].wanted = true;
        parts[1].wanted = a != 0 && !phi_zero;
        const size_t i = entry(l, a);
        double *out[2] = {&re[i], &im[i]};
        if (!parts[1].wanted) im[i] = 0.0;
        evaluate(pt, l, a, parts, out);
        if (a == 0) return;
        const size_t j = entry(l, -a);
        const bool odd = a & 1;
        re[j] = odd ? -re[i] : re[i];
        im[j] = phi_zero ? 0.0 : odd ? im[i] : -im[i];
    });
}

// S(l,m) for l <= lmax into out; the zeros at theta = 0 and phi = 0 are already there.
ONDREL_WIDE_INLINE void real_all(int lmax, double theta, double phi, double *out) {
    const bool phi_zero = phi == 0;
    walk(lmax, theta, phi, [&](int l, int a, const Point &pt) ONDREL_LAMBDA_INLINE {
        // S(l,a) and, for a > 0, S(l,-a) from the same column value.
        hy::Part parts[2];
        hy::real_part(a, &parts[0]);
        hy::real_part(-a, &parts[1]);
        parts[0].wanted = true;
        parts[1].wanted = a != 0 && !phi_zero;
        double unused;
        double *dst[2] = {&out[entry(l, a)], a != 0 ? &out[entry(l, -a)] : &unused};
        evaluate(pt, l, a, parts, dst);
    });
}

ONDREL_TARGET_FMA void complex_all_fma(int lmax, double theta, double phi, double *re, double *im) {
    complex_all(lmax, theta, phi, re, im);
}
void complex_all_plain(int lmax, double theta, double phi, double *re, double *im) {
    complex_all(lmax, theta, phi, re, im);
}
ONDREL_TARGET_FMA void real_all_fma(int lmax, double theta, double phi, double *out) {
    real_all(lmax, theta, phi, out);
}
void real_all_plain(int lmax, double theta, double phi, double *out) {
    real_all(lmax, theta, phi, out);
}

}  // namespace

extern "C" {

int ondrel_ylm_all_cr(int tlmax, double theta, double phi, double *re, double *im, int cap) {
    const int64_t n = entry_count(tlmax);
    if (n <= 0 || n > cap || re == nullptr || im == nullptr) return static_cast<int>(n);
    if (!std::isfinite(theta) || !std::isfinite(phi)) {
        fill(re, n, std::numeric_limits<double>::quiet_NaN());
        fill(im, n, std::numeric_limits<double>::quiet_NaN());
        return static_cast<int>(n);
    }
    // Only the exact zeros are not written by the walk.
    if (theta == 0) {
        fill(re, n, 0.0);
        fill(im, n, 0.0);
    }
    if (hy::use_fma())
        complex_all_fma(tlmax / 2, theta, phi, re, im);
    else
        complex_all_plain(tlmax / 2, theta, phi, re, im);
    return static_cast<int>(n);
}

int ondrel_real_ylm_all_cr(int tlmax, double theta, double phi, double *out, int cap) {
    const int64_t n = entry_count(tlmax);
    if (n <= 0 || n > cap || out == nullptr) return static_cast<int>(n);
    if (!std::isfinite(theta) || !std::isfinite(phi)) {
        fill(out, n, std::numeric_limits<double>::quiet_NaN());
        return static_cast<int>(n);
    }
    if (theta == 0 || phi == 0) fill(out, n, 0.0);
    if (hy::use_fma())
        real_all_fma(tlmax / 2, theta, phi, out);
    else
        real_all_plain(tlmax / 2, theta, phi, out);
    return static_cast<int>(n);
}

}  // extern "C"
