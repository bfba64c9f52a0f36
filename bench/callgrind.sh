#!/usr/bin/env bash
# Instructions per call under callgrind: for each workload file, one warm-up pass (not
# counted) and one counted pass over its first 200 lines (20 for 3j-huge, 6j-huge and
# 9j-large), in double (or the entry that --entry names).  Prints a table next to the
# reference figures of the workloads' README when it has them.
#
#   bench/callgrind.sh [--profile N] [--workloads DIR] [--entry E] [--share N] [FILE...]
#
# --entry E counts another entry point of each family instead of the double one: cr
# (X_cr), mpfr (X_mpfr at 256 bits) or cr_mpfr (X_cr_mpfr at 256 bits).
# --share N calls ondrel_factorial_cache_share(N) before the passes, so that the
# evaluations read the process-wide factorial table instead of the thread's own cache.
# --profile N also prints the N functions with the most instructions of their own for
# each file.  Without files, every *.txt of the workloads directory (default:
# bench/workloads, the repository's copy of the shared workloads) is counted.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/.." && pwd)"
workloads="${ONDREL_BENCH_WORKLOADS:-$here/workloads}"
profile=0
share=()
entry=double
files=()
while (($#)); do
  case "$1" in
    --profile) profile="$2"; shift 2 ;;
    --share) share=(--share "$2"); shift 2 ;;
    --workloads) workloads="$2"; shift 2 ;;
    --entry) entry="$2"; shift 2 ;;
    *) files+=("$1"); shift ;;
  esac
done

if ! command -v valgrind >/dev/null 2>&1; then
  echo "callgrind: valgrind is not installed; instruction counts skipped"
  exit 0
fi
# ondrel_count: the benchmark program without its malloc wrappers.
exe="$(dirname "${ONDREL_BENCH_EXE:-$(bash "$here/build.sh" | tail -n 1)}")/ondrel_count"
if ((${#files[@]} == 0)); then
  shopt -s nullglob
  files=("$workloads"/*.txt)
  if ((${#files[@]} == 0)); then
    echo "callgrind: no workload files in $workloads"
    exit 1
  fi
fi

# Reference figures: the rows "| name | n | n |" of the README beside the files.
readme="$(dirname "${files[0]}")/README.md"
declare -A ref1 ref2
ref_head1="reference"; ref_head2="reference 2"
if [[ -f "$readme" ]]; then
  while IFS='|' read -r _ name a b _; do
    name="$(echo "$name" | xargs)"; a="$(echo "$a" | xargs)"; b="$(echo "$b" | xargs)"
    [[ -z "$name" || "$name" == ---* ]] && continue
    if [[ "$name" == workload ]]; then ref_head1="$a"; ref_head2="$b"; continue; fi
    ref1[$name]="$a"; ref2[$name]="$b"
  done < <(grep -E '^\|' "$readme")
fi

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
group() { sed -E ':a; s/^([0-9]+)([0-9]{3})/\1,\2/; ta' <<<"$1"; }

printf '| workload | lines | ondrel instr/call | %s | ondrel / reference | %s |\n' "$ref_head1" "$ref_head2"
printf '|---|---:|---:|---:|---:|---:|\n'
profiles=()
for f in "${files[@]}"; do
  name="$(basename "$f" .txt)"
  lines=200
  case "$name" in 3j-huge|6j-huge|9j-large) lines=20 ;; esac
  out="$tmp/$name.cg"
  report="$(valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$out" \
             "$exe" --count "$f" --lines "$lines" --entry "$entry" "${share[@]}" 2>/dev/null)"
  n="$(sed -n 's/.*lines=\([0-9]*\).*/\1/p' <<<"$report")"
  total="$(sed -n 's/^totals: *//p' "$out" | head -n 1)"
  per=$(( (total + n / 2) / n ))
  r1="${ref1[$name]:--}"; r2="${ref2[$name]:--}"
  ratio="-"
  digits="${r1//,/}"
  if [[ "$digits" =~ ^[0-9]+$ ]]; then ratio="$(awk -v a="$per" -v b="$digits" 'BEGIN{printf "%.2f", a/b}')"; fi
  printf '| %s | %s | %s | %s | %s | %s |\n' "$name" "$n" "$(group "$per")" "$r1" "$ratio" "$r2"
  if ((profile > 0)); then
    profiles+=("$name")
    cp "$out" "$tmp/keep-$name.cg"
  fi
done

for name in "${profiles[@]}"; do
  echo
  echo "### $name: top $profile functions by own instructions (counted pass)"
  echo
  callgrind_annotate --inclusive=no "$tmp/keep-$name.cg" 2>/dev/null |
    awk '/file:function/ {on=1; next} on && NF && !/^-+$/ {print}' | head -n "$profile" |
    sed -E 's/ \[[^]]*\]$//; s/[?]{3}://'
done
