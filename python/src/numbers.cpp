// Exact records turned into closed forms, into MPFR values rounded once, and into
// correctly rounded decimal digits.  A value is sign * sqrt(P / Q) for big integers P, Q
// (over sqrt(pi) for the Gaunt families), so intervals of directed roundings decide almost
// every rounding, and a rational value, which alone may sit on a rounding boundary, is
// settled exactly.
#include "numbers.hpp"

#include <flint/fmpz_factor.h>

#include <cmath>
#include <cstdio>

namespace ondrel_py {

Closed::Closed() {
    fmpz_init(a);
    fmpz_init(b);
    fmpz_init(c);
}

Closed::~Closed() {
    fmpz_clear(a);
    fmpz_clear(b);
    fmpz_clear(c);
}

namespace {

// An exact record of f(args), released however it was filled.
struct Record {
    ondrel_exact e;
    Record(const Family &f, const int *args) {
        ondrel_exact_init(&e);
        f.exact(args, &e);
    }
    ~Record() {
        ondrel_exact_reset(&e);
        ondrel_exact_free(&e);
    }
    bool zero() const { return e.is_zero || fmpz_is_zero(&e.sum); }
    int sign() const { return e.phase * e.sum_sign < 0 ? -1 : 1; }
};

struct Fmpz {
    fmpz_t v;
    Fmpz() { fmpz_init(v); }
    ~Fmpz() { fmpz_clear(v); }
    operator fmpz *() { return v; }
};

struct Mpz {
    mpz_t v;
    explicit Mpz(const fmpz *x) {
        mpz_init(v);
        fmpz_get_mpz(v, x);
    }
    ~Mpz() { mpz_clear(v); }
};

// |value| = sqrt(P / Q) with P = (sum num)^2 root_num, Q = den^2 root_den.
void square_parts(const ondrel_exact &e, fmpz *P, fmpz *Q) {
    fmpz_mul(P, &e.sum, &e.num);
    fmpz_mul(P, P, P);
    fmpz_mul(P, P, &e.root_num);
    fmpz_mul(Q, &e.den, &e.den);
    fmpz_mul(Q, Q, &e.root_den);
}

// lo <= |value| <= hi, both at their own precision, by directed roundings of positive
// quantities (each step moves its result away from the value in the same direction).
void bracket(const Record &r, bool over_sqrt_pi, mpfr_ptr lo, mpfr_ptr hi) {
    Fmpz P, Q;
    square_parts(r.e, P, Q);
    const Mpz p(P), q(Q);
    const mpfr_prec_t prec = mpfr_get_prec(lo);
    mpfr_t den;
    mpfr_init2(den, prec);
    for (int side = 0; side < 2; ++side) {
        const mpfr_rnd_t toward = side == 0 ? MPFR_RNDD : MPFR_RNDU;
        const mpfr_rnd_t away = side == 0 ? MPFR_RNDU : MPFR_RNDD;
        const mpfr_ptr x = side == 0 ? lo : hi;
        mpfr_set_z(x, p.v, toward);
        mpfr_set_z(den, q.v, away);
        mpfr_div(x, x, den, toward);
        if (over_sqrt_pi) {
            mpfr_const_pi(den, away);
            mpfr_div(x, x, den, toward);
        }
        mpfr_sqrt(x, x, toward);
    }
    mpfr_clear(den);
}

// When the value is rational (root_num * root_den a square) and has no sqrt(pi): its
// magnitude a / b in lowest terms.
bool rational_value(const Record &r, bool over_sqrt_pi, fmpz *a, fmpz *b) {
    if (over_sqrt_pi) return false;
    Fmpz rs, s;
    fmpz_mul(rs, &r.e.root_num, &r.e.root_den);
    if (!fmpz_is_square(rs)) return false;
    fmpz_sqrt(s, rs);
    fmpz_mul(a, &r.e.sum, &r.e.num);
    fmpz_mul(a, a, s);
    fmpz_mul(b, &r.e.den, &r.e.root_den);
    fmpz_gcd(s, a, b);
    fmpz_divexact(a, a, s);
    fmpz_divexact(b, b, s);
    return true;
}

// The sign of a zero value: the family's own double result tells (Racah W carries its
// phase onto zeros).
int zero_sign(const Family &f, const int *args) {
    return std::signbit(f.rounded_d(args)) ? -1 : 1;
}

// Splits r = f^2 * c with c square-free, multiplying f into `square` and c into `free`.
// The library's roots are products of tabulated primes, so trial division over the table
// ends the work; anything left over is factored in full.
void split_square_free(fmpz *r, fmpz *square, fmpz *free) {
    Fmpz p;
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
}

// 0.d1 d2 ... dn x 10^exp10 written as printf's %#.ng would, without a trailing point.
std::string format_digits(bool negative, const std::string &digits, long exp10) {
    const long n = static_cast<long>(digits.size());
    const long e = exp10 - 1;  // exponent of the leading digit
    std::string s = negative ? "-" : "";
    if (e < -5 || e >= n) {
        s += digits[0];
        if (n > 1) {
            s += '.';
            s.append(digits, 1, std::string::npos);
        }
        char buf[32];
        snprintf(buf, sizeof buf, "e%c%02ld", e < 0 ? '-' : '+', e < 0 ? -e : e);
        s += buf;
    } else if (e >= 0) {
        s.append(digits, 0, static_cast<size_t>(e + 1));
        if (e + 1 < n) {
            s += '.';
            s.append(digits, static_cast<size_t>(e + 1), std::string::npos);
        }
    } else {
        s += "0.";
        s.append(static_cast<size_t>(-e - 1), '0');
        s += digits;
    }
    return s;
}

// The n leading digits of x > 0 rounded to nearest, and its decimal exponent.
bool digits_of(mpfr_srcptr x, long n, std::string &digits, long &exp10) {
    mpfr_exp_t e = 0;
    char *s = mpfr_get_str(nullptr, &e, 10, static_cast<size_t>(n), x, MPFR_RNDN);
    if (s == nullptr) return false;
    digits = s;
    exp10 = static_cast<long>(e);
    mpfr_free_str(s);
    return static_cast<long>(digits.size()) == n;
}

std::string fmpz_text(const fmpz *x) {
    char *s = fmpz_get_str(nullptr, 10, x);
    std::string text(s);
    flint_free(s);
    return text;
}

// n digits of a / b > 0 rounded to nearest, ties to even, in exact integer arithmetic.
std::string exact_digits(bool negative, const fmpz *a, const fmpz *b, long n) {
    Fmpz X, R, lo, hi, ten, t;
    fmpz_set_ui(ten, 10);
    fmpz_pow_ui(lo, ten, static_cast<ulong>(n - 1));
    fmpz_pow_ui(hi, ten, static_cast<ulong>(n));
    // y = a / b * 10^k with 10^(n-1) <= floor(y) < 10^n; k = n - e.
    const double est =
        (static_cast<double>(fmpz_bits(a)) - static_cast<double>(fmpz_bits(b))) * std::log10(2.0);
    long e = static_cast<long>(std::floor(est)) + 1;
    auto scaled = [&](long k) {
        fmpz_pow_ui(t, ten, static_cast<ulong>(k < 0 ? -k : k));
        if (k >= 0) {
            fmpz_mul(X, a, t);
            fmpz_fdiv_qr(X, R, X, b);
        } else {
            fmpz_mul(t, t, b);
            fmpz_fdiv_qr(X, R, a, t);
        }
        return k >= 0 ? static_cast<const fmpz *>(b) : static_cast<const fmpz *>(t);
    };
    const fmpz *divisor = nullptr;
    for (;;) {
        divisor = scaled(n - e);
        if (fmpz_cmp(X, hi) >= 0)
            ++e;
        else if (fmpz_cmp(X, lo) < 0)
            --e;
        else
            break;
    }
    // Round: compare twice the remainder with the divisor; ties go to the even digit.
    fmpz_mul_2exp(R, R, 1);
    const int c = fmpz_cmp(R, divisor);
    if (c > 0 || (c == 0 && fmpz_is_odd(X))) fmpz_add_ui(X, X, 1);
    if (fmpz_equal(X, hi)) {
        fmpz_set(X, lo);
        ++e;
    }
    return format_digits(negative, fmpz_text(X), e);
}

}  // namespace

void closed_form(const Family &f, const int *args, Closed &out) {
    out.over_sqrt_pi = f.over_sqrt_pi;
    const Record r(f, args);
    if (r.zero()) {
        out.sign = 0;
        fmpz_zero(out.a);
        fmpz_one(out.b);
        fmpz_one(out.c);
        return;
    }
    // sum * num / den * sqrt(rn / rd) = (sum * num) * sqrt(rn * rd) / (den * rd).
    out.sign = r.sign();
    Fmpz rr, g;
    fmpz_mul(out.a, &r.e.sum, &r.e.num);
    fmpz_abs(out.a, out.a);
    fmpz_mul(out.b, &r.e.den, &r.e.root_den);
    fmpz_mul(rr, &r.e.root_num, &r.e.root_den);
    fmpz_one(out.c);
    split_square_free(rr, out.a, out.c);
    fmpz_gcd(g, out.a, out.b);
    fmpz_divexact(out.a, out.a, g);
    fmpz_divexact(out.b, out.b, g);
}

void rounded_mpfr(const Family &f, const int *args, mpfr_ptr rop) {
    f.rounded_mpfr(rop, args, MPFR_RNDN);
}

namespace {

// lo <= |value| <= hi from the library's value rounded down and up; 0 for a zero value,
// negative for a negative one.
int bracket_rounded(const Family &f, const int *args, mpfr_ptr lo, mpfr_ptr hi) {
    f.rounded_mpfr(lo, args, MPFR_RNDD);
    f.rounded_mpfr(hi, args, MPFR_RNDU);
    const int sign = mpfr_sgn(hi);
    if (sign < 0) {
        mpfr_swap(lo, hi);
        mpfr_neg(lo, lo, MPFR_RNDN);
        mpfr_neg(hi, hi, MPFR_RNDN);
    }
    return sign;
}

}  // namespace

std::string decimal_digits(const Family &f, const int *args, long n) {
    mpfr_prec_t p =
        static_cast<mpfr_prec_t>(std::ceil(static_cast<double>(n) * 3.3219280948873623)) + 32;
    {
        // The value rounded down and up usually settles the digits at once.
        mpfr_t lo, hi;
        mpfr_inits2(p, lo, hi, static_cast<mpfr_ptr>(nullptr));
        const int sign = bracket_rounded(f, args, lo, hi);
        std::string dl, dh;
        long el = 0, eh = 0;
        const bool ok = sign != 0 && digits_of(lo, n, dl, el) && digits_of(hi, n, dh, eh) &&
                        dl == dh && el == eh;
        mpfr_clears(lo, hi, static_cast<mpfr_ptr>(nullptr));
        if (ok) return format_digits(sign < 0, dl, el);
        if (sign == 0) return zero_sign(f, args) < 0 ? "-0" : "0";
    }
    const Record r(f, args);
    if (r.zero()) return zero_sign(f, args) < 0 ? "-0" : "0";
    const bool negative = r.sign() < 0;
    for (int attempt = 0;; ++attempt) {
        mpfr_t lo, hi;
        mpfr_inits2(p, lo, hi, static_cast<mpfr_ptr>(nullptr));
        bracket(r, f.over_sqrt_pi, lo, hi);
        std::string dl, dh;
        long el = 0, eh = 0;
        const bool ok = digits_of(lo, n, dl, el) && digits_of(hi, n, dh, eh) && dl == dh &&
                        el == eh;
        mpfr_clears(lo, hi, static_cast<mpfr_ptr>(nullptr));
        if (ok) return format_digits(negative, dl, el);
        // A rational value may lie exactly on a decimal rounding boundary (a tie), which
        // no precision settles; its exact digits do.  Otherwise more bits settle it.
        Fmpz a, b;
        if (attempt == 0 && rational_value(r, f.over_sqrt_pi, a, b))
            return exact_digits(negative, a, b, n);
        p += mpfr_prec_t{64} << attempt;
    }
}

}  // namespace ondrel_py
