"""Draws the Clebsch-Gordan coefficients of 3/2 x 1 as a CG table into a PNG: the product
states (m1, m2) against the coupled states (J, M), grouped by M into the blocks where the
coefficients live, each cell coloured by its value and labelled as a physicist writes it
(-sqrt(2/5), 1/2, 1), with a colour bar.

    python3 examples/python/cg_table.py [out.png]
"""

import sys
from fractions import Fraction
from math import isqrt

import matplotlib

matplotlib.use("Agg")  # draws into files only: no display needed
import matplotlib.pyplot as plt
import numpy as np

import ondrel


def physicist(value):
    """A coefficient +-sqrt(p/q) as it is written in tables: 1, 1/2, sqrt(2/5), -sqrt(3)/2
    is sqrt(3/4): a rational where the square root is exact, else sqrt of the fraction."""
    square = Fraction(str(value ** 2))
    sign = "-" if value < 0 else ""
    p, q = square.numerator, square.denominator
    rp, rq = isqrt(p), isqrt(q)
    if rp * rp == p and rq * rq == q:
        return f"${sign}{Fraction(rp, rq)}$"
    return rf"${sign}\sqrt{{{p}/{q}}}$" if q != 1 else rf"${sign}\sqrt{{{p}}}$"


def half(x):
    return str(Fraction(x))


def main(path):
    j1, j2 = Fraction(3, 2), Fraction(1)
    Ms = [j1 + j2 - k for k in range(int(2 * (j1 + j2)) + 1)]           # 5/2 down to -5/2
    # Rows and columns grouped by M (descending), so the table is block diagonal.
    rows = [(m1, M - m1) for M in Ms for m1 in sorted({j1 - k for k in range(int(2 * j1) + 1)},
                                                       reverse=True) if abs(M - m1) <= j2]
    cols = [(J, M) for M in Ms for J in (Fraction(5, 2), Fraction(3, 2), Fraction(1, 2))
            if abs(M) <= J]
    m1 = np.array([r[0] for r in rows], dtype=object)[:, None]
    m2 = np.array([r[1] for r in rows], dtype=object)[:, None]
    J = np.array([c[0] for c in cols], dtype=object)[None, :]
    M = np.array([c[1] for c in cols], dtype=object)[None, :]
    values = ondrel.clebsch_gordan(j1, m1, j2, m2, J, M)          # one broadcast call
    exact = ondrel.clebsch_gordan(j1, m1, j2, m2, J, M, exact=True)
    # The table is an orthogonal matrix: its rows and columns are orthonormal.
    assert np.allclose(values @ values.T, np.eye(len(rows)))

    fig, ax = plt.subplots(figsize=(11, 9.5))
    cmap = plt.get_cmap("RdBu_r")
    image = ax.imshow(np.where(values == 0, np.nan, values), cmap=cmap, vmin=-1, vmax=1)
    ax.set_facecolor("#f4f4f4")  # zeros: no colour, no label
    for (i, k), v in np.ndenumerate(exact):
        if v != 0:
            dark = abs(float(v)) > 0.55  # white text on the saturated ends of the map
            ax.text(k, i, physicist(v), ha="center", va="center", fontsize=11,
                    color="white" if dark else "black")
    # The M blocks: a frame around each, and its M written beside it.
    start_r = start_c = 0
    for Mv in Ms:
        nr = sum(1 for r in rows if r[0] + r[1] == Mv)
        nc = sum(1 for c in cols if c[1] == Mv)
        ax.add_patch(plt.Rectangle((start_c - 0.5, start_r - 0.5), nc, nr, fill=False,
                                   lw=1.6, ec="black"))
        ax.text(start_c + nc - 0.5, start_r - 0.58, f"M = {half(Mv)}", ha="right",
                va="bottom", fontsize=11)
        start_r, start_c = start_r + nr, start_c + nc
    ax.set_xticks(range(len(cols)), [f"J={half(c[0])}\nM={half(c[1])}" for c in cols],
                  fontsize=10)
    ax.set_yticks(range(len(rows)), [f"m1={half(r[0])}, m2={half(r[1])}" for r in rows],
                  fontsize=10)
    ax.tick_params(length=0)
    ax.set_xlabel("coupled state |J M⟩", fontsize=12)
    ax.set_ylabel("product state |3/2 m1⟩|1 m2⟩", fontsize=12)
    ax.set_title("Clebsch–Gordan coefficients ⟨3/2 m1; 1 m2 | J M⟩", fontsize=14, pad=28)
    bar = fig.colorbar(image, ax=ax, fraction=0.04, pad=0.02)
    bar.set_label("coefficient", fontsize=12)
    fig.tight_layout()
    fig.savefig(path, dpi=110)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "cg_table.png")
