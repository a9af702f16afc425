#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs a program with a fixture's input piped in and checks what it prints.

usage: run_fixture.py NAME.in COMMAND...
   or: run_fixture.py TABLE.table ROW COMMAND...

COMMAND runs the program: its path, or for the Windows build the emulator
and then the .exe. NAME.out holds the exact standard output expected, with
\\n line ends, which a Windows build must print as \\r\\n: its output is
compared as its user receives it. NAME.status, where it exists, holds the
exit status expected; otherwise it is 0. A row of a table of bills
(bills.py) is read when the test runs and gives the input and the output;
its status is 0. Standard error must stay empty.
"""
import pathlib
import subprocess
import sys

import tools
from bills import read_bills
from dialogues import first_difference, printed
from processes import DEADLINE_SECONDS


def read_fixture(input_path: pathlib.Path) -> tuple:
    """The input, output and status of the fixture NAME.in."""
    status_path = input_path.with_suffix(".status")
    return (input_path.read_bytes(), input_path.with_suffix(".out").read_bytes(),
            int(status_path.read_text()) if status_path.exists() else 0)


def check_run(command: list, data: bytes, expected: bytes, expected_status: int) -> list:
    """Runs the program on `data`; returns what is wrong, if anything."""
    run = subprocess.run(command, input=data, capture_output=True,
                         timeout=DEADLINE_SECONDS)
    problems = []
    difference = first_difference(run.stdout, printed(expected, command))
    if difference:
        problems.append(difference)
    if run.returncode != expected_status:
        problems.append(f"exit status {run.returncode}, expected {expected_status}")
    if run.stderr:
        problems.append(f"standard error not empty: {run.stderr[:400]!r}")
    return problems


def main() -> int:
    arguments = sys.argv[1:]
    if len(arguments) < 2 or (arguments[0].endswith(".table") and len(arguments) < 3):
        tools.exit_with_usage(__doc__)
    if arguments[0].endswith(".table"):
        bill = read_bills(pathlib.Path(arguments[0])).get(arguments[1])
        if bill is None:
            print(f"no row {arguments[1]!r} in {arguments[0]}")
            return 1
        problems = check_run(arguments[2:], bill.answers, bill.output, 0)
    else:
        problems = check_run(arguments[1:], *read_fixture(pathlib.Path(arguments[0])))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
