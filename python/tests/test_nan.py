"""errors="nan": invalid or beyond-limit elements give NaN (None in object arrays) and the
others the values of errors="raise"."""

import numpy as np
import pytest

import ondrel

# Per family: a valid argument set (physical values), and the argument that is made bad.
CASES = [
    ("wigner3j", (2, 2, 2, 1, -1, 0), 3),
    ("wigner6j", (1, 1.5, 0.5, 1, 1.5, 2.5), 5),
    ("wigner9j", (1, 1, 1, 1, 1, 0, 1, 1, 1), 5),
    ("clebsch_gordan", (1.5, 0.5, 1, 0, 2.5, 0.5), 1),
    ("racah_w", (1, 1, 1, 1, 1, 1), 4),
    ("fano_x", (1, 1, 1, 1, 1, 0, 1, 1, 1), 0),
    ("gaunt", (2, 1, 2, -1, 2, 0), 1),
    ("gaunt_real", (1, 1, 1, 1, 2, 2), 3),
    ("wigner_d_half_pi", (2, 1, -1), 2),
]
BEYOND = {"wigner3j": (6673, 6673, 6674, 0, 0, 0), "gaunt": (10006, 0, 0, 0, 10006, 0),
          "wigner6j": (10000,) * 6}


@pytest.mark.parametrize("family,args,k", CASES)
def test_bad_elements_are_nan_and_the_rest_evaluated(family, args, k):
    fn = getattr(ondrel, family)
    integer = family.startswith("gaunt")
    bad = [0.5 if integer else 0.25, np.nan, np.inf, 2.0**40]
    column = np.array([args[k]] + bad + [args[k]], dtype=np.float64)
    call = list(args)
    call[k] = column
    want = fn(*args)
    got = fn(*call, errors="nan")
    assert np.isnan(got[1:-1]).all() and got[0] == got[-1] == want and want != 0
    assert np.isnan(fn(*call, errors="nan", dtype=np.float32, fixed=True)[1:-1]).all()
    exact = fn(*call, errors="nan", exact=True)
    assert exact.dtype == object and list(exact[1:-1]) == [None] * 4
    assert exact[0] == fn(*args, exact=True)
    digits = fn(*call, errors="nan", digits=12)
    assert digits[0] == fn(*args, digits=12) and digits[1] is None
    # A bad scalar is NaN or None; an object array holding a bad value too.
    call[k] = bad[0]
    assert np.isnan(fn(*call, errors="nan")) and fn(*call, errors="nan", prec=60) is None
    call[k] = np.array([args[k], bad[0]], dtype=object)
    assert np.isnan(fn(*call, errors="nan")[1])
    # With errors="raise" the same column raises.
    call[k] = column
    with pytest.raises(ValueError):
        fn(*call)


@pytest.mark.parametrize("family", list(BEYOND))
def test_elements_beyond_the_limits(family):
    fn = getattr(ondrel, family)
    ok = next(a for f, a, _ in CASES if f == family)
    columns = [np.array([x, y, x]) for x, y in zip(ok, BEYOND[family])]
    got = fn(*columns, errors="nan")
    assert np.isnan(got[1]) and got[0] == got[2] == fn(*ok)
    assert fn(*columns, errors="nan", digits=5)[1] is None
    with pytest.raises(ondrel.LimitError):
        fn(*columns)


def test_two_j_parity_broadcast_out_and_threads():
    # With two_j, an odd degree of the Gaunt families is a half-integer: NaN.
    got = ondrel.gaunt(np.array([2, 3, 4]), 0, 2, 0, np.array([[0], [4]]), 0, two_j=True,
                       errors="nan")
    assert got.shape == (2, 3) and np.isnan(got[:, 1]).all()
    assert got[1, 0] == ondrel.gaunt(1, 0, 1, 0, 2, 0)
    out = np.zeros((2, 3), dtype=np.float32)
    r = ondrel.gaunt(np.array([2, 3, 4]), 0, 2, 0, np.array([[0], [4]]), 0, two_j=True,
                     errors="nan", out=out)
    assert r is out and np.array_equal(out, got.astype(np.float32), equal_nan=True)
    rng = np.random.default_rng(4)
    j = rng.integers(0, 30, 12000) / 2
    j[::7] = 0.3
    one = ondrel.wigner3j(j, 4.5, 5, 0.5, 0.5, -1, errors="nan", threads=1)
    assert one.tobytes() == ondrel.wigner3j(j, 4.5, 5, 0.5, 0.5, -1, errors="nan",
                                            threads=4).tobytes()
    assert np.isnan(one[::7]).all() and np.count_nonzero(one[1::7]) > 100


@pytest.mark.parametrize("call,error,message", [
    (lambda: ondrel.wigner3j(1, 1, 1, 0, 0, 0, errors="ignore"), ValueError,
     "wigner3j: errors must be 'raise' or 'nan', not 'ignore'"),
    (lambda: ondrel.wigner3j("1", 1, 1, 0, 0, 0, errors="nan"), TypeError,
     "wigner3j: j1 must be a number or an array of numbers, not str"),
    (lambda: ondrel.wigner3j(np.array(["a"]), 1, 1, 0, 0, 0, errors="nan"), TypeError,
     "not an array of <U1"),
    (lambda: ondrel.wigner3j(np.ma.array([1]), 1, 1, 0, 0, 0, errors="nan"), TypeError,
     "wigner3j: j1 is a masked array"),
])
def test_errors_that_remain(call, error, message):
    with pytest.raises(error) as info:
        call()
    assert message in str(info.value)


def test_rotation_elements():
    j = np.array([1, 0.25, 2, 20000, 3])
    m = np.array([0, 0, 1, 21, 2])  # j + |m| = 20021 passes the limit
    got = ondrel.wigner_small_d(j, 0, m, 0.4, errors="nan")
    assert np.isnan(got[[1, 3]]).all()
    keep = [0, 2, 4]
    assert got[keep].tobytes() == ondrel.wigner_small_d(j[keep], 0, m[keep], 0.4).tobytes()
    f32 = ondrel.wigner_small_d(j, 0, m, 0.4, errors="nan", dtype=np.float32)
    assert f32.dtype == np.float32 and np.isnan(f32[[1, 3]]).all()
    objects = ondrel.wigner_small_d(j, 0, m, 0.4, errors="nan", prec=80)
    assert objects[1] is None and objects[3] is None
    assert objects[2] == ondrel.wigner_small_d(2, 0, 1, 0.4, prec=80)
    d = ondrel.wigner_D(j, 0, m, 0.1, 0.4, np.array([[0.2], [0.3]]), errors="nan")
    assert d.shape == (2, 5) and np.isnan(d[:, [1, 3]].real).all()
    assert np.isnan(d[:, [1, 3]].imag).all()
    assert d[1, 2] == ondrel.wigner_D(2, 0, 1, 0.1, 0.4, 0.3)
    assert ondrel.wigner_small_d(0.3, 0, 0, 0.4, errors="nan") != \
        ondrel.wigner_small_d(0.3, 0, 0, 0.4, errors="nan")  # NaN
    z = ondrel.wigner_D(0.3, 0, 1, 0.1, 0.4, 0.2, errors="nan")
    assert isinstance(z, complex) and np.isnan(z.real) and np.isnan(z.imag)
    assert ondrel.wigner_small_d(1, 0, 0, 0.4, errors="nan") == ondrel.wigner_small_d(1, 0, 0, 0.4)
    with pytest.raises(TypeError, match="wigner_D: beta must be a real number"):
        ondrel.wigner_D(1, 0, 0, 0, 1j, 0, errors="nan")
    with pytest.raises(ValueError, match="wigner_small_d: errors must be 'raise' or 'nan'"):
        ondrel.wigner_small_d(1, 0, 0, 0.4, errors="skip")


def test_zero_dimensional_arrays_are_numbers():
    for x, bad in ((np.array(1), False), (np.array(0.3), True),
                   (np.array(2, dtype=np.uint8), False)):
        got = ondrel.wigner3j(x, 1, 1, 0, 0, 0, errors="nan")
        want = float("nan") if bad else ondrel.wigner3j(x, 1, 1, 0, 0, 0)
        assert np.ndim(got) == 0 and (np.isnan(got) if bad else got == want)
        e = ondrel.wigner3j(x, 1, 1, 0, 0, 0, errors="nan", exact=True)
        assert e is None if bad else e == ondrel.wigner3j(x, 1, 1, 0, 0, 0, exact=True)
        d = ondrel.wigner_small_d(x, 0, 0, np.array(0.4), errors="nan")
        assert np.ndim(d) == 0
        assert np.isnan(d) if bad else d == ondrel.wigner_small_d(x, 0, 0, 0.4)
