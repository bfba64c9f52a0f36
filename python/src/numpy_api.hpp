// NumPy's C API for the extension's sources under one pair of unique symbols:
// module.cpp defines ONDREL_PY_IMPORTS_NUMPY and imports the API (import_array,
// import_umath); every other source only uses it.
#pragma once

#ifndef ONDREL_PY_IMPORTS_NUMPY
#define NO_IMPORT_ARRAY
#define NO_IMPORT_UFUNC
#endif
#define PY_ARRAY_UNIQUE_SYMBOL ondrel_py_ARRAY_API
#define PY_UFUNC_UNIQUE_SYMBOL ondrel_py_UFUNC_API
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>
#include <numpy/ufuncobject.h>
