"""Exact angular-momentum coupling coefficients.

Wigner 3j, 6j and 9j symbols, Clebsch-Gordan, Racah W, Fano X, Gaunt and real Gaunt
coefficients and Wigner's d(pi/2), computed exactly by the ondrel library and rounded once;
Wigner's d(beta) and D(alpha, beta, gamma), the spherical harmonics Y(l,m) and the real
harmonics S(l,m) correctly rounded.  Arguments are the
physical momenta (int, float, fractions.Fraction, NumPy scalars or arrays; integers or
half-integers exactly), in the C library's order; ``two_j=True`` takes the doubled integers.

Every coefficient function takes these keyword options:

- ``dtype``: numpy.float32, numpy.float64 (default) or numpy.longdouble;
- ``fixed=True``: the library's fixed-sequence value instead of the correctly rounded one;
- ``exact=True``: a SymPy expression; ``prec=B``: an mpmath.mpf rounded to B bits;
  ``digits=N``: a string of N significant digits, every one correct;
- ``out``: an output array, as for a NumPy ufunc;
- ``threads``: worker threads for arrays of 10,000 elements or more (default: the
  environment variable ONDREL_NUM_THREADS, else every core).

See docs/python.md for the conventions, limits and errors.
"""

import atexit as _atexit
import os as _os

from . import _core
from ._call import FAMILIES, FAMILY_INDEX, LimitError, general
from ._rotation import (wigner_D, wigner_d_half_pi_matrix, wigner_small_d,
                        wigner_small_d_matrix)
from ._harmonics import real_ylm, real_ylm_all, ylm, ylm_all
from ._matrices import real_wigner_D_matrix, wigner_D_matrix
from ._series import (clebsch_gordan_series_j, gaunt_series_l3, wigner3j_series_j3,
                      wigner6j_series_j3)
from ._tensor import real_ylm_in_complex_ylm, wigner3j_tensor

__all__ = ["wigner3j", "wigner6j", "wigner9j", "clebsch_gordan", "racah_w", "fano_x", "gaunt",
           "gaunt_real", "wigner_d_half_pi", "wigner_d_half_pi_matrix", "wigner_small_d",
           "wigner_small_d_matrix", "wigner_D", "wigner_D_matrix", "real_wigner_D_matrix",
           "real_ylm_in_complex_ylm", "wigner3j_tensor", "wigner3j_series_j3",
           "wigner6j_series_j3", "clebsch_gordan_series_j", "gaunt_series_l3", "ylm", "real_ylm",
           "ylm_all", "real_ylm_all", "LimitError",
           "MAX_FACTORIAL_ARG", "shutdown_threads"]

MAX_FACTORIAL_ARG = _core.MAX_FACTORIAL_ARG
# The version of the C library actually loaded (ondrel_version()), which the package's
# installed metadata also carries.
__version__ = _core.LIBRARY_VERSION


def __getattr__(name):
    # ondrel.sympy imports SymPy: loaded on first use, not with the package.
    if name == "sympy":
        import importlib
        return importlib.import_module(".sympy", __name__)
    raise AttributeError(f"module 'ondrel' has no attribute {name!r}")


_core.set_general(general)

# The worker threads stay between calls; they end at exit, and a child after fork makes
# its own.
shutdown_threads = _core.shutdown_threads
_atexit.register(_core.shutdown_threads)
_os.register_at_fork(after_in_child=_core._after_fork)
_evaluate = _core._evaluate
# Each family's index, looked up by its registry name once.
(_WIGNER3J, _WIGNER6J, _WIGNER9J, _CLEBSCH_GORDAN, _RACAH_W, _FANO_X, _GAUNT, _GAUNT_REAL,
 _WIGNER_D_HALF_PI) = (FAMILY_INDEX[name] for name in (
     "wigner3j", "wigner6j", "wigner9j", "clebsch_gordan", "racah_w", "fano_x", "gaunt",
     "gaunt_real", "wigner_d_half_pi"))


def _errors_nan(index, args, *options):
    from ._nan import errors_option, evaluate
    errors_option(FAMILIES[index][0], options[-1])
    return evaluate(index, args, *options[:-1])


_OPTIONS = """
Arguments are integers or half-integers (int, float, Fraction, NumPy scalars or arrays,
broadcast together); two_j=True takes twice each value as an integer.  A scalar call
gives a float, an array call a NumPy array (dtype float64 unless dtype or out says
otherwise); fixed=True gives the library's fixed-sequence value instead of the correctly
rounded one; exact=True a SymPy expression, prec=B an mpmath.mpf rounded to nearest at B
bits, digits=N a str of N correct significant digits (object arrays for array arguments).
Arguments that break a selection rule give 0.0.  Raises LimitError (a ValueError) when the
evaluation would pass the library's limits, ValueError for a value that is not an integer
or half-integer, TypeError for an argument of another type.  errors="nan" instead gives
NaN (None in object arrays) for each element that is not an integer or half-integer, lies
out of the two-j range or beyond the limits, and evaluates the others."""


def wigner3j(j1, j2, j3, m1, m2, m3, *, two_j=False, dtype=None, fixed=False, exact=False,
             prec=None, digits=None, threads=None, out=None, errors="raise"):
    if errors != "raise":
        return _errors_nan(_WIGNER3J, (j1, j2, j3, m1, m2, m3), two_j, dtype, fixed, exact, prec,
                           digits, threads, out, errors)
    return _evaluate(_WIGNER3J, (j1, j2, j3, m1, m2, m3), two_j, dtype, fixed, exact, prec, digits,
                     threads, out)


def wigner6j(j1, j2, j3, j4, j5, j6, *, two_j=False, dtype=None, fixed=False, exact=False,
             prec=None, digits=None, threads=None, out=None, errors="raise"):
    if errors != "raise":
        return _errors_nan(_WIGNER6J, (j1, j2, j3, j4, j5, j6), two_j, dtype, fixed, exact, prec,
                           digits, threads, out, errors)
    return _evaluate(_WIGNER6J, (j1, j2, j3, j4, j5, j6), two_j, dtype, fixed, exact, prec, digits,
                     threads, out)


def wigner9j(j1, j2, j3, j4, j5, j6, j7, j8, j9, *, two_j=False, dtype=None, fixed=False,
             exact=False, prec=None, digits=None, threads=None, out=None, errors="raise"):
    if errors != "raise":
        return _errors_nan(_WIGNER9J, (j1, j2, j3, j4, j5, j6, j7, j8, j9), two_j, dtype, fixed,
                           exact, prec, digits, threads, out, errors)
    return _evaluate(_WIGNER9J, (j1, j2, j3, j4, j5, j6, j7, j8, j9), two_j, dtype, fixed, exact,
                     prec, digits, threads, out)


def clebsch_gordan(j1, m1, j2, m2, J, M, *, two_j=False, dtype=None, fixed=False, exact=False,
                   prec=None, digits=None, threads=None, out=None, errors="raise"):
    if errors != "raise":
        return _errors_nan(_CLEBSCH_GORDAN, (j1, m1, j2, m2, J, M), two_j, dtype, fixed, exact,
                           prec, digits, threads, out, errors)
    return _evaluate(_CLEBSCH_GORDAN, (j1, m1, j2, m2, J, M), two_j, dtype, fixed, exact, prec,
                     digits, threads, out)


def racah_w(a, b, c, d, e, f, *, two_j=False, dtype=None, fixed=False, exact=False, prec=None,
            digits=None, threads=None, out=None, errors="raise"):
    if errors != "raise":
        return _errors_nan(_RACAH_W, (a, b, c, d, e, f), two_j, dtype, fixed, exact, prec, digits,
                           threads, out, errors)
    return _evaluate(_RACAH_W, (a, b, c, d, e, f), two_j, dtype, fixed, exact, prec, digits,
                     threads, out)


def fano_x(j1, j2, j3, j4, j5, j6, j7, j8, j9, *, two_j=False, dtype=None, fixed=False,
           exact=False, prec=None, digits=None, threads=None, out=None, errors="raise"):
    if errors != "raise":
        return _errors_nan(_FANO_X, (j1, j2, j3, j4, j5, j6, j7, j8, j9), two_j, dtype, fixed,
                           exact, prec, digits, threads, out, errors)
    return _evaluate(_FANO_X, (j1, j2, j3, j4, j5, j6, j7, j8, j9), two_j, dtype, fixed, exact,
                     prec, digits, threads, out)


def gaunt(l1, m1, l2, m2, l3, m3, *, two_j=False, dtype=None, fixed=False, exact=False,
          prec=None, digits=None, threads=None, out=None, errors="raise"):
    if errors != "raise":
        return _errors_nan(_GAUNT, (l1, m1, l2, m2, l3, m3), two_j, dtype, fixed, exact, prec,
                           digits, threads, out, errors)
    return _evaluate(_GAUNT, (l1, m1, l2, m2, l3, m3), two_j, dtype, fixed, exact, prec, digits,
                     threads, out)


def gaunt_real(l1, m1, l2, m2, l3, m3, *, two_j=False, dtype=None, fixed=False, exact=False,
               prec=None, digits=None, threads=None, out=None, errors="raise"):
    if errors != "raise":
        return _errors_nan(_GAUNT_REAL, (l1, m1, l2, m2, l3, m3), two_j, dtype, fixed, exact, prec,
                           digits, threads, out, errors)
    return _evaluate(_GAUNT_REAL, (l1, m1, l2, m2, l3, m3), two_j, dtype, fixed, exact, prec,
                     digits, threads, out)


def wigner_d_half_pi(j, mp, m, *, two_j=False, dtype=None, fixed=False, exact=False,
                     prec=None, digits=None, threads=None, out=None, errors="raise"):
    if errors != "raise":
        return _errors_nan(_WIGNER_D_HALF_PI, (j, mp, m), two_j, dtype, fixed, exact, prec, digits,
                           threads, out, errors)
    return _evaluate(_WIGNER_D_HALF_PI, (j, mp, m), two_j, dtype, fixed, exact, prec, digits,
                     threads, out)


wigner3j.__doc__ = """The Wigner 3j symbol (j1 j2 j3; m1 m2 m3).
""" + _OPTIONS
wigner6j.__doc__ = """The Wigner 6j symbol {j1 j2 j3; j4 j5 j6}.
""" + _OPTIONS
wigner9j.__doc__ = """The Wigner 9j symbol {j1 j2 j3; j4 j5 j6; j7 j8 j9}.
""" + _OPTIONS
clebsch_gordan.__doc__ = """The Clebsch-Gordan coefficient <j1 m1 j2 m2 | J M>
(Condon-Shortley phase): (-1)^(j1-j2+M) sqrt(2J+1) (j1 j2 J; m1 m2 -M).  Each momentum is
followed by its projection: SymPy's clebsch_gordan(j1, j2, J, m1, m2, M) takes another
order, which typed in here gives another coefficient or 0; ondrel.sympy has SymPy's.
""" + _OPTIONS
racah_w.__doc__ = """The Racah W coefficient W(a b c d; e f) = (-1)^(a+b+c+d) {a b e; d c f}.
Its zeros carry that sign (-0.0 for odd a+b+c+d).
""" + _OPTIONS
fano_x.__doc__ = """The Fano X coefficient, sqrt((2j3+1)(2j6+1)(2j7+1)(2j8+1)) times the 9j
symbol {j1 j2 j3; j4 j5 j6; j7 j8 j9}.
""" + _OPTIONS
gaunt.__doc__ = """The Gaunt coefficient: the integral over the unit sphere of
Y(l1,m1) Y(l2,m2) Y(l3,m3), none conjugated (Condon-Shortley phase).  Degrees and orders are
integers, each degree followed by its order: SymPy's gaunt(l1, l2, l3, m1, m2, m3) takes
another order, which typed in here gives another coefficient or 0; ondrel.sympy has SymPy's.
""" + _OPTIONS
gaunt_real.__doc__ = """The real Gaunt coefficient: the integral over the unit sphere of
S(l1,m1) S(l2,m2) S(l3,m3), with the real harmonics S of real_ylm_in_complex_ylm.  Degrees
and orders are integers.
""" + _OPTIONS
wigner_d_half_pi.__doc__ = """Wigner's small-d matrix element d^j_{m'm}(pi/2) at the exact right
angle, with d^j_{m'm}(beta) = <j m'| exp(-i beta J_y) |j m> (so d^{1/2}_{1/2,-1/2} is
-sqrt(1/2)); exact=True gives the algebraic value.  |m|, |m'| <= j and j - m, j - m' integers,
else 0.0.  Not wigner_small_d(..., numpy.pi / 2), which is d at the double nearest pi/2.
""" + _OPTIONS
