"""Arguments into two-j int32 arrays, and the options of a call checked."""

import numbers
import os
import re
import sys
import warnings
from fractions import Fraction

import numpy as np

_INT_MAX = 2147483647
_FORMATS = (np.dtype(np.float32), np.dtype(np.float64), np.dtype(np.longdouble))


def _show(v):
    return repr(v.item() if isinstance(v, np.generic) else v)


def _bad_value(func, name, value, integer, two_j=False):
    if two_j:
        v = value.item() if isinstance(value, np.generic) else value
        if isinstance(v, numbers.Integral):  # odd: a half-integer where an integer is due
            return ValueError(f"{func}: {name} = {int(v)}/2 is not an integer "
                              f"(two_j=True reads {int(v)} as 2*{name})")
        return ValueError(f"{func}: 2*{name} = {_show(value)} is not an integer "
                          "(two_j=True takes twice each value)")
    kind = "an integer" if integer else "an integer or half-integer"
    return ValueError(f"{func}: {name} = {_show(value)} is not {kind}")


def _out_of_range(func, name, value, two_j):
    what = "a two-j value" if two_j else "twice its value"
    return ValueError(f"{func}: {name} = {_show(value)} is out of range "
                      f"({what} must lie within +-{_INT_MAX})")


def refuse_masked_or_time(func, name, x, what="a number or an array of numbers"):
    """A masked array's mask would be lost, and a time is not a momentum: both are refused,
    as arrays of datetime64 and timedelta64 are."""
    if isinstance(x, np.ma.MaskedArray):
        raise TypeError(f"{func}: {name} is a masked array; its mask would be ignored: pass "
                        f"numpy.ma.filled({name}, value) or {name}.data")
    if isinstance(x, (np.timedelta64, np.datetime64)):
        raise TypeError(f"{func}: {name} must be {what}, not {type(x).__name__}")


def _scalar_two_j(func, name, x, two_j, integer):
    """Twice x (x itself with two_j) as an int, or the error that says why not."""
    if isinstance(x, np.ndarray) and x.ndim == 0:
        x = x[()]  # a 0-d array is the number it holds
    if type(x) is int and -_INT_MAX <= (t := x if two_j else 2 * x) <= _INT_MAX and \
            not (integer and t % 2):
        return t
    refuse_masked_or_time(func, name, x)
    if isinstance(x, (bool, np.bool_)):
        x = int(x)
    if isinstance(x, (numbers.Integral, np.integer)):
        t = int(x) if two_j else 2 * int(x)
    elif isinstance(x, numbers.Rational):
        q = Fraction(x.numerator, x.denominator) * (1 if two_j else 2)
        if q.denominator != 1:
            raise _bad_value(func, name, x, integer, two_j)
        t = q.numerator
    elif isinstance(x, (numbers.Real, np.floating)):
        d = float(x) if not isinstance(x, np.longdouble) else x
        if not np.isfinite(d):
            raise _bad_value(func, name, x, integer, two_j)
        q = d if two_j else 2 * d
        if q != np.floor(q):
            raise _bad_value(func, name, x, integer, two_j)
        if abs(q) > _INT_MAX:
            raise _out_of_range(func, name, x, two_j)
        t = int(q)
    else:
        raise TypeError(f"{func}: {name} must be a number or an array of numbers, "
                        f"not {type(x).__name__}")
    if abs(t) > _INT_MAX:
        raise _out_of_range(func, name, x, two_j)
    if integer and t % 2 != 0:
        raise _bad_value(func, name, t if two_j else x, True, two_j)
    return t


def _array_two_j(func, name, x, two_j, integer):
    refuse_masked_or_time(func, name, x)
    a = np.asarray(x)
    kind = a.dtype.kind
    if kind == "b":
        a = a.astype(np.int64)
        kind = "i"
    if kind in "iu":
        big = a.astype(object) if a.dtype.itemsize >= 8 and kind == "u" else a
        limit = _INT_MAX if two_j else _INT_MAX // 2
        if a.dtype == np.int32 and two_j:
            # Only -2^31 lies outside; an int32 array is used as it is, without a copy.
            if a.size and a.min() < -limit:
                raise _out_of_range(func, name, a.flat[int(np.argmin(a))], two_j)
            t = a if a.dtype.isnative else a.astype(np.int32)
            if integer and np.any(t % 2 != 0):
                raise _bad_value(func, name, a.flat[int(np.argmax((t % 2 != 0).ravel()))], True)
            return t
        if a.size and (big.max() > limit or big.min() < -limit):
            bad = a.flat[int(np.argmax((big > limit) | (big < -limit)))]
            raise _out_of_range(func, name, bad, two_j)
        # np.multiply with its dtype: 2 * a would widen a 0-d array to int64.
        t = a.astype(np.int32) if two_j else np.multiply(a.astype(np.int32), 2, dtype=np.int32)
    elif kind == "f":
        q = a if two_j else a * 2
        ok = np.isfinite(q) & (q == np.floor(q))
        if not np.all(ok):
            raise _bad_value(func, name, a.flat[int(np.argmin(ok.ravel()))], integer, two_j)
        inside = np.abs(q) <= _INT_MAX
        if not np.all(inside):
            raise _out_of_range(func, name, a.flat[int(np.argmin(inside.ravel()))], two_j)
        t = q.astype(np.int32)
    elif kind == "O":
        t = np.empty(a.shape, dtype=np.int32)
        for i, v in np.ndenumerate(a):
            t[i] = _scalar_two_j(func, name, v, two_j, integer)
        return t
    else:
        raise TypeError(f"{func}: {name} must be a number or an array of numbers, "
                        f"not an array of {a.dtype}")
    if integer and np.any(t % 2 != 0):
        bad = int(np.argmax((t % 2 != 0).ravel()))
        raise _bad_value(func, name, int(t.flat[bad]) if two_j else a.flat[bad], True, two_j)
    return t


def two_j_arrays(func, names, args, two_j, integer):
    """The arguments as int32 arrays of doubled values; True when all were scalars."""
    out = []
    scalar = True
    for name, x in zip(names, args):
        if isinstance(x, (np.ndarray, list, tuple)) and not isinstance(x, np.generic):
            scalar = False
            out.append(_array_two_j(func, name, x, two_j, integer))
        else:
            out.append(np.int32(_scalar_two_j(func, name, x, two_j, integer)))
    return out, scalar


def output_format(func, dtype, out):
    """The numeric result type of a call: dtype, else out's, else float64."""
    if dtype is not None:
        try:
            d = np.dtype(dtype)
        except TypeError:
            d = None
        if d not in _FORMATS:
            raise TypeError(f"{func}: dtype must be numpy.float32, numpy.float64 or "
                            f"numpy.longdouble, not {dtype!r}")
        return d
    if isinstance(out, np.ndarray) and out.dtype in _FORMATS:
        return out.dtype
    return _FORMATS[1]


def boolean(func, option, value):
    """An on/off option: True or False only (not a string that happens to be truthy)."""
    if isinstance(value, (bool, np.bool_)):
        return bool(value)
    raise TypeError(f"{func}: {option} must be True or False, not {type(value).__name__}")


_warned_thread_variable = set()


def _check_thread_variable():
    """Warns once per value when ONDREL_NUM_THREADS is set but is not a positive count; the
    default is every core then."""
    value = os.environ.get("ONDREL_NUM_THREADS")
    if not value or value in _warned_thread_variable:
        return
    # What the extension takes: optional leading space and plus sign, then digits.
    if not (re.fullmatch(r"[ \t\n\v\f\r]*\+?[0-9]+", value) and int(value) > 0):
        _warned_thread_variable.add(value)
        level, frame = 2, sys._getframe(1)  # stacklevel 2 is the caller
        while frame is not None and frame.f_globals.get("__name__", "").startswith("ondrel"):
            level, frame = level + 1, frame.f_back
        warnings.warn(f"ondrel: ONDREL_NUM_THREADS={value!r} is not a positive integer; "
                      "using every core", RuntimeWarning, stacklevel=level)


def thread_count(func, threads, default):
    if threads is None:
        _check_thread_variable()
        return default()
    if isinstance(threads, bool) or not isinstance(threads, (numbers.Integral, np.integer)):
        raise TypeError(f"{func}: threads must be a positive int, not {type(threads).__name__}")
    if threads < 1:
        raise ValueError(f"{func}: threads must be at least 1, got {threads}")
    return min(int(threads), 1024)


def count(func, option, value, low, high):
    if isinstance(value, bool) or not isinstance(value, (numbers.Integral, np.integer)):
        raise TypeError(f"{func}: {option} must be an int, not {type(value).__name__}")
    if not low <= value <= high:
        raise ValueError(f"{func}: {option} must lie from {low} to {high}, got {value}")
    return int(value)


def physical(t):
    """A two-j integer as the physical value's text: 3 -> '3/2', 4 -> '2'."""
    return str(t // 2) if t % 2 == 0 else f"{t}/2"
