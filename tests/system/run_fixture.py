#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs a program with a fixture's input piped in and checks what it prints.

usage: run_fixture.py NAME.in COMMAND...

COMMAND runs the program: its path, or for the Windows build the emulator
and then the .exe. NAME.out holds the exact standard output expected, with
\\n line ends (a Windows build's \\r\\n are turned into \\n first).
NAME.status, where it exists, holds the exit status expected; otherwise it
is 0. Standard error must stay empty.
"""
import pathlib
import subprocess
import sys

import tools
from dialogues import as_printed_on_linux


def first_difference(actual: bytes, expected: bytes) -> str:
    at = next((i for i, (a, b) in enumerate(zip(actual, expected)) if a != b),
              min(len(actual), len(expected)))
    start = max(0, at - 40)
    return (f"output differs at byte {at} (got {len(actual)} bytes, expected {len(expected)})\n"
            f"  got:      {actual[start:at + 40]!r}\n"
            f"  expected: {expected[start:at + 40]!r}")


def check_fixture(command: list, input_path: pathlib.Path) -> list:
    """Runs the program on the fixture; returns what is wrong, if anything."""
    expected = input_path.with_suffix(".out").read_bytes()
    status_path = input_path.with_suffix(".status")
    expected_status = int(status_path.read_text()) if status_path.exists() else 0

    with input_path.open("rb") as stdin:
        run = subprocess.run(command, stdin=stdin, capture_output=True, timeout=60)
    output = as_printed_on_linux(run.stdout, command)

    problems = []
    if output != expected:
        problems.append(first_difference(output, expected))
    if run.returncode != expected_status:
        problems.append(f"exit status {run.returncode}, expected {expected_status}")
    if run.stderr:
        problems.append(f"standard error not empty: {run.stderr[:400]!r}")
    return problems


def main() -> int:
    if len(sys.argv) < 3:
        tools.exit_with_usage(__doc__)
    problems = check_fixture(sys.argv[2:], pathlib.Path(sys.argv[1]))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
