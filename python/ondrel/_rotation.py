"""Wigner's rotation matrices at an angle and as whole matrices: d(beta), D(alpha, beta,
gamma), and the matrices of d(pi/2) and d(beta).  The d(pi/2) family's limit test decides
where every one of them would stop."""

import numbers

import numpy as np

from . import _core
from ._call import FAMILIES, FAMILY_INDEX, MAX_PREC, _mpf_value, limit_error, numeric
from ._convert import _scalar_two_j, count, refuse_masked_or_time, thread_count, two_j_arrays

_HALF_PI = FAMILY_INDEX["wigner_d_half_pi"]
_NAMES = FAMILIES[_HALF_PI][1]
_SMALL_D_FORMATS = (np.dtype(np.float32), np.dtype(np.float64))


def _is_array(x):
    return isinstance(x, (np.ndarray, list, tuple)) and not isinstance(x, np.generic)


def _real_scalar(x):
    """A real number or an object that converts to one (an mpmath.mpf, a Decimal)."""
    if isinstance(x, (str, bytes, np.complexfloating)):
        return False
    if isinstance(x, numbers.Complex) and not isinstance(x, numbers.Real):
        return False
    return isinstance(x, (numbers.Real, np.number)) or hasattr(x, "__float__")


def _angle(func, name, x, fmt):
    """An angle (a real number or an array of them) as fmt: float64, or float32 read as
    the float nearest its float64 value."""
    bad = TypeError(f"{func}: {name} must be a real number or an array of real numbers, "
                    f"not {type(x).__name__}")
    refuse_masked_or_time(func, name, x, "a real number or an array of real numbers")
    if _is_array(x):
        a = np.asarray(x)
        if a.dtype.kind not in "biufO":
            raise TypeError(f"{func}: {name} must be a real number or an array of real "
                            f"numbers, not an array of {a.dtype}")
        if a.dtype.kind == "O":
            for v in a.flat:
                _angle(func, name, v, np.float64)
    elif not _real_scalar(x):
        raise bad
    try:
        with np.errstate(over="ignore"):
            return np.asarray(np.asarray(x, dtype=np.float64), dtype=fmt)
    except OverflowError:
        raise ValueError(f"{func}: {name} = {x!r} is beyond the range of float64") from None
    except (TypeError, ValueError):
        raise bad from None


_EXPONENT = 2 ** 30 - 2  # within MPFR's default exponent range


def _sympy_binary(func, v):
    """A SymPy angle for prec=: its exact binary value (a Float, a rational of power-of-two
    denominator), else refused: rounding pi/3 first would not give d(pi/3) at B bits."""
    import mpmath
    if getattr(v, "is_Rational", False) and v.q & (v.q - 1) == 0:
        from mpmath.libmp import from_man_exp
        return mpmath.mp.make_mpf(from_man_exp(int(v.p), 1 - int(v.q).bit_length()))
    raise ValueError(f"{func}: beta = {v} is not a binary number; with prec= give the angle "
                     "as an mpmath.mpf of the bits wanted (mpmath.mpf(sympy.N(beta, n))) or "
                     "a float")


def _binary_angles(func, beta, shape):
    """For prec=: the mpmath.mpf angles exactly, as (mantissa, exponent) per element (None
    for the others, which are read as float64); None when there are none."""
    import mpmath
    items = np.broadcast_to(np.asarray(beta, dtype=object), shape).ravel()
    found = False
    out = []
    for v in items:
        pair = None
        if type(v).__module__.startswith("sympy") and not getattr(v, "is_Float", False):
            v = _sympy_binary(func, v)
        if isinstance(v, mpmath.mpf) or getattr(v, "is_Float", False):
            v = mpmath.mp.make_mpf(v._mpf_) if not isinstance(v, mpmath.mpf) else v  # all bits
        if isinstance(v, mpmath.mpf) and v._mpf_[1] != 0:  # finite and nonzero
            sign, man, exp, bc = v._mpf_
            if abs(exp + bc) > _EXPONENT:
                raise ValueError(f"{func}: beta = {v} is beyond the exponent range of MPFR")
            pair, found = (-man if sign else man, exp), True
        out.append(pair)
    return out if found else None


def _ufunc_call(func, kind, t, angles, fmt, out, threads):
    result, bad = numeric(kind, _HALF_PI, False, (*t, *angles), fmt, out, threads)
    if bad is not None:
        raise limit_error(_HALF_PI, bad, func)
    return result


def _two_j_option(func, two_j):
    if not isinstance(two_j, (bool, np.bool_)):
        raise TypeError(f"{func}: two_j must be True or False")
    return bool(two_j)


def wigner_small_d(j, mp, m, beta, *, two_j=False, dtype=None, prec=None, threads=None,
                   out=None, errors="raise"):
    if errors != "raise":
        from ._nan import rotation
        return rotation("wigner_small_d", wigner_small_d, (j, mp, m), (beta,), two_j, errors,
                        dtype=dtype, prec=prec, threads=threads, out=out)
    if dtype is None and prec is None and threads is None and out is None:
        v = _core.rotation_fast(0, (j, mp, m, beta), two_j)
        if v is not None:
            return v
    func = "wigner_small_d"
    two_j = _two_j_option(func, two_j)
    if prec is not None and (dtype is not None or out is not None):
        raise ValueError(f"{func}: prec gives Python objects; dtype and out apply to numeric "
                         "results only")
    if dtype is not None:
        try:
            fmt = np.dtype(dtype)
        except TypeError:
            fmt = None
        if fmt not in _SMALL_D_FORMATS:
            raise TypeError(f"{func}: dtype must be numpy.float32 or numpy.float64, "
                            f"not {dtype!r}")
    elif isinstance(out, np.ndarray) and out.dtype == np.float32:
        fmt = _SMALL_D_FORMATS[0]
    else:
        fmt = _SMALL_D_FORMATS[1]
    n = thread_count(func, threads, _core.default_threads)
    t, scalar = two_j_arrays(func, _NAMES, (j, mp, m), two_j, False)
    b = _angle(func, "beta", beta, fmt)
    scalar = scalar and not _is_array(beta)
    if prec is not None:
        bits = count(func, "prec", prec, 1, MAX_PREC)
        shape = np.broadcast(*t, b).shape
        flat = [np.ascontiguousarray(np.broadcast_to(x, shape), dtype=dt).ravel()
                for x, dt in zip((*t, b), (np.int32,) * 3 + (np.float64,))]
        first = _core.first_beyond(_HALF_PI, tuple(flat[:3]))
        if first >= 0:
            raise limit_error(_HALF_PI, [x[first] for x in flat[:3]], func)
        import mpmath
        binary = _binary_angles(func, beta, shape) if not isinstance(beta, np.ndarray) or \
            beta.dtype.kind == "O" else None
        pairs = _core.small_d_mpfr(bits, *flat, n, binary)
        values = [mpmath.nan if man is None else _mpf_value(man, e) for man, e in pairs]
        if scalar:
            return values[0]
        result = np.empty(len(values), dtype=object)
        result[:] = values
        return result.reshape(shape)
    result = _ufunc_call(func, 1, t, (b,), fmt, out, n)
    if scalar and out is None and dtype is None:
        return float(result)
    return result


def wigner_D(j, mp, m, alpha, beta, gamma, *, two_j=False, threads=None, out=None,
             errors="raise"):
    if errors != "raise":
        from ._nan import rotation
        return rotation("wigner_D", wigner_D, (j, mp, m), (alpha, beta, gamma), two_j, errors,
                        threads=threads, out=out)
    if threads is None and out is None:
        v = _core.rotation_fast(1, (j, mp, m, alpha, beta, gamma), two_j)
        if v is not None:
            return v
    func = "wigner_D"
    two_j = _two_j_option(func, two_j)
    n = thread_count(func, threads, _core.default_threads)
    t, scalar = two_j_arrays(func, _NAMES, (j, mp, m), two_j, False)
    angles = tuple(_angle(func, name, x, np.float64)
                   for name, x in (("alpha", alpha), ("beta", beta), ("gamma", gamma)))
    scalar = scalar and not any(_is_array(x) for x in (alpha, beta, gamma))
    result = _ufunc_call(func, 2, t, angles, np.dtype(np.complex128), out,
                         n)
    if scalar and out is None:
        return complex(result)
    return result


def _matrix(func, j, beta, two_j):
    two_j = _two_j_option(func, two_j)
    if _is_array(j) and np.ndim(j) != 0:
        raise TypeError(f"{func}: j must be a number, not {type(j).__name__}")
    tj = _scalar_two_j(func, "j", j, two_j, False)
    if tj < 0:
        raise ValueError(f"{func}: j = {j!r} is negative")
    if tj > _core.MAX_FACTORIAL_ARG:
        raise limit_error(_HALF_PI, (tj,), func)
    out = np.empty((tj + 1, tj + 1), dtype=np.float64)
    filled = _core.rotation_matrix(tj, beta, out)
    assert filled == out.size
    return out


def wigner_d_half_pi_matrix(j, *, two_j=False):
    return _matrix("wigner_d_half_pi_matrix", j, None, two_j)


def wigner_small_d_matrix(j, beta, *, two_j=False):
    func = "wigner_small_d_matrix"
    if _is_array(beta) and np.ndim(beta) > 0:
        from ._matrices import _momentum, small_d_matrices
        return small_d_matrices(func, _momentum(func, "j", j, _two_j_option(func, two_j)), beta)
    return _matrix(func, j, float(_angle(func, "beta", beta, np.float64)), two_j)


_LIMITS = """Raises LimitError (a ValueError) when j + max(|m|, |m'|) passes the library's factorial
limit (20020), as ondrel.wigner_d_half_pi would; ValueError for a momentum that is not an
integer or half-integer, TypeError for an argument of another type."""

wigner_small_d.__doc__ = """Wigner's small-d matrix element
d^j_{m'm}(beta) = <j m'| exp(-i beta J_y) |j m> of the binary angle beta (radians), correctly
rounded to nearest: d^{1/2}_{1/2,1/2} is cos(beta/2), d^{1/2}_{1/2,-1/2} is -sin(beta/2).

j, mp (m') and m are integers or half-integers (two_j=True: twice each value as an integer),
beta any real number; all four broadcast together.  A scalar call gives a float, an array
call a NumPy float64 array; dtype=numpy.float32 (or a float32 out) evaluates at the float
nearest each beta and rounds to float32; prec=B gives an mpmath.mpf rounded to nearest at B
bits (object arrays for array arguments) of the float64 beta, or of an mpmath.mpf beta with
all its bits.  Exact cases: beta = 0 gives the identity, j = 0 gives 1, a selection rule
(|m|, |m'| <= j, j - m and j - m' integers) gives 0.0, a NaN or infinite beta NaN.
numpy.pi / 2 is not the right angle: use wigner_d_half_pi for that.  threads and
errors="nan" (NaN, or None with prec, for momenta that are not integers or half-integers or
lie beyond the limits) as for the other functions.
""" + _LIMITS

wigner_D.__doc__ = """Wigner's D matrix element D^j_{m'm}(alpha, beta, gamma) =
exp(-i m' alpha) d^j_{m'm}(beta) exp(-i m gamma) (z-y-z Euler angles in radians), as a complex
number whose real and imaginary parts are each correctly rounded to nearest.

Arguments as for wigner_small_d plus the angles alpha and gamma; all six broadcast together.
A scalar call gives a complex, an array call a NumPy complex128 array (out= a complex128
array).  A phase m' alpha + m gamma that is exactly 0 gives an imaginary part +0.0; any NaN
or infinite angle gives NaN in both parts.
""" + _LIMITS

wigner_d_half_pi_matrix.__doc__ = """The whole d^j(pi/2) matrix, each entry correctly rounded
to nearest: a float64 array of shape (2j+1, 2j+1) whose row m'+j, column m+j holds d^j_{m'm}(pi/2).

j is an integer or half-integer >= 0 (two_j=True: 2j as an integer).  Raises LimitError
for 2j > 20020, ValueError for a negative j or one that is not an integer or half-integer.
"""

wigner_small_d_matrix.__doc__ = """The whole d^j(beta) matrix of the binary angle beta (a float64),
each entry correctly rounded to nearest, as wigner_d_half_pi_matrix lays it out (row m'+j,
column m+j).  For an array of angles, an array of shape beta.shape + (2j+1, 2j+1) holding
the matrix of each.  A NaN or infinite beta gives NaN entries.  Its cost grows as j^3: meant for
moderate j.  Errors as for wigner_d_half_pi_matrix.
"""
