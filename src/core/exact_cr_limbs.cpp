// The stack-limb path of the correctly rounded conversions: |v| = sqrt(P / Q)
// from s = isqrt(floor(P 2^sh / Q)) in limbs on the stack, P and Q formed from the
// top limbs of the record's parts.  When no nonzero limb was left out, the
// remainders of the division and of the root place |v| exactly against the
// rounding boundaries; otherwise s carries guard bits and an error bound that
// decide the rounding unless |v| lies too close to a boundary.  MPFR's precisions of
// 228 to 291 bits (its 256) try exact_cr_newton.cpp's path first.
#include "exact_cr_limbs.hpp"

#include <cmath>
#include <limits>

#include <flint/fmpz.h>

namespace ondrel {
namespace {

constexpr long kLimbBitsCap = 1100;  // beyond, the exact path

// d 2^(64 drop), d in n limbs whose top one is nonzero.
struct Approx {
    mp_limb_t d[kLimbCap];
    mp_size_t n;
    long drop;
};

// Keeps the top w limbs; exact becomes false if a nonzero limb goes.
ONDREL_ALWAYS_INLINE void keep_top(Approx *a, mp_size_t w, bool *exact) {
    if (a->n <= w) return;
    const mp_size_t k = a->n - w;
    for (mp_size_t i = 0; i < k && *exact; ++i) *exact = a->d[i] == 0;
    for (mp_size_t i = 0; i < w; ++i) a->d[i] = a->d[i + k];
    a->n = w;
    a->drop += k;
}

// |x| for a nonzero x, its top w limbs.
ONDREL_ALWAYS_INLINE void load(Approx *a, const fmpz *x, mp_size_t w, bool *exact) {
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

ONDREL_ALWAYS_INLINE void mul(Approx *r, const Approx &a, const Approx &b, mp_size_t w,
                              bool *exact) {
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

// P = (sum num)^2 root_num into a and Q = den^2 root_den into b from the top w
// limbs of each part and of each product; false if a part is zero.
bool limb_parts(const ondrel_exact *e, mp_size_t w, Approx *a, Approx *b, bool *exact) {
    for (const fmpz *x : {&e->num, &e->den, &e->root_num, &e->root_den})
        if (*x == 0) return false;  // FLINT's zero is the word 0
    *exact = true;
    Approx x, y, t;
    load(&x, &e->sum, w, exact);
    load(&y, &e->num, w, exact);
    mul(&t, x, y, w, exact);
    mul(&x, t, t, w, exact);
    load(&y, &e->root_num, w, exact);
    mul(a, x, y, w, exact);
    load(&x, &e->den, w, exact);
    mul(&t, x, x, w, exact);
    load(&y, &e->root_den, w, exact);
    mul(b, t, y, w, exact);
    return true;
}

// t = floor(a 2^sh / b) and r = a 2^sh mod b for the even sh that gives t 2 lead
// - 1 or 2 lead bits when it can, else (lower) 2 lead - 2 or 2 lead - 1 bits, or
// (higher) 2 lead or 2 lead + 1; the root of 2^-sh is then a power of two.  b is
// left as the divisor that was used.  Returns sh; sets divides when r is 0.
long scaled_quotient(Approx &a, Approx &b, long lead, bool lower, mp_limb_t *t, mp_size_t *tn,
                     mp_limb_t *r, bool *divides) {
    // a / b lies in (2^(D - 1), 2^(D + 1)) for D = length(a) - length(b).
    long sh = 2 * lead - 1 - (bit_length(a.d, a.n) - bit_length(b.d, b.n));
    if (sh & 1) sh += lower ? -1 : 1;
    if (sh >= 0)
        shift_left(&a, sh);
    else
        shift_left(&b, -sh);
    if (b.n == 1) {  // the usual denominator of small symbols
        r[0] = mpn_divrem_1(t, 0, a.d, a.n, b.d[0]);
    } else {
        // Both scaled so that b's top bit is set: the same quotient, and r / b the
        // same fraction, without GMP normalizing copies of its own.
        const unsigned c = static_cast<unsigned>(__builtin_clzll(b.d[b.n - 1]));
        if (c) {
            shift_left(&a, c);
            mpn_lshift(b.d, b.d, b.n, c);
        }
        if (b.n == 2) {
            t[a.n - 2] = mpn_divrem_2(t, 0, a.d, a.n, b.d);
            r[0] = a.d[0];
            r[1] = a.d[1];
        } else {
            mpn_tdiv_qr(t, r, 0, a.d, a.n, b.d, b.n);
        }
    }
    mp_size_t n = a.n - b.n + 1;
    while (t[n - 1] == 0) --n;
    *tn = n;
    *divides = mpn_zero_p(r, b.n);
    return sh;
}

// The scaled value is sqrt(t + f) = s + delta with t = s^2 + rem, f = r / b in [0, 1)
// and delta in [0, 1).  The sign of delta - j/4 (j = 1, 2, 3): (s + j/4)^2 = s^2 + j
// s / 2 + j^2 / 16, so it is the sign of U + 16 f - V with U = 16 rem and V = 8 j s +
// j^2, integers, and 16 f < 16.
int quarter_side(const mp_limb_t *rem, mp_size_t rn, const mp_limb_t *s, mp_size_t sn,
                 const mp_limb_t *r, const Approx &b, int j) {
    if (j == 2) {  // rem + f against s + 1/4: rem against s, and if equal f against 1/4
        const int c = rn != sn ? (rn > sn ? 1 : -1) : mpn_cmp(rem, s, sn);
        if (c != 0) return c;
        mp_limb_t r4[kLimbCap];
        r4[b.n] = mpn_lshift(r4, r, b.n, 2);
        const int d = r4[b.n] ? 1 : mpn_cmp(r4, b.d, b.n);
        return d > 0 ? 1 : d < 0 ? -1 : 0;
    }
    mp_limb_t u[kLimbCap], v[kLimbCap];
    mp_size_t un = rn, vn = sn;
    if (rn) {
        u[rn] = mpn_lshift(u, rem, rn, 4);
        if (u[rn]) ++un;
    }
    v[sn] = mpn_mul_1(v, s, sn, static_cast<mp_limb_t>(8 * j));
    if (v[sn]) ++vn;
    v[vn] = 0;
    if (mpn_add_1(v, v, vn, static_cast<mp_limb_t>(j * j))) v[vn++] = 1;
    const int c = un != vn ? (un > vn ? 1 : -1) : mpn_cmp(u, v, un);
    if (c > 0) return 1;
    const bool no_f = mpn_zero_p(r, b.n);
    if (c == 0) return no_f ? 0 : 1;
    // V - U >= 1: below unless V - U < 16 and 16 r >= (V - U) b.
    mpn_sub(v, v, vn, u, un);
    while (vn > 0 && v[vn - 1] == 0) --vn;
    if (vn > 1 || v[0] >= 16 || no_f) return -1;
    mp_limb_t lhs[kLimbCap], rhs[kLimbCap];
    lhs[b.n] = mpn_lshift(lhs, r, b.n, 4);
    rhs[b.n] = mpn_mul_1(rhs, b.d, b.n, v[0]);
    const int d = mpn_cmp(lhs, rhs, b.n + 1);
    return d > 0 ? 1 : d < 0 ? -1 : 0;
}

// Exact parts: t has at most 2 bits bits, so that its root s has bits or bits - 1
// bits; the remainders of the division and of the root place the rest of the value
// against the quarters of a unit of s, exactly.
void exact_rounding(Approx &a, Approx &b, long bits, Rounding *out) {
    mp_limb_t t[kLimbCap], rem[kLimbCap], r[kLimbCap];
    mp_size_t tn;
    bool divides;
    const long sh = scaled_quotient(a, b, bits, true, t, &tn, r, &divides);
    mp_limb_t *s = out->d;
    const mp_size_t rn = mpn_sqrtrem(s, rem, t, tn);
    mp_size_t sn = (tn + 1) / 2;
    out->exp = 32 * (a.drop - b.drop) - sh / 2;
    const bool on_grid = rn == 0 && divides;
    using R = Rounding;
    if (bit_length(s, sn) == bits) {
        out->n = sn;
        const int half = on_grid ? -2 : quarter_side(rem, rn, s, sn, r, b, 2);
        out->tail = half == -2 ? R::kExact
                    : half > 0 ? R::kAboveHalf
                    : half < 0 ? R::kBelowHalf
                               : R::kHalf;
        return;
    }
    // One bit short: q = 2 s + [delta >= 1/2], and the rest against the quarters.
    R::Tail tail = R::kExact;
    bool upper = false;
    if (!on_grid) {
        const int half = quarter_side(rem, rn, s, sn, r, b, 2);
        upper = half >= 0;
        if (half != 0) {
            const int q = quarter_side(rem, rn, s, sn, r, b, upper ? 3 : 1);
            tail = q > 0 ? R::kAboveHalf : q < 0 ? R::kBelowHalf : R::kHalf;
        }
    }
    const mp_limb_t carry = mpn_lshift(s, s, sn, 1);
    if (carry) s[sn++] = carry;
    s[0] |= upper;
    out->n = sn;
    out->exp -= 1;
    out->tail = tail;
}

// Truncated parts, with w limbs each: s = isqrt(t) with lead = bits + 24 bits at
// least, t = floor(a 2^sh / b) 2^(2 m) from a quotient of only lead + 10 bits or
// more, the guard bits needing no more.  With d = 2^-(64 (w - 1)), P is low by less
// than 10 d relative (the square doubles the deficit of what comes before it) and
// Q by less than 5 d, so the root errs by less than 5.1 d <= 2^-(lead + 3)
// relative, and the short quotient adds less than 2^-(lead + 11): below one unit
// of s < 2^(lead + 2), so |v| lies in (s - 1, s + 2) units.  The boundaries of
// every mode at bits bits are multiples of 2^g, g = length(s) - bits - 1 >= 23,
// which that interval misses when the bits 1 .. g - 1 of s (those of its lowest
// limb suffice) are neither all 0 nor all 1 (guarded_rounding); false when they are.
bool truncated_rounding(Approx &a, Approx &b, long bits, Rounding *out) {
    const long lead = bits + 24;
    const long short_lead = (lead + 12) / 2;
    const long m = lead - short_lead;
    {
        // The divisor with its top bit set keeps lead + 12 bits in kb limbs: Q then
        // lacks less than 2^-(64 kb - 1) <= 2 d relative more, 7 d in all, still
        // below P's 10 d.
        const mp_size_t kb = (lead + 12 + 63) / 64;
        const unsigned c = static_cast<unsigned>(__builtin_clzll(b.d[b.n - 1]));
        if (b.n > kb) {
            if (c) {
                shift_left(&a, c);
                mpn_lshift(b.d, b.d, b.n, c);
            }
            bool inexact_already = false;  // no need to look at what is dropped
            keep_top(&b, kb, &inexact_already);
        }
    }
    mp_limb_t q[kLimbCap], r[kLimbCap], t[kLimbCap];
    mp_size_t qn;
    bool divides;
    const long sh = scaled_quotient(a, b, short_lead, false, q, &qn, r, &divides);
    const mp_size_t zeros = (2 * m) / 64;
    const unsigned rest = static_cast<unsigned>((2 * m) % 64);
    for (mp_size_t i = 0; i < zeros; ++i) t[i] = 0;
    mp_size_t tn = zeros + qn;
    if (rest) {
        const mp_limb_t carry = mpn_lshift(t + zeros, q, qn, rest);
        if (carry) t[tn++] = carry;
    } else {
        for (mp_size_t i = 0; i < qn; ++i) t[zeros + i] = q[i];
    }
    mp_limb_t s[kLimbCap];
    mpn_sqrtrem(s, nullptr, t, tn);
    return guarded_rounding(s, (tn + 1) / 2, bits, 32 * (a.drop - b.drop) - sh / 2 - m, out);
}

// The limb path's Rounding of |v| at bits bits; false beyond the stack limbs, for
// a zero part, or when truncated parts leave it undecided.
bool limb_rounding(const ondrel_exact *e, long bits, Rounding *out) {
    // One bit (MPFR's smallest precision) would leave the exact path's root no bit.
    if (bits < 2 || bits > kLimbBitsCap) return false;
    const mp_size_t w = (bits + 24 + 5 + 63) / 64 + 1;
    Approx a, b;
    bool exact;
    if (!limb_parts(e, w, &a, &b, &exact)) return false;
    if (exact) {
        exact_rounding(a, b, bits, out);
        return true;
    }
    if (w == 6) return false;  // the Newton path (MPFR) has left it undecided
    return truncated_rounding(a, b, bits, out);
}

// rop = +-q 2^exp rounded in rnd, q of rop's precision p with its tail, written
// straight into rop's significand (through MPFR's interface for significands held
// by the caller, which is rop's own here) and then brought into the current
// exponent range by mpfr_check_range, as MPFR's own functions finish.
int set_rounded(mpfr_ptr rop, Rounding &r, bool negative, mpfr_rnd_t rnd) {
    const long p = static_cast<long>(mpfr_get_prec(rop));
    const mp_size_t nl = (p + 63) / 64;
    const unsigned spare = static_cast<unsigned>(64 * nl - p);
    mp_limb_t *d = static_cast<mp_limb_t *>(mpfr_custom_get_significand(rop));
    if (spare)
        mpn_lshift(d, r.d, nl, spare);  // q has exactly p bits: nl limbs
    else
        for (mp_size_t i = 0; i < nl; ++i) d[i] = r.d[i];
    const mp_limb_t unit = mp_limb_t{1} << spare;
    const bool inexact = r.tail != Rounding::kExact;
    bool up;
    switch (rnd) {
    case MPFR_RNDZ: up = false; break;
    case MPFR_RNDA: up = inexact; break;
    case MPFR_RNDU: up = inexact && !negative; break;
    case MPFR_RNDD: up = inexact && negative; break;
    default:  // RNDN, and RNDF as RNDN
        up = r.tail == Rounding::kAboveHalf || (r.tail == Rounding::kHalf && (d[0] & unit));
        break;
    }
    long e = r.exp + p;  // q 2^exp lies in [2^(e - 1), 2^e)
    if (up && mpn_add_1(d, d, nl, unit)) {
        d[nl - 1] = mp_limb_t{1} << 63;
        ++e;
    }
    const int ternary = !inexact ? 0 : (up != negative) ? 1 : -1;
    mpfr_custom_init_set(rop, negative ? -MPFR_REGULAR_KIND : MPFR_REGULAR_KIND, e, p, d);
    return mpfr_check_range(rop, ternary, rnd);
}

}  // namespace

// |v| = (s + delta) 2^exp with delta in (-1, 2), s nonzero in sn limbs of at least
// bits + 2 bits: the boundaries of every mode at bits bits are multiples of 2^g, g =
// length(s) - bits - 1, which that interval misses when the bits 1 .. g - 1 of s
// (those of its lowest limb suffice) are neither all 0 nor all 1; false when they are.
bool guarded_rounding(mp_limb_t *s, mp_size_t sn, long bits, long exp, Rounding *out) {
    const long length = bit_length(s, sn);
    const long g = length - bits - 1;
    const uint64_t mask = g >= 64 ? ~uint64_t{1} : ((uint64_t{1} << g) - 2);
    const uint64_t guard = s[0] & mask;
    if (guard == 0 || guard == mask) return false;
    // The top bits bits of s, and the bit below them: never a tie, never exact.
    const long below = length - bits;
    const bool half = (s[(below - 1) / 64] >> ((below - 1) % 64)) & 1;
    const mp_size_t limbs = below / 64;
    const unsigned bits_below = static_cast<unsigned>(below % 64);
    out->n = sn - limbs;
    if (bits_below)
        mpn_rshift(out->d, s + limbs, out->n, bits_below);
    else
        for (mp_size_t i = 0; i < out->n; ++i) out->d[i] = s[i + limbs];
    if (out->d[out->n - 1] == 0) --out->n;
    out->exp = exp + below;
    out->tail = half ? Rounding::kAboveHalf : Rounding::kBelowHalf;
    return true;
}

template <typename T> bool exact_cr_limbs(const ondrel_exact *e, T *out) {
    constexpr int bits = std::numeric_limits<T>::digits;
    Rounding r;
    if (!limb_rounding(e, bits, &r)) return false;
    uint64_t q = r.d[0];  // bits <= 64: one limb
    long exp = r.exp;
    const bool up = r.tail == Rounding::kAboveHalf || (r.tail == Rounding::kHalf && (q & 1));
    if (up && (++q == 0 || (bits < 64 && (q >> (bits % 64))))) {  // carried into a new bit
        q = uint64_t{1} << (bits - 1);
        ++exp;
    }
    const long lead = exp + bits - 1;  // the exponent of the rounded value's top bit
    if (!normal_exponent<T>(lead)) return false;
    const T v = std::ldexp(static_cast<T>(q), static_cast<int>(exp));
    *out = fast_negative(e) ? -v : v;
    return true;
}

bool exact_mpfr_cr_limbs(mpfr_ptr rop, const ondrel_exact *e, mpfr_rnd_t rnd, int *ternary) {
    // At 228 to 291 bits the Newton path first, for every record: it decides all but
    // the values on or next to a boundary (exact ones among them), at less cost than
    // the exact division and root even for parts of one word.
    const mpfr_prec_t p = mpfr_get_prec(rop);
    if (p >= 228 && p <= 291 && newton_mpfr_cr(rop, e, rnd, ternary)) return true;
    Rounding r;
    if (!limb_rounding(e, static_cast<long>(mpfr_get_prec(rop)), &r)) return false;
    // Far inside MPFR's widest exponent range, which mpfr_check_range needs.
    if (r.exp > (1L << 30) || r.exp < -(1L << 30)) return false;
    *ternary = set_rounded(rop, r, fast_negative(e), rnd);
    return true;
}

template bool exact_cr_limbs<float>(const ondrel_exact *, float *);
template bool exact_cr_limbs<double>(const ondrel_exact *, double *);
template bool exact_cr_limbs<long double>(const ondrel_exact *, long double *);

}  // namespace ondrel
