// The whole D^j(alpha, beta, gamma) matrix, each entry's real part d cos(phi) and
// imaginary part -d sin(phi), phi = m' alpha + m gamma, correctly rounded as
// wigner_D_cr rounds them.
//
// d comes from the rows of small_d_rows.hpp with its bound, the phase e^(-i phi)
// = u_(m') w_m from two tables, u_(m') = e^(-i m' alpha) and w_m = e^(-i m gamma),
// each built from MPFR's e^(-i alpha / 2) by complex double-double products (error derived at kPhaseStep).  A part whose bound decides its rounding
// is taken from here; otherwise the entry is wigner_D_cr's.  A phase that is
// exactly zero (tmp alpha = -tm gamma, tested exactly on the error-free products)
// gives wigner_D_cr's re = d, im = +0.
#include "entry.hpp"
#include "internal.hpp"
#include "rotation.hpp"
#include "small_d_rows.hpp"

#include <ondrel.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace rot = ondrel::rotation;
using ondrel::dd;

namespace {

struct Complex {
    dd re, im;
};

// Each part within 8.02 u^2 (|a||c| + |b||d|) <= 8.02 u^2 |z||w| of the product
// (two products of 5 u^2 and a sum of 3.01 u^2): the complex error is at most
// 11.4 u^2 |z||w|.
[[gnu::always_inline]] inline Complex mul(const Complex &z, const Complex &w) {
    using ondrel::dd_mul;
    using ondrel::dd_sub;
    using ondrel::dd_add;
    return {dd_sub(dd_mul(z.re, w.re), dd_mul(z.im, w.im)),
            dd_add(dd_mul(z.re, w.im), dd_mul(z.im, w.re))};
}

// The table t_k = e^(-i k x / 2), k = -n, -n + 2, ..., n, at index (k + n) / 2,
// from MPFR's z = e^(-i x / 2) alone (within 1.5 u^2: two parts of 1.01 u^2).
// Errors of products of numbers of modulus 1 add, plus 11.4 u^2 a product: the
// step z^2 = e^(-i x) is within 2 (1.5) + 11.4 u^2; by squaring, a power p^(2^k)
// is within 2^k (1.5 + 11.5) u^2, so the first entry conj(z)^n is within
// (13 n + 11.5 log2(n + 1)) u^2; each entry after it adds the step's error and a
// product's, below 27 u^2 with the second order.
constexpr double kPhaseStep = 27 * ondrel::kWideU2;

double phase_start_err(int64_t n) {
    const int bits = 64 - __builtin_clzll(static_cast<unsigned long long>(n) + 1);
    return (13.0 * static_cast<double>(n) + 12.0 * bits + 2) * ondrel::kWideU2;
}

void phases(int64_t n, double x, std::pmr::vector<Complex> *t) {
    mpfr_t a, s, c, scratch;
    mpfr_inits2(128, a, s, c, scratch, static_cast<mpfr_ptr>(nullptr));
    rot::set_angle(a, x);  // exact
    mpfr_div_2ui(a, a, 1, MPFR_RNDN);
    mpfr_sin_cos(s, c, a, MPFR_RNDN);
    const Complex z{rot::dd_of(c, scratch), ondrel::dd_neg(rot::dd_of(s, scratch))};  // e^(-i x / 2)
    mpfr_clears(a, s, c, scratch, static_cast<mpfr_ptr>(nullptr));
    const Complex step = mul(z, z);
    Complex first{{1, 0}, {0, 0}}, power{z.re, ondrel::dd_neg(z.im)};  // conj(z) = e^(i x / 2)
    for (uint64_t e = static_cast<uint64_t>(n); e; e >>= 1) {
        if (e & 1) first = mul(first, power);
        if (e > 1) power = mul(power, power);
    }
    Complex v = first;
    (*t)[0] = v;
    for (int64_t i = 1; i <= n; ++i) (*t)[static_cast<size_t>(i)] = v = mul(v, step);
}

// Whether the error-free products of the phase test are exact: x zero or of a
// magnitude in [2^-900, 2^900].
bool phase_products_exact(double x) {
    const double a = std::fabs(x);
    return a == 0 || (a >= 0x1p-900 && a <= 0x1p900);
}

struct Exact2 {
    double p, e;  // k x = p + e exactly
};

Exact2 product(int64_t k, double x) {
    Exact2 r;
    ondrel::two_prod(static_cast<double>(k), x, r.p, r.e);
    return r;
}

// e^(-i phi) for a small phase, |phi| < 2^-18, from phi itself: the table's
// absolute error would be too large beside sin(phi).  2 phi = tmp alpha + tm
// gamma is the sum of the four error-free parts (relative error 3.01 u^2 from
// one double-double sum); then
//   sin x = x (1 - x^2 K),  K = 1/6 - x^2 / 120 + x^4 / 5040,
//   cos x = 1 - x^2 L,      L = 1/2 - x^2 / 24 + x^4 / 720,
// truncated below 2^-140, the small parts of K and L in double (their errors times
// x^2 fall below 2^-125), 1/6 as a double-double.  sin keeps x's 3.01 u^2 and
// adds 3.01 + 5 from the last sum and product; cos 3.01: 16 u^2 covers both, with
// the second order.
constexpr double kSmallPhaseError = 16 * ondrel::kWideU2;

[[gnu::always_inline]] inline bool small_phase(const Exact2 &x, const Exact2 &y, Complex *p) {
    double s, t, u, v;
    ondrel::two_sum(x.p, y.p, s, t);
    if (!(std::fabs(s) < 0x1p-17)) return false;
    ondrel::two_sum(x.e, y.e, u, v);
    const dd ph2 = ondrel::dd_add(dd{s, t}, dd{u, v});
    const dd ph{0.5 * ph2.hi, 0.5 * ph2.lo};
    const dd x2 = ondrel::dd_mul(ph, ph);
    const double q = x2.hi;
    constexpr dd kSixth{0x1.5555555555555p-3, 0x1.5555555555555p-57};
    const dd K = ondrel::dd_add(kSixth, -q * (1.0 / 120 - q / 5040));
    const dd L = ondrel::dd_add(dd{0.5, 0}, -q * (1.0 / 24 - q / 720));
    const dd sn = ondrel::dd_mul(ph, ondrel::dd_add(dd{1, 0}, ondrel::dd_neg(ondrel::dd_mul(x2, K))));
    const dd cs = ondrel::dd_add(dd{1, 0}, ondrel::dd_neg(ondrel::dd_mul(x2, L)));
    *p = {cs, ondrel::dd_neg(sn)};
    return true;
}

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

    // The phase table's bound at index i: i steps from its start.
    double start_err;
    double phase_err(int64_t i) const { return start_err + kPhaseStep * static_cast<double>(i); }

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
    phases(n, alpha, &u);
    phases(n, gamma, &w);
    std::pmr::vector<Exact2> pa(static_cast<size_t>(n + 1), &heap), pg(static_cast<size_t>(n + 1), &heap);
    for (int64_t i = 0; i <= n; ++i) {
        pa[static_cast<size_t>(i)] = product(2 * i - n, alpha);
        pg[static_cast<size_t>(i)] = product(2 * i - n, gamma);
    }
    Emitter em{tj, n, alpha, beta, gamma, u.data(), w.data(), pa.data(), pg.data(), out,
               phase_start_err(n)};
    const bool fma = rows.uses_fma();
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
