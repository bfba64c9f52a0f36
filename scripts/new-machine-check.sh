#!/usr/bin/env bash
# Checks that the README's two commands work on a brand-new Debian 12: builds a
# minimal Debian 12 (bookworm) root with debootstrap, puts a fresh clone of this
# repository's HEAD inside, and runs ./run.sh and ./test.sh there as a new user
# would, as root inside the chroot, with no input and CI unset.
#
#   scripts/new-machine-check.sh [--root DIR] [--reuse-base DIR] [--keep] [--repo DIR]
#
#   --root DIR        where the new root is made (default: a fresh folder under /var/tmp)
#   --reuse-base DIR  copy an earlier pristine debootstrap root from DIR instead of making
#                     one (faster; the default always makes a brand-new one)
#   --save-base DIR   keep a pristine copy of the new root in DIR for later --reuse-base
#   --keep            leave the root in place afterwards (default: removed)
#   --repo DIR        the repository to clone (default: the one holding this script)
#   --mirror URL      the Debian mirror (default: http://deb.debian.org/debian)
#
# Needs root, debootstrap and network access to a Debian mirror.  Prints a summary
# and exits 0 only when both commands succeed.
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
root=""
reuse=""
save=""
keep=0
mirror="http://deb.debian.org/debian"
while (($#)); do
  case "$1" in
    --root) root="$2"; shift 2 ;;
    --reuse-base) reuse="$2"; shift 2 ;;
    --save-base) save="$2"; shift 2 ;;
    --keep) keep=1; shift ;;
    --repo) repo="$(cd "$2" && pwd)"; shift 2 ;;
    --mirror) mirror="$2"; shift 2 ;;
    -h|--help) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "new-machine-check: unknown argument '$1'" >&2; exit 2 ;;
  esac
done

if [[ $(id -u) -ne 0 ]]; then
  echo "new-machine-check: must run as root (debootstrap and chroot)" >&2
  exit 2
fi
command -v debootstrap >/dev/null || {
  echo "new-machine-check: debootstrap is missing (apt-get install debootstrap)" >&2
  exit 2
}

[[ -n "$root" ]] || root="$(mktemp -d /var/tmp/ondrel-new-machine.XXXXXX)"
mkdir -p "$root"
log="$root.log"
mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -l "${mounted[i]}" 2>/dev/null || true
  done
  if ((keep == 0)) && [[ -d "$root" ]]; then
    rm -rf --one-file-system "$root"
  fi
}
trap cleanup EXIT

start=$(date +%s)
echo "new-machine-check: root $root (log $log)"
if [[ -n "$reuse" ]]; then
  echo "new-machine-check: copying the base root from $reuse"
  cp -a "$reuse/." "$root/"
else
  echo "new-machine-check: debootstrap bookworm from $mirror"
  debootstrap --variant=minbase bookworm "$root" "$mirror" >"$log" 2>&1 || {
    echo "new-machine-check: debootstrap failed; see $log" >&2
    tail -5 "$log" >&2
    exit 1
  }
  if [[ -n "$save" ]]; then
    mkdir -p "$save"
    cp -a "$root/." "$save/"
  fi
fi

# A minimal base has no git, sudo or certificates: exactly what a new machine may lack.
cp /etc/resolv.conf "$root/etc/resolv.conf"
for m in proc sys dev dev/pts; do
  mkdir -p "$root/$m"
  mount --bind "/$m" "$root/$m"
  mounted+=("$root/$m")
done

# The clone is made outside (the new machine has no git yet) and copied in, as a
# user would bring a checkout.
rm -rf "$root/home/user/ondrel"
mkdir -p "$root/home/user"
git clone -q "$repo" "$root/home/user/ondrel"

run_in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 TERM=dumb bash -c "cd /home/user/ondrel && $1" </dev/null
}

status=0
echo "new-machine-check: ./run.sh"
if run_in_root ./run.sh >"$root.run.log" 2>&1; then
  run_result="passed"
else
  run_result="FAILED (exit $?)"
  status=1
fi
echo "new-machine-check: ./test.sh"
if run_in_root ./test.sh >"$root.test.log" 2>&1; then
  test_result="passed"
else
  test_result="FAILED (exit $?)"
  status=1
fi

summary="$(grep -E 'tests passed|tests failed' "$root.test.log" | tail -1 || true)"
echo
echo "new-machine-check: Debian $(cat "$root/etc/debian_version" 2>/dev/null), $(( $(date +%s) - start )) s"
echo "  ./run.sh   $run_result   (log $root.run.log)"
echo "  ./test.sh  $test_result   (log $root.test.log)"
[[ -n "$summary" ]] && echo "  $summary"
if ((status)); then
  grep -E '^\s*[0-9]+ - |Failed|Error' "$root.test.log" | tail -20 || true
fi
exit $status
