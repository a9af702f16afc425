#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What a program does at a real terminal, a pseudo-terminal of the test's
own: the closing pause only where a person reads the dialogue, the keys
that end it and the signals that interrupt it, under a job-control shell
too, where it may not have its terminal, and input handed over by Ctrl-D.

usage: terminal_test.py phoneword|waterbill COMMAND...

COMMAND runs the program (see run_fixture.py). Under Wine a Windows build's
pause is the command processor's own, in the console that Wine makes of the
terminal: only whether it waits, and for what, is tested there.
"""
import fcntl
import os
import re
import resource
import select
import signal
import subprocess
import sys
import tempfile
import termios
import time
import unittest

import tools
from dialogues import STANDARD, as_printed_on_linux, is_windows
from processes import end, every_process, read_until, stat_of

if len(sys.argv) < 3 or sys.argv[1] not in STANDARD:
    tools.exit_with_usage(__doc__)
NAME, COMMAND = sys.argv[1], sys.argv[2:]
WINDOWS = is_windows(COMMAND)
DIALOGUE = STANDARD[NAME]
# Enter sends a carriage return, which the terminal turns into a line end.
TYPED_ANSWERS = DIALOGUE.answers.replace(b"\n", b"\r")
PAUSE_TEXT = b"Press any key to continue"
SHELL_PROMPT = b"ready> "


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


def start_on(test, slave, command, prepare=None, stdout=None, **options):
    """Starts command as the leader of a session whose terminal is `slave`,
    with its standard output there too unless `stdout` says otherwise."""
    def take_terminal():
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)
        if prepare:
            prepare()

    process = subprocess.Popen(command, stdin=slave, stdout=slave if stdout is None else stdout,
                               stderr=slave, start_new_session=True, preexec_fn=take_terminal,
                               **options)
    test.addCleanup(end, process)
    return process


def read_shown(master, seconds=0.5):
    """What the terminal shows within `seconds`, once output has stopped."""
    shown = b""
    while select.select([master], [], [], seconds)[0]:
        try:
            shown += os.read(master, 65536)
        except OSError:  # the program was the terminal's last user
            break
    return shown


def type_answers(master, slave):
    """Types the standard dialogue's answers, each with Enter. Wine's console
    takes the terminal into a mode of its own when it starts, and what is
    typed before that is lost to it: a Windows build's answers wait for it."""
    deadline = time.monotonic() + 30
    while WINDOWS and termios.tcgetattr(slave)[3] & termios.ICANON:
        if time.monotonic() > deadline:
            raise AssertionError("Wine's console did not take the terminal")
        time.sleep(0.05)
    os.write(master, TYPED_ANSWERS)


def ends_by_itself(process, seconds=20.0):
    """Waits for the program to end without a key, as it must where nobody
    has been asked for one, and fails the test if it still runs after
    `seconds`. Returns its exit status and, where its output is a pipe,
    what it printed."""
    try:
        output, _ = process.communicate(timeout=seconds)
    except subprocess.TimeoutExpired:
        raise AssertionError(f"still running after {seconds}s: it waits for a key") from None
    return process.returncode, output


class WhereAPersonReads(unittest.TestCase):
    """The pause waits only when both standard input and standard output
    are the terminal: otherwise nobody has been asked for a key."""

    def test_output_elsewhere_ends_the_program_without_a_key(self):
        for sink in ("a file", "a pipe"):
            with self.subTest(output=sink):
                master, slave = open_terminal(self)
                with tempfile.TemporaryFile() as file:
                    pipe = sink == "a pipe"
                    process = start_on(self, slave, COMMAND, stdout=subprocess.PIPE if pipe else file)
                    type_answers(master, slave)
                    status, output = ends_by_itself(process)
                    if not pipe:
                        file.seek(0)
                        output = file.read()
                self.assertEqual(status, 0)
                # The dialogue alone: no pause's text, nor anything after it.
                self.assertEqual(as_printed_on_linux(output, COMMAND), DIALOGUE.output)

    def test_an_option_ends_the_program_without_dialogue_or_pause(self):
        for argument, status in {"--help": 0, "--version": 0, "--bogus": 2}.items():
            with self.subTest(argument=argument):
                master, slave = open_terminal(self)
                process = start_on(self, slave, [*COMMAND, argument])
                self.assertEqual(ends_by_itself(process)[0], status)
                shown = read_shown(master)
                self.assertNotIn(PAUSE_TEXT, shown)
                self.assertNotIn(DIALOGUE.turns[0][0].strip(), shown)


@unittest.skipUnless(WINDOWS, "the console of Windows")
class ConsolePause(unittest.TestCase):
    """At a console the pause is the command processor's, and it waits for
    a key."""

    def test_the_pause_waits_for_a_key(self):
        master, slave = open_terminal(self)
        process = start_on(self, slave, COMMAND)
        type_answers(master, slave)
        read_until(master, PAUSE_TEXT, seconds=30)
        time.sleep(1)
        self.assertIsNone(process.poll(), "the pause did not wait for a key")
        os.write(master, b"x")
        self.assertEqual(process.wait(timeout=20), 0)


@unittest.skipIf(WINDOWS, "the pause of a POSIX terminal")
class TerminalPause(unittest.TestCase):
    """The closing pause, with the program alone on its terminal."""

    def start_at_pause(self, typed=DIALOGUE.answers + b"zz", prepare=None):
        master, slave = open_terminal(self)
        before = termios.tcgetattr(slave)
        process = start_on(self, slave, COMMAND, prepare)
        # By default "zz" is typed ahead of the pause, without Enter: it must
        # not count as the key that ends it.
        os.write(master, typed)
        shown = read_until(master, PAUSE_TEXT + b" . . . ")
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

    def test_a_signal_ends_the_program_while_ctrl_s_holds_the_pause_text(self):
        # Ctrl-S stops the terminal's output, so the pause's text cannot go
        # out; TERM must end the program all the same, as it would have
        # during the dialogue, and the terminal is still as it was.
        master, slave = open_terminal(self)
        before = termios.tcgetattr(slave)
        process = start_on(self, slave, COMMAND)
        *first_answers, last_answer = [answer for _, answer in DIALOGUE.turns]
        os.write(master, b"".join(first_answers))
        read_until(master, DIALOGUE.turns[-1][0].split(b"\n")[-1])
        os.write(master, b"\x13" + last_answer)
        time.sleep(0.5)
        process.terminate()
        try:
            status = process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            status = "still running: the signal was held back"
        finally:
            os.write(master, b"\x11")
        self.assertEqual(status, -signal.SIGTERM)
        self.assertEqual(termios.tcgetattr(slave), before)

    def test_ctrl_d_on_an_unfinished_line_and_once_more_ends_the_input(self):
        # The first Ctrl-D hands over the unfinished line, the second is the
        # end; no third is asked for.
        first_answer = DIALOGUE.turns[0][1].rstrip(b"\n")
        master, _, _, process, _ = self.start_at_pause(first_answer + b"\x04\x04")
        os.write(master, b"x")
        self.assertEqual(process.wait(timeout=5), DIALOGUE.status_at_early_end)

    def test_input_handed_over_a_byte_at_a_time_is_read_whole(self):
        # Ctrl-D after each character hands it over alone: every read finds a
        # single byte, and each must count.
        master, slave = open_terminal(self)
        quiet = termios.tcgetattr(slave)
        quiet[3] &= ~termios.ECHO
        termios.tcsetattr(slave, termios.TCSANOW, quiet)
        process = start_on(self, slave, COMMAND)
        for byte in DIALOGUE.answers:
            os.write(master, bytes([byte]) if byte == ord("\n") else bytes([byte]) + b"\x04")
            time.sleep(0.002)
        shown = read_until(master, PAUSE_TEXT)
        time.sleep(0.3)
        os.write(master, b"x")
        self.assertEqual(process.wait(timeout=5), 0)
        shown += read_until(master, b"\r\n", seconds=2)
        expected = DIALOGUE.output + PAUSE_TEXT + b" . . . \n"
        self.assertEqual(shown.replace(b"\r\n", b"\n"), expected)


def child_of(parent, seconds=5.0):
    """The process id of a child of `parent`, once it has one."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for pid, stat in every_process():
            if stat.parent == parent:
                return pid
        time.sleep(0.05)
    raise AssertionError(f"process {parent} started no child")


def has_ended(pid):
    """Whether process `pid` has ended: it is gone, or a zombie waiting for
    its parent."""
    stat = stat_of(pid)
    return stat is None or stat.state == "Z"


@unittest.skipIf(WINDOWS, "job control of POSIX")
class UnderAJobControlShell(unittest.TestCase):
    """The pause under an interactive dash, a shell that repairs nothing: the
    terminal is as the pause found it whatever ends or stops the program."""

    def setUp(self):
        self.dash = tools.need_in_test(self, "dash")

    def start_shell(self):
        master, slave = open_terminal(self)

        def no_core_files():
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

        environment = {"PATH": os.environ["PATH"], "PS1": SHELL_PROMPT.decode(), "TERM": "dumb"}
        shell = start_on(self, slave, [self.dash, "-i"], no_core_files, env=environment)
        read_until(master, SHELL_PROMPT)
        return master, slave, shell

    def start_at_pause(self):
        master, slave, shell = self.start_shell()
        before = termios.tcgetattr(slave)
        os.write(master, " ".join(COMMAND).encode() + b"\n")
        program = child_of(shell.pid)
        os.write(master, DIALOGUE.answers)
        read_until(master, PAUSE_TEXT)
        time.sleep(0.3)
        self.assertTrue(in_key_press_mode(termios.tcgetattr(slave)))
        return master, slave, before, program

    def status_said_by_shell(self, master):
        os.write(master, b"echo status $?\n")
        shown = read_until(master, SHELL_PROMPT, seconds=5)
        return int(re.search(rb"\nstatus (\d+)", shown).group(1))

    def test_an_ending_signal_puts_the_terminal_back_and_ends_the_program(self):
        signals = {"TERM": signal.SIGTERM, "HUP, from another terminal": signal.SIGHUP,
                   "USR1": signal.SIGUSR1, "XCPU, which dumps core": signal.SIGXCPU,
                   "the first real-time": signal.SIGRTMIN, "the last real-time": signal.SIGRTMAX}
        for name, number in signals.items():
            with self.subTest(signal=name):
                master, slave, before, program = self.start_at_pause()
                os.kill(program, number)
                read_until(master, SHELL_PROMPT)
                self.assertEqual(termios.tcgetattr(slave), before)
                self.assertEqual(self.status_said_by_shell(master), 128 + number)

    def test_each_stop_puts_the_terminal_back_and_each_fg_resumes_the_pause(self):
        for name, number in {"TSTP": signal.SIGTSTP, "TTOU": signal.SIGTTOU}.items():
            with self.subTest(signal=name):
                master, slave, before, program = self.start_at_pause()
                # Twice: the second stop must find the pause as the first did.
                for stop in ("first", "second"):
                    os.kill(program, number)
                    read_until(master, SHELL_PROMPT)
                    self.assertEqual(termios.tcgetattr(slave), before, f"{stop} stop")

                    os.write(master, b"fg\n")
                    deadline = time.monotonic() + 5
                    while not in_key_press_mode(termios.tcgetattr(slave)):
                        self.assertLess(time.monotonic(), deadline, f"{stop} fg: no pause")
                        time.sleep(0.02)
                    time.sleep(0.2)
                # One key, without Enter and without echo, ends it.
                os.write(master, b"@")
                shown = read_until(master, SHELL_PROMPT)
                self.assertNotIn(b"@", shown)
                self.assertEqual(termios.tcgetattr(slave), before, "ended")
                self.assertEqual(self.status_said_by_shell(master), 0)

    def test_a_program_that_cannot_have_its_terminal_ends_and_leaves_it_alone(self):
        # Started from a subshell that has gone, the program's process group
        # is orphaned: no shell can ever bring it to the foreground. With
        # SIGTTIN ignored, the terminal refuses it any read. Either way its
        # reads fail, and the pause must end at once, take nothing of what
        # is typed meanwhile and change no setting.
        program = " ".join(COMMAND)
        jobs = {
            "orphaned": f"( (sleep 1; exec {program} </dev/tty) & echo pid=$! )",
            "SIGTTIN ignored": f"(sleep 1; trap '' TTIN; exec {program}) & echo pid=$!",
        }
        for name, job in jobs.items():
            with self.subTest(job=name):
                master, slave, _ = self.start_shell()
                before = termios.tcgetattr(slave)
                os.write(master, f'{job}; sleep 3; read typed; echo "typed=[$typed]"\n'.encode())
                shown = b""
                while not (started := re.search(rb"pid=(\d+)\r\n", shown)):
                    shown += read_until(master, b"\n")
                pid = int(started.group(1))
                os.write(master, b"ahead\n")
                shown = read_until(master, SHELL_PROMPT, seconds=15)
                self.assertIn(b"typed=[ahead]", shown, "what was typed ahead was taken")
                deadline = time.monotonic() + 5
                while not has_ended(pid):
                    self.assertLess(time.monotonic(), deadline, "the program did not end")
                    time.sleep(0.05)
                self.assertEqual(termios.tcgetattr(slave), before)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
