// Exact values as text: the closed form sign * a/b * sqrt(c) in lowest terms (with c
// square-free, over sqrt(pi) for the Gaunt families) and its decimal digits, correctly
// rounded to nearest with ties to even.  The strings are built in the library's own
// allocations (xmalloc's failure line, never an exception) and handed to the caller,
// who frees them with free().
#include <ondrel.h>

#include <flint/fmpz_factor.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A growing NUL-terminated string in xrealloc'd memory.
struct Text {
    char *s = nullptr;
    size_t len = 0, cap = 0;

    void reserve(size_t more) {
        if (len + more + 1 <= cap) return;
        cap = std::max(2 * cap, len + more + 1);
        s = static_cast<char *>(xrealloc(s, cap));
    }
    void put(const char *p, size_t n) {
        reserve(n);
        std::memcpy(s + len, p, n);
        len += n;
        s[len] = '\0';
    }
    void put(const char *p) { put(p, std::strlen(p)); }
    void put(char c) { put(&c, 1); }
    void repeat(char c, size_t n) {
        reserve(n);
        std::memset(s + len, c, n);
        len += n;
        s[len] = '\0';
    }
    void put(const fmpz_t x) {
        char *d = fmpz_get_str(nullptr, 10, x);
        put(d);
        flint_free(d);
    }
    char *take() {
        if (s == nullptr) put("", 0);
        char *out = s;
        s = nullptr;
        return out;
    }
    ~Text() { std::free(s); }
};

// Splits r = f^2 * c with c square-free, multiplying f into `square` and c into `free`.
// The library's roots are products of tabulated primes, so trial division over the table
// ends the work; anything left over is factored in full.
void split_square_free(fmpz_t r, fmpz_t square, fmpz_t free) {
    fmpz_t p;
    fmpz_init(p);
    for (int i = 0; i < g_nprimes && !fmpz_is_one(r); ++i) {
        const ulong prime = static_cast<ulong>(g_primes[i]);
        if (fmpz_fdiv_ui(r, prime) != 0) continue;
        fmpz_set_ui(p, prime);
        const slong k = fmpz_remove(r, r, p);
        if (k >= 2) {
            fmpz_pow_ui(p, p, static_cast<ulong>(k / 2));
            fmpz_mul(square, square, p);
        }
        if (k % 2) fmpz_mul_ui(free, free, prime);
    }
    if (!fmpz_is_one(r)) {
        fmpz_factor_t fac;
        fmpz_factor_init(fac);
        fmpz_factor(fac, r);
        for (slong i = 0; i < fac->num; ++i) {
            if (fac->exp[i] >= 2) {
                fmpz_pow_ui(p, fac->p + i, fac->exp[i] / 2);
                fmpz_mul(square, square, p);
            }
            if (fac->exp[i] % 2) fmpz_mul(free, free, fac->p + i);
        }
        fmpz_factor_clear(fac);
    }
    fmpz_clear(p);
}

// 0.d1 d2 ... dn x 10^exp10 written as printf's %#.ng would, without a trailing point:
// fixed notation for a leading digit's exponent from -5 to n - 1, else scientific.
void format_digits(Text &t, bool negative, const char *digits, long exp10) {
    const long n = static_cast<long>(std::strlen(digits));
    const long e = exp10 - 1;  // exponent of the leading digit
    if (negative) t.put('-');
    if (e < -5 || e >= n) {
        t.put(digits[0]);
        if (n > 1) {
            t.put('.');
            t.put(digits + 1, static_cast<size_t>(n - 1));
        }
        char buf[32];
        std::snprintf(buf, sizeof buf, "e%c%02ld", e < 0 ? '-' : '+', e < 0 ? -e : e);
        t.put(buf);
    } else if (e >= 0) {
        t.put(digits, static_cast<size_t>(e + 1));
        if (e + 1 < n) {
            t.put('.');
            t.put(digits + e + 1, static_cast<size_t>(n - e - 1));
        }
    } else {
        t.put("0.");
        t.repeat('0', static_cast<size_t>(-e - 1));
        t.put(digits);
    }
}

// The n leading digits of x rounded to nearest (into *digits, mpfr_free_str'd by the
// caller), and its decimal exponent (x = 0.ddd x 10^e); false if MPFR gave fewer.
bool digits_of(mpfr_srcptr x, long n, char **digits, long &exp10) {
    mpfr_exp_t e = 0;
    char *s = mpfr_get_str(nullptr, &e, 10, static_cast<size_t>(n), x, MPFR_RNDN);
    if (s == nullptr) return false;
    *digits = s;
    exp10 = static_cast<long>(e);
    const char *d = s[0] == '-' ? s + 1 : s;
    return static_cast<long>(std::strlen(d)) == n;
}

// n significant digits of |x| * sign when its relative error bound 2^(err_bits - prec(x))
// proves every one of them; false when the bound straddles a rounding boundary.  x is
// nonzero.
bool decide_digits(Text &t, mpfr_srcptr x, long n, int err_bits) {
    const mpfr_prec_t p = mpfr_get_prec(x);
    mpfr_t ax, d, lo, hi;
    mpfr_inits2(p + 16, ax, d, lo, hi, static_cast<mpfr_ptr>(nullptr));
    mpfr_abs(ax, x, MPFR_RNDN);                                        // exact: more bits than x
    mpfr_mul_2si(d, ax, err_bits - static_cast<long>(p), MPFR_RNDN);  // exact
    mpfr_sub(lo, ax, d, MPFR_RNDD);
    mpfr_add(hi, ax, d, MPFR_RNDU);
    char *dl = nullptr, *dh = nullptr;
    long el = 0, eh = 0;
    bool ok = mpfr_sgn(lo) > 0 && digits_of(lo, n, &dl, el) && digits_of(hi, n, &dh, eh) &&
              std::strcmp(dl, dh) == 0 && el == eh;
    if (ok) format_digits(t, mpfr_sgn(x) < 0, dl, el);
    if (dl) mpfr_free_str(dl);
    if (dh) mpfr_free_str(dh);
    mpfr_clears(ax, d, lo, hi, static_cast<mpfr_ptr>(nullptr));
    return ok;
}

// n significant digits of sign * a * sqrt(c) / b, exactly rounded (ties to even).
void exact_digits(Text &t, const ondrel_exact_closed *v, long n) {
    // y = |v| * 10^k = a * sqrt(c) * 10^k / b; twice_floor = floor(2y) = isqrt(P / Q) with
    // P = 4 a^2 c 10^(2k), Q = b^2 (powers of ten moved to Q for negative k).
    fmpz_t P, Q, X, rem, s, ten, lo, hi;
    for (fmpz *z : {P, Q, X, rem, s, ten, lo, hi}) fmpz_init(z);
    fmpz_set_ui(ten, 10);
    bool half_exact = false;
    auto twice_floor = [&](long k) {
        fmpz_mul(P, &v->a, &v->a);
        fmpz_mul(P, P, &v->c);
        fmpz_mul_ui(P, P, 4);
        fmpz_mul(Q, &v->b, &v->b);
        fmpz_pow_ui(X, ten, static_cast<ulong>(2 * (k < 0 ? -k : k)));
        fmpz_mul(k >= 0 ? P : Q, k >= 0 ? P : Q, X);
        fmpz_fdiv_qr(X, rem, P, Q);
        fmpz_sqrt(s, X);
        fmpz_mul(P, s, s);
        half_exact = fmpz_is_zero(rem) && fmpz_equal(P, X) && fmpz_is_odd(s);
    };
    fmpz_pow_ui(lo, ten, static_cast<ulong>(n - 1));
    fmpz_pow_ui(hi, ten, static_cast<ulong>(n));
    // First guess of the decimal exponent from a double estimate, then corrected exactly.
    auto log10_of = [](const fmpz *x) {
        slong e2 = 0;
        const double m = fmpz_get_d_2exp(&e2, x);
        return std::log10(m) + static_cast<double>(e2) * std::log10(2.0);
    };
    const double est = log10_of(&v->a) + 0.5 * log10_of(&v->c) - log10_of(&v->b);
    long e = std::isfinite(est) ? static_cast<long>(std::floor(est)) + 1 : 1;
    for (;;) {
        twice_floor(n - e);
        fmpz_fdiv_q_2exp(X, s, 1);  // floor(y)
        if (fmpz_cmp(X, hi) >= 0)
            ++e;
        else if (fmpz_cmp(X, lo) < 0)
            --e;
        else
            break;
    }
    // Round y to an integer, ties to even: s = floor(2y) is odd when y's fraction is >= 1/2.
    fmpz_fdiv_q_2exp(X, s, 1);
    if (fmpz_is_odd(s) && (!half_exact || fmpz_is_odd(X))) fmpz_add_ui(X, X, 1);
    if (fmpz_equal(X, hi)) {
        fmpz_set(X, lo);
        ++e;
    }
    char *digits = fmpz_get_str(nullptr, 10, X);
    format_digits(t, v->sign < 0, digits, e);
    flint_free(digits);
    for (fmpz *z : {P, Q, X, rem, s, ten, lo, hi}) fmpz_clear(z);
}

// Relative error bound of the MPFR values below, as a power of two times 2^-prec: the
// record's fixed conversion rounds at most ten times (five integers set, two products,
// two quotients, one square root), the quotient by sqrt(pi) three times more (pi, its
// root, the quotient), each by at most 2^-prec; 2^6 leaves a margin of four.
constexpr int kErrorBits = 6;

mpfr_prec_t bits_for_digits(long n) {
    return static_cast<mpfr_prec_t>(std::ceil(static_cast<double>(n) * 3.3219280948873623)) + 32;
}

bool record_is_zero(const ondrel_exact *e) { return e->is_zero || fmpz_is_zero(&e->sum); }

}  // namespace

extern "C" {

void ondrel_exact_closed_init(ondrel_exact_closed *v) {
    v->sign = 0;
    v->over_sqrt_pi = 0;
    fmpz_init_set_ui(&v->a, 0);
    fmpz_init_set_ui(&v->b, 1);
    fmpz_init_set_ui(&v->c, 1);
}

void ondrel_exact_closed_clear(ondrel_exact_closed *v) {
    fmpz_clear(&v->a);
    fmpz_clear(&v->b);
    fmpz_clear(&v->c);
}

void ondrel_exact_reduce(const ondrel_exact *e, int over_sqrt_pi, ondrel_exact_closed *out) {
    out->over_sqrt_pi = over_sqrt_pi ? 1 : 0;
    if (record_is_zero(e)) {
        out->sign = 0;
        fmpz_zero(&out->a);
        fmpz_one(&out->b);
        fmpz_one(&out->c);
        return;
    }
    // sum * num / den * sqrt(rn / rd) = (sum * num) * sqrt(rn * rd) / (den * rd).
    out->sign = e->phase * e->sum_sign < 0 ? -1 : 1;
    fmpz_t r, g;
    fmpz_init(r);
    fmpz_init(g);
    fmpz_mul(&out->a, &e->sum, &e->num);
    fmpz_abs(&out->a, &out->a);
    fmpz_mul(&out->b, &e->den, &e->root_den);
    fmpz_mul(r, &e->root_num, &e->root_den);
    fmpz_one(&out->c);
    split_square_free(r, &out->a, &out->c);
    fmpz_gcd(g, &out->a, &out->b);
    fmpz_divexact(&out->a, &out->a, g);
    fmpz_divexact(&out->b, &out->b, g);
    fmpz_clear(r);
    fmpz_clear(g);
}

char *ondrel_exact_closed_text(const ondrel_exact_closed *v) {
    Text t;
    if (v->sign == 0) {
        t.put('0');
        return t.take();
    }
    if (v->sign < 0) t.put('-');
    if (fmpz_is_one(&v->c)) {
        t.put(&v->a);
    } else {
        if (!fmpz_is_one(&v->a)) {
            t.put(&v->a);
            t.put('*');
        }
        t.put("sqrt(");
        t.put(&v->c);
        t.put(')');
    }
    if (v->over_sqrt_pi) {
        if (fmpz_is_one(&v->b)) {
            t.put("/sqrt(pi)");
        } else {
            t.put("/(");
            t.put(&v->b);
            t.put("*sqrt(pi))");
        }
    } else if (!fmpz_is_one(&v->b)) {
        t.put('/');
        t.put(&v->b);
    }
    return t.take();
}

char *ondrel_exact_text(const ondrel_exact *e, int over_sqrt_pi) {
    ondrel_exact_closed v;
    ondrel_exact_closed_init(&v);
    ondrel_exact_reduce(e, over_sqrt_pi, &v);
    char *s = ondrel_exact_closed_text(&v);
    ondrel_exact_closed_clear(&v);
    return s;
}

char *ondrel_exact_digits(const ondrel_exact *e, int over_sqrt_pi, long n) {
    if (n < 1) return nullptr;
    Text t;
    if (record_is_zero(e)) {
        t.put('0');
        return t.take();
    }
    // The value at a precision that usually proves n digits; undecided means it lies within
    // the error bound of a rounding boundary.  A rational value may lie on one exactly (a
    // tie), which no precision settles: its integers do.  A value over sqrt(pi) is
    // irrational, so more bits settle it.
    mpfr_prec_t p = bits_for_digits(n);
    for (int attempt = 0; attempt < 16; ++attempt) {
        mpfr_t x;
        mpfr_init2(x, p);
        if (over_sqrt_pi) {
            mpfr_t root;
            mpfr_init2(root, p);
            ondrel_exact_to_mpfr(x, e, MPFR_RNDN);
            mpfr_const_pi(root, MPFR_RNDN);
            mpfr_sqrt(root, root, MPFR_RNDN);
            mpfr_div(x, x, root, MPFR_RNDN);
            mpfr_clear(root);
        } else {
            ondrel_exact_to_mpfr(x, e, MPFR_RNDN);
        }
        const bool decided = decide_digits(t, x, n, kErrorBits);
        mpfr_clear(x);
        if (decided) return t.take();
        if (!over_sqrt_pi) break;
        p += mpfr_prec_t{64} << attempt;
    }
    if (over_sqrt_pi) return nullptr;  // not settled by 2^20 more bits: never seen
    ondrel_exact_closed v;
    ondrel_exact_closed_init(&v);
    ondrel_exact_reduce(e, 0, &v);
    exact_digits(t, &v, n);
    ondrel_exact_closed_clear(&v);
    return t.take();
}

}  // extern "C"
