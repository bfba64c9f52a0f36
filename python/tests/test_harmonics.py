"""The spherical harmonics Y(l,m) and S(l,m): the C functions' bits in every format,
correct rounding against mpmath at a precision that decides it, SciPy's sph_harm, the
addition theorem, the rotation identity with the D matrices, whole sets against single
values, thread counts, argument kinds and errors."""

import ctypes
import math
from fractions import Fraction

import mpmath
import numpy as np
import pytest

import ondrel
from conftest import QUICK

pytestmark = pytest.mark.filterwarnings("error")

# Points that cover the quadrants of both angles, the poles, the sign of theta and values
# outside [0, pi] (taken through cos and sin, not |sin|).
ANGLES = [(0.7, 0.3), (2.9, -1.2), (1e-3, 5.0), (0.0, 0.4), (-0.0, 0.4), (math.pi, 0.0),
          (-0.8, 2.2), (4.0, 0.0), (1.5707963267948966, -0.0), (0.3, 100.0)]
DEGREES = [(0, 0), (1, -1), (1, 0), (1, 1), (2, 1), (3, -2), (5, 5), (7, -4), (12, 3),
           (2, 3), (-1, 0), (40, -17), (600, 600), (300, -299)]  # the last: subnormal
# near the poles in double, zero in float


def bits(x):
    """The bit patterns of the parts of a real or complex scalar or array (a long double's
    80 value bits, its padding left out)."""
    a = np.atleast_1d(np.asarray(x))
    out = []
    for part in ((a.real, a.imag) if a.dtype.kind == "c" else (a,)):
        part = np.ascontiguousarray(part)
        if part.dtype == np.longdouble:
            out.append(b"".join(v.tobytes()[:10] for v in part.ravel()))
        else:
            out.append(part.tobytes())
    return out, a.shape


class LongDouble(ctypes.c_longdouble):
    """A subclass, so that ctypes hands back the C value itself, not a Python float."""


@pytest.fixture(scope="module")
def c(lib):
    dll = lib.dll
    i = ctypes.c_int
    for name, t, res in (("ondrel_ylm_cr_f", ctypes.c_float, None),
                         ("ondrel_ylm_cr", ctypes.c_double, None),
                         ("ondrel_ylm_cr_l", LongDouble, None)):
        fn = getattr(dll, name)
        fn.restype = res
        fn.argtypes = [i, i, t, t, ctypes.POINTER(t), ctypes.POINTER(t)]
    for name, t in (("ondrel_real_ylm_cr_f", ctypes.c_float),
                    ("ondrel_real_ylm_cr", ctypes.c_double),
                    ("ondrel_real_ylm_cr_l", LongDouble)):
        fn = getattr(dll, name)
        fn.restype = t
        fn.argtypes = [i, i, t, t]
    return dll


def c_value(c, real, fmt, tl, tm, theta, phi):
    """The C function's value in the NumPy type of the format."""
    suffix = {np.float32: "_cr_f", np.float64: "_cr", np.longdouble: "_cr_l"}[fmt]
    ctype = {np.float32: ctypes.c_float, np.float64: ctypes.c_double,
             np.longdouble: LongDouble}[fmt]
    def value(v):  # the C value's own bits, a long double's too
        v = v if isinstance(v, ctypes._SimpleCData) else ctype(v)
        return np.frombuffer(bytes(v), dtype=fmt)[0]
    if real:
        return value(getattr(c, "ondrel_real_ylm" + suffix)(tl, tm, ctype(theta), ctype(phi)))
    re, im = ctype(), ctype()
    getattr(c, "ondrel_ylm" + suffix)(tl, tm, ctype(theta), ctype(phi), ctypes.byref(re),
                                      ctypes.byref(im))
    z = np.empty(1, dtype=np.result_type(fmt, np.complex64))
    z.real, z.imag = value(re), value(im)
    return z[0]


@pytest.mark.parametrize("fmt", [np.float32, np.float64, np.longdouble])
@pytest.mark.parametrize("real", [False, True])
def test_arrays_hold_the_c_functions_bits(c, real, fmt):
    fn = ondrel.real_ylm if real else ondrel.ylm
    lm = np.array(DEGREES)
    th = np.array([a for a, _ in ANGLES], dtype=fmt)
    ph = np.array([b for _, b in ANGLES], dtype=fmt)
    got = fn(lm[:, :1], lm[:, 1:], th, ph, dtype=fmt)
    assert got.shape == (len(DEGREES), len(ANGLES))
    assert got.dtype == (np.dtype(fmt) if real else np.result_type(fmt, np.complex64))
    for i, (l, m) in enumerate(DEGREES):
        for k in range(len(ANGLES)):
            want = c_value(c, real, fmt, 2 * l, 2 * m, th[k], ph[k])
            assert bits(got[i, k]) == bits(want), (l, m, th[k], ph[k])
    if fmt == np.float64:  # the large degrees reach the subnormal range
        tiny = np.finfo(np.float64).tiny
        assert ((0 < abs(got)) & (abs(got) < tiny)).any()


def test_exact_zeros_nan_and_the_other_name_of_a_point():
    z = ondrel.ylm(3, 2, 0.0, 0.4)
    assert (z.real, z.imag) == (0.0, 0.0) and math.copysign(1, z.real) == 1
    assert math.copysign(1, ondrel.ylm(3, 0, 0.5, 0.4).imag) == 1
    assert math.copysign(1, ondrel.ylm(3, -2, 0.5, -0.0).imag) == 1
    assert ondrel.ylm(4, 5, 0.5, 0.4) == 0 and ondrel.ylm(-2, 0, 0.5, 0.4) == 0
    for bad in (math.nan, math.inf):
        for args in ((bad, 0.3), (0.3, bad)):
            z = ondrel.ylm(0, 0, *args)
            assert math.isnan(z.real) and math.isnan(z.imag)
            assert math.isnan(ondrel.real_ylm(0, 0, *args))
    # (theta, phi) and (-theta, phi + pi) are one point: equal values wherever phi + pi is
    # exact enough to be the same point (phi = 0 here).
    for l, m in ((3, 1), (4, -3), (5, 0)):
        assert ondrel.ylm(l, m, -0.9, math.pi) == pytest.approx(ondrel.ylm(l, m, 0.9, 0.0),
                                                                rel=1e-15, abs=1e-16)


def mp_rounded(l, m, theta, phi, real, bits_):
    """Y or S at the double angles rounded to nearest at bits_ bits, from mpmath at two
    working precisions far above it (None when they disagree: not decided)."""
    results = []
    for wp in (bits_ + 64, bits_ + 128):
        with mpmath.workprec(wp):
            y = mpmath.spherharm(l, abs(m), theta, phi)  # 0 <= theta <= pi here
            if real:
                if m > 0:
                    y = (-1) ** m * mpmath.sqrt(2) * y.real
                elif m < 0:
                    y = (-1) ** m * mpmath.sqrt(2) * y.imag
                else:
                    y = y.real
                parts = (y,)
            else:
                if m < 0:
                    y = (-1) ** m * mpmath.conj(y)
                parts = (y.real, y.imag)
        if bits_ == 53:  # to a double by Fraction's correct rounding, subnormals included
            results.append(tuple(float(exact(p)) for p in parts))
            continue
        with mpmath.workprec(bits_):
            results.append(tuple(+p for p in parts))
    return results[0] if results[0] == results[1] else None


def exact(x):
    """An mpmath.mpf as an exact Fraction."""
    sign, man, exp, _ = x._mpf_
    v = Fraction(int(man)) * Fraction(2) ** int(exp)
    return -v if sign else v


@pytest.mark.parametrize("real", [False, True])
def test_correctly_rounded_against_mpmath(real):
    """Double and prec= values at points in [0, pi], against mpmath rounded once."""
    fn = ondrel.real_ylm if real else ondrel.ylm
    points = [(a, b) for a, b in ANGLES if 0 < a < math.pi][: 3 if QUICK else None]
    degrees = [(l, m) for l, m in DEGREES if 0 <= abs(m) <= l]
    for l, m in degrees:
        for theta, phi in points:
            want = mp_rounded(l, m, theta, phi, real, 53)
            if want is None:
                continue
            got = fn(l, m, theta, phi)
            got = (got,) if real else (got.real, got.imag)
            assert want == got, (l, m, theta, phi)
    for prec in (24, 113, 200):
        for l, m in ((3, -2), (12, 3)):
            want = mp_rounded(l, m, 0.7, 0.3, real, prec)
            got = fn(l, m, 0.7, 0.3, prec=prec)
            with mpmath.workprec(prec):
                assert (got,) == want if real else (got.real, got.imag) == want
    # An mpmath.mpf angle is taken with all its bits, not as the float64 nearest it.
    with mpmath.workprec(200):
        theta, phi = mpmath.mpf(1) / 3, mpmath.mpf(2) / 7
    want = mp_rounded(5, -3, theta, phi, real, 150)
    got = fn(5, -3, theta, phi, prec=150)
    assert ((got,) if real else (got.real, got.imag)) == want
    assert fn([5], -3, [theta], float(phi), prec=150)[0] != got


def test_scipy_within_a_few_ulp():
    """SciPy's sph_harm (degree 8 at most, where its error stays near 20 ulps of the
    degree's largest value)."""
    special = pytest.importorskip("scipy.special", reason="SciPy is not installed")
    if not hasattr(special, "sph_harm"):
        pytest.skip("this SciPy has no sph_harm")
    th = np.linspace(0.05, 3.0, 17)
    ph = np.linspace(-3.0, 3.0, 7)[:, None]
    for l in range(0, 9):
        for m in range(-l, l + 1):
            ours = ondrel.ylm(l, m, th, ph)
            theirs = special.sph_harm(m, l, ph, th)  # order, then degree; azimuth first
            # SciPy's error is absolute: ulps of the largest value of degree l.
            scale = np.spacing(math.sqrt((2 * l + 1) / (4 * math.pi)))
            assert (abs(ours - theirs) <= 32 * scale).all(), (l, m)


def test_addition_theorem_and_sets_against_single_values():
    lmax = 6 if QUICK else 20
    th = np.array([0.3, 1.9, -2.5, 0.0])
    ph = np.array([0.1, -2.0, 4.0, 1.0])
    y = ondrel.ylm_all(lmax, th, ph)
    s = ondrel.real_ylm_all(lmax, th, ph)
    assert y.shape == (4, (lmax + 1) ** 2) and y.dtype == np.complex128
    assert s.shape == (4, (lmax + 1) ** 2) and s.dtype == np.float64
    for l in range(lmax + 1):
        block = slice(l * l, (l + 1) ** 2)
        want = (2 * l + 1) / (4 * math.pi)
        np.testing.assert_allclose((abs(y[:, block]) ** 2).sum(axis=1), want, rtol=1e-14)
        np.testing.assert_allclose((s[:, block] ** 2).sum(axis=1), want, rtol=1e-14)
        m = np.arange(-l, l + 1)
        assert bits(y[:, block]) == bits(ondrel.ylm(l, m, th[:, None], ph[:, None]))
        assert bits(s[:, block]) == bits(ondrel.real_ylm(l, m, th[:, None], ph[:, None]))
    # The real basis is the matrix's: S(l,m) = sum over mu of U[mu][m] Y(l,mu).
    for l in (1, 4):
        u = ondrel.real_ylm_in_complex_ylm(l)
        np.testing.assert_allclose(y[:, l * l:(l + 1) ** 2] @ u, s[:, l * l:(l + 1) ** 2],
                                   rtol=0, atol=1e-15)
    assert ondrel.ylm_all(0, 0.4, 0.2).shape == (1,)
    assert ondrel.real_ylm_all(3, [[0.1], [0.2]], [0.3, 0.4, 0.5]).shape == (2, 3, 16)


def rotate(alpha, beta, gamma):
    def rz(a):
        return np.array([[math.cos(a), -math.sin(a), 0], [math.sin(a), math.cos(a), 0],
                         [0, 0, 1]])

    def ry(b):
        return np.array([[math.cos(b), 0, math.sin(b)], [0, 1, 0],
                         [-math.sin(b), 0, math.cos(b)]])
    return rz(alpha) @ ry(beta) @ rz(gamma)


def test_rotation_identity_with_the_d_matrices():
    """Y(l,m)(R^-1 r) = sum over m' of D[m'+l, m+l] Y(l,m')(r), R = Rz(a) Ry(b) Rz(g)."""
    euler = (0.3, 1.1, -0.4)
    R = rotate(*euler)
    r = np.array([0.48, 0.6, 0.64])
    q = R.T @ r

    def polar(v):
        return math.acos(v[2] / np.linalg.norm(v)), math.atan2(v[1], v[0])
    for l in (1, 2, 5):
        D = ondrel.wigner_D_matrix(l, *euler)
        m = np.arange(-l, l + 1)
        lhs = ondrel.ylm(l, m, *polar(q))
        rhs = ondrel.ylm(l, m, *polar(r)) @ D
        np.testing.assert_allclose(lhs, rhs, rtol=0, atol=1e-14)
        Dr = ondrel.real_wigner_D_matrix(l, *euler)
        np.testing.assert_allclose(ondrel.real_ylm(l, m, *polar(q)),
                                   ondrel.real_ylm(l, m, *polar(r)) @ Dr, rtol=0, atol=1e-14)


def test_threads_give_identical_arrays():
    rng = np.random.default_rng(5)
    n = 2500 if QUICK else 6000
    l = rng.integers(0, 30, n)
    m = rng.integers(-30, 31, n)
    th = rng.uniform(-4, 4, n)
    ph = rng.uniform(-7, 7, n)
    for fn in (ondrel.ylm, ondrel.real_ylm):
        one = fn(l, m, th, ph, threads=1)
        ondrel.shutdown_threads()
        assert bits(fn(l, m, th, ph, threads=4)) == bits(one)
        assert ondrel._core.pool_threads() >= 1  # workers ran, and are back in the pool
    assert ondrel.ylm(l[:40], m[:40], th[:40], ph[:40], prec=80, threads=3).tolist() == \
        ondrel.ylm(l[:40], m[:40], th[:40], ph[:40], prec=80, threads=1).tolist()
    for fn in (ondrel.ylm_all, ondrel.real_ylm_all):
        one = fn(24, th[:30], ph[:30], threads=1)
        ondrel.shutdown_threads()
        assert bits(fn(24, th[:30], ph[:30], threads=3)) == bits(one)
        assert ondrel._core.pool_threads() >= 1


def test_argument_kinds_and_results():
    z = ondrel.ylm(2, 1, 0.3, 0.4)
    assert type(z) is complex and type(ondrel.real_ylm(2, 1, 0.3, 0.4)) is float
    assert ondrel.ylm(4, 2, 0.3, 0.4, two_j=True) == z
    # The plain scalar call (a fast path) against the general one, bit for bit.
    for l, m, th, ph in ((2, 1, 0.3, 0.4), (7, -4, -2.0, 9.0), (3, 5, 0.1, 0.1),
                         (0, 0, math.nan, 0.0), (600, 600, 0.3, 1.0)):
        for fn in (ondrel.ylm, ondrel.real_ylm):
            assert bits(fn(l, m, th, ph)) == bits(fn(l, m, th, ph, threads=1))
    assert ondrel.ylm(l=2, m=1, theta=0.3, phi=0.4) == z
    assert ondrel.ylm(np.int64(2), 1.0, np.float32(0.3), 0.4) == ondrel.ylm(2, 1, float(np.float32(0.3)), 0.4)
    kinds = [  # (call, result dtype)
        (lambda: ondrel.ylm([2], 1, 0.3, 0.4), np.complex128),
        (lambda: ondrel.ylm(2, 1, 0.3, 0.4, dtype=np.float32), np.complex64),
        (lambda: ondrel.ylm(2, 1, 0.3, 0.4, dtype=np.complex64), np.complex64),
        (lambda: ondrel.ylm(2, 1, 0.3, 0.4, dtype=np.longdouble), np.clongdouble),
        (lambda: ondrel.real_ylm(2, 1, [0.3], 0.4, dtype=np.float32), np.float32),
        (lambda: ondrel.real_ylm(2, 1, 0.3, 0.4, dtype=np.longdouble), np.longdouble),
    ]
    for call, dt in kinds:
        assert np.asarray(call()).dtype == dt
    # out=: written in place, contiguous or not, of its format; a wider out takes the cast.
    out = np.zeros((3, 4), dtype=np.complex64)[:, ::2]
    r = ondrel.ylm(2, 1, [0.1, 0.2], 0.4, out=out)
    assert r is out and bits(out[0]) == bits(ondrel.ylm(2, 1, [0.1, 0.2], 0.4, dtype=np.float32))
    wide = np.zeros(2, dtype=np.complex256)
    ondrel.ylm(2, 1, [0.1, 0.2], 0.4, out=wide)
    assert bits(wide) == bits(ondrel.ylm(2, 1, [0.1, 0.2], 0.4, dtype=np.longdouble))
    real_out = np.zeros(2)
    assert ondrel.real_ylm(2, 1, [0.1, 0.2], 0.4, out=real_out) is real_out
    assert real_out.tolist() == ondrel.real_ylm(2, 1, [0.1, 0.2], 0.4).tolist()
    # prec= values are mpmath numbers (object arrays for arrays).
    assert isinstance(ondrel.ylm(2, 1, 0.3, 0.4, prec=60), mpmath.mpc)
    assert isinstance(ondrel.real_ylm(2, 1, 0.3, 0.4, prec=60), mpmath.mpf)
    assert ondrel.real_ylm([1, 2], 0, 0.3, 0.4, prec=60).dtype == object
    assert mpmath.isnan(ondrel.real_ylm(1, 0, math.nan, 0.4, prec=60))
    # errors="nan": the invalid elements only.
    r = ondrel.ylm([1, 1.5, 10011], [0, 0, 10010], 0.3, 0.4, errors="nan")
    assert r[0] == ondrel.ylm(1, 0, 0.3, 0.4) and np.isnan(r[1:].real).all() and \
        np.isnan(r[1:].imag).all()
    assert ondrel.real_ylm([1, 0.5], 0, 0.3, 0.4, prec=40, errors="nan")[1] is None
    assert math.isnan(ondrel.real_ylm(0.5, 0, 0.3, 0.4, errors="nan"))


@pytest.mark.parametrize("call,error,text", [
    (lambda: ondrel.ylm(1.5, 0, 0.3, 0.4), ValueError, "l"),
    (lambda: ondrel.ylm(2, 1, 0.3, 0.4, two_j=True), ValueError, "m"),
    (lambda: ondrel.ylm(2, 1, "0.3", 0.4), TypeError, "theta"),
    (lambda: ondrel.ylm(2, 1, 0.3, 1j), TypeError, "phi"),
    (lambda: ondrel.real_ylm(2, 1, [0.3], [0.4, 0.5, 0.6], threads=0), ValueError, "threads"),
    (lambda: ondrel.ylm(2, 1, 0.3, 0.4, dtype=np.int32), TypeError, "dtype"),
    (lambda: ondrel.real_ylm(2, 1, 0.3, 0.4, dtype=np.complex128), TypeError, "dtype"),
    (lambda: ondrel.ylm(2, 1, 0.3, 0.4, prec=50, dtype=np.float32), ValueError, "prec"),
    (lambda: ondrel.ylm(2, 1, 0.3, 0.4, prec=0), ValueError, "prec"),
    (lambda: ondrel.ylm(2, 1, 0.3, 0.4, two_j="yes"), TypeError, "two_j"),
    (lambda: ondrel.ylm(2, 1, 0.3, 0.4, errors="ignore"), ValueError, "errors"),
    (lambda: ondrel.ylm(2, 1, [0.3, 0.2], 0.4, out=np.zeros(3, complex)), ValueError, "shape"),
    (lambda: ondrel.real_ylm(2, 1, [0.3, 0.2], 0.4, out=np.zeros(2, np.int32)), TypeError, "cast"),
    (lambda: ondrel.ylm([1, 10011], [0, 10010], 0.3, 0.4), ondrel.LimitError,
     "ylm(l=10011, m=10010): evaluating it would pass the library's limits (l + |m| up to 20020)"),
    (lambda: ondrel.real_ylm(10011, -10010, 0.3, 0.4, prec=30), ondrel.LimitError, "l=10011"),
    (lambda: ondrel.ylm_all(-1, 0.3, 0.4), ValueError, "negative"),
    (lambda: ondrel.ylm_all(0.5, 0.3, 0.4), ValueError, "lmax"),
    (lambda: ondrel.real_ylm_all([2], 0.3, 0.4), TypeError, "lmax"),
    (lambda: ondrel.real_ylm_all(10011, 0.3, 0.4), ondrel.LimitError,
     "real_ylm_all(lmax=10011): evaluating it would pass the library's limits"),
])
def test_errors(call, error, text):
    with pytest.raises(error) as info:
        call()
    assert text in str(info.value)


def test_the_documented_examples_hold():
    """The examples of docs/python.md's section on the harmonics, run as doctests."""
    import doctest
    import os
    import re
    pytest.importorskip("scipy.spatial.transform", reason="SciPy is not installed")
    pytest.importorskip("scipy.special", reason="SciPy is not installed")
    path = os.path.join(os.path.dirname(__file__), "..", "..", "docs", "python.md")
    if not os.path.exists(path):
        pytest.skip("docs/python.md is not beside the tests")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    section = text[text.index("## Spherical harmonics"):]
    section = section[:section.index("\n## ", 1)]
    examples = "".join(re.findall(r"```python\n(.*?)```", section, re.S))
    test = doctest.DocTestParser().get_doctest(examples, {"numpy": np, "ondrel": ondrel},
                                               "python.md", path, 0)
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    runner.run(test)
    assert runner.summarize(verbose=False).failed == 0
