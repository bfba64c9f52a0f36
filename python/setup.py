"""Builds the ondrel package against an installed libondrel.

The library is found through pkg-config (PKG_CONFIG_PATH=<prefix>/lib/pkgconfig), or under
ONDREL_PREFIX when that is set; the extension keeps the library's directory as its run path.
    python3 -m venv --system-site-packages v && v/bin/pip install --no-build-isolation ./python
"""

import glob
import os
import re
import shlex
import subprocess
import sys

import numpy
from setuptools import Extension, setup


def library_flags():
    prefix = os.environ.get("ONDREL_PREFIX")
    if prefix:
        libdirs = [d for d in (os.path.join(prefix, "lib"),
                               os.path.join(prefix, "lib", "x86_64-linux-gnu"))
                   if glob.glob(os.path.join(d, "libondrel.so*"))]
        return [os.path.join(prefix, "include")], libdirs
    try:
        cflags = subprocess.run(["pkg-config", "--cflags", "ondrel"], check=True,
                                capture_output=True, text=True).stdout
        libdir = subprocess.run(["pkg-config", "--variable=libdir", "ondrel"], check=True,
                                capture_output=True, text=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return [], []
    includes = [f[2:] for f in shlex.split(cflags) if f.startswith("-I")]
    return includes, [libdir] if libdir else []


def library_version(includes):
    """The version of the library found, from its header's macros (else pkg-config's)."""
    for d in includes:
        try:
            with open(os.path.join(d, "ondrel.h")) as f:
                text = f.read()
        except OSError:
            continue
        parts = [re.search(rf"#define ONDREL_VERSION_{k} (\d+)", text) for k in
                 ("MAJOR", "MINOR", "PATCH")]
        if all(parts):
            return ".".join(p.group(1) for p in parts)
    try:
        return subprocess.run(["pkg-config", "--modversion", "ondrel"], check=True,
                              capture_output=True, text=True).stdout.strip() or None
    except (OSError, subprocess.CalledProcessError):
        return None


here = os.path.dirname(os.path.abspath(__file__))
includes, libdirs = library_flags()
version = library_version(includes)
if not libdirs or version is None:
    sys.exit("ondrel: the ondrel C library was not found. Install it first (cmake --install "
             "build --prefix PREFIX), then give its place: PKG_CONFIG_PATH=PREFIX/lib/pkgconfig "
             "or ONDREL_PREFIX=PREFIX before pip install.")
core = Extension(
    "ondrel._core",
    sources=sorted(os.path.relpath(p, here) for p in glob.glob(os.path.join(here, "src", "*.cpp"))),
    include_dirs=includes + [numpy.get_include()],
    library_dirs=libdirs,
    runtime_library_dirs=libdirs,
    libraries=["ondrel", "mpfr", "gmp", "flint"],
    extra_compile_args=["-std=c++20", "-g0", "-fvisibility=hidden"],
    language="c++",
)

setup(
    name="ondrel",
    version=version,
    description="Exact angular-momentum coupling coefficients (Wigner 3j/6j/9j, "
                "Clebsch-Gordan, Racah W, Fano X, Gaunt) as NumPy ufuncs",
    packages=["ondrel"],
    package_data={"ondrel": ["py.typed", "*.pyi"]},
    ext_modules=[core],
    python_requires=">=3.9",
    install_requires=["numpy"],
    extras_require={"exact": ["sympy"], "prec": ["mpmath"]},
)
