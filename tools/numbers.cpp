// Reading momenta, and writing values: shortest floating-point text, exact closed forms
// and correctly rounded decimal digits.
#include "cli.hpp"

#include <flint/fmpz_factor.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace ondrel_cli {

namespace {

// Accumulates decimal digits into v; false once the value passes `limit`.
bool add_digits(std::string_view digits, int64_t limit, int64_t &v) {
    for (char ch : digits) {
        if (v > (limit - (ch - '0')) / 10) return false;
        v = v * 10 + (ch - '0');
    }
    return true;
}

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char ch : s)
        if (ch < '0' || ch > '9') return false;
    return true;
}

// Values beyond this cannot be a two-j argument, so digits past it need not be kept.
constexpr int64_t kParseLimit = int64_t{1} << 62;

}  // namespace

std::string quoted(std::string_view token) {
    constexpr size_t kShown = 40;
    std::string s = "'";
    for (size_t i = 0; i < token.size() && i < kShown; ++i) {
        const unsigned char c = static_cast<unsigned char>(token[i]);
        switch (c) {
            case '\0': s += "\\0"; break;
            case '\t': s += "\\t"; break;
            case '\n': s += "\\n"; break;
            case '\r': s += "\\r"; break;
            case '\\': s += "\\\\"; break;
            default:
                if (c < 0x20 || c >= 0x7f) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\x%02x", c);
                    s += buf;
                } else {
                    s += static_cast<char>(c);
                }
        }
    }
    s += "'";
    if (token.size() > kShown) s += " (" + std::to_string(token.size()) + " bytes)";
    return s;
}

namespace {

// 2p/q as a two-j value, p and q any strings of digits: false with a message when 2p/q is
// not an integer; `in_range` false when it is beyond any two-j value.
bool twice_fraction(std::string_view p, std::string_view q, std::string_view text,
                    int64_t &twice, bool &in_range, std::string &error) {
    fmpz_t num, den, r;
    fmpz_init(num);
    fmpz_init(den);
    fmpz_init(r);
    const std::string ps(p), qs(q);
    fmpz_set_str(num, ps.c_str(), 10);
    fmpz_set_str(den, qs.c_str(), 10);
    bool ok = true;
    if (fmpz_is_zero(den)) {
        error = "malformed number " + quoted(text) + " (zero denominator)";
        ok = false;
    } else {
        fmpz_mul_2exp(num, num, 1);
        fmpz_fdiv_qr(num, r, num, den);
        if (!fmpz_is_zero(r)) {
            error = quoted(text) + " is not an integer or half-integer";
            ok = false;
        } else {
            in_range = fmpz_cmp_si(num, INT_MAX) <= 0;
            twice = in_range ? fmpz_get_si(num) : 0;
        }
    }
    fmpz_clear(num);
    fmpz_clear(den);
    fmpz_clear(r);
    return ok;
}

// The two-j value of a decimal in exponent form, digits `ip`.`fp` times 10^`exp`, judged by
// its exact value: false with a message when twice it is not an integer; `in_range` false
// when it is beyond any two-j value.
bool twice_scientific(std::string_view ip, std::string_view fp, std::string_view exp,
                      std::string_view text, int64_t &twice, bool &in_range, std::string &error) {
    bool exp_negative = false;
    if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) {
        exp_negative = exp[0] == '-';
        exp.remove_prefix(1);
    }
    if (!all_digits(exp)) {
        error = "malformed number " + quoted(text);
        return false;
    }
    // The significant digits without leading or trailing zeros, worth d * 10^k.
    std::string d = std::string(ip) + std::string(fp);
    d.erase(0, std::min(d.find_first_not_of('0'), d.size()));
    twice = 0;
    in_range = true;
    if (d.empty()) return true;  // zero, whatever its exponent
    // An exponent beyond this gives a value far outside any two-j range either way.
    constexpr int64_t kExpLimit = int64_t{1} << 40;
    int64_t e = 0;
    if (!add_digits(exp, kExpLimit, e)) e = kExpLimit;
    int64_t k = (exp_negative ? -e : e) - static_cast<int64_t>(fp.size());
    const size_t last = d.find_last_not_of('0');
    k += static_cast<int64_t>(d.size() - 1 - last);
    d.resize(last + 1);
    // d has no trailing zero, so 2d / 10^-k is an integer only for k = -1 and d ending in 5.
    if (k < -1 || (k == -1 && d.back() != '5')) {
        error = quoted(text) + " is not an integer or half-integer";
        return false;
    }
    if (static_cast<int64_t>(d.size()) + k > 10) {  // |value| >= 10^10
        in_range = false;
        return true;
    }
    int64_t v = 0;
    add_digits(d, kParseLimit, v);  // at most 11 digits
    for (int64_t i = 0; i < k; ++i) v *= 10;
    twice = k == -1 ? v / 5 : 2 * v;
    return true;
}

}  // namespace

bool parse_two_j(std::string_view text, bool two_j, int &out, std::string &error) {
    std::string_view s = text;
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    int64_t twice = 0;
    bool in_range = true;
    if (two_j) {
        if (!all_digits(s)) {
            error = "malformed number " + quoted(text) + " (--two-j takes integers)";
            return false;
        }
        in_range = add_digits(s, kParseLimit, twice);
    } else if (const size_t slash = s.find('/'); slash != std::string_view::npos) {
        const std::string_view p = s.substr(0, slash), q = s.substr(slash + 1);
        if (!all_digits(p) || !all_digits(q)) {
            error = "malformed number " + quoted(text);
            return false;
        }
        if (!twice_fraction(p, q, text, twice, in_range, error)) return false;
    } else if (const size_t e = s.find_first_of("eE"); e != std::string_view::npos) {
        const std::string_view mantissa = s.substr(0, e);
        const size_t dot = mantissa.find('.');
        const std::string_view ip = mantissa.substr(0, dot);
        const std::string_view fp =
            dot == std::string_view::npos ? std::string_view{} : mantissa.substr(dot + 1);
        if ((ip.empty() && fp.empty()) || (!ip.empty() && !all_digits(ip)) ||
            (!fp.empty() && !all_digits(fp))) {
            error = "malformed number " + quoted(text);
            return false;
        }
        if (!twice_scientific(ip, fp, s.substr(e + 1), text, twice, in_range, error)) return false;
    } else {
        const size_t dot = s.find('.');
        const std::string_view ip = s.substr(0, dot);
        const std::string_view fp = dot == std::string_view::npos ? std::string_view{}
                                                                  : s.substr(dot + 1);
        if ((ip.empty() && fp.empty()) || (!ip.empty() && !all_digits(ip)) ||
            (!fp.empty() && !all_digits(fp))) {
            error = "malformed number " + quoted(text);
            return false;
        }
        int half = 0;
        if (!fp.empty()) {
            const size_t nonzero = fp.find_first_not_of('0');
            if (nonzero != std::string_view::npos) {
                if (nonzero != 0 || fp[0] != '5' ||
                    fp.find_first_not_of('0', 1) != std::string_view::npos) {
                    error = quoted(text) + " is not an integer or half-integer";
                    return false;
                }
                half = 1;
            }
        }
        in_range = add_digits(ip, kParseLimit, twice);
        if (in_range) twice = 2 * twice + half;
    }
    if (!in_range || twice > INT_MAX) {
        error = quoted(text) + (two_j ? " is out of range (two-j integers lie within +-2147483647)"
                                     : " is out of range (twice its value must lie within "
                                       "+-2147483647)");
        return false;
    }
    out = static_cast<int>(negative ? -twice : twice);
    return true;
}

bool parse_count(std::string_view text, long lo, long hi, long &out) {
    int64_t v = 0;
    if (!all_digits(text) || !add_digits(text, kParseLimit, v) || v < lo || v > hi) return false;
    out = static_cast<long>(v);
    return true;
}

std::string format_two_j(int t, bool two_j) {
    if (two_j || t % 2 == 0) return std::to_string(two_j ? t : t / 2);
    return std::to_string(t) + "/2";
}

template <typename T> static std::string shortest_text(T v) {
    char buf[128];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}
std::string shortest(float v) { return shortest_text(v); }
std::string shortest(double v) { return shortest_text(v); }
std::string shortest(long double v) { return shortest_text(v); }

// ---------------------------------------------------------------------------------------
// Exact values

ExactValue::ExactValue() {
    fmpz_init(a);
    fmpz_init(b);
    fmpz_init(c);
}

ExactValue::~ExactValue() {
    fmpz_clear(a);
    fmpz_clear(b);
    fmpz_clear(c);
}

namespace {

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

}  // namespace

void reduce_exact(const ondrel_exact *e, bool over_sqrt_pi, ExactValue &out) {
    out.over_sqrt_pi = over_sqrt_pi;
    if (e->is_zero || fmpz_is_zero(&e->sum)) {
        out.sign = 0;
        fmpz_zero(out.a);
        fmpz_one(out.b);
        fmpz_one(out.c);
        return;
    }
    // sum * num / den * sqrt(rn / rd) = (sum * num) * sqrt(rn * rd) / (den * rd).
    out.sign = e->phase * e->sum_sign < 0 ? -1 : 1;
    fmpz_t r, g;
    fmpz_init(r);
    fmpz_init(g);
    fmpz_mul(out.a, &e->sum, &e->num);
    fmpz_abs(out.a, out.a);
    fmpz_mul(out.b, &e->den, &e->root_den);
    fmpz_mul(r, &e->root_num, &e->root_den);
    fmpz_one(out.c);
    split_square_free(r, out.a, out.c);
    fmpz_gcd(g, out.a, out.b);
    fmpz_divexact(out.a, out.a, g);
    fmpz_divexact(out.b, out.b, g);
    fmpz_clear(r);
    fmpz_clear(g);
}

static std::string fmpz_text(const fmpz_t x) {
    char *s = fmpz_get_str(nullptr, 10, x);
    std::string text(s);
    flint_free(s);
    return text;
}

std::string format_exact(const ExactValue &v) {
    if (v.sign == 0) return "0";
    const bool rational = fmpz_is_one(v.c);
    std::string num;
    if (rational)
        num = fmpz_text(v.a);
    else
        num = (fmpz_is_one(v.a) ? "" : fmpz_text(v.a) + "*") + "sqrt(" + fmpz_text(v.c) + ")";
    std::string den;
    if (v.over_sqrt_pi)
        den = fmpz_is_one(v.b) ? "/sqrt(pi)" : "/(" + fmpz_text(v.b) + "*sqrt(pi))";
    else if (!fmpz_is_one(v.b))
        den = "/" + fmpz_text(v.b);
    return (v.sign < 0 ? "-" : "") + num + den;
}

// ---------------------------------------------------------------------------------------
// Decimal digits

namespace {

// 0.d1 d2 ... dn x 10^exp10 written as printf's %#.ng would, without a trailing point.
std::string format_digits(bool negative, const std::string &digits, long exp10) {
    const long n = static_cast<long>(digits.size());
    const long e = exp10 - 1;  // exponent of the leading digit
    std::string s = negative ? "-" : "";
    if (e < -5 || e >= n) {
        s += digits[0];
        if (n > 1) s += "." + digits.substr(1);
        char buf[32];
        snprintf(buf, sizeof buf, "e%c%02ld", e < 0 ? '-' : '+', e < 0 ? -e : e);
        s += buf;
    } else if (e >= 0) {
        s += digits.substr(0, static_cast<size_t>(e + 1));
        if (e + 1 < n) s += "." + digits.substr(static_cast<size_t>(e + 1));
    } else {
        s += "0." + std::string(static_cast<size_t>(-e - 1), '0') + digits;
    }
    return s;
}

// The n leading digits of x rounded to nearest, and its decimal exponent (x = 0.ddd x 10^e).
bool digits_of(mpfr_srcptr x, long n, std::string &digits, long &exp10) {
    mpfr_exp_t e = 0;
    char *s = mpfr_get_str(nullptr, &e, 10, static_cast<size_t>(n), x, MPFR_RNDN);
    if (s == nullptr) return false;
    digits = s[0] == '-' ? s + 1 : s;
    exp10 = static_cast<long>(e);
    mpfr_free_str(s);
    return static_cast<long>(digits.size()) == n;
}

}  // namespace

bool decide_digits(mpfr_srcptr x, long n, int err_bits, std::string &out) {
    if (mpfr_zero_p(x)) {
        out = mpfr_signbit(x) ? "-0" : "0";
        return true;
    }
    const mpfr_prec_t p = mpfr_get_prec(x);
    mpfr_t ax, d, lo, hi;
    mpfr_inits2(p + 16, ax, d, lo, hi, static_cast<mpfr_ptr>(nullptr));
    mpfr_abs(ax, x, MPFR_RNDN);  // exact: more bits than x
    mpfr_mul_2si(d, ax, err_bits - static_cast<long>(p), MPFR_RNDN);  // exact
    mpfr_sub(lo, ax, d, MPFR_RNDD);
    mpfr_add(hi, ax, d, MPFR_RNDU);
    std::string dl, dh;
    long el = 0, eh = 0;
    bool ok = mpfr_sgn(lo) > 0 && digits_of(lo, n, dl, el) && digits_of(hi, n, dh, eh) &&
              dl == dh && el == eh;
    if (ok) out = format_digits(mpfr_sgn(x) < 0, dl, el);
    mpfr_clears(ax, d, lo, hi, static_cast<mpfr_ptr>(nullptr));
    return ok;
}

std::string exact_digits(const ExactValue &v, long n) {
    if (v.sign == 0) return "0";
    // y = |v| * 10^k = a * sqrt(c) * 10^k / b; twice_floor = floor(2y) = isqrt(P / Q) with
    // P = 4 a^2 c 10^(2k), Q = b^2 (powers of ten moved to Q for negative k).
    fmpz_t P, Q, X, rem, t, ten, lo, hi;
    for (fmpz *z : {P, Q, X, rem, t, ten, lo, hi}) fmpz_init(z);
    fmpz_set_ui(ten, 10);
    bool half_exact = false;
    auto twice_floor = [&](long k) {
        fmpz_mul(P, v.a, v.a);
        fmpz_mul(P, P, v.c);
        fmpz_mul_ui(P, P, 4);
        fmpz_mul(Q, v.b, v.b);
        fmpz_pow_ui(X, ten, static_cast<ulong>(2 * (k < 0 ? -k : k)));
        fmpz_mul(k >= 0 ? P : Q, k >= 0 ? P : Q, X);
        fmpz_fdiv_qr(X, rem, P, Q);
        fmpz_sqrt(t, X);
        fmpz_mul(P, t, t);
        half_exact = fmpz_is_zero(rem) && fmpz_equal(P, X) && fmpz_is_odd(t);
    };
    fmpz_pow_ui(lo, ten, static_cast<ulong>(n - 1));
    fmpz_pow_ui(hi, ten, static_cast<ulong>(n));
    // First guess of the decimal exponent from a double estimate, then corrected exactly.
    auto log10_of = [](const fmpz_t x) {
        slong e2 = 0;
        const double m = fmpz_get_d_2exp(&e2, x);
        return std::log10(m) + static_cast<double>(e2) * std::log10(2.0);
    };
    const double est = log10_of(v.a) + 0.5 * log10_of(v.c) - log10_of(v.b);
    long e = std::isfinite(est) ? static_cast<long>(std::floor(est)) + 1 : 1;
    for (;;) {
        twice_floor(n - e);
        fmpz_fdiv_q_2exp(X, t, 1);  // floor(y)
        if (fmpz_cmp(X, hi) >= 0)
            ++e;
        else if (fmpz_cmp(X, lo) < 0)
            --e;
        else
            break;
    }
    // Round y to an integer, ties to even: t = floor(2y) is odd when y's fraction is >= 1/2.
    fmpz_fdiv_q_2exp(X, t, 1);
    if (fmpz_is_odd(t) && (!half_exact || fmpz_is_odd(X))) fmpz_add_ui(X, X, 1);
    if (fmpz_equal(X, hi)) {
        fmpz_set(X, lo);
        ++e;
    }
    const std::string digits = fmpz_text(X);
    for (fmpz *z : {P, Q, X, rem, t, ten, lo, hi}) fmpz_clear(z);
    return format_digits(v.sign < 0, digits, e);
}

}  // namespace ondrel_cli
