#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Fails when a C++ source of the project does not follow its .clang-format."""
import pathlib
import subprocess
import sys

import tools

tools.need("clang-format")
root = pathlib.Path(sys.argv[1])
folders = ["platform", "phoneword", "waterbill", "tests", "fuzz", "bench"]
sources = sorted(str(path) for folder in folders for pattern in ("*.cpp", "*.hpp")
                 for path in (root / folder).rglob(pattern))
run = subprocess.run(["clang-format", "--dry-run", "--Werror", *sources])
sys.exit(run.returncode)
