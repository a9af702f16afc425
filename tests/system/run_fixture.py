#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs a program with a fixture's input piped in and checks what it prints.

usage: run_fixture.py NAME.in COMMAND...

COMMAND runs the program: its path, or for the Windows build the emulator
and then the .exe. NAME.out holds the exact standard output expected.
NAME.status, where it exists, holds the exit status expected; otherwise it
is 0. Standard error must stay empty.

A Windows build prints \r\n line ends, and its closing pause is the command
processor's own, which prints its text even when standard input is not a
terminal. Both are allowed for.
"""
import pathlib
import re
import subprocess
import sys

WINDOWS_PAUSE = re.compile(rb"Press any key to continue[ .]*(\r?\n)?")


def is_windows(command: list) -> bool:
    return command[-1].lower().endswith(".exe")


def as_printed_on_linux(output: bytes, command: list) -> bytes:
    """A Windows build's output with \n line ends and without the pause's text."""
    if not is_windows(command):
        return output
    output = output.replace(b"\r\n", b"\n")
    match = WINDOWS_PAUSE.search(output)
    return output[:match.start()] if match and match.end() == len(output) else output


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
    problems = check_fixture(sys.argv[2:], pathlib.Path(sys.argv[1]))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
