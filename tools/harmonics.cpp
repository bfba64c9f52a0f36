// ondrel ylm and ondrel real-ylm: the spherical harmonics from the library's correctly
// rounded functions.
//
//   ylm L M THETA PHI        Y(l,m)(theta, phi): "re im", each part correctly rounded
//   real-ylm L M THETA PHI   the real harmonic S(l,m)(theta, phi), correctly rounded
//
// Angles are decimal (or hexadecimal) floating-point numbers in radians, read as the
// nearest double (the nearest float with --float, long double with --long-double).
// --digits N prints N significant digits, correctly rounded: the MPFR form is taken
// rounded down and up at a working precision raised until both give the same digits.
#include "cli.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ondrel_cli {

namespace {

// An angle as the nearest T to its text; infinities and NaN written as such are taken
// as they are, a decimal too large for T is refused.
template <typename T> bool angle_as(std::string_view text, T &out, std::string &error) {
    const std::string s(text);
    char *end = nullptr;
    if constexpr (sizeof(T) == sizeof(float))
        out = std::strtof(s.c_str(), &end);
    else if constexpr (sizeof(T) == sizeof(double))
        out = std::strtod(s.c_str(), &end);
    else
        out = std::strtold(s.c_str(), &end);
    if (s.empty() || end != s.c_str() + s.size()) {
        error = "'" + s + "' is not an angle";
        return false;
    }
    if (std::isinf(out) && s.find_first_of("iI") == std::string::npos) {
        error = quoted(text) + " is too large for an angle";
        return false;
    }
    return true;
}

// printf's %#.ng without a trailing point, as the exact forms print digits.
std::string digits_text(mpfr_srcptr v, long n) {
    char *s = nullptr;
    if (mpfr_asprintf(&s, "%#.*RNg", static_cast<int>(n), v) < 0) return "nan";
    std::string out(s);
    mpfr_free_str(s);
    if (!out.empty() && out.back() == '.') out.pop_back();
    return out;
}

// Part i (0 re, 1 im; S in 0) to n digits, correctly rounded.
std::string part_digits(bool real, int tl, int tm, double theta, double phi, int part, long n) {
    const mpfr_prec_t start = static_cast<mpfr_prec_t>(n * 3.33) + 64;
    for (mpfr_prec_t p = start;; p *= 2) {
        mpfr_t t, f, lo[2], hi[2];
        mpfr_inits2(64, t, f, static_cast<mpfr_ptr>(nullptr));
        mpfr_set_d(t, theta, MPFR_RNDN);
        mpfr_set_d(f, phi, MPFR_RNDN);
        for (int k = 0; k < 2; ++k) mpfr_inits2(p, lo[k], hi[k], static_cast<mpfr_ptr>(nullptr));
        if (real) {
            ondrel_real_ylm_cr_mpfr(lo[0], tl, tm, t, f, MPFR_RNDD);
            ondrel_real_ylm_cr_mpfr(hi[0], tl, tm, t, f, MPFR_RNDU);
        } else {
            ondrel_ylm_cr_mpfr(lo[0], lo[1], tl, tm, t, f, MPFR_RNDD, nullptr);
            ondrel_ylm_cr_mpfr(hi[0], hi[1], tl, tm, t, f, MPFR_RNDU, nullptr);
        }
        // The exact value lies between the two, and rounding to n digits is monotone.
        std::string a = mpfr_nan_p(lo[part]) ? "nan" : mpfr_zero_p(lo[part]) ? "0" : digits_text(lo[part], n);
        std::string b = mpfr_nan_p(hi[part]) ? "nan" : mpfr_zero_p(hi[part]) ? "0" : digits_text(hi[part], n);
        for (int k = 0; k < 2; ++k) mpfr_clears(lo[k], hi[k], static_cast<mpfr_ptr>(nullptr));
        mpfr_clears(t, f, static_cast<mpfr_ptr>(nullptr));
        if (a == b || p > (1 << 20)) return a;
    }
}

template <typename T>
bool both_angles(const std::vector<std::string_view> &words, T &theta, T &phi, std::string &error) {
    return angle_as<T>(words[3], theta, error) && angle_as<T>(words[4], phi, error);
}

}  // namespace

int harmonics_line(const std::vector<std::string_view> &words, const Options &options,
                   std::string &out, std::string &error) {
    const bool real = words[0] == "real-ylm";
    const std::string name(words[0]);
    if (words.size() != 5) {
        error = name + " takes 4 arguments: l m theta phi";
        return 2;
    }
    int tl, tm;
    if (!parse_two_j(words[1], options.two_j, tl, error) ||
        !parse_two_j(words[2], options.two_j, tm, error))
        return 2;
    if (options.fixed) {
        error = name + " has only the correctly rounded form (no --fixed)";
        return 2;
    }
    if (options.precision == Precision::exact) {
        error = name + " has no exact form (its values are transcendental); use --digits N";
        return 2;
    }
    if (!ondrel_ylm_within_limits(tl, tm)) {
        error = "momenta too large: a factorial argument would exceed " +
                std::to_string(ondrel_max_factorial_arg());
        return 2;
    }
    switch (options.precision) {
        case Precision::flt: {
            float t, f;
            if (!both_angles(words, t, f, error)) return 2;
            if (real) {
                out = shortest(ondrel_real_ylm_cr_f(tl, tm, t, f));
            } else {
                float re, im;
                ondrel_ylm_cr_f(tl, tm, t, f, &re, &im);
                out = shortest(re) + ' ' + shortest(im);
            }
            break;
        }
        case Precision::ldbl: {
            long double t, f;
            if (!both_angles(words, t, f, error)) return 2;
            if (real) {
                out = shortest(ondrel_real_ylm_cr_l(tl, tm, t, f));
            } else {
                long double re, im;
                ondrel_ylm_cr_l(tl, tm, t, f, &re, &im);
                out = shortest(re) + ' ' + shortest(im);
            }
            break;
        }
        case Precision::digits: {
            double t, f;
            if (!both_angles(words, t, f, error)) return 2;
            out = part_digits(real, tl, tm, t, f, 0, options.digits);
            if (!real) out += ' ' + part_digits(real, tl, tm, t, f, 1, options.digits);
            break;
        }
        default: {
            double t, f;
            if (!both_angles(words, t, f, error)) return 2;
            if (real) {
                out = shortest(ondrel_real_ylm_cr(tl, tm, t, f));
            } else {
                double re, im;
                ondrel_ylm_cr(tl, tm, t, f, &re, &im);
                out = shortest(re) + ' ' + shortest(im);
            }
        }
    }
    out += '\n';
    return 0;
}

int run_harmonics(const std::vector<std::string_view> &words, const Options &options) {
    std::string out, error;
    if (const int status = harmonics_line(words, options, out, error); status != 0) {
        std::fprintf(stderr, "ondrel: %s\n", error.c_str());
        return status;
    }
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "ondrel: cannot write standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace ondrel_cli
