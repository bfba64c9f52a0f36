#!/usr/bin/env bash
# Instructions per member of the 3j series (J J j3; M -M 0), M = J/2 rounded down, against
# single wigner3j_cr calls and a double-precision three-term recursion, under callgrind,
# at 2J = 20, 200 and 2000 (or the sizes given).
#
#   bench/series.sh [TJ...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
exe="$(dirname "${ONDREL_BENCH_EXE:-$(bash "$here/build.sh" | tail -n 1)}")/ondrel_series_bench"
sizes=("$@")
((${#sizes[@]})) || sizes=(20 200 2000)
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
count() {  # mode tj -> instructions per member
  local out="$tmp/$1-$2.cg" report n total
  report="$(valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$out" \
             "$exe" "$1" "$2" 2>/dev/null)"
  n="$(sed -n 's/.*members=\([0-9]*\).*/\1/p' <<<"$report")"
  total="$(sed -n 's/^totals: *//p' "$out" | head -n 1)"
  echo $(( (total + n / 2) / n ))
}
printf '| 2J | members | series instr/member | single wigner3j_cr | series / single | double recursion | series / double |\n'
printf '|---:|---:|---:|---:|---:|---:|---:|\n'
for tj in "${sizes[@]}"; do
  s="$(count series "$tj")"; c="$(count single "$tj")"; d="$(count double "$tj")"
  printf '| %s | %s | %s | %s | 1/%s | %s | %s |\n' "$tj" "$((tj + 1))" "$s" "$c" \
    "$(awk -v a="$s" -v b="$c" 'BEGIN{printf "%.1f", b/a}')" "$d" \
    "$(awk -v a="$s" -v b="$d" 'BEGIN{printf "%.1f", a/b}')"
done
