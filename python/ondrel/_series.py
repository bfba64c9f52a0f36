"""Whole series: every j3 of a 3j or 6j series, every J of a Clebsch-Gordan series and
every l3 of a Gaunt series in one call, each member the correctly rounded single value."""

import numpy as np

from . import _core
from ._call import LimitError
from ._convert import _scalar_two_j, output_format, physical

_FORMAT_INDEX = {np.dtype(np.float32): 0, np.dtype(np.float64): 1,
                 np.dtype(np.longdouble): 2}


def _series(kind, func, names, args, two_j, dtype, integer):
    if not isinstance(two_j, (bool, np.bool_)):
        raise TypeError(f"{func}: two_j must be True or False")
    t = tuple(_scalar_two_j(func, n, x, bool(two_j), integer) for n, x in zip(names, args))
    fmt = _FORMAT_INDEX[output_format(func, dtype, None)]
    first, values = _core.series(kind, fmt, t)
    if first < 0:
        shown = ", ".join(f"{n}={physical(v)}" for n, v in zip(names, t))
        raise LimitError(f"{func}({shown}): a member of the series would pass the library's "
                         f"limits (factorial arguments up to {_core.MAX_FACTORIAL_ARG}"
                         + (f", 2l+1 up to {_core.PRIME_SIEVE_LIMIT}" if integer else "") + ")")
    if values is None:
        values = np.empty(0, dtype=list(_FORMAT_INDEX)[fmt])
    steps = np.arange(len(values), dtype=np.int64)
    if two_j:
        js = first + 2 * steps
    elif integer:
        js = first // 2 + steps
    else:
        js = first / 2 + steps.astype(np.float64)
    return js, values


_DOC = """
Returns (momenta, values): two arrays of one length, values[k] the coefficient at
momenta[k], each correctly rounded (dtype numpy.float32, float64 or longdouble), equal to the
single call bit for bit.  The momenta are the physical values (float64 for momenta that may be
half-integers, int64 for degrees), or twice them with two_j=True.  A series without members
gives two empty arrays; LimitError when a member would pass the library's limits."""


def wigner3j_series_j3(j1, j2, m1, m2, *, two_j=False, dtype=None):
    return _series(0, "wigner3j_series_j3", ("j1", "j2", "m1", "m2"), (j1, j2, m1, m2), two_j,
                   dtype, False)


def wigner6j_series_j3(j1, j2, j4, j5, j6, *, two_j=False, dtype=None):
    return _series(1, "wigner6j_series_j3", ("j1", "j2", "j4", "j5", "j6"),
                   (j1, j2, j4, j5, j6), two_j, dtype, False)


def clebsch_gordan_series_j(j1, m1, j2, m2, *, two_j=False, dtype=None):
    return _series(2, "clebsch_gordan_series_j", ("j1", "m1", "j2", "m2"), (j1, m1, j2, m2),
                   two_j, dtype, False)


def gaunt_series_l3(l1, m1, l2, m2, *, two_j=False, dtype=None):
    return _series(3, "gaunt_series_l3", ("l1", "m1", "l2", "m2"), (l1, m1, l2, m2), two_j,
                   dtype, True)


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
