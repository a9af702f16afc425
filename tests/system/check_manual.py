#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Fails when a manual page draws a single warning from groff or mandoc.

usage: check_manual.py PAGE
"""
import subprocess
import sys

import tools


def main():
    if len(sys.argv) != 2:
        tools.exit_with_usage(__doc__)
    tools.need("groff", "mandoc")
    page = sys.argv[1]
    checks = {
        "groff": ["groff", "-man", "-ww", "-z", page],
        "mandoc": ["mandoc", "-Tlint", page],
    }
    failed = False
    for name, command in checks.items():
        run = subprocess.run(command, capture_output=True, text=True)
        said = (run.stdout + run.stderr).strip()
        if run.returncode != 0 or said:
            print(f"{name}: {said or f'exit status {run.returncode}'}")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
