# SPDX-License-Identifier: MIT
"""The program under test, and the test case that runs it.

A test script's main() reads its command line into one Program and hands
it to run_cases(), which makes it ProgramTest.program and runs the cases:
every case reaches the program as self.program, and nothing reads the
command line when a module is imported. What applies to one program or
build only says so with skip_where(), which is asked as each case runs.
"""
import functools
import os
import subprocess
import sys
import unittest
from dataclasses import dataclass

import dialogues
from dialogues import STANDARD
from processes import DEADLINE_SECONDS


@dataclass(frozen=True)
class Program:
    """One built program, phoneword or waterbill, and how it is run.

    `command` runs it: its path, or for a cross build the emulator and then
    the program (Wine and a .exe for the Windows build). `version` is the
    release it must say it is. `sanitized` says that it is built with the
    sanitizers, whose shadow memory no address-space limit leaves room for;
    `emulated`, that it runs under qemu-user, whose own address space no
    limit fits either; `allocation_counter` names the library that counts
    its allocations (tests/support/count_allocations.cpp), and
    `transfer_logger` the one that logs its reads and writes
    (tests/support/log_transfers.cpp), where they are built. The
    environment says the last four (tests/CMakeLists.txt)."""
    name: str
    command: tuple
    version: str = ""
    sanitized: bool = False
    emulated: bool = False
    allocation_counter: str = ""
    transfer_logger: str = ""

    @classmethod
    def from_environment(cls, name, command, version=""):
        return cls(name, tuple(command), version,
                   sanitized=os.environ.get("SANITIZED") == "1",
                   emulated=os.environ.get("EMULATED") == "1",
                   allocation_counter=os.environ.get("ALLOCATION_COUNTER", ""),
                   transfer_logger=os.environ.get("TRANSFER_LOGGER", ""))

    def preloading(self, library, **variables):
        """The environment, with `variables`, in which the program runs with
        `library` preloaded: under qemu-user into the program, not qemu."""
        if self.emulated:
            return dict(os.environ, QEMU_SET_ENV=f"LD_PRELOAD={library}", **variables)
        return dict(os.environ, LD_PRELOAD=library, **variables)

    @property
    def windows(self):
        """Whether this is the Windows build, which prints \\r\\n line ends
        and whose pause is the command processor's."""
        return dialogues.is_windows(list(self.command))

    @property
    def dialogue(self):
        """Its standard dialogue (dialogues.STANDARD)."""
        return STANDARD[self.name]

    def printed(self, text):
        """`text`, written with \\n line ends, as this program prints it and
        its user receives it (dialogues.printed)."""
        return dialogues.printed(text, list(self.command))

    def run(self, data, *arguments, **options):
        """Runs the program with `arguments` and `data` as its whole input,
        given at once; returns the completed run, its output captured unless
        `options` say otherwise."""
        if "stdout" not in options and "stderr" not in options:
            options["capture_output"] = True
        return subprocess.run([*self.command, *arguments], input=data, timeout=DEADLINE_SECONDS,
                              **options)


def skip_where(condition, reason):
    """Skips the test case class, or the test, that it decorates wherever
    `condition(program)` holds, with `reason`: the program is known only
    when the cases run."""
    def decorate(item):
        if isinstance(item, type):
            # Decorators apply from the bottom up; the conditions are asked
            # from the top down, as they read.
            item.skip_conditions = ((condition, reason), *item.skip_conditions)
            return item

        @functools.wraps(item)
        def test(self, *arguments, **options):
            if condition(self.program):
                self.skipTest(reason)
            return item(self, *arguments, **options)
        return test
    return decorate


class ProgramTest(unittest.TestCase):
    """A test case of the program under test, self.program."""
    program: Program = None
    skip_conditions = ()

    def setUp(self):
        for condition, reason in self.skip_conditions:
            if condition(self.program):
                self.skipTest(reason)

    def assertOutput(self, actual, expected):
        """Fails, saying where they part, unless `actual` is `expected` as
        the program prints it."""
        difference = dialogues.first_difference(actual, self.program.printed(expected))
        if difference:
            self.fail(difference)


def run_cases(program, modules, cases):
    """Runs every ProgramTest of `modules` with `program` under test, each
    named by its class alone, as the script that runs it were its module;
    `cases` are what unittest takes: the cases to run (CLASS or
    CLASS.test_NAME) and its options, such as -k PATTERN. Exits with
    unittest's status."""
    ProgramTest.program = program
    script = sys.modules["__main__"]
    for module in modules:
        for name, value in vars(module).items():
            if isinstance(value, type) and issubclass(value, ProgramTest) and value is not ProgramTest:
                setattr(script, name, value)
    unittest.main(module=script, argv=[sys.argv[0], "-v", *cases])
