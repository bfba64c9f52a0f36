#!/usr/bin/env bash
# Keeps the benchmarks building and running: a Release build of the program, one quick run
# on a few generated symbols, and, where valgrind is installed, one instruction count; then
# the Python package's benchmark once, quickly, where Debian's NumPy and SymPy are installed.
# Prints figures but checks none of them.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/.." && pwd)"
export ONDREL_BENCH_BUILD="${ONDREL_BENCH_BUILD:-$repo/build-bench-ci}"
exe="$(bash "$here/build.sh" | tail -n 1)"
"$exe" --tiny --quiet
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
"$exe" --dump 3j/small --symbols 10 > "$tmp/3j-small.txt"
"$exe" --dump 9j/small --symbols 3 > "$tmp/9j-small.txt"
ONDREL_BENCH_EXE="$exe" bash "$here/callgrind.sh" --profile 3 "$tmp/3j-small.txt" "$tmp/9j-small.txt"
if /usr/bin/python3 -c "import numpy, sympy" 2>/dev/null; then
  "$exe" --dump 3j/medium --symbols 20 > "$tmp/3j-medium.txt"
  "$exe" --dump 3j/large --symbols 5 > "$tmp/3j-large.txt"
  bash "$here/python.sh" --quick --workloads "$tmp"
fi
