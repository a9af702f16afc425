#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Holds the cost of phoneword's one shortcut, counted in instructions
(callgrind), not in time: the letters of a word that has run past a whole
window of its scan go a block at a time, without the window's
classification. Without it the program prints the same bytes, only
slower, so no dialogue test can see it.

usage: scan_cost.py PHONEWORD [-- UNITTEST_ARGUMENTS]

A long word must cost well under what the same bytes cost as words of 40
letters, which never reach that shortcut: a ratio of two counts of the same
build, so that it holds whatever the compiler and its flags. Skipped for a
sanitized or an emulated build, whose counts are the sanitizers' or the
emulator's, and where valgrind is missing (failed under REQUIRE_TEST_TOOLS).
An x86 build that X86_LOADER names a loader for (its ld-linux.so.2 and the
arguments it needs) is counted, not skipped: callgrind runs the loader with
the program, as it would on an x86 machine; on an amd64 machine one without
it fails, since the build should have named one.
"""
import os
import re
import subprocess
import sys
import unittest

import tools
from dialogues import KEYED_LETTERS
from processes import DEADLINE_SECONDS

# Set by main() from the command line and X86_LOADER: the command that
# runs phoneword.
PHONEWORD = None

SIZE = 1 << 20
# With the shortcut a long word's letter costs about a third of a byte of
# 40-letter words (with g++ 12 at -O3, 0.31 on amd64 and 0.35 for i686);
# through the windows alone, 0.70 and 0.84.
MOST_RATIO = 0.55


def instructions(data: bytes) -> int:
    """Instructions of a whole run of PHONEWORD on `data` under callgrind."""
    run = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                          *PHONEWORD], input=data, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, timeout=10 * DEADLINE_SECONDS)
    found = re.search(rb"Collected : (\d+)", run.stderr)
    if run.returncode != 0 or not found:
        raise AssertionError(f"{PHONEWORD} failed under callgrind:\n{run.stderr[-2000:]!r}")
    return int(found.group(1))


class ScanCost(unittest.TestCase):
    def test_a_long_words_letters_cost_less_than_short_words_bytes(self):
        tools.need_in_test(self, "valgrind")
        letters = (KEYED_LETTERS * (SIZE // len(KEYED_LETTERS) + 1))[:SIZE]
        long_word = letters + b"\n#\n"
        words = b"".join(letters[i:i + 40] + b"\n" for i in range(0, SIZE, 41)) + b"#\n"
        start_up = instructions(b"#\n")
        per_letter = (instructions(long_word) - start_up) / len(long_word)
        per_byte = (instructions(words) - start_up) / len(words)
        self.assertLessEqual(per_letter / per_byte, MOST_RATIO,
                             f"a long word's letter {per_letter:.2f} instructions, a byte of "
                             f"40-letter words {per_byte:.2f}")


def is_x86_on_amd64(program: str) -> bool:
    """Whether `program` is a 32-bit x86 ELF file and this machine amd64,
    where callgrind can count it."""
    with open(program, "rb") as elf:
        header = elf.read(20)
    # e_ident's class (1: 32 bits) and e_machine (3: x86), little-endian.
    return (header[:4] == b"\x7fELF" and header[4] == 1 and header[18:20] == b"\x03\x00"
            and os.uname().machine == "x86_64")


def main():
    global PHONEWORD
    arguments, cases = tools.split_command_line(sys.argv)
    if len(arguments) != 1:
        tools.exit_with_usage(__doc__)
    loader = os.environ.get("X86_LOADER", "").split()
    if os.environ.get("SANITIZED") == "1":
        print("skipped: the counts would be the sanitizers'")
        sys.exit(tools.SKIPPED)
    if os.environ.get("EMULATED") == "1" and not loader:
        if is_x86_on_amd64(arguments[0]):
            sys.exit("an x86 build on an amd64 machine is counted, but X86_LOADER names no loader")
        print("skipped: the counts would be the emulator's")
        sys.exit(tools.SKIPPED)
    PHONEWORD = [*loader, arguments[0]]
    unittest.main(argv=[sys.argv[0], "-v", *cases])


if __name__ == "__main__":
    main()
