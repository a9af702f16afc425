#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Holds the emulator of a cross build's tests to the CPU it names: a probe
that needs an instruction set the architecture's baseline lacks (SSE2, for
i386) must run on qemu's default CPU, and die by SIGILL under the command
that the tests run each program with.

usage: cpu_test.py PROBE EMULATOR... [-- UNITTEST_ARGUMENTS]

EMULATOR... is that command, qemu-user and its arguments, -cpu MODEL among
them; without -cpu MODEL, it is qemu's default CPU.
"""
import signal
import subprocess
import sys
import unittest

import tools
from processes import DEADLINE_SECONDS

# Set by main() from the command line.
PROBE = None
EMULATOR = []


def without_cpu(command):
    """`command` with its -cpu MODEL left out."""
    if "-cpu" not in command:
        return command
    at = command.index("-cpu")
    return command[:at] + command[at + 2:]


class BaselineCpu(unittest.TestCase):
    def run_probe(self, emulator):
        return subprocess.run([*emulator, PROBE], capture_output=True, text=True,
                              timeout=DEADLINE_SECONDS)

    def test_the_probe_runs_on_qemus_default_cpu(self):
        run = self.run_probe(without_cpu(EMULATOR))
        self.assertEqual((run.returncode, run.stdout), (0, "2\n"), run.stderr)

    def test_the_probe_dies_by_sigill_on_the_cpu_of_the_tests(self):
        run = self.run_probe(EMULATOR)
        self.assertEqual(run.returncode, -signal.SIGILL,
                         f"{' '.join(EMULATOR)} ran a program that needs SSE2: {run.stdout!r}")


def main():
    global PROBE, EMULATOR
    arguments, cases = tools.split_command_line(sys.argv)
    if len(arguments) < 2:
        tools.exit_with_usage(__doc__)
    PROBE, EMULATOR = arguments[0], arguments[1:]
    unittest.main(argv=[sys.argv[0], "-v", *cases])


if __name__ == "__main__":
    main()
