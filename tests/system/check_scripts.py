#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Lints the project's scripts with Debian's own linters, and fails on
anything they report: each Python script with pyflakes (a name that
nothing defines, an import that nothing uses, `is` with a literal), its
compiler's warnings made errors (an escape that means nothing); each shell
script, one whose first line starts it with sh, dash or bash, with
shellcheck.

usage: check_scripts.py SOURCE_DIR python|shell

Every script below SOURCE_DIR is linted, but those of the builds (build/),
of git's folder, and of caches (.cache, __pycache__), as the source package
leaves them out.
"""
import os
import pathlib
import re
import subprocess
import sys

import tools

LEFT_OUT = {".git", ".cache", "__pycache__"}
SHELL = re.compile(rb"#!\s*(/usr)?/bin/(env\s+)?(sh|dash|bash)\b")

def scripts_below(root, is_script):
    """The files below `root` for which is_script(path) holds, but the
    builds' and those that LEFT_OUT names."""
    found = []
    for folder, folders, files in os.walk(root):
        here = pathlib.Path(folder)
        folders[:] = sorted(name for name in folders if name not in LEFT_OUT
                            and not (here == root and name == "build"))
        found += [here / name for name in sorted(files) if is_script(here / name)]
    return found


def is_shell_script(path):
    with open(path, "rb") as script:
        return SHELL.match(script.readline()) is not None


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in ("python", "shell"):
        tools.exit_with_usage(__doc__)
    root = pathlib.Path(sys.argv[1])
    if sys.argv[2] == "shell":
        tools.need("shellcheck")
        return subprocess.run(["shellcheck", *scripts_below(root, is_shell_script)]).returncode
    tools.need("pyflakes3")
    run = subprocess.run(["pyflakes3", *scripts_below(root, lambda path: path.suffix == ".py")],
                         cwd=root, capture_output=True, text=True,
                         env={**os.environ, "PYTHONWARNINGS": "error"})
    said = run.stdout.splitlines() + run.stderr.splitlines()
    print("\n".join(line.replace(f"{root}/", "", 1) for line in said))
    return 1 if said else 0


if __name__ == "__main__":
    sys.exit(main())
