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
