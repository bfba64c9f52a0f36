"""The real-to-complex harmonic matrix and the 3j coupling tensors."""

import ctypes
import itertools

import numpy as np
import pytest
import sympy
from sympy.physics import wigner as sw

import ondrel
from test_values import ylm_matrix_exact


@pytest.mark.parametrize("dtype,suffix", [(np.complex64, "_f"), (np.complex128, ""),
                                          (np.clongdouble, "_cr_l")])
def test_matrix_is_the_c_librarys(lib, dtype, suffix):
    fn = getattr(lib.dll, "ondrel_real_ylm_in_complex_ylm" + suffix)
    for l in (0, 1, 2, 7):
        u = ondrel.real_ylm_in_complex_ylm(l, dtype=dtype)
        want = np.zeros((2 * l + 1, 2 * l + 1), dtype=dtype)
        fn(ctypes.c_int(l), want.ctypes.data_as(ctypes.c_void_p))
        assert u.dtype == dtype and u.shape == want.shape and np.array_equal(u, want)
        assert np.allclose(u @ u.conj().T, np.eye(2 * l + 1), atol=1e-6)


def test_matrix_entries_as_documented():
    for l in range(4):
        want = np.array(ylm_matrix_exact(l).evalf(30).tolist(), dtype=np.complex128)
        assert np.array_equal(ondrel.real_ylm_in_complex_ylm(l), want)


def test_long_double_matrix_holds_the_nearest_entries():
    # q = n / 2**64 is the nearest long double to 1/sqrt(2) when
    # (2n - 1)**2 < 2**129 < (2n + 1)**2, exactly in integers.
    u = ondrel.real_ylm_in_complex_ylm(2, dtype=np.clongdouble)
    for q in (u[0, 4].real, -u[3, 3].real, u[0, 0].imag, -u[4, 0].imag):
        num, den = q.as_integer_ratio()
        n = num * 2**64 // den
        assert n * den == num * 2**64 and (2 * n - 1) ** 2 < 2**129 < (2 * n + 1) ** 2


def test_complex_tensor_is_every_3j_symbol():
    for l1, l2, l3 in ((1, 1, 1), (2, 1, 3), (1.5, 1, 0.5), (3, 3, 2)):
        t = ondrel.wigner3j_tensor(l1, l2, l3)
        assert t.shape == tuple(int(2 * l + 1) for l in (l1, l2, l3))
        for i, j, k in itertools.product(*(range(n) for n in t.shape)):
            assert t[i, j, k] == ondrel.wigner3j(l1, l2, l3, i - l1, j - l2, k - l3)


def real_tensor_exact(l1, l2, l3):
    us = [ylm_matrix_exact(l) for l in (l1, l2, l3)]
    r = np.zeros((2 * l1 + 1, 2 * l2 + 1, 2 * l3 + 1))
    phase = -sympy.I if (l1 + l2 + l3) % 2 else 1
    for a, b, c in itertools.product(*(range(2 * l + 1) for l in (l1, l2, l3))):
        s = 0
        for i, j, k in itertools.product(*(range(2 * l + 1) for l in (l1, l2, l3))):
            if (i - l1) + (j - l2) + (k - l3) == 0:
                s += us[0][i, a] * us[1][j, b] * us[2][k, c] * \
                    sw.wigner_3j(l1, l2, l3, i - l1, j - l2, k - l3)
        v = sympy.nsimplify(sympy.expand(phase * s))
        assert sympy.im(v) == 0
        r[a, b, c] = float(v)
    return r


@pytest.mark.parametrize("ls", [(1, 1, 1), (1, 1, 2), (2, 1, 2), (0, 2, 2)])
def test_real_tensor_against_exact_sums(ls):
    r = ondrel.wigner3j_tensor(*ls, basis="real")
    assert r.dtype == np.float64
    assert np.allclose(r, real_tensor_exact(*ls), rtol=0, atol=4e-16)


def test_real_tensor_for_l1_l2_l3_one_is_levi_civita():
    r = ondrel.wigner3j_tensor(1, 1, 1, basis="real")
    # Columns are the real orders -1, 0, 1, i.e. y, z, x.
    eps = np.zeros((3, 3, 3))
    for (a, b, c), s in (((0, 1, 2), 1), ((1, 2, 0), 1), ((2, 0, 1), 1),
                         ((0, 2, 1), -1), ((2, 1, 0), -1), ((1, 0, 2), -1)):
        eps[a, b, c] = s
    # The phase -i of the odd sum makes it -eps/sqrt(6).
    assert np.allclose(r, -eps / np.sqrt(6), rtol=0, atol=1e-16)


@pytest.mark.parametrize("ls", [(2, 2, 2), (3, 2, 4), (4, 4, 3), (5, 3, 3), (6, 6, 6)])
def test_real_tensor_orthogonality_and_real_gaunt(ls):
    l1, l2, l3 = ls
    r = ondrel.wigner3j_tensor(*ls, basis="real")
    gram = np.einsum("abc,abd->cd", r, r)
    assert np.allclose(gram, np.eye(2 * l3 + 1) / (2 * l3 + 1), atol=1e-14)
    if (l1 + l2 + l3) % 2 == 0:
        # The real Gaunt coefficient is this tensor times the (l1 l2 l3; 0 0 0) factor.
        f = np.sqrt((2 * l1 + 1) * (2 * l2 + 1) * (2 * l3 + 1) / (4 * np.pi)) * \
            ondrel.wigner3j(l1, l2, l3, 0, 0, 0)
        a, b, c = np.meshgrid(*(np.arange(-l, l + 1) for l in ls), indexing="ij")
        g = ondrel.gaunt_real(l1, a, l2, b, l3, c)
        assert np.allclose(g, f * r, rtol=0, atol=1e-14)


@pytest.mark.parametrize("basis,ls", [("complex", (1.5, 1, 0.5)), ("complex", (2, 2, 3)),
                                      ("real", (2, 2, 3)), ("real", (1, 2, 2))])
def test_tensor_dtype(basis, ls):
    base = ondrel.wigner3j_tensor(*ls, basis=basis)
    for dtype in (np.float32, np.float64, np.longdouble):
        t = ondrel.wigner3j_tensor(*ls, basis=basis, dtype=dtype)
        assert t.dtype == dtype and t.shape == base.shape
        if basis == "complex":  # every entry the correctly rounded 3j symbol of dtype
            m = [np.arange(int(2 * l + 1)) - l for l in ls]
            want = ondrel.wigner3j(*ls, m[0][:, None, None], m[1][None, :, None],
                                   m[2][None, None, :], dtype=dtype)
            assert np.array_equal(t, want) and np.array_equal(np.signbit(t), np.signbit(want))
        else:
            assert np.allclose(t.astype(np.float64), base, rtol=0, atol=4e-7)
    with pytest.raises(TypeError, match="wigner3j_tensor: dtype must be"):
        ondrel.wigner3j_tensor(*ls, basis=basis, dtype=np.int16)
