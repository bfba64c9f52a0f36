"""Whole arrays: the real-to-complex harmonic matrix and 3j coupling tensors."""

import numbers

import numpy as np

from . import _core
from ._convert import _scalar_two_j, output_format

_COMPLEX = (np.dtype(np.complex64), np.dtype(np.complex128), np.dtype(np.clongdouble))


def _degree(func, name, l):
    if isinstance(l, np.ndarray) and l.ndim == 0:
        l = l[()]  # a 0-d array is the number it holds
    if isinstance(l, (bool, np.bool_)) or not isinstance(l, (numbers.Real, np.number)):
        raise TypeError(f"{func}: {name} must be an int, not {type(l).__name__}")
    t = _scalar_two_j(func, name, l, False, True)
    if t < 0:
        raise ValueError(f"{func}: {name} must not be negative, got {l!r}")
    return t // 2


def real_ylm_in_complex_ylm(l, dtype=np.complex128):
    """The (2l+1, 2l+1) matrix U with S(l,m) = sum over mu of U[mu+l, m+l] Y(l,mu).

    Row mu+l is the complex order mu, column m+l the real order m.  The real harmonics are
    S(l,m) = (-1)^m sqrt(2) Re Y(l,m) for m > 0, Y(l,0) for m = 0 and (-1)^m sqrt(2) Im Y(l,|m|)
    for m < 0 (so S(1,1) is proportional to x and S(1,-1) to y); the matrix is unitary.
    dtype: numpy.complex64, numpy.complex128 or numpy.clongdouble.
    """
    func = "real_ylm_in_complex_ylm"
    l = _degree(func, "l", l)
    try:
        d = np.dtype(dtype)
    except TypeError:
        d = None
    if d not in _COMPLEX:
        raise TypeError(f"{func}: dtype must be numpy.complex64, numpy.complex128 or "
                        f"numpy.clongdouble, not {dtype!r}")
    if l > 2**28:
        raise ValueError(f"{func}: degree {l} is too large")
    u = np.empty((2 * l + 1, 2 * l + 1), dtype=d)
    _core.ylm_matrix(l, u)
    return u


def wigner3j_tensor(l1, l2, l3, basis="complex", *, dtype=None):
    """The coupling tensor of degrees l1, l2, l3, of shape (2l1+1, 2l2+1, 2l3+1).

    basis="complex": T[m1+l1, m2+l2, m3+l3] = (l1 l2 l3; m1 m2 m3), every 3j symbol
    correctly rounded in dtype (numpy.float32, float64, the default, or longdouble;
    half-integer momenta are allowed here).
    basis="real": the same tensor in the real harmonics S of real_ylm_in_complex_ylm,
    R[a, b, c] = sum over mu1, mu2, mu3 of U1[mu1, a] U2[mu2, b] U3[mu3, c] T[mu1, mu2, mu3]
    with the orders a, b, c of S shifted by l1, l2, l3.  That sum is real when l1+l2+l3 is
    even and purely imaginary when it is odd; it is returned times -i then, so the result
    is always real.  Its entries are the sums in double precision (long double for
    dtype=numpy.longdouble), within a few ulps, rounded to dtype at the end; the
    tensor keeps the normalisation of the 3j symbols: for every c, the sum of R[a, b, c]^2
    over a and b is 1/(2 l3 + 1).
    """
    func = "wigner3j_tensor"
    if basis not in ("complex", "real"):
        raise ValueError(f"{func}: basis must be 'complex' or 'real', not {basis!r}")
    integer = basis == "real"
    fmt = output_format(func, dtype, None)
    t = [_scalar_two_j(func, n, x, False, integer) for n, x in zip(("l1", "l2", "l3"), (l1, l2, l3))]
    for n, v, x in zip(("l1", "l2", "l3"), t, (l1, l2, l3)):
        if v < 0:
            raise ValueError(f"{func}: {n} must not be negative, got {x!r}")
    from . import wigner3j
    m = [np.arange(-v, v + 1, 2, dtype=np.int64) for v in t]
    wide = fmt == np.dtype(np.longdouble)
    w = wigner3j(t[0], t[1], t[2], m[0][:, None, None], m[1][None, :, None],
                 m[2][None, None, :], two_j=True,
                 dtype=fmt if not integer or wide else np.float64)
    if not integer:
        return w
    u = [real_ylm_in_complex_ylm(v // 2, np.clongdouble if wide else np.complex128) for v in t]
    r = np.einsum("ia,jb,kc,ijk->abc", u[0], u[1], u[2], w, optimize=True)
    if (t[0] + t[1] + t[2]) // 2 % 2 == 1:
        r = r * -1j
    return np.ascontiguousarray(r.real, dtype=fmt)
