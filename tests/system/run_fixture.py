#!/usr/bin/env python3
"""Runs a program with a fixture's input piped in and checks what it prints.

usage: run_fixture.py [--wine] PROGRAM NAME.in

NAME.out holds the exact standard output expected. NAME.status, where it
exists, holds the exit status expected; otherwise it is 0. Standard error
must stay empty.

With --wine the program is a Windows build, run under Wine: its line ends
are \r\n, and its closing pause is the command processor's own, which
prints its text even when standard input is not a terminal. Both are
allowed for.
"""
import pathlib
import re
import subprocess
import sys

WINDOWS_PAUSE = re.compile(rb"Press any key to continue[ .]*(\r?\n)?")


def without_windows_pause(output: bytes) -> bytes:
    """The output with the Windows pause's text taken off its end."""
    match = WINDOWS_PAUSE.search(output)
    return output[:match.start()] if match and match.end() == len(output) else output


def take_wine_flag(arguments: list) -> tuple:
    """Splits a leading --wine off the arguments: (wine, the rest)."""
    wine = bool(arguments) and arguments[0] == "--wine"
    return wine, arguments[1:] if wine else arguments


def command(program: str, wine: bool) -> list:
    """The command line that runs program, under Wine for a Windows build."""
    return ["wine", program] if wine else [program]


def first_difference(actual: bytes, expected: bytes) -> str:
    at = next((i for i, (a, b) in enumerate(zip(actual, expected)) if a != b),
              min(len(actual), len(expected)))
    start = max(0, at - 40)
    return (f"output differs at byte {at} (got {len(actual)} bytes, expected {len(expected)})\n"
            f"  got:      {actual[start:at + 40]!r}\n"
            f"  expected: {expected[start:at + 40]!r}")


def check_fixture(program: str, input_path: pathlib.Path, wine: bool = False) -> list:
    """Runs program on the fixture; returns what is wrong, if anything."""
    expected = input_path.with_suffix(".out").read_bytes()
    status_path = input_path.with_suffix(".status")
    expected_status = int(status_path.read_text()) if status_path.exists() else 0

    with input_path.open("rb") as stdin:
        run = subprocess.run(command(program, wine), stdin=stdin, capture_output=True,
                             timeout=60)
    output = run.stdout
    if wine:
        output = without_windows_pause(output.replace(b"\r\n", b"\n"))

    problems = []
    if output != expected:
        problems.append(first_difference(output, expected))
    if run.returncode != expected_status:
        problems.append(f"exit status {run.returncode}, expected {expected_status}")
    if run.stderr:
        problems.append(f"standard error not empty: {run.stderr[:400]!r}")
    return problems


def main() -> int:
    wine, arguments = take_wine_flag(sys.argv[1:])
    problems = check_fixture(arguments[0], pathlib.Path(arguments[1]), wine)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
