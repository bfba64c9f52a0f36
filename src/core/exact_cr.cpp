// Correctly rounded conversions of an exact record.  The value is +-sqrt(P / Q)
// with P = (sum num)^2 root_num and Q = den^2 root_den, so its rounding in any
// format is decided exactly by integers: r = floor(|v| 2^k) = isqrt(floor(P 2^2k
// / Q)) for a k that gives r at least two bits more than the format keeps, and
// one sticky bit that says whether |v| 2^k is an integer.  Folding the sticky
// bit into the lowest bit of r leaves a number that rounds as |v| does in every
// mode: the rounding boundaries of the format are even multiples of r's unit.
#include "correct_rounding.hpp"
#include "exact_cr_limbs.hpp"
#include "internal.hpp"
#include "rounding.hpp"

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include <flint/fmpz.h>

namespace ondrel {
namespace {

// What rounding into a hardware format needs: the significand's bits and the
// exponent of the smallest subnormal.
struct Format {
    int bits;
    long min_ulp;
};

template <typename T> constexpr Format format_of();
template <> constexpr Format format_of<float>() { return {24, -149}; }
template <> constexpr Format format_of<double>() { return {53, -1074}; }
template <> constexpr Format format_of<long double>() { return {64, -16445}; }

// floor(x / 2), for negative x too.
long floor_half(long x) { return x >= 0 ? x / 2 : -((1 - x) / 2); }

// A big integer of the slow paths, released on every return.
struct Big {
    fmpz v;
    Big() { fmpz_init(&v); }
    ~Big() { fmpz_clear(&v); }
    Big(const Big &) = delete;
    Big &operator=(const Big &) = delete;
};

// r with |v| in (r, r + 1) 2^-k when r is odd and |v| = r 2^-k when r is even
// (or the remainder was zero), r having at least bits + 2 bits; returns k.
// The record must be nonzero.
long scaled_root(fmpz *r, const ondrel_exact *e, long bits) {
    Big p, q, t, rem;
    fmpz_mul(&p.v, &e->sum, &e->num);
    fmpz_mul(&p.v, &p.v, &p.v);
    fmpz_mul(&p.v, &p.v, &e->root_num);
    fmpz_abs(&p.v, &p.v);
    fmpz_mul(&q.v, &e->den, &e->den);
    fmpz_mul(&q.v, &q.v, &e->root_den);
    fmpz_abs(&q.v, &q.v);
    // P / Q > 2^(bp - bq - 1), so |v| 2^k > 2^(bits + 3).
    const long bp = static_cast<long>(fmpz_bits(&p.v)), bq = static_cast<long>(fmpz_bits(&q.v));
    const long k = bits + 3 - floor_half(bp - bq - 1);
    if (k >= 0)
        fmpz_mul_2exp(&p.v, &p.v, static_cast<ulong>(2 * k));
    else
        fmpz_mul_2exp(&q.v, &q.v, static_cast<ulong>(-2 * k));
    fmpz_fdiv_qr(&t.v, &rem.v, &p.v, &q.v);
    fmpz_sqrtrem(r, &q.v, &t.v);  // floor(sqrt(floor(x))) = floor(sqrt(x))
    if (!fmpz_is_zero(&rem.v) || !fmpz_is_zero(&q.v)) fmpz_setbit(r, 0);
    return k;
}

// The positive dyadic m 2^e2 rounded to nearest, ties to even, in T, with T's
// subnormals and overflow to infinity.
template <typename T> T round_dyadic(const fmpz *m, long e2) {
    constexpr Format f = format_of<T>();
    const long nb = static_cast<long>(fmpz_bits(m));
    long ulp = nb + e2 - f.bits;  // 2^(nb + e2 - 1) <= m 2^e2 < 2^(nb + e2)
    if (ulp < f.min_ulp) ulp = f.min_ulp;
    const long shift = ulp - e2;
    Big q;
    if (shift <= 0) {
        fmpz_mul_2exp(&q.v, m, static_cast<ulong>(-shift));
    } else {
        fmpz_fdiv_q_2exp(&q.v, m, static_cast<ulong>(shift));
        const bool half = fmpz_tstbit(m, static_cast<ulong>(shift - 1));
        const bool below = static_cast<long>(fmpz_val2(m)) < shift - 1;
        if (half && (below || fmpz_is_odd(&q.v))) fmpz_add_ui(&q.v, &q.v, 1);
    }
    if (static_cast<long>(fmpz_bits(&q.v)) > f.bits) {  // rounded up to 2^bits
        fmpz_fdiv_q_2exp(&q.v, &q.v, 1);
        ++ulp;
    }
    const int scale = ulp > INT_MAX ? INT_MAX : static_cast<int>(ulp);
    return std::ldexp(static_cast<T>(fmpz_get_ui(&q.v)), scale);
}

// The sign of a nonzero record's value: its two signs and those of the integers
// of the rational factor, which evaluators leave positive.
inline bool record_negative(const ondrel_exact *e) {
    const int s = e->sum_sign * e->phase;
    return s * fmpz_sgn(&e->sum) * fmpz_sgn(&e->num) * fmpz_sgn(&e->den) < 0;
}

template <typename T> T exact_cr_slow(const ondrel_exact *e) {
    Big r;
    const long k = scaled_root(&r.v, e, format_of<T>().bits);
    const T m = round_dyadic<T>(&r.v, -k);
    return record_negative(e) ? -m : m;
}

bool record_is_zero(const ondrel_exact *e) { return e->is_zero || fmpz_is_zero(&e->sum); }

// A record no evaluator makes, with a zero among the other parts: a zero
// denominator gives no number (NaN), a zero numerator the value +0.  Records
// marked zero or with a zero sum are +0 before this is asked.
enum class Degenerate { kNo, kNaN, kZero };
Degenerate degenerate(const ondrel_exact *e) {
    if (fmpz_is_zero(&e->den) || fmpz_is_zero(&e->root_den)) return Degenerate::kNaN;
    if (fmpz_is_zero(&e->num) || fmpz_is_zero(&e->root_num)) return Degenerate::kZero;
    return Degenerate::kNo;
}

// The value of a degenerate record in T.
template <typename T> T degenerate_value(Degenerate d) {
    return d == Degenerate::kNaN ? std::numeric_limits<T>::quiet_NaN() : T(0);
}

// rop = the value of a degenerate record; returns the ternary value 0.
int set_degenerate(mpfr_ptr rop, Degenerate d) {
    if (d == Degenerate::kNaN)
        mpfr_set_nan(rop);
    else
        mpfr_set_zero(rop, 1);
    return 0;
}

int mpfr_cr_slow(mpfr_ptr rop, const ondrel_exact *e, mpfr_rnd_t rnd) {
    Big r;
    const long k = scaled_root(&r.v, e, static_cast<long>(mpfr_get_prec(rop)));
    if (record_negative(e)) fmpz_neg(&r.v, &r.v);
    mpz_t z;
    mpz_init(z);
    fmpz_get_mpz(z, &r.v);
    const int ternary = mpfr_set_z_2exp(rop, z, -k, rnd);
    mpz_clear(z);
    return ternary;
}

// ---------------------------------------------------------------------------
// The fast path of float and double: the value in x87 extended precision from
// the 64-bit significands of its parts.  Each of the five products, quotients
// and roots errs by less than 2^-63 relative in any rounding mode (half that
// under the square root), each part of a big integer by 2^-64 (half under the
// root), so y is within 13 2^-64 y of |v|: 13 units of y's last bit.  Unless
// the bits below the target's precision lie within 16 units of a midpoint, y
// and |v| round alike.

// |x| = m 2^e: m exact for a word (below 2^62), rounded to 64 bits otherwise.
ONDREL_ALWAYS_INLINE long double x87_part(const fmpz *x, long *e) {
    const fmpz v = *x;
    if (!COEFF_IS_MPZ(v)) {
        *e = 0;
        return static_cast<long double>(v < 0 ? -v : v);
    }
    const Mantissa m = round_big_magnitude(COEFF_TO_PTR(v), 64);
    *e = m.exp - 64;
    return static_cast<long double>(m.q);
}


// The bound above needs the x87 unit's 64-bit precision, the default on this
// platform; a caller may have lowered it (to 53 or 24 bits), and then the
// other paths, which do not depend on it, decide.
ONDREL_ALWAYS_INLINE bool x87_full_precision() {
#if defined(__x86_64__) || defined(__i386__)
    uint16_t cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    return (cw & 0x300) == 0x300;
#else
    return false;
#endif
}

template <typename T> bool cr_x87(const ondrel_exact *e, T *out) {
    if (!x87_full_precision()) return false;
    constexpr int bits = std::numeric_limits<T>::digits;
    constexpr int drop = 64 - bits;
    constexpr uint64_t half = uint64_t{1} << (drop - 1), below = (uint64_t{1} << drop) - 1;
    constexpr uint64_t kMargin = 16;
    long es, en, ed, ern, erd;
    const long double s = x87_part(&e->sum, &es), n = x87_part(&e->num, &en);
    const long double d = x87_part(&e->den, &ed), rd = x87_part(&e->root_den, &erd);
    long double rn = x87_part(&e->root_num, &ern);
    long h = ern - erd;
    if (h & 1) {  // an even power of two leaves the root exactly
        rn *= 2;
        --h;
    }
    const long double y = s * n / d * sqrtl(rn / rd);
    uint64_t sig;
    uint16_t top;
    std::memcpy(&sig, &y, sizeof sig);
    std::memcpy(&top, reinterpret_cast<const char *>(&y) + 8, sizeof top);
    const int biased = top & 0x7FFF;
    if (biased == 0 || biased == 0x7FFF) return false;  // a zero part or none at all
    const uint64_t low = sig & below;
    if (low - (half - kMargin) <= 2 * kMargin) return false;  // near a midpoint
    uint64_t q = (sig >> drop) + (low > half);
    // y = sig 2^(biased - 16383 - 63); the value is q 2^lead_exp-(bits-1) after the scaling.
    long lead = biased - 16383 + es + en - ed + h / 2;
    if (q >> bits) {
        q >>= 1;
        ++lead;
    }
    if (!normal_exponent<T>(lead)) return false;  // subnormal or beyond the range: the exact path
    const bool negative = fast_negative(e);
    if constexpr (bits == 24) {
        const uint32_t u = (uint32_t{negative} << 31) | (static_cast<uint32_t>(lead + 127) << 23) |
                           (static_cast<uint32_t>(q) & 0x7FFFFFu);
        *out = std::bit_cast<float>(u);
    } else {
        const uint64_t u = (uint64_t{negative} << 63) | (static_cast<uint64_t>(lead + 1023) << 52) |
                           (q & 0xFFFFFFFFFFFFFull);
        *out = std::bit_cast<double>(u);
    }
    return true;
}

// z ~ v / sqrt(pi) at prec bits with |z - v / sqrt(pi)| < 2^(EXP(z) - prec + 2):
// v rounded to nearest (relative error 2^-prec), pi and its root and the
// quotient each rounded to nearest add 1/2 + 1 + 1 such units, and the sum of
// first-order terms, 3.5 2^-prec, with the second-order rest stays below 4.
void over_sqrt_pi_approx(mpfr_ptr z, const ondrel_exact *e) {
    const mpfr_prec_t prec = mpfr_get_prec(z);
    mpfr_t root_pi;
    mpfr_init2(root_pi, prec);
    mpfr_const_pi(root_pi, MPFR_RNDN);
    mpfr_sqrt(root_pi, root_pi, MPFR_RNDN);
    exact_to_mpfr_cr(z, e, MPFR_RNDN);
    mpfr_div(z, z, root_pi, MPFR_RNDN);
    mpfr_clear(root_pi);
}

// The first working precision of the loops below, and the margin of their error
// bound (one bit more than the bound of over_sqrt_pi_approx).
constexpr mpfr_prec_t kGuardBits = 32;
constexpr mpfr_exp_t kErrorBits = 3;

}  // namespace

template <typename T> T exact_to_cr(const ondrel_exact *e) {
    if (record_is_zero(e)) return T(0);
    T out;
    if constexpr (!std::is_same_v<T, long double>)
        if (cr_x87<T>(e, &out)) return out;
    if (exact_cr_limbs<T>(e, &out)) return out;
    if (const Degenerate d = degenerate(e); d != Degenerate::kNo) return degenerate_value<T>(d);
    return exact_cr_slow<T>(e);
}

int exact_to_mpfr_cr(mpfr_ptr rop, const ondrel_exact *e, mpfr_rnd_t rnd) {
    if (record_is_zero(e)) {
        mpfr_set_zero(rop, 1);
        return 0;
    }
    int ternary;
    if (exact_mpfr_cr_limbs(rop, e, rnd, &ternary)) return ternary;
    if (const Degenerate d = degenerate(e); d != Degenerate::kNo) return set_degenerate(rop, d);
    return mpfr_cr_slow(rop, e, rnd);
}

// The quotient by sqrt(pi) of a nonzero value is transcendental, never a
// rounding boundary, so the loop ends once the working precision passes the
// value's distance to the nearest boundary.
template <typename T> T exact_over_sqrt_pi_to_cr(const ondrel_exact *e) {
    if (record_is_zero(e)) return T(0);
    if (const Degenerate d = degenerate(e); d != Degenerate::kNo) return degenerate_value<T>(d);
    Big m, lo, hi;
    for (mpfr_prec_t prec = format_of<T>().bits + kGuardBits;; prec *= 2) {
        mpfr_t z;
        mpfr_init2(z, prec);
        over_sqrt_pi_approx(z, e);
        mpz_t zm;
        mpz_init(zm);
        const long e2 = static_cast<long>(mpfr_get_z_2exp(zm, z));  // z = zm 2^e2, prec bits
        const bool negative = mpfr_sgn(z) < 0;
        mpfr_clear(z);
        fmpz_set_mpz(&m.v, zm);
        mpz_clear(zm);
        fmpz_abs(&m.v, &m.v);
        // The exact quotient lies strictly between lo 2^e2 and hi 2^e2.
        fmpz_sub_ui(&lo.v, &m.v, 1u << kErrorBits);
        fmpz_add_ui(&hi.v, &m.v, 1u << kErrorBits);
        const T a = round_dyadic<T>(&lo.v, e2), b = round_dyadic<T>(&hi.v, e2);
        if (a == b) return negative ? -a : a;
    }
}

int exact_over_sqrt_pi_to_mpfr_cr(mpfr_ptr rop, const ondrel_exact *e, mpfr_rnd_t rnd) {
    if (record_is_zero(e)) {
        mpfr_set_zero(rop, 1);
        return 0;
    }
    if (const Degenerate d = degenerate(e); d != Degenerate::kNo) return set_degenerate(rop, d);
    // RNDF may give either neighbour: the nearest is one of them.
    if (rnd == MPFR_RNDF) rnd = MPFR_RNDN;
    const mpfr_prec_t target = mpfr_get_prec(rop);
    for (mpfr_prec_t prec = target + kGuardBits;; prec *= 2) {
        mpfr_t z;
        mpfr_init2(z, prec);
        over_sqrt_pi_approx(z, e);
        // Rounding toward zero at one more bit for RNDN decides the ternary value
        // too, the quotient being no boundary.
        if (mpfr_can_round(z, prec - kErrorBits, MPFR_RNDN, MPFR_RNDZ,
                           target + (rnd == MPFR_RNDN))) {
            const int ternary = mpfr_set(rop, z, rnd);
            mpfr_clear(z);
            return ternary;
        }
        mpfr_clear(z);
    }
}

template float exact_to_cr<float>(const ondrel_exact *);
template double exact_to_cr<double>(const ondrel_exact *);
template long double exact_to_cr<long double>(const ondrel_exact *);
template float exact_over_sqrt_pi_to_cr<float>(const ondrel_exact *);
template double exact_over_sqrt_pi_to_cr<double>(const ondrel_exact *);
template long double exact_over_sqrt_pi_to_cr<long double>(const ondrel_exact *);

}  // namespace ondrel

extern "C" {

float ondrel_exact_to_float_cr(const ondrel_exact *e) { return ondrel::exact_to_cr<float>(e); }
double ondrel_exact_to_double_cr(const ondrel_exact *e) { return ondrel::exact_to_cr<double>(e); }
long double ondrel_exact_to_long_double_cr(const ondrel_exact *e) {
    return ondrel::exact_to_cr<long double>(e);
}
int ondrel_exact_to_mpfr_cr(mpfr_ptr rop, const ondrel_exact *e, mpfr_rnd_t rnd) {
    return ondrel::exact_to_mpfr_cr(rop, e, rnd);
}

}  // extern "C"
