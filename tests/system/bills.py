#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The bills of a table, tests/fixtures/waterbill/bills.table: each row
the answers piped in and what the bill says of the service, the gallons
and the cost, made here into the whole dialogue that waterbill prints for
those answers. The table is read when a test runs, so an edited row counts
at once.

usage: bills.py TABLE [DIRECTORY]

Prints the rows' names, one a line, for CMake to make a test of each. Given
a DIRECTORY, also writes each row's answers into DIRECTORY/bill-NAME.in, for
the fuzzers to start from, and removes every other file there, such as the
inputs of rows that have gone.
"""
import pathlib
import sys
from typing import NamedTuple

import tools
from dialogues import ACCOUNT_PROMPT, GALLONS_PROMPT, TYPE_CODE_PROMPT, waterbill_bill


class Bill(NamedTuple):
    answers: bytes
    output: bytes


def read_bills(table: pathlib.Path) -> dict:
    """The Bill of each row of `table`, by the row's name. A row is
    `name | answers | service | gallons | cost`, where \\n in the answers
    ends a line; lines that start with # are comments. Every answer is
    accepted at once, so the dialogue is the three prompts and the bill."""
    bills = {}
    for line in table.read_text().splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        name, answers, service, gallons, cost = (column.strip() for column in line.split("|"))
        bills[name] = Bill(answers.replace("\\n", "\n").encode(),
                           ACCOUNT_PROMPT + TYPE_CODE_PROMPT + GALLONS_PROMPT +
                           waterbill_bill(service.encode(), gallons.encode(), cost.encode()))
    return bills


def main() -> int:
    if len(sys.argv) not in (2, 3):
        tools.exit_with_usage(__doc__)
    bills = read_bills(pathlib.Path(sys.argv[1]))
    if len(sys.argv) == 3:
        write_answers(bills, pathlib.Path(sys.argv[2]))
    print("\n".join(bills))
    return 0


def write_answers(bills: dict, directory: pathlib.Path):
    """Writes the answers of each of `bills` into `directory`, and removes
    every other file there."""
    directory.mkdir(parents=True, exist_ok=True)
    inputs = {f"bill-{name}.in": bill.answers for name, bill in bills.items()}
    for path in directory.iterdir():
        if path.name not in inputs:
            path.unlink()
    for file_name, answers in inputs.items():
        path = directory / file_name
        if not path.exists() or path.read_bytes() != answers:
            path.write_bytes(answers)


if __name__ == "__main__":
    sys.exit(main())
