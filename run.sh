#!/usr/bin/env bash
# Sets everything up, builds and installs the library into build/prefix, and runs
# the example program against the installed header and library.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh
jobs=$(nproc)
prefix="$PWD/build/prefix"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
cmake --build build -j "$jobs"
cmake --install build >/dev/null
cc -std=c11 -Wall -I"$prefix/include" examples/example.c -o build/example \
   -L"$prefix/lib" -Wl,-rpath,"$prefix/lib" -londrel -lmpfr -lgmp -lflint
./build/example

# The ondrel command, installed with the library.
ondrel="$prefix/bin/ondrel"
if [[ -x "$ondrel" ]]; then
  demo() { printf '\n$ ondrel %s\n' "$*"; "$ondrel" "$@"; }
  demo 3j 1 1 0 0 0 0
  demo 6j 1 1 1 1 1 1
  demo cg 1/2 1/2 1/2 -1/2 0 0
  demo --fixed cg 1/2 1/2 1/2 -1/2 0 0
  demo cg j1=1 m1=1 j2=1 m2=0 J=1 M=1
  demo --why 3j 1 1 3 0 0 0
  demo --exact 9j 1/2 1/2 1 1/2 1/2 1 1 1 2
  demo --exact gaunt-real 1 1 1 1 2 2
  demo --digits 50 cg 1/2 1/2 1/2 -1/2 0 0
  demo table 3j --max-j 1/2 --exact
  demo table 3j --max-j 1 --fix j1=1 --fix m1=0 --format csv
  echo
  echo "\$ printf '3j 1 1 0 0 0 0\n--exact 6j 2 2 2 2 2 2\n' | ondrel --batch"
  printf '3j 1 1 0 0 0 0\n--exact 6j 2 2 2 2 2 2\n' | "$ondrel" --batch
fi

# The Python package, installed with the library (built when NumPy's headers were found).
site="$prefix/lib/python3/dist-packages"
if [[ -d "$site/ondrel" ]]; then
  code='import ondrel; print(ondrel.wigner3j(1, 1, 0, 0, 0, 0), ondrel.wigner6j(1, 1, 1, 1, 1, 1, exact=True))'
  printf '
$ PYTHONPATH=%s /usr/bin/python3 -c "%s"
' "$site" "$code"
  PYTHONPATH="$site" /usr/bin/python3 -c "$code"
fi
