// Wigner's D, D^j_{m'm}(alpha, beta, gamma) = e^(-i m' alpha) d^j_{m'm}(beta) e^(-i m gamma)
// (z-y-z Euler angles), with its real part d cos(phi) and imaginary part
// -d sin(phi), phi = m' alpha + m gamma, each correctly rounded.  phi is formed
// exactly (an MPFR sum at the precision it needs), so a phase that vanishes is
// seen as zero and gives an imaginary part of +0.
#include "entry.hpp"
#include "internal.hpp"
#include "rotation.hpp"

#include <ondrel.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace rot = ondrel::rotation;

namespace {

constexpr mpfr_exp_t kDoubleEmin = DBL_MIN_EXP;

// 2^a + 2^b <= 2^(max(a, b) + 1).
mpfr_exp_t add_err(mpfr_exp_t a, mpfr_exp_t b) { return std::max(a, b) + 1; }

// phi = (tmp alpha + tm gamma) / 2 exactly, into phi (initialised; its precision
// is set here).  Each product of a double and an int is exact in 53 + 32 bits.
void exact_phase(mpfr_ptr phi, int tmp, double alpha, int tm, double gamma) {
    mpfr_t x, y;
    mpfr_inits2(85, x, y, static_cast<mpfr_ptr>(nullptr));
    rot::set_angle(x, alpha);
    mpfr_mul_si(x, x, tmp, MPFR_RNDN);
    rot::set_angle(y, gamma);
    mpfr_mul_si(y, y, tm, MPFR_RNDN);
    if (mpfr_zero_p(x) || mpfr_zero_p(y)) {
        mpfr_set_prec(phi, 85);
        mpfr_add(phi, x, y, MPFR_RNDN);
    } else {
        const mpfr_exp_t hi = std::max(mpfr_get_exp(x), mpfr_get_exp(y));
        const mpfr_exp_t lo = std::min(mpfr_get_exp(x), mpfr_get_exp(y)) - 85;
        mpfr_set_prec(phi, static_cast<mpfr_prec_t>(hi - lo + 2));
        mpfr_add(phi, x, y, MPFR_RNDN);  // exact at this precision
    }
    mpfr_div_2ui(phi, phi, 1, MPFR_RNDN);
    mpfr_clears(x, y, static_cast<mpfr_ptr>(nullptr));
}

// v = d * f within the bound: |v - d f| <= 2^(EXP(v) - p) + |f||d_p - d| + |d||f_p - f|,
// with |d - d_p| <= 2^d_err (d_err absent: d exact) and |f - f_p| <= 2^(EXP(f_p) - p).
mpfr_exp_t product(mpfr_ptr v, mpfr_srcptr d, mpfr_exp_t d_err, bool d_exact, mpfr_srcptr f) {
    const mpfr_prec_t p = mpfr_get_prec(v);
    mpfr_mul(v, d, f, MPFR_RNDN);
    const mpfr_exp_t ef = mpfr_get_exp(f);
    mpfr_exp_t err = mpfr_zero_p(v) ? ef - p : mpfr_get_exp(v) - p;
    if (d_exact) return add_err(err, ef + mpfr_get_exp(d) - p);
    // |f| <= 2^ef, |d| <= 2^EXP(d_p) + 2^d_err.
    const mpfr_exp_t ed = mpfr_zero_p(d) ? d_err : add_err(mpfr_get_exp(d), d_err);
    err = add_err(err, ef + d_err);
    return add_err(err, ed + ef - p);
}

}  // namespace

extern "C" {

void wigner_D_cr(int tj, int tmp, int tm, double alpha, double beta, double gamma, double *re,
                 double *im) {
    if (!std::isfinite(alpha) || !std::isfinite(beta) || !std::isfinite(gamma)) {
        *re = *im = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    rot::Indices x;
    if (!rot::indices(tj, tmp, tm, &x) || (beta == 0 && tmp != tm)) {
        *re = *im = 0.0;
        return;
    }
    const bool d_one = beta == 0 || tj == 0;  // d = 1 exactly
    rot::WideExponents wide_range;
    mpfr_t phi;
    mpfr_init2(phi, 85);
    exact_phase(phi, tmp, alpha, tm, gamma);
    if (mpfr_zero_p(phi)) {
        *re = d_one ? 1.0 : wigner_small_d_cr(tj, tmp, tm, beta);
        *im = 0.0;
        mpfr_clear(phi);
        return;
    }
    mpfr_t b;
    mpfr_init2(b, 53);
    rot::set_angle(b, beta);
    rot::Element e;
    if (!d_one) rot::element_init(&e, x);

    // One loop for both parts: d, cos phi and sin phi at each precision serve both.
    mpfr_prec_t p = 117;
    mpfr_t d, c, s, v, w;
    mpfr_inits2(p, d, c, s, v, w, static_cast<mpfr_ptr>(nullptr));
    bool re_done = false, im_done = false;
    for (;;) {
        mpfr_exp_t d_err = 0;
        if (d_one) {
            mpfr_set_ui(d, 1, MPFR_RNDN);
        } else {
            const rot::HalfAngle h(b, p);
            d_err = rot::small_d_approx(d, e, h);
        }
        mpfr_sin_cos(s, c, phi, MPFR_RNDN);
        mpfr_neg(s, s, MPFR_RNDN);  // the imaginary part is -d sin(phi)
        const bool last = p >= rot::kMaxPrecision;
        if (!re_done) {
            const mpfr_exp_t err = product(v, d, d_err, d_one, c);
            if (rot::rounding_decided(v, err, 53, kDoubleEmin) || last) {
                *re = mpfr_get_d(v, MPFR_RNDN);
                re_done = true;
            }
        }
        if (!im_done) {
            const mpfr_exp_t err = product(w, d, d_err, d_one, s);
            if (rot::rounding_decided(w, err, 53, kDoubleEmin) || last) {
                *im = mpfr_get_d(w, MPFR_RNDN);
                im_done = true;
            }
        }
        if (re_done && im_done) break;
        p = std::min<mpfr_prec_t>(rot::kMaxPrecision, p * 2);
        for (mpfr_ptr t : {d, c, s, v, w}) mpfr_set_prec(t, p);
    }
    mpfr_clears(d, c, s, v, w, static_cast<mpfr_ptr>(nullptr));
    if (!d_one) rot::element_clear(&e);
    mpfr_clear(b);
    mpfr_clear(phi);
}

}  // extern "C"
