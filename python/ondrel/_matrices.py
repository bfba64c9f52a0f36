"""Whole rotation matrices for many rotations: D^j(alpha, beta, gamma), d^j(beta) over arrays
of angles, and the rotation of the real spherical harmonics."""

import numpy as np

from . import _core
from ._call import limit_error
from ._convert import _scalar_two_j, thread_count
from ._rotation import _angle, _HALF_PI, _two_j_option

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
    imaginary parts each correctly rounded), computed a whole matrix at a time by the
    library's wigner_D_matrix_cr.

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
    flat = [np.ascontiguousarray(np.broadcast_to(x, shape), dtype=np.float64).ravel()
            for x in (a, b, g)]
    out = np.empty(shape + (tj + 1, tj + 1), dtype=np.complex128)
    _fill_D(tj, flat, out, n)
    return out


def _fill_D(tj, angles, out, threads):
    """The library's whole-matrix function over the rotations, in ranges of about 10^5
    entries (a few hundredths of a second) so that a signal ends the call between them; on
    `threads` Python threads (the library runs without the GIL) when there are many."""
    count = len(angles[0])
    step = max(1, 100000 // (tj + 1) ** 2)
    ranges = [(lo, min(lo + step, count)) for lo in range(0, count, step)]
    threads = min(threads, len(ranges))
    if threads <= 1:
        for lo, hi in ranges:
            _core.D_matrices(tj, *angles, out, lo, hi)
        return
    import concurrent.futures
    import threading
    stop = threading.Event()

    def run(part):
        for lo, hi in part:
            if stop.is_set():
                return
            _core.D_matrices(tj, *angles, out, lo, hi)

    with concurrent.futures.ThreadPoolExecutor(threads) as pool:
        futures = [pool.submit(run, ranges[k::threads]) for k in range(threads)]
        try:
            for f in futures:
                f.result()
        except BaseException:
            stop.set()  # the workers end after their range in progress
            raise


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
