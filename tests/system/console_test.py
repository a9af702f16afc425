#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What a program does when its standard streams are pipes, files and odd
descriptors instead of a terminal.

usage: console_test.py phoneword|waterbill VERSION COMMAND... [-- CASE...]

COMMAND runs the program (see run_fixture.py). After --, what unittest
takes: the cases to run (CLASS or CLASS.test_NAME) and its options, such as
-k PATTERN; without them every case runs. A Windows build prints \\r\\n line
ends, which are compared as its user receives them, and the tests that need
POSIX descriptors do not apply to it. SANITIZED=1 in the environment says
that the program is built with the sanitizers, whose shadow memory no
address-space limit leaves room for; EMULATED=1, that it runs under
qemu-user, whose own address space no limit fits either.
ALLOCATION_COUNTER names the library that counts the program's allocations
(tests/support/count_allocations.cpp), and TRANSFER_LOGGER the one that
logs its reads and writes (tests/support/log_transfers.cpp), where they are
built.

The cases live in a module for each concern, and run here together:
  console_command_line.py  CommandLine: --help, --version, "--", usage
                           errors, only the first argument counting, an
                           answer that cannot be written
  console_streams.py       AnswerAfterPrompt, InputThatTrickles,
                           NonBlockingStreams, InputAndOutputInBulk,
                           CostOfEachInput, OutputPipe, FailedStreams:
                           pipes and files, how much is read and written
                           at a time, the reads and writes each kind of
                           input costs, output and input that fail
  console_memory.py        FullOutputBuffer, LongWords, Allocations,
                           AddressSpaceLimits: memory and long input
"""
import sys

import tools
from dialogues import STANDARD
from program import Program, run_cases

import console_command_line
import console_memory
import console_streams


def main():
    arguments, cases = tools.split_command_line(sys.argv)
    if len(arguments) < 3 or arguments[0] not in STANDARD:
        tools.exit_with_usage(__doc__)
    name, version, command = arguments[0], arguments[1], arguments[2:]
    run_cases(Program.from_environment(name, command, version),
              (console_command_line, console_streams, console_memory), cases)


if __name__ == "__main__":
    main()
