// Wigner's small d, d^j_{m'm}(beta), correctly rounded for the exact binary beta.
//
// The sum of rotation.hpp with X = cos^2(beta/2), Y = sin^2(beta/2), i = k - kmin,
// n = kmax - kmin:
//
//   d = (-1)^(m'-m) P cos^E sin^F sum_i (-1)^(kmin+i) t_(kmin+i) X^(n-i) Y^i,
//   P = sqrt((j+m')! (j-m')! / ((j+m)! (j-m)!)),  E = a+c-2 kmax,  F = b-c+2 kmin,
//
// is evaluated in MPFR, as X^n times Horner's scheme in Y / X when every coefficient
// fits a word, else by the homogeneous scheme h_i = h_(i-1) X + a_i Y^i, at a
// working precision that the Ziv loop raises until the rounding is decided.  For
// a finite nonzero beta and j > 0 the value is transcendental (cos and sin of a
// nonzero rational are), so it is never a rounding boundary and the loop ends;
// beta = 0 and j = 0 are exact and handled first.
#include "entry.hpp"
#include "internal.hpp"
#include "rotation.hpp"
#include "small_d_rows.hpp"

#include <ondrel.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <limits>

#include <flint/fmpz.h>

namespace ondrel::rotation {

void element_init(Element *e, const Indices &x) {
    e->x = x;
    ondrel_exact_init(&e->pre);
    fmpz_init(&e->first);
    prefactor_parts(x, 0, &e->pre);
    first_coefficient(x, &e->first, &e->first_in_word, &e->first_word);
}

void element_clear(Element *e) {
    ondrel_exact_free(&e->pre);
    fmpz_clear(&e->first);
}

namespace {

double log2_abs(mpfr_srcptr v) {
    long exp;
    const double m = mpfr_get_d_2exp(&exp, v, MPFR_RNDN);
    return std::log2(std::fabs(m)) + static_cast<double>(exp);
}

double log2_bigint(const bigint *v) {
    long exp;
    const double m = fmpz_get_d_2exp(&exp, v);
    return std::log2(std::fabs(m)) + static_cast<double>(exp);
}

// r = r * t for an integer t held in a word or a big integer.
void mul_integer(mpfr_ptr r, mpfr_srcptr v, bool in_word, uint64_t word, const bigint *big) {
    if (in_word) {
        mpfr_mul_ui(r, v, word, MPFR_RNDN);
    } else if (!COEFF_IS_MPZ(*big)) {
        mpfr_mul_si(r, v, static_cast<long>(*big), MPFR_RNDN);
    } else {
        mpfr_mul_z(r, v, COEFF_TO_PTR(*big), MPFR_RNDN);
    }
}

// num^2 root_num and den^2 root_den of a record's parts, when both fit a word.
bool square_in_words(const ondrel_exact &pre, uint64_t *num, uint64_t *den) {
    for (const bigint *x : {&pre.num, &pre.den, &pre.root_num, &pre.root_den})
        if (COEFF_IS_MPZ(*x) || *x <= 0) return false;
    const auto v = [](const bigint &x) { return static_cast<uint64_t>(x); };
    return !__builtin_mul_overflow(v(pre.num), v(pre.num), num) &&
           !__builtin_mul_overflow(*num, v(pre.root_num), num) &&
           !__builtin_mul_overflow(v(pre.den), v(pre.den), den) &&
           !__builtin_mul_overflow(*den, v(pre.root_den), den);
}

// p^e by squaring, e >= 1: at most 2 log2(e) roundings beyond the e of p's own.
void power(mpfr_ptr r, mpfr_srcptr v, uint64_t e, mpfr_ptr t) {
    mpfr_set(t, v, MPFR_RNDN);
    bool started = false;
    for (;;) {
        if (e & 1) {
            if (started)
                mpfr_mul(r, r, t, MPFR_RNDN);
            else
                mpfr_set(r, t, MPFR_RNDN);
            started = true;
        }
        e >>= 1;
        if (!e) break;
        mpfr_sqr(t, t, MPFR_RNDN);
    }
}

// The sum by the homogeneous Horner scheme h_i = h_(i-1) X + a_i Y^i, the
// coefficients by their exact recurrence, in a word while they fit, then in a big
// integer; returns the largest log2 |t_(kmin+i)| + i log2 (Y / X).
double long_sum(mpfr_ptr r, const Element &e, int64_t n, const HalfAngle &h, mpfr_ptr t,
                mpfr_ptr yp, double log2_ratio) {
    const Indices &x = e.x;
    bool in_word = e.first_in_word;
    uint64_t word = e.first_word;
    bigint big;
    fmpz_init(&big);
    if (!in_word) fmpz_set(&big, &e.first);
    double log2_max = in_word ? std::log2(static_cast<double>(word)) : log2_bigint(&big);
    mpfr_set_ui(yp, 1, MPFR_RNDN);
    mul_integer(r, yp, in_word, word, &big);
    if (x.kmin & 1) mpfr_neg(r, r, MPFR_RNDN);
    for (int64_t i = 1; i <= n; ++i) {
        const int64_t k = x.kmin + i - 1;  // t_(k+1) from t_k
        const uint64_t u = up(x, k), d = down(x, k);
        if (in_word) {
            const unsigned __int128 w = static_cast<unsigned __int128>(word) * u / d;
            if (w >> 64) {
                in_word = false;
                fmpz_set_ui(&big, word);
            } else {
                word = static_cast<uint64_t>(w);
            }
        }
        if (!in_word) {
            fmpz_mul_ui(&big, &big, u);
            fmpz_divexact_ui(&big, &big, d);
        }
        const double log2_t = in_word ? std::log2(static_cast<double>(word)) : log2_bigint(&big);
        log2_max = std::max(log2_max, log2_t + log2_ratio * static_cast<double>(i));

        mpfr_mul(r, r, h.x, MPFR_RNDN);
        mpfr_mul(yp, yp, h.y, MPFR_RNDN);
        mul_integer(t, yp, in_word, word, &big);
        if ((k + 1) & 1)
            mpfr_sub(r, r, t, MPFR_RNDN);
        else
            mpfr_add(r, r, t, MPFR_RNDN);
    }
    fmpz_clear(&big);
    return log2_max;
}

// The n + 1 coefficients in words, when there are at most 64 and all fit.
bool coefficients_in_words(const Element &e, int64_t n, uint64_t *words) {
    if (!e.first_in_word || n >= 64) return false;
    words[0] = e.first_word;
    for (int64_t i = 1; i <= n; ++i) {
        const int64_t k = e.x.kmin + i - 1;
        const unsigned __int128 w =
            static_cast<unsigned __int128>(words[i - 1]) * up(e.x, k) / down(e.x, k);
        if (w >> 64) return false;
        words[i] = static_cast<uint64_t>(w);
    }
    return true;
}

// The sum as X^n times Horner's scheme in T = Y / X from the last coefficient: two
// roundings a step.  T carries 7u, so T^i carries 7iu; Horner adds (2n + 2)u of
// the sum of the magnitudes, and X^n (3n + 2 log2 n)u: (12n + 2 log2 n + 4)u.  With
// the leading factor's (2E + 2F + 12)u and E + F = 2j - 2n, at most
// (8j + 2 log2 n + 16)u: the bound K below holds for both schemes.
void short_sum(mpfr_ptr r, const Indices &x, int64_t n, const uint64_t *words, const HalfAngle &h,
               mpfr_ptr t, mpfr_ptr xn, mpfr_ptr scratch) {
    mpfr_div(t, h.y, h.x, MPFR_RNDN);
    mpfr_set_ui(r, words[n], MPFR_RNDN);
    if ((x.kmin + n) & 1) mpfr_neg(r, r, MPFR_RNDN);
    for (int64_t i = n - 1; i >= 0; --i) {
        mpfr_mul(r, r, t, MPFR_RNDN);
        // The word exactly at r's precision first: an addition of equal precisions
        // takes MPFR's short path.
        mpfr_set_ui(scratch, words[i], MPFR_RNDN);
        if ((x.kmin + i) & 1)
            mpfr_sub(r, r, scratch, MPFR_RNDN);
        else
            mpfr_add(r, r, scratch, MPFR_RNDN);
    }
    if (n > 0) {
        power(xn, h.x, static_cast<uint64_t>(n), scratch);
        mpfr_mul(r, r, xn, MPFR_RNDN);
    }
}

}  // namespace

HalfAngle::HalfAngle(mpfr_srcptr beta, mpfr_prec_t p) : c(p), s(p), x(p), y(p) {
    // beta / 2 exactly, at beta's own precision.
    Num half(mpfr_get_prec(beta));
    mpfr_div_2ui(half, beta, 1, MPFR_RNDN);
    mpfr_sin_cos(s, c, half, MPFR_RNDN);
    mpfr_sqr(x, c, MPFR_RNDN);
    mpfr_sqr(y, s, MPFR_RNDN);
    log2c = log2_abs(c);
    log2s = log2_abs(s);
}

// Error bound.  With u = 2^-p, every rounding of RNDN has relative error <= u.
// cos and sin carry u each, X and Y 3u; Y^i carries 4iu; a term a_i Y^i one more
// (two for a big coefficient, converted first); Horner multiplies the term of
// index i by X n-i more times (4u each) and adds at most u of the running sum per
// step, which the later multiplications by X keep below u of the sum of the
// magnitudes of the terms.  The leading factor P cos^E sin^F carries 8u (P from
// four integers, two quotients, a root and a product), (2E + 1)u and (2F + 1)u
// for the powers by squaring, and 2u for its products; E + F + 2n = 2j.  In all
// at most (8n + 2E + 2F + 16)u <= (8j + 16)u of A = sum of |terms| times the
// leading factor, first order; K = 16j + 64 covers the second order for every
// p >= 64.  A itself is bounded in logarithms: below 2^L with L the largest
// log2 |term| plus log2 (n + 1) plus a bit of margin.
mpfr_exp_t small_d_approx(mpfr_ptr r, const Element &e, const HalfAngle &h) {
    const Indices &x = e.x;
    const mpfr_prec_t p = mpfr_get_prec(r);
    const int64_t n = x.kmax - x.kmin;
    Num lead(p), yp(p), t(p), u(p);

    // The leading factor P cos^E sin^F; P^2 = num^2 root_num / (den^2 root_den) in
    // two words when it fits them (then two roundings, exact from a word at p >= 64).
    uint64_t p2_num, p2_den;
    if (square_in_words(e.pre, &p2_num, &p2_den)) {
        mpfr_set_ui(lead, p2_num, MPFR_RNDN);
        mpfr_div_ui(lead, lead, p2_den, MPFR_RNDN);
        mpfr_sqrt(lead, lead, MPFR_RNDN);
    } else {
        bigint_to_mpfr(lead, &e.pre.num, MPFR_RNDN);
        bigint_to_mpfr(t, &e.pre.den, MPFR_RNDN);
        mpfr_div(lead, lead, t, MPFR_RNDN);
        bigint_to_mpfr(t, &e.pre.root_num, MPFR_RNDN);
        bigint_to_mpfr(yp, &e.pre.root_den, MPFR_RNDN);
        mpfr_div(t, t, yp, MPFR_RNDN);
        mpfr_sqrt(t, t, MPFR_RNDN);
        mpfr_mul(lead, lead, t, MPFR_RNDN);
    }
    const int64_t E = x.a + x.c - 2 * x.kmax, F = x.b - x.c + 2 * x.kmin;
    if (E > 0) {
        power(t, h.c, static_cast<uint64_t>(E), u);
        mpfr_mul(lead, lead, t, MPFR_RNDN);
    }
    if (F > 0) {
        power(t, h.s, static_cast<uint64_t>(F), u);
        mpfr_mul(lead, lead, t, MPFR_RNDN);
    }
    const double log2_lead = log2_abs(lead);

    const double log2_ratio = h.log2s * 2 - h.log2c * 2;  // log2 (Y / X)
    double log2_max;
    uint64_t words[64];
    if (coefficients_in_words(e, n, words)) {
        short_sum(r, x, n, words, h, t, yp, u);
        log2_max = -std::numeric_limits<double>::infinity();
        for (int64_t i = 0; i <= n; ++i)
            log2_max = std::max(log2_max, (64 - __builtin_clzll(words[i])) +
                                              log2_ratio * static_cast<double>(i));
    } else {
        log2_max = long_sum(r, e, n, h, t, yp, log2_ratio);
    }
    mpfr_mul(r, r, lead, MPFR_RNDN);
    if (x.negative) mpfr_neg(r, r, MPFR_RNDN);

    // log2 A < L: the largest term relative to the first, the X^n of the first
    // term, the leading factor, and n + 1 terms.
    const double L = log2_max + h.log2c * 2 * static_cast<double>(n) + log2_lead +
                     std::log2(static_cast<double>(n + 1)) + 1;
    const double K = 8.0 * static_cast<double>(x.n) + 64;  // 16j + 64
    return static_cast<mpfr_exp_t>(std::ceil(L + std::log2(K))) - p;
}

bool rounding_decided(mpfr_srcptr r, mpfr_exp_t err, mpfr_prec_t prec, mpfr_exp_t emin) {
    if (mpfr_zero_p(r) || !mpfr_number_p(r)) return false;
    const mpfr_exp_t e = mpfr_get_exp(r);
    if (e - err < 2) return false;
    mpfr_prec_t bits = prec;
    if (e < emin) bits -= std::min<mpfr_exp_t>(prec, emin - e);
    // prec + 1 bits towards zero: no number of the format and no midpoint between
    // two of them lies within the error, so every mode is decided.
    return mpfr_can_round(r, e - err, MPFR_RNDN, MPFR_RNDZ, bits + 1) != 0;
}

bool nearest_decided(mpfr_srcptr r, mpfr_exp_t err) {
    if (mpfr_zero_p(r) || !mpfr_number_p(r)) return false;
    const mpfr_exp_t e = mpfr_get_exp(r);
    if (e - err < 2) return false;
    constexpr mpfr_exp_t emin = DBL_MIN_EXP;
    const mpfr_prec_t bits = 53 - (e < emin ? std::min<mpfr_exp_t>(53, emin - e) : 0);
    // Below half the smallest subnormal only a power of two can be a boundary.
    if (bits < 1) return mpfr_can_round(r, e - err, MPFR_RNDN, MPFR_RNDZ, 1) != 0;
    return mpfr_can_round(r, e - err, MPFR_RNDN, MPFR_RNDN, bits) != 0;
}

}  // namespace ondrel::rotation

namespace rot = ondrel::rotation;

namespace {

// The MPFR exponents of the smallest normal float, double and long double.
constexpr mpfr_exp_t kFloatEmin = FLT_MIN_EXP, kDoubleEmin = DBL_MIN_EXP, kLongDoubleEmin = LDBL_MIN_EXP;

enum class Exact { none, zero, one, nan };

// The cases decided before any Ziv loop: NaN or infinite beta, a selection rule,
// beta = 0 (the identity) and j = 0.
Exact exact_case(bool finite, bool zero_beta, int tj, int tmp, int tm, rot::Indices *x) {
    if (!finite) return Exact::nan;
    if (!rot::indices(tj, tmp, tm, x)) return Exact::zero;
    if (zero_beta) return tmp == tm ? Exact::one : Exact::zero;
    if (tj == 0) return Exact::one;
    return Exact::none;
}

// d rounded to nearest in T (float, double or long double) for a beta held in MPFR.
template <typename T>
T small_d_as(const rot::Indices &x, mpfr_srcptr beta, mpfr_prec_t prec, mpfr_exp_t emin) {
    rot::WideExponents wide_range;
    rot::Element e;
    rot::element_init(&e, x);
    const T v = rot::ziv(
        prec + 64, prec, emin,
        [&](mpfr_prec_t p, mpfr_ptr r) {
            const rot::HalfAngle h(beta, p);
            return rot::small_d_approx(r, e, h);
        },
        [](mpfr_srcptr r) {
            if constexpr (sizeof(T) == sizeof(float))
                return static_cast<T>(mpfr_get_flt(r, MPFR_RNDN));
            else if constexpr (sizeof(T) == sizeof(double))
                return static_cast<T>(mpfr_get_d(r, MPFR_RNDN));
            else
                return static_cast<T>(mpfr_get_ld(r, MPFR_RNDN));
        });
    rot::element_clear(&e);
    return v;
}

template <typename T> T small_d_cr(int tj, int tmp, int tm, T beta) {
    rot::Indices x;
    switch (exact_case(std::isfinite(beta), beta == 0, tj, tmp, tm, &x)) {
    case Exact::nan: return std::numeric_limits<T>::quiet_NaN();
    case Exact::zero: return T(0);
    case Exact::one: return T(1);
    case Exact::none: break;
    }
    constexpr int digits = std::numeric_limits<T>::digits;
    rot::Num b(digits);
    if constexpr (sizeof(T) == sizeof(float))
        rot::set_angle(b, static_cast<double>(beta));
    else if constexpr (sizeof(T) == sizeof(double))
        rot::set_angle(b, beta);
    else
        mpfr_set_ld(b, beta, MPFR_RNDN);
    constexpr mpfr_exp_t emin = sizeof(T) == sizeof(float)    ? kFloatEmin
                                : sizeof(T) == sizeof(double) ? kDoubleEmin
                                                              : kLongDoubleEmin;
    return small_d_as<T>(x, b, digits, emin);
}

}  // namespace

extern "C" {

double wigner_small_d_cr(int tj, int tmp, int tm, double beta) {
    return small_d_cr<double>(tj, tmp, tm, beta);
}

float wigner_small_d_cr_f(int tj, int tmp, int tm, float beta) {
    return small_d_cr<float>(tj, tmp, tm, beta);
}

int wigner_small_d_cr_mpfr(mpfr_ptr rop, int tj, int tmp, int tm, mpfr_srcptr beta,
                           mpfr_rnd_t rnd) {
    rot::Indices x;
    switch (exact_case(mpfr_number_p(beta), mpfr_zero_p(beta), tj, tmp, tm, &x)) {
    case Exact::nan: mpfr_set_nan(rop); return 0;
    case Exact::zero: mpfr_set_zero(rop, 1); return 0;
    case Exact::one: return mpfr_set_ui(rop, 1, rnd);
    case Exact::none: break;
    }
    const mpfr_prec_t prec = mpfr_get_prec(rop);
    int ternary;
    {
        rot::WideExponents wide_range;
        rot::Element e;
        rot::element_init(&e, x);
        ternary = rot::ziv(
            prec + 64, prec, mpfr_get_emin_min(),
            [&](mpfr_prec_t p, mpfr_ptr r) {
                const rot::HalfAngle h(beta, p);
                return rot::small_d_approx(r, e, h);
            },
            [&](mpfr_srcptr r) { return mpfr_set(rop, r, rnd); });
        rot::element_clear(&e);
    }
    // Back in the caller's exponent range.
    return mpfr_check_range(rop, ternary, rnd);
}

}  // extern "C"

namespace {

// Entry (s, r) = (j + m, j - m') of an (n + 1) x (n + 1) matrix: row m' + j, column m + j.
inline double &at(double *out, int64_t n, int64_t s, int64_t r) {
    return out[(n - r) * (n + 1) + s];
}

}  // namespace

namespace ondrel::rotation {

double small_d_exact(int tj, int tmp, int tm, mpfr_srcptr beta) {
    Indices x;
    indices(tj, tmp, tm, &x);
    return small_d_as<double>(x, beta, 53, kDoubleEmin);
}

// The matrix from the rows of small_d_rows.hpp: rows m' >= 0, d_{-m,-m'} =
// d_{m'm} and the transposition for the others; an entry whose bound leaves its rounding open comes
// from the exact evaluator.  The working flags of the double-double arithmetic
// (an overflowing bound, an underflowing low part) are the library's own: the
// caller's floating-point flags are restored.  False (nothing written) when beta
// does not suit the rows.
bool small_d_matrix_fast(int tj, mpfr_srcptr beta, double *out) {
    std::fenv_t env;
    std::feholdexcept(&env);
    UncountedHeap heap;
    SmallDRows rows;
    if (!rows.init(tj, beta, &heap)) {
        std::fesetenv(&env);
        return false;
    }
    const int64_t n = tj;
    std::pmr::vector<FastEntry> row(static_cast<size_t>(n + 1), &heap);
    for (int64_t tmp = n; tmp >= 0; tmp -= 2) {
        rows.row(static_cast<int>(tmp), row.data());
        const int64_t r = (n - tmp) / 2;
        for (int64_t s = 0; s <= n; ++s) {
            const FastEntry &f = row[static_cast<size_t>(s)];
            double v;
            if (kForceExact || !ondrel::rounding_decided<double>(f.hi, f.lo, f.ex, f.err, &v))
                v = small_d_exact(tj, static_cast<int>(tmp), static_cast<int>(2 * s - n), beta);
            at(out, n, s, r) = v;
            at(out, n, r, s) = v;
            if (2 * s < n)  // d_{mm'} = (-1)^(m'-m) d_{m'm} for the rows m < 0
                at(out, n, n - r, n - s) = ((n - r - s) & 1) ? -v : v;
        }
    }
    std::fesetenv(&env);
    return true;
}

}  // namespace ondrel::rotation

extern "C" {

int wigner_small_d_matrix_cr(int tj, double beta, double *out, int cap) {
    if (tj < 0) return 0;
    if (tj > MAX_FACTORIAL_ARG) return -1;
    const int64_t n = tj, size = (n + 1) * (n + 1);
    if (!out || size > cap) return static_cast<int>(size);
    if (!std::isfinite(beta) || beta == 0 || tj == 0) {
        const double diagonal = std::isfinite(beta) ? 1.0 : std::numeric_limits<double>::quiet_NaN();
        const double off = std::isfinite(beta) ? 0.0 : diagonal;
        for (int64_t i = 0; i < size; ++i) out[i] = i % (n + 2) == 0 ? diagonal : off;
        return static_cast<int>(size);
    }
    rot::WideExponents wide_range;
    rot::Num b(53);
    rot::set_angle(b, beta);
    if (rot::small_d_matrix_fast(tj, b, out)) return static_cast<int>(size);
    constexpr mpfr_prec_t p0 = 117;
    const rot::HalfAngle h(b, p0);
    rot::Num r(p0);
    // d_{m'm} = d_{-m,-m'} and d_{m'm} = (-1)^(m'-m) d_{mm'}: the entries with
    // r <= s and r + s <= n give all others.  For beta != 0 and j > 0 no entry is
    // an exact zero, so a negated one is the rounding of the negated value.
    for (int64_t s = 0; s <= n; ++s) {
        for (int64_t q = 0; q <= std::min(s, n - s); ++q) {
            rot::Indices x;
            rot::indices(tj, static_cast<int>(n - 2 * q), static_cast<int>(2 * s - n), &x);
            rot::Element e;
            rot::element_init(&e, x);
            const mpfr_exp_t err = rot::small_d_approx(r, e, h);
            rot::element_clear(&e);
            const double v = rot::rounding_decided(r, err, 53, kDoubleEmin)
                                 ? mpfr_get_d(r, MPFR_RNDN)
                                 : small_d_as<double>(x, b, 53, kDoubleEmin);
            const double w = ((n - q - s) & 1) ? -v : v;
            at(out, n, s, q) = v;
            at(out, n, q, s) = v;
            at(out, n, n - q, n - s) = w;
            at(out, n, n - s, n - q) = w;
        }
    }
    return static_cast<int>(size);
}

}  // extern "C"
