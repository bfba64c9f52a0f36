#!/usr/bin/env bash
# Builds the benchmark program in Release mode (build-bench/ unless ONDREL_BENCH_BUILD says
# otherwise) and prints the path of the executable on the last line.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${ONDREL_BENCH_BUILD:-$repo/build-bench}"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DONDREL_BUILD_BENCH=ON \
      -DONDREL_BUILD_TESTS=OFF -DONDREL_BUILD_FORTRAN=OFF -DONDREL_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target ondrel_bench ondrel_count ondrel_series_bench >&2
echo "$build/bench/ondrel_bench"
