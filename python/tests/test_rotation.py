"""Wigner's rotation matrices: d(pi/2) as a family, d(beta), D(alpha, beta, gamma) and the
whole matrices, against the C functions' bits, exact values of an independent computation,
closed forms, unitarity and composition."""

import ctypes
import math
import os
import random
import subprocess
from fractions import Fraction

import mpmath
import numpy as np
import pytest
import sympy

import ondrel
from conftest import QUICK

S = sympy.Rational

# A warning is a fault here: the loops keep the library's internal floating-point flags
# (a huge angle reduced in MPFR) out of NumPy's reports.
pytestmark = pytest.mark.filterwarnings("error")


class LongDouble(ctypes.c_longdouble):
    """A subclass, so that ctypes hands back the C value itself, not a Python float."""


def ld_bits(x):
    """The 80 value bits of an x87 long double (padding left out)."""
    if isinstance(x, LongDouble):
        return ctypes.string_at(ctypes.addressof(x), 10)
    return np.asarray(x, dtype=np.longdouble).tobytes()[:10]


@pytest.fixture(scope="module")
def c(lib):
    """The rotation entry points with their real C signatures."""
    dll = lib.dll
    i, d, f = ctypes.c_int, ctypes.c_double, ctypes.c_float
    table = {
        "wigner_d_half_pi_cr_f": (f, [i, i, i]), "wigner_d_half_pi_cr": (d, [i, i, i]),
        "wigner_d_half_pi_cr_l": (LongDouble, [i, i, i]),
        "wigner_d_half_pi_f": (f, [i, i, i]), "wigner_d_half_pi": (d, [i, i, i]),
        "wigner_d_half_pi_l": (LongDouble, [i, i, i]),
        "wigner_small_d_cr": (d, [i, i, i, d]), "wigner_small_d_cr_f": (f, [i, i, i, f]),
        "wigner_D_cr": (None, [i, i, i, d, d, d, ctypes.POINTER(d), ctypes.POINTER(d)]),
        "wigner_d_half_pi_matrix_cr": (i, [i, ctypes.POINTER(d), i]),
        "wigner_small_d_matrix_cr": (i, [i, d, ctypes.POINTER(d), i]),
    }
    for name, (res, args) in table.items():
        getattr(dll, name).restype = res
        getattr(dll, name).argtypes = args
    return dll


def c_D(c, tj, tmp, tm, a, b, g):
    re, im = ctypes.c_double(), ctypes.c_double()
    c.wigner_D_cr(tj, tmp, tm, a, b, g, ctypes.byref(re), ctypes.byref(im))
    return complex(re.value, im.value)


def same_bits(x, y):
    x, y = np.asarray(x), np.asarray(y)
    assert x.dtype == y.dtype and x.shape == y.shape
    return x.tobytes() == y.tobytes()


def grid(max_tj):
    """Every two-j triple with 2j <= max_tj and 2m', 2m one beyond it on each side, of
    both parities: rule-breaking triples included."""
    return [(tj, tmp, tm) for tj in range(-1, max_tj + 1) for tmp in range(-tj - 2, tj + 3)
            for tm in range(-tj - 2, tj + 3)]


def columns(rows):
    return [np.array(col, dtype=np.int64) for col in zip(*rows)]


# Angles: exact cases, tiny and subnormal, near pi/2 and pi, huge, negative, NaN and inf.
ANGLES = [0.0, -0.0, 5e-324, 1e-300, 2.0 ** -30, 0.1, 1.0, math.pi / 2, 2.0,
          np.nextafter(math.pi, 0), math.pi, 4.0, -0.7, -3.0, 1e300, math.nan, math.inf,
          -math.inf]


# --- d(pi/2): a family like the others ------------------------------------------------

@pytest.mark.parametrize("suffix,dtype,fixed", [
    ("_cr_f", np.float32, False), ("_cr", np.float64, False), ("_cr_l", np.longdouble, False),
    ("_f", np.float32, True), ("", np.float64, True), ("_l", np.longdouble, True)])
def test_d_half_pi_bits_of_the_c_functions(c, suffix, dtype, fixed):
    rows = grid(5 if QUICK else 12)
    got = ondrel.wigner_d_half_pi(*columns(rows), two_j=True, dtype=dtype, fixed=fixed)
    fn = getattr(c, "wigner_d_half_pi" + suffix)
    if dtype is np.longdouble:
        assert [ld_bits(x) for x in got] == [ld_bits(fn(*r)) for r in rows]
    else:
        assert same_bits(got, np.array([fn(*r) for r in rows], dtype=dtype))


def test_d_half_pi_scalar_calls_and_physical_values(c):
    for tj, tmp, tm in grid(6):
        want = c.wigner_d_half_pi_cr(tj, tmp, tm)
        got = ondrel.wigner_d_half_pi(tj, tmp, tm, two_j=True)
        assert type(got) is float and same_bits(got, want)
        if tj >= 0:  # the physical values, as Fractions and as floats
            q = [Fraction(x, 2) for x in (tj, tmp, tm)]
            assert same_bits(ondrel.wigner_d_half_pi(*q), want)
            assert same_bits(ondrel.wigner_d_half_pi(*(float(x) for x in q)), want)


def reference_d_half_pi(tj, tmp, tm):
    """d^j_{m'm}(pi/2) exactly, from the spin-1/2 rotation: |j m> is u^(j+m) v^(j-m) over
    sqrt((j+m)!(j-m)!), the rotation maps u -> (u + v)/sqrt(2), v -> (v - u)/sqrt(2), and
    d_{m'm} is the coefficient of |j m'> in the image of |j m> (a product of polynomials)."""
    jp, jm = (tj + tm) // 2, (tj - tm) // 2  # j + m, j - m
    kp, km = (tj + tmp) // 2, (tj - tmp) // 2  # j + m', j - m'
    x = sympy.Symbol("x")
    poly = sympy.Poly((x + 1) ** jp * (1 - x) ** jm, x)
    coefficient = poly.coeff_monomial(x ** kp)
    ratio = S(math.factorial(kp) * math.factorial(km), math.factorial(jp) * math.factorial(jm))
    return coefficient * sympy.sqrt(ratio) / sympy.sqrt(2) ** tj


def test_d_half_pi_exact_against_an_independent_computation():
    for tj in range(0, 7 if QUICK else 11):
        for tmp in range(-tj, tj + 1, 2):
            for tm in range(-tj, tj + 1, 2):
                got = ondrel.wigner_d_half_pi(tj, tmp, tm, two_j=True, exact=True)
                want = reference_d_half_pi(tj, tmp, tm)
                assert sympy.expand(got ** 2 - want ** 2) == 0, (tj, tmp, tm)
                assert sympy.sign(got) == sympy.sign(want), (tj, tmp, tm)


CLOSED_HALF_PI = [  # d^j_{m'm}(pi/2) of the j = 1/2 and j = 1 closed forms
    ((1, 1, 1), sympy.sqrt(2) / 2), ((1, 1, -1), -sympy.sqrt(2) / 2),
    ((1, -1, 1), sympy.sqrt(2) / 2), ((1, -1, -1), sympy.sqrt(2) / 2),
    ((2, 2, 2), S(1, 2)), ((2, 2, 0), -sympy.sqrt(2) / 2), ((2, 2, -2), S(1, 2)),
    ((2, 0, 2), sympy.sqrt(2) / 2), ((2, 0, 0), 0), ((2, 0, -2), -sympy.sqrt(2) / 2),
    ((2, -2, 2), S(1, 2)), ((2, -2, 0), sympy.sqrt(2) / 2), ((2, -2, -2), S(1, 2)),
]


@pytest.mark.parametrize("t,want", CLOSED_HALF_PI)
def test_d_half_pi_closed_forms(t, want):
    assert ondrel.wigner_d_half_pi(*t, two_j=True, exact=True) == want
    with mpmath.workprec(500):
        w = mpmath.mpf(str(sympy.N(want, 140)))
        assert ondrel.wigner_d_half_pi(*t, two_j=True, prec=200) == rounded(w, 200)
        assert ondrel.wigner_d_half_pi(*t, two_j=True) == rounded(w)


def test_d_half_pi_zero_is_positive_everywhere():
    assert not np.signbit(ondrel.wigner_d_half_pi(1, 0, 0))
    assert not np.signbit(ondrel.wigner_d_half_pi(1, 2, 0))  # |m'| > j
    assert not np.signbit(ondrel.wigner_d_half_pi(1, 0.5, 0))  # j - m' not an integer
    assert ondrel.wigner_d_half_pi(1, 0, 0, digits=5) == "0"
    assert ondrel.wigner_d_half_pi(1, 0, 0, exact=True) == 0


def test_d_half_pi_digits_as_the_command_prints_them():
    tool = os.environ.get("ONDREL_TOOL")
    if not tool or not os.path.exists(tool):
        pytest.skip("the ondrel command is not built")
    for args in ("3/2 1/2 -1/2", "1 1 0", "7 -3 5", "1/2 1/2 1/2"):
        for n in (1, 7, 40):
            out = subprocess.run([tool, "--digits", str(n), "rotation", "half-pi",
                                  *args.split()], check=True, capture_output=True,
                                 text=True).stdout.strip()
            values = [Fraction(a) for a in args.split()]
            assert ondrel.wigner_d_half_pi(*values, digits=n) == out, (args, n)


# --- d(beta) and D ---------------------------------------------------------------------

def test_small_d_bits_of_the_c_functions(c):
    rows = grid(4 if QUICK else 6)
    t = columns(rows)
    beta = np.array(ANGLES)
    got = ondrel.wigner_small_d(*(x[:, None] for x in t), beta, two_j=True)
    want = np.array([[c.wigner_small_d_cr(*r, b) for b in ANGLES] for r in rows])
    assert same_bits(got, want)
    got32 = ondrel.wigner_small_d(*(x[:, None] for x in t), beta, two_j=True, dtype=np.float32)
    with np.errstate(over="ignore"):
        beta32 = beta.astype(np.float32)  # the float nearest each angle
    want32 = np.array([[c.wigner_small_d_cr_f(*r, float(b)) for b in beta32] for r in rows],
                      dtype=np.float32)
    assert same_bits(got32, want32)
    # Scalar calls: plain ints and floats take the direct path, NumPy scalars the general one.
    for r in rows[::5]:
        for b in ANGLES + [3, -2]:
            want = np.float64(c.wigner_small_d_cr(*r, b))
            assert same_bits(ondrel.wigner_small_d(*r, b, two_j=True), want)
            assert same_bits(ondrel.wigner_small_d(*r, np.float64(b), two_j=np.True_), want)


def test_D_bits_of_the_c_functions(c):
    rng = random.Random(5)
    rows = grid(3 if QUICK else 5)
    angles = [(rng.choice(ANGLES), rng.choice(ANGLES), rng.choice(ANGLES)) for _ in rows]
    angles[:4] = [(0.0, 1.0, 0.0), (0.3, 0.7, 0.5), (math.nan, 1.0, 0.0), (-0.0, 2.0, -0.0)]
    got = ondrel.wigner_D(*columns(rows), *(np.array(a) for a in zip(*angles)), two_j=True)
    want = np.array([c_D(c, *r, *a) for r, a in zip(rows, angles)])
    assert got.dtype == np.complex128 and same_bits(got, want)
    assert same_bits(ondrel.wigner_D(1, 1, 0, 0.3, 0.7, 0.5), c_D(c, 2, 2, 0, 0.3, 0.7, 0.5))
    assert type(ondrel.wigner_D(1, 1, 0, 0.3, 0.7, 0.5)) is complex
    for r, a in list(zip(rows, angles))[::3]:
        assert same_bits(ondrel.wigner_D(*r, *a, two_j=True), c_D(c, *r, *a))
        assert same_bits(ondrel.wigner_D(*r, *map(np.float64, a), two_j=True), c_D(c, *r, *a))


def rounded(x, bits=53):
    """The mpmath number x rounded to nearest at that many bits (a float for 53)."""
    with mpmath.workprec(bits):
        y = +x
    return float(y) if bits == 53 else y


def closed_small_d(t, b):
    """d^j_{m'm}(b) of the closed forms of j = 1/2 and j = 1, in mpmath's precision."""
    c2, s2, cb, sb = mpmath.cos(b / 2), mpmath.sin(b / 2), mpmath.cos(b), mpmath.sin(b)
    r = mpmath.sqrt(2)
    return {(1, 1, 1): c2, (1, 1, -1): -s2, (1, -1, 1): s2, (1, -1, -1): c2,
            (2, 2, 2): (1 + cb) / 2, (2, 2, 0): -sb / r, (2, 2, -2): (1 - cb) / 2,
            (2, 0, 2): sb / r, (2, 0, 0): cb, (2, 0, -2): -sb / r,
            (2, -2, 2): (1 - cb) / 2, (2, -2, 0): sb / r, (2, -2, -2): (1 + cb) / 2}[t]


@pytest.mark.parametrize("t", [(1, 1, 1), (1, 1, -1), (1, -1, 1), (1, -1, -1), (2, 2, 2),
                               (2, 2, 0), (2, 2, -2), (2, 0, 2), (2, 0, 0), (2, 0, -2),
                               (2, -2, 2), (2, -2, 0), (2, -2, -2)])
def test_small_d_and_D_closed_forms_correctly_rounded(t):
    rng = random.Random(sum(t) * 7 + t[1])
    angles = [rng.uniform(-7, 7) for _ in range(10 if QUICK else 40)] + [1e-5, 3.0, 100.0]
    got = ondrel.wigner_small_d(*t, np.array(angles), two_j=True)
    got300 = ondrel.wigner_small_d(*t, np.array(angles), two_j=True, prec=300)
    alpha, gamma = 0.25, -1.5
    got_D = ondrel.wigner_D(*t, alpha, np.array(angles), gamma, two_j=True)
    with mpmath.workprec(700):
        for b, v, v300, z in zip(angles, got, got300, got_D):
            d = closed_small_d(t, mpmath.mpf(b))
            assert v == rounded(d) and v300 == rounded(d, 300), (t, b)
            phase = t[1] * mpmath.mpf(alpha) / 2 + t[2] * mpmath.mpf(gamma) / 2
            assert z.real == rounded(d * mpmath.cos(phase)), (t, b)
            assert z.imag == rounded(-d * mpmath.sin(phase)), (t, b)


def test_small_d_at_b_bits_of_an_mpmath_angle_uses_all_its_bits():
    rng = random.Random(11)
    with mpmath.workprec(300):
        angles = [mpmath.mpf(rng.getrandbits(300)) * 2 ** -298 - 2 for _ in range(6)]
        angles += [mpmath.mpf(1) / 3, -mpmath.pi, mpmath.mpf(2) ** -700]
    for t in ((1, 1, -1), (2, 2, 0), (2, 0, 0)):
        got = ondrel.wigner_small_d(*t, np.array(angles, dtype=object), two_j=True, prec=250)
        with mpmath.workprec(900):
            for b, v in zip(angles, got):
                assert v == rounded(closed_small_d(t, b), 250), (t, b)
        # One mpf among floats: the floats are read as before.
        mixed = ondrel.wigner_small_d(*t, [angles[0], 0.5, mpmath.mpf(0.5)], two_j=True, prec=90)
        assert mixed[1] == mixed[2] == ondrel.wigner_small_d(*t, 0.5, two_j=True, prec=90)
        assert mixed[0] == ondrel.wigner_small_d(*t, angles[0], two_j=True, prec=90)
        assert mixed[0] != ondrel.wigner_small_d(*t, float(angles[0]), two_j=True, prec=90)
    assert mpmath.isnan(ondrel.wigner_small_d(1, 0, 0, mpmath.inf, prec=80))
    with pytest.raises(ValueError, match="wigner_small_d: beta = .* is beyond the exponent range"):
        ondrel.wigner_small_d(1, 0, 0, mpmath.mpf(2) ** (2 ** 31), prec=80)


def test_small_d_at_b_bits_agrees_with_the_binary_formats():
    rng = random.Random(3)
    for _ in range(20 if QUICK else 60):
        tj = rng.randrange(0, 13)
        t = (tj, rng.randrange(-tj, tj + 1, 2), rng.randrange(-tj, tj + 1, 2))
        b = float(np.float32(rng.uniform(-4, 4)))  # exactly a float and a double
        v53 = ondrel.wigner_small_d(*t, b, two_j=True, prec=53)
        v24 = ondrel.wigner_small_d(*t, b, two_j=True, prec=24)
        assert isinstance(v53, mpmath.mpf) and v53 == ondrel.wigner_small_d(*t, b, two_j=True)
        assert v24 == ondrel.wigner_small_d(*t, b, two_j=True, dtype=np.float32)
    assert mpmath.isnan(ondrel.wigner_small_d(1, 0, 0, math.nan, prec=80))
    assert ondrel.wigner_small_d(1, 0, 0, 0.0, prec=80) == 1
    assert ondrel.wigner_small_d(1, 2, 0, 1.0, prec=80) == 0


def test_exact_cases_and_nan_angles():
    d = ondrel.wigner_small_d
    assert d(3, 1, 1, 0.0) == 1.0 and d(3, 1, -1, -0.0) == 0.0 and not np.signbit(d(3, 1, -1, 0))
    assert d(0, 0, 0, 2.5) == 1.0
    assert d(1, 2, 0, 1.0) == 0.0 and not np.signbit(d(1, 2, 0, 1.0))
    assert d(1, 0, 0, math.pi / 2) == 6.123233995736766e-17  # the double below pi/2
    for b in (math.nan, math.inf, -math.inf):
        assert math.isnan(d(1, 0, 0, b)) and math.isnan(d(0, 0, 0, b))
        assert np.isnan(d(1, 0, 0, b, dtype=np.float32))
    z = ondrel.wigner_D(1, 0, 0, 2.0, 1.0, 3.0)  # the phase m' alpha + m gamma is exactly 0
    assert z.real == d(1, 0, 0, 1.0) and z.imag == 0.0 and not np.signbit(z.imag)
    for angles in ((math.nan, 1.0, 0.0), (0.0, math.inf, 0.0), (0.0, 1.0, -math.inf)):
        z = ondrel.wigner_D(1, 0, 0, *angles)  # m' = m = 0 multiply the NaN, still NaN
        assert math.isnan(z.real) and math.isnan(z.imag)


def test_half_integers_and_two_j_agree():
    b = np.linspace(-3, 3, 7)
    assert same_bits(ondrel.wigner_small_d(Fraction(5, 2), 0.5, -1.5, b),
                     ondrel.wigner_small_d(5, 1, -3, b, two_j=True))
    assert ondrel.wigner_D(np.float32(1.5), 1.5, -0.5, 1, 2, 3) == \
        ondrel.wigner_D(3, 3, -1, 1.0, 2.0, 3.0, two_j=True) == \
        ondrel.wigner_D(gamma=3, beta=2, alpha=1, m=-0.5, mp=1.5, j=1.5)
    assert ondrel.wigner_small_d(beta=0.5, m=1, mp=0, j=1) == ondrel.wigner_small_d(1, 0, 1, 0.5)


@pytest.mark.parametrize("shapes", [
    [(), (), (), (5,)], [(3, 1, 1), (1, 4, 1), (), (1, 1, 6)], [(2, 1), (1, 1), (3,), (2, 3)],
])
def test_small_d_broadcasting_matches_scalar_calls(shapes):
    rng = np.random.default_rng(len(shapes[0]))
    j = rng.integers(0, 6, size=shapes[0]) / 2
    mp, m = rng.integers(-3, 4, size=shapes[1]) / 2, rng.integers(-3, 4, size=shapes[2]) / 2
    beta = rng.uniform(-4, 4, size=shapes[3])
    got = ondrel.wigner_small_d(j, mp, m, beta)
    bj, bmp, bm, bb = np.broadcast_arrays(j, mp, m, beta)
    assert got.shape == np.broadcast_shapes(*shapes) and got.dtype == np.float64
    want = [ondrel.wigner_small_d(float(a), float(b), float(x), float(y))
            for a, b, x, y in zip(bj.ravel(), bmp.ravel(), bm.ravel(), bb.ravel())]
    assert same_bits(got.ravel(), np.array(want))
    z = ondrel.wigner_D(j, mp, m, beta, 0.5, beta)
    assert z.shape == got.shape and same_bits(z.real, np.cos(0.0) * z.real)


def test_out_arrays():
    out = np.full((2, 4), 7.0)
    r = ondrel.wigner_small_d(1, 1, 0, np.linspace(0, 1, 4), out=out[:, None, :][1])
    assert r is not None and np.all(out[0] == 7.0)
    assert same_bits(out[1], ondrel.wigner_small_d(1, 1, 0, np.linspace(0, 1, 4)))
    out32 = np.zeros(3, dtype=np.float32)
    ondrel.wigner_small_d(1, 1, 0, [0.1, 0.2, 0.3], out=out32)
    assert same_bits(out32, ondrel.wigner_small_d(1, 1, 0, [0.1, 0.2, 0.3], dtype=np.float32))
    zout = np.zeros(3, dtype=np.complex128)
    ondrel.wigner_D(1, 1, 0, 0.5, [0.1, 0.2, 0.3], 0.25, out=zout)
    assert same_bits(zout, ondrel.wigner_D(1, 1, 0, 0.5, [0.1, 0.2, 0.3], 0.25))
    assert ondrel.wigner_d_half_pi(1, 1, 0, out=np.zeros(())).shape == ()


def test_threads_give_the_same_bits():
    # 12,000 elements split over workers; most angles are 0 (an exact case) to stay quick.
    rng = np.random.default_rng(1)
    n = 12000
    tj = rng.integers(0, 11, size=n)
    tmp = tj - 2 * rng.integers(0, tj + 1)
    tm = tj - 2 * rng.integers(0, tj + 1)
    beta = np.where(np.arange(n) % 8 == 0, rng.uniform(-3, 3, size=n), 0.0)
    one = ondrel.wigner_small_d(tj, tmp, tm, beta, two_j=True, threads=1)
    assert same_bits(ondrel.wigner_small_d(tj, tmp, tm, beta, two_j=True, threads=4), one)
    z1 = ondrel.wigner_D(tj, tmp, tm, beta, beta, -beta, two_j=True, threads=1)
    assert same_bits(ondrel.wigner_D(tj, tmp, tm, beta, beta, -beta, two_j=True, threads=3), z1)
    h1 = ondrel.wigner_d_half_pi(tj, tmp, tm, two_j=True, threads=1)
    assert same_bits(ondrel.wigner_d_half_pi(tj, tmp, tm, two_j=True, threads=4), h1)
    p = ondrel.wigner_small_d(tj[:300], tmp[:300], tm[:300], beta[:300], two_j=True, prec=60,
                              threads=2)
    assert list(p) == [ondrel.wigner_small_d(*x, two_j=True, prec=60)
                       for x in zip(tj[:300], tmp[:300], tm[:300], beta[:300])]


# --- whole matrices ----------------------------------------------------------------------

MATRIX_TJ = [0, 1, 2, 3, 4, 7, 12, 41] + ([] if QUICK else [100])


@pytest.mark.parametrize("tj", MATRIX_TJ)
def test_matrices_entries_and_unitarity(c, tj):
    half = ondrel.wigner_d_half_pi_matrix(tj, two_j=True)
    n = tj + 1
    assert half.shape == (n, n) and half.dtype == np.float64 and half.flags.c_contiguous
    want = np.empty(n * n)
    assert c.wigner_d_half_pi_matrix_cr(tj, want.ctypes.data_as(ctypes.POINTER(ctypes.c_double)),
                                        n * n) == n * n
    assert same_bits(half.ravel(), want)
    # Row m'+j, column m+j: the single elements, broadcast over the grid.
    m = np.arange(-tj, tj + 1, 2)
    assert same_bits(half, ondrel.wigner_d_half_pi(tj, m[:, None], m[None, :], two_j=True))
    eps = np.finfo(np.float64).eps
    assert np.abs(half @ half.T - np.eye(n)).max() <= 4 * n * eps
    beta = 0.9 + tj / 7
    small = ondrel.wigner_small_d_matrix(Fraction(tj, 2), beta)
    assert same_bits(small, ondrel.wigner_small_d(tj, m[:, None], m[None, :], beta, two_j=True))
    c.wigner_small_d_matrix_cr(tj, beta, want.ctypes.data_as(ctypes.POINTER(ctypes.c_double)),
                               n * n)
    assert same_bits(small.ravel(), want)
    assert np.abs(small @ small.T - np.eye(n)).max() <= 4 * n * eps
    # D is unitary, and the d(beta) matrices compose: d(b1) d(b2) = d(b1 + b2).
    D = ondrel.wigner_D(tj, m[:, None], m[None, :], 0.4, beta, -2.1, two_j=True)
    assert np.abs(D @ D.conj().T - np.eye(n)).max() <= 8 * n * eps
    composed = ondrel.wigner_small_d_matrix(tj, 0.5, two_j=True) @ \
        ondrel.wigner_small_d_matrix(tj, 0.25, two_j=True)
    assert np.abs(composed - ondrel.wigner_small_d_matrix(tj, 0.75, two_j=True)).max() <= \
        4 * n * eps
    # Two right angles: d(pi/2)^2 = d(pi), whose entries are d_{m'm} = (-1)^(j-m) for m' = -m.
    d_pi = np.fliplr(np.eye(n)) * (-1.0) ** (tj - np.arange(n))
    assert np.abs(half @ half - d_pi).max() <= 4 * n * eps


def test_small_d_matrix_of_a_nan_angle_and_the_identity():
    assert np.isnan(ondrel.wigner_small_d_matrix(1.5, math.nan)).all()
    assert same_bits(ondrel.wigner_small_d_matrix(2, 0.0), np.eye(5))


# --- errors ------------------------------------------------------------------------------

LIMIT = "evaluating it would pass the library's limits (factorial arguments up to 20020)"


@pytest.mark.parametrize("call,text", [
    (lambda: ondrel.wigner_d_half_pi(20000, 21, 0), "wigner_d_half_pi(j=20000, mp=21, m=0)"),
    (lambda: ondrel.wigner_d_half_pi(10010.5, 0.5, 10010.5, exact=True),
     "wigner_d_half_pi(j=20021/2, mp=1/2, m=20021/2)"),
    (lambda: ondrel.wigner_small_d(20000, 0, 20000, 1.0), "wigner_small_d(j=20000, mp=0, m=20000)"),
    (lambda: ondrel.wigner_small_d([1, 20000], 0, 20000, 1.0, prec=20),
     "wigner_small_d(j=20000, mp=0, m=20000)"),
    (lambda: ondrel.wigner_D(1, 1, 1, 0, 1, 0, two_j=True) +
     ondrel.wigner_D(40040, 0, 2, 0, 1, 0, two_j=True), "wigner_D(j=20020, mp=0, m=1)"),
    (lambda: ondrel.wigner_d_half_pi_matrix(10010.5), "wigner_d_half_pi_matrix(j=20021/2)"),
    (lambda: ondrel.wigner_small_d_matrix(20021, 0.5, two_j=True),
     "wigner_small_d_matrix(j=20021/2)"),
])
def test_limits_raise(call, text):
    with pytest.raises(ondrel.LimitError) as e:
        call()
    assert str(e.value) == f"{text}: {LIMIT}"


@pytest.mark.parametrize("threads", [1, 2])
def test_one_element_beyond_the_limits_in_a_long_array(threads):
    j = np.full(10000, 1.0)
    j[-1] = 20000  # j + |m| = 20021; the others break |m| <= j and cost nothing
    with pytest.raises(ondrel.LimitError, match=r"wigner_small_d\(j=20000, mp=0, m=21\)"):
        ondrel.wigner_small_d(j, 0, 21, 0.5, threads=threads)
    with pytest.raises(ondrel.LimitError, match=r"wigner_D\(j=20000, mp=0, m=21\)"):
        ondrel.wigner_D(j, 0, 21, 0.0, 0.5, 0.0, threads=threads)


def test_the_raw_ufunc_marks_elements_beyond_the_limits():
    from ondrel import _core
    _core.begin(1)
    r = _core.wigner_small_d_rounded(np.int32(40000), np.int32(0), np.int32(40000), 1.0)
    assert np.isnan(r) and _core.end() == (40000, 0, 40000)
    assert _core.end() is None


@pytest.mark.parametrize("call,error,message", [
    (lambda: ondrel.wigner_small_d(1, 0.25, 0, 1.0), ValueError,
     "wigner_small_d: mp = 0.25 is not an integer or half-integer"),
    (lambda: ondrel.wigner_small_d(1, 0, 0, 1j), TypeError,
     "wigner_small_d: beta must be a real number or an array of real numbers, not complex"),
    (lambda: ondrel.wigner_small_d(1, 0, 0, "1"), TypeError,
     "wigner_small_d: beta must be a real number or an array of real numbers, not str"),
    (lambda: ondrel.wigner_D(1, 0, 0, 0, [1j], 0), TypeError,
     "wigner_D: beta must be a real number or an array of real numbers, not an array of "
     "complex128"),
    (lambda: ondrel.wigner_D(1, 0, 0, 0, 1, None), TypeError,
     "wigner_D: gamma must be a real number or an array of real numbers, not NoneType"),
    (lambda: ondrel.wigner_small_d(1, 0, 0, 10 ** 400), ValueError,
     "wigner_small_d: beta = " + repr(10 ** 400) + " is beyond the range of float64"),
    (lambda: ondrel.wigner_small_d(1, 0, 0, 1.0, dtype="longdouble"), TypeError,
     "wigner_small_d: dtype must be numpy.float32 or numpy.float64, not 'longdouble'"),
    (lambda: ondrel.wigner_small_d(1, 0, 0, 1.0, prec=0), ValueError,
     "wigner_small_d: prec must lie from 1 to 4194304, got 0"),
    (lambda: ondrel.wigner_small_d(1, 0, 0, 1.0, prec=10, dtype=np.float32), ValueError,
     "wigner_small_d: prec gives Python objects; dtype and out apply to numeric results only"),
    (lambda: ondrel.wigner_small_d(1, 0, 0, 1.0, two_j=1), TypeError,
     "wigner_small_d: two_j must be True or False"),
    (lambda: ondrel.wigner_small_d(1, 0, 0, 1.0, threads=0), ValueError,
     "wigner_small_d: threads must be at least 1, got 0"),
    (lambda: ondrel.wigner_D(1, 0, 0.5, 0, 0, 0, two_j=True), ValueError,
     "wigner_D: 2*m = 0.5 is not an integer (two_j=True takes twice each value)"),
    (lambda: ondrel.wigner_d_half_pi(1, 0, 0, exact=True, digits=3), ValueError,
     "wigner_d_half_pi: exact and digits exclude each other"),
    (lambda: ondrel.wigner_d_half_pi_matrix(-1), ValueError,
     "wigner_d_half_pi_matrix: j = -1 is negative"),
    (lambda: ondrel.wigner_d_half_pi_matrix(0.3), ValueError,
     "wigner_d_half_pi_matrix: j = 0.3 is not an integer or half-integer"),
    (lambda: ondrel.wigner_d_half_pi_matrix([1]), TypeError,
     "wigner_d_half_pi_matrix: j must be a number, not list"),
    # An array of angles gives a matrix per angle; an array of strings is refused.
    (lambda: ondrel.wigner_small_d_matrix(1, ["0.5"]), TypeError,
     "wigner_small_d_matrix: beta must be a real number or an array of real numbers, "
     "not an array of <U3"),
])
def test_errors(call, error, message):
    with pytest.raises(error) as e:
        call()
    assert type(e.value) is error and str(e.value) == message


# --- memory ----------------------------------------------------------------------------

def resident_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * 4096


def rotation_calls(rounds):
    """Calls of every kind: the direct and the general path, MPFR values of float and mpmath
    angles, matrices, errors."""
    b = np.linspace(0, 3, 8)
    exact_angle = mpmath.mpf(1) / 3
    for r in range(rounds):
        for k in range(100):
            ondrel.wigner_small_d(k % 4, 1, 1, 0.5)
        for k in range(20):
            ondrel.wigner_D(1, 1, 0, 0.1, 0.2, k * 0.01)
        ondrel.wigner_small_d(2, 1, 0, b, dtype=np.float32)
        ondrel.wigner_small_d(2, 1, 0, b, prec=80)
        ondrel.wigner_small_d(2, 1, 0, [exact_angle, 0.5], prec=3000)
        ondrel.wigner_d_half_pi(3, 1, -1, digits=20)
        ondrel.wigner_d_half_pi_matrix(40)  # 52 kB each: a lost one shows at once
        ondrel.wigner_small_d_matrix(3, 0.4)
        for call in (lambda: ondrel.wigner_small_d(20000, 0, 21, 0.5),
                     lambda: ondrel.wigner_D(1, 0, 0, 0, 1j, 0)):
            try:
                call()
            except (ValueError, TypeError):
                pass


def test_no_memory_growth():
    rounds = 60 if QUICK else 600
    rotation_calls(rounds // 10)  # warm: caches of the library, mpmath, NumPy
    before = resident_bytes()
    rotation_calls(rounds)
    grown = resident_bytes() - before
    if QUICK:
        return  # the sanitizer build holds freed blocks in quarantine
    assert grown < 4 << 20, f"resident memory grew by {grown} bytes"


def test_prec_takes_sympy_angles_exactly_or_refuses_them():
    # A SymPy Float or a rational of power-of-two denominator is a binary number: its bits
    # are the angle; pi/3 is not, and rounding it first would not give d(pi/3).
    f = sympy.Float("0.3", 60)
    want = ondrel.wigner_small_d(2, 1, 0, mpmath.mp.make_mpf(f._mpf_), prec=150)
    assert ondrel.wigner_small_d(2, 1, 0, f, prec=150) == want
    assert want != ondrel.wigner_small_d(2, 1, 0, 0.3, prec=150)
    assert ondrel.wigner_small_d(2, 1, 0, S(3, 4), prec=90) == \
        ondrel.wigner_small_d(2, 1, 0, 0.75, prec=90)
    with pytest.raises(ValueError, match="beta = pi/3 is not a binary number"):
        ondrel.wigner_small_d(2, 1, 0, sympy.pi / 3, prec=100)
    with pytest.raises(ValueError, match="beta = 1/3 is not a binary number"):
        ondrel.wigner_small_d(2, 1, 0, np.array([S(1, 3)], dtype=object), prec=100)
    with pytest.raises(TypeError, match="beta is a masked array"):
        ondrel.wigner_small_d(2, 1, 0, np.ma.array([0.5]))
