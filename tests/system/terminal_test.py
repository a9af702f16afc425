#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What a program does at a real terminal, a pseudo-terminal of the test's
own: the closing pause, the keys that end it and the signals that interrupt
it, under a job-control shell too, and input handed over by Ctrl-D.

usage: terminal_test.py phoneword|waterbill PROGRAM FIXTURES_DIR

A Linux build only: on Windows the pause is the command processor's.
"""
import fcntl
import os
import pathlib
import re
import resource
import shutil
import signal
import subprocess
import sys
import termios
import time
import unittest

from processes import end, read_until
PAUSE_TEXT = b"Press any key to continue . . . "
SHELL_PROMPT = b"ready> "

# Per program: the fixture whose input and output are a whole dialogue that
# ends well, and the exit status when the input ends after its first answer.
DIALOGUES = {
    "phoneword": {"fixture": "painter-any-case", "status_at_early_end": 0},
    "waterbill": {"fixture": "bill-home-1000", "status_at_early_end": 1},
}

NAME, PROGRAM, FIXTURES = sys.argv[1], sys.argv[2], pathlib.Path(sys.argv[3])
DIALOGUE = DIALOGUES[NAME]
FIXTURE = FIXTURES / DIALOGUE["fixture"]
ANSWERS = FIXTURE.with_suffix(".in").read_bytes()


def bytes_left(slave):
    """How many typed bytes wait unread on the terminal."""
    return int.from_bytes(fcntl.ioctl(slave, termios.FIONREAD, b"\0\0\0\0"), sys.byteorder)


def in_key_press_mode(settings):
    return not settings[3] & (termios.ICANON | termios.ECHO)


def open_terminal(test):
    master, slave = os.openpty()
    test.addCleanup(os.close, master)
    test.addCleanup(os.close, slave)
    return master, slave


def start_on(test, slave, command, prepare=None, **options):
    """Starts command as the leader of a session whose terminal is `slave`."""
    def take_terminal():
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)
        if prepare:
            prepare()

    process = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave,
                               start_new_session=True, preexec_fn=take_terminal, **options)
    test.addCleanup(end, process)
    return process


class TerminalPause(unittest.TestCase):
    """The closing pause, with the program alone on its terminal."""

    def start_at_pause(self, typed=ANSWERS + b"zz", prepare=None):
        master, slave = open_terminal(self)
        before = termios.tcgetattr(slave)
        process = start_on(self, slave, [PROGRAM], prepare)
        # By default "zz" is typed ahead of the pause, without Enter: it must
        # not count as the key that ends it.
        os.write(master, typed)
        shown = read_until(master, PAUSE_TEXT)
        time.sleep(0.3)
        self.assertIsNone(process.poll(), "the pause did not wait for a key")
        return master, slave, before, process, shown

    def assert_ended_by_key(self, master, slave, before, process, key):
        os.write(master, key)
        self.assertEqual(process.wait(timeout=5), 0)
        shown = read_until(master, b"\r\n", seconds=2)
        self.assertEqual(shown, b"\r\n", "the key was echoed, or more was printed")
        self.assertEqual(termios.tcgetattr(slave), before)
        self.assertEqual(bytes_left(slave), 0, "bytes of the key were left for the shell")

    def test_any_key_ends_the_pause_and_the_terminal_is_as_before(self):
        keys = {"letter": b"x", "arrow key": b"\x1b[A", "Ctrl-C": b"\x03", "Ctrl-Z": b"\x1a",
                "Ctrl-S": b"\x13", "Ctrl-\\": b"\x1c"}
        for name, key in keys.items():
            with self.subTest(key=name):
                master, slave, before, process, _ = self.start_at_pause()
                self.assert_ended_by_key(master, slave, before, process, key)

    def test_a_signal_the_caller_ignores_stays_ignored(self):
        ignored = (signal.SIGHUP, signal.SIGUSR1, signal.SIGTSTP)

        def ignore():
            for number in ignored:
                signal.signal(number, signal.SIG_IGN)

        master, slave, before, process, _ = self.start_at_pause(prepare=ignore)
        for number in ignored:
            process.send_signal(number)
        time.sleep(0.3)
        self.assertIsNone(process.poll(), "an ignored signal ended the pause")
        self.assertTrue(in_key_press_mode(termios.tcgetattr(slave)))
        self.assert_ended_by_key(master, slave, before, process, b"x")

    def test_ctrl_d_on_an_unfinished_line_and_once_more_ends_the_input(self):
        # The first Ctrl-D hands over the unfinished line, the second is the
        # end; no third is asked for.
        first_answer = ANSWERS.split(b"\n")[0]
        master, _, _, process, _ = self.start_at_pause(first_answer + b"\x04\x04")
        os.write(master, b"x")
        self.assertEqual(process.wait(timeout=5), DIALOGUE["status_at_early_end"])

    def test_input_handed_over_a_byte_at_a_time_is_read_whole(self):
        # Ctrl-D after each character hands it over alone: every read finds a
        # single byte, and each must count.
        master, slave = open_terminal(self)
        quiet = termios.tcgetattr(slave)
        quiet[3] &= ~termios.ECHO
        termios.tcsetattr(slave, termios.TCSANOW, quiet)
        process = start_on(self, slave, [PROGRAM])
        for byte in ANSWERS:
            os.write(master, bytes([byte]) if byte == ord("\n") else bytes([byte]) + b"\x04")
            time.sleep(0.002)
        shown = read_until(master, PAUSE_TEXT)
        time.sleep(0.3)
        os.write(master, b"x")
        self.assertEqual(process.wait(timeout=5), 0)
        shown += read_until(master, b"\r\n", seconds=2)
        expected = FIXTURE.with_suffix(".out").read_bytes() + PAUSE_TEXT + b"\n"
        self.assertEqual(shown.replace(b"\r\n", b"\n"), expected)


def child_of(parent, seconds=5.0):
    """The process id of a child of `parent`, once it has one."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for entry in os.listdir("/proc"):
            try:
                stat = pathlib.Path(f"/proc/{entry}/stat").read_text()
            except (OSError, ValueError):
                continue
            if entry.isdigit() and int(stat.rsplit(")", 1)[1].split()[1]) == parent:
                return int(entry)
        time.sleep(0.05)
    raise AssertionError(f"process {parent} started no child")


@unittest.skipUnless(shutil.which("dash"), "dash is not installed")
class UnderAJobControlShell(unittest.TestCase):
    """The pause under an interactive dash, a shell that repairs nothing: the
    terminal is as the pause found it whatever ends or stops the program."""

    def start_at_pause(self):
        master, slave = open_terminal(self)

        def no_core_files():
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

        environment = {"PATH": os.environ["PATH"], "PS1": SHELL_PROMPT.decode(), "TERM": "dumb"}
        shell = start_on(self, slave, ["dash", "-i"], no_core_files, env=environment)
        read_until(master, SHELL_PROMPT)
        before = termios.tcgetattr(slave)
        os.write(master, PROGRAM.encode() + b"\n")
        program = child_of(shell.pid)
        os.write(master, ANSWERS)
        read_until(master, PAUSE_TEXT)
        time.sleep(0.3)
        self.assertTrue(in_key_press_mode(termios.tcgetattr(slave)))
        return master, slave, before, program

    def status_said_by_shell(self, master):
        os.write(master, b"echo status $?\n")
        shown = read_until(master, SHELL_PROMPT, seconds=5)
        return int(re.search(rb"\nstatus (\d+)", shown).group(1))

    def test_an_ending_signal_puts_the_terminal_back_and_ends_the_program(self):
        signals = {"TERM": signal.SIGTERM, "USR1": signal.SIGUSR1,
                   "XCPU, which dumps core": signal.SIGXCPU, "real-time": signal.SIGRTMIN}
        for name, number in signals.items():
            with self.subTest(signal=name):
                master, slave, before, program = self.start_at_pause()
                os.kill(program, number)
                read_until(master, SHELL_PROMPT)
                self.assertEqual(termios.tcgetattr(slave), before)
                self.assertEqual(self.status_said_by_shell(master), 128 + number)

    def test_a_stop_puts_the_terminal_back_and_fg_resumes_the_pause(self):
        for name, number in {"TSTP": signal.SIGTSTP, "TTOU": signal.SIGTTOU}.items():
            with self.subTest(signal=name):
                master, slave, before, program = self.start_at_pause()
                os.kill(program, number)
                read_until(master, SHELL_PROMPT)
                self.assertEqual(termios.tcgetattr(slave), before, "stopped")

                os.write(master, b"fg\n")
                deadline = time.monotonic() + 5
                while not in_key_press_mode(termios.tcgetattr(slave)):
                    self.assertLess(time.monotonic(), deadline, "fg did not resume the pause")
                    time.sleep(0.02)
                time.sleep(0.2)
                # One key, without Enter and without echo, ends it.
                os.write(master, b"@")
                shown = read_until(master, SHELL_PROMPT)
                self.assertNotIn(b"@", shown)
                self.assertEqual(termios.tcgetattr(slave), before, "ended")
                self.assertEqual(self.status_said_by_shell(master), 0)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
