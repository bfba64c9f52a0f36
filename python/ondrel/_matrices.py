"""Whole rotation matrices for many rotations: D^j(alpha, beta, gamma), d^j(beta) over arrays
of angles, and the rotation of the real spherical harmonics."""

import numpy as np

from . import _core
from ._call import limit_error
from ._convert import _scalar_two_j, thread_count
from ._rotation import _angle, _HALF_PI, _two_j_option, wigner_D

_ANGLES = ("alpha", "beta", "gamma")


def _momentum(func, name, j, two_j, integer=False):
    """The doubled momentum of a whole matrix: a number (a 0-d array is one), >= 0, within
    the limits."""
    if isinstance(j, np.ndarray) and j.ndim == 0:
        j = j[()]
    if isinstance(j, (np.ndarray, list, tuple)):
        raise TypeError(f"{func}: {name} must be a number, not {type(j).__name__}")
    tj = _scalar_two_j(func, name, j, two_j, integer)
    if tj < 0:
        raise ValueError(f"{func}: {name} = {j!r} is negative")
    if tj > _core.MAX_FACTORIAL_ARG:
        raise limit_error(_HALF_PI, (tj,), func)
    return tj


def _angles(func, alpha, beta, gamma):
    a = [_angle(func, n, x, np.float64) for n, x in zip(_ANGLES, (alpha, beta, gamma))]
    return a, np.broadcast(*a).shape


def wigner_D_matrix(j, alpha, beta, gamma, *, two_j=False, threads=None):
    """The whole D^j(alpha, beta, gamma) matrix of every rotation given: a complex128 array
    of shape (..., 2j+1, 2j+1), ... the broadcast shape of the three angles, whose entry
    [..., m'+j, m+j] is wigner_D(j, m', m, alpha, beta, gamma) bit for bit (real and
    imaginary parts each correctly rounded).

    For R = Rz(alpha) Ry(beta) Rz(gamma) the spherical harmonics satisfy
    Y(l,m)(R^-1 r) = sum over m' of D[m'+l, m+l] Y(l,m')(r); this D equals SymPy's
    Rotation.D(j, m', m, alpha, beta, gamma) and sympy.physics.wigner.wigner_d.  Euler angles of a
    scipy.spatial.transform.Rotation are rotation.as_euler("ZYZ").
    j is an integer or half-integer >= 0 (two_j=True: 2j as an integer).  Raises LimitError
    for 2j > 20020, ValueError for a negative j, TypeError for a complex or non-numeric
    angle.  threads as for the coefficient functions.
    """
    func = "wigner_D_matrix"
    two_j = _two_j_option(func, two_j)
    tj = _momentum(func, "j", j, two_j)
    n = thread_count(func, threads, _core.default_threads)
    (a, b, g), shape = _angles(func, alpha, beta, gamma)
    m = np.arange(-tj, tj + 1, 2, dtype=np.int64)
    extra = (None, None)
    out = np.empty(shape + (tj + 1, tj + 1), dtype=np.complex128)
    wigner_D(tj, m[:, None], m[None, :], a[(...,) + extra], b[(...,) + extra],
             g[(...,) + extra], two_j=True, threads=n, out=out)
    return out


def small_d_matrices(func, tj, beta):
    """d^j(beta) for every beta of an array: the library's whole-matrix function per angle,
    so each matrix is the scalar call's bit for bit."""
    b = _angle(func, "beta", beta, np.float64)
    out = np.empty(b.shape + (tj + 1, tj + 1), dtype=np.float64)
    for index in np.ndindex(b.shape):
        filled = _core.rotation_matrix(tj, float(b[index]), out[index])
        assert filled == (tj + 1) ** 2
    return out


def real_wigner_D_matrix(l, alpha, beta, gamma, *, threads=None):
    """The rotation of the real spherical harmonics S of real_ylm_in_complex_ylm: a float64
    array of shape (..., 2l+1, 2l+1), U^H D U with D = wigner_D_matrix(l, alpha, beta, gamma)
    and U = real_ylm_in_complex_ylm(l), so that S(l,m)(R^-1 r) = sum over m' of
    Dr[m'+l, m+l] S(l,m')(r) for R = Rz(alpha) Ry(beta) Rz(gamma).  Each matrix is real and
    orthogonal; its entries are sums in double precision of the correctly rounded D entries
    (within a few ulps).  l is an integer >= 0.
    """
    func = "real_wigner_D_matrix"
    tl = _momentum(func, "l", l, False, integer=True)
    d = wigner_D_matrix(tl, alpha, beta, gamma, two_j=True, threads=threads)
    from ._tensor import real_ylm_in_complex_ylm
    u = real_ylm_in_complex_ylm(tl // 2)
    r = np.matmul(np.matmul(u.conj().T, d), u)
    return np.ascontiguousarray(r.real)
