// The MPFR conversion's path for records whose parts are longer than a word, at 228
// to 291 bits: |v| = sum num sqrt(root_num / (den^2 root_den)) from parts in five
// normalized limbs and Newton steps on the reciprocal square root of root_num den^2
// root_den, with no division and no integer root;
// the result carries a proven error bound and decides the rounding unless |v| lies
// too close to a boundary.
#include "exact_cr_limbs.hpp"

#include <cmath>

#include <flint/fmpz.h>

namespace ondrel {
namespace {

// Small fixed-size limb arithmetic, inline: the same exact results as GMP's mpn
// calls it stands for, without their call and size dispatch (the sizes here are at
// most five limbs, where that overhead is most of their cost).
using Wide = unsigned __int128;

// A column of a product: the sum of its partial products a_i b_j (i + j fixed) and
// what the columns below carry into it, in three limbs.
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

// p[4 .. 10) = those limbs of a b (a, b of five limbs), exactly but for the low 63
// bits of p[4] (p[0 .. 4) not the product's either): the products with i + j >= 3
// make H, those left out sum to L < (1 + 2 * 2^64 + 3 * 2^128) 2^128 < 2^258, so
// adding L to H carries at most 4 into limb 4 of H.  When limb 4's low 63 bits are at
// most 2^63 - 6, that carry changes neither its top bit nor any limb above; otherwise
// (about one time in 2^61) the whole product.
ONDREL_ALWAYS_INLINE void mul_five_top(mp_limb_t *p, const mp_limb_t *a, const mp_limb_t *b) {
    constexpr mp_limb_t kLow = ~mp_limb_t{0} >> 1;
    mul_fixed<5, 5, 3>(p, a, b);
    if ((p[4] & kLow) > kLow - 5) mul_fixed<5, 5>(p, a, b);
}

// p[0 .. 2 N) = a^2 exactly (p not overlapping a).  Up to three limbs as a product;
// beyond, each column's products a_i a_j, i < j, once and doubled (their sum is
// below the column's share of a^2 / 2, so doubled it still fits three limbs), then
// the square on the diagonal.
template <int N> ONDREL_ALWAYS_INLINE void sqr_fixed(mp_limb_t *p, const mp_limb_t *a) {
    if (N <= 3) {
        mul_fixed<N, N>(p, a, a);
        return;
    }
    Column c;
#pragma GCC unroll 16
    for (int k = 0; k < 2 * N - 1; ++k) {
        Column d;
#pragma GCC unroll 16
        for (int i = 0; 2 * i < k; ++i)
            if (k - i < N) d.add(a[i], a[k - i]);
        const Wide dd = (static_cast<Wide>(d.mid) << 64) | d.lo;
#pragma GCC unroll 2
        for (int twice = 0; twice < 2; ++twice) {
            const Wide t = ((static_cast<Wide>(c.mid) << 64) | c.lo) + dd;
            c.hi += d.hi + (t < dd);
            c.lo = static_cast<mp_limb_t>(t);
            c.mid = static_cast<mp_limb_t>(t >> 64);
        }
        if (k % 2 == 0) c.add(a[k / 2], a[k / 2]);
        p[k] = c.next();
    }
    p[2 * N - 1] = c.lo;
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

// Parts of at most five limbs: the value d 2^e, d of n limbs with its top bit set;
// when n = 5 it may be low by less than 2^-319 relative (limbs left out).
struct Five {
    mp_limb_t d[10];
    mp_size_t n;
    long e;
};

// The magnitude of a nonzero x.
void load_five(const fmpz *x, Five *f) {
    const fmpz v = *x;
    if (!COEFF_IS_MPZ(v)) {
        const mp_limb_t m = static_cast<mp_limb_t>(v < 0 ? -v : v);
        const unsigned c = static_cast<unsigned>(__builtin_clzll(m));
        f->d[0] = m << c;
        f->n = 1;
        f->e = -static_cast<long>(c);
        return;
    }
    const __mpz_struct *z = COEFF_TO_PTR(v);
    const mp_size_t n = z->_mp_size < 0 ? -z->_mp_size : z->_mp_size;
    const mp_limb_t *d = z->_mp_d;
    const unsigned c = static_cast<unsigned>(__builtin_clzll(d[n - 1]));
    if (n <= 5) {
        if (c)
            shl_limbs(f->d, d, n, c);
        else
            for (mp_size_t i = 0; i < n; ++i) f->d[i] = d[i];
        f->n = n;
        f->e = -static_cast<long>(c);
        return;
    }
    const mp_limb_t *t = d + n - 6;  // the top six limbs
    for (int i = 0; i < 5; ++i) f->d[i] = c ? (t[i + 1] << c) | (t[i] >> (64 - c)) : t[i + 1];
    f->n = 5;
    f->e = 64 * (n - 5) - static_cast<long>(c);
}

// r = g h (g = h squares), kept to five limbs.
void mul_five(Five *r, const Five &g, const Five &h) {
    mp_limb_t *p = r->d;
    mp_size_t n = g.n + h.n;
    if (n == 2) {
        const unsigned __int128 q = static_cast<unsigned __int128>(g.d[0]) * h.d[0];
        p[0] = static_cast<mp_limb_t>(q);
        p[1] = static_cast<mp_limb_t>(q >> 64);
    } else if (&g == &h) {
        switch (g.n) {
        case 2: sqr_fixed<2>(p, g.d); break;
        case 3: sqr_fixed<3>(p, g.d); break;
        case 4: sqr_fixed<4>(p, g.d); break;
        default: sqr_fixed<5>(p, g.d); break;
        }
    } else {
        // The longer factor first, then one unrolled product per pair of sizes.
        const Five &a = g.n >= h.n ? g : h;
        const Five &b = g.n >= h.n ? h : g;
        switch (a.n * 8 + b.n) {
        case 2 * 8 + 1: mul_fixed<2, 1>(p, a.d, b.d); break;
        case 2 * 8 + 2: mul_fixed<2, 2>(p, a.d, b.d); break;
        case 3 * 8 + 1: mul_fixed<3, 1>(p, a.d, b.d); break;
        case 3 * 8 + 2: mul_fixed<3, 2>(p, a.d, b.d); break;
        case 3 * 8 + 3: mul_fixed<3, 3>(p, a.d, b.d); break;
        case 4 * 8 + 1: mul_fixed<4, 1>(p, a.d, b.d); break;
        case 4 * 8 + 2: mul_fixed<4, 2>(p, a.d, b.d); break;
        case 4 * 8 + 3: mul_fixed<4, 3>(p, a.d, b.d); break;
        case 4 * 8 + 4: mul_fixed<4, 4>(p, a.d, b.d); break;
        case 5 * 8 + 1: mul_fixed<5, 1>(p, a.d, b.d); break;
        case 5 * 8 + 2: mul_fixed<5, 2>(p, a.d, b.d); break;
        case 5 * 8 + 3: mul_fixed<5, 3>(p, a.d, b.d); break;
        case 5 * 8 + 4: mul_fixed<5, 4>(p, a.d, b.d); break;
        default: mul_five_top(p, a.d, b.d); break;  // both of five: p[4]'s top bit on
        }
    }
    r->e = g.e + h.e;
    const mp_size_t k = n > 5 ? n - 5 : 0;
    if (p[n - 1] >> 63) {
        if (k)
            for (mp_size_t i = 0; i < 5; ++i) p[i] = p[i + k];
    } else if (k) {  // the top bit one lower: shift the kept limbs, one bit from below
        for (mp_size_t i = 0; i < 5; ++i) p[i] = (p[i + k] << 1) | (p[i + k - 1] >> 63);
        r->e -= 1;
    } else {
        shl_limbs(p, p, n, 1);
        r->e -= 1;
    }
    r->n = n - k;
    r->e += 64 * k;
}

// x = the top of f as a fraction of five limbs; returns e with f's value x 2^e, x the
// integer.
long as_five(const Five &f, mp_limb_t *x) {
    const mp_size_t z = 5 - f.n;
    for (mp_size_t i = 0; i < z; ++i) x[i] = 0;
    for (mp_size_t i = 0; i < f.n; ++i) x[z + i] = f.d[i];
    return f.e - 64 * z;
}

// S = sum num, A = root_num = x 2^ea and B = den^2 root_den = y 2^eb in five-limb
// parts: S is low by less than 3 * 2^-319 relative (two parts and a product), A by
// less than 2^-319, B by less than 5 * 2^-319 (the square doubles what den lacks);
// false if a part is zero.
bool five_limb_parts(const ondrel_exact *e, Five *sum_num, mp_limb_t *x, long *ea,
                     mp_limb_t *y, long *eb) {
    for (const fmpz *v : {&e->num, &e->den, &e->root_num, &e->root_den})
        if (*v == 0) return false;
    Five f, g, h;
    load_five(&e->sum, &f);
    load_five(&e->num, &g);
    mul_five(sum_num, f, g);
    load_five(&e->root_num, &f);
    *ea = as_five(f, x);
    load_five(&e->den, &f);
    mul_five(&h, f, f);
    load_five(&e->root_den, &g);
    mul_five(&f, h, g);
    *eb = as_five(f, y);
    return true;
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

// sqrt(A / B) for the five-limb parts, without a division or an integer root
// (at 228 to 291 bits): A = x 2^(ea + 320) and B = y 2^(eb + 320) with x, y in [1/2,
// 1) of five limbs, X = x y (x y / 2 when ea - eb is odd) in [1/8, 1), and the root x
// X^(-1/2) 2^h.  w -> X^(-1/2) / 4 by w' = w + w (1 - 16 X w^2) / 2 = w +- 8 w |1/16
// - X w^2|: with w = X^(-1/2) (1 + e) / 4 the exact step leaves 1.5 e^2 + 0.5 |e|^3
// relative.  In fractions of n limbs (unit u) the truncated X and products put X w^2
// within 2.5 u (w^2 < 1/2) and the step within 0.71 * 20 u + 8 u, below 89 u
// relative (w > 1/4).  The seed is a double's 1 / sqrt, within 2^-50 in any rounding
// mode; steps at 2 and 3 limbs leave below 2^-100.5 and 2^-185.5.  The last step, at
// 5 limbs, gives x w' straight from q = x w: q +- 8 q |1/16 - X w^2| within u + 0.36
// * 20 u + 8 u, below 2^-313.48 relative as x w > 0.17.  r = the result, with
// x X^(-1/2) = 4 r 2^-320, r in (0.17, 1/2) of 2^320; returns h.
long newton_quotient_root(const mp_limb_t *x, long ea, const mp_limb_t *y, long eb,
                          mp_limb_t *r) {
    mp_limb_t p[10], big_x[5];
    const long k = ea - eb;
    mul_five_top(p, x, y);  // X = p[5 .. 10)
    for (int i = 0; i < 5; ++i) big_x[i] = p[5 + i];
    if (k & 1) shr_limbs(big_x, big_x, 5, 1);
    // The seed from X's top limb, in [1/8, 1): z0 in (1, 2.83] has 53 bits, so that
    // w0 = z0 / 4 is a whole one-limb fraction.
    const double z0 = 1.0 / std::sqrt(static_cast<double>(big_x[4]) * 0x1p-64);
    const mp_limb_t w0 = static_cast<mp_limb_t>(z0 * 0x1p62);
    mp_limb_t u[6], t[10], d[5], c[8], w2[2], w3[3];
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
        mul_five_top(t, big_x, u + 1);  // t[5 .. 10) used
        const bool low = from_sixteenth<5>(d, t + 5);
        mul_fixed<5, 3>(p, x, w3);  // units of 2^-512: q = limbs 3 .. 7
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
    return (k - (k & 1)) / 2;
}

}  // namespace

// |v| = S sqrt(A / B) = S 4 r 2^(h - 320) (five_limb_parts, newton_quotient_root).
// Relative errors: sqrt(A / B) within 2^-313.48 (Newton) + 2^-317 (X) + 3 * 2^-319
// (A, B), S within 3 * 2^-319 and the product cut to five limbs within 2^-319: in
// all below 2^-313.17, so below 114 units of the product's 320 bits (top bit set).
// s = that >> 9 then places |v| in (s - 1/4, s + 5/4) of its units, with 311 bits.
bool newton_rounding(const ondrel_exact *e, long bits, Rounding *out) {
    Five sum_num, root, t;
    mp_limb_t x[5], y[5];
    long ea, eb;
    if (!five_limb_parts(e, &sum_num, x, &ea, y, &eb)) return false;
    const long h = newton_quotient_root(x, ea, y, eb, root.d);
    // r in (0.17, 1/2) of 2^320: its top bit set by a shift of 1 or 2, exactly.
    const unsigned c = static_cast<unsigned>(__builtin_clzll(root.d[4]));
    if (c) shl_limbs(root.d, root.d, 5, c);
    root.n = 5;
    root.e = -static_cast<long>(c);
    mul_five(&t, sum_num, root);
    mp_limb_t s[5];
    shr_limbs(s, t.d, 5, 9);
    return guarded_rounding(s, 5, bits, t.e + 9 + 2 - 320 + h, out);
}

}  // namespace ondrel
