// What the parts of the extension module share.
#ifndef ONDREL_PY_EXTENSION_HPP
#define ONDREL_PY_EXTENSION_HPP

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "families.hpp"

#include <array>
#include <string>
#include <vector>

namespace ondrel_py {

// The state of one call of the package, kept per calling thread: set before a ufunc runs
// and read after it, since NumPy runs the loops on the calling thread.
struct CallState {
    int threads = 1;
    bool failed = false;        // some element would pass a limit
    int family = -1;            // and its family and two-j arguments
    std::array<int, kMaxArgs> args{};
};
CallState &call_state();

// Adds the ufuncs `<family>_rounded` and `<family>_fixed` of every family to the module.
// The module must have imported NumPy's C API already.
bool add_ufuncs(PyObject *module);

// Adds the ufuncs wigner_small_d_rounded and wigner_D_rounded.
bool add_rotation_ufuncs(PyObject *module);

// rotation_matrix(2j, beta or None, out) and small_d_mpfr(prec, 2j, 2m', 2m, beta, threads).
PyObject *rotation_matrix(PyObject *, PyObject *const *argv, Py_ssize_t argc);
PyObject *small_d_mpfr(PyObject *, PyObject *const *argv, Py_ssize_t argc);

// D_matrices(2j, alpha, beta, gamma, out, lo, hi): the D^j matrices of the rotations lo..hi-1
// of three float64 arrays into the complex128 array out of shape (n, 2j+1, 2j+1), by
// wigner_D_matrix_cr, without the GIL; returns the number of rotations done (fewer when a
// signal is pending).
PyObject *D_matrices(PyObject *, PyObject *const *argv, Py_ssize_t argc);

// Adds harmonics, harmonics_mpfr and harmonics_all (harmonics.cpp) to the module.
bool add_harmonics(PyObject *module);

// apply(kind, index, fixed, inputs, out, threads): a numeric array call (apply.cpp).
PyObject *apply(PyObject *, PyObject *const *argv, Py_ssize_t argc);

// series(family, format, args): a whole series of correctly rounded members of the family
// at that index of kFamily.
PyObject *series(PyObject *, PyObject *const *argv, Py_ssize_t argc);
// Finds the series' entry points of the families in the registry, after load_families;
// returns null, or the name of a family whose series the package cannot call.
const char *load_series();

// A two-j integer from an exact int or float, as the fast paths take them; false sends
// the call to the general path, which reports what is wrong.
bool fast_two_j(PyObject *x, bool two_j, bool integer, int &out);

// True when one evaluation of f at a surely fits in the memory left (cheap for small ones).
bool fits_scalar(const Family &f, const int *a);

// rotation_fast(kind, args, two_j): d(beta) (kind 0) or D (kind 1) of exact int and float
// arguments within the limits, else None.
PyObject *rotation_fast(PyObject *, PyObject *const *argv, Py_ssize_t argc);

// A list of (mantissa, exponent) pairs from hexadecimal mantissas and their exponents, the
// pair (None, 0) where the exponent is LONG_MIN; null with the Python error set on failure.
PyObject *mpf_parts_list(const std::vector<std::string> &mantissa,
                         const std::vector<long> &exponent);

// Numeric value of one element in a format; no limit check.
double evaluate_double(const Family &f, bool fixed, const int *args);

}  // namespace ondrel_py

#endif
