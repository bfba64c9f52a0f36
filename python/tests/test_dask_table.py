"""The distributed 6j table of examples/python/dask_table.py on a small N: one entry per
symmetry class, lookups equal to direct calls."""

import importlib.machinery
import itertools
import os
import types

import numpy as np
import pytest

import ondrel
from conftest import QUICK

if QUICK:
    pytest.skip("the example's test runs in the plain build (dask's threads and event loop "
                "are not the sanitizers' subject)", allow_module_level=True)
pytest.importorskip("dask.distributed", reason="python3-distributed is not installed")
pytest.importorskip("zarr", reason="python3-zarr is not installed")
from dask.distributed import Client  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
loader = importlib.machinery.SourceFileLoader(
    "dask_table", os.path.join(HERE, "..", "..", "examples", "python", "dask_table.py"))
dask_table = types.ModuleType(loader.name)
loader.exec_module(dask_table)

N = 5


def orbit(t):
    """The images of a two-j 6-tuple under the symmetries, by their definitions (not the
    example's matrices): column permutations, upper/lower exchanges in two columns, Regge."""
    seen, todo = {t}, [t]
    while todo:
        a, b, c, d, e, f = todo.pop()
        s = (b + c + e + f) // 2
        for u in ((b, a, c, e, d, f), (b, c, a, e, f, d), (a, e, f, d, b, c),
                  (a, s - e, s - f, d, s - b, s - c)):
            if u not in seen:
                seen.add(u)
                todo.append(u)
    return seen


@pytest.fixture(scope="module")
def table(tmp_path_factory):
    path = str(tmp_path_factory.mktemp("six_j") / "table.zarr")
    with Client(processes=False, n_workers=1, threads_per_worker=2, dashboard_address=None):
        dask_table.build_table(Client.current(), N, path, chunk=64)
    return dask_table.open_table(path)


def test_one_entry_per_class_of_closing_symbols(table):
    closing = [t for t in itertools.product(range(N + 1), repeat=6)
               if dask_table._closes(np.array([t]))[0]]
    classes = {min(orbit(t)) for t in closing}
    assert len(table["keys"]) == len(classes)
    assert all(len(orbit(t)) <= 144 for t in closing[::50])
    assert np.all(np.diff(table["keys"]) > 0)


def test_lookups_equal_direct_calls(table):
    rng = np.random.default_rng(6)
    t = rng.integers(0, N + 1, size=(3000, 6))
    got = dask_table.lookup(table, *t.T)
    want = ondrel.wigner6j(*t.T, two_j=True)
    assert np.array_equal(got, want) and np.count_nonzero(want) > 100
    assert dask_table.lookup(table, 3, 2, 3, 2, 3, 2) == ondrel.wigner6j(1.5, 1, 1.5, 1, 1.5, 1)
    assert dask_table.index(table, 1, 1, 1, 1, 1, 1) == -1  # triads of half-integer sum
    with pytest.raises(ValueError, match="2j <= 5"):
        dask_table.index(table, 6, 0, 6, 0, 6, 6)
