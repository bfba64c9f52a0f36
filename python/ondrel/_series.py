"""Whole series: every j3 of a 3j or 6j series, every J of a Clebsch-Gordan series and
every l3 of a Gaunt series in one call, each member the correctly rounded single value."""

import numpy as np

from . import _core
from ._call import FAMILIES, FAMILY_INDEX, LimitError
from ._convert import _scalar_two_j, boolean, output_format, physical, thread_count

_FORMAT_INDEX = {np.dtype(np.float32): 0, np.dtype(np.float64): 1,
                 np.dtype(np.longdouble): 2}


# Per family with a series: its arguments from the free momentum and the series' fixed ones
# (all doubled).
_MEMBERS = {
    "wigner3j": lambda j3, j1, j2, m1, m2: (j1, j2, j3, m1, m2, -m1 - m2),
    "wigner6j": lambda j3, j1, j2, j4, j5, j6: (j1, j2, j3, j4, j5, j6),
    "clebsch_gordan": lambda J, j1, m1, j2, m2: (j1, m1, j2, m2, J, m1 + m2),
    "gaunt": lambda l3, l1, m1, l2, m2: (l1, m1, l2, m2, l3, -m1 - m2),
}


def _series(family, func, args, two_j, dtype, exact=False, prec=None, digits=None, out=None,
            threads=None):
    index = FAMILY_INDEX[family]
    names, integer = _core.SERIES[index], FAMILIES[index][2]
    if not isinstance(two_j, (bool, np.bool_)):
        raise TypeError(f"{func}: two_j must be True or False")
    t = tuple(_scalar_two_j(func, n, x, bool(two_j), integer) for n, x in zip(names, args))
    objects = boolean(func, "exact", exact) or prec is not None or digits is not None
    if objects and (dtype is not None or out is not None):
        raise ValueError(f"{func}: exact, prec and digits give Python objects; dtype and out "
                         "apply to numeric results only")
    if out is not None and not isinstance(out, np.ndarray):
        raise TypeError(f"{func}: out must be a NumPy array, not {type(out).__name__}")
    n = thread_count(func, threads, _core.default_threads)
    fmt = _FORMAT_INDEX[output_format(func, dtype, out)]
    first, values = _core.series(index, fmt, t)
    if first < 0:
        shown = ", ".join(f"{n}={physical(v)}" for n, v in zip(names, t))
        raise LimitError(f"{func}({shown}): a member of the series would pass the library's "
                         f"limits (factorial arguments up to {_core.MAX_FACTORIAL_ARG}"
                         + (f", 2l+1 up to {_core.PRIME_SIEVE_LIMIT}" if integer else "") + ")")
    if values is None:
        values = np.empty(0, dtype=list(_FORMAT_INDEX)[fmt])
    steps = np.arange(len(values), dtype=np.int64)
    doubled = first + 2 * steps
    if objects:
        import ondrel
        single = getattr(ondrel, family)
        values = single(*_MEMBERS[family](doubled, *t), two_j=True, exact=exact, prec=prec,
                        digits=digits, threads=n)
        values = np.asarray(values, dtype=object).reshape(len(doubled))
    elif out is not None:
        if out.shape != values.shape:
            raise ValueError(f"{func}: out has shape {out.shape}; the series has "
                             f"{len(values)} members")
        np.copyto(out, values, casting="same_kind")
        values = out
    if two_j:
        js = doubled
    elif integer:
        js = doubled // 2
    else:
        js = doubled / 2
    return js, values


_DOC = """
Returns (momenta, values): two arrays of one length, values[k] the coefficient at
momenta[k], each correctly rounded (dtype numpy.float32, float64 or longdouble), equal to the
single call bit for bit.  exact=True, prec=B and digits=N give object arrays of SymPy
expressions, mpmath numbers and strings, as the single functions do; out= an array of the
series' length to write into; threads= for those object arrays.  The momenta are the physical values (float64 for momenta that may be
half-integers, int64 for degrees), or twice them with two_j=True.  A series without members
gives two empty arrays; LimitError when a member would pass the library's limits."""


def wigner3j_series_j3(j1, j2, m1, m2, *, two_j=False, dtype=None, exact=False, prec=None,
                       digits=None, out=None, threads=None):
    return _series("wigner3j", "wigner3j_series_j3", (j1, j2, m1, m2), two_j, dtype, exact,
                   prec, digits, out, threads)


def wigner6j_series_j3(j1, j2, j4, j5, j6, *, two_j=False, dtype=None, exact=False, prec=None,
                       digits=None, out=None, threads=None):
    return _series("wigner6j", "wigner6j_series_j3", (j1, j2, j4, j5, j6), two_j, dtype, exact,
                   prec, digits, out, threads)


def clebsch_gordan_series_j(j1, m1, j2, m2, *, two_j=False, dtype=None, exact=False, prec=None,
                            digits=None, out=None, threads=None):
    return _series("clebsch_gordan", "clebsch_gordan_series_j", (j1, m1, j2, m2), two_j, dtype,
                   exact, prec, digits, out, threads)


def gaunt_series_l3(l1, m1, l2, m2, *, two_j=False, dtype=None, exact=False, prec=None,
                    digits=None, out=None, threads=None):
    return _series("gaunt", "gaunt_series_l3", (l1, m1, l2, m2), two_j, dtype, exact, prec,
                   digits, out, threads)


wigner3j_series_j3.__doc__ = """The 3j symbols (j1 j2 j3; m1 m2 -m1-m2) for every j3 from
max(|j1-j2|, |m1+m2|) to j1+j2.
""" + _DOC
wigner6j_series_j3.__doc__ = """The 6j symbols {j1 j2 j3; j4 j5 j6} for every j3 from
max(|j1-j2|, |j4-j5|) to min(j1+j2, j4+j5).
""" + _DOC
clebsch_gordan_series_j.__doc__ = """The coefficients <j1 m1 j2 m2 | J m1+m2> for every J from
max(|j1-j2|, |m1+m2|) to j1+j2.
""" + _DOC
gaunt_series_l3.__doc__ = """The Gaunt coefficients of (l1 m1), (l2 m2) and (l3, -m1-m2) for
every l3 from max(|l1-l2|, |m1+m2|) to l1+l2 (zero where l1+l2+l3 is odd).
""" + _DOC
