"""errors="nan": invalid elements (not an integer or half-integer, out of the two-j range, or
beyond the library's limits) become NaN, or None in object arrays, and the others are
evaluated as by errors="raise"."""

import numpy as np

from . import _core
from ._call import FAMILIES, FAMILY_INDEX, general
from ._convert import _INT_MAX, _array_two_j, _scalar_two_j, boolean, refuse_masked_or_time

ERRORS = ("raise", "nan")
# The d(pi/2) family, whose limits and argument names the rotations share.
_HALF_PI = FAMILY_INDEX["wigner_d_half_pi"]


def errors_option(func, errors):
    if not isinstance(errors, str) or errors not in ERRORS:
        raise ValueError(f"{func}: errors must be 'raise' or 'nan', not {errors!r}")
    return errors


def _is_array(x):
    return isinstance(x, (np.ndarray, list, tuple)) and not isinstance(x, np.generic)


def _doubled(func, name, x, two_j, integer):
    """(two-j int32 array or scalar, mask of its invalid elements); a TypeError as ever."""
    refuse_masked_or_time(func, name, x)
    if not _is_array(x):
        try:
            return np.int32(_scalar_two_j(func, name, x, two_j, integer)), np.bool_(False)
        except ValueError:
            return np.int32(0), np.bool_(True)
    a = np.asarray(x)
    kind = a.dtype.kind
    if kind == "b":
        a, kind = a.astype(np.int64), "i"
    if kind in "iu":
        wide = a.astype(object) if a.dtype.itemsize >= 8 and kind == "u" else a
        limit = _INT_MAX if two_j else _INT_MAX // 2
        bad = np.asarray((wide > limit) | (wide < -limit), dtype=bool)
        t = np.where(bad, 0, a).astype(np.int64)
        t = (t if two_j else 2 * t).astype(np.int32)
    elif kind == "f":
        with np.errstate(invalid="ignore", over="ignore"):
            q = a if two_j else a * 2
            ok = np.isfinite(q) & (q == np.floor(q)) & (np.abs(q) <= _INT_MAX)
        bad = ~ok
        t = np.where(ok, q, 0).astype(np.int32)
    elif kind == "O":
        t = np.zeros(a.shape, dtype=np.int32)
        bad = np.zeros(a.shape, dtype=bool)
        for i, v in np.ndenumerate(a):
            try:
                t[i] = _scalar_two_j(func, name, v, two_j, integer)
            except ValueError:
                bad[i] = True
        return t, bad
    else:
        return _array_two_j(func, name, x, two_j, integer), None  # raises its TypeError
    if integer:
        bad = bad | (t % 2 != 0)
        t = np.where(bad, 0, t).astype(np.int32)
    return t, bad


def _beyond(index, flat):
    """Indices of the elements beyond the library's limits, by the exact test of each."""
    found = []
    start = 0
    while start < len(flat[0]):
        k = _core.first_beyond(index, tuple(x[start:] for x in flat))
        if k < 0:
            break
        found.append(start + k)
        start += k + 1
    return found


def evaluate(index, args, two_j, dtype, fixed, exact, prec, digits, threads, out):
    name, names, integer, _ = FAMILIES[index]
    if not isinstance(two_j, (bool, np.bool_)):
        raise TypeError(f"{name}: two_j must be True or False")
    pairs = [_doubled(name, n, x, bool(two_j), integer) for n, x in zip(names, args)]
    scalar = not any(_is_array(x) for x in args)
    shape = np.broadcast(*(t for t, _ in pairs)).shape
    flat = [np.array(np.broadcast_to(t, shape), dtype=np.int32).ravel()
            for t, _ in pairs]
    bad = np.zeros(int(np.prod(shape, dtype=np.int64)), dtype=bool)
    for _, b in pairs:
        bad |= np.broadcast_to(b, shape).ravel()
    for x in flat:
        x[bad] = 0  # every family is defined at all zeros
    bad[_beyond(index, flat)] = True
    for x in flat:
        x[bad] = 0
    objects = boolean(name, "exact", exact) or prec is not None or digits is not None
    if objects:
        keep = ~bad
        values = general(index, tuple(x[keep] for x in flat), True, dtype, fixed, exact, prec,
                         digits, threads, out)
        result = np.full(bad.shape, None, dtype=object)
        result[keep] = values
        return result[0] if scalar or shape == () else result.reshape(shape)
    result = general(index, tuple(x.reshape(shape) for x in flat), True, dtype, fixed, exact,
                     prec, digits, threads, out)
    if np.ndim(result) == 0 and not isinstance(result, np.ndarray):  # a scalar's value
        return type(result)("nan") if bad[0] else result
    result[np.broadcast_to(bad.reshape(shape), result.shape)] = np.nan
    return result


def rotation(func, fn, momenta, angles, two_j, errors, **options):
    """errors="nan" for wigner_small_d and wigner_D: the momenta checked element by element,
    the angles as errors="raise" takes them (a NaN angle gives NaN there already)."""
    errors_option(func, errors)
    if not isinstance(two_j, (bool, np.bool_)):
        raise TypeError(f"{func}: two_j must be True or False")
    pairs = [_doubled(func, n, x, bool(two_j), False)
             for n, x in zip(FAMILIES[_HALF_PI][1], momenta)]
    scalar = not any(_is_array(x) for x in (*momenta, *angles))
    shape = np.broadcast_shapes(*(np.shape(t) for t, _ in pairs),
                                *(np.shape(a) if _is_array(a) else () for a in angles))
    flat = [np.array(np.broadcast_to(t, shape), dtype=np.int32).ravel() for t, _ in pairs]
    bad = np.zeros(len(flat[0]), dtype=bool)
    for _, b in pairs:
        bad |= np.broadcast_to(b, shape).ravel()
    for x in flat:
        x[bad] = 0
    bad[_beyond(_HALF_PI, flat)] = True  # the d(pi/2) family decides the rotations' limits
    for x in flat:
        x[bad] = 0
    result = fn(*(x.reshape(shape) for x in flat), *angles, two_j=True, **options)
    if np.ndim(result) == 0 and not isinstance(result, np.ndarray):  # a scalar's value
        if not bad[0]:
            return result
        if options.get("prec") is not None:
            return None
        return complex(np.nan, np.nan) if isinstance(result, complex) else type(result)("nan")
    mask = np.broadcast_to(bad.reshape(shape), np.shape(result))
    result[mask] = None if result.dtype == object else \
        complex(np.nan, np.nan) if result.dtype.kind == "c" else np.nan  # NaN in both parts
    return result
