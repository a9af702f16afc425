# SPDX-License-Identifier: MIT
"""The closing pause with the program alone on a pseudo-terminal of the
test's own (terminal_test.py): only where a person reads the dialogue, the
keys that end it, what is typed ahead, signals the caller ignores, Ctrl-S,
Ctrl-D, and a terminal that is not the program's controlling one; on
Windows, the command processor's pause."""
import os
import signal
import subprocess
import tempfile
import termios
import time

from processes import DEADLINE_SECONDS, read_until, wait_for, wait_until_drained
from program import ProgramTest, skip_where
from terminals import (PAUSE_LINE, PAUSE_TEXT, QUIET_SECONDS, echo_off, ends_by_itself,
                       in_key_press_mode, open_terminal, read_shown, start_on, type_at,
                       typed_left, wait_for_key_press_mode, wait_until_held_in_write)


def windows(program):
    return program.windows


def type_answers(program, master, slave):
    """Types the standard dialogue's answers, each with Enter. Wine's console
    takes the terminal into a mode of its own when it starts, and what is
    typed before that is lost to it: a Windows build's answers wait for it."""
    if program.windows:
        wait_for(lambda: not termios.tcgetattr(slave)[3] & termios.ICANON,
                 "Wine's console did not take the terminal")
    type_at(master, program.dialogue.answers)


class WhereAPersonReads(ProgramTest):
    """The pause waits only when both standard input and standard output
    are the terminal: otherwise nobody has been asked for a key."""

    def test_output_elsewhere_ends_the_program_without_a_key(self):
        for sink in ("a file", "a pipe"):
            with self.subTest(output=sink):
                master, slave = open_terminal(self)
                with tempfile.TemporaryFile() as file:
                    pipe = sink == "a pipe"
                    process = start_on(self, slave, self.program.command,
                                       stdout=subprocess.PIPE if pipe else file)
                    type_answers(self.program, master, slave)
                    status, output = ends_by_itself(process)
                    if not pipe:
                        file.seek(0)
                        output = file.read()
                self.assertEqual(status, 0)
                # The dialogue alone: no pause's text, nor anything after it.
                self.assertEqual(output, self.program.printed(self.program.dialogue.output))

    def test_input_piped_to_a_program_at_the_terminal_ends_it_without_a_key(self):
        # The terminal shows the dialogue, but nobody types at it: the
        # answers come down a pipe.
        master, slave = open_terminal(self)
        process = start_on(self, slave, self.program.command, stdin=subprocess.PIPE)
        status, _ = ends_by_itself(process, self.program.dialogue.answers)
        shown = read_shown(master)
        self.assertEqual(status, 0)
        self.assertIn(self.program.dialogue.output.rstrip().split(b"\n")[-1], shown)
        self.assertNotIn(PAUSE_TEXT, shown)

    def test_an_option_ends_the_program_without_dialogue_or_pause(self):
        for argument, status in {"--help": 0, "--version": 0, "--bogus": 2}.items():
            with self.subTest(argument=argument):
                master, slave = open_terminal(self)
                process = start_on(self, slave, [*self.program.command, argument])
                self.assertEqual(ends_by_itself(process)[0], status)
                shown = read_shown(master)
                self.assertNotIn(PAUSE_TEXT, shown)
                self.assertNotIn(self.program.dialogue.turns[0][0].strip(), shown)


@skip_where(lambda program: not program.windows, "the console of Windows")
class ConsolePause(ProgramTest):
    """At a console the pause is the command processor's, and it waits for
    a key."""
    # Nothing shows that the command processor waits: it must not end
    # without a key within a second at least.
    WAITS_SECONDS = 1.0

    def test_the_pause_follows_the_whole_dialogue_and_waits_for_a_key(self):
        master, slave = open_terminal(self)
        process = start_on(self, slave, self.program.command)
        type_answers(self.program, master, slave)
        shown = read_until(master, PAUSE_TEXT)
        # The console draws each line in its own way, the last one without
        # its closing blanks: the dialogue's last line, as drawn, must come
        # before the pause's text.
        last_line = self.program.dialogue.output.rstrip().split(b"\n")[-1]
        self.assertIn(last_line, shown.split(PAUSE_TEXT)[0], "the pause came before the dialogue")
        with self.assertRaises(subprocess.TimeoutExpired, msg="the pause did not wait for a key"):
            process.wait(timeout=self.WAITS_SECONDS)
        os.write(master, b"x")
        self.assertEqual(process.wait(timeout=DEADLINE_SECONDS), 0)


@skip_where(windows, "the pause of a POSIX terminal")
class TerminalPause(ProgramTest):
    """The closing pause, with the program alone on its terminal."""

    def start_at_pause(self, typed=None, prepare=None):
        """Starts the program on a terminal of its own, types `typed` (by
        default the standard answers), and waits until the pause waits for
        its key. Returns (master, slave, settings before, process, all
        shown)."""
        master, slave = open_terminal(self)
        before = termios.tcgetattr(slave)
        process = start_on(self, slave, self.program.command, prepare)
        # By default "zz" is typed ahead of the pause, without Enter: it must
        # not count as the key that ends it.
        type_at(master, self.program.dialogue.answers + b"zz" if typed is None else typed)
        shown = read_until(master, PAUSE_LINE)
        wait_for_key_press_mode(slave, lambda: process.poll() is not None)
        with self.assertRaises(subprocess.TimeoutExpired, msg="the pause ended without a key"):
            process.wait(timeout=QUIET_SECONDS)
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
        process = start_on(self, slave, self.program.command)
        turns = self.program.dialogue.turns
        *first_answers, last_answer = [answer for _, answer in turns]
        type_at(master, b"".join(first_answers))
        read_until(master, turns[-1][0].split(b"\n")[-1])
        type_at(master, b"\x13" + last_answer)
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
        first_answer = self.program.dialogue.turns[0][1].rstrip(b"\n")
        master, _, _, process, _ = self.start_at_pause(first_answer + b"\x04\x04")
        os.write(master, b"x")
        self.assertEqual(process.wait(timeout=DEADLINE_SECONDS),
                         self.program.dialogue.status_at_early_end)

    def test_input_handed_over_a_byte_at_a_time_is_read_whole(self):
        # Ctrl-D after each character hands it over alone: every read finds a
        # single byte, and each must count.
        master, slave = open_terminal(self)
        echo_off(slave)
        process = start_on(self, slave, self.program.command)
        type_at(master, b"".join(bytes([byte]) if byte == ord("\n") else bytes([byte]) + b"\x04"
                                 for byte in self.program.dialogue.answers))
        shown = read_until(master, PAUSE_TEXT)
        wait_for_key_press_mode(slave, lambda: process.poll() is not None)
        os.write(master, b"x")
        self.assertEqual(process.wait(timeout=DEADLINE_SECONDS), 0)
        shown += read_until(master, b"\r\n")
        expected = self.program.dialogue.output + PAUSE_LINE + b"\n"
        self.assertEqual(shown.replace(b"\r\n", b"\n"), expected)

    def test_a_terminal_that_is_not_its_controlling_one_is_left_as_it_is(self):
        # As under setsid: the terminal's foreground is another's, the
        # shell's say, so the pause changes nothing there and takes nothing
        # typed; it ends at once.
        master, slave = open_terminal(self)
        before = termios.tcgetattr(slave)
        process = start_on(self, slave, self.program.command, controlling=False)
        type_answers(self.program, master, slave)
        status, _ = ends_by_itself(process)
        self.assertEqual(status, 0)
        self.assertEqual(termios.tcgetattr(slave), before)
        shown = read_shown(master)
        self.assertIn(self.program.dialogue.output.rstrip().split(b"\n")[-1], shown)
        self.assertNotIn(PAUSE_TEXT, shown)
