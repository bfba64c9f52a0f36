"""The spherical harmonics Y(l,m)(theta, phi) (complex) and the real harmonics S(l,m),
element by element and as whole sets at points, each part correctly rounded."""

import numpy as np

from . import _core
from ._call import MAX_PREC, _mpf_value, _result_array
from ._convert import (_scalar_two_j, count, physical, refuse_masked_or_time, thread_count,
                       two_j_arrays)
from ._rotation import _angle, _is_array, _two_j_option

_NAMES = ("l", "m")
_REALS = (np.dtype(np.float32), np.dtype(np.float64), np.dtype(np.longdouble))
_COMPLEXES = (np.dtype(np.complex64), np.dtype(np.complex128), np.dtype(np.clongdouble))


def _limit_error(func, names, values):
    shown = ", ".join(f"{n}={physical(int(v))}" for n, v in zip(names, values))
    return _core.LimitError(
        f"{func}({shown}): evaluating it would pass the library's limits "
        f"(l + |m| up to {_core.MAX_FACTORIAL_ARG})")


def _angle_format(func, real, dtype, out):
    """The angles' format (float32, float64 or longdouble): dtype's (a real one, or for Y
    its complex one), else out's, else float64."""
    results = _REALS if real else _COMPLEXES
    if dtype is not None:
        try:
            d = np.dtype(dtype)
        except TypeError:
            d = None
        if d in _REALS:
            return d
        if not real and d in _COMPLEXES:
            return _REALS[_COMPLEXES.index(d)]
        allowed = "numpy.float32, numpy.float64 or numpy.longdouble" + \
            ("" if real else " (or numpy.complex64, numpy.complex128, numpy.clongdouble)")
        raise TypeError(f"{func}: dtype must be {allowed}, not {dtype!r}")
    if isinstance(out, tuple) and len(out) == 1:
        out = out[0]
    if isinstance(out, np.ndarray) and out.dtype in results:
        return _REALS[results.index(out.dtype)]
    return _REALS[1]


def _angles(func, name, x, fmt):
    """An angle (a number or an array) in the format fmt; a long double array or scalar
    keeps all its bits there."""
    if fmt == _REALS[2]:
        refuse_masked_or_time(func, name, x, "a real number or an array of real numbers")
        if isinstance(x, np.longdouble) or \
                (isinstance(x, np.ndarray) and x.dtype == np.longdouble):
            return np.asarray(x)
        return np.asarray(_angle(func, name, x, np.float64), dtype=np.longdouble)
    return _angle(func, name, x, fmt)


_EXPONENT = 2 ** 30 - 2  # within MPFR's default exponent range


def _binary_angles(func, name, x, shape):
    """For prec=: the mpmath.mpf angles (and SymPy Floats) exactly, as (mantissa, exponent)
    per element (None for the others, read as float64); None when there are none."""
    import mpmath
    items = np.broadcast_to(np.asarray(x, dtype=object), shape).ravel()
    found = False
    out = []
    for v in items:
        pair = None
        if getattr(v, "is_Float", False):
            v = mpmath.mp.make_mpf(v._mpf_)  # all its bits
        if isinstance(v, mpmath.mpf) and v._mpf_[1] != 0:  # finite and nonzero
            sign, man, exp, bc = v._mpf_
            if abs(exp + bc) > _EXPONENT:
                raise ValueError(f"{func}: {name} = {v} is beyond the exponent range of MPFR")
            pair, found = (-man if sign else man, exp), True
        out.append(pair)
    return out if found else None


def _flat(arrays, shape, types):
    return [np.ascontiguousarray(np.broadcast_to(x, shape), dtype=dt).ravel()
            for x, dt in zip(arrays, types)]


def _evaluate(func, real, l, m, theta, phi, two_j, dtype, prec, threads, out):
    two_j = _two_j_option(func, two_j)
    if prec is not None and (dtype is not None or out is not None):
        raise ValueError(f"{func}: prec gives Python objects; dtype and out apply to numeric "
                         "results only")
    fmt = np.dtype(np.float64) if prec is not None else _angle_format(func, real, dtype, out)
    n = thread_count(func, threads, _core.default_threads)
    t, scalar = two_j_arrays(func, _NAMES, (l, m), two_j, True)
    angles = [_angles(func, name, x, fmt) for name, x in (("theta", theta), ("phi", phi))]
    scalar = scalar and not any(_is_array(x) for x in (theta, phi))
    if prec is not None:
        bits = count(func, "prec", prec, 1, MAX_PREC)
        shape = np.broadcast_shapes(*(np.shape(x) for x in (*t, *angles)))
        flat = _flat((*t, *angles), shape, (np.int32,) * 2 + (np.float64,) * 2)
        binary = [_binary_angles(func, name, x, shape)
                  if not isinstance(x, np.ndarray) or x.dtype.kind == "O" else None
                  for name, x in (("theta", theta), ("phi", phi))]
        pairs = _core.harmonics_mpfr(real, bits, *flat, n, *binary)
        if isinstance(pairs, int):
            raise _limit_error(func, _NAMES, [x[pairs] for x in flat[:2]])
        import mpmath
        parts = [mpmath.nan if man is None else _mpf_value(man, e) for man, e in pairs]
        # make_mpc keeps every bit (mpmath.mpc() would round to mpmath's own precision).
        values = parts if real else [mpmath.mp.make_mpc((parts[2 * i]._mpf_,
                                                         parts[2 * i + 1]._mpf_))
                                     for i in range(len(parts) // 2)]
        if scalar:
            return values[0]
        result = np.empty(len(values), dtype=object)
        result[:] = values
        return result.reshape(shape)
    result_format = fmt if real else _COMPLEXES[_REALS.index(fmt)]
    shape = np.broadcast_shapes(*(np.shape(x) for x in (*t, *angles)))
    target = _result_array(shape, result_format, out)
    if not target.flags.c_contiguous:
        target = np.empty(target.shape, dtype=result_format)
    flat = _flat((*t, *angles), target.shape, (np.int32,) * 2 + (fmt,) * 2)
    bad = _core.harmonics(real, *flat, target.reshape(-1), n)
    if bad >= 0:
        raise _limit_error(func, _NAMES, [x[bad] for x in flat[:2]])
    if out is not None:
        if isinstance(out, tuple):
            out = out[0]
        if target is not out:
            np.copyto(out, target, casting="same_kind")
        return out
    if scalar and dtype is None:
        return float(target[()]) if real else complex(target[()])
    return target[()] if target.ndim == 0 else target


def _nan_evaluate(func, real, l, m, theta, phi, two_j, **options):
    """errors="nan": degrees and orders that are not integers, or lie beyond the limits,
    give NaN (None with prec); the angles are taken as errors="raise" takes them."""
    from ._nan import _doubled
    two_j = _two_j_option(func, two_j)
    pairs = [_doubled(func, name, x, two_j, True) for name, x in zip(_NAMES, (l, m))]
    scalar = not any(_is_array(x) for x in (l, m, theta, phi))
    shape = np.broadcast_shapes(*(np.shape(t) for t, _ in pairs),
                                *(np.shape(a) if _is_array(a) else () for a in (theta, phi)))
    flat = [np.array(np.broadcast_to(t, shape), dtype=np.int32).ravel() for t, _ in pairs]
    bad = np.zeros(len(flat[0]), dtype=bool)
    for _, b in pairs:
        bad |= np.broadcast_to(b, shape).ravel()
    for x in flat:
        x[bad] = 0
    beyond = np.zeros(len(flat[0]), dtype=bool)
    _core.harmonics_beyond(*flat, beyond)
    bad |= beyond
    for x in flat:
        x[bad] = 0
    result = _evaluate(func, real, *(x.reshape(shape) for x in flat), theta, phi, True,
                       **options)
    if np.ndim(result) == 0 and not isinstance(result, np.ndarray):  # a scalar's value
        if not bad[0]:
            return result
        if options.get("prec") is not None:
            return None
        return type(result)("nan") if real else type(result)(complex(np.nan, np.nan))
    mask = np.broadcast_to(bad.reshape(shape), np.shape(result))
    result[mask] = None if result.dtype == object else \
        complex(np.nan, np.nan) if result.dtype.kind == "c" else np.nan
    return result


def _call(func, real, l, m, theta, phi, two_j, dtype, prec, threads, out, errors):
    if errors != "raise":
        from ._nan import errors_option
        errors_option(func, errors)
        return _nan_evaluate(func, real, l, m, theta, phi, two_j, dtype=dtype, prec=prec,
                             threads=threads, out=out)
    return _evaluate(func, real, l, m, theta, phi, two_j, dtype, prec, threads, out)


def _plain(l, m, theta, phi, two_j, dtype, prec, threads, out, errors):
    """True for a scalar call of plain ints and floats with no option: the fast path."""
    return type(l) is int and type(m) is int and type(theta) is float and \
        type(phi) is float and two_j is False and dtype is None and prec is None and \
        threads is None and out is None and errors == "raise"


def ylm(l, m, theta, phi, *, two_j=False, dtype=None, prec=None, threads=None, out=None,
        errors="raise"):
    if _plain(l, m, theta, phi, two_j, dtype, prec, threads, out, errors):
        v = _core.harmonics_scalar(False, l, m, theta, phi)
        if v is not None:
            return v
    return _call("ylm", False, l, m, theta, phi, two_j, dtype, prec, threads, out, errors)


def real_ylm(l, m, theta, phi, *, two_j=False, dtype=None, prec=None, threads=None, out=None,
             errors="raise"):
    if _plain(l, m, theta, phi, two_j, dtype, prec, threads, out, errors):
        v = _core.harmonics_scalar(True, l, m, theta, phi)
        if v is not None:
            return v
    return _call("real_ylm", True, l, m, theta, phi, two_j, dtype, prec, threads, out, errors)


def _all(func, real, lmax, theta, phi, two_j, threads):
    two_j = _two_j_option(func, two_j)
    if _is_array(lmax) and np.ndim(lmax) != 0:
        raise TypeError(f"{func}: lmax must be a number, not {type(lmax).__name__}")
    tl = _scalar_two_j(func, "lmax", lmax, two_j, True)
    if tl < 0:
        raise ValueError(f"{func}: lmax = {lmax!r} is negative")
    n = thread_count(func, threads, _core.default_threads)
    angles = [_angle(func, name, x, np.float64) for name, x in (("theta", theta), ("phi", phi))]
    shape = np.broadcast_shapes(*(np.shape(x) for x in angles))
    flat = _flat(angles, shape, (np.float64,) * 2)
    if tl > _core.MAX_FACTORIAL_ARG:
        raise _limit_error(func, ("lmax",), (tl,))
    per = (tl // 2 + 1) ** 2
    result = np.empty(shape + (per,), dtype=np.float64 if real else np.complex128)
    got = _core.harmonics_all(real, tl, *flat, result.reshape(-1), n)
    if got < 0:
        raise _limit_error(func, ("lmax",), (tl,))
    assert got == per
    return result


def ylm_all(lmax, theta, phi, *, two_j=False, threads=None):
    return _all("ylm_all", False, lmax, theta, phi, two_j, threads)


def real_ylm_all(lmax, theta, phi, *, two_j=False, threads=None):
    return _all("real_ylm_all", True, lmax, theta, phi, two_j, threads)


_COMMON = """l and m are integers (two_j=True: 2l and 2m as even integers), theta the polar and
phi the azimuthal angle in radians (any real numbers: theta is taken through cos(theta) and
sin(theta), so (theta, phi) and (-theta, phi + pi) give the same value); all four broadcast
together.  |m| > l or a negative l gives 0, a NaN or infinite angle NaN.

dtype=numpy.float32, numpy.float64 (the default) or numpy.longdouble evaluates at the angles
in that format (float32: the float nearest each float64 angle) and rounds to it; out= an
array of a result type selects the format as dtype would.  prec=B gives mpmath values
rounded to nearest at B bits of the float64 angles, or of mpmath.mpf angles with all their
bits (object arrays for array arguments).
threads= the worker threads of a long call; errors="nan": NaN (None with prec) for degrees
and orders that are not integers or lie beyond the limits.  Raises LimitError (a ValueError)
when l + |m| passes the library's factorial limit (20020), ValueError for a degree or order
that is not an integer, TypeError for an argument of another type."""

ylm.__doc__ = """The spherical harmonic Y(l,m)(theta, phi), orthonormal on the sphere with the
Condon-Shortley phase, as a complex number whose real and imaginary parts are each the exact
value at the given angles rounded once to nearest.  A scalar call gives a complex, an array
call a NumPy complex array (complex64, complex128 or clongdouble by the format); prec= gives
mpmath.mpc values.  The imaginary part is +0.0 for m = 0 and at phi = 0, both parts for m != 0
at theta = 0.

""" + _COMMON

real_ylm.__doc__ = """The real spherical harmonic S(l,m)(theta, phi) = sum over mu of
U[mu][m] Y(l,mu)(theta, phi), U the matrix of ondrel.real_ylm_in_complex_ylm (the basis of
gaunt_real), correctly rounded to nearest.  A scalar call gives a float, an array call a
NumPy array of the format; prec= gives mpmath.mpf values.

""" + _COMMON

_ALL = """lmax is an integer >= 0 (two_j=True: 2 lmax), theta and phi float64 angles (numbers or
arrays that broadcast together).  The last axis holds entry (l, m) at index l*l + l + m, each
equal to the single function's value at the same angles.  threads= the worker threads (one
point per thread at a time).  Raises LimitError for lmax > 20020, ValueError for a negative
lmax or one that is not an integer."""

ylm_all.__doc__ = """Every spherical harmonic Y(l,m)(theta, phi) with l <= lmax, as a complex128
array of shape broadcast(theta, phi).shape + ((lmax+1)**2,), each part correctly rounded.

""" + _ALL

real_ylm_all.__doc__ = """Every real spherical harmonic S(l,m)(theta, phi) with l <= lmax, as a
float64 array of shape broadcast(theta, phi).shape + ((lmax+1)**2,), correctly rounded.

""" + _ALL
