// The whole D^j(alpha, beta, gamma) matrix, each entry's real part d cos(phi) and
// imaginary part -d sin(phi), phi = m' alpha + m gamma, correctly rounded as
// wigner_D_cr rounds them.
//
// d comes from the rows of small_d_rows.hpp with its bound, the phase e^(-i phi)
// = u_(m') w_m from two tables, u_(m') = e^(-i m' alpha) and w_m = e^(-i m gamma),
// each built from e^(-i alpha / 2) (double-double sin and cos, or MPFR) by
// complex double-double products (phase_tables.hpp).  A part whose bound decides its rounding is taken from here; otherwise the entry is wigner_D_cr's.  A phase that is
// exactly zero (tmp alpha = -tm gamma, tested exactly on the error-free products)
// gives wigner_D_cr's re = d, im = +0.
#include "entry.hpp"
#include "internal.hpp"
#include "rotation.hpp"
#include "phase_tables.hpp"
#include "small_d_rows.hpp"

#include <ondrel.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace rot = ondrel::rotation;
using ondrel::dd;

namespace {

using rot::Complex;
using rot::Exact2;
using rot::kSmallPhaseError;
using rot::phase_products_exact;
using rot::phases;
using rot::product;
using rot::small_phase;
using rot::mul;

// The entries that one fast row m' >= 0 gives: the row itself; by the
// transposition d_{mm'} = (-1)^(m'-m) d_{m'm} the entries (m, m') with m < 0; by
// d_{-m,-m'} = d_{m'm} the entries (-m, -m') with m, m' > 0.  Together the rows
// m' >= 0 give every entry once.
struct Emitter {
    int tj;
    int64_t n;
    double alpha, beta, gamma;
    const Complex *u, *w;
    const Exact2 *pa, *pg;
    double *out;

    // The phase tables' bound at index i: i steps from its start (the larger of
    // the two tables' bounds).
    double start_err, step_err;
    double phase_err(int64_t i) const { return start_err + step_err * static_cast<double>(i); }

    // Entry (row j + m' = i, column j + m = k) from d given by f, negated when neg.
    [[gnu::always_inline]] void emit(int64_t i, int64_t k, const rot::FastEntry &f, bool neg) {
        double *o = out + 2 * (i * (n + 1) + k);
        const dd d = neg ? dd{-f.hi, -f.lo} : dd{f.hi, f.lo};
        const Exact2 &x = pa[i], &y = pg[k];
        bool ok;
        if (x.p == -y.p && x.e == -y.e) {  // phi = 0 exactly
            ok = !rot::kForceExact && ondrel::rounding_decided<double>(d.hi, d.lo, f.ex, f.err, &o[0]);
            o[1] = 0.0;
        } else {
            Complex p;
            double epr, epi;
            if (small_phase(x, y, &p)) {
                epr = kSmallPhaseError * std::fabs(p.re.hi);
                epi = kSmallPhaseError * std::fabs(p.im.hi);
            } else {
                p = mul(u[i], w[k]);
                // |p - e^(-i phi)| <= eu + ew + 11.4 u^2 (1 + eu)(1 + ew), below ep.
                epr = epi = (phase_err(i) + phase_err(k) + 11.5 * ondrel::kWideU2) * (1 + 0x1p-40);
            }
            // |d p_part - dh ph_part| <= err (|ph_part| + ep) + |dh| ep + 5 u^2 |dh ph_part|.
            const double ad = std::fabs(d.hi) * (1 + 0x1p-50);
            const dd re = ondrel::dd_mul(d, p.re), im = ondrel::dd_mul(d, p.im);
            const double er = (f.err * (std::fabs(p.re.hi) * (1 + 0x1p-50) + epr) + ad * epr +
                               5.01 * ondrel::kWideU2 * std::fabs(re.hi)) * (1 + 0x1p-50);
            const double ei = (f.err * (std::fabs(p.im.hi) * (1 + 0x1p-50) + epi) + ad * epi +
                               5.01 * ondrel::kWideU2 * std::fabs(im.hi)) * (1 + 0x1p-50);
            ok = !rot::kForceExact && ondrel::rounding_decided<double>(re.hi, re.lo, f.ex, er, &o[0]) &&
                 ondrel::rounding_decided<double>(im.hi, im.lo, f.ex, ei, &o[1]);
        }
        if (!ok)
            wigner_D_cr(tj, static_cast<int>(2 * i - n), static_cast<int>(2 * k - n), alpha, beta, gamma,
                        &o[0], &o[1]);
    }

    [[gnu::always_inline]] void row_impl(int64_t tmp, const rot::FastEntry *row) {
        const int64_t i = (n + tmp) / 2;  // j + m'
        for (int64_t k = 0; k <= n; ++k) {
            const rot::FastEntry &f = row[k];
            emit(i, k, f, false);
            if (2 * k < n) emit(k, i, f, ((i - k) & 1) != 0);          // (m, m'), m < 0
            if (2 * k > n && tmp > 0) emit(n - k, n - i, f, false);  // (-m, -m'), m > 0
        }
    }
    ONDREL_TARGET_FMA void row_fma(int64_t tmp, const rot::FastEntry *row) { row_impl(tmp, row); }
    void row_plain(int64_t tmp, const rot::FastEntry *row) { row_impl(tmp, row); }
};

// The phase tables in the copy the rows use.
ONDREL_TARGET_FMA rot::PhaseBound phases_fma(int64_t n, double x, std::pmr::vector<Complex> *t) {
    return phases(n, x, t);
}
rot::PhaseBound phases_plain(int64_t n, double x, std::pmr::vector<Complex> *t) {
    return phases(n, x, t);
}

// The fast matrix; false (nothing written) when the angles do not suit it.
bool D_matrix_fast(int tj, double alpha, double beta, double gamma, double *out) {
    if (!phase_products_exact(alpha) || !phase_products_exact(gamma)) return false;
    ondrel::UncountedHeap heap;
    rot::Num b(53);
    rot::set_angle(b, beta);
    rot::SmallDRows rows;
    if (!rows.init(tj, b, &heap)) return false;
    const int64_t n = tj;
    std::pmr::vector<Complex> u(static_cast<size_t>(n + 1), &heap), w(static_cast<size_t>(n + 1), &heap);
    const bool fma = rows.uses_fma();
    const rot::PhaseBound bu = fma ? phases_fma(n, alpha, &u) : phases_plain(n, alpha, &u);
    const rot::PhaseBound bw = fma ? phases_fma(n, gamma, &w) : phases_plain(n, gamma, &w);
    std::pmr::vector<Exact2> pa(static_cast<size_t>(n + 1), &heap), pg(static_cast<size_t>(n + 1), &heap);
    for (int64_t i = 0; i <= n; ++i) {
        pa[static_cast<size_t>(i)] = product(2 * i - n, alpha);
        pg[static_cast<size_t>(i)] = product(2 * i - n, gamma);
    }
    Emitter em{tj, n, alpha, beta, gamma, u.data(), w.data(), pa.data(), pg.data(), out,
               std::max(bu.start, bw.start), std::max(bu.step, bw.step)};
    std::pmr::vector<rot::FastEntry> row(static_cast<size_t>(n + 1), &heap);
    for (int64_t tmp = n; tmp >= 0; tmp -= 2) {
        rows.row(static_cast<int>(tmp), row.data());
        if (fma)
            em.row_fma(tmp, row.data());
        else
            em.row_plain(tmp, row.data());
    }
    return true;
}

}  // namespace

extern "C" {

int wigner_D_matrix_cr(int tj, double alpha, double beta, double gamma, ONDREL_COMPLEX(double) *out,
                       int cap) {
    if (tj < 0) return 0;
    if (tj > MAX_FACTORIAL_ARG) return -1;
    const int64_t n = tj, size = (n + 1) * (n + 1);
    if (!out || size > cap) return static_cast<int>(size);
    double *o = reinterpret_cast<double *>(out);  // complex: real and imaginary parts in turn
    const bool general = std::isfinite(alpha) && std::isfinite(beta) && std::isfinite(gamma) &&
                         beta != 0 && tj > 0;
    if (general) {
        // The double-double arithmetic's own flags (an overflowing bound, an
        // underflowing low part) are not the caller's: restored on the way out.
        std::fenv_t env;
        std::feholdexcept(&env);
        const bool done = D_matrix_fast(tj, alpha, beta, gamma, o);
        std::fesetenv(&env);
        if (done) return static_cast<int>(size);
    }
    for (int64_t i = 0; i <= n; ++i)
        for (int64_t k = 0; k <= n; ++k)
            wigner_D_cr(tj, static_cast<int>(2 * i - n), static_cast<int>(2 * k - n), alpha, beta, gamma,
                        &o[2 * (i * (n + 1) + k)], &o[2 * (i * (n + 1) + k) + 1]);
    return static_cast<int>(size);
}

}  // extern "C"
