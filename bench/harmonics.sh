#!/usr/bin/env bash
# Instructions of the spherical harmonics under callgrind (Release build in build-bench/, or
# ONDREL_BENCH_BUILD), per harmonic (both parts of Y), fallbacks included, and the share of
# parts the floating path decides.  Prints a Markdown table.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${ONDREL_BENCH_BUILD:-$repo/build-bench}"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DONDREL_BUILD_BENCH=ON \
      -DONDREL_BUILD_TESTS=OFF -DONDREL_BUILD_FORTRAN=OFF -DONDREL_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" -j 4 --target harmonics_count harmonics_decided >&2
exe="$build/bench/harmonics_count"
if ! command -v valgrind >/dev/null 2>&1; then
  echo "harmonics: valgrind is not installed; instruction counts skipped"
  exit 0
fi
source "$repo/bench/count_calls.sh"
echo "| what | instructions per harmonic |"
echo "|---|---:|"
echo "| ondrel_ylm_cr(20, 6, theta, phi), Y(10, 3) | $(count single 20 6 200) |"
echo "| ondrel_ylm_all_cr, lmax = 100 | $(count all 200 4) |"
echo "| ondrel_real_ylm_all_cr, lmax = 100 | $(count real-all 200 4) |"
echo "| ondrel_ylm_all_cr, lmax = 1000 | $(count all 2000 1) |"
echo
for lmax in 10 100 1000; do "$build/bench/harmonics_decided" "$lmax" 20; done
