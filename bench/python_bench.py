"""Speed of the Python package ondrel, beside SymPy and a C loop over wigner3j_cr.

    bench/python.sh [--workloads DIR] [--quick]

Prints Markdown tables: time per scalar call (ondrel's fast path, its general path, SymPy),
time per element of one array call against the C loop on the same symbols (one thread),
the scaling of a large array call over threads, and the object results (exact, digits).
Nothing is checked: the figures are for bench/README.md.
"""

import argparse
import os
import subprocess
import time

import numpy as np

import ondrel

here = os.path.dirname(os.path.abspath(__file__))


def load(path, nargs=6):
    rows = []
    with open(path) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            rows.append([int(x) for x in line.split()[:nargs]])
    return np.array(rows, dtype=np.int32)


def best(fn, repeat=5):
    times = []
    for _ in range(repeat):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return min(times)


def per_call(calls, repeat=5):
    """Seconds per call of a list of thunks, best of `repeat` passes."""
    def run():
        for c in calls:
            c()
    return best(run, repeat) / len(calls)


def sympy_3j(row):
    from sympy import Rational
    from sympy.physics.wigner import wigner_3j
    return lambda: wigner_3j(*(Rational(x, 2) for x in row))


def us(seconds):
    return f"{seconds * 1e6:.3g} µs"


def ns(seconds):
    return f"{seconds * 1e9:.3g} ns"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--c-loop", required=True)
    ap.add_argument("--workloads", default=os.path.join(here, "workloads"))
    ap.add_argument("--quick", action="store_true", help="fewer repeats (a smoke run)")
    a = ap.parse_args()
    rep = 2 if a.quick else 5
    small = load(os.path.join(a.workloads, "3j-small.txt"))
    medium = load(os.path.join(a.workloads, "3j-medium.txt"))
    large = load(os.path.join(a.workloads, "3j-large.txt"))

    print("## Scalar calls (3j)\n")
    print("| call | ondrel | SymPy 1.11 `wigner_3j` | ratio |")
    print("|---|---:|---:|---:|")
    rows = [tuple(int(x) for x in r) for r in small[:1000]]
    halves = [tuple(x / 2 for x in r) for r in rows]
    fast = per_call([lambda r=r: ondrel.wigner3j(*r, two_j=True) for r in rows], rep)
    floats = per_call([lambda r=r: ondrel.wigner3j(*r) for r in halves], rep)
    general = per_call([lambda r=r: ondrel.wigner3j(*r, two_j=True, dtype=np.float64)
                        for r in rows[:300]], rep)
    n_sym = 100 if a.quick else 300
    sym_small = per_call([sympy_3j(r) for r in rows[:n_sym]], 1)
    print(f"| 3j-small, ints, two_j=True | {us(fast)} | {us(sym_small)} | "
          f"{sym_small / fast:.0f}× |")
    print(f"| 3j-small, physical floats | {us(floats)} | | |")
    print(f"| 3j-small, with dtype= (general path) | {us(general)} | | |")
    fixed = per_call([lambda r=r: ondrel.wigner3j(*r, two_j=True, fixed=True) for r in rows],
                     rep)
    print(f"| 3j-small, ints, two_j=True, fixed=True | {us(fixed)} | | |")
    i64 = [tuple(r) for r in small[:1000].astype(np.int64)]
    rows64 = per_call([lambda r=r: ondrel.wigner3j(*r, two_j=True) for r in i64], rep)
    print(f"| 3j-small, rows of an int64 array, two_j=True | {us(rows64)} | | |")
    f32 = [tuple(np.float32(x) for x in r) for r in halves]
    s32 = per_call([lambda r=r: ondrel.wigner3j(*r) for r in f32], rep)
    print(f"| 3j-small, float32 scalars | {us(s32)} | | |")
    lrows = [tuple(int(x) for x in r) for r in large[:20]]
    ours_large = per_call([lambda r=r: ondrel.wigner3j(*r, two_j=True) for r in lrows], rep)
    sym_large = per_call([sympy_3j(r) for r in lrows[:5 if a.quick else 20]], 1)
    print(f"| 3j-large (j ≤ 500) | {us(ours_large)} | {us(sym_large)} | "
          f"{sym_large / ours_large:.0f}× |")
    exact = per_call([lambda r=r: ondrel.wigner3j(*r, two_j=True, exact=True)
                      for r in rows[:200]], rep)
    digits = per_call([lambda r=r: ondrel.wigner3j(*r, two_j=True, digits=30)
                       for r in rows[:200]], rep)
    print(f"| 3j-small, exact=True (SymPy expression) | {us(exact)} | {us(sym_small)} | "
          f"{sym_small / exact:.1f}× |")
    print(f"| 3j-small, digits=30 | {us(digits)} | | |")

    print("\n## Array calls, one thread (3j-small, every symbol of the file tiled)\n")
    tiles = 25
    cols = [np.tile(small[:, k], tiles) for k in range(6)]
    n = len(cols[0])
    halves_cols = [c / 2 for c in cols]
    # The C loop runs in its own process; the two are measured in turns, and the best of
    # each kept, so that a busy machine disturbs both alike.
    c_ns, arr, arr_f = float("inf"), float("inf"), float("inf")
    for _ in range(2 if a.quick else 5):
        c_out = subprocess.run([a.c_loop, os.path.join(a.workloads, "3j-small.txt"),
                                "5" if a.quick else "10", str(tiles)], check=True,
                               capture_output=True, text=True).stdout.split()
        c_ns = min(c_ns, float(c_out[0]) * 1e-9)
        arr = min(arr, best(lambda: ondrel.wigner3j(*cols, two_j=True, threads=1), rep) / n)
        arr_f = min(arr_f, best(lambda: ondrel.wigner3j(*halves_cols, threads=1), rep) / n)
    print("| | per element | ratio to the C loop |")
    print("|---|---:|---:|")
    print(f"| C loop over `wigner3j_cr`, the same {len(small) * tiles} symbols | {ns(c_ns)} "
          "| 1 |")
    print(f"| `ondrel.wigner3j(arrays, two_j=True, threads=1)`, {n} elements | {ns(arr)} | "
          f"{arr / c_ns:.2f} |")
    print(f"| the same with float64 physical arrays (conversion included) | {ns(arr_f)} | "
          f"{arr_f / c_ns:.2f} |")

    for label, data, size in (("3j-medium", medium, 200000), ("3j-small", small, 400000)):
        print(f"\n## Threads ({label} tiled to {size:,} elements)\n")
        cols = [np.resize(data[:, k], size) for k in range(6)]
        one = best(lambda: ondrel.wigner3j(*cols, two_j=True, threads=1), rep)
        print("| threads | time | speed-up |")
        print("|---:|---:|---:|")
        for t in (1, 2, 4, 8):
            s = one if t == 1 else best(
                lambda t=t: ondrel.wigner3j(*cols, two_j=True, threads=t), rep)
            print(f"| {t} | {s * 1e3:.3g} ms | {one / s:.2f}× |")

    print("\n## Broadcast arguments (wigner_D of 40,000 rotations x 25 entries, l = 2)\n")
    rng = np.random.default_rng(1)
    ang = rng.uniform(0, 3, (3, 4000 if a.quick else 40000))
    m = np.arange(-4, 5, 2)
    bcast = (4, m[None, :, None], m[None, None, :], ang[0][:, None, None],
             ang[1][:, None, None], ang[2][:, None, None])
    full = np.broadcast_arrays(*bcast)
    print("| call | threads=1 | threads=8 | speed-up |")
    print("|---|---:|---:|---:|")
    for label, args in (("broadcast", bcast), ("expanded first", full)):
        t1 = best(lambda: ondrel.wigner_D(*args, two_j=True, threads=1), rep)
        t8 = best(lambda: ondrel.wigner_D(*args, two_j=True, threads=8), rep)
        print(f"| {label} | {t1 * 1e3:.3g} ms | {t8 * 1e3:.3g} ms | {t1 / t8:.2f}× |")


if __name__ == "__main__":
    main()
