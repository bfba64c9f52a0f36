"""The full call of a coefficient function: arguments, options, the ufuncs, and the
results as SymPy expressions, mpmath numbers or decimal strings."""

import numpy as np

from . import _core
from ._convert import boolean, count, output_format, physical, thread_count, two_j_arrays

LimitError = _core.LimitError

# Per family, from the library's registry: its name, argument names, whether its arguments
# are integers only (degrees and orders), and whether its value carries 1/sqrt(pi).
FAMILIES = _core.FAMILIES
# A family's position in FAMILIES, the index _core's functions take, by its registry name.
FAMILY_INDEX = {f[0]: k for k, f in enumerate(FAMILIES)}

_UFUNCS = tuple((getattr(_core, name + "_rounded"), getattr(_core, name + "_fixed"))
                for name, *_ in FAMILIES)

MAX_DIGITS = 1000000
MAX_PREC = 4 * 1024 * 1024
_CLOSED, _MPF, _DIGITS = 0, 1, 2


def limit_error(index, t, name=None):
    name = name or FAMILIES[index][0]
    names = FAMILIES[index][1]
    shown = ", ".join(f"{n}={physical(int(v))}" for n, v in zip(names, t))
    return LimitError(
        f"{name}({shown}): evaluating it would pass the library's limits "
        f"(factorial arguments up to {_core.MAX_FACTORIAL_ARG}"
        + (f", 2l+1 up to {_core.PRIME_SIEVE_LIMIT}" if FAMILIES[index][2] else "") + ")")


def _sympy_value(sign, a, b, c, over_sqrt_pi):
    """+-a sqrt(c) / b (over sqrt(pi)) as SymPy's own arithmetic would give it, built from
    its canonical parts: c is square-free, so sqrt(c) is already in SymPy's normal form and
    SymPy's search for square factors of c (most of the cost for large c) is not needed."""
    import sympy
    from sympy import Mul, Pow, S
    if sign == 0:
        return S.Zero
    factors = [] if c == 1 else [Pow(sympy.Integer(c), S.Half, evaluate=False)]
    if over_sqrt_pi:
        factors.append(Pow(S.Pi, -S.Half, evaluate=False))
    r = sympy.Rational(sign * a, b)
    if not factors:
        return r
    if r != 1:
        factors.insert(0, r)
    return factors[0] if len(factors) == 1 else Mul._from_args(tuple(factors))


def _mpf_value(man, exp):
    import mpmath
    from mpmath.libmp import from_man_exp
    return mpmath.mp.make_mpf(from_man_exp(man, exp))


def _objects(index, t, kind, param, threads):
    shape = np.broadcast(*t).shape if len(t) > 1 else np.shape(t[0])
    flat = tuple(np.ascontiguousarray(np.broadcast_to(x, shape), dtype=np.int32).ravel()
                 for x in t)
    bad = _core.first_beyond(index, flat)
    if bad >= 0:
        raise limit_error(index, [x[bad] for x in flat])
    values = _core.objects(kind, index, param, flat, threads)
    if kind == _CLOSED:
        over = FAMILIES[index][3]
        values = [_sympy_value(*v, over) for v in values]
    elif kind == _MPF:
        values = [_mpf_value(*v) for v in values]
    return values, shape


def _result_array(shape, fmt, out):
    """The array a numeric call fills: a new one, or out itself when it can take the
    values as they are (else out gets them afterwards, cast as a ufunc casts)."""
    if out is None:
        return np.empty(shape, dtype=fmt)
    if isinstance(out, tuple) and len(out) == 1:
        out = out[0]
    if not isinstance(out, np.ndarray):
        raise TypeError("return arrays must be of ArrayType")
    if np.broadcast_shapes(out.shape, shape) != out.shape:
        raise ValueError(f"non-broadcastable output operand with shape {out.shape} doesn't "
                         f"match the broadcast shape {np.broadcast_shapes(out.shape, shape)}")
    if not out.flags.writeable:
        raise ValueError("output array is read-only")
    if out.dtype == fmt and out.dtype.isnative and out.flags.aligned:
        return out
    if not np.can_cast(fmt, out.dtype, casting="same_kind"):
        raise TypeError(f"Cannot cast ufunc output from dtype('{fmt}') to "
                        f"dtype('{out.dtype}') with casting rule 'same_kind'")
    return np.empty(out.shape, dtype=fmt)


def numeric(kind, index, fixed, inputs, fmt, out, threads):
    """Fills a result with the values of the broadcast inputs on `threads` threads:
    _core.apply's kinds (0 a family, 1 d(beta), 2 D); the first element beyond the limits
    as its two-j arguments, or None, besides the result."""
    shape = np.broadcast_shapes(*(np.shape(x) for x in inputs))
    target = _result_array(shape, fmt, out)
    arrays = tuple(x if isinstance(x, np.ndarray) else np.asarray(x) for x in inputs)
    bad = _core.apply(kind, index, fixed, arrays, target, threads)
    if bad is not None:
        return None, bad
    if out is None:
        return (target[()] if target.ndim == 0 else target), None
    if isinstance(out, tuple):
        out = out[0]
    if target is not out:
        np.copyto(out, target, casting="same_kind")
    return out, None


def general(index, args, two_j, dtype, fixed, exact, prec, digits, threads, out):
    """Everything a call may ask for; the fast path of _core._evaluate sends the rest here."""
    name, names, integer, _ = FAMILIES[index]
    if not isinstance(two_j, (bool, np.bool_)):
        raise TypeError(f"{name}: two_j must be True or False")
    exact, fixed = boolean(name, "exact", exact), boolean(name, "fixed", fixed)
    modes = [m for m, on in (("exact", exact), ("prec", prec is not None),
                             ("digits", digits is not None)) if on]
    if len(modes) > 1:
        raise ValueError(f"{name}: {' and '.join(modes)} exclude each other")
    if modes and (dtype is not None or out is not None or fixed):
        raise ValueError(f"{name}: {modes[0]} gives Python objects; dtype, out and fixed "
                         "apply to numeric results only")
    n = thread_count(name, threads, _core.default_threads)
    t, scalar = two_j_arrays(name, names, args, bool(two_j), integer)
    if modes:
        if exact:
            kind, param = _CLOSED, 0
        elif prec is not None:
            kind, param = _MPF, count(name, "prec", prec, 1, MAX_PREC)
        else:
            kind, param = _DIGITS, count(name, "digits", digits, 1, MAX_DIGITS)
        values, shape = _objects(index, t, kind, param, n)
        if scalar:
            return values[0]
        result = np.empty(len(values), dtype=object)
        result[:] = values
        return result.reshape(shape)
    fmt = output_format(name, dtype, out)
    result, bad = numeric(0, index, bool(fixed), t, fmt, out, n)
    if bad is not None:
        raise limit_error(index, bad)
    if scalar and out is None and dtype is None:
        return float(result)
    return result
