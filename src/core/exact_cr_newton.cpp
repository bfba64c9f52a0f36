// The MPFR conversion's first path at 228 to 291 bits: |v| = sum num sqrt(root_num /
// (den^2 root_den)) from parts in five normalized limbs and Newton steps on the
// reciprocal square root of root_num den^2 root_den, with no division and no integer
// root; the result carries a proven error bound and decides the rounding unless |v|
// lies too close to a boundary.
#include "exact_cr_limbs.hpp"

#include <cmath>

#include <flint/fmpz.h>

namespace ondrel {
namespace {

// Small fixed-size limb arithmetic, inline: at most five limbs, where the call and
// size dispatch of GMP's mpn functions would be most of their cost.
using Wide = unsigned __int128;

// A column of a product: the sum of its partial products a_i b_j (i + j fixed) and
// what the columns below carry into it, in three limbs (at most five products here,
// so below 2^131).
struct Column {
    mp_limb_t lo = 0, mid = 0, hi = 0;
    ONDREL_ALWAYS_INLINE void add(mp_limb_t a, mp_limb_t b) {
        const Wide p = static_cast<Wide>(a) * b;
        const Wide t = ((static_cast<Wide>(mid) << 64) | lo) + p;
        hi += t < p;
        lo = static_cast<mp_limb_t>(t);
        mid = static_cast<mp_limb_t>(t >> 64);
    }
    // The column's limb; what is left carries into the next column.
    ONDREL_ALWAYS_INLINE mp_limb_t next() {
        const mp_limb_t out = lo;
        lo = mid;
        mid = hi;
        hi = 0;
        return out;
    }
};

// p[Skip .. N + M) = those limbs of the sum of the products a_i b_j with i + j >=
// Skip (a of N limbs, b of M; p may overlap neither), so the exact product a b when
// Skip = 0; p[0 .. Skip) not written.  Summed column by column.
template <int N, int M, int Skip = 0>
ONDREL_ALWAYS_INLINE void mul_fixed(mp_limb_t *p, const mp_limb_t *a, const mp_limb_t *b) {
    Column c;
#pragma GCC unroll 16
    for (int k = Skip; k < N + M - 1; ++k) {
#pragma GCC unroll 16
        for (int i = 0; i < N; ++i)
            if (k - i >= 0 && k - i < M) c.add(a[i], b[k - i]);
        p[k] = c.next();
    }
    p[N + M - 1] = c.lo;
}

// p[4 .. 10) = the sum H of the products a_i b_j with i + j >= 4 of five-limb a and
// b (a short product), in units of 2^256: the products left out sum to L < (1 + 2 *
// 2^64 + 3 * 2^128 + 4 * 2^192) 2^128 < 4.001 * 2^320, so p[5 .. 10) as a whole is
// below a b / 2^320 by less than 5.001.  p[0 .. 4) not written.
ONDREL_ALWAYS_INLINE void mul_short(mp_limb_t *p, const mp_limb_t *a, const mp_limb_t *b) {
    mul_fixed<5, 5, 4>(p, a, b);
}

// p[0 .. 2 N) = a^2 exactly (p not overlapping a), as the product a a.
template <int N> ONDREL_ALWAYS_INLINE void sqr_fixed(mp_limb_t *p, const mp_limb_t *a) {
    mul_fixed<N, N>(p, a, a);
}

// r = a + b or a - b modulo 2^(64 N) (r may be a).
template <int N> ONDREL_ALWAYS_INLINE void add_fixed(mp_limb_t *r, const mp_limb_t *a,
                                                    const mp_limb_t *b) {
    mp_limb_t c = 0;
    for (int i = 0; i < N; ++i) {
        const Wide t = static_cast<Wide>(a[i]) + b[i] + c;
        r[i] = static_cast<mp_limb_t>(t);
        c = static_cast<mp_limb_t>(t >> 64);
    }
}
template <int N> ONDREL_ALWAYS_INLINE void sub_fixed(mp_limb_t *r, const mp_limb_t *a,
                                                    const mp_limb_t *b) {
    mp_limb_t c = 0;
    for (int i = 0; i < N; ++i) {
        const Wide t = static_cast<Wide>(a[i]) - b[i] - c;
        r[i] = static_cast<mp_limb_t>(t);
        c = static_cast<mp_limb_t>(t >> 127);
    }
}

// r = a << c or a >> c on n limbs, bits shifted out dropped, 0 < c < 64 (r may be a).
ONDREL_ALWAYS_INLINE void shl_limbs(mp_limb_t *r, const mp_limb_t *a, mp_size_t n,
                                    unsigned c) {
    for (mp_size_t i = n - 1; i > 0; --i) r[i] = (a[i] << c) | (a[i - 1] >> (64 - c));
    r[0] = a[0] << c;
}
ONDREL_ALWAYS_INLINE void shr_limbs(mp_limb_t *r, const mp_limb_t *a, mp_size_t n,
                                    unsigned c) {
    for (mp_size_t i = 0; i + 1 < n; ++i) r[i] = (a[i] >> c) | (a[i + 1] << (64 - c));
    r[n - 1] = a[n - 1] >> c;
}

// A part or product as m 2^e, m of five limbs with its top bit set; word when only
// m's top limb is nonzero (a part of one word).
struct Five {
    mp_limb_t m[5];
    long e;
    bool word;
};

// The magnitude of a nonzero x: exact for up to five limbs, else its top 320 bits
// (low by less than 2^-319 relative).
ONDREL_ALWAYS_INLINE void load_five(const fmpz *x, Five *f) {
    const fmpz v = *x;
    if (!COEFF_IS_MPZ(v)) {
        const mp_limb_t w = static_cast<mp_limb_t>(v < 0 ? -v : v);
        const unsigned c = static_cast<unsigned>(__builtin_clzll(w));
        f->m[0] = f->m[1] = f->m[2] = f->m[3] = 0;
        f->m[4] = w << c;
        f->e = -256 - static_cast<long>(c);
        f->word = true;
        return;
    }
    const __mpz_struct *z = COEFF_TO_PTR(v);
    const mp_size_t n = z->_mp_size < 0 ? -z->_mp_size : z->_mp_size;
    const mp_limb_t *d = z->_mp_d;
    const unsigned c = static_cast<unsigned>(__builtin_clzll(d[n - 1]));
    mp_limb_t t[6];  // the top six limbs, zeros below a short x
    for (int i = 0; i < 6; ++i) t[i] = n - 6 + i >= 0 ? d[n - 6 + i] : 0;
    // (t >> 1) >> (63 - c) is t >> (64 - c), and 0 when c = 0.
    for (int i = 0; i < 5; ++i) f->m[i] = (t[i + 1] << c) | ((t[i] >> 1) >> (63 - c));
    f->e = 64 * (n - 5) - static_cast<long>(c);
    f->word = n == 1;
}

// r = g h cut to five limbs with its top bit set (r may be g or h).  The short
// product H is at least the top limbs' g_4 h_4 2^512 >= 2^638, so its leading bit is
// p[9]'s top bit or the one below it, and r (H's top 320 bits) is low by less than
// 4.001 * 2^320 + 2^320 (H < 2^639: 2^319) <= 5.001 * 2^320 / (g h), below 5.001 *
// 2^-318 relative.  With a word, the exact product of its top limb and the other's
// five in p[4 .. 10), cut the same way: low by less than 2^256 (H < 2^639: 2^255),
// below 2^-382 relative.
ONDREL_ALWAYS_INLINE void mul_five(Five *r, const Five &g, const Five &h) {
    mp_limb_t p[10];
    if (g.word || h.word) {
        const Five &w = g.word ? g : h;
        mul_fixed<5, 1>(p + 4, (g.word ? h : g).m, w.m + 4);
    } else {
        mul_short(p, g.m, h.m);
    }
    const unsigned c = static_cast<unsigned>(1 - (p[9] >> 63));
    for (int i = 0; i < 5; ++i) r->m[i] = (p[i + 5] << c) | ((p[i + 4] >> 1) >> (63 - c));
    r->e = g.e + h.e + 320 - static_cast<long>(c);
    r->word = false;
}

// Fractions of n limbs: integers f standing for f 2^-(64 n).  d = |1/16 - t| for t
// of n <= 5 limbs; true when t <= 1/16.
template <int N> ONDREL_ALWAYS_INLINE bool from_sixteenth(mp_limb_t *d, const mp_limb_t *t) {
    mp_limb_t h[N];
    for (int i = 0; i < N; ++i) h[i] = 0;
    h[N - 1] = mp_limb_t{1} << 60;
    bool low = t[N - 1] < h[N - 1];
    if (t[N - 1] == h[N - 1]) {
        low = true;  // equal top limbs: t <= h when the rest of t is zero
        for (int i = 0; i < N - 1; ++i) low = low && t[i] == 0;
    }
    if (low)
        sub_fixed<N>(d, h, t);
    else
        sub_fixed<N>(d, t, h);
    return low;
}

// sqrt(A / B) for the five-limb A and B, without a division or an integer root
// (at 228 to 291 bits).  X = A B cut to five limbs (mul_five) is X' 2^(2 h) with X'
// in [1/4, 1) a fraction of five limbs (halved, its last bit dropped, for an odd
// exponent: low by less than 2^-320 more), and w -> X'^(-1/2) / 4 by w' = w + w (1 -
// 16 X' w^2) / 2 = w +- 8 w |1/16 - X' w^2|: with w = X'^(-1/2) (1 + e) / 4 the
// exact step leaves 1.5 e^2 + 0.5 |e|^3 relative.  In fractions of n limbs (unit u)
// the truncated X' and products put X' w^2 within 2.5 u (w^2 < 1/2) and the step
// within 0.71 * 20 u + 8 u, below 89 u relative (w > 1/4).  The seed is a double's
// 1 / sqrt, within 2^-50.6 in any rounding mode (three roundings of at most 2^-52 and
// the seed's own truncation); steps at 2 and 3 limbs leave below 2^-100.5 and
// 2^-185.5.  The last step, at 5 limbs (u = 2^-320), gives x w' straight from q = x w
// for x = A's five limbs as a fraction in [1/2, 1): with t = X' w^2 from w^2's top
// five limbs (low by less than u) and a short product (less than 5.001 u more),
// 1/16 - t is above 1/16 - X' w^2 by less than 6.001 u; q is low by less than u,
// and 8 q |1/16 - t| from q's top three limbs is low by less than 8 u (plus below
// 2^-370 for the limbs of q left out).  So r = q +- 8 q |1/16 - t| lies within (-9 u,
// 8 u + 48.01 q u) of x w', and x w' > 1/8, below x w' < 1/2 (x < 1, w <= 1/2): r is
// within 72.01 u below and 112.01 u above, relative, with 1.5 e^2 < 2^-369 more.  r,
// five limbs, in (1/8, 1/2) of 2^320; returns h, with sqrt(A / B) = 4 r 2^(eA - h)
// for A = a.m 2^eA.
long newton_quotient_root(const Five &a, const Five &b, mp_limb_t *r) {
    const mp_limb_t *x = a.m;
    Five xx;
    mul_five(&xx, a, b);
    const long big_e = xx.e + 320;  // X = (xx.m 2^-320) 2^big_e
    mp_limb_t big_x[5];
    for (int i = 0; i < 5; ++i) big_x[i] = xx.m[i];
    if (big_e & 1) shr_limbs(big_x, big_x, 5, 1);
    const long h = (big_e + (big_e & 1)) / 2;
    // The seed from X''s top limb, in [1/4, 1): z0 in (1, 2] has 53 bits, so that
    // w0 = z0 / 4 is a whole one-limb fraction.
    const double z0 = 1.0 / std::sqrt(static_cast<double>(big_x[4]) * 0x1p-64);
    const mp_limb_t w0 = static_cast<mp_limb_t>(z0 * 0x1p62);
    mp_limb_t p[10], u[6], t[10], d[5], c[8], w2[2], w3[3];
    // Two limbs: w0^2 exactly.
    {
        const unsigned __int128 sq = static_cast<unsigned __int128>(w0) * w0;
        u[0] = static_cast<mp_limb_t>(sq);
        u[1] = static_cast<mp_limb_t>(sq >> 64);
        mul_fixed<2, 2>(t, big_x + 3, u);
        const bool low = from_sixteenth<2>(d, t + 2);
        mp_limb_t w0l[1] = {w0};
        mul_fixed<2, 1>(c, d, w0l);  // w d in units of 2^-192: keep limbs 1, 2
        shl_limbs(c + 3, c + 1, 2, 3);
        w2[0] = 0;
        w2[1] = w0;
        if (low)
            add_fixed<2>(w2, w2, c + 3);
        else
            sub_fixed<2>(w2, w2, c + 3);
    }
    // Three limbs: w^2 from w's two.
    {
        sqr_fixed<2>(t, w2);  // units of 2^-256: limbs 1 .. 3
        mul_fixed<3, 3>(p, big_x + 2, t + 1);
        const bool low = from_sixteenth<3>(d, p + 3);
        mul_fixed<3, 2>(c, d, w2);  // units of 2^-320: limbs 2 .. 4
        shl_limbs(c + 5, c + 2, 3, 3);
        w3[0] = 0;
        w3[1] = w2[0];
        w3[2] = w2[1];
        if (low)
            add_fixed<3>(w3, w3, c + 5);
        else
            sub_fixed<3>(w3, w3, c + 5);
    }
    // Five limbs, times x.
    {
        sqr_fixed<3>(u, w3);  // units of 2^-384: limbs 1 .. 5
        mul_short(t, big_x, u + 1);  // t[5 .. 10) used
        const bool low = from_sixteenth<5>(d, t + 5);
        if (a.word) {  // x's limbs 0 .. 3 are zero, and so are those of the product
            p[3] = 0;
            mul_fixed<1, 3>(p + 4, x + 4, w3);
        } else {
            mul_fixed<5, 3>(p, x, w3);  // units of 2^-512: q = limbs 3 .. 7
        }
        const mp_limb_t *q = p + 3;
        mp_size_t dn = 5;
        while (dn > 0 && d[dn - 1] == 0) --dn;
        for (int i = 0; i < 5; ++i) r[i] = q[i];
        if (dn) {
            // q's top three limbs (units of 2^-192) times d (2^-320): 2^-512, keep
            // limbs 3 ..; q's lower limbs weigh below 2^-192 d, far below u.
            if (dn <= 3) {  // d[dn ..] = 0
                mul_fixed<3, 3>(c, q + 2, d);
                c[6] = c[7] = 0;
            } else {
                mul_fixed<5, 3>(c, d, q + 2);
            }
            mp_limb_t e[5] = {0, 0, 0, 0, 0};
            for (mp_size_t i = 3; i < 3 + dn; ++i) e[i - 3] = c[i];
            shl_limbs(e, e, 5, 3);
            if (low)
                add_fixed<5>(r, r, e);
            else
                sub_fixed<5>(r, r, e);
        }
    }
    return h;
}

// |v| = S sqrt(A / B) for S = sum num, A = root_num and B = den^2 root_den, each part
// and product in five limbs (load_five, mul_five) and the root by newton_quotient_root;
// in units of 2^-320 relative: S low by less than 2 + 2 + 20.004, B by less than 2 *
// 2 + 20.004 + 2 + 20.004 = 46.008 and A by less than 2; X also by less than 20.004 +
// 4, which raises X^(-1/2) by less than 12.002.  So 4 r 2^(eA - h) is within 1 +
// 72.01 below and 23.004 + 12.002 + 112.01 above sqrt(A / B), and the final product,
// low by less than 20.004 more: T is below |v| by less than 117.02 and above it by
// less than 147.02 (second-order terms far below 0.01), that is by less than 148
// units of T's 320 bits (top bit set).  False for a zero part.
bool newton_value(const ondrel_exact *e, Five *t) {
    for (const fmpz *v : {&e->num, &e->den, &e->root_num, &e->root_den})
        if (*v == 0) return false;
    Five f, g, sum_num, den2, big_b;
    load_five(&e->sum, &f);
    load_five(&e->num, &g);
    mul_five(&sum_num, f, g);
    load_five(&e->den, &f);
    mul_five(&den2, f, f);
    load_five(&e->root_den, &g);
    mul_five(&big_b, den2, g);
    load_five(&e->root_num, &f);
    Five root;
    const long h = newton_quotient_root(f, big_b, root.m);
    // r in (1/8, 1/2) of 2^320: its top bit set by a shift of 1 to 3, exactly.
    const unsigned c = static_cast<unsigned>(__builtin_clzll(root.m[4]));
    if (c) shl_limbs(root.m, root.m, 5, c);
    root.e = f.e + 2 - h - static_cast<long>(c);
    root.word = false;
    mul_five(t, sum_num, root);
    return true;
}

}  // namespace

// rop = T 2^e (newton_value) rounded to its p bits, 228 <= p <= 291: from 2^319 of T's
// units up, the boundaries of every mode lie at the multiples of H = 2^(319 - p) (the
// representable numbers and the midpoints), and |v| is within 148 units of T (so below
// 2^319, where they are denser, only when T is within 148 of 2^319).  When T mod H lies
// in [512, H - 512), |v| and T lie strictly between the same two boundaries, so T's top
// p bits and the bit below them round |v| (never exact, never a tie); otherwise false.
// The significand is written straight into rop's (MPFR's interface for significands
// held by the caller, which is rop's own here), then brought into the current exponent
// range by mpfr_check_range, as MPFR's own functions finish.
bool newton_mpfr_cr(mpfr_ptr rop, const ondrel_exact *e, mpfr_rnd_t rnd, int *ternary) {
    Five t;
    if (!newton_value(e, &t)) return false;
    const long p = static_cast<long>(mpfr_get_prec(rop));
    const unsigned half = static_cast<unsigned>(319 - p);  // 28 .. 91
    const Wide low = (static_cast<Wide>(t.m[1]) << 64) | t.m[0];
    const Wide within = low & ((Wide{1} << half) - 1);
    if (within - 512 >= (Wide{1} << half) - 1024) return false;  // also within < 512
    const long exp = t.e + 320;  // |v| = 0.T 2^exp
    if (exp > (1L << 30) || exp < -(1L << 30)) return false;
    const bool above_half = (low >> half) & 1;
    const bool negative = fast_negative(e);
    bool up;
    switch (rnd) {
    case MPFR_RNDZ: up = false; break;
    case MPFR_RNDA: up = true; break;
    case MPFR_RNDU: up = !negative; break;
    case MPFR_RNDD: up = negative; break;
    default: up = above_half; break;  // RNDN, and RNDF as RNDN
    }
    const mp_size_t nl = (p + 63) / 64;  // 4 or 5
    const mp_size_t from = 5 - nl;
    const unsigned spare = static_cast<unsigned>(64 * nl - p);
    mp_limb_t *d = static_cast<mp_limb_t *>(mpfr_custom_get_significand(rop));
    for (mp_size_t i = 0; i < nl; ++i) d[i] = t.m[from + i];
    d[0] &= ~((mp_limb_t{1} << spare) - 1);
    long ex = exp;
    if (up) {
        mp_limb_t carry = mp_limb_t{1} << spare;
        for (mp_size_t i = 0; i < nl && carry; ++i) {
            d[i] += carry;
            carry = d[i] < carry;
        }
        if (carry) {
            d[nl - 1] = mp_limb_t{1} << 63;
            ++ex;
        }
    }
    mpfr_custom_init_set(rop, negative ? -MPFR_REGULAR_KIND : MPFR_REGULAR_KIND, ex, p, d);
    *ternary = mpfr_check_range(rop, up != negative ? 1 : -1, rnd);
    return true;
}

}  // namespace ondrel
