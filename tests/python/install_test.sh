#!/usr/bin/env bash
# The package installed both ways, then imported from outside the source and build trees:
#   1. cmake --install into a scratch prefix: PYTHONPATH=<prefix>/lib/python3/dist-packages;
#   2. a venv with the system's packages and pip install --no-build-isolation of python/,
#      offline, against the library of that prefix.
# Each import must load libondrel from the prefix (the run paths, not the environment).
set -euo pipefail
build=$1 source=$2 work=$3 python=$4
rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$work/prefix" >/dev/null

check='
import sys, ondrel
want_pkg, want_lib = sys.argv[1], sys.argv[2]
assert ondrel.__file__.startswith(want_pkg), ondrel.__file__
libs = [l.split()[-1] for l in open("/proc/self/maps") if "libondrel.so" in l]
assert libs and all(l.startswith(want_lib) for l in libs), libs
assert ondrel.wigner3j(1, 1, 0, 0, 0, 0) == -0.5773502691896257
assert str(ondrel.wigner6j(1, 1, 1, 1, 1, 1, exact=True)) == "1/6"
import importlib.metadata, os
assert importlib.metadata.version("ondrel") == ondrel.__version__, ondrel.__version__
here = os.path.dirname(ondrel.__file__)
assert all(os.path.exists(os.path.join(here, f)) for f in ("py.typed", "__init__.pyi", "sympy.pyi"))
print("imported", ondrel.__file__)
'
cd "$work"
unset PYTHONPATH LD_LIBRARY_PATH
PYTHONPATH="$work/prefix/lib/python3/dist-packages" \
  "$python" -c "$check" "$work/prefix/lib/python3/dist-packages/ondrel" "$work/prefix/lib"

# pip builds in the tree it is given: a copy keeps the source tree clean.
mkdir "$work/src"
cp -r "$source/python/setup.py" "$source/python/pyproject.toml" "$source/python/ondrel" \
      "$source/python/src" "$work/src/"
"$python" -m venv --system-site-packages "$work/v"
PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1 \
  "$work/v/bin/pip" install -q --no-build-isolation "$work/src"
"$work/v/bin/python" -c "$check" "$work/v/lib/" "$work/prefix/lib"

# Without the library, pip says so in words rather than with a compiler error.
if out=$(cd "$work" && env -u PKG_CONFIG_PATH ONDREL_PREFIX="$work/nowhere" PIP_NO_INDEX=1 \
         PIP_DISABLE_PIP_VERSION_CHECK=1 "$work/v/bin/pip" install --no-build-isolation \
         "$work/src" 2>&1); then
  echo "pip install without the library succeeded" >&2; exit 1
fi
grep -q "ondrel: the ondrel C library was not found" <<<"$out" || { echo "$out" >&2; exit 1; }
