// The coefficient families the package offers, each as a row of library entry points
// reached through the public C interface only.
#ifndef ONDREL_PY_FAMILIES_HPP
#define ONDREL_PY_FAMILIES_HPP

#include <ondrel.h>

#include <cstdint>

namespace ondrel_py {

constexpr int kMaxArgs = 9;

// Output formats of the numeric loops.
enum Format { kFloat = 0, kDouble = 1, kLongDouble = 2, kFormats = 3 };

// A family as the package uses it: the registry's row (ondrel_family_find) and what the
// package reads from it, copied once when the module is initialised so that the loops
// call the entry points through plain pointers.
struct Family {
    const ondrel_family *row;  // the library's registry row
    const char *name;          // the Python function's name: the registry's name
    int nargs;                 // 3, 6 or 9
    char argnames[kMaxArgs][8];  // the Python parameters' names
    bool integer_args;         // degrees and orders: no half-integers
    bool over_sqrt_pi;         // the exact record holds the value times sqrt(pi)
    // The value rounded once to nearest in each format.
    float (*rounded_f)(const int *);
    double (*rounded_d)(const int *);
    long double (*rounded_l)(const int *);
    // The library's fixed-sequence value in each format.
    float (*fixed_f)(const int *);
    double (*fixed_d)(const int *);
    long double (*fixed_l)(const int *);
    // rop = the value rounded once to rop's precision in rnd; returns the ternary value.
    int (*rounded_mpfr)(mpfr_ptr, const int *, mpfr_rnd_t);
    // 1 when an evaluation of these arguments returns, 0 when it would stop at a limit.
    int (*within_limits)(const int *);
    // Largest factorial argument an evaluation may need (a bound).
    int (*max_factorial)(const int *);
    // The exact value into out, an initialised record (times sqrt(pi) when over_sqrt_pi).
    void (*exact)(const int *, ondrel_exact *);
    // Most terms the family's sum can have at these arguments, before the bound below.
    int64_t (*sum_terms)(const int *);

    // Upper bound on the term fractions an evaluation reserves.
    int64_t terms(const int *a) const;
};

// The families the package offers, in the order of ondrel.FAMILIES.
constexpr int kFamilies = 9;
extern Family kFamily[kFamilies];
// The position in kFamily of the family whose limits also bound d(beta), D and the
// matrices (wigner_d_half_pi); set with the table.
extern int d_half_pi_family;

// Fills kFamily from the library's registry; returns null, or the name of a family the
// package offers that the registry lacks or gives without a form the package calls.
const char *load_families();

// Fills need.own and need.shared from the library's memory figures of the elements
// need.at_largest and need.at_terms (ondrel_family_memory), each at least what the model
// below gives for the factorial cache of many elements up to need.largest.
struct Need;
void measure_need(const Family &f, Need &need);

// Bytes one thread needs to evaluate arguments whose largest factorial is n with `terms`
// term fractions: its factorial cache up to n! and the term vectors.
int64_t memory_for(int n, int64_t terms);
// Bytes of the process-wide factorial table of 2! .. n! (16-bit exponents).
int64_t shared_table_for(int n);
// Bytes one thread needs while that table holds every factorial it reads: its workspace
// and the one or two term vectors the evaluators then reserve.
int64_t memory_when_shared();

}  // namespace ondrel_py

#endif
