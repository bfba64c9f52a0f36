// The correctly rounded spherical harmonic in MPFR: sqrt((2l+1)/(k pi)), d^l_{a0}(theta)
// by the rotation matrices' sum with its proven bound, and cos, sin of the exact
// a phi, each at a working precision p that the loop raises until every wanted
// part's rounding is decided.
#include "rotation.hpp"
#include "ylm.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace rot = ondrel::rotation;

namespace ondrel::harmonics {

namespace {

// The largest of a few exponents: 2^e1 + ... + 2^en <= 2^(max + ceil(log2 n)).
struct ErrorSum {
    mpfr_exp_t top = MPFR_EMIN_MIN;
    void add(mpfr_exp_t e) { top = std::max(top, e); }
    mpfr_exp_t bound(int terms_log2) const { return top + terms_log2; }
};

// f = sqrt((2l+1) / (k pi)), k = 4 or 2: pi, one exact scaling, a quotient and a
// root, each rounded to nearest, so |f~ - f| <= 3u f to first order and <= 4u f
// for p >= 64, u = 2^-p.
void normalisation(mpfr_ptr f, int l, bool half_pi) {
    mpfr_const_pi(f, MPFR_RNDN);
    mpfr_mul_2ui(f, f, half_pi ? 1 : 2, MPFR_RNDN);
    mpfr_ui_div(f, 2 * static_cast<unsigned long>(l) + 1, f, MPFR_RNDN);
    mpfr_sqrt(f, f, MPFR_RNDN);
}

// a phi exactly, at phi's precision plus the bits of a (a < 2^15).
void exact_phase(mpfr_ptr x, int a, mpfr_srcptr phi) {
    mpfr_set_prec(x, mpfr_get_prec(phi) + 16);
    mpfr_mul_ui(x, phi, static_cast<unsigned long>(a), MPFR_RNDN);
}

}  // namespace

[[noreturn]] void stop_past_table(int l, int m) {
    rot::Indices x;
    rot::indices(2 * l, 2 * m, 0, &x);
    ondrel_exact pre;
    ondrel_exact_init(&pre);
    rot::prefactor_parts(x, 0, &pre);  // stops at the first factorial past the table
    ondrel_exact_free(&pre);
    std::abort();  // not reached for arguments past the table
}

// Error of a part v = round(round(f~ d~) t~), t the cosine or sine, with u = 2^-p:
//   |v - f d t| <= |v - w t~| + |t~| |w - f~ d~| + |f~ - f| |d~| |t~| + f |d~ - d| |t~|
//                  + f |d| |t~ - t|,
// w = round(f~ d~), |d| <= 1 (a unitary matrix element), |t| <= 1, f < 2^(EXP(f~) + 1);
// |d~ - d| <= 2^d_err (none when d is exact); RNDN gives |t~ - t| <= 2^(EXP(t~) - p - 1)
// and |v - w t~| <= 2^(EXP(v) - p - 1).  Five terms, each bounded by a power of two:
// the sum is below 2^(largest + 3).
void ziv(int l, int a, mpfr_srcptr theta, mpfr_srcptr phi, Part parts[2], Finish finish,
         void *ctx) {
    if (!within_table(l, a)) stop_past_table(l, a);
    rot::WideExponents wide_range;
    const bool d_one = l == 0 || mpfr_zero_p(theta);
    rot::Element e;
    if (!d_one) {
        rot::Indices x;
        rot::indices(2 * l, 2 * a, 0, &x);
        rot::element_init(&e, x);
    }
    mpfr_t ph;
    mpfr_init2(ph, 64);
    exact_phase(ph, a, phi);

    mpfr_prec_t p0 = 0;
    for (int i = 0; i < 2; ++i)
        if (parts[i].wanted) p0 = std::max(p0, parts[i].prec + 64);
    const mpfr_prec_t cap = std::max<mpfr_prec_t>(rot::kMaxPrecision, 16 * p0);
    mpfr_prec_t p = p0;
    for (;;) {
        rot::Num d(p), f2(p), f4(p), c(p), s(p), w(p), v(p);
        mpfr_exp_t d_err = MPFR_EMIN_MIN;
        if (d_one) {
            mpfr_set_ui(d, 1, MPFR_RNDN);
        } else {
            const rot::HalfAngle h(theta, p);
            d_err = rot::small_d_approx(d, e, h);
        }
        mpfr_sin_cos(s, c, ph, MPFR_RNDN);
        bool have_f2 = false, have_f4 = false;
        bool need[2] = {false, false};
        const bool last = p >= cap;
        mpfr_exp_t lost = 0;
        for (int i = 0; i < 2; ++i) {
            Part &q = parts[i];
            if (!q.wanted) continue;
            mpfr_ptr f = q.half_pi ? f2 : f4;
            bool &have = q.half_pi ? have_f2 : have_f4;
            if (!have) normalisation(f, l, q.half_pi);
            have = true;
            mpfr_srcptr t = q.sine ? static_cast<mpfr_srcptr>(s) : static_cast<mpfr_srcptr>(c);
            mpfr_mul(w, f, d, MPFR_RNDN);
            mpfr_mul(v, w, t, MPFR_RNDN);
            if (q.negative) mpfr_neg(v, v, MPFR_RNDN);
            bool decided = false;
            mpfr_exp_t err = 0;
            if (!mpfr_zero_p(v)) {
                const mpfr_exp_t ef = mpfr_get_exp(f), et = mpfr_get_exp(t);
                ErrorSum sum;
                sum.add(mpfr_get_exp(v) - p - 1);
                sum.add(et + mpfr_get_exp(w) - p - 1);
                sum.add(ef + 1 + 2 - p + mpfr_get_exp(d) + et);
                if (!d_one) sum.add(ef + 1 + d_err + et);
                sum.add(ef + 1 + et - p - 1);
                err = sum.bound(3);
                decided = rot::rounding_decided(v, err, q.prec, q.emin);
            }
            if (decided || last) {
                finish(ctx, i, v);
                q.wanted = false;
            } else {
                need[i] = true;
                // The bits lost to cancellation, as the rotation matrices' loop counts them.
                lost = std::max(lost, mpfr_zero_p(v) ? p : err - (mpfr_get_exp(v) - p));
            }
        }
        if (!need[0] && !need[1]) break;
        p = std::min<mpfr_prec_t>(cap, p + std::max<mpfr_exp_t>(lost, p / 2) + 32);
    }
    mpfr_clear(ph);
    if (!d_one) rot::element_clear(&e);
}

}  // namespace ondrel::harmonics
