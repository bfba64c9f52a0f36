#!/bin/sh
# The address space one evaluation needs, measured: the smallest `ulimit -v` (KiB) under
# which a program answers, found by bisection.
#
#   scripts/memory-bisect.sh BUILD_DIR                 the table for the cases below
#   scripts/memory-bisect.sh BUILD_DIR -- COMMAND...   the smallest limit for one command
#
# For the table, a small driver linked against BUILD_DIR's library evaluates one
# coefficient on a fresh thread (alone, or with the shared factorial table built first)
# and prints ondrel_family_memory's figure (with the shared table's, from
# ondrel_factorial_share_memory); the driver's limit on a trivial coefficient is its own
# cost, and the rest is what the evaluation needed.
set -eu
build=$(cd "$1" && pwd)
shift
src=$(cd "$(dirname "$0")/.." && pwd)

# smallest LIMIT in [lo, hi] KiB under which "$@" exits 0, to within 64 KiB
smallest() {
    lo=4096 hi=4194304
    while [ $((hi - lo)) -gt 64 ]; do
        mid=$(((lo + hi) / 2))
        if (ulimit -v $mid; "$@" >/dev/null 2>&1); then hi=$mid; else lo=$mid; fi
    done
    echo $hi
}

if [ "${1:-}" = "--" ]; then
    shift
    smallest "$@"
    exit 0
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat >"$tmp/drive.c" <<'C'
#include <ondrel.h>
#include <stdio.h>
#include <stdlib.h>
/* drive FAMILY SHARED ARGS...: prints the need, then evaluates once (SHARED: the shared
 * table of the largest factorial first); with PLAN as FAMILY only prints the need. */
int main(int argc, char **argv) {
    const ondrel_family *f = ondrel_family_find(argv[1]);
    int shared = atoi(argv[2]), args[9] = {0};
    for (int i = 0; i < ondrel_family_arg_count(f); ++i) args[i] = atoi(argv[3 + i]);
    if (getenv("PLAN")) {
        size_t table = shared ? ondrel_factorial_share_memory(ondrel_family_max_factorial(f)(args)) : 0;
        printf("%lld\n", (long long)(ondrel_family_memory(f, args, shared) + table));
        return 0;
    }
    if (shared) ondrel_factorial_cache_share(ondrel_family_max_factorial(f)(args));
    printf("%.17g\n", ondrel_family_cr(f)(args));
    return 0;
}
C
cc -O2 -o "$tmp/drive" "$tmp/drive.c" -I"$src/include" -L"$build" -Wl,-rpath,"$build" -londrel \
    -lmpfr -lgmp -lflint
base=$(smallest "$tmp/drive" 3j 0 0 0 0 0 0 0)
printf '%-44s %6s %10s %10s %10s %6s\n' case shared limit-KiB need-KiB model-KiB ratio
while read -r fam args; do
    for shared in 0 1; do
        lim=$(smallest "$tmp/drive" "$fam" $shared $args)
        need=$((lim - base))
        model=$(( $(PLAN=1 "$tmp/drive" "$fam" $shared $args) / 1024 ))
        ratio=$(awk -v m=$model -v n=$need 'BEGIN { printf "%.2f", (n > 0 ? m / n : 0) }')
        printf '%-44s %6s %10s %10s %10s %6s\n' "$fam $args" $shared $lim $need $model $ratio
    done
done <<'CASES'
3j 2 2 0 2 -2 0
3j 2000 2000 2000 0 0 0
3j 2000 2000 2000 20 -40 20
3j 12000 12000 12000 2000 -4000 2000
cg 12000 2000 12000 -4000 12000 -2000
6j 2000 2000 2000 2000 2000 2000
6j 5000 5000 5000 5000 5000 5000
6j 10000 10000 10000 10000 10000 10000
racah-w 5000 5000 5000 5000 5000 5000
9j 200 200 200 200 200 200 200 200 200
9j 1000 1000 1000 1000 1000 1000 1000 1000 1000
9j 2000 2000 2000 2000 2000 2000 2000 2000 2000
fano-x 1000 1000 1000 1000 1000 1000 1000 1000 1000
gaunt 10000 2000 10000 -4000 10000 2000
gaunt-real 10000 2000 10000 -4000 10000 -2000
half-pi 20000 100 -300
CASES
echo "driver's own limit: $base KiB"
