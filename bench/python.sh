#!/usr/bin/env bash
# The Python package's speed beside SymPy's and a C loop: builds the package and the C loop
# in Release mode (build-bench/ unless ONDREL_BENCH_BUILD says otherwise), then runs
# bench/python_bench.py with Debian's interpreter; arguments go to the script.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${ONDREL_BENCH_BUILD:-$repo/build-bench}"
python="${PYTHON:-/usr/bin/python3}"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DONDREL_BUILD_BENCH=ON \
      -DONDREL_BUILD_TESTS=OFF -DONDREL_BUILD_FORTRAN=OFF -DONDREL_BUILD_TOOLS=OFF \
      -DPython3_EXECUTABLE="$python" >/dev/null
cmake --build "$build" -j "$(nproc)" --target ondrel_python python_c_loop >&2
PYTHONPATH="$build/python" exec "$python" "$repo/bench/python_bench.py" \
  --c-loop "$build/bench/python_c_loop" "$@"
