"""Whole series: every member equals the single call bit for bit."""

import random

import numpy as np
import pytest

import ondrel

SERIES = [  # (series function, single function, arguments of the single call from (js, fixed))
    ("wigner3j_series_j3", "wigner3j", lambda j3, j1, j2, m1, m2: (j1, j2, j3, m1, m2, -m1 - m2)),
    ("wigner6j_series_j3", "wigner6j", lambda j3, j1, j2, j4, j5, j6: (j1, j2, j3, j4, j5, j6)),
    ("clebsch_gordan_series_j", "clebsch_gordan",
     lambda J, j1, m1, j2, m2: (j1, m1, j2, m2, J, m1 + m2)),
    ("gaunt_series_l3", "gaunt", lambda l3, l1, m1, l2, m2: (l1, m1, l2, m2, l3, -m1 - m2)),
]


def random_fixed(series, rng):
    """Two-j arguments of a series: momenta up to 40, projections within them."""
    step = 2 if series == "gaunt_series_l3" else 1
    j = [rng.randrange(0, 41, step) for _ in range(3)]
    if series == "wigner6j_series_j3":
        return tuple(rng.randrange(0, 41) for _ in range(5))
    m = [rng.randrange(-x, x + 1, 2) if x else 0 for x in j[:2]]
    if series == "wigner3j_series_j3":
        return (j[0], j[1], m[0], m[1])
    return (j[0], m[0], j[1], m[1])


@pytest.mark.parametrize("series,single,args", SERIES)
@pytest.mark.parametrize("dtype", [np.float32, np.float64, np.longdouble])
def test_members_equal_single_calls(series, single, args, dtype):
    rng = random.Random(series)
    nonempty = 0
    for _ in range(40):
        fixed = random_fixed(series, rng)
        js, values = getattr(ondrel, series)(*fixed, two_j=True, dtype=dtype)
        assert values.dtype == dtype and js.shape == values.shape
        if len(js) == 0:
            continue
        nonempty += 1
        assert np.all(np.diff(js) == 2)
        want = getattr(ondrel, single)(*args(js, *fixed), two_j=True, dtype=dtype)
        assert np.array_equal(values, want)
        assert np.array_equal(np.signbit(values), np.signbit(want))
    assert nonempty > 10


def test_physical_momenta_and_empty_series():
    js, v = ondrel.wigner3j_series_j3(1, 1, 0, 0)
    assert js.tolist() == [0.0, 1.0, 2.0] and v[0] == ondrel.wigner3j(1, 1, 0, 0, 0, 0)
    js, v = ondrel.clebsch_gordan_series_j(0.5, 0.5, 1, 0)
    assert js.tolist() == [0.5, 1.5]
    js, v = ondrel.gaunt_series_l3(2, 1, 1, 0)
    assert js.dtype == np.int64 and js.tolist() == [1, 2, 3] and v[1] == 0.0
    js, v = ondrel.wigner3j_series_j3(2, 2, 3, 0)  # |m1| > j1
    assert js.size == 0 and v.size == 0


def test_series_errors():
    with pytest.raises(ondrel.LimitError, match="would pass the library's limits"):
        ondrel.wigner3j_series_j3(10000, 10000, 0, 0)
    with pytest.raises(ValueError, match="m1 = 0.25 is not an integer or half-integer"):
        ondrel.wigner3j_series_j3(1, 1, 0.25, 0)
    with pytest.raises(ValueError, match="gaunt_series_l3: l1 = 1.5 is not an integer"):
        ondrel.gaunt_series_l3(1.5, 0, 1, 0)
    with pytest.raises(TypeError):
        ondrel.wigner6j_series_j3(1, 1, 1, 1, 1, dtype=np.int8)


@pytest.mark.parametrize("series,single,args", SERIES)
def test_object_results_out_and_threads_equal_single_calls(series, single, args):
    fixed = {"wigner3j_series_j3": (7, 4, -3, 2), "wigner6j_series_j3": (6, 5, 7, 4, 6),
             "clebsch_gordan_series_j": (7, 3, 4, -2), "gaunt_series_l3": (6, 2, 4, -2)}[series]
    fn = getattr(ondrel, series)
    js, values = fn(*fixed, two_j=True)
    assert len(js) > 2
    for option in ({"exact": True}, {"prec": 113}, {"digits": 30}):
        got_js, got = fn(*fixed, two_j=True, threads=2, **option)
        want = getattr(ondrel, single)(*args(js, *fixed), two_j=True, **option)
        assert got.dtype == object and got_js.tolist() == js.tolist()
        assert list(got) == list(want)
    out = np.full(len(js), 7, dtype=np.longdouble)
    got_js, got = fn(*fixed, two_j=True, out=out)
    assert got is out
    assert np.array_equal(out, fn(*fixed, two_j=True, dtype=np.longdouble)[1])


def test_series_option_errors():
    with pytest.raises(ValueError, match="out has shape \\(2,\\); the series has 3 members"):
        ondrel.wigner3j_series_j3(1, 1, 0, 0, out=np.zeros(2))
    with pytest.raises(ValueError, match="give Python objects; dtype and out apply"):
        ondrel.wigner3j_series_j3(1, 1, 0, 0, exact=True, dtype=np.float32)
    with pytest.raises(ValueError, match="threads must be at least 1"):
        ondrel.gaunt_series_l3(1, 0, 1, 0, threads=0)
    with pytest.raises(TypeError, match="out must be a NumPy array, not list"):
        ondrel.gaunt_series_l3(1, 0, 1, 0, out=[0.0])
    # A series without members gives empty object arrays too.
    js, v = ondrel.wigner3j_series_j3(2, 2, 3, 0, exact=True)
    assert js.size == 0 and v.size == 0 and v.dtype == object
