// The correctly rounded spherical harmonics Y(l,m) and real harmonics S(l,m) at
// one point, in float, double, long double and MPFR.  The rules come in a fixed
// order: a NaN or infinite angle (NaN in every part), the selection rules (+0),
// the factorial table (the process stops), the parts that are exactly zero (+0);
// then the floating path where there is one, and the Ziv loop in MPFR.
#include "rotation.hpp"
#include "ylm.hpp"
#include "ylm_fast.hpp"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace hy = ondrel::harmonics;
namespace rot = ondrel::rotation;

namespace {

// Computes one harmonic value at one point and rounds it once into the caller's format. The C
// entry points forward to a template for the machine types or, in MPFR, set up a sink themselves.
// Each route answers the special cases first, describes the real and imaginary results in two Part
// records, and hands these with |m| to the Ziv loop, which delivers results through a store
// callback and an untyped context. The sign of m reaches the numerical stage only through the Part
// records, so they must be filled from the signed m beforehand.
template <typename T> struct Format;
template <> struct Format<float> {
    static constexpr mpfr_prec_t prec = FLT_MANT_DIG;
    // The C limits and MPFR both take significands in [1/2, 1), so the macro needs no shift: the
    // smallest normal float, 2^-126 = 0.5 * 2^-125, has exponent FLT_MIN_EXP = -125.
    static constexpr mpfr_exp_t emin = FLT_MIN_EXP;
    static void set(mpfr_ptr x, float v) { rot::set_angle(x, static_cast<double>(v)); }
    static float get(mpfr_srcptr r) { return mpfr_get_flt(r, MPFR_RNDN); }
};
template <> struct Format<double> {
    static constexpr mpfr_prec_t prec = DBL_MANT_DIG;
    static constexpr mpfr_exp_t emin = DBL_MIN_EXP;
    static void set(mpfr_ptr x, double v) { rot::set_angle(x, v); }
    static double get(mpfr_srcptr r) { return mpfr_get_d(r, MPFR_RNDN); }
};
template <> struct Format<long double> {
    static constexpr mpfr_prec_t prec = LDBL_MANT_DIG;
    static constexpr mpfr_exp_t emin = LDBL_MIN_EXP;
    // Exact only because by_ziv gives x the full LDBL_MANT_DIG bits; a shorter variable would
    // round the angle.
    static void set(mpfr_ptr x, long double v) { mpfr_set_ld(x, v, MPFR_RNDN); }
    static long double get(mpfr_srcptr r) { return mpfr_get_ld(r, MPFR_RNDN); }
};

// ctx must be the T *out[2] array that by_ziv passes on, here decayed to T **; a context of
// another type would compile and be misread.
template <typename T> void store(void *ctx, int part, mpfr_srcptr r) {
    static_cast<T **>(ctx)[part][0] = Format<T>::get(r);
}

// The wanted parts of out (re, im) by the Ziv loop at the exact angles.
template <typename T> void by_ziv(int l, int a, T theta, T phi, hy::Part parts[2], T *out[2]) {
    for (int i = 0; i < 2; ++i) {
        parts[i].prec = Format<T>::prec;
        parts[i].emin = Format<T>::emin;
    }
    rot::Num t(Format<T>::prec), f(Format<T>::prec);
    Format<T>::set(t, theta);
    Format<T>::set(f, phi);
    hy::ziv(l, a, t, f, parts, store<T>, out);
}

// Which parts of Y(l,m) are exactly zero: both for m != 0 at theta = 0, the
// imaginary part for m = 0 and at phi = 0.
struct Zeros {
    bool re, im;
};
// Only zero angles need a test: no other binary number is a multiple of pi. For m = 2, theta = 0
// both flags are set; for m = -1, phi = 0, theta = 1 only im is.
Zeros complex_zeros(int m, bool theta_zero, bool phi_zero) {
    const bool re = m != 0 && theta_zero;
    return {re, re || m == 0 || phi_zero};
}
// S(l,m) is zero for m != 0 at theta = 0 and for m < 0 at phi = 0.
bool real_zero(int m, bool theta_zero, bool phi_zero) {
    // Negative m carries sin(|m| phi), which vanishes at phi = 0, while positive m carries the
    // cosine and does not.
    return (m != 0 && theta_zero) || (m < 0 && phi_zero);
}

template <typename T> void ylm_cr(int tl, int tm, T theta, T phi, T *re, T *im) {
    if (!std::isfinite(theta) || !std::isfinite(phi)) {
        *re = *im = std::numeric_limits<T>::quiet_NaN();
        return;
    }
    *re = *im = T(0);
    int l, m;
    // The outputs already hold +0, so a rejected pair returns with its final answer.
    if (!hy::degree_order(tl, tm, &l, &m)) return;
    if (!hy::within_table(l, m)) hy::stop_past_table(l, m);
    // The comparisons with 0 also hold for -0.0, so a negative zero angle gives the same +0 parts.
    const Zeros z = complex_zeros(m, theta == 0, phi == 0);
    if (z.re && z.im) return;
    hy::Part parts[2];
    hy::complex_parts(m, &parts[0], &parts[1]);
    parts[0].wanted = !z.re;
    parts[1].wanted = !z.im;
    T *out[2] = {re, im};
    // Compiled for double alone among formats of 24, 53 and 64 digits; the others go straight to
    // the Ziv loop.
    if constexpr (sizeof(T) == sizeof(double) && std::numeric_limits<T>::digits == DBL_MANT_DIG) {
        // A false return means the result is still to be computed, and the same parts and outputs
        // go on to by_ziv.
        if (hy::fast_parts(l, std::abs(m), theta, phi, parts, out)) return;
    }
    by_ziv<T>(l, std::abs(m), theta, phi, parts, out);
}

template <typename T> T real_ylm_cr(int tl, int tm, T theta, T phi) {
    if (!std::isfinite(theta) || !std::isfinite(phi)) return std::numeric_limits<T>::quiet_NaN();
    int l, m;
    if (!hy::degree_order(tl, tm, &l, &m)) return T(0);
    if (!hy::within_table(l, m)) hy::stop_past_table(l, m);
    if (real_zero(m, theta == 0, phi == 0)) return T(0);
    hy::Part parts[2];
    hy::real_part(m, &parts[0]);
    parts[0].wanted = true;
    parts[1].wanted = false;
    // A real harmonic has a single result, in slot 0; unused merely gives slot 1 a valid address.
    T v = T(0), unused = T(0);
    T *out[2] = {&v, &unused};
    if constexpr (sizeof(T) == sizeof(double) && std::numeric_limits<T>::digits == DBL_MANT_DIG) {
        if (hy::fast_parts(l, std::abs(m), theta, phi, parts, out)) return v;
    }
    by_ziv<T>(l, std::abs(m), theta, phi, parts, out);
    return v;
}

// The MPFR forms: parts at their variables' precisions, rounded in rnd, then
// brought into the caller's exponent range.
struct MpfrSink {
    mpfr_ptr rop[2];
    mpfr_rnd_t rnd;
    // Stays 0 for a part that is never stored, which is right for an exact zero.
    int ternary[2];
};
void store_mpfr(void *ctx, int part, mpfr_srcptr r) {
    auto *s = static_cast<MpfrSink *>(ctx);
    s->ternary[part] = mpfr_set(s->rop[part], r, s->rnd);
}

void mpfr_parts(int l, int m, mpfr_srcptr theta, mpfr_srcptr phi, hy::Part parts[2],
                MpfrSink *sink) {
    for (int i = 0; i < 2; ++i) {
        // An unwanted part may have a null rop, so its precision must not be read. Its prec keeps
        // the 0 from the caller's initialisation, which the last loop uses to pass over it.
        if (!parts[i].wanted) continue;
        parts[i].prec = mpfr_get_prec(sink->rop[i]);
        // The lowest exponent MPFR can ever allow, not the caller's current minimum; that one is
        // applied after the loop by mpfr_check_range.
        parts[i].emin = mpfr_get_emin_min();
    }
    hy::ziv(l, std::abs(m), theta, phi, parts, store_mpfr, sink);
    // The check needs the ternary value of the first rounding to avoid rounding twice, and returns
    // the one that holds for the final value.
    for (int i = 0; i < 2; ++i)
        if (parts[i].prec != 0 && sink->rop[i] != nullptr)
            sink->ternary[i] = mpfr_check_range(sink->rop[i], sink->ternary[i], sink->rnd);
}

}  // namespace

namespace ondrel::harmonics {

// Gives code outside this unit access to by_ziv, which has internal linkage; a is |m|, as in the
// calls above.
void ziv_double(int l, int a, double theta, double phi, Part parts[2], double *out[2]) {
    by_ziv<double>(l, a, theta, phi, parts, out);
}

}  // namespace ondrel::harmonics

extern "C" {

void ondrel_ylm_cr_f(int tl, int tm, float theta, float phi, float *re, float *im) {
    ylm_cr<float>(tl, tm, theta, phi, re, im);
}

void ondrel_ylm_cr(int tl, int tm, double theta, double phi, double *re, double *im) {
    ylm_cr<double>(tl, tm, theta, phi, re, im);
}

void ondrel_ylm_cr_l(int tl, int tm, long double theta, long double phi, long double *re,
                     long double *im) {
    ylm_cr<long double>(tl, tm, theta, phi, re, im);
}

void ondrel_ylm_cr_mpfr(mpfr_ptr re, mpfr_ptr im, int tl, int tm, mpfr_srcptr theta,
                        mpfr_srcptr phi, mpfr_rnd_t rnd, int *ternary) {
    // Cleared before any return, so the NaN and exact-zero exits report 0 as well.
    if (ternary) ternary[0] = ternary[1] = 0;
    if (!mpfr_number_p(theta) || !mpfr_number_p(phi)) {
        mpfr_set_nan(re);
        mpfr_set_nan(im);
        return;
    }
    mpfr_set_zero(re, 1);
    mpfr_set_zero(im, 1);
    int l, m;
    if (!hy::degree_order(tl, tm, &l, &m)) return;
    if (!hy::within_table(l, m)) hy::stop_past_table(l, m);
    const Zeros z = complex_zeros(m, mpfr_zero_p(theta), mpfr_zero_p(phi));
    if (z.re && z.im) return;
    // The empty braces matter: mpfr_parts leaves an unwanted part's prec alone and later tests it
    // against 0.
    hy::Part parts[2] = {};
    hy::complex_parts(m, &parts[0], &parts[1]);
    parts[0].wanted = !z.re;
    parts[1].wanted = !z.im;
    MpfrSink sink{{re, im}, rnd, {0, 0}};
    mpfr_parts(l, m, theta, phi, parts, &sink);
    if (ternary) {
        ternary[0] = sink.ternary[0];
        ternary[1] = sink.ternary[1];
    }
}

float ondrel_real_ylm_cr_f(int tl, int tm, float theta, float phi) {
    return real_ylm_cr<float>(tl, tm, theta, phi);
}

double ondrel_real_ylm_cr(int tl, int tm, double theta, double phi) {
    return real_ylm_cr<double>(tl, tm, theta, phi);
}

long double ondrel_real_ylm_cr_l(int tl, int tm, long double theta, long double phi) {
    return real_ylm_cr<long double>(tl, tm, theta, phi);
}

int ondrel_real_ylm_cr_mpfr(mpfr_ptr rop, int tl, int tm, mpfr_srcptr theta, mpfr_srcptr phi,
                            mpfr_rnd_t rnd) {
    if (!mpfr_number_p(theta) || !mpfr_number_p(phi)) {
        mpfr_set_nan(rop);
        return 0;
    }
    mpfr_set_zero(rop, 1);
    int l, m;
    if (!hy::degree_order(tl, tm, &l, &m)) return 0;
    if (!hy::within_table(l, m)) hy::stop_past_table(l, m);
    if (real_zero(m, mpfr_zero_p(theta), mpfr_zero_p(phi))) return 0;
    hy::Part parts[2] = {};
    hy::real_part(m, &parts[0]);
    parts[0].wanted = true;
    // The second rop is null because there is no second part; parts[1] stays unwanted through its
    // initialisation, so nothing may store to it.
    MpfrSink sink{{rop, nullptr}, rnd, {0, 0}};
    mpfr_parts(l, m, theta, phi, parts, &sink);
    return sink.ternary[0];
}

int ondrel_ylm_within_limits(int tl, int tm) {
    int l, m;
    // A pair that fails the selection rules counts as within the limits: its value is +0 and the
    // table is never consulted.
    if (!hy::degree_order(tl, tm, &l, &m)) return 1;
    return hy::within_table(l, m) ? 1 : 0;
}

}  // extern "C"
