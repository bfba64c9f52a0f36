"""A long run of calls of every kind leaves the process's memory where it was."""

import numpy as np

import ondrel
from conftest import QUICK


def resident_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * 4096


def calls(rounds):
    """About 10^6 calls in all for rounds = 1000: scalars on the fast and the general path,
    arrays, digits, MPFR values, closed forms, errors, tensors."""
    j = np.arange(8)
    for r in range(rounds):
        for k in range(950):
            ondrel.wigner3j(k % 5, 1, 1, 0, 0, 0)
        for k in range(40):
            ondrel.wigner6j(1, 1, 1, 1, 1, 0.5 * (k % 3), dtype=np.float32)
        ondrel.clebsch_gordan(j, 0, j, 0, j, 0, two_j=True)
        ondrel.gaunt(2, 1, 2, -1, 2, 0, digits=30)
        ondrel.wigner9j(1, 1, 1, 1, 1, 1, 1, 1, 1, prec=100)
        if r % 10 == 0:
            ondrel.racah_w(1, 1, 1, 1, 1, 1, exact=True)
            ondrel.wigner3j_tensor(2, 2, 2, basis="real")
        for bad in (0.25, 10**6):
            try:
                ondrel.wigner3j(bad, 1, 1, 0, 0, 0)
            except ValueError:
                pass


def test_no_memory_growth():
    rounds = 200 if QUICK else 1000
    calls(rounds // 10)  # warm: caches of the library, SymPy, NumPy
    before = resident_bytes()
    calls(rounds)
    grown = resident_bytes() - before
    if QUICK:
        # The sanitizer build holds freed blocks in quarantine, so resident memory grows
        # by design there; the calls still run under its checks.
        return
    assert grown < 4 << 20, f"resident memory grew by {grown} bytes"
