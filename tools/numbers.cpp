// Reading momenta, and writing values: shortest floating-point text, exact closed forms
// and correctly rounded decimal digits.
#include "cli.hpp"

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

namespace {

// The library's malloc'd string as a std::string; empty for null.
std::string take(char *s) {
    if (s == nullptr) return std::string();
    std::string text(s);
    std::free(s);
    return text;
}

}  // namespace

std::string exact_text(const ondrel_exact *e, bool over_sqrt_pi) {
    return take(ondrel_exact_text(e, over_sqrt_pi ? 1 : 0));
}

std::string exact_digits(const ondrel_exact *e, bool over_sqrt_pi, long n) {
    return take(ondrel_exact_digits(e, over_sqrt_pi ? 1 : 0, n));
}

}  // namespace ondrel_cli
