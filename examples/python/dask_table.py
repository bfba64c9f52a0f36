"""Tabulates every Wigner 6j symbol with all 2j <= N over a dask.distributed cluster into a
Zarr store holding one entry per symmetry class: the 6j symbol is unchanged by the 144
symmetries (the 24 of the tetrahedron, permutations of its columns and exchanges of upper
and lower entries in two columns, times Regge's 6), so the table keeps one canonical
representative of each class whose triads can close (every other symbol is 0), about 1/144
of the dense table for large N.

    python3 examples/python/dask_table.py N out.zarr [scheduler-address]

Without an address it starts a dask.distributed LocalCluster; with one (tcp://host:8786) it
uses that cluster, whose workers must import ondrel.  Lookup:

    table = open_table("out.zarr")
    lookup(table, 3, 2, 3, 2, 3, 2)            # two-j arguments: {3/2 1 3/2; 1 3/2 1}

Needs python3-dask, python3-distributed and python3-zarr (optional: not needed by ondrel).
"""

import sys

import numpy as np

import ondrel


def _generators():
    """Maps of two-j 6-tuples (j1 j2 j3; j4 j5 j6), as doubled integer 6x6 matrices (twice
    the linear map, whose entries are 0, 1/2 or 1)."""
    def perm(p):
        m = np.zeros((6, 6), dtype=np.int64)
        for new, old in enumerate(p):
            m[new, old] = 2
        return m
    regge = np.zeros((6, 6), dtype=np.int64)
    # {a b c; d e f} = {a, s-e, s-f; d, s-b, s-c} with s = (b+c+e+f)/2.
    s = np.array([0, 1, 1, 0, 1, 1])
    regge[0, 0] = regge[3, 3] = 2
    for row, minus in ((1, 4), (2, 5), (4, 1), (5, 2)):
        regge[row] = s
        regge[row, minus] -= 2
    return [perm((1, 0, 2, 4, 3, 5)),   # columns 1 and 2 exchanged
            perm((1, 2, 0, 4, 5, 3)),   # columns cycled
            perm((0, 4, 5, 3, 1, 2)),   # upper and lower exchanged in columns 2 and 3
            regge]


def symmetries():
    """The 144 maps, closed under composition, as doubled integer matrices."""
    eye = 2 * np.eye(6, dtype=np.int64)
    found = {eye.tobytes(): eye}
    todo = [eye]
    gens = _generators()
    while todo:
        m = todo.pop()
        for g in gens:
            p = g @ m // 2
            if p.tobytes() not in found:
                found[p.tobytes()] = p
                todo.append(p)
    return np.stack(list(found.values()))


SYMMETRIES = symmetries()
assert len(SYMMETRIES) == 144


def _closes(t):
    """True where all four triads of two-j 6-tuples (rows of t) satisfy the triangle rule
    with an integer sum."""
    ok = np.ones(len(t), dtype=bool)
    for a, b, c in ((0, 1, 2), (0, 4, 5), (3, 1, 5), (3, 4, 2)):
        x, y, z = t[:, a], t[:, b], t[:, c]
        ok &= (z <= x + y) & (z >= abs(x - y)) & ((x + y + z) % 2 == 0)
    return ok


def _base(n):
    return 2 * n + 2  # Regge images of entries up to n stay below 3n/2 + 1


def canonical_keys(t, n, batch=8192):
    """The key of each row's canonical representative: the largest, in the order of the
    digits base 2n+2, of its 144 images (in batches, to bound the memory of the images)."""
    t = np.asarray(t, dtype=np.int64).reshape(-1, 6)
    weights = _base(n) ** np.arange(5, -1, -1, dtype=np.int64)
    out = np.empty(len(t), dtype=np.int64)
    for lo in range(0, len(t), batch):
        images = np.einsum("sij,kj->ksi", SYMMETRIES, t[lo:lo + batch]) // 2
        out[lo:lo + batch] = (images @ weights).max(axis=1)
    return out


def keys_with(first, second, n):
    """The canonical keys of every closing tuple with all 2j <= n whose first entry is its
    largest and whose second is `second`: every class with a member within 2j <= n has one
    of this form (a symmetry of the tetrahedron brings any entry first)."""
    grid = np.stack(np.meshgrid(*[np.arange(first + 1)] * 4, indexing="ij"), -1).reshape(-1, 4)
    t = np.concatenate([np.full((len(grid), 1), first), np.full((len(grid), 1), second), grid],
                       axis=1)
    t = t[_closes(t)]
    return np.unique(canonical_keys(t, n)) if len(t) else np.zeros(0, dtype=np.int64)


def decode(keys, n):
    """The two-j 6-tuples of the keys, as six arrays."""
    b = _base(n)
    keys = np.asarray(keys, dtype=np.int64)
    return [(keys // b ** (5 - k)) % b for k in range(6)]


def values_of(keys, n):
    """The correctly rounded 6j symbols of the canonical keys (run on the workers)."""
    return ondrel.wigner6j(*decode(keys, n), two_j=True, threads=1)


def build_table(client, n, path, chunk=4096):
    """Computes the table for 2j <= n on the cluster of `client` into the Zarr store `path`."""
    import dask.array as da
    import zarr
    pairs = [(a, b) for a in range(n + 1) for b in range(a + 1)]
    parts = client.gather(client.map(lambda p: keys_with(*p, n), pairs))
    keys = np.unique(np.concatenate(parts))
    group = zarr.open_group(path, mode="w")
    group.attrs.update({"n": n, "base": _base(n), "classes": int(len(keys)),
                        "description": "one 6j symbol per symmetry class, two-j arguments "
                                       "up to n, keys sorted"})
    group.array("keys", keys, chunks=chunk)
    # The workers evaluate their chunks and write them into the store themselves: with a
    # remote cluster, path must lie where every worker can write (a shared file system).
    values = da.from_array(keys, chunks=chunk).map_blocks(values_of, n, dtype=np.float64)
    da.to_zarr(values, path, component="values", overwrite=True, compute=False).compute()
    return zarr.open_group(path, mode="r")


def open_table(path):
    import zarr
    group = zarr.open_group(path, mode="r")
    return {"n": group.attrs["n"], "keys": group["keys"][:], "values": group["values"]}


def index(table, t1, t2, t3, t4, t5, t6):
    """The entry of the table holding {t1 t2 t3; t4 t5 t6} (two-j arguments, scalars or
    arrays), -1 where the symbol is 0 by its triangle rules; ValueError beyond 2j <= n."""
    t = np.stack(np.broadcast_arrays(t1, t2, t3, t4, t5, t6), -1).astype(np.int64)
    shape = t.shape[:-1]
    t = t.reshape(-1, 6)
    if t.size and (t.min() < 0 or t.max() > table["n"]):
        raise ValueError(f"the table holds the symbols with 0 <= 2j <= {table['n']}")
    keys = canonical_keys(t, table["n"])
    at = np.searchsorted(table["keys"], keys)
    at = np.minimum(at, len(table["keys"]) - 1)
    found = _closes(t) & (table["keys"][at] == keys)
    return np.where(found, at, -1).reshape(shape)


def lookup(table, *t):
    """The 6j symbol {t1 t2 t3; t4 t5 t6} (two-j arguments) read from the table."""
    i = np.asarray(index(table, *t))
    flat = i.reshape(-1)
    out = np.zeros(flat.shape, dtype=np.float64)
    if (flat >= 0).any():
        out[flat >= 0] = table["values"].get_coordinate_selection(flat[flat >= 0])
    return out.reshape(i.shape) if i.ndim else float(out[0])


def main(n, path, address=None):
    from dask.distributed import Client, LocalCluster
    client = Client(address) if address else Client(LocalCluster())
    try:
        group = build_table(client, n, path)
    finally:
        client.close()
    dense = (n + 1) ** 6
    print(f"{group.attrs['classes']} classes of symbols that can be nonzero for 2j <= {n}, in "
          f"{path} (the dense table has {dense} entries, {dense / group.attrs['classes']:.0f} "
          "times more)")
    table = open_table(path)
    print("{3/2 1 3/2; 1 3/2 1} =", lookup(table, 3, 2, 3, 2, 3, 2), "=",
          ondrel.wigner6j(1.5, 1, 1.5, 1, 1.5, 1))


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    main(int(sys.argv[1]), sys.argv[2], sys.argv[3] if len(sys.argv) == 4 else None)
