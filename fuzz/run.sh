#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer, no recovery) and runs each for a given time.
#
#   fuzz/run.sh [-t SECONDS] [-j JOBS] [-b BUILD_DIR] [--merge] [TARGET...]
#
# TARGET is a family name (wigner3j, gaunt, ...), exact, exact_cr, series or fortran_args; all
# built targets by default.
# The kept corpus fuzz/corpus/<target>/ seeds each run and is never written;
# new inputs go to BUILD_DIR/fuzz/work/<target>/.  With --merge the inputs
# that add coverage are merged back into the kept corpus (for a developer, to
# be committed).  An input that fails is written to BUILD_DIR/fuzz/findings/;
# copy it into fuzz/corpus/<target>/ so that ctest replays it from then on.
# The script exits non-zero if any target fails.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
jobs=$(nproc)
build=build-fuzz
merge=0
targets=()
while (($#)); do
  case "$1" in
    -t) seconds="$2"; shift 2 ;;
    -j) jobs="$2"; shift 2 ;;
    -b) build="$2"; shift 2 ;;
    --merge) merge=1; shift ;;
    -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done

ONDREL_EXTRA_PACKAGES="clang libclang-rt-14-dev ${ONDREL_EXTRA_PACKAGES:-}" bash scripts/setup.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DONDREL_BUILD_FUZZ=ON -DONDREL_BUILD_TESTS=OFF -DONDREL_BUILD_FORTRAN=ON \
      -DONDREL_BUILD_TOOLS=OFF -DONDREL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_targets >/dev/null

if ((${#targets[@]} == 0)); then
  for exe in "$build"/fuzz/fuzz_*; do
    [[ -x "$exe" ]] && targets+=("${exe##*/fuzz_}")
  done
fi

# Death by design is no finding here: the targets skip every documented fatal
# input, so any abort is one.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:symbolize=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

findings="$build/fuzz/findings"
mkdir -p "$findings"
failed=()
for t in "${targets[@]}"; do
  exe="$build/fuzz/fuzz_$t"
  if [[ ! -x "$exe" ]]; then
    echo "fuzz: no target $t" >&2
    failed+=("$t")
    continue
  fi
  work="$build/fuzz/work/$t"
  mkdir -p "$work" "fuzz/corpus/$t"
  log="$build/fuzz/$t.log"
  echo "fuzz: $t for ${seconds}s"
  # Inputs are small; slow ones (over 30 s each) and large memory count as findings.
  if "$exe" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -max_len=256 \
        -print_final_stats=1 -artifact_prefix="$findings/$t-" \
        "$work" "fuzz/corpus/$t" >"$log" 2>&1; then
    grep -E '^stat::number_of_executed_units' "$log" | sed "s/^/fuzz: $t /" || true
  else
    echo "fuzz: $t FAILED; the log follows" >&2
    grep -v -E '^(INFO|#[0-9]+)' "$log" | tail -60 >&2
    failed+=("$t")
  fi
  if ((merge)); then
    "$exe" -merge=1 "fuzz/corpus/$t" "$work" >>"$log" 2>&1
  fi
done

if ((${#failed[@]})); then
  echo "fuzz: failed: ${failed[*]} (inputs in $findings)" >&2
  exit 1
fi
echo "fuzz: ${#targets[@]} targets ran ${seconds}s each without a finding"
