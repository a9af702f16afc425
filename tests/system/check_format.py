#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Fails when a C++ source of the project does not follow its .clang-format.

usage: check_format.py SOURCE_DIR

Every .cpp and .hpp below SOURCE_DIR is checked, but those of the builds
(build/) and of hidden folders such as .git.
"""
import pathlib
import subprocess
import sys

import tools


def sources_below(root):
    """The C++ sources below `root`, but the builds' and the hidden folders'."""
    def is_source(path):
        parts = path.relative_to(root).parts
        return parts[0] != "build" and not any(part.startswith(".") for part in parts)
    return sorted(str(path) for pattern in ("*.cpp", "*.hpp") for path in root.rglob(pattern)
                  if is_source(path))


def main():
    if len(sys.argv) != 2:
        tools.exit_with_usage(__doc__)
    tools.need("clang-format")
    run = subprocess.run(["clang-format", "--dry-run", "--Werror",
                          *sources_below(pathlib.Path(sys.argv[1]))])
    return run.returncode


if __name__ == "__main__":
    sys.exit(main())
