#!/usr/bin/env bash
# Keeps the benchmarks building and running: a Release build of the program, one quick run
# on a few generated symbols, and, where valgrind is installed, one instruction count.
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
