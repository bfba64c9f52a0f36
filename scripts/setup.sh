#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
set -euo pipefail

packages=(cmake make g++ gfortran pkg-config libflint-dev libmpfr-dev libgmp-dev
          libgtest-dev libbenchmark-dev libgsl-dev valgrind
          python3-dev python3-numpy python3-pytest python3-sympy python3-mpmath
          python3-matplotlib python3-venv python3-setuptools python3-wheel
          python3-scipy python3-dask python3-distributed python3-zarr)
if [[ -n "${ONDREL_EXTRA_PACKAGES:-}" ]]; then
  read -r -a extra <<< "$ONDREL_EXTRA_PACKAGES"
  packages+=("${extra[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" </dev/null
fi
