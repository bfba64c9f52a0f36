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
