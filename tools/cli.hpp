// The ondrel command: what its parts share.  It reaches the library through the
// public header only.
#pragma once

#include <ondrel.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel_cli {

inline constexpr int kMaxArgs = 9;
using Args = std::array<int, kMaxArgs>;

// Largest degree of the harmonic matrix the command prints: (2l+1)^2 entries on one line.
inline constexpr int kMaxMatrixDegree = 200;
// Largest --digits value.
inline constexpr long kMaxDigits = 1000000;

enum class Kind : uint8_t {
    momentum,    // j: integer or half-integer
    projection,  // m of the momentum named by `partner`
    degree,      // l: integer only
    order,       // m of the degree named by `partner`: integer only
};

// A triad of argument positions whose momenta obey the triangle and parity rules.
struct Triad {
    int8_t a, b, c;
};

// A family as the command offers it: the library registry's row (names, arguments, entry
// points) and the selection rules that tables enumerate by.
struct Family {
    std::string_view name;       // the command's name of the family
    std::string_view title;      // what is computed, one line
    std::string_view signature;  // the arguments in the library's order
    int nargs;
    std::array<Kind, kMaxArgs> kinds;
    std::array<int8_t, kMaxArgs> partner;
    // Selection rules that tables enumerate by; the library decides the rest.
    std::array<Triad, 6> triads;
    int ntriads;
    std::array<int8_t, kMaxArgs> projection_sum;  // coefficients of a vanishing sum; all 0: none
    bool even_degree_sum;                         // l1 + l2 + l3 even
    bool over_sqrt_pi;                            // the exact record holds the value times sqrt(pi)
    const ondrel_family *lib;                     // the library's row; null for the matrix
    // The library's fixed sequence of roundings (--fixed).
    float to_float(const Args &a) const { return ondrel_family_f(lib)(a.data()); }
    double to_double(const Args &a) const { return ondrel_family_d(lib)(a.data()); }
    long double to_long_double(const Args &a) const { return ondrel_family_l(lib)(a.data()); }
    int max_factorial(const Args &a) const { return ondrel_family_max_factorial(lib)(a.data()); }
    // The nearest value, rounded once.
    float to_float_cr(const Args &a) const { return ondrel_family_cr_f(lib)(a.data()); }
    double to_double_cr(const Args &a) const { return ondrel_family_cr(lib)(a.data()); }
    long double to_long_double_cr(const Args &a) const { return ondrel_family_cr_l(lib)(a.data()); }
    // 1 when evaluating the arguments stays within the library's limits.
    int within_limits(const Args &a) const { return ondrel_family_within_limits(lib)(a.data()); }
    // Fills an initialised record with the exact value (times sqrt(pi) for the Gaunt families).
    void exact(const Args &a, ondrel_exact *out) const { ondrel_family_exact(lib)(a.data(), out); }
    bool is_matrix() const { return lib == nullptr; }
};

const std::vector<const Family *> &all_families();
const Family *find_family(std::string_view name);

// ---------------------------------------------------------------------------------------
// Numbers

// A token as a message shows it: quoted, at most 40 of its bytes, with NUL, control
// bytes, backslash and bytes from 0x7f written as escapes (\0, \t, \x1b, ...).
std::string quoted(std::string_view token);

// Parses one momentum: "3", "-3/2", "1.5" (or a raw doubled integer when two_j) into its
// two-j value.  A fraction is judged by its value, however long its digits.  Returns false
// with a message for malformed, non-half-integer or out-of-range text.
bool parse_two_j(std::string_view text, bool two_j, int &out, std::string &error);
// Parses a plain non-negative decimal integer (option values).
bool parse_count(std::string_view text, long lo, long hi, long &out);
// A two-j value as the command reads it back: "1", "-3/2", or the raw integer.
std::string format_two_j(int t, bool two_j);

// Shortest text that reads back to the same value.
std::string shortest(float v);
std::string shortest(double v);
std::string shortest(long double v);

// The library's texts of an exact record (divided by sqrt(pi) when over_sqrt_pi): its
// closed form as a computer-algebra system writes it ("-sqrt(3)/3", "1/9",
// "sqrt(15)/(10*sqrt(pi))"), and n significant digits, correctly rounded (ties to even);
// empty when the library could not settle them.
std::string exact_text(const ondrel_exact *e, bool over_sqrt_pi);
std::string exact_digits(const ondrel_exact *e, bool over_sqrt_pi, long n);

// ---------------------------------------------------------------------------------------
// Requests

enum class Precision { dbl, flt, ldbl, digits, exact };

struct Options {
    Precision precision = Precision::dbl;
    long digits = 0;
    bool two_j = false;
    bool fixed = false;  // the library's fixed-sequence conversion instead of the nearest value
};

struct Request {
    const Family *family = nullptr;
    Args args{};
    Options options;
};

// The argument names of a family, in its order ("j1", "m1", ..., "J", "M").
std::vector<std::string_view> arg_names(const Family &f);
// How a momentum argument is named in messages: "j1", or "2j1" with --two-j.
std::string arg_label(const Family &f, int i, bool two_j);

// Parses FAMILY ARGS... (positional, or every argument as NAME=VALUE in any order) and
// checks the limits.
bool parse_request(const std::vector<std::string_view> &words, const Options &options,
                   Request &out, std::string &error);
// The arguments of family f from words[1...] (words[0] names the family), not checked
// against the limits.
bool parse_arguments(const Family &f, const std::vector<std::string_view> &words,
                     const Options &options, Args &args, std::string &error);
// Checks that evaluating args stays within the library's factorial and prime limits:
// exactly, so that arguments a selection rule makes zero pass at any size.
bool check_limits(const Family &f, const Args &args, std::string &error);
// The selection rule that makes f(args) zero, as a sentence; empty when every rule holds.
std::string zero_rule(const Family &f, const Args &args, bool two_j);
// Largest factorial argument and number of sum terms that evaluating f(args) reserves
// memory for (0, 0 when a selection rule makes it zero).
struct Need {
    int factorial = 0;
    int64_t terms = 0;
    int64_t extra = 0;  // bytes beyond the cache and the term vectors
    // The whole of one evaluation on a thread that has evaluated nothing: the library's
    // figure (ondrel_family_memory) and extra; 0 when the library does not know the family.
    int64_t bytes = 0;
};
Need memory_need(const Family &f, const Args &args, const Options &o);
// Evaluates a parsed request into its printed value; *zero tells whether the value is zero.
bool evaluate(const Request &r, std::string &out, std::string &error, bool *zero = nullptr);
// Waits until the memory an evaluation needs is free; false with a message when it cannot be.
using Reserve = std::function<bool(const Need &, std::string &)>;
// ondrel series KIND ARGS... (words[0] is "series"): prints the series; the exit status.
int run_series(const std::vector<std::string_view> &words, const Options &options);
// The lines series KIND ARGS... prints ("j3 VALUE\n" each) into out after reserving their
// memory (when reserve is set): 0, or the exit status with a message in error.
int series_lines(const std::vector<std::string_view> &words, const Options &options,
                 const Reserve &reserve, std::string &out, std::string &error);
// ondrel rotation KIND ARGS... (words[0] is "rotation"): prints the element; the exit status.
int run_rotation(const std::vector<std::string_view> &words, const Options &options);
// The line rotation KIND ARGS... prints, with its newline, into out: 0, or the exit status
// with a message in error.
int rotation_line(const std::vector<std::string_view> &words, const Options &options,
                  std::string &out, std::string &error);
// ondrel ylm / real-ylm L M THETA PHI (words[0] names it): prints the harmonic; the exit status.
int run_harmonics(const std::vector<std::string_view> &words, const Options &options);
// The line ylm or real-ylm ARGS... prints, with its newline, into out: 0, or the exit
// status with a message in error.
int harmonics_line(const std::vector<std::string_view> &words, const Options &options,
                   std::string &out, std::string &error);
// The nonzero entries of the harmonic matrix of degree l, one "l mu m value" line each.
bool matrix_table_rows(int l, const Options &options, std::string &out, std::string &error);

}  // namespace ondrel_cli
