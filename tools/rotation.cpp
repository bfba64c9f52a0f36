// ondrel rotation: Wigner's rotation matrices from the library's rotation functions.
//
//   rotation half-pi J M' M              d^j_{m'm}(pi/2), exact; correctly rounded by default
//   rotation d J M' M BETA               d^j_{m'm}(beta), correctly rounded
//   rotation D J M' M ALPHA BETA GAMMA   D^j_{m'm}(alpha, beta, gamma): "re im", each correctly rounded
//
// Angles are decimal (or hexadecimal) floating-point numbers in radians, read as the
// nearest double (the nearest float with --float).
#include "cli.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ondrel_cli {

namespace {

void report_rotation(const std::string &message) {
    std::fprintf(stderr, "ondrel: %s\n", message.c_str());
}

struct RotationKind {
    std::string_view name, signature;
    int momenta, angles;
};

const RotationKind kKinds[] = {
    {"half-pi", "j m' m", 3, 0},
    {"d", "j m' m beta", 3, 1},
    {"D", "j m' m alpha beta gamma", 3, 3},
};

// An angle as the nearest double (or float) to its text.  Infinities and NaN written as
// such are taken as they are (the value is then NaN); a decimal too large for the format
// is refused rather than read as an infinity.
bool parse_angle(std::string_view text, bool as_float, double &out, std::string &error) {
    const std::string s(text);
    char *end = nullptr;
    out = as_float ? std::strtof(s.c_str(), &end) : std::strtod(s.c_str(), &end);
    if (s.empty() || end != s.c_str() + s.size()) {
        error = "'" + s + "' is not an angle";
        return false;
    }
    if (std::isinf(out) && s.find_first_of("iI") == std::string::npos) {
        error = quoted(text) + " is too large for an angle (beyond the largest " +
                (as_float ? "float)" : "double)");
        return false;
    }
    return true;
}

}  // namespace

int rotation_line(const std::vector<std::string_view> &words, const Options &options,
                  std::string &out, std::string &error) {
    if (words.size() < 2) {
        error = "rotation takes a kind (half-pi, d, D) and its arguments";
        return 2;
    }
    const RotationKind *kind = nullptr;
    for (const RotationKind &k : kKinds)
        if (words[1] == k.name) kind = &k;
    if (kind == nullptr) {
        error = "unknown rotation '" + std::string(words[1]) + "'; the kinds are half-pi, d, D";
        return 2;
    }
    if (static_cast<int>(words.size()) != kind->momenta + kind->angles + 2) {
        error = "rotation " + std::string(kind->name) + " takes " +
                std::to_string(kind->momenta + kind->angles) +
                " arguments: " + std::string(kind->signature);
        return 2;
    }
    int t[3];
    double angle[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i)
        if (!parse_two_j(words[static_cast<size_t>(i) + 2], options.two_j, t[i], error)) return 2;
    // d with --float reads its angle as the nearest float to the text.
    const bool float_angle = options.precision == Precision::flt && kind->angles == 1;
    for (int i = 0; i < kind->angles; ++i)
        if (!parse_angle(words[static_cast<size_t>(i) + 5], float_angle, angle[i], error))
            return 2;
    // d(beta) and D stop at the same factorials as d(pi/2), except where beta = 0
    // or j = 0 leaves nothing to evaluate; refused alike.
    if (!wigner_d_half_pi_within_limits(t[0], t[1], t[2])) {
        error = "momenta too large: a factorial argument would exceed " +
                std::to_string(ondrel_max_factorial_arg());
        return 2;
    }
    if (kind->angles == 0) {
        const bool fixed = options.fixed;  // the fixed sequence of roundings
        switch (options.precision) {
            case Precision::flt:
                out = shortest(fixed ? wigner_d_half_pi_f(t[0], t[1], t[2])
                                     : wigner_d_half_pi_cr_f(t[0], t[1], t[2]));
                break;
            case Precision::dbl:
                out = shortest(fixed ? wigner_d_half_pi(t[0], t[1], t[2])
                                     : wigner_d_half_pi_cr(t[0], t[1], t[2]));
                break;
            case Precision::ldbl:
                out = shortest(fixed ? wigner_d_half_pi_l(t[0], t[1], t[2])
                                     : wigner_d_half_pi_cr_l(t[0], t[1], t[2]));
                break;
            case Precision::digits:
            case Precision::exact: {
                ondrel_exact e;
                ondrel_exact_init(&e);
                wigner_d_half_pi_exact(t[0], t[1], t[2], &e);
                out = options.precision == Precision::exact
                          ? exact_text(&e, false)
                          : exact_digits(&e, false, options.digits);
                e.is_zero = 0;
                ondrel_exact_free(&e);
                break;
            }
        }
    } else if (options.fixed) {
        error = "rotation " + std::string(kind->name) +
                        " has only the correctly rounded form (no --fixed)";
        return 2;
    } else if (options.precision == Precision::exact || options.precision == Precision::digits ||
               options.precision == Precision::ldbl) {
        error = "rotation " + std::string(kind->name) +
                        " gives float or double values only (--float, --double)";
        return 2;
    } else if (kind->angles == 1) {
        if (options.precision == Precision::flt) {
            // The nearest float to the text, not the float nearest its double.
            const float beta = static_cast<float>(angle[0]);
            out = shortest(wigner_small_d_cr_f(t[0], t[1], t[2], beta));
        } else {
            out = shortest(wigner_small_d_cr(t[0], t[1], t[2], angle[0]));
        }
    } else {
        if (options.precision == Precision::flt) {
            error = "rotation D gives double values only";
            return 2;
        }
        double re, im;
        wigner_D_cr(t[0], t[1], t[2], angle[0], angle[1], angle[2], &re, &im);
        out = shortest(re) + ' ' + shortest(im);
    }
    out += '\n';
    return 0;
}

int run_rotation(const std::vector<std::string_view> &words, const Options &options) {
    std::string out, error;
    if (const int status = rotation_line(words, options, out, error); status != 0) {
        report_rotation(error);
        return status;
    }
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
        report_rotation(std::string("cannot write standard output: ") + std::strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace ondrel_cli
