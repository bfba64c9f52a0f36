"""Draws the Clebsch-Gordan coefficients of 3/2 x 1 as a coloured grid, each cell labelled
with its exact value, into a PNG.

    python3 examples/python/cg_table.py [out.png]
"""

import sys
from fractions import Fraction

import matplotlib

matplotlib.use("Agg")  # draws into files only: no display needed
import matplotlib.pyplot as plt
import numpy as np

import ondrel


def label(x):
    return str(x).replace("sqrt", "√")


def main(path):
    j1, j2 = Fraction(3, 2), Fraction(1)
    m1s = [j1 - k for k in range(int(2 * j1) + 1)]
    m2s = [j2 - k for k in range(int(2 * j2) + 1)]
    rows = [(m1, m2) for m1 in m1s for m2 in m2s]                # product states
    cols = [(J, M) for J in (Fraction(5, 2), Fraction(3, 2), Fraction(1, 2))
            for M in [J - k for k in range(int(2 * J) + 1)]]      # coupled states
    m1 = np.array([r[0] for r in rows], dtype=object)[:, None]
    m2 = np.array([r[1] for r in rows], dtype=object)[:, None]
    J = np.array([c[0] for c in cols], dtype=object)[None, :]
    M = np.array([c[1] for c in cols], dtype=object)[None, :]
    values = ondrel.clebsch_gordan(j1, m1, j2, m2, J, M)          # one broadcast call
    exact = ondrel.clebsch_gordan(j1, m1, j2, m2, J, M, exact=True)
    # The table is an orthogonal matrix: its rows and columns are orthonormal.
    assert np.allclose(values @ values.T, np.eye(len(rows)))

    fig, ax = plt.subplots(figsize=(9, 8))
    ax.imshow(values, cmap="RdBu_r", vmin=-1, vmax=1)
    for (i, k), v in np.ndenumerate(exact):
        if v != 0:
            ax.text(k, i, label(v), ha="center", va="center", fontsize=6)
    ax.set_xticks(range(len(cols)), [f"{c[0]},{c[1]}" for c in cols], rotation=90)
    ax.set_yticks(range(len(rows)), [f"{r[0]},{r[1]}" for r in rows])
    ax.set_xlabel("J, M")
    ax.set_ylabel("m1, m2")
    ax.set_title("⟨3/2 m1 1 m2 | J M⟩")
    fig.tight_layout()
    fig.savefig(path, dpi=120)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "cg_table.png")
