"""Argument kinds, broadcasting, out=, dtypes, and results independent of the thread count."""

import os
import subprocess
import sys
from fractions import Fraction

import numpy as np
import pytest

import ondrel
from conftest import QUICK

# (1/2 1/2 1; 1/2 -1/2 0) = 1/sqrt(6) in every spelling of its arguments.
SPELLINGS = [
    (0.5, 0.5, 1, 0.5, -0.5, 0),
    (Fraction(1, 2), Fraction(1, 2), 1, Fraction(1, 2), Fraction(-1, 2), 0),
    (np.float32(0.5), np.float64(0.5), np.int8(1), np.longdouble(0.5), np.float16(-0.5),
     np.uint64(0)),
    (np.array(0.5), 0.5, np.int64(1), 0.5, -0.5, False),
    (1.0, 1.0, 2.0, 1.0, -1.0, 0.0, "two_j"),
    (np.int32(1), 1, 2, np.int16(1), -1, 0, "two_j"),
]


@pytest.mark.parametrize("args", SPELLINGS)
def test_every_argument_kind(args):
    two_j = args[-1] == "two_j"
    values = args[:-1] if two_j else args
    v = ondrel.wigner3j(*values, two_j=two_j)
    # A 0-d array makes a NumPy scalar, as in a ufunc (np.float64 is a float).
    zero_d = any(isinstance(x, np.ndarray) for x in values)
    assert type(v) is (np.float64 if zero_d else float)
    assert v == ondrel.wigner3j(1, 1, 2, 1, -1, 0, two_j=True)
    assert v == 0.408248290463863  # 1/sqrt(6) rounded to nearest


def test_keyword_names_in_any_order():
    assert ondrel.clebsch_gordan(M=0, J=1, m2=-0.5, j2=0.5, m1=0.5, j1=0.5) == \
        ondrel.clebsch_gordan(0.5, 0.5, 0.5, -0.5, 1, 0)
    assert ondrel.gaunt(l1=1, m1=1, l2=1, m2=-1, l3=2, m3=0) == ondrel.gaunt(1, 1, 1, -1, 2, 0)
    assert ondrel.racah_w(a=1, b=1, c=1, d=1, e=1, f=1) == ondrel.racah_w(1, 1, 1, 1, 1, 1)


def elementwise(fn, arrays, **kw):
    b = np.broadcast_arrays(*arrays)
    out = np.empty(b[0].shape)
    for i in np.ndindex(out.shape):
        out[i] = fn(*(a[i].item() for a in b), **kw)
    return out


SHAPES = [  # argument shapes, broadcast together
    [(), (), (), (), (), ()],
    [(5,), (), (), (), (), ()],
    [(4, 1), (1, 3), (), (1, 1), (), ()],
    [(2, 1, 3), (3,), (2, 1, 1), (), (1,), ()],
    [(0,), (), (), (), (), ()],
]


@pytest.mark.parametrize("shapes", SHAPES)
def test_broadcasting_matches_scalar_calls(shapes):
    rng = np.random.default_rng(len(str(shapes)))
    args = [rng.integers(0, 5, size=s) if i < 3 else rng.integers(-2, 3, size=s)
            for i, s in enumerate(shapes)]
    got = ondrel.wigner3j(*args, two_j=True)
    want = elementwise(ondrel.wigner3j, args, two_j=True)
    assert got.shape == np.broadcast_shapes(*shapes)
    assert got.tobytes() == want.tobytes()


def test_lists_and_object_arrays():
    a = ondrel.wigner6j([1, 2, 3], 1, 1, 1, 1, 1, two_j=True)
    b = ondrel.wigner6j(np.array([Fraction(1, 2), 1, Fraction(3, 2)], dtype=object), 0.5, 0.5,
                        0.5, 0.5, 0.5)
    c = ondrel.wigner6j((0.5, 1.0, 1.5), 0.5, 0.5, 0.5, 0.5, 0.5)
    assert a.tobytes() == b.tobytes() == c.tobytes()


@pytest.mark.parametrize("dtype", [np.float32, np.float64, np.longdouble])
def test_dtypes_and_out(dtype):
    j = np.arange(0, 12)
    want = ondrel.wigner3j(j, j, 2, 0, 0, 0, two_j=True, dtype=dtype)
    assert want.dtype == dtype
    out = np.full(12, 7, dtype=dtype)
    r = ondrel.wigner3j(j, j, 2, 0, 0, 0, two_j=True, out=out)
    # Long double storage has padding bytes: compare values and signs.
    assert r is out and np.array_equal(out, want)
    assert np.array_equal(np.signbit(out), np.signbit(want))
    s = ondrel.wigner3j(1, 1, 0, 0, 0, 0, dtype=dtype)
    assert isinstance(s, np.generic) and s.dtype == dtype
    # A strided view and a wider output type: NumPy's ufunc rules.
    wide = np.zeros((12, 2), dtype=np.complex128)
    ondrel.wigner3j(j, j, 2, 0, 0, 0, two_j=True, out=wide[:, 1], dtype=dtype)
    assert np.all(wide[:, 1].real == want) and np.all(wide[:, 0] == 0)


def test_out_with_object_results_is_refused():
    with pytest.raises(ValueError):
        ondrel.wigner3j(1, 1, 0, 0, 0, 0, exact=True, out=np.empty(()))


def test_object_arrays_of_exact_prec_digits():
    j = np.array([[0, 1], [2, 3]])
    e = ondrel.wigner3j(j, j, 0, 0, 0, 0, exact=True)
    p = ondrel.wigner3j(j, j, 0, 0, 0, 0, prec=80)
    d = ondrel.wigner3j(j, j, 0, 0, 0, 0, digits=12)
    assert e.shape == p.shape == d.shape == (2, 2) and e.dtype == object
    assert str(e[1, 1]) == "-sqrt(7)/7" and d[1, 0] == "0.447213595500"
    assert float(p[0, 1]) == ondrel.wigner3j(1, 1, 0, 0, 0, 0)


def big_family_arrays(n):
    rng = np.random.default_rng(5)
    j1 = rng.integers(0, 60, n)
    j2 = rng.integers(0, 60, n)
    j3 = rng.integers(np.abs(j1 - j2), j1 + j2 + 1)
    m1 = rng.integers(-j1, j1 + 1)
    m2 = rng.integers(-j2, j2 + 1)
    # Two-j arguments with matching parities, so that most symbols are nonzero.
    return [2 * j1, 2 * j2, 2 * j3, 2 * m1, 2 * m2, -2 * m1 - 2 * m2]


def test_threads_equal_one_thread():
    n = 30000 if not QUICK else 12000
    args = big_family_arrays(n)
    one = ondrel.wigner3j(*args, two_j=True, threads=1)
    for threads in (2, 3, 8):
        assert ondrel.wigner3j(*args, two_j=True, threads=threads).tobytes() == one.tobytes()
    assert np.count_nonzero(one) > n // 2
    d1 = ondrel.wigner3j(*(a[:10000] for a in args), two_j=True, digits=20, threads=1)
    d4 = ondrel.wigner3j(*(a[:10000] for a in args), two_j=True, digits=20, threads=4)
    assert list(d1) == list(d4)


def test_environment_variable_sets_the_default_thread_count():
    code = "import ondrel._core as c; print(c.default_threads())"
    for value, want in (("3", "3"), ("1", "1")):
        env = dict(os.environ, ONDREL_NUM_THREADS=value)
        out = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True,
                             text=True, check=True).stdout.strip()
        assert out == want
    env = dict(os.environ, ONDREL_NUM_THREADS="zero")
    out = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True,
                         check=True).stdout.strip()
    assert out == str(os.cpu_count())


def test_shared_factorial_table_gives_the_same_bits(tmp_path):
    """Worker threads read the library's one factorial table; a fresh process on one
    thread, which never builds it, gives the same bits."""
    code = """if True:
        import sys, numpy as np, ondrel
        rng = np.random.default_rng(11)
        n = 10000
        j1, j2 = rng.integers(0, 800, n), rng.integers(0, 800, n)
        j3 = rng.integers(np.abs(j1 - j2), j1 + j2 + 1)
        j3 += (j1 + j2 + j3) % 2 * (j3 < j1 + j2)  # even sums, so that m = 0 is nonzero
        args = [j1, j2, j3, 0 * j1, 0 * j1, 0 * j1]
        np.save(sys.argv[1], ondrel.wigner3j(*args, two_j=True, threads=int(sys.argv[2])))
    """
    one, many = tmp_path / "one.npy", tmp_path / "many.npy"
    subprocess.run([sys.executable, "-c", code, str(one), "1"], check=True)
    subprocess.run([sys.executable, "-c", code, str(many), "4"], check=True)
    a, b = np.load(one), np.load(many)
    assert np.count_nonzero(a) > 1000 and a.tobytes() == b.tobytes()


def test_other_python_threads_run_during_an_evaluation():
    """The GIL is released while coefficients are evaluated: a Python thread keeps
    running through the middle of a long call."""
    import threading
    import time
    args = [np.resize(a, 60000 if QUICK else 150000) for a in big_family_arrays(20000)]
    stamps, running = [], threading.Event()

    def spin():
        running.set()
        while running.is_set():
            stamps.append(time.monotonic())

    worker = threading.Thread(target=spin)
    worker.start()
    running.wait()
    t0 = time.monotonic()
    ondrel.wigner3j(*args, two_j=True, threads=1)
    t1 = time.monotonic()
    running.clear()
    worker.join()
    middle = [s for s in stamps if t0 + (t1 - t0) / 3 < s < t1 - (t1 - t0) / 3]
    assert len(middle) > 100


def test_sympy_and_mpmath_are_imported_only_when_asked_for():
    code = ("import sys, ondrel; ondrel.wigner3j(1, 1, 0, 0, 0, 0); "
            "print('sympy' in sys.modules, 'mpmath' in sys.modules); "
            "ondrel.wigner3j(1, 1, 0, 0, 0, 0, exact=True); print('sympy' in sys.modules)")
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                         check=True).stdout.split()
    assert out == ["False", "False", "True"]
