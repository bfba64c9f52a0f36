// One request: parse FAMILY ARGS..., keep it within the library's limits, evaluate it in
// the precision asked for and write its value.
#include "cli.hpp"

#include <cmath>
#include <complex>

namespace ondrel_cli {

namespace {

// Arguments are stored doubled, so a half-integral value is an odd number. For these two kinds
// parse_arguments accepts only even values.
bool integer_only(Kind k) { return k == Kind::degree || k == Kind::order; }

// got excludes the family name: the caller passes words.size() - 1.
std::string count_message(const Family &f, size_t got) {
    return std::string(f.name) + " takes " + std::to_string(f.nargs) +
           (f.nargs == 1 ? " argument (" : " arguments (") + std::string(f.signature) +
           "), got " + std::to_string(got);
}

std::string family_list() {
    std::string s;
    for (const Family *f : all_families()) s += (s.empty() ? "" : " ") + std::string(f->name);
    return s;
}

// Either sign of zero is enough: the flag, or a sum equal to 0 with the flag unset. Test for zero
// through this function, since reading the flag alone would miss the second case.
bool record_is_zero(const ondrel_exact &e) { return e.is_zero || fmpz_is_zero(&e.sum); }

// Builds the exact record once, then takes both the zero test and the digits from it. *zero is
// already written when the digits fail, and zero may be null when the caller does not need it.
bool digits_value(const Family &f, const Args &a, long n, std::string &out, std::string &error,
                  bool *zero) {
    ondrel_exact e;
    ondrel_exact_init(&e);
    f.exact(a, &e);
    const bool is_zero = record_is_zero(e);
    if (zero) *zero = is_zero;
    // A zero keeps the sign of the family's own zero (Racah W's may be -0).
    if (is_zero)
        out = std::signbit(f.to_double(a)) ? "-0" : "0";
    else
        out = exact_digits(&e, f.over_sqrt_pi, n);
    // Freed ahead of the test below, so that both returns release the record.
    ondrel_exact_free(&e);
    // An empty string from exact_digits counts as failure. The zero branch cannot trigger this,
    // because it writes "0" or "-0".
    if (!out.empty()) return true;
    error = "internal error: could not settle " + std::to_string(n) + " digits";
    return false;
}

// The harmonic matrix, entry by entry; an empty string is a zero entry.
constexpr double kHalfSqrt2 = 0x1.6a09e667f3bcdp-1;  // 0.7071067811865476, 1/sqrt(2)

// Compares with == because the matrix holds these exact doubles, not approximations to them. For v
// = -0.7071067811865476 with imaginary set, out becomes "-sqrt(2)*I/2". Any other value, 0
// included, returns false and leaves out alone, so callers skip zero parts first.
bool exact_part(double v, bool imaginary, std::string &out) {
    const char *unit = imaginary ? "I" : "1";
    const char *sign = v < 0 ? "-" : "";
    if (std::fabs(v) == 1.0)
        out = std::string(sign) + unit;
    else if (std::fabs(v) == kHalfSqrt2)
        out = std::string(sign) + (imaginary ? "sqrt(2)*I/2" : "sqrt(2)/2");
    else
        return false;
    return true;
}

// An empty string stands for a zero part, and two empty parts give an empty entry. The minus of a
// negative imaginary part becomes the operator: "1" and "-I" join as "1 - I", not "1 + -I".
std::string join_complex(const std::string &re, const std::string &im) {
    if (im.empty()) return re;
    if (re.empty()) return im;
    return im[0] == '-' ? re + " - " + im.substr(1) : re + " + " + im;
}

std::string imaginary_text(std::string value) { return value + "*I"; }

// The nearest entries (the _cr forms), or with --fixed those of the plain forms; only
// the long double ones differ.
template <typename T>
void matrix_shortest(int l, bool fixed, std::vector<std::string> &entries) {
    // entries must already have this size, since the loop below assigns by index. matrix_entries
    // sizes it before calling.
    const size_t n = static_cast<size_t>(2 * l + 1) * static_cast<size_t>(2 * l + 1);
    std::vector<std::complex<T>> u(n);
    using Fill = void (*)(int, std::complex<T> *);
    // The choice is made with if constexpr because the functions for the other types do not fit
    // Fill and would not compile for this T.
    Fill fill;
    if constexpr (std::is_same_v<T, float>)
        fill = fixed ? ondrel_real_ylm_in_complex_ylm_f : ondrel_real_ylm_in_complex_ylm_cr_f;
    else if constexpr (std::is_same_v<T, double>)
        fill = fixed ? ondrel_real_ylm_in_complex_ylm : ondrel_real_ylm_in_complex_ylm_cr;
    else
        fill = fixed ? ondrel_real_ylm_in_complex_ylm_l : ondrel_real_ylm_in_complex_ylm_cr_l;
    fill(l, u.data());
    for (size_t i = 0; i < n; ++i) {
        // -0 compares equal to 0, so a negative zero part is left out just like a positive one.
        const std::string re = u[i].real() != 0 ? shortest(u[i].real()) : "";
        const std::string im = u[i].imag() != 0 ? imaginary_text(shortest(u[i].imag())) : "";
        entries[i] = join_complex(re, im);
    }
}

// Fills entries row by row, (2l+1)^2 strings in all: 25 for l = 2. The entry for a row and column
// is at row * (2l+1) + col, which matrix_text and matrix_table_rows rely on.
bool matrix_entries(int l, const Options &o, std::vector<std::string> &entries,
                    std::string &error) {
    const size_t n = static_cast<size_t>(2 * l + 1) * static_cast<size_t>(2 * l + 1);
    entries.assign(n, std::string());
    // The three binary formats finish inside the switch. Exact and decimal output go on below.
    switch (o.precision) {
        case Precision::flt: matrix_shortest<float>(l, o.fixed, entries); return true;
        case Precision::dbl: matrix_shortest<double>(l, o.fixed, entries); return true;
        case Precision::ldbl: matrix_shortest<long double>(l, o.fixed, entries); return true;
        default: break;
    }
    // The exact and decimal forms start from the double matrix: its entries are 0, +-1
    // and +-1/sqrt(2), in real or imaginary parts, and tell which entries are nonzero.
    std::vector<std::complex<double>> u(n);
    ondrel_real_ylm_in_complex_ylm(l, u.data());
    if (o.precision == Precision::exact) {
        for (size_t i = 0; i < n; ++i) {
            std::string re, im;
            // The test for nonzero comes first, so a zero part never reaches exact_part and its
            // string stays empty. An error therefore means a nonzero part that is neither 1 nor
            // 1/sqrt(2) in size.
            if ((u[i].real() != 0 && !exact_part(u[i].real(), false, re)) ||
                (u[i].imag() != 0 && !exact_part(u[i].imag(), true, im))) {
                error = "internal error: matrix entry " + shortest(u[i].real()) + " + " +
                        shortest(u[i].imag()) + "*I has no closed form";
                return false;
            }
            entries[i] = join_complex(re, im);
        }
        return true;
    }
    // Decimal digits: each nonzero part is +-1 or +-1/sqrt(2), whose digits are written
    // once, so the work follows the two values rather than the (2l+1)^2 entries.
    std::string one, root_half;
    {
        // With all of these fields at 1 the record stands for the number 1, and exact_digits
        // writes it to the requested length.
        ondrel_exact e;
        ondrel_exact_init(&e);
        bigint_set_u64(&e.sum, 1);
        bigint_set_u64(&e.num, 1);
        bigint_set_u64(&e.den, 1);
        bigint_set_u64(&e.root_num, 1);
        bigint_set_u64(&e.root_den, 1);
        one = exact_digits(&e, false, o.digits);
        // Only the denominator under the root changes, so the same record now stands for sqrt(1/2)
        // = 0.7071...
        bigint_set_u64(&e.root_den, 2);
        root_half = exact_digits(&e, false, o.digits);
        ondrel_exact_free(&e);
    }
    for (size_t i = 0; i < n; ++i) {
        std::string parts[2];
        for (int k = 0; k < 2; ++k) {
            const double v = k == 0 ? u[i].real() : u[i].imag();
            if (v == 0) continue;
            // root_half is picked here for anything that is not 1 in size. The check that follows
            // rejects other values before the digits are used.
            const std::string &d = std::fabs(v) == 1.0 ? one : root_half;
            if (std::fabs(v) != 1.0 && std::fabs(v) != kHalfSqrt2) {
                error = "internal error: matrix entry " + std::to_string(i) + " not settled";
                return false;
            }
            // Both stored digit strings are positive, so the sign is added here, in front, where
            // join_complex looks for it.
            parts[k] = (v < 0 ? "-" : "") + d;
        }
        // The unit is attached only to a part that exists. Otherwise a zero imaginary part would
        // reach join_complex as a bare "*I" and be printed.
        entries[i] = join_complex(parts[0], parts[1].empty() ? "" : parts[1] + "*I");
    }
    return true;
}

// Writes a nested list, one bracketed group for each row: l = 1 gives three groups of three. Empty
// entries are printed as 0 to keep the columns in place.
std::string matrix_text(int l, const std::vector<std::string> &entries) {
    const size_t n = static_cast<size_t>(2 * l + 1);
    std::string s = "[";
    for (size_t row = 0; row < n; ++row) {
        s += row ? ", [" : "[";
        for (size_t col = 0; col < n; ++col) {
            const std::string &e = entries[row * n + col];
            s += (col ? ", " : "") + (e.empty() ? std::string("0") : e);
        }
        s += "]";
    }
    return s + "]";
}

}  // namespace

// Expects the doubled values from parse_arguments. error is written only when the result is false.
bool check_limits(const Family &f, const Args &args, std::string &error) {
    if (f.is_matrix()) {
        // args[0] holds 2l, so its half is the degree that the limit and the message speak of.
        if (args[0] / 2 > kMaxMatrixDegree) {
            error = "degree " + std::to_string(args[0] / 2) +
                    " too large: ylm-matrix prints degrees up to " +
                    std::to_string(kMaxMatrixDegree);
            return false;
        }
        return true;
    }
    // Exact: arguments that a selection rule makes zero pass at any size.
    if (f.within_limits(args)) return true;
    // The request is already refused at this point. The rest only finds which limit to name, and
    // every path returns false.
    const int limit = ondrel_max_factorial_arg();
    const int need = f.max_factorial(args);
    if (need > limit) {
        error = "momenta too large: the evaluation needs factorial arguments up to " +
                std::to_string(need) + ", beyond the library's limit " + std::to_string(limit);
        return false;
    }
    // The Gaunt families also factor 2l + 1 over the prime table.
    for (int i = 0; i < f.nargs; ++i)
        if (f.kinds[i] == Kind::degree && int64_t{args[i]} + 1 > PRIME_SIEVE_LIMIT) {
            error = "momenta too large: 2l+1 = " + std::to_string(int64_t{args[i]} + 1) +
                    " exceeds the library's limit " + std::to_string(PRIME_SIEVE_LIMIT);
            return false;
        }
    error = "momenta too large: beyond the library's limits";
    return false;
}

// Splits the signature at single spaces. The returned views point into the family's own text, so
// they are valid only as long as that text is.
std::vector<std::string_view> arg_names(const Family &f) {
    std::vector<std::string_view> names;
    std::string_view s = f.signature;
    while (!s.empty()) {
        const size_t sp = s.find(' ');
        names.push_back(s.substr(0, sp));
        // For the last name there is no space left. substr(0, npos) has then taken the whole rest,
        // and s is emptied to end the loop.
        s = sp == std::string_view::npos ? std::string_view{} : s.substr(sp + 1);
    }
    return names;
}

// i must be below the family's argument count. With two_j the name gets a 2 in front, so "l"
// becomes "2l".
std::string arg_label(const Family &f, int i, bool two_j) {
    return (two_j ? "2" : "") + std::string(arg_names(f)[static_cast<size_t>(i)]);
}

namespace {

// The argument texts in the family's order: positional words as they are, or every
// argument given once as NAME=VALUE, in any order.
bool order_arguments(const Family &f, const std::vector<std::string_view> &words,
                     std::vector<std::string_view> &texts, std::string &error) {
    // words[0] is the family name, so the arguments start at index 1 here and in the loops below.
    size_t named = 0;
    for (size_t i = 1; i < words.size(); ++i)
        if (words[i].find('=') != std::string_view::npos) ++named;
    if (named == 0) {
        if (words.size() - 1 != static_cast<size_t>(f.nargs)) {
            error = count_message(f, words.size() - 1);
            return false;
        }
        texts.assign(words.begin() + 1, words.end());
        return true;
    }
    const std::vector<std::string_view> names = arg_names(f);
    const std::string usage = " (" + std::string(f.name) + " takes " +
                              std::string(f.signature) + " as NAME=VALUE)";
    // A mixture is refused, because a bare word among named ones has no definite position.
    if (named != words.size() - 1) {
        error = "give every argument by name or none by name" + usage;
        return false;
    }
    texts.assign(static_cast<size_t>(f.nargs), std::string_view{});
    std::vector<bool> given(static_cast<size_t>(f.nargs), false);
    for (size_t i = 1; i < words.size(); ++i) {
        // Each word contains '=' by now, so eq is a real position. The split is at the first one,
        // and any later '=' stays in the value.
        const size_t eq = words[i].find('=');
        const std::string_view name = words[i].substr(0, eq);
        size_t k = 0;
        while (k < names.size() && names[k] != name) ++k;
        if (k == names.size()) {
            error = "unknown argument name " + quoted(name) + usage;
            return false;
        }
        if (given[k]) {
            error = "argument " + std::string(name) + " given twice";
            return false;
        }
        given[k] = true;
        texts[k] = words[i].substr(eq + 1);
    }
    // Named arguments are not counted beforehand. Too many must include an unknown or repeated
    // name, both refused above, and too few leave a gap that is found here.
    for (size_t k = 0; k < given.size(); ++k)
        if (!given[k]) {
            error = "argument " + std::string(names[k]) + " missing" + usage;
            return false;
        }
    return true;
}

}  // namespace

// Turns the words into doubled values in the family's order, whichever way they were given. args
// is meaningful only when the result is true.
bool parse_arguments(const Family &f, const std::vector<std::string_view> &words,
                     const Options &options, Args &args, std::string &error) {
    std::vector<std::string_view> texts;
    if (!order_arguments(f, words, texts, error)) return false;
    // Slots past nargs stay 0 instead of keeping values from an earlier request.
    args.fill(0);
    for (int i = 0; i < f.nargs; ++i) {
        const std::string_view text = texts[static_cast<size_t>(i)];
        if (!parse_two_j(text, options.two_j, args[i], error)) return false;
        // Compared with 0 and not with 1, because in C++ a negative odd number leaves -1: -3 % 2
        // is -1.
        if (integer_only(f.kinds[i]) && args[i] % 2 != 0) {
            if (options.two_j)
                error = quoted(text) + " is odd (with --two-j, " + std::string(f.name) +
                        (f.is_matrix() ? " takes an even two-j degree)"
                                       : " takes even two-j degrees and orders)");
            else
                error = quoted(text) + " is not an integer (" + std::string(f.name) +
                        (f.is_matrix() ? " takes an integer degree)"
                                       : " takes integer degrees and orders)");
            return false;
        }
    }
    // matrix_entries casts 2l + 1 to size_t, so its sizes depend on l being at least 0.
    if (f.is_matrix() && args[0] < 0) {
        error = quoted(texts[0]) + " is negative (ylm-matrix takes a degree l >= 0)";
        return false;
    }
    return true;
}

// family and options are stored before the arguments are parsed, so after a failure out can be
// partly filled and must not be evaluated.
bool parse_request(const std::vector<std::string_view> &words, const Options &options,
                   Request &out, std::string &error) {
    if (words.empty()) {
        error = "missing FAMILY (one of: " + family_list() + ")";
        return false;
    }
    const Family *f = find_family(words[0]);
    if (f == nullptr) {
        error = "unknown family " + quoted(words[0]) + " (one of: " + family_list() + ")";
        return false;
    }
    out.family = f;
    out.options = options;
    if (!parse_arguments(*f, words, options, out.args, error)) return false;
    // Has to follow parsing, since the limits are tested on the doubled values.
    return check_limits(*f, out.args, error);
}

// Takes a request that parse_request accepted: the family pointer is used unchecked and the limits
// are not tested again here.
bool evaluate(const Request &r, std::string &out, std::string &error, bool *zero) {
    const Family &f = *r.family;
    const Options &o = r.options;
    if (f.is_matrix()) {
        const int l = r.args[0] / 2;
        std::vector<std::string> entries;
        if (!matrix_entries(l, o, entries, error)) return false;
        out = matrix_text(l, entries);
        // A matrix is reported as nonzero as a whole, whatever single entries are.
        if (zero) *zero = false;
        return true;
    }
    // Reads the exact record in the scratch workspace, not the rounded result. It must run
    // straight after the family's function, before another evaluation can use the workspace.
    const auto workspace_zero = [&] {
        if (zero) *zero = record_is_zero(ondrel_scratch_acquire()->exact);
    };
    // The nearest value of the format, or with --fixed the library's fixed sequence.
    switch (o.precision) {
        case Precision::flt:
            out = shortest(o.fixed ? f.to_float(r.args) : f.to_float_cr(r.args));
            workspace_zero();
            return true;
        case Precision::dbl:
            out = shortest(o.fixed ? f.to_double(r.args) : f.to_double_cr(r.args));
            workspace_zero();
            return true;
        case Precision::ldbl:
            out = shortest(o.fixed ? f.to_long_double(r.args) : f.to_long_double_cr(r.args));
            workspace_zero();
            return true;
        case Precision::digits: return digits_value(f, r.args, o.digits, out, error, zero);
        case Precision::exact: {
            ondrel_exact e;
            ondrel_exact_init(&e);
            f.exact(r.args, &e);
            // Read while the record is still alive; it is freed two steps later.
            if (zero) *zero = record_is_zero(e);
            out = exact_text(&e, f.over_sqrt_pi);
            ondrel_exact_free(&e);
            return true;
        }
    }
    return false;
}

// Appends one line for each nonzero entry to out, leaving what is already there. If the entries
// fail, out is unchanged.
bool matrix_table_rows(int l, const Options &options, std::string &out, std::string &error) {
    std::vector<std::string> entries;
    if (!matrix_entries(l, options, entries, error)) return false;
    const int n = 2 * l + 1;
    for (int row = 0; row < n; ++row)
        for (int col = 0; col < n; ++col) {
            const std::string &e = entries[static_cast<size_t>(row * n + col)];
            if (e.empty()) continue;
            // Row and column indices run from 0 to 2l, so subtracting l gives orders from -l to l,
            // doubled for format_two_j. With l = 1, row 0 and column 2, the three numbers passed
            // are 2, -2 and 2.
            out += format_two_j(2 * l, options.two_j) + ' ' +
                   format_two_j(2 * (row - l), options.two_j) + ' ' +
                   format_two_j(2 * (col - l), options.two_j) + ' ' + e + '\n';
        }
    return true;
}

}  // namespace ondrel_cli
