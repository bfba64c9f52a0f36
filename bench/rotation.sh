#!/usr/bin/env bash
# Instructions of the rotation matrices under callgrind (Release build in build-bench/, or
# ONDREL_BENCH_BUILD): the whole d^j(pi/2) matrix for 2j = 200 and 2000, and one correctly
# rounded d(beta) and D(alpha, beta, gamma) at j <= 10 and j <= 50, averaged over random
# arguments, and the whole d(beta) and D matrices per entry at 2j = 20, 200, 2000.  Prints a
# Markdown table.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${ONDREL_BENCH_BUILD:-$repo/build-bench}"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DONDREL_BUILD_BENCH=ON \
      -DONDREL_BUILD_TESTS=OFF -DONDREL_BUILD_FORTRAN=OFF -DONDREL_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" -j 4 --target rotation_count >&2
exe="$build/bench/rotation_count"
if ! command -v valgrind >/dev/null 2>&1; then
  echo "rotation: valgrind is not installed; instruction counts skipped"
  exit 0
fi
source "$repo/bench/count_calls.sh"
echo "| what | instructions per call |"
echo "|---|---:|"
echo "| d(pi/2) matrix, 2j = 200 (40,401 entries) | $(count matrix 200) |"
echo "| d(pi/2) matrix, 2j = 2000 (4,004,001 entries) | $(count matrix 2000) |"
echo "| wigner_small_d_cr, 2j <= 20 | $(count small-d 20 400) |"
echo "| wigner_small_d_cr(20, 0, 0, beta), the longest sum at j = 10 | $(count element 20 0 0 200) |"
echo "| wigner_small_d_cr, 2j <= 100 | $(count small-d 100 100) |"
echo "| wigner_D_cr, 2j <= 20 | $(count D 20 400) |"
for tj in 20 200 2000; do
  echo "| wigner_small_d_matrix_cr, 2j = $tj, beta = 1, per entry | $(count d-matrix $tj 1.0) |"
done
for tj in 20 200 2000; do
  echo "| wigner_D_matrix_cr, 2j = $tj, (0.7, 1, -2.1), per entry | $(count D-matrix $tj 0.7 1.0 -2.1) |"
done
