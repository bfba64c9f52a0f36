"""ondrel.sympy against the installed sympy.physics.wigner: the same expressions, the same
exceptions, SymPy's argument kinds, and prec= correctly rounded."""

import random
import zlib
from fractions import Fraction

import mpmath
import numpy as np
import pytest
import sympy
from sympy.physics import wigner as sw

import ondrel
import ondrel.sympy as osw
from test_values import real_gaunt_reference

H = sympy.Rational


def sympy_or_error(fn, args, **kw):
    try:
        return fn(*args, **kw)
    except ValueError:
        return ValueError


def draws(name, count, seed):
    """Argument sets in SymPy's order, half-integers from -1 to 3 (and projections to
    +-3), including rule-breaking, parity-breaking and negative ones."""
    rng = random.Random(seed)
    for _ in range(count):
        if name in ("wigner_3j", "clebsch_gordan"):
            j = [rng.randrange(0, 6) for _ in range(3)]
            m = [rng.choice(range(-x, x + 1, 2)) if rng.random() < 0.8 else
                 rng.randrange(-6, 7) for x in j]
            if name == "wigner_3j" and rng.random() < 0.7:
                m[2] = -m[0] - m[1]
            if name == "clebsch_gordan" and rng.random() < 0.7:
                m[2] = m[0] + m[1]
            yield [H(x, 2) for x in j + m]
        elif name in ("gaunt", "real_gaunt"):
            l = [rng.randrange(0, 4) for _ in range(3)]
            m = [rng.randrange(-x, x + 1) for x in l]
            if name == "gaunt" and rng.random() < 0.7:
                m[2] = -m[0] - m[1]
            yield l + m
        else:
            # Mostly symbols whose triads close (most of them nonzero), some with a value
            # moved by one half (a triad of half-integer sum) or made negative.
            t = [rng.randrange(0, 5) for _ in range(4)]
            pick = lambda a, b: rng.randrange(abs(a - b), a + b + 1, 2)
            if name == "wigner_9j":
                j1, j2, j4, j5 = t
                j3, j6, j7, j8 = pick(j1, j2), pick(j4, j5), pick(j1, j4), pick(j2, j5)
                t = [j1, j2, j3, j4, j5, j6, j7, j8, pick(j3, j6)]
            elif name == "wigner_6j":
                j1, j2, j5, j6 = t
                t = [j1, j2, pick(j1, j2), pick(j5, j6), j5, j6]
            else:
                a, b, c, f = t
                t = [a, b, c, pick(b, f) if rng.random() < 0.5 else f, pick(a, b), f]
            if rng.random() < 0.3:
                t[rng.randrange(len(t))] += rng.choice((-1, 1, -2 - 2 * t[0]))
            yield [H(x, 2) for x in t]


def j_minus_m_integer(args):
    return all((a - m).is_integer for a, m in zip(args[:3], args[3:]))


@pytest.mark.parametrize("name,count", [("wigner_3j", 400), ("clebsch_gordan", 400),
                                        ("wigner_6j", 300), ("racah", 300),
                                        ("wigner_9j", 60), ("gaunt", 300)])
def test_same_expressions_and_errors_as_sympy(name, count):
    ours, theirs = getattr(osw, name), getattr(sw, name)
    values = 0
    for args in draws(name, count, zlib.crc32(name.encode())):
        want = sympy_or_error(theirs, args)
        got = sympy_or_error(ours, args)
        if name in ("wigner_3j", "clebsch_gordan") and not j_minus_m_integer(args):
            # SymPy gives a number (an imaginary one for some Clebsch-Gordan
            # coefficients) to these undefined symbols; they are 0 here.
            assert got == 0 and got is sympy.S.Zero, args
            continue
        if name == "wigner_9j" and any(x < 0 for x in args):
            # SymPy's 9j of a negative momentum is 0 or an error by the range of its sum;
            # here it is an error when a triad sums to a half-integer, else 0.
            assert got is ValueError or got == 0
            continue
        assert got is ValueError if want is ValueError else got == want, (args, got, want)
        values += want is not ValueError and want != 0
    assert values > count // 20  # the draws reach nonzero values, not only rule-breakers


def test_real_gaunt_is_its_definition():
    rng = random.Random(5)
    rows = [(l1, l2, l3, m1, m2, m3) for l1, l2, l3, m1, m2, m3 in draws("real_gaunt", 300, 7)]
    rows += [(1, 1, 2, 1, 1, 0), (1, 1, 2, 1, -1, -2), (2, 2, 2, -2, 1, -1), (0, 0, 0, 0, 0, 0)]
    rng.shuffle(rows)
    seen = 0
    for l1, l2, l3, m1, m2, m3 in rows[:120]:
        got = osw.real_gaunt(l1, l2, l3, m1, m2, m3)
        want = real_gaunt_reference(2 * l1, 2 * m1, 2 * l2, 2 * m2, 2 * l3, 2 * m3)
        assert sympy.simplify(got - want) == 0, (l1, l2, l3, m1, m2, m3, got, want)
        if hasattr(sw, "real_gaunt"):  # SymPy 1.12 and later
            assert got == sw.real_gaunt(l1, l2, l3, m1, m2, m3)
        seen += got != 0
    assert seen > 5


@pytest.mark.parametrize("name,args", [
    ("wigner_3j", (1, 1, 1, 0, 0, 0)),
    ("wigner_3j", (H(3, 2), H(1, 2), 1, H(1, 2), H(-1, 2), 0)),
    ("clebsch_gordan", (H(3, 2), 1, H(5, 2), H(1, 2), 0, H(1, 2))),
    ("wigner_6j", (H(3, 2), 1, H(5, 2), 2, H(3, 2), 1)),
    ("racah", (1, 1, 1, 1, 1, 1)),
    ("wigner_9j", (1, 1, 1, 1, 1, 0, 1, 1, 1)),
])
def test_argument_kinds(name, args):
    """Every kind SymPy takes gives SymPy's value: ints, floats, Fractions, SymPy and
    NumPy numbers."""
    want = getattr(sw, name)(*args)
    kinds = [lambda x: x, lambda x: float(x), lambda x: Fraction(str(x)), sympy.nsimplify,
             lambda x: sympy.Float(float(x)), lambda x: np.float64(x),
             lambda x: np.int64(x) if float(x).is_integer() else x]
    for k in kinds:
        assert getattr(osw, name)(*(k(x) for x in args)) == want


@pytest.mark.parametrize("name,args", [
    ("wigner_3j", (H(1, 3), 1, 1, 0, 0, 0)),
    ("wigner_3j", (1, 1, 1, 0.3, 0, 0)),
    ("wigner_3j", ("a", 1, 1, 0, 0, 0)),
    ("wigner_3j", (sympy.Symbol("x"), 1, 1, 0, 0, 0)),
    ("clebsch_gordan", (1, 1, 1, H(1, 3), 0, 0)),
    ("wigner_6j", (1, 1, H(1, 2), 1, 1, 1)),       # a triad of half-integer sum
    ("wigner_6j", (0.3, 0.5, 1, 0.5, 0.5, 1)),
    ("racah", (H(1, 3), 1, 1, 1, 1, 1)),
    ("racah", (1, 1, 1, 1, H(1, 2), 1)),
    ("wigner_9j", (1, 1, 1, 1, 1, 1, 1, 1, H(1, 2))),
    ("gaunt", (H(1, 2), 1, 1, 0, 0, 0)),
    ("gaunt", (1, 1, 2, H(1, 2), 0, 0)),
    ("gaunt", (1.0, 1, 2, 0, 0, 0)),                # SymPy takes only ints here
])
def test_errors_are_sympys(name, args):
    # SymPy 1.11 raises TypeError for a symbol and a float degree, later versions ValueError.
    with pytest.raises((ValueError, TypeError)):
        getattr(sw, name)(*args)
    with pytest.raises(ValueError):
        getattr(osw, name)(*args)


def rounded_at(exact, bits):
    """The exact SymPy value rounded to nearest at `bits` bits, through 200 more bits."""
    with mpmath.workprec(bits + 200):
        wide = mpmath.mpf(sympy.N(exact, int((bits + 200) / 3.3) + 5)._mpf_)
    with mpmath.workprec(bits):
        return (+wide)._mpf_


@pytest.mark.parametrize("name,args", [
    ("wigner_6j", (H(3, 2), 1, H(5, 2), 2, H(3, 2), 1)),
    ("racah", (3, 2, 4, 5, 2, 3)),
    ("wigner_9j", (1, 1, 1, 1, 1, 0, 1, 1, 1)),
    ("gaunt", (3, 2, 3, -2, 1, 1)),
    ("real_gaunt", (2, 3, 3, 1, -2, -1)),
])
@pytest.mark.parametrize("prec", [5, 15, 20, 50, 300])
def test_prec_gives_correctly_rounded_floats_of_sympys_precision(name, args, prec):
    got = getattr(osw, name)(*args, prec=prec)
    exact = getattr(osw, name)(*args)
    assert exact != 0
    assert isinstance(got, sympy.Float)
    if hasattr(sw, name):
        theirs = getattr(sw, name)(*args, prec=prec)
        assert got._prec == theirs._prec
        assert abs(got - theirs) <= abs(exact.evalf(30)) * 2.0 ** (8 - got._prec)
    assert got._mpf_ == rounded_at(exact, got._prec)


def test_prec_of_zeros_and_of_sums_that_cancel():
    # Zero values are SymPy's S.Zero with or without prec; SymPy's own sum for this 9j
    # leaves a rounding residue.
    assert osw.wigner_9j(1, 1, 1, 1, 1, 1, 1, 1, 1, prec=15) is sympy.S.Zero
    assert osw.wigner_6j(1, 1, 3, 1, 1, 1, prec=20) is sympy.S.Zero
    assert osw.gaunt(1, 1, 1, 0, 0, 0, prec=20) is sympy.S.Zero
    # prec=0 and None are no precision, as in SymPy.
    assert osw.wigner_6j(1, 1, 1, 1, 1, 1, prec=0) == H(1, 6)


def test_limits_raise_instead_of_computing_for_hours():
    with pytest.raises(ondrel.LimitError):
        osw.wigner_3j(6673, 6673, 6674, 0, 0, 0)


def test_the_module_is_reached_from_the_package_without_importing_sympy_first():
    import subprocess
    import sys
    code = ("import sys, ondrel; print('sympy' in sys.modules); "
            "print(ondrel.sympy.wigner_6j(1, 1, 1, 1, 1, 1), 'sympy' in sys.modules)")
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                         check=True).stdout.split()
    assert out == ["False", "1/6", "True"]
