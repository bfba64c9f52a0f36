"""Errors: every kind of bad argument is an exception naming it, and no argument value
stops the interpreter."""

import os
import subprocess
import sys

import numpy as np
import pytest

import ondrel

BAD_VALUES = [  # (call, exception, message)
    (lambda: ondrel.wigner3j(1, 1, 1, 0.25, 0, 0), ValueError,
     "wigner3j: m1 = 0.25 is not an integer or half-integer"),
    (lambda: ondrel.wigner6j(1, 1, 1, 1, 1, float("nan")), ValueError,
     "wigner6j: j6 = nan is not an integer or half-integer"),
    (lambda: ondrel.wigner9j(1, 1, 1, 1, 1, 1, 1, float("inf"), 1), ValueError,
     "wigner9j: j8 = inf is not an integer or half-integer"),
    (lambda: ondrel.gaunt(1, 0.5, 1, 0, 1, 0), ValueError, "gaunt: m1 = 0.5 is not an integer"),
    # With two_j the message names the doubled value and what it means.
    (lambda: ondrel.gaunt_real(1, 1, 1, 1, 3, 0, two_j=True), ValueError,
     "gaunt_real: l1 = 1/2 is not an integer (two_j=True reads 1 as 2*l1)"),
    (lambda: ondrel.gaunt(4, 1, 6, -1, 2, 0, two_j=True), ValueError,
     "gaunt: m1 = 1/2 is not an integer (two_j=True reads 1 as 2*m1)"),
    (lambda: ondrel.gaunt(np.array([4, 4]), np.array([0, 3]), 6, -1, 2, 0, two_j=True),
     ValueError, "gaunt: m1 = 3/2 is not an integer (two_j=True reads 3 as 2*m1)"),
    (lambda: ondrel.wigner3j(1.5, 1, 1, 0, 0, 0, two_j=True), ValueError,
     "wigner3j: 2*j1 = 1.5 is not an integer (two_j=True takes twice each value)"),
    (lambda: ondrel.wigner3j(1, np.array([1.0, np.nan]), 1, 0, 0, 0, two_j=True), ValueError,
     "wigner3j: 2*j2 = nan is not an integer (two_j=True takes twice each value)"),
    # On/off options take booleans only; times and masked arrays are not momenta.
    (lambda: ondrel.wigner3j(1, 1, 0, 0, 0, 0, exact="no"), TypeError,
     "wigner3j: exact must be True or False, not str"),
    (lambda: ondrel.wigner3j(1, 1, 0, 0, 0, 0, fixed=1), TypeError,
     "wigner3j: fixed must be True or False, not int"),
    (lambda: ondrel.wigner3j_series_j3(1, 1, 0, 0, exact="no"), TypeError,
     "wigner3j_series_j3: exact must be True or False, not str"),
    (lambda: ondrel.wigner3j(np.timedelta64(2), 1, 1, 0, 0, 0), TypeError,
     "wigner3j: j1 must be a number or an array of numbers, not timedelta64"),
    (lambda: ondrel.wigner6j(1, 1, 1, 1, 1, np.timedelta64("NaT")), TypeError,
     "wigner6j: j6 must be a number or an array of numbers, not timedelta64"),
    (lambda: ondrel.wigner3j(np.datetime64("2020-01-01"), 1, 1, 0, 0, 0), TypeError,
     "wigner3j: j1 must be a number or an array of numbers, not datetime64"),
    (lambda: ondrel.wigner3j(np.ma.array([1, 2], mask=[0, 1]), 1, 1, 0, 0, 0), TypeError,
     "wigner3j: j1 is a masked array; its mask would be ignored"),
    (lambda: ondrel.wigner3j(1, 1, 1, 0, 0, 1, two_j=True), None, None),  # a zero, no error
    (lambda: ondrel.clebsch_gordan(2**30, 0, 0, 0, 0, 0), ValueError,
     "clebsch_gordan: j1 = 1073741824 is out of range "
     "(twice its value must lie within +-2147483647)"),
    (lambda: ondrel.racah_w(1, 1, 1, 1, 1, 2**31, two_j=True), ValueError,
     "racah_w: f = 2147483648 is out of range (a two-j value must lie within +-2147483647)"),
    (lambda: ondrel.wigner3j(np.array([0.5, 0.75]), 1, 1, 0, 0, 0), ValueError,
     "wigner3j: j1 = 0.75 is not an integer or half-integer"),
    (lambda: ondrel.wigner3j(np.array([1, 2**40]), 1, 1, 0, 0, 0), ValueError,
     "wigner3j: j1 = 1099511627776 is out of range"),
    (lambda: ondrel.fano_x("1", 1, 1, 1, 1, 1, 1, 1, 1), TypeError,
     "fano_x: j1 must be a number or an array of numbers, not str"),
    (lambda: ondrel.wigner3j(1j, 1, 1, 0, 0, 0), TypeError, "wigner3j: j1 must be a number"),
    (lambda: ondrel.wigner3j(np.array(["a"]), 1, 1, 0, 0, 0), TypeError,
     "wigner3j: j1 must be a number or an array of numbers, not an array of <U1"),
    (lambda: ondrel.wigner3j(1, 1, 0, 0, 0), TypeError, "missing 1 required positional"),
    (lambda: ondrel.wigner3j(1, 1, 0, 0, 0, 0, exact=True, digits=3), ValueError,
     "wigner3j: exact and digits exclude each other"),
    (lambda: ondrel.wigner3j(1, 1, 0, 0, 0, 0, prec=0), ValueError,
     "wigner3j: prec must lie from 1 to 4194304, got 0"),
    (lambda: ondrel.wigner3j(1, 1, 0, 0, 0, 0, digits=10**7), ValueError,
     "wigner3j: digits must lie from 1 to 1000000, got 10000000"),
    (lambda: ondrel.wigner3j(1, 1, 0, 0, 0, 0, digits=2.5), TypeError,
     "wigner3j: digits must be an int, not float"),
    (lambda: ondrel.wigner3j(1, 1, 0, 0, 0, 0, threads=0), ValueError,
     "wigner3j: threads must be at least 1, got 0"),
    (lambda: ondrel.wigner3j(1, 1, 0, 0, 0, 0, dtype=np.int32), TypeError,
     "wigner3j: dtype must be numpy.float32, numpy.float64 or numpy.longdouble"),
    (lambda: ondrel.wigner3j(1, 1, 0, 0, 0, 0, two_j="yes"), TypeError,
     "wigner3j: two_j must be True or False"),
    (lambda: ondrel.wigner3j(1, 1, 0, 0, 0, 0, prec=10, fixed=True), ValueError,
     "wigner3j: prec gives Python objects"),
    (lambda: ondrel.real_ylm_in_complex_ylm(-1), ValueError,
     "real_ylm_in_complex_ylm: l must not be negative"),
    (lambda: ondrel.real_ylm_in_complex_ylm(1.5), ValueError,
     "real_ylm_in_complex_ylm: l = 1.5 is not an integer"),
    (lambda: ondrel.real_ylm_in_complex_ylm(1, dtype=np.float64), TypeError,
     "real_ylm_in_complex_ylm: dtype must be numpy.complex64"),
    (lambda: ondrel.wigner3j_tensor(1, 1, 1, basis="cartesian"), ValueError,
     "wigner3j_tensor: basis must be 'complex' or 'real'"),
    (lambda: ondrel.wigner3j_tensor(0.5, 0.5, 1, basis="real"), ValueError,
     "wigner3j_tensor: l1 = 0.5 is not an integer"),
]


@pytest.mark.parametrize("call,error,message", BAD_VALUES)
def test_bad_values_and_types(call, error, message):
    if error is None:
        assert call() == 0.0
        return
    with pytest.raises(error) as info:
        call()
    assert message in str(info.value)


BEYOND = [  # (family, two-j arguments) whose evaluation passes a limit
    ("wigner3j", (13346, 13346, 13348, 0, 0, 0)),         # j1+j2+j3+1 = 20021
    ("clebsch_gordan", (13346, 0, 13346, 0, 13348, 0)),
    ("wigner6j", (20000, 20000, 20000, 20000, 20000, 20000)),
    ("racah_w", (20000, 20000, 20000, 20000, 20000, 20000)),
    ("wigner9j", (12000,) * 9),
    ("fano_x", (12000,) * 9),
    ("gaunt", (20012, 0, 0, 0, 20012, 0)),                 # 2l+1 = 20013 > 20011
    ("gaunt_real", (20012, 0, 0, 0, 20012, 0)),
    ("wigner3j", (2147483647, 2147483647, 2147483646, 1, -1, 0)),
]


@pytest.mark.parametrize("family,t", BEYOND)
def test_limits_raise_and_the_interpreter_survives(family, t):
    fn = getattr(ondrel, family)
    for kw in ({}, {"dtype": np.float32}, {"fixed": True}, {"exact": True}, {"prec": 20},
               {"digits": 5}):
        with pytest.raises(ondrel.LimitError) as info:
            fn(*t, two_j=True, **kw)
        assert isinstance(info.value, ValueError)
        assert str(info.value).startswith(family + "(")
        assert "would pass the library's limits" in str(info.value)
    # One such element spoils an array call as a whole, before anything is evaluated.
    arrays = [np.array([0, x, 0]) for x in t]
    with pytest.raises(ondrel.LimitError):
        fn(*arrays, two_j=True)
    with pytest.raises(ondrel.LimitError):
        fn(*arrays, two_j=True, digits=3)
    # and the thread's state is clean afterwards.
    assert fn(*(np.zeros(3, dtype=int) for _ in t), two_j=True).shape == (3,)


M = 2147483647
HUGE_ZEROS = [  # (family, two-j arguments): far beyond every factorial, but zero by a rule
    ("gaunt", (14000, 0, 14000, 0, 14002, 0)),         # l1 + l2 + l3 odd
    ("gaunt", (20018, 0, 20018, 0, 2, 0)),             # odd, and 2l+1 beyond the table
    ("gaunt_real", (20018, 0, 20018, 0, 2, 0)),
    ("wigner3j", (M, M, M - 1, 1, 1, 0)),              # projections do not add up
    ("wigner3j", (M, M, M, 1, 1, -2)),                 # j3 - m3 not an integer
    ("clebsch_gordan", (M, 1, M, -1, 2, 2)),
    ("wigner6j", (2000000000, 2, 2, 2, 2, 2)),         # triangle
    ("racah_w", (M, M, M, M, M, M)),                   # odd triad sums
    ("wigner9j", (M, M, 1, M, M, 1, 1, 1, 2)),
    ("fano_x", (-M, 0, 0, 0, 0, 0, 0, 0, 0)),          # negative momentum
]


@pytest.mark.parametrize("family,t", HUGE_ZEROS)
def test_huge_rule_breaking_arguments_give_zero(family, t):
    fn = getattr(ondrel, family)
    assert fn(*t, two_j=True) == 0.0
    assert fn(*t, two_j=True, exact=True) == 0
    assert fn(*t, two_j=True, digits=3) in ("0", "-0")
    assert np.all(fn(*(np.array([x, x]) for x in t), two_j=True) == 0)


def test_limit_message_names_physical_values():
    with pytest.raises(ondrel.LimitError) as info:
        ondrel.wigner3j(6673, 6673, 6674, 0, 0, 0)
    assert str(info.value) == (
        "wigner3j(j1=6673, j2=6673, j3=6674, m1=0, m2=0, m3=0): evaluating it would pass "
        "the library's limits (factorial arguments up to 20020)")
    with pytest.raises(ondrel.LimitError) as info:
        ondrel.gaunt(10006, 0, 0, 0, 10006, 0)
    assert "(factorial arguments up to 20020, 2l+1 up to 20011)" in str(info.value)


def test_raw_ufunc_marks_elements_beyond_limits():
    from ondrel import _core
    _core.begin(1)
    r = _core.wigner3j_rounded(np.int32(20000), np.int32(20000), np.int32(20000),
                               np.int32(0), np.int32(0), np.int32(0))
    assert np.isnan(r) and _core.end() == (20000, 20000, 20000, 0, 0, 0)
    assert _core.end() is None


def test_random_extreme_arguments_never_stop_the_interpreter():
    """Small, negative and huge two-j values mixed at random: every call returns a
    finite value or raises LimitError."""
    import random
    pool = [0, 1, 2, 3, 4, 5, 6, -1, -5, 2147483647, 2147483646, 1073741824, -2147483647]
    rng = random.Random(2024)
    for family, nargs in (("wigner3j", 6), ("wigner6j", 6), ("wigner9j", 9),
                          ("clebsch_gordan", 6), ("racah_w", 6), ("fano_x", 9), ("gaunt", 6),
                          ("gaunt_real", 6)):
        fn = getattr(ondrel, family)
        even = family.startswith("gaunt")
        for _ in range(300):
            t = [rng.choice(pool) for _ in range(nargs)]
            if even:
                t = [x - x % 2 if abs(x - x % 2) <= 2147483647 else x + x % 2 for x in t]
            try:
                v = fn(*t, two_j=True)
            except ondrel.LimitError:
                continue
            assert np.isfinite(v), (family, t)


@pytest.mark.parametrize("threads", [1, 4])
def test_one_element_beyond_the_limits_in_a_long_array(threads):
    n = 30000
    j = np.full(n, 2)
    big = j.copy()
    big[n // 2 + 7] = 13348          # (6673 6673 6674; 0 0 0) needs 20021!
    first = np.full(n, 2)
    first[n // 2 + 7] = 13346
    with pytest.raises(ondrel.LimitError) as info:
        ondrel.wigner3j(first, first, big, 0, 0, 0, two_j=True, threads=threads)
    assert str(info.value).startswith("wigner3j(j1=6673, j2=6673, j3=6674, m1=0")
    ok = ondrel.wigner3j(j, j, j, 0, 0, 0, two_j=True, threads=threads)
    assert np.all(ok == ondrel.wigner3j(1, 1, 1, 0, 0, 0))


def test_a_bad_thread_variable_warns_once_and_uses_every_core():
    code = ("import warnings, numpy, ondrel\n"
            "warnings.simplefilter('always')\n"
            "with warnings.catch_warnings(record=True) as w:\n"
            "    a = [ondrel.wigner3j(numpy.arange(3), 1, 1, 0, 0, 0) for _ in range(3)]\n"
            "    ondrel.wigner3j_series_j3(1, 1, 0, 0, digits=3)\n"
            "print(len(w), w[0].category.__name__, w[0].filename, str(w[0].message))\n")
    for value, warned in (("abc", True), ("0", True), ("-2", True), ("4", False), (" 4", False)):
        env = dict(os.environ, ONDREL_NUM_THREADS=value)
        out = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True,
                             text=True)
        if warned:
            assert out.stdout.strip() == (
                f"1 RuntimeWarning <string> ondrel: ONDREL_NUM_THREADS={value!r} is not a "
                "positive integer; using every core"), out.stderr
        else:
            assert "IndexError" in out.stderr  # no warning at all
