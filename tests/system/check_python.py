#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Fails when a Python script of the project does not compile, draws a
warning from the compiler (an escape that means nothing, `is` with a
literal), or uses a global name that nothing defines: not the script, not
what it imports, not Python's builtins.

usage: check_python.py SOURCE_DIR

Every .py file below SOURCE_DIR is checked, but those of the builds
(build/) and of hidden folders such as .git. Nothing is run, imported or
written (no __pycache__).
"""
import ast
import builtins
import pathlib
import symtable
import sys
import warnings

import tools

# What every module has without defining it.
MODULE_NAMES = {"__name__", "__file__", "__doc__", "__spec__", "__loader__", "__package__",
                "__builtins__", "__annotations__", "__path__"}


def tables(table):
    yield table
    for child in table.get_children():
        yield from tables(child)


def undefined_names(source: str, path: pathlib.Path) -> list:
    """The global names that `source` reads and never defines, with the
    scope each is read in."""
    top = symtable.symtable(source, str(path), "exec")
    everywhere = list(tables(top))
    defined = set(dir(builtins)) | MODULE_NAMES
    for table in everywhere:
        for symbol in table.get_symbols():
            at_top = table is top or symbol.is_declared_global()
            if at_top and (symbol.is_assigned() or symbol.is_imported() or symbol.is_namespace()):
                defined.add(symbol.get_name())
    if any(isinstance(node, ast.ImportFrom) and any(alias.name == "*" for alias in node.names)
           for node in ast.walk(ast.parse(source))):
        return []  # from MODULE import *: anything may be defined
    return sorted({(symbol.get_name(), table.get_name()) for table in everywhere
                   for symbol in table.get_symbols()
                   if symbol.is_referenced() and symbol.get_name() not in defined
                   and (table is top or symbol.is_global())})


def problems(path: pathlib.Path) -> list:
    source = path.read_text()
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        try:
            compile(source, str(path), "exec", dont_inherit=True)
        except (SyntaxError, SyntaxWarning, DeprecationWarning) as error:
            return [f"{path}:{getattr(error, 'lineno', '?')}: {error}"]
    return [f"{path}: {name} is used {'at the top' if scope == 'top' else 'in ' + scope} and "
            "defined nowhere" for name, scope in undefined_names(source, path)]


def main():
    if len(sys.argv) != 2:
        tools.exit_with_usage(__doc__)
    root = pathlib.Path(sys.argv[1])
    scripts = sorted(path for path in root.rglob("*.py")
                     if path.relative_to(root).parts[0] != "build"
                     and not any(part.startswith(".") for part in path.relative_to(root).parts))
    found = [problem for path in scripts for problem in problems(path)]
    print("\n".join(found) or f"{len(scripts)} scripts: no problem")
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
