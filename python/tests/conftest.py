"""Shared by the package's tests: the C library itself, reached through ctypes (the
package's own extension is not used for it), and small helpers."""

import ctypes
import os
from fractions import Fraction

import numpy as np
import pytest

import ondrel

# Heavy loops shrink under the sanitizer builds, which run the same tests far slower.
QUICK = os.environ.get("ONDREL_TEST_QUICK") == "1"


def _library_path():
    with open("/proc/self/maps") as maps:
        for line in maps:
            if "libondrel.so" in line:
                return line.split()[-1]
    raise RuntimeError("libondrel is not loaded")


class Library:
    """The C entry points of every family, as plain functions of two-j integers."""

    def __init__(self):
        self.dll = ctypes.CDLL(_library_path())

    def function(self, name, restype):
        fn = getattr(self.dll, name)
        fn.restype = restype
        return lambda *t: fn(*(ctypes.c_int(int(x)) for x in t))

    def rounded(self, family, fmt="d"):
        suffix = {"f": "_cr_f", "d": "_cr", "l": "_cr_l"}[fmt]
        restype = {"f": ctypes.c_float, "d": ctypes.c_double, "l": ctypes.c_longdouble}[fmt]
        return self.function(family + suffix, restype)

    def fixed(self, family, fmt="d"):
        suffix = {"f": "_f", "d": "", "l": "_l"}[fmt]
        restype = {"f": ctypes.c_float, "d": ctypes.c_double, "l": ctypes.c_longdouble}[fmt]
        return self.function(family + suffix, restype)


@pytest.fixture(scope="session")
def lib():
    return Library()


def half_ints(limit):
    """Two-j values 0 .. 2*limit."""
    return range(0, int(2 * limit) + 1)


def bits(x):
    """The bit pattern of a float32, float64 or longdouble, for exact comparisons."""
    a = np.asarray(x)
    return a.view(np.uint8).tobytes()[: a.dtype.itemsize if a.ndim == 0 else None]


def nearest_check(value_sq, x, mantissa_bits):
    """True when x (a binary float with that many significand bits) is the nearest to
    sqrt(value_sq) in magnitude, decided with exact rationals."""
    q = Fraction(x)
    if q == 0:
        return value_sq == 0
    m, e = np.frexp(float(abs(q)))  # e is exact: |q| in [2^(e-1), 2^e)
    e = int(e)
    if Fraction(2) ** (e - 1) > abs(q):
        e -= 1
    ulp = Fraction(2) ** (e - mantissa_bits)
    if abs(q) == Fraction(2) ** (e - 1):
        lo = abs(q) - ulp / 4  # below a power of two the spacing halves
    else:
        lo = abs(q) - ulp / 2
    hi = abs(q) + ulp / 2
    return lo * lo <= value_sq <= hi * hi


# Argument sets that exercise the limits of each family: (family, args in two-j form).
FAMILY_NAMES = [f[0] for f in ondrel.FAMILIES]
