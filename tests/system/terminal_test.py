#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What a program does at a real terminal, a pseudo-terminal of the test's
own: the closing pause only where a person reads the dialogue, the keys
that end it and the signals that interrupt it, under a job-control shell
too, where it may not have its terminal or may lose it, and input handed
over by Ctrl-D.

usage: terminal_test.py phoneword|waterbill COMMAND... [-- TEST...]

COMMAND runs the program (see run_fixture.py). Each TEST after "--" names
one class or case to run (TerminalPause, or
TerminalPause.test_any_key_ends_the_pause_and_the_terminal_is_as_before),
as unittest takes it; without any, all run. Under Wine a Windows build's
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

import dialogues
import tools
from dialogues import STANDARD, is_windows
from processes import (DEADLINE_SECONDS, end, every_process, read_until, sleeps_in, stat_of,
                       wait_until_drained)

ARGUMENTS, CASES = tools.split_command_line(sys.argv)
if len(ARGUMENTS) < 2 or ARGUMENTS[0] not in STANDARD:
    tools.exit_with_usage(__doc__)
NAME, COMMAND = ARGUMENTS[0], ARGUMENTS[1:]
WINDOWS = is_windows(COMMAND)
DIALOGUE = STANDARD[NAME]
# Enter sends a carriage return, which the terminal turns into a line end.
TYPED_ANSWERS = DIALOGUE.answers.replace(b"\n", b"\r")
PAUSE_TEXT = b"Press any key to continue"
SHELL_PROMPT = b"ready> "


def printed(text):
    """`text` with the line ends that the program prints, and that a user of
    its system receives: \\r\\n from a Windows build."""
    return text.replace(b"\n", b"\r\n") if WINDOWS else text


def wait_for(condition, what, seconds=DEADLINE_SECONDS):
    """Asks `condition` until it holds; fails the test, saying `what` did not
    happen, after `seconds`."""
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"waited {seconds}s: {what}")
        time.sleep(0.01)


def in_key_press_mode(settings):
    return not settings[3] & (termios.ICANON | termios.ECHO)


def wait_for_key_press_mode(slave, process_ended=lambda: False):
    """Waits until the pause has set the terminal to take one key."""
    def key_press_mode_or_ended():
        return in_key_press_mode(termios.tcgetattr(slave)) or process_ended()
    wait_for(key_press_mode_or_ended, "the pause set no key-press mode")
    if process_ended():
        raise AssertionError("the pause did not wait for a key")


def typed_left(master, slave):
    """What is left of the typed input for the next reader of the terminal,
    read as a shell reads a line: Ctrl-D, typed now, hands over an
    unfinished line, and alone reads as nothing, so that this never waits
    for a line end. The terminal must be in its usual, canonical mode."""
    os.write(master, b"\x04")
    if not select.select([slave], [], [], DEADLINE_SECONDS)[0]:
        raise AssertionError("Ctrl-D handed nothing over")
    return os.read(slave, 4096)


def open_terminal(test):
    master, slave = os.openpty()
    test.addCleanup(os.close, master)
    test.addCleanup(os.close, slave)
    return master, slave


def start_on(test, slave, command, prepare=None, stdin=None, stdout=None, controlling=True,
             **options):
    """Starts command as the leader of a session whose terminal is `slave`,
    with its standard input and output there too unless `stdin` or `stdout`
    say otherwise. With `controlling` false, `slave` is not the session's
    controlling terminal: the session has none, as under setsid."""
    def take_terminal():
        if controlling:
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        if prepare:
            prepare()

    process = subprocess.Popen(command, stdin=slave if stdin is None else stdin,
                               stdout=slave if stdout is None else stdout, stderr=slave,
                               start_new_session=True, preexec_fn=take_terminal, **options)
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
    if WINDOWS:
        wait_for(lambda: not termios.tcgetattr(slave)[3] & termios.ICANON,
                 "Wine's console did not take the terminal")
    os.write(master, TYPED_ANSWERS)


def ends_by_itself(process, given=None, seconds=DEADLINE_SECONDS):
    """Waits for the program to end without a key, as it must where nobody
    has been asked for one, and fails the test if it still runs after
    `seconds`; `given` is its whole input, where that is a pipe. Returns its
    exit status and, where its output is a pipe, what it printed."""
    try:
        output, _ = process.communicate(given, timeout=seconds)
    except subprocess.TimeoutExpired:
        raise AssertionError(f"still running after {seconds}s: it waits for a key") from None
    return process.returncode, output


def has_ended(pid):
    """Whether process `pid` has ended: it is gone, or a zombie waiting for
    its parent."""
    stat = stat_of(pid)
    return stat is None or stat.state == "Z"


def wait_until_held_in_write(pid):
    """Waits until process `pid`'s write to the terminal is held, by Ctrl-S."""
    wait_for(lambda: sleeps_in(pid) == "wait_woken" or has_ended(pid),
             "the program's output was never held")
    if has_ended(pid):
        raise AssertionError("the program ended before its output was held")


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
                self.assertEqual(output, printed(DIALOGUE.output))

    def test_input_piped_to_a_program_at_the_terminal_ends_it_without_a_key(self):
        # The terminal shows the dialogue, but nobody types at it: the
        # answers come down a pipe.
        master, slave = open_terminal(self)
        process = start_on(self, slave, COMMAND, stdin=subprocess.PIPE)
        status, _ = ends_by_itself(process, DIALOGUE.answers)
        shown = read_shown(master)
        self.assertEqual(status, 0)
        self.assertIn(DIALOGUE.output.rstrip().split(b"\n")[-1], shown)
        self.assertNotIn(PAUSE_TEXT, shown)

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

    def test_the_pause_follows_the_whole_dialogue_and_waits_for_a_key(self):
        master, slave = open_terminal(self)
        process = start_on(self, slave, COMMAND)
        type_answers(master, slave)
        shown = read_until(master, PAUSE_TEXT, seconds=DEADLINE_SECONDS)
        # The console draws each line in its own way, the last one without
        # its closing blanks: the dialogue's last line, as drawn, must come
        # before the pause's text.
        last_line = DIALOGUE.output.rstrip().split(b"\n")[-1]
        self.assertIn(last_line, shown.split(PAUSE_TEXT)[0], "the pause came before the dialogue")
        # Nothing shows that the command processor waits: it must not end
        # without a key, within a second at least.
        with self.assertRaises(subprocess.TimeoutExpired, msg="the pause did not wait for a key"):
            process.wait(timeout=1)
        os.write(master, b"x")
        self.assertEqual(process.wait(timeout=DEADLINE_SECONDS), 0)


@unittest.skipIf(WINDOWS, "the pause of a POSIX terminal")
class TerminalPause(unittest.TestCase):
    """The closing pause, with the program alone on its terminal."""

    def start_at_pause(self, typed=DIALOGUE.answers + b"zz", prepare=None):
        master, slave = open_terminal(self)
        before = termios.tcgetattr(slave)
        process = start_on(self, slave, COMMAND, prepare)
        # By default "zz" is typed ahead of the pause, without Enter: it must
        # not count as the key that ends it. A pause that took it would end
        # by itself, a tenth of a second after setting its mode: no correct
        # pause ends within the half second it is given, however slow.
        os.write(master, typed)
        shown = read_until(master, PAUSE_TEXT + b" . . . ")
        wait_for_key_press_mode(slave, lambda: process.poll() is not None)
        with self.assertRaises(subprocess.TimeoutExpired, msg="the pause ended without a key"):
            process.wait(timeout=0.5)
        return master, slave, before, process, shown

    def assert_ended_by_key(self, master, slave, before, process, key, gap=0.0):
        """Types `key` at the pause: its first byte, then, `gap` seconds after
        the program has read that byte, the rest, as a terminal sends a key
        in pieces. The program must end, with the terminal as it was, and
        take the whole key."""
        os.write(master, key[:1])
        if key[1:]:
            wait_until_drained(slave)
            time.sleep(gap)
            os.write(master, key[1:])
        self.assertEqual(process.wait(timeout=DEADLINE_SECONDS), 0)
        self.assertEqual(termios.tcgetattr(slave), before)
        self.assertEqual(typed_left(master, slave), b"", "bytes of the key were left for the shell")
        shown = read_until(master, b"\r\n")
        self.assertEqual(shown, b"\r\n", "the key was echoed, or more was printed")

    def test_any_key_ends_the_pause_and_the_terminal_is_as_before(self):
        # A key of several bytes may come in pieces: a terminal sends an
        # arrow key's Escape, and only a moment later the rest.
        keys = {"letter": (b"x", 0), "arrow key": (b"\x1b[A", 0), "arrow key in pieces":
                (b"\x1b[A", 0.03), "Ctrl-C": (b"\x03", 0), "Ctrl-Z": (b"\x1a", 0),
                "Ctrl-S": (b"\x13", 0), "Ctrl-\\": (b"\x1c", 0)}
        for name, (key, gap) in keys.items():
            with self.subTest(key=name):
                master, slave, before, process, _ = self.start_at_pause()
                self.assert_ended_by_key(master, slave, before, process, key, gap)

    def test_a_signal_the_caller_ignores_stays_ignored(self):
        # An ignored signal is dropped as it is sent; one that the pause had
        # taken over would end the program before it reads the key.
        ignored = (signal.SIGHUP, signal.SIGUSR1, signal.SIGTSTP)

        def ignore():
            for number in ignored:
                signal.signal(number, signal.SIG_IGN)

        master, slave, before, process, _ = self.start_at_pause(prepare=ignore)
        for number in ignored:
            process.send_signal(number)
        self.assertTrue(in_key_press_mode(termios.tcgetattr(slave)))
        self.assert_ended_by_key(master, slave, before, process, b"x")

    def test_a_signal_ends_the_program_while_ctrl_s_holds_its_last_output(self):
        # Ctrl-S stops the terminal's output, so the write after the last
        # answer cannot go out: the pause's text for phoneword, the bill for
        # waterbill. TERM must end the program all the same, as it would
        # have during the dialogue, and the terminal is still as it was.
        master, slave = open_terminal(self)
        before = termios.tcgetattr(slave)
        process = start_on(self, slave, COMMAND)
        *first_answers, last_answer = [answer for _, answer in DIALOGUE.turns]
        os.write(master, b"".join(first_answers))
        read_until(master, DIALOGUE.turns[-1][0].split(b"\n")[-1])
        os.write(master, b"\x13" + last_answer)
        try:
            wait_until_held_in_write(process.pid)
            process.terminate()
            status = process.wait(timeout=DEADLINE_SECONDS)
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
        self.assertEqual(process.wait(timeout=DEADLINE_SECONDS), DIALOGUE.status_at_early_end)

    def test_input_handed_over_a_byte_at_a_time_is_read_whole(self):
        # Ctrl-D after each character hands it over alone: every read finds a
        # single byte, and each must count.
        master, slave = open_terminal(self)
        quiet = termios.tcgetattr(slave)
        quiet[3] &= ~termios.ECHO
        termios.tcsetattr(slave, termios.TCSANOW, quiet)
        process = start_on(self, slave, COMMAND)
        os.write(master, b"".join(bytes([byte]) if byte == ord("\n") else bytes([byte]) + b"\x04"
                                  for byte in DIALOGUE.answers))
        shown = read_until(master, PAUSE_TEXT)
        wait_for_key_press_mode(slave, lambda: process.poll() is not None)
        os.write(master, b"x")
        self.assertEqual(process.wait(timeout=DEADLINE_SECONDS), 0)
        shown += read_until(master, b"\r\n")
        expected = DIALOGUE.output + PAUSE_TEXT + b" . . . \n"
        self.assertEqual(shown.replace(b"\r\n", b"\n"), expected)

    def test_a_terminal_that_is_not_its_controlling_one_is_left_as_it_is(self):
        # As under setsid: the terminal's foreground is another's, the
        # shell's say, so the pause changes nothing there and takes nothing
        # typed; it ends at once.
        master, slave = open_terminal(self)
        before = termios.tcgetattr(slave)
        process = start_on(self, slave, COMMAND, controlling=False)
        type_answers(master, slave)
        status, _ = ends_by_itself(process)
        self.assertEqual(status, 0)
        self.assertEqual(termios.tcgetattr(slave), before)
        shown = read_shown(master)
        self.assertIn(DIALOGUE.output.rstrip().split(b"\n")[-1], shown)
        self.assertNotIn(PAUSE_TEXT, shown)


def child_of(parent):
    """The process id of a child of `parent`, once it has one."""
    children = []

    def has_child():
        children[:] = [pid for pid, stat in every_process() if stat.parent == parent]
        return children
    wait_for(has_child, f"process {parent} started no child")
    return children[0]


def read_pid(master):
    """The process id that a job says with `echo pid=$!`, and all shown up to
    it; the shell's echo of the command line, with `pid=$!`, comes first."""
    shown = b""
    while not (said := re.search(rb"pid=(\d+)\r\n", shown)):
        shown += read_until(master, b"\n")
    return int(said.group(1)), shown


def is_stopped(pid):
    stat = stat_of(pid)
    return stat is not None and stat.state == "T"


@unittest.skipIf(WINDOWS, "job control of POSIX")
class UnderAJobControlShell(unittest.TestCase):
    """The pause under an interactive dash, a shell that repairs nothing: the
    terminal is as the pause found it whatever ends or stops the program."""

    def setUp(self):
        self.dash = tools.need_in_test(self, "dash")

    def start_shell(self, stdout=None):
        """Starts dash, with its standard output at the terminal too unless
        `stdout` says otherwise; returns the terminal and the shell."""
        master, slave = open_terminal(self)

        def no_core_files():
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

        environment = {"PATH": os.environ["PATH"], "PS1": SHELL_PROMPT.decode(), "TERM": "dumb"}
        shell = start_on(self, slave, [self.dash, "-i"], no_core_files, stdout=stdout,
                         env=environment)
        read_until(master, SHELL_PROMPT)
        return master, slave, shell

    def make_fifo(self, name):
        """A named pipe: the shell waits on it until the test writes a line."""
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        path = os.path.join(directory.name, name)
        os.mkfifo(path)
        return path

    def release(self, fifo):
        """Lets a shell that waits on `fifo` go on."""
        with open(fifo, "w") as writer:
            writer.write("go\n")

    def start_at_pause(self, command=" ".join(COMMAND), stdout=None):
        master, slave, shell = self.start_shell(stdout)
        before = termios.tcgetattr(slave)
        os.write(master, command.encode() + b"\n")
        program = child_of(shell.pid)
        os.write(master, DIALOGUE.answers)
        read_until(master, PAUSE_TEXT)
        wait_for_key_press_mode(slave, lambda: has_ended(program))
        return master, slave, before, program

    def status_said_by_shell(self, master):
        os.write(master, b"echo status $? >&2\n")
        shown = read_until(master, SHELL_PROMPT)
        return int(re.search(rb"\nstatus (\d+)", shown).group(1))

    def fg_resumes_the_pause(self, master, slave):
        """Types `fg`: the pause shows its text again and waits for a key."""
        os.write(master, b"fg\n")
        read_until(master, PAUSE_TEXT, seconds=DEADLINE_SECONDS)
        wait_for_key_press_mode(slave)

    def end_by_key(self, master, slave, before):
        # One key, without Enter and without echo, ends it.
        os.write(master, b"@")
        shown = read_until(master, SHELL_PROMPT)
        self.assertNotIn(b"@", shown)
        self.assertEqual(termios.tcgetattr(slave), before, "ended")
        self.assertEqual(self.status_said_by_shell(master), 0)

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
                    self.fg_resumes_the_pause(master, slave)
                self.end_by_key(master, slave, before)

    def test_a_signal_ends_the_program_while_ctrl_s_holds_the_pause_text_shown_again(self):
        # Stopped at the pause and brought back by fg, the program shows the
        # pause's text again, after Ctrl-S typed at the shell: that write
        # alone is held, for both programs. TERM must end the program all
        # the same. The shell's own output (fg says the job) goes elsewhere,
        # so that Ctrl-S cannot hold it; the program's goes to the terminal.
        with open(os.devnull, "wb") as nowhere:
            master, slave, before, program = self.start_at_pause(" ".join(COMMAND) + " >&2",
                                                                 stdout=nowhere)
        os.kill(program, signal.SIGTSTP)
        read_until(master, SHELL_PROMPT)
        os.write(master, b"\x13fg\n")
        try:
            wait_until_held_in_write(program)
            os.kill(program, signal.SIGTERM)
            wait_for(lambda: has_ended(program), "still running: the signal was held back")
        finally:
            os.write(master, b"\x11")
        read_until(master, SHELL_PROMPT)
        self.assertEqual(termios.tcgetattr(slave), before)
        self.assertEqual(self.status_said_by_shell(master), 128 + signal.SIGTERM)

    def test_a_pause_continued_in_the_background_stays_stopped_until_fg(self):
        master, slave, before, program = self.start_at_pause()
        os.kill(program, signal.SIGTSTP)
        read_until(master, SHELL_PROMPT)
        # The shell has continued it once it prompts again; reading its
        # terminal from the background then stops it anew.
        os.write(master, b"bg\n")
        read_until(master, SHELL_PROMPT)
        wait_for(lambda: is_stopped(program) or has_ended(program), "it neither stopped nor ended")
        self.assertFalse(has_ended(program), "the pause ended in the background, without a key")
        self.assertEqual(termios.tcgetattr(slave), before)
        self.fg_resumes_the_pause(master, slave)
        self.end_by_key(master, slave, before)

    def test_a_pause_whose_terminal_the_shell_takes_back_puts_it_back_and_ends(self):
        # The subshell runs the program in its own process group, the
        # foreground's, and ends while the pause waits: the shell takes the
        # terminal back, and no shell can ever give it to the program again.
        master, slave, shell = self.start_shell()
        before = termios.tcgetattr(slave)
        go = self.make_fifo("go")
        program = " ".join(COMMAND)
        os.write(master, f"( {program} </dev/tty & echo pid=$!; read go < {go} )\n".encode())
        pid, _ = read_pid(master)
        os.write(master, DIALOGUE.answers)
        read_until(master, PAUSE_TEXT)
        wait_for_key_press_mode(slave, lambda: has_ended(pid))
        self.release(go)
        read_until(master, SHELL_PROMPT)
        # Nothing is typed: the program must see for itself that it has lost
        # its terminal.
        wait_for(lambda: has_ended(pid), "the program still waits")
        self.assertEqual(termios.tcgetattr(slave), before)
        self.assertEqual(self.status_said_by_shell(master), 0)

    def test_a_program_that_cannot_have_its_terminal_ends_and_leaves_it_alone(self):
        # Started from a subshell that has gone, the program's process group
        # is orphaned: no shell can ever bring it to the foreground. With
        # SIGTTIN ignored, the terminal refuses it any read. Either way its
        # reads fail, and the pause must end at once, show nothing, take
        # nothing of what was typed ahead and change no setting. The program
        # starts only once the line is typed, and the shell reads it only once
        # the program has ended.
        for name, job in {"orphaned": "( (read go < {start}; exec {program} </dev/tty) & echo pid=$! )",
                          "SIGTTIN ignored": "(read go < {start}; trap '' TTIN; exec {program}) & "
                                             "echo pid=$!"}.items():
            with self.subTest(job=name):
                master, slave, _ = self.start_shell()
                before = termios.tcgetattr(slave)
                start, done = self.make_fifo("start"), self.make_fifo("done")
                job = job.format(start=start, program=" ".join(COMMAND))
                os.write(master, f'{job}; read go < {done}; read typed; echo "typed=[$typed]"\n'
                         .encode())
                pid, shown = read_pid(master)
                os.write(master, b"ahead\n")
                self.release(start)
                wait_for(lambda: has_ended(pid), "the program did not end")
                self.release(done)
                shown += read_until(master, SHELL_PROMPT)
                self.assertIn(b"typed=[ahead]", shown, "what was typed ahead was taken")
                self.assertNotIn(PAUSE_TEXT, shown)
                self.assertEqual(termios.tcgetattr(slave), before)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v", *CASES])
