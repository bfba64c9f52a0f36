"""Values: the C library's bits, SymPy's exact values, correct rounding in every format,
at B bits and in N decimal digits."""

import itertools
import os
import random
import subprocess
from fractions import Fraction

import numpy as np
import pytest
import sympy
from sympy.physics import wigner as sw

import ondrel
from conftest import QUICK, nearest_check

S = sympy.Rational


def small_args(family, limit):
    """Every two-j argument tuple of the family with momenta up to `limit` (two-j) and
    projections within them, including tuples that break selection rules."""
    nargs = 9 if family in ("wigner9j", "fano_x") else 6
    if family in ("wigner3j",):
        for j in itertools.product(range(limit + 1), repeat=3):
            for m in itertools.product(*(range(-x, x + 1) for x in j[:2])):
                yield (*j, m[0], m[1], -m[0] - m[1])
    elif family in ("clebsch_gordan", "gaunt", "gaunt_real"):
        step = 2 if family != "clebsch_gordan" else 1
        for j in itertools.product(range(0, limit + 1, step), repeat=3):
            for m in itertools.product(*(range(-x, x + 1, 2) for x in j[:2])):
                m3 = m[0] + m[1] if family == "clebsch_gordan" else -m[0] - m[1]
                if family == "gaunt_real":
                    m3 = random.Random(sum(j) + m[0]).choice(range(-j[2], j[2] + 1, 2))
                yield (j[0], m[0], j[1], m[1], j[2], m3)
    else:
        rng = random.Random(nargs)
        for _ in range(300 if nargs == 9 else 1500):
            yield tuple(rng.randrange(limit + 1) for _ in range(nargs))


LIMITS = {"wigner3j": 4, "wigner6j": 4, "wigner9j": 3, "clebsch_gordan": 4, "racah_w": 4,
          "fano_x": 3, "gaunt": 6, "gaunt_real": 6}


def columns(rows):
    return [np.array(c, dtype=np.int64) for c in zip(*rows)]


@pytest.mark.parametrize("family", list(LIMITS))
@pytest.mark.parametrize("fmt,dtype", [("f", np.float32), ("d", np.float64)])
def test_bits_of_the_c_functions(lib, family, fmt, dtype):
    rows = list(small_args(family, LIMITS[family]))
    fn = getattr(ondrel, family)
    got = fn(*columns(rows), two_j=True, dtype=dtype)
    fixed = fn(*columns(rows), two_j=True, dtype=dtype, fixed=True)
    want = np.array([lib.rounded(family, fmt)(*r) for r in rows], dtype=dtype)
    want_fixed = np.array([lib.fixed(family, fmt)(*r) for r in rows], dtype=dtype)
    assert got.dtype == dtype
    assert got.tobytes() == want.tobytes()
    assert fixed.tobytes() == want_fixed.tobytes()
    # The scalar path gives the same bits as the array path.
    for r, v in list(zip(rows, got))[:: max(1, len(rows) // 50)]:
        assert np.array(fn(*r, two_j=True, dtype=dtype)).tobytes() == np.array(v).tobytes()


def sympy_value(family, t):
    """SymPy's own value, from the physical arguments; None where SymPy has none."""
    h = [S(x, 2) for x in t]
    if family == "wigner3j":
        return sw.wigner_3j(*h)
    if family == "wigner6j":
        return sw.wigner_6j(*h)
    if family == "wigner9j":
        return sw.wigner_9j(*h, prec=None)
    if family == "clebsch_gordan":
        j1, m1, j2, m2, J, M = h
        return sw.clebsch_gordan(j1, j2, J, m1, m2, M)
    if family == "racah_w":
        return sw.racah(*h)
    if family == "gaunt":
        l1, m1, l2, m2, l3, m3 = h
        return sw.gaunt(l1, l2, l3, m1, m2, m3)
    if family == "gaunt_real":
        return real_gaunt_reference(*t)
    return None


def ylm_matrix_exact(l):
    """The real-to-complex matrix from its documented entries, exactly."""
    q = 1 / sympy.sqrt(2)
    u = sympy.zeros(2 * l + 1, 2 * l + 1)
    u[l, l] = 1
    for m in range(1, l + 1):
        u[l - m, l + m] = q
        u[l + m, l + m] = (-1) ** m * q
        u[l - m, l - m] = sympy.I * q
        u[l + m, l - m] = -((-1) ** m) * sympy.I * q
    return u


def real_gaunt_reference(tl1, tm1, tl2, tm2, tl3, tm3):
    """The integral of three real harmonics by their expansion in complex ones and
    SymPy's complex Gaunt coefficients."""
    ls, ms = (tl1 // 2, tl2 // 2, tl3 // 2), (tm1 // 2, tm2 // 2, tm3 // 2)
    us = [ylm_matrix_exact(l) for l in ls]
    total = 0
    for mu in itertools.product(*(range(-l, l + 1) for l in ls)):
        c = 1
        for u, l, m, k in zip(us, ls, ms, mu):
            c *= u[k + l, m + l]
        if c != 0 and sum(mu) == 0:
            total += c * sw.gaunt(*ls, *mu)
    return sympy.nsimplify(sympy.expand(total)) if total != 0 else sympy.Integer(0)


PAIRS = {"wigner3j": ((0, 3), (1, 4), (2, 5)), "clebsch_gordan": ((0, 1), (2, 3), (4, 5)),
         "gaunt": ((0, 1), (2, 3), (4, 5)), "gaunt_real": ((0, 1), (2, 3), (4, 5))}


def exact_cases(family, count):
    """A sample of small argument sets in which every j - m is an integer (SymPy gives
    values for the others that are not zero)."""
    rng = random.Random(family)
    rows = [r for r in small_args(family, LIMITS[family])
            if all((r[j] - r[m]) % 2 == 0 for j, m in PAIRS.get(family, ()))]
    rng.shuffle(rows)
    return rows[:count]


@pytest.mark.parametrize("family", [f for f in LIMITS if f != "fano_x"])
def test_exact_equals_sympy(family):
    n = {"wigner9j": 25, "gaunt_real": 30}.get(family, 120)
    for t in exact_cases(family, n // 3 if QUICK else n):
        ours = getattr(ondrel, family)(*t, two_j=True, exact=True)
        try:
            theirs = sympy_value(family, t)
        except ValueError:
            assert ours == 0, t  # SymPy rejects these rule-breaking symbols
            continue
        assert sympy.simplify(ours - theirs) == 0, (t, ours, theirs)


def test_fano_x_is_its_normalised_9j():
    rng = random.Random(9)
    for _ in range(40):
        t = [rng.randrange(4) for _ in range(9)]
        x = ondrel.fano_x(*t, two_j=True, exact=True)
        w = ondrel.wigner9j(*t, two_j=True, exact=True)
        norm = sympy.sqrt(sympy.prod(t[i] + 1 for i in (2, 5, 6, 7)))
        assert sympy.simplify(x - norm * w) == 0


def squared(expr):
    """The square of a value that is free of pi, as an exact rational."""
    v = sympy.nsimplify(expr ** 2)
    return Fraction(int(v.p), int(v.q))


@pytest.mark.parametrize("family", ["wigner3j", "wigner6j", "wigner9j", "clebsch_gordan",
                                    "racah_w", "fano_x"])
def test_correctly_rounded_in_every_format(family):
    fn = getattr(ondrel, family)
    for t in exact_cases(family, 60):
        v2 = squared(fn(*t, two_j=True, exact=True))
        for dtype, bits in ((np.float32, 24), (np.float64, 53), (np.longdouble, 64)):
            x = fn(*t, two_j=True, dtype=dtype)
            assert nearest_check(v2, Fraction(*x.as_integer_ratio()), bits), (t, dtype, x)
        for prec in (1, 2, 7, 53, 113, 300):
            m = fn(*t, two_j=True, prec=prec)
            sign, man, exp, _ = m._mpf_
            assert int(man).bit_length() <= prec
            q = Fraction(int(man)) * Fraction(2) ** int(exp) * (-1 if sign else 1)
            assert nearest_check(v2, q, prec), (t, prec, m)


@pytest.mark.parametrize("family", ["gaunt", "gaunt_real"])
def test_gaunt_rounding_against_high_precision(family):
    import mpmath
    fn = getattr(ondrel, family)
    for t in exact_cases(family, 40):
        v = fn(*t, two_j=True, exact=True)
        with mpmath.workprec(400):
            ref = mpmath.mpf(str(sympy.N(v, 120))) if v != 0 else mpmath.mpf(0)
        for dtype, bits in ((np.float32, 24), (np.float64, 53), (np.longdouble, 64)):
            num, den = fn(*t, two_j=True, dtype=dtype).as_integer_ratio()
            with mpmath.workprec(400):
                err = abs(mpmath.mpf(num) / den - ref)
                half_ulp = 0 if ref == 0 else \
                    mpmath.mpf(2) ** (mpmath.floor(mpmath.log(abs(ref), 2)) - bits)
                assert err <= half_ulp, (t, dtype)


def decimal_fraction(s):
    mant, _, exp = s.partition("e")
    return Fraction(mant) * Fraction(10) ** int(exp or 0)


@pytest.mark.parametrize("family", ["wigner3j", "wigner6j", "clebsch_gordan", "racah_w"])
def test_digits_every_one_correct(family):
    fn = getattr(ondrel, family)
    for t in exact_cases(family, 30):
        v2 = squared(fn(*t, two_j=True, exact=True))
        for n in (1, 3, 17, 60):
            s = fn(*t, two_j=True, digits=n)
            if v2 == 0:
                assert s in ("0", "-0")
                continue
            digits = s.lstrip("-").partition("e")[0].replace(".", "").lstrip("0")
            assert len(digits) == n, s
            d = abs(decimal_fraction(s))
            e = int(sympy.floor(sympy.log(d, 10)))
            half = Fraction(10) ** (e - n + 1) / 2
            assert (d - half) ** 2 <= v2 <= (d + half) ** 2, (t, n, s)


TIES = [  # values whose decimal expansion ends in a 5 exactly: ties go to the even digit
    ("wigner6j", (1, 1, 0, 1, 1, 0), 1, "-0.5"),
    ("wigner6j", (2, 2, 2, 2, 2, 2), 2, "0.17"),  # 1/6 = 0.1666...
    ("wigner9j", (0, 1, 1, 1, 0, 1, 1, 1, 0), 1, "-0.2"),  # -1/4 = -0.25: tie to even
    ("wigner9j", (0, 1, 1, 1, 0, 1, 1, 1, 0), 2, "-0.25"),
    ("wigner9j", (0, 1, 1, 1, 0, 1, 1, 1, 0), 5, "-0.25000"),
    ("racah_w", (1, 1, 1, 1, 0, 0), 3, "-0.500"),
]


@pytest.mark.parametrize("family,t,n,want", TIES)
def test_digits_of_exact_decimals(family, t, n, want):
    assert getattr(ondrel, family)(*t, two_j=True, digits=n) == want


def test_digits_as_the_command_prints_them():
    tool = os.environ.get("ONDREL_TOOL")
    if not tool or not os.path.exists(tool):
        pytest.skip("the ondrel command is not built")
    cases = [("3j", "wigner3j", "1 1 0 0 0 0"), ("cg", "clebsch_gordan", "1/2 1/2 1/2 -1/2 0 0"),
             ("gaunt", "gaunt", "2 1 1 0 1 -1"), ("9j", "wigner9j", "1/2 1/2 1 1/2 1/2 1 1 1 2"),
             ("racah-w", "racah_w", "1 1 1 1 0 1"), ("6j", "wigner6j", "3 3 3 3 3 3")]
    for cmd, family, args in cases:
        values = [Fraction(a) for a in args.split()]
        for n in (1, 5, 40):
            out = subprocess.run([tool, "--digits", str(n), cmd, *args.split()], check=True,
                                 capture_output=True, text=True).stdout.strip()
            assert getattr(ondrel, family)(*values, digits=n) == out, (cmd, args, n)


RULE_BREAKING = [
    ("wigner3j", (1, 1, 1, 0, 0, 0)),  # odd sum with zero projections
    ("wigner3j", (1, 1, 3, 0, 0, 0)),  # triangle
    ("wigner3j", (1, 1, 1, 1, 0, 0)),  # projections do not add up
    ("wigner6j", (1, 1, 3, 1, 1, 1)),
    ("wigner9j", (1, 1, 1, 1, 1, 1, 1, 1, 3)),
    ("clebsch_gordan", (1, 1, 1, 0, 2, 0)),
    ("gaunt", (1, 0, 1, 0, 1, 0)),  # odd l1 + l2 + l3
    ("gaunt_real", (1, 1, 1, 1, 1, 0)),
    ("fano_x", (1, 1, 3, 1, 1, 1, 1, 1, 1)),
]


@pytest.mark.parametrize("family,t", RULE_BREAKING)
def test_selection_rules_give_zero(family, t):
    fn = getattr(ondrel, family)
    assert fn(*t) == 0.0 and not np.signbit(fn(*t))
    assert fn(*t, exact=True) == 0 and fn(*t, digits=5) == "0" and fn(*t, prec=30) == 0


def test_racah_w_zero_carries_its_sign():
    # W(1/2 1/2 1/2 1/2; 0 2) breaks a triangle; a + b + c + d = 2 is even: +0.
    # W(1 1/2 1/2 1; 5/2 1/2) breaks the triangle (a b e) and a + b + c + d = 3 is odd: -0.
    assert not np.signbit(ondrel.racah_w(0.5, 0.5, 0.5, 0.5, 0, 2))
    assert np.signbit(ondrel.racah_w(1, 0.5, 0.5, 1, 2.5, 0.5))
    assert ondrel.racah_w(1, 0.5, 0.5, 1, 2.5, 0.5, digits=4) == "-0"
