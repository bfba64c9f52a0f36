// Correctly rounded conversions of an exact record.  The value is +-sqrt(P / Q)
// with P = (sum num)^2 root_num and Q = den^2 root_den, so its rounding in any
// format is decided exactly by integers: r = floor(|v| 2^k) = isqrt(floor(P 2^2k
// / Q)) for a k that gives r at least two bits more than the format keeps, and
// one sticky bit that says whether |v| 2^k is an integer.  Folding the sticky
// bit into the lowest bit of r leaves a number that rounds as |v| does in every
// mode: the rounding boundaries of the format are even multiples of r's unit.
#include "correct_rounding.hpp"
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

// floor(x / 2^n) for n >= 0, and the same for negative x.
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
    const int s = e->sum_sign * e->phase * fmpz_sgn(&e->sum) * fmpz_sgn(&e->num) * fmpz_sgn(&e->den);
    return s < 0;
}

template <typename T> T exact_cr_slow(const ondrel_exact *e) {
    Big r;
    const long k = scaled_root(&r.v, e, format_of<T>().bits);
    const T m = round_dyadic<T>(&r.v, -k);
    return record_negative(e) ? -m : m;
}

bool record_is_zero(const ondrel_exact *e) { return e->is_zero || fmpz_is_zero(&e->sum); }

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

ONDREL_ALWAYS_INLINE bool fast_negative(const ondrel_exact *e) {
    const bool odd = (e->sum_sign * e->phase < 0) ^ is_negative(&e->sum) ^ is_negative(&e->num) ^
                     is_negative(&e->den);
    return odd;
}

template <typename T> bool cr_x87(const ondrel_exact *e, T *out) {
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
    if (lead < std::numeric_limits<T>::min_exponent - 1 || lead > std::numeric_limits<T>::max_exponent - 1)
        return false;  // subnormal or beyond the range: the exact path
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

// ---------------------------------------------------------------------------
// The limb path: |v| = sqrt(P / Q) as s = isqrt(floor(P 2^(64 z) / Q)) in limbs on
// the stack, from the top limbs of the parts.  When no nonzero limb was left out
// the remainders give the sticky bit exactly; otherwise s errs by less than one
// unit (see limb_root) and decides the rounding unless its guard bits lie within
// two units of a boundary.

constexpr long kLimbBitsCap = 1100;  // beyond, the exact path
constexpr mp_size_t kLimbCap = 96;

// d 2^(64 drop), d in n limbs whose top one is nonzero.
struct Approx {
    mp_limb_t d[kLimbCap];
    mp_size_t n;
    long drop;
};

// Keeps the top w limbs; exact becomes false if a nonzero limb goes.
void keep_top(Approx *a, mp_size_t w, bool *exact) {
    if (a->n <= w) return;
    const mp_size_t k = a->n - w;
    for (mp_size_t i = 0; i < k && *exact; ++i) *exact = a->d[i] == 0;
    for (mp_size_t i = 0; i < w; ++i) a->d[i] = a->d[i + k];
    a->n = w;
    a->drop += k;
}

// |x| for a nonzero x, its top w limbs.
void load(Approx *a, const fmpz *x, mp_size_t w, bool *exact) {
    const fmpz v = *x;
    a->drop = 0;
    if (!COEFF_IS_MPZ(v)) {
        a->d[0] = static_cast<mp_limb_t>(v < 0 ? -v : v);
        a->n = 1;
        return;
    }
    const __mpz_struct *z = COEFF_TO_PTR(v);
    const mp_size_t n = z->_mp_size < 0 ? -z->_mp_size : z->_mp_size;
    const mp_size_t k = n > w ? n - w : 0;
    for (mp_size_t i = 0; i < k && *exact; ++i) *exact = z->_mp_d[i] == 0;
    for (mp_size_t i = k; i < n; ++i) a->d[i - k] = z->_mp_d[i];
    a->n = n - k;
    a->drop = k;
}

void mul(Approx *r, const Approx &a, const Approx &b, mp_size_t w, bool *exact) {
    if (a.n == 1 && b.n == 1) {  // the usual case of small symbols
        const unsigned __int128 p = static_cast<unsigned __int128>(a.d[0]) * b.d[0];
        r->d[0] = static_cast<mp_limb_t>(p);
        r->d[1] = static_cast<mp_limb_t>(p >> 64);
        r->n = r->d[1] ? 2 : 1;
        r->drop = a.drop + b.drop;
        return;
    }
    if (b.n == 1 || a.n == 1) {
        const Approx &big = a.n == 1 ? b : a;
        const mp_limb_t carry = mpn_mul_1(r->d, big.d, big.n, (a.n == 1 ? a : b).d[0]);
        r->n = big.n;
        if (carry) r->d[r->n++] = carry;
        r->drop = a.drop + b.drop;
        keep_top(r, w, exact);
        return;
    }
    if (&a == &b)
        mpn_sqr(r->d, a.d, a.n);
    else if (a.n >= b.n)
        mpn_mul(r->d, a.d, a.n, b.d, b.n);
    else
        mpn_mul(r->d, b.d, b.n, a.d, a.n);
    r->n = a.n + b.n;
    if (r->d[r->n - 1] == 0) --r->n;
    r->drop = a.drop + b.drop;
    keep_top(r, w, exact);
}

struct Root {
    mp_limb_t d[kLimbCap];
    mp_size_t n;
    long exp;  // |v| ~ s 2^exp
};

// The bit length of a nonzero d of n limbs.
long bit_length(const mp_limb_t *d, mp_size_t n) { return 64 * n - __builtin_clzll(d[n - 1]); }

// Shifts a left by sh >= 0 bits.
void shift_left(Approx *a, long sh) {
    const mp_size_t limbs = sh / 64;
    const unsigned rest = static_cast<unsigned>(sh % 64);
    mp_limb_t carry = 0;
    if (rest) carry = mpn_lshift(a->d, a->d, a->n, rest);
    if (carry) a->d[a->n++] = carry;
    if (limbs) {
        for (mp_size_t i = a->n; i-- > 0;) a->d[i + limbs] = a->d[i];
        for (mp_size_t i = 0; i < limbs; ++i) a->d[i] = 0;
        a->n += limbs;
    }
}

// s with at least lead bits (bits + 2 for exact parts, bits + 24 otherwise).
// Exact parts: |v| = s 2^exp when on_grid is set, else |v| lies in (s, s + 1)
// 2^exp.  Truncated parts: with d = 2^-(64 (w - 1)), P is low by less than 10 d
// relative (the square doubles the deficit of what comes before it) and Q by
// less than 5 d, so the root errs by less than 5.1 d <= 2^-(lead + 3) relative,
// below one unit of s < 2^(lead + 2), and |v| lies in (s - 1, s + 2) 2^exp.  False
// when the precision is beyond the stack limbs or a part is zero.
bool limb_root(const ondrel_exact *e, long bits, Root *out, bool *exact, bool *on_grid) {
    if (bits > kLimbBitsCap) return false;
    for (const fmpz *x : {&e->num, &e->den, &e->root_num, &e->root_den})
        if (*x == 0) return false;  // FLINT's zero is the word 0
    const mp_size_t w = (bits + 24 + 5 + 63) / 64 + 1;
    *exact = true;
    Approx x, y, t, a, b;
    load(&x, &e->sum, w, exact);
    load(&y, &e->num, w, exact);
    mul(&t, x, y, w, exact);
    mul(&x, t, t, w, exact);
    load(&y, &e->root_num, w, exact);
    mul(&a, x, y, w, exact);
    load(&x, &e->den, w, exact);
    mul(&t, x, x, w, exact);
    load(&y, &e->root_den, w, exact);
    mul(&b, t, y, w, exact);
    // a 2^sh / b > 2^(length(a) - length(b) - 1 + sh) >= 2^(2 lead), sh even so that
    // the root of 2^-sh is a power of two.
    const long lead = bits + (*exact ? 2 : 24);
    long sh = 2 * lead + 1 - (bit_length(a.d, a.n) - bit_length(b.d, b.n));
    sh += sh & 1;
    if (sh >= 0)
        shift_left(&a, sh);
    else
        shift_left(&b, -sh);
    mp_limb_t q[kLimbCap], r[kLimbCap];
    bool divides;
    if (b.n == 1) {  // the usual denominator of small symbols
        divides = mpn_divrem_1(q, 0, a.d, a.n, b.d[0]) == 0;
    } else {
        mpn_tdiv_qr(q, r, 0, a.d, a.n, b.d, b.n);
        divides = mpn_zero_p(r, b.n);
    }
    mp_size_t n = a.n - b.n + 1;
    while (q[n - 1] == 0) --n;
    const bool square = mpn_sqrtrem(out->d, nullptr, q, n) == 0;
    out->n = (n + 1) / 2;
    out->exp = 32 * (a.drop - b.drop) - sh / 2;
    *on_grid = divides && square;
    return true;
}

// Folds the sticky bit into s, or returns false when truncated inputs leave the
// rounding undecided: the boundaries of every mode at bits bits are multiples of
// 2^g, g = bit length - bits - 1 >= 23, and (s - 1, s + 2) must miss them, so the
// bits 1 .. g - 1 (those of the lowest limb suffice) are neither all 0 nor all 1.
bool fold_sticky(Root *s, long bits, bool exact, bool on_grid) {
    if (exact) {
        if (!on_grid) s->d[0] |= 1;
        return true;
    }
    const long g = bit_length(s->d, s->n) - bits - 1;
    const uint64_t mask = g >= 64 ? ~uint64_t{1} : ((uint64_t{1} << g) - 2);
    const uint64_t guard = s->d[0] & mask;
    if (guard == 0 || guard == mask) return false;
    s->d[0] |= 1;
    return true;
}

template <typename T> bool cr_limbs(const ondrel_exact *e, T *out) {
    constexpr int bits = std::numeric_limits<T>::digits;
    Root s;
    bool exact, on_grid;
    if (!limb_root(e, bits, &s, &exact, &on_grid) || !fold_sticky(&s, bits, exact, on_grid))
        return false;
    mpz_t z;
    const Mantissa m = round_big_magnitude(mpz_roinit_n(z, s.d, s.n), bits);
    const long lead = m.exp - 1 + s.exp;  // the exponent of the rounded value's top bit
    if (lead < std::numeric_limits<T>::min_exponent - 1 || lead > std::numeric_limits<T>::max_exponent - 1)
        return false;
    const T v = std::ldexp(static_cast<T>(m.q), static_cast<int>(lead - (bits - 1)));
    *out = fast_negative(e) ? -v : v;
    return true;
}

// rop = +-s 2^exp rounded to rop's precision p in rnd, for an s of at least p + 2
// bits with the sticky bit folded in, written straight into rop's significand
// (through MPFR's interface for significands held by the caller, which is
// rop's own here) and then brought into the current exponent range by
// mpfr_check_range, as MPFR's own functions finish.
int set_rounded(mpfr_ptr rop, const Root &s, bool negative, mpfr_rnd_t rnd) {
    const long p = static_cast<long>(mpfr_get_prec(rop));
    const mp_size_t nl = (p + 63) / 64;
    mp_limb_t aligned[kLimbCap];
    const unsigned c = static_cast<unsigned>(__builtin_clzll(s.d[s.n - 1]));
    if (c)
        mpn_lshift(aligned, s.d, s.n, c);
    else
        for (mp_size_t i = 0; i < s.n; ++i) aligned[i] = s.d[i];
    const long exp = 64 * s.n - c + s.exp;  // s 2^exp lies in [2^(exp - 1), 2^exp)
    // The bits below the top p: the round bit and the sticky ones under it.
    const long below = 64 * s.n - p;  // >= 2
    const long r = below - 1;
    const bool round = (aligned[r / 64] >> (r % 64)) & 1;
    bool sticky = (aligned[r / 64] & ((mp_limb_t{1} << (r % 64)) - 1)) != 0;
    for (long i = r / 64 - 1; i >= 0 && !sticky; --i) sticky = aligned[i] != 0;
    mp_limb_t *d = static_cast<mp_limb_t *>(mpfr_custom_get_significand(rop));
    for (mp_size_t i = 0; i < nl; ++i) d[i] = aligned[s.n - nl + i];
    const unsigned spare = static_cast<unsigned>(64 * nl - p);
    const mp_limb_t unit = mp_limb_t{1} << spare;
    d[0] &= ~(unit - 1);
    const bool odd = (d[0] & unit) != 0;
    const bool inexact = round || sticky;
    bool up;
    switch (rnd) {
    case MPFR_RNDZ: up = false; break;
    case MPFR_RNDA: up = inexact; break;
    case MPFR_RNDU: up = inexact && !negative; break;
    case MPFR_RNDD: up = inexact && negative; break;
    default: up = round && (sticky || odd); break;  // RNDN, and RNDF as RNDN
    }
    long e = exp;
    if (up && mpn_add_1(d, d, nl, unit)) {
        d[nl - 1] = mp_limb_t{1} << 63;
        ++e;
    }
    const int ternary = !inexact ? 0 : (up != negative) ? 1 : -1;
    mpfr_custom_init_set(rop, negative ? -MPFR_REGULAR_KIND : MPFR_REGULAR_KIND, e, p, d);
    return mpfr_check_range(rop, ternary, rnd);
}

bool mpfr_cr_limbs(mpfr_ptr rop, const ondrel_exact *e, mpfr_rnd_t rnd, int *ternary) {
    const long bits = static_cast<long>(mpfr_get_prec(rop));
    Root s;
    bool exact, on_grid;
    if (!limb_root(e, bits, &s, &exact, &on_grid) || !fold_sticky(&s, bits, exact, on_grid))
        return false;
    const bool negative = fast_negative(e);
    // Far inside MPFR's widest exponent range: mpfr_check_range handles the current one.
    const long top = 64 * s.n + s.exp;
    if (top > (1L << 30) || top < -(1L << 30)) {
        mpz_t z;
        mpz_roinit_n(z, s.d, negative ? -s.n : s.n);
        *ternary = mpfr_set_z_2exp(rop, z, s.exp, rnd);
        return true;
    }
    *ternary = set_rounded(rop, s, negative, rnd);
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
    if (cr_limbs<T>(e, &out)) return out;
    return exact_cr_slow<T>(e);
}

int exact_to_mpfr_cr(mpfr_ptr rop, const ondrel_exact *e, mpfr_rnd_t rnd) {
    if (record_is_zero(e)) {
        mpfr_set_zero(rop, 1);
        return 0;
    }
    int ternary;
    if (mpfr_cr_limbs(rop, e, rnd, &ternary)) return ternary;
    return mpfr_cr_slow(rop, e, rnd);
}

// The quotient by sqrt(pi) of a nonzero value is transcendental, never a
// rounding boundary, so the loop ends once the working precision passes the
// value's distance to the nearest boundary.
template <typename T> T exact_over_sqrt_pi_to_cr(const ondrel_exact *e) {
    if (record_is_zero(e)) return T(0);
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
