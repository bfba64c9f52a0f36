"""The functions of sympy.physics.wigner with SymPy's names, argument orders and results,
computed by ondrel:

    from ondrel.sympy import clebsch_gordan, wigner_3j, wigner_6j, wigner_9j, racah, gaunt

Each takes the arguments as SymPy's function of the same name does (int, float,
fractions.Fraction, SymPy or NumPy numbers) and returns the same SymPy expression: a
rational times the square root of a square-free integer (over sqrt(pi) for the Gaunt
coefficients), or S.Zero.  With prec=N (decimal digits, as in SymPy) the value is a SymPy
Float of SymPy's binary precision for N digits, correctly rounded to nearest; SymPy itself
sums terms already rounded, so its last digits may differ.

Where SymPy raises ValueError (a value that is not an integer or half-integer, for the 6j,
Racah and 9j symbols a triad whose sum is not an integer, for the Gaunt coefficients a value
that is not an int), these raise ValueError too.  Two cases differ on purpose: a 3j symbol or
Clebsch-Gordan coefficient whose j - m is not an integer is 0 here (SymPy returns a nonzero
number, an imaginary one for some Clebsch-Gordan coefficients), and arguments beyond the
library's limits raise ondrel.LimitError (a ValueError) where SymPy would compute for a long
time.  real_gaunt is here whatever the installed SymPy's version.
"""

import numbers
import operator
from fractions import Fraction

import numpy as np
import sympy

import ondrel
from ondrel import _core
from ondrel._call import FAMILIES, _sympy_value

_INT_MAX = 2147483647
_INDEX = {f[0]: k for k, f in enumerate(FAMILIES)}

__all__ = ["wigner_3j", "clebsch_gordan", "wigner_6j", "racah", "wigner_9j", "gaunt",
           "real_gaunt"]


def _two_j(func, name, x):
    """Twice a SymPy-style argument (an integer or half-integer) as an int."""
    if type(x) is int:
        return 2 * x
    q = None
    if isinstance(x, (bool, np.bool_, np.integer)):
        q = Fraction(int(x))
    elif isinstance(x, sympy.Basic):
        if x.is_Rational:
            q = Fraction(int(x.p), int(x.q))
        elif x.is_Float and x.is_finite:
            r = sympy.Rational(x)
            q = Fraction(int(r.p), int(r.q))
    elif isinstance(x, numbers.Rational):
        q = Fraction(x.numerator, x.denominator)
    elif isinstance(x, (float, np.floating)):
        if np.isfinite(x):
            q = Fraction(float(x))
    if q is None or (2 * q).denominator != 1:
        raise ValueError(f"{func}: {name} = {x} is not an integer or half-integer")
    return int(2 * q)


def _integer(func, name, x):
    """An int argument of the Gaunt coefficients: SymPy takes ints only (not 1.0)."""
    if isinstance(x, sympy.Basic):
        if x.is_Integer:
            return int(x)
    elif not isinstance(x, (float, np.floating)):
        try:
            return operator.index(x)
        except TypeError:
            pass
    raise ValueError(f"{func}: {name} = {x} is not an integer")


def _triads_integer(func, t, triads):
    """SymPy raises for a 6j, Racah or 9j symbol whose triad does not sum to an integer."""
    for a, b, c in triads:
        if (t[a] + t[b] + t[c]) % 2:
            raise ValueError(f"{func}: j values must be integer or half integer and fulfill "
                             "the triangle relation")


def _bits(prec):
    """SymPy's binary precision for prec decimal digits."""
    return max(1, int(round((int(prec) + 1) * 3.3219280948873626)))


def _result(fn, args, prec, two_j=True):
    if prec:
        bits = _bits(prec)
        v = fn(*args, two_j=two_j, prec=bits)
        return sympy.S.Zero if not v else sympy.Float(v, precision=bits)
    t = args if two_j else [2 * x for x in args]
    if all(-_INT_MAX <= x <= _INT_MAX for x in t):
        # One element straight to the library: the limit test, then the closed form.
        index = _INDEX[fn.__name__]
        flat = tuple(np.array([x], dtype=np.int32) for x in t)
        if _core.first_beyond(index, flat) < 0:
            (value,) = _core.objects(0, index, 0, flat, 1)
            return _sympy_value(*value, FAMILIES[index][3])
    return fn(*args, two_j=two_j, exact=True)  # raises the error of those arguments


def wigner_3j(j_1, j_2, j_3, m_1, m_2, m_3):
    """The 3j symbol (j_1 j_2 j_3; m_1 m_2 m_3), as sympy.physics.wigner.wigner_3j."""
    t = [_two_j("wigner_3j", n, x) for n, x in
         zip(("j_1", "j_2", "j_3", "m_1", "m_2", "m_3"), (j_1, j_2, j_3, m_1, m_2, m_3))]
    return _result(ondrel.wigner3j, t, None)


def clebsch_gordan(j_1, j_2, j_3, m_1, m_2, m_3):
    """The Clebsch-Gordan coefficient <j_1 m_1 j_2 m_2 | j_3 m_3>, in SymPy's argument
    order (the three momenta, then their projections)."""
    t = [_two_j("clebsch_gordan", n, x) for n, x in
         zip(("j_1", "j_2", "j_3", "m_1", "m_2", "m_3"), (j_1, j_2, j_3, m_1, m_2, m_3))]
    return _result(ondrel.clebsch_gordan, (t[0], t[3], t[1], t[4], t[2], t[5]), None)


def wigner_6j(j_1, j_2, j_3, j_4, j_5, j_6, prec=None):
    """The 6j symbol {j_1 j_2 j_3; j_4 j_5 j_6}, as sympy.physics.wigner.wigner_6j."""
    t = [_two_j("wigner_6j", f"j_{k + 1}", x) for k, x in
         enumerate((j_1, j_2, j_3, j_4, j_5, j_6))]
    _triads_integer("wigner_6j", t, ((0, 1, 2), (0, 4, 5), (3, 1, 5), (3, 4, 2)))
    return _result(ondrel.wigner6j, t, prec)


def racah(aa, bb, cc, dd, ee, ff, prec=None):
    """The Racah W coefficient W(aa bb cc dd; ee ff), as sympy.physics.wigner.racah."""
    t = [_two_j("racah", n, x) for n, x in
         zip(("aa", "bb", "cc", "dd", "ee", "ff"), (aa, bb, cc, dd, ee, ff))]
    _triads_integer("racah", t, ((0, 1, 4), (2, 3, 4), (0, 2, 5), (1, 3, 5)))
    return _result(ondrel.racah_w, t, prec)


def wigner_9j(j_1, j_2, j_3, j_4, j_5, j_6, j_7, j_8, j_9, prec=None):
    """The 9j symbol {j_1 j_2 j_3; j_4 j_5 j_6; j_7 j_8 j_9}, as
    sympy.physics.wigner.wigner_9j."""
    t = [_two_j("wigner_9j", f"j_{k + 1}", x) for k, x in
         enumerate((j_1, j_2, j_3, j_4, j_5, j_6, j_7, j_8, j_9))]
    _triads_integer("wigner_9j", t, ((0, 1, 2), (3, 4, 5), (6, 7, 8), (0, 3, 6), (1, 4, 7),
                                     (2, 5, 8)))
    return _result(ondrel.wigner9j, t, prec)


def _gaunt(func, fn, args, prec):
    names = ("l_1", "l_2", "l_3", "m_1", "m_2", "m_3")
    l1, l2, l3, m1, m2, m3 = (_integer(func, n, x) for n, x in zip(names, args))
    for n, v in zip(names, (l1, l2, l3, m1, m2, m3)):
        if abs(v) > 2**30 - 1:
            raise ValueError(f"{func}: {n} = {v} is out of range")
    return _result(fn, (l1, m1, l2, m2, l3, m3), prec, two_j=False)


def gaunt(l_1, l_2, l_3, m_1, m_2, m_3, prec=None):
    """The Gaunt coefficient, the integral of Y(l_1,m_1) Y(l_2,m_2) Y(l_3,m_3) over the
    sphere, in SymPy's argument order (the three degrees, then their orders)."""
    return _gaunt("gaunt", ondrel.gaunt, (l_1, l_2, l_3, m_1, m_2, m_3), prec)


def real_gaunt(l_1, l_2, l_3, m_1, m_2, m_3, prec=None):
    """The real Gaunt coefficient, the integral of three real spherical harmonics, in
    SymPy's argument order (the three degrees, then their orders): ondrel.gaunt_real."""
    return _gaunt("real_gaunt", ondrel.gaunt_real, (l_1, l_2, l_3, m_1, m_2, m_3), prec)
