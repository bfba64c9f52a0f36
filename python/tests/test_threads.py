"""The worker pool: broadcast arguments split over threads with the bits of one thread,
0-d arrays taken as numbers, signals ending long calls, address-space limits met with
fewer threads or MemoryError (never an abort), and a pool made anew after fork."""

import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import ondrel
from conftest import QUICK

# The sanitizers reserve terabytes of address space: no address-space limit fits them.
SANITIZED = any(s in os.environ.get("LD_PRELOAD", "") for s in ("asan", "tsan"))
THREAD_SANITIZED = "tsan" in os.environ.get("LD_PRELOAD", "")


def child(code, timeout=120):
    """Runs code in a fresh interpreter with the package; (exit status, stdout, stderr)."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    p = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True,
                       text=True, timeout=timeout, env=env)
    return p.returncode, p.stdout, p.stderr


# Broadcast calls of at least 10,000 elements: (function, arguments, options).
_m = np.arange(-4, 5, 2)
_angles = np.linspace(0.0, 3.0, 700)
BROADCASTS = [
    (ondrel.wigner3j, (np.arange(0, 240)[:, None], np.arange(0, 120)[None, :], 60, 0, 0, 0),
     {"two_j": True}),
    (ondrel.wigner6j, (np.arange(0, 30)[:, None, None], np.arange(0, 30)[None, :, None],
                       np.arange(0, 20)[None, None, :], 10, 10, 10), {"two_j": True}),
    (ondrel.gaunt, (np.arange(0, 40)[:, None], 0, np.arange(0, 300)[None, :], 0, 40, 0), {}),
    (ondrel.wigner_small_d, (4, _m[None, :, None], _m[None, None, :], _angles[:, None, None]),
     {"two_j": True}),
    (ondrel.wigner_D, (4, _m[None, :, None], _m[None, None, :], _angles[:, None, None], 0.5,
                       _angles[::-1, None, None]), {"two_j": True}),
    (ondrel.wigner3j, (np.arange(0, 200)[:, None], np.arange(0, 100)[None, :], 50, 0, 0, 0),
     {"two_j": True, "fixed": True, "dtype": np.float32}),
]


@pytest.mark.parametrize("fn, args, kw", BROADCASTS)
def test_broadcast_over_threads_equals_one_thread_and_expanded(fn, args, kw):
    one = fn(*args, threads=1, **kw)
    assert one.size >= 10000
    expanded = fn(*(np.ascontiguousarray(a) for a in np.broadcast_arrays(*args)), threads=1,
                  **kw)
    assert one.tobytes() == expanded.tobytes()
    for threads in (2, 7):
        assert fn(*args, threads=threads, **kw).tobytes() == one.tobytes()
    # A strided out: the rows of a wider array, filled in place.
    out = np.zeros(one.shape + (2,), dtype=one.dtype)[..., 1]
    assert fn(*args, threads=3, out=out, **kw) is out
    assert out.tobytes() == one.tobytes()


def test_first_element_beyond_the_limits_is_reported_on_any_thread_count():
    j = np.full(30000, 10)
    j[[12345, 25000]] = [10011, 10500]  # 2j + 1 past 20020: the first of them is reported
    for threads in (1, 4):
        with pytest.raises(ondrel.LimitError, match=r"wigner3j\(j1=10011, j2=10011, j3=0,"):
            ondrel.wigner3j(j, j, 0, 0, 0, 0, threads=threads)


INTEGER_DTYPES = [np.int8, np.int16, np.int32, np.int64, np.uint8, np.uint16, np.uint32,
                  np.uint64, np.bool_]


def zero_d(v, dtype):
    return np.array(v, dtype=dtype)


# Calls whose first argument is 1 (True for bool), with the value that 1 gives.
ZERO_D_CALLS = [
    ("wigner3j", lambda x: ondrel.wigner3j(x, 1, 0, 0, 0, 0), ondrel.wigner3j(1, 1, 0, 0, 0, 0)),
    ("wigner6j", lambda x: ondrel.wigner6j(x, 1, 1, 1, 1, 1), ondrel.wigner6j(1, 1, 1, 1, 1, 1)),
    ("gaunt", lambda x: ondrel.gaunt(x, 0, 1, 0, 0, 0), ondrel.gaunt(1, 0, 1, 0, 0, 0)),
    ("wigner_small_d", lambda x: ondrel.wigner_small_d(x, 0, 0, 0.3),
     ondrel.wigner_small_d(1, 0, 0, 0.3)),
    ("wigner_D", lambda x: ondrel.wigner_D(x, 1, 0, 0.1, 0.3, 0.2),
     ondrel.wigner_D(1, 1, 0, 0.1, 0.3, 0.2)),
    ("series", lambda x: ondrel.wigner3j_series_j3(x, 1, 0, 0)[1].tolist(),
     ondrel.wigner3j_series_j3(1, 1, 0, 0)[1].tolist()),
    ("gaunt series", lambda x: ondrel.gaunt_series_l3(x, 0, 1, 0)[1].tolist(),
     ondrel.gaunt_series_l3(1, 0, 1, 0)[1].tolist()),
    ("tensor", lambda x: ondrel.wigner3j_tensor(x, 1, 0).tolist(),
     ondrel.wigner3j_tensor(1, 1, 0).tolist()),
    ("harmonic matrix", lambda x: ondrel.real_ylm_in_complex_ylm(x).tolist(),
     ondrel.real_ylm_in_complex_ylm(1).tolist()),
    ("d matrix", lambda x: ondrel.wigner_small_d_matrix(x, 0.4).tolist(),
     ondrel.wigner_small_d_matrix(1, 0.4).tolist()),
    ("d(pi/2) matrix", lambda x: ondrel.wigner_d_half_pi_matrix(x).tolist(),
     ondrel.wigner_d_half_pi_matrix(1).tolist()),
    ("exact", lambda x: str(ondrel.wigner3j(x, 1, 0, 0, 0, 0, exact=True)),
     str(ondrel.wigner3j(1, 1, 0, 0, 0, 0, exact=True))),
]


@pytest.mark.parametrize("dtype", INTEGER_DTYPES, ids=lambda d: np.dtype(d).name)
@pytest.mark.parametrize("name, call, want", ZERO_D_CALLS, ids=[c[0] for c in ZERO_D_CALLS])
def test_zero_d_integer_arrays_are_numbers(name, call, want, dtype):
    for x in (zero_d(1, dtype), np.squeeze(np.array([1], dtype=dtype))):
        if name == "harmonic matrix" and dtype is np.bool_:
            with pytest.raises(TypeError):  # as True is refused: a degree is an int
                call(x)
            continue
        assert call(x) == want


@pytest.mark.parametrize("scalar", [np.int64(2), np.int16(2), np.uint64(2), np.float32(2.0),
                                    np.float16(2.0), np.float64(2.0)], ids=repr)
def test_numpy_scalars_give_the_int_result(scalar):
    # The fast scalar path takes them; a float and fixed=True give the same value as ints.
    for kw in ({}, {"fixed": True}):
        got = ondrel.wigner3j(scalar, scalar, 0, 0, 0, 0, two_j=True, **kw)
        assert type(got) is float
        assert got == ondrel.wigner3j(2, 2, 0, 0, 0, 0, two_j=True, **kw)
    assert ondrel.wigner3j(1, 1, 0, 0, 0, 0, fixed=True) == \
        ondrel.wigner3j(1, 1, 0, 0, 0, 0, fixed=True, dtype=np.float64)
    with pytest.raises(ValueError, match="j1 = 0.25 is not"):
        ondrel.wigner3j(np.float32(0.25), 1, 1, 0, 0, 0)


# Long calls in a child that sends itself SIGINT once the call has begun: the call ends
# with KeyboardInterrupt well before it would have finished, and the package still works.
INTERRUPTED = [
    ("ondrel.wigner3j(j, j, j, 0, 0, 0, threads={t})", 1),
    ("ondrel.wigner3j(j, j, j, 0, 0, 0, threads={t})", 4),
    ("ondrel.wigner3j(j[:, None], j[None, :400], 1500, 0, 0, 0, threads={t})", 4),
    ("ondrel.wigner_D(1500, 0, 0, a, 0.5, a, threads={t})", 2),
    ("ondrel.wigner3j(j, j, j, 0, 0, 0, digits=40, threads={t})", 3),
    ("ondrel.wigner_small_d_matrix(3000, 1.2)", 1),  # 36 M entries: seconds even on the fast path
    ("ondrel.wigner_D_matrix(40, a[:200000], 0.5, 0.1, threads={t})", 1),
    ("ondrel.wigner_D_matrix(40, a[:200000], 0.5, 0.1, threads={t})", 4),
    ("ondrel.wigner_small_d(1500, 0, 0, a, prec=80, threads={t})", 2),
]


@pytest.mark.parametrize("call, threads", INTERRUPTED)
def test_sigint_ends_a_long_call(call, threads):
    code = f"""
        import os, signal, threading, time
        import numpy as np, ondrel
        j = np.full(4000000, 1500)
        a = np.linspace(0, 3, 4000000)
        threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT)).start()
        try:
            {call.format(t=threads)}
            print("finished")
        except KeyboardInterrupt:
            print("interrupted")
        print(ondrel.wigner3j(np.full(20000, 1), 1, 0, 0, 0, 0, threads=4)[-1])
    """
    rc, out, err = child(code, timeout=200)
    assert rc == 0, err
    assert out.split() == ["interrupted", str(ondrel.wigner3j(1, 1, 0, 0, 0, 0))]


# Calls under RLIMIT_AS: each ends with its values or MemoryError, never an abort, at any
# thread count; "tight" is 40 MiB above what the interpreter has mapped.
# The last field: the outcome a row must have, or None for either.
LIMITED = [
    (200 << 20, "ondrel.wigner3j(np.full(20000, 100.0), 100, 100, 0, 0, 0, threads={t})",
     "values"),
    (400 << 20, "ondrel.wigner6j(j6, j6, j6, j6, j6, j6, threads={t})", None),
    (400 << 20, "ondrel.wigner3j(np.full(20000, 10.0), 10, 10, 0, 0, 0, digits=10000, "
                "threads={t})", None),
    # One 6j symbol at j = 5000 needs about 90 MB.
    ("tight", "ondrel.wigner6j(5000, 5000, 5000, 5000, 5000, 5000)", "MemoryError"),
    ("tight", "ondrel.wigner6j(np.full(3, 5000), 5000, 5000, 5000, 5000, 5000, threads={t})",
     "MemoryError"),
    ("tight", "ondrel.wigner6j(5000, 5000, 5000, 5000, 5000, 5000, prec=60)", "MemoryError"),
    ("tight", "ondrel.wigner_small_d(9000, 0, 0, 0.5)", None),
]


@pytest.mark.skipif(SANITIZED, reason="the sanitizers' shadow memory exceeds any limit")
@pytest.mark.parametrize("threads", [1, 4, 64])
@pytest.mark.parametrize("limit, call, outcome", LIMITED)
def test_address_space_limit_never_aborts(limit, call, outcome, threads):
    code = f"""
        import resource
        import numpy as np, ondrel
        j6 = np.ones(10000)
        j6[-1] = 5000  # one large symbol sets the memory of every thread
        mapped = int(open("/proc/self/statm").read().split()[0]) * 4096
        limit = {limit!r}
        # A limit in bytes is read as on an interpreter that maps 64 MiB after these imports:
        # what the interpreter maps itself differs between machines (NumPy with a threaded
        # OpenBLAS maps about 2 GiB at import), and the test is about what the call adds.
        limit = mapped + (40 << 20) if limit == "tight" else mapped + limit - (64 << 20)
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        try:
            r = {call.format(t=threads)}
            print("values")
        except MemoryError:
            print("MemoryError")
        print(ondrel.wigner3j(1, 1, 0, 0, 0, 0))
    """
    rc, out, err = child(code)
    assert rc == 0, err
    words = out.split()
    assert words[0] in ("values", "MemoryError") and len(words) == 2, out
    assert float(words[1]) == ondrel.wigner3j(1, 1, 0, 0, 0, 0)
    assert outcome is None or words[0] == outcome


@pytest.mark.skipif(THREAD_SANITIZED, reason="ThreadSanitizer cannot start threads in a child "
                    "forked from a process with threads")
def test_pool_is_kept_ended_and_made_anew_after_fork():
    code = """
        import os
        import numpy as np, ondrel
        from ondrel import _core
        j = np.full(30000, 3)
        want = ondrel.wigner3j(j, 3, 0, 0, 0, 0, threads=1).tobytes()
        assert ondrel.wigner3j(j, 3, 0, 0, 0, 0, threads=4).tobytes() == want
        print(_core.pool_threads())
        pid = os.fork()
        if pid == 0:
            ok = ondrel.wigner3j(j, 3, 0, 0, 0, 0, threads=4).tobytes() == want
            os._exit(0 if ok and _core.pool_threads() == 3 else 1)
        print(os.waitpid(pid, 0)[1])
        ondrel.shutdown_threads()
        print(_core.pool_threads())
        assert ondrel.wigner3j(j, 3, 0, 0, 0, 0, threads=2).tobytes() == want
        print(_core.pool_threads())
    """
    rc, out, err = child(code, timeout=60)
    assert rc == 0, err
    assert out.split() == ["3", "0", "0", "1"]


def test_large_small_d_matrix_on_its_thread_equals_its_entries():
    # From 2j = 100 on the matrix is computed on a thread of its own (so that a signal can
    # end it); every entry is still the correctly rounded d(beta).
    j = 50
    m = np.arange(-j, j + 1)
    want = ondrel.wigner_small_d(j, m[:, None], m[None, :], 0.7, threads=4)
    assert ondrel.wigner_small_d_matrix(j, 0.7).tobytes() == want.tobytes()


def test_calls_from_several_python_threads_share_the_pool():
    # One call holds the workers; the others run on their own threads meanwhile.
    import threading
    args = [np.arange(20000) % 40, np.arange(20000) % 37, 30, 0, 0, 0]
    want = ondrel.wigner3j(*args, threads=1).tobytes()
    got = []

    def work():
        for _ in range(3):
            got.append(ondrel.wigner3j(*args, threads=4).tobytes())

    pool = [threading.Thread(target=work) for _ in range(4)]
    for t in pool:
        t.start()
    for t in pool:
        t.join()
    assert got == [want] * 12
