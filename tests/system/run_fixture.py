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
import os
import pathlib
import subprocess
import sys

import tools
from bills import read_bills
from dialogues import first_difference, printed
from processes import DEADLINE_SECONDS, end, feed, read_all, read_stream


def read_fixture(input_path: pathlib.Path) -> tuple:
    """The input, output and status of the fixture NAME.in."""
    status_path = input_path.with_suffix(".status")
    return (input_path.read_bytes(), input_path.with_suffix(".out").read_bytes(),
            int(status_path.read_text()) if status_path.exists() else 0)


def check_run(command: list, data: bytes, expected: bytes, expected_status: int) -> list:
    """Runs the program on `data`; returns what is wrong, if anything. A
    program that prints on and on is stopped soon after it has printed more
    than is expected, not left to fill the memory until the deadline."""
    expected = printed(expected, command)
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    try:
        feed(os.dup(process.stdin.fileno()), data)
        process.stdin.close()
        most = len(expected) + 4096
        output, _ = read_all(os.dup(process.stdout.fileno()), most=most)
        if len(output) > most:
            return [first_difference(output, expected), f"printed on past {most} bytes"]
        errors = read_stream(process.stderr)
        status = process.wait(timeout=DEADLINE_SECONDS)
    finally:
        end(process)
        process.stdout.close()
        process.stderr.close()
    problems = []
    difference = first_difference(output, expected)
    if difference:
        problems.append(difference)
    if status != expected_status:
        problems.append(f"exit status {status}, expected {expected_status}")
    if errors:
        problems.append(f"standard error not empty: {errors[:400]!r}")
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
