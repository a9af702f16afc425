#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What a program does at a real terminal, a pseudo-terminal of the test's
own: the closing pause only where a person reads the dialogue, the keys
that end it and the signals that interrupt it, under a job-control shell
too, where it may not have its terminal or may lose it, and input handed
over by Ctrl-D.

usage: terminal_test.py phoneword|waterbill COMMAND... [-- CASE...]

COMMAND runs the program (see run_fixture.py). After --, what unittest
takes: the cases to run (TerminalPause, or
TerminalPause.test_any_key_ends_the_pause_and_the_terminal_is_as_before)
and its options, such as -k PATTERN; without them every case runs. Under
Wine a Windows build's pause is the command processor's own, in the
console that Wine makes of the terminal: only whether it waits, and for
what, is tested there.

The cases live in a module for each concern, and run here together:
  terminal_pause.py        WhereAPersonReads, ConsolePause, TerminalPause:
                           the program alone on its terminal
  terminal_job_control.py  UnderAJobControlShell: signals, stops, fg and bg
                           under an interactive dash
terminals.py holds what they share: the terminal, typing at it, reading
it, the shell, and the signals that end or stop a program.
"""
import sys

import tools
from dialogues import STANDARD
from program import Program, run_cases

import terminal_job_control
import terminal_pause


def main():
    arguments, cases = tools.split_command_line(sys.argv)
    if len(arguments) < 2 or arguments[0] not in STANDARD:
        tools.exit_with_usage(__doc__)
    run_cases(Program.from_environment(arguments[0], arguments[1:]),
              (terminal_pause, terminal_job_control), cases)


if __name__ == "__main__":
    main()
