"""The package's conventions: its version is the loaded library's and its metadata's, and
the type stubs declare every public function with its runtime parameters."""

import ast
import ctypes
import importlib.metadata
import inspect
import os

import pytest

import ondrel
import ondrel.sympy


def test_version_is_the_librarys_and_the_metadatas(lib):
    fn = lib.dll.ondrel_version
    fn.restype = ctypes.c_char_p
    assert ondrel.__version__ == fn().decode()
    assert importlib.metadata.version("ondrel") == ondrel.__version__


def stub_functions(path):
    tree = ast.parse(open(path).read())
    return {node.name: node.args for node in tree.body if isinstance(node, ast.FunctionDef)}


@pytest.mark.parametrize("module,stub", [(ondrel, "__init__.pyi"), (ondrel.sympy, "sympy.pyi")])
def test_stubs_declare_every_public_function_as_it_is(module, stub):
    here = os.path.dirname(ondrel.__file__)
    assert os.path.exists(os.path.join(here, "py.typed"))
    stubs = stub_functions(os.path.join(here, stub))
    public = [n for n in module.__all__ if callable(getattr(module, n)) and
              not isinstance(getattr(module, n), type)]
    assert public and sorted(stubs) == sorted(public)
    for name in (n for n in public if inspect.isfunction(getattr(module, n))):
        params = inspect.signature(getattr(module, name)).parameters.values()
        args = stubs[name]
        positional = [p.name for p in params if p.kind == p.POSITIONAL_OR_KEYWORD]
        keyword = [p.name for p in params if p.kind == p.KEYWORD_ONLY]
        assert [a.arg for a in args.args] == positional, name
        assert [a.arg for a in args.kwonlyargs] == keyword, name
        defaults = [p.name for p in params if p.default is not p.empty]
        assert len(args.defaults) + sum(d is not None for d in args.kw_defaults) == \
            len(defaults), name


def test_families_are_the_registrys_rows_and_the_functions_parameters(lib):
    """Each family's name, parameter names and flags as the library's registry gives them,
    read here through the C interface, and as the Python function takes its arguments."""
    dll = lib.dll
    dll.ondrel_family_find.restype = ctypes.c_void_p
    dll.ondrel_family_find.argtypes = [ctypes.c_char_p]
    for fn in ("ondrel_family_name", "ondrel_family_arg_name"):
        getattr(dll, fn).restype = ctypes.c_char_p
    for fn in ("ondrel_family_name", "ondrel_family_arg_count", "ondrel_family_over_sqrt_pi"):
        getattr(dll, fn).argtypes = [ctypes.c_void_p]
    for fn in ("ondrel_family_arg_name", "ondrel_family_arg_kind"):
        getattr(dll, fn).argtypes = [ctypes.c_void_p, ctypes.c_int]
    degree, order = 3, 4  # ONDREL_ARG_DEGREE, ONDREL_ARG_ORDER
    assert len(ondrel.FAMILIES) == 9
    for name, names, integer, over_sqrt_pi in ondrel.FAMILIES:
        row = dll.ondrel_family_find(name.encode())
        assert row and dll.ondrel_family_name(row).decode() == name
        n = dll.ondrel_family_arg_count(row)
        assert names == tuple(dll.ondrel_family_arg_name(row, k).decode().replace("'", "p")
                              for k in range(n)), name
        assert integer == any(dll.ondrel_family_arg_kind(row, k) in (degree, order)
                              for k in range(n)), name
        assert over_sqrt_pi == bool(dll.ondrel_family_over_sqrt_pi(row)), name
        params = inspect.signature(getattr(ondrel, name)).parameters.values()
        assert tuple(p.name for p in params if p.kind == p.POSITIONAL_OR_KEYWORD) == names


def test_series_take_the_registrys_series_arguments():
    """A family's series takes the family's arguments without the one it runs over and the
    projection that one fixes, as the registry says, under the same names."""
    with_series = 0
    for (name, *_), names in zip(ondrel.FAMILIES, ondrel._core.SERIES):
        fns = [n for n in ondrel.__all__ if n.startswith(name + "_series_")]
        assert len(fns) == (names is not None), name
        if fns:
            with_series += 1
            params = inspect.signature(getattr(ondrel, fns[0])).parameters.values()
            assert tuple(p.name for p in params if p.kind == p.POSITIONAL_OR_KEYWORD) == names
    assert with_series == 4
