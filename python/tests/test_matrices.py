"""Whole rotation matrices over arrays of rotations: every entry the element function's,
the rotation identity of the spherical harmonics, SymPy's Rotation.D, SciPy's rotations."""

import numpy as np
import pytest

import ondrel

scipy_special = pytest.importorskip("scipy.special", reason="python3-scipy is not installed")
from scipy.spatial.transform import Rotation  # noqa: E402

RNG = np.random.default_rng(11)


def rz(t):
    c, s = np.cos(t), np.sin(t)
    return np.array([[c, -s, 0], [s, c, 0], [0, 0, 1]])


def ry(t):
    c, s = np.cos(t), np.sin(t)
    return np.array([[c, 0, s], [0, 1, 0], [-s, 0, c]])


def ylm(l, r):
    """Y(l,m)(r) for m = -l..l (Condon-Shortley phase) at the unit vectors r, shape (..., 2l+1)."""
    polar = np.arccos(np.clip(r[..., 2], -1, 1))
    azimuth = np.arctan2(r[..., 1], r[..., 0])
    return np.stack([scipy_special.sph_harm(m, l, azimuth, polar) for m in range(-l, l + 1)],
                    axis=-1)


@pytest.mark.parametrize("j,shapes", [
    (0, ((), (), ())),
    (0.5, ((3,), (3,), (3,))),
    (1, ((2, 1), (1, 3), ())),
    (2.5, ((), (4,), (2, 1))),
    (3, ((5,), (), ())),
])
def test_every_entry_is_wigner_D(j, shapes):
    a, b, g = (RNG.uniform(-7, 7, s) if s else float(RNG.uniform(-7, 7)) for s in shapes)
    got = ondrel.wigner_D_matrix(j, a, b, g)
    shape = np.broadcast(a, b, g).shape
    n = int(2 * j + 1)
    assert got.shape == shape + (n, n) and got.dtype == np.complex128
    m = np.arange(n) - j
    want = ondrel.wigner_D(j, m[:, None], m[None, :], np.asarray(a)[..., None, None],
                           np.asarray(b)[..., None, None], np.asarray(g)[..., None, None])
    assert got.tobytes() == np.broadcast_to(want, got.shape).tobytes()
    assert ondrel.wigner_D_matrix(int(2 * j), a, b, g, two_j=True).tobytes() == got.tobytes()
    assert ondrel.wigner_D_matrix(np.array(j), a, b, g).tobytes() == got.tobytes()


def test_thread_counts_give_the_same_bits():
    a, b, g = (RNG.uniform(-4, 4, 600) for _ in range(3))  # 600 x 25 entries: threaded
    one = ondrel.wigner_D_matrix(2, a, b, g, threads=1)
    assert one.tobytes() == ondrel.wigner_D_matrix(2, a, b, g, threads=5).tobytes()
    r1 = ondrel.real_wigner_D_matrix(2, a, b, g, threads=1)
    assert r1.tobytes() == ondrel.real_wigner_D_matrix(2, a, b, g, threads=5).tobytes()


def test_rotation_identity_of_the_harmonics_and_scipys_euler_angles():
    """Y(l,m)(R^-1 r) = sum over m' of D[m', m] Y(l,m')(r) for R = Rz(a) Ry(b) Rz(g), with the
    angles of a SciPy rotation from as_euler("ZYZ")."""
    r = RNG.normal(size=(7, 3))
    r /= np.linalg.norm(r, axis=1)[:, None]
    for rotation in Rotation.random(4, random_state=3):
        a, b, g = rotation.as_euler("ZYZ")
        R = rz(a) @ ry(b) @ rz(g)
        assert np.allclose(R, rotation.as_matrix(), atol=1e-14)
        for l in (1, 2, 3):
            d = ondrel.wigner_D_matrix(l, a, b, g)
            lhs = ylm(l, r @ R)  # rows of r @ R are R^-1 r = R^T r
            assert np.allclose(lhs, ylm(l, r) @ d, atol=1e-13)
            # The real harmonics S = Y U rotate by U^H D U in the same way.
            u = ondrel.real_ylm_in_complex_ylm(l)
            dr = ondrel.real_wigner_D_matrix(l, a, b, g)
            assert np.allclose((ylm(l, r @ R) @ u).imag, 0, atol=1e-13)
            assert np.allclose((ylm(l, r @ R) @ u).real, (ylm(l, r) @ u).real @ dr, atol=1e-13)


def test_real_matrices_are_orthogonal_and_compose():
    a, b, g = (RNG.uniform(-4, 4, (3, 2)) for _ in range(3))
    for l in (0, 1, 4):
        dr = ondrel.real_wigner_D_matrix(l, a, b, g)
        assert dr.shape == (3, 2, 2 * l + 1, 2 * l + 1) and dr.dtype == np.float64
        eye = np.broadcast_to(np.eye(2 * l + 1), dr.shape)
        assert np.allclose(dr @ np.swapaxes(dr, -1, -2), eye, atol=1e-13)
    # D(R1) D(R2) = D(R1 R2), complex and real, through SciPy's composition.
    r1, r2 = Rotation.random(2, random_state=8)
    angles = [r.as_euler("ZYZ") for r in (r1, r2, r1 * r2)]
    for fn in (ondrel.wigner_D_matrix, ondrel.real_wigner_D_matrix):
        d1, d2, d12 = (fn(3, *x) for x in angles)
        assert np.allclose(d1 @ d2, d12, atol=1e-13)


def test_equals_sympys_rotation_D():
    sympy = pytest.importorskip("sympy")
    from sympy.physics.quantum.spin import Rotation as SymPyRotation
    a, b, g = 0.7, 2.1, -1.3
    for j in (sympy.Rational(1, 2), 1, sympy.Rational(3, 2), 2):
        d = ondrel.wigner_D_matrix(j, a, b, g)
        n = int(2 * j + 1)
        for p in range(n):
            for q in range(n):
                want = complex(SymPyRotation.D(j, p - j, q - j, a, b, g).doit().evalf(30))
                assert abs(d[p, q] - want) < 1e-15, (j, p, q)
        # sympy.physics.wigner.wigner_d: the whole matrix in the same layout.
        from sympy.physics.wigner import wigner_d
        w = np.array(wigner_d(j, a, b, g).evalf(30).tolist(), dtype=np.complex128)
        assert np.abs(w - d).max() < 1e-15


def test_small_d_matrices_of_an_array_of_angles():
    beta = np.array([[0.0, 0.3, np.pi], [-2.0, 1e-300, np.nan]])
    for j in (0, 1.5, 4):
        got = ondrel.wigner_small_d_matrix(j, beta)
        n = int(2 * j + 1)
        assert got.shape == (2, 3, n, n)
        for index in np.ndindex(beta.shape):
            assert got[index].tobytes() == ondrel.wigner_small_d_matrix(j, beta[index]).tobytes()
        # D at alpha = gamma = 0 is d.
        d = ondrel.wigner_D_matrix(j, 0.0, beta[0], 0.0)
        assert d.real.tobytes() == got[0].tobytes()
    assert ondrel.wigner_small_d_matrix(1, np.zeros((0, 2))).shape == (0, 2, 3, 3)


@pytest.mark.parametrize("call,error,message", [
    (lambda: ondrel.wigner_D_matrix(-1, 0, 0, 0), ValueError, "wigner_D_matrix: j = -1 is negative"),
    (lambda: ondrel.wigner_D_matrix(0.3, 0, 0, 0), ValueError,
     "wigner_D_matrix: j = 0.3 is not an integer or half-integer"),
    (lambda: ondrel.wigner_D_matrix([1], 0, 0, 0), TypeError,
     "wigner_D_matrix: j must be a number, not list"),
    (lambda: ondrel.wigner_D_matrix(1, 0, 1j, 0), TypeError,
     "wigner_D_matrix: beta must be a real number or an array of real numbers, not complex"),
    (lambda: ondrel.wigner_D_matrix(10011, 0, 0, 0), ondrel.LimitError,
     "wigner_D_matrix(j=10011): evaluating it would pass the library's limits "
     "(factorial arguments up to 20020)"),
    (lambda: ondrel.wigner_D_matrix(1, [0, 0], [0, 0, 0], 0), ValueError, "shape"),
    (lambda: ondrel.wigner_D_matrix(1, np.timedelta64(1), 0, 0), TypeError,
     "wigner_D_matrix: alpha must be a real number or an array of real numbers, not timedelta64"),
    (lambda: ondrel.real_wigner_D_matrix(0.5, 0, 0, 0), ValueError,
     "real_wigner_D_matrix: l = 0.5 is not an integer"),
    (lambda: ondrel.wigner_small_d_matrix(-1, [0.5]), ValueError,
     "wigner_small_d_matrix: j = -1 is negative"),
])
def test_errors(call, error, message):
    with pytest.raises(error) as info:
        call()
    assert message in str(info.value)
