# Sourced by the bench scripts that count instructions per call under callgrind.  Needs
# $exe, a program that prints "calls=N" for the calls it made; count ARGS... runs it once
# with ARGS (instructions counted from its own start toggle) and prints the instructions
# per call, grouped by thousands.
count_tmp="$(mktemp -d)"
trap 'rm -rf "$count_tmp"' EXIT
group() { sed -E ':a; s/^([0-9]+)([0-9]{3})/\1,\2/; ta' <<<"$1"; }
count() {
  local out="$count_tmp/cg" calls total
  calls="$(valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$out" "$exe" "$@" \
           2>/dev/null | sed -n 's/^calls=//p')"
  total="$(sed -n 's/^totals: *//p' "$out" | head -n 1)"
  group $(( (total + calls / 2) / calls ))
}
