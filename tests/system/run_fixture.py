#!/usr/bin/env python3
"""Runs a program with a fixture's input piped in and checks what it prints.

usage: run_fixture.py PROGRAM NAME.in

NAME.out holds the exact standard output expected. NAME.status, where it
exists, holds the exit status expected; otherwise it is 0. Standard error
must stay empty.
"""
import pathlib
import subprocess
import sys


def first_difference(actual: bytes, expected: bytes) -> str:
    at = next((i for i, (a, b) in enumerate(zip(actual, expected)) if a != b),
              min(len(actual), len(expected)))
    start = max(0, at - 40)
    return (f"output differs at byte {at} (got {len(actual)} bytes, expected {len(expected)})\n"
            f"  got:      {actual[start:at + 40]!r}\n"
            f"  expected: {expected[start:at + 40]!r}")


def main() -> int:
    program, input_path = sys.argv[1], pathlib.Path(sys.argv[2])
    expected = input_path.with_suffix(".out").read_bytes()
    status_path = input_path.with_suffix(".status")
    expected_status = int(status_path.read_text()) if status_path.exists() else 0

    with input_path.open("rb") as stdin:
        run = subprocess.run([program], stdin=stdin, capture_output=True, timeout=20)

    problems = []
    if run.stdout != expected:
        problems.append(first_difference(run.stdout, expected))
    if run.returncode != expected_status:
        problems.append(f"exit status {run.returncode}, expected {expected_status}")
    if run.stderr:
        problems.append(f"standard error not empty: {run.stderr[:400]!r}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
