#!/usr/bin/env bash
# Builds the benchmarks in Release mode and runs them; arguments go to ondrel_bench
# (see bench/README.md), e.g. bench/run.sh --families 3j,6j --ranges small,medium
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
exe="$(bash "$here/build.sh" | tail -n 1)"
exec "$exe" "$@"
