# SPDX-License-Identifier: MIT
"""The closing pause with the program alone on a pseudo-terminal of the
test's own (terminal_test.py): only where a person reads the dialogue, the
keys that end it, what is typed ahead, signals the caller ignores and those
that do nothing by default (a window resized, say), Ctrl-S, Ctrl-D
wherever the input ends, and a terminal that is not the program's
controlling one; on Windows, the command processor's pause."""
import os
import signal
import subprocess
import tempfile
import termios
import time

from dialogues import ACCOUNT_PROMPT, GALLONS_PROMPT, PHONEWORD_PROMPT, TYPE_CODE_PROMPT
from processes import (DEADLINE_SECONDS, has_ended, is_stopped, read_until, wait_for,
                       wait_until_drained, waits_to_be_taken)
from program import ProgramTest, skip_where
from terminals import (ENDING_SIGNALS, PAUSE_LINE, PAUSE_TEXT, QUIET_SECONDS, STOPPING_SIGNALS,
                       echo_off, ends_by_itself, open_terminal, read_shown, resize,
                       shown_until_now, start_on, type_at, typed_left, wait_for_key_press_mode,
                       wait_until_held_in_write)

END_OF_INPUT = b"\nFatal error: Input ended before the bill was complete.\n"


def windows(program):
    return program.windows


def type_answers(program, process, master, slave):
    """Types the standard dialogue's answers, each with Enter. Wine's console
    takes the terminal into a mode of its own when it starts, and what is
    typed before that is lost to it: a Windows build's answers wait for it,
    or for the program's end, which then fails at once, with all it showed."""
    if program.windows:
        wait_for(lambda: not termios.tcgetattr(slave)[3] & termios.ICANON or
                 process.poll() is not None, "Wine's console did not take the terminal")
        if process.poll() is not None:
            raise AssertionError(f"the program ended, status {process.returncode}, before Wine's "
                                 f"console took the terminal; it showed {read_shown(master)!r}")
    type_at(master, program.dialogue.answers)


def all_shown(program, master, slave):
    """All the terminal has shown, once the program has ended. Wine's
    console may still draw after its program has ended, so under Wine that
    is all it shows before it is quiet."""
    return read_shown(master) if program.windows else shown_until_now(master, slave)


class WhereAPersonReads(ProgramTest):
    """The pause waits only when both standard input and standard output
    are the terminal: otherwise nobody has been asked for a key."""

    def watched(self, slave):
        """The terminal whose taking keys fails a case at once: none under
        Wine, whose console takes keys from it whatever the program does."""
        return None if self.program.windows else slave

    def test_output_elsewhere_ends_the_program_without_a_key(self):
        for sink in ("a file", "a pipe"):
            with self.subTest(output=sink):
                master, slave = open_terminal(self)
                with tempfile.TemporaryFile() as file:
                    pipe = sink == "a pipe"
                    process = start_on(self, slave, self.program.command,
                                       stdout=subprocess.PIPE if pipe else file)
                    type_answers(self.program, process, master, slave)
                    status, output = ends_by_itself(process, terminal=self.watched(slave))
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
        status, _ = ends_by_itself(process, self.program.dialogue.answers,
                                    self.watched(slave))
        shown = all_shown(self.program, master, slave)
        self.assertEqual(status, 0)
        self.assertIn(self.program.dialogue.output.rstrip().split(b"\n")[-1], shown)
        self.assertNotIn(PAUSE_TEXT, shown)

    def test_an_option_ends_the_program_without_dialogue_or_pause(self):
        cases = {("--help",): 0, ("--version",): 0, ("--bogus",): 2, ("--help", "anything"): 0,
                 ("--", "painter"): 2}
        for arguments, status in cases.items():
            with self.subTest(arguments=arguments):
                master, slave = open_terminal(self)
                process = start_on(self, slave, [*self.program.command, *arguments])
                self.assertEqual(ends_by_itself(process, terminal=self.watched(slave))[0], status)
                shown = all_shown(self.program, master, slave)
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
        type_answers(self.program, process, master, slave)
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

    def start_at_pause(self, typed=None, prepare=None, quiet=False):
        """Starts the program on a terminal of its own, types `typed`, and
        waits until the pause waits for its key. By default the standard
        answers are typed, and "zz" ahead of the pause, without Enter: it
        must not count as the key that ends it. With `quiet`, the terminal
        does not echo. Returns (master, slave, settings before, process, all
        shown)."""
        master, slave = open_terminal(self)
        if quiet:
            echo_off(slave)
        before = termios.tcgetattr(slave)
        process = start_on(self, slave, self.program.command, prepare)
        type_at(master, self.program.dialogue.answers + b"zz" if typed is None else typed)
        shown = read_until(master, PAUSE_LINE)
        wait_for_key_press_mode(slave, lambda: process.poll() is not None)
        if typed is None:
            with self.assertRaises(subprocess.TimeoutExpired,
                                   msg="the pause took what was typed ahead"):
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
        # Every signal that would end or stop the program at the pause: one
        # that the pause had taken over would end or stop it before it reads
        # the key; an ignored one is dropped as it is sent.
        ignored = [*ENDING_SIGNALS, *STOPPING_SIGNALS]
        if self.program.sanitized:
            # The sanitizers' runtime handles these itself, from the start,
            # whatever the caller chose.
            ignored = [number for number in ignored
                       if number not in (signal.SIGSEGV, signal.SIGBUS, signal.SIGFPE)]

        def ignore():
            for number in ignored:
                signal.signal(number, signal.SIG_IGN)

        master, slave, before, process, _ = self.start_at_pause(prepare=ignore)
        for number in ignored:
            process.send_signal(number)
        # A signal that was not ignored is pending before the key arrives,
        # and acts first.
        os.write(master, b"x")
        wait_for(lambda: has_ended(process.pid) or is_stopped(process.pid),
                 "the program neither ended nor stopped")
        self.assertFalse(is_stopped(process.pid), "a stopping signal was not ignored")
        self.assertEqual(process.wait(timeout=DEADLINE_SECONDS), 0, "a signal was not ignored")
        self.assertEqual(termios.tcgetattr(slave), before)

    def test_a_signal_whose_default_is_to_go_on_neither_ends_the_pause_nor_shows_it_again(self):
        """WINCH, CHLD, URG and CONT do nothing by default: sent at the
        pause, they must neither end it nor have it show its text again.

        Nothing the terminal shows can prove that nothing more will come, so
        the test waits for the signal instead: sent, it is pending until a
        handler takes it, and never where the program leaves it at its
        default, which drops it at once. A program that took it has left its
        wait for it by then, before any key is there, and whatever it shows
        for that comes before the key it waits for next. Only then is the key
        typed. Once the program has ended, all it showed after the pause's
        text must be the line end, and the key must have been taken, not left
        for the shell: a pause that the signal had ended would have left it.
        A program that blocks the signal in its wait is not held up for it,
        as it cannot act there."""
        def resize_window(process, slave):
            resize(slave, 24, 80)

        def send(number):
            return lambda process, slave: process.send_signal(number)

        cases = {"WINCH, the window resized": (signal.SIGWINCH, resize_window),
                 "CHLD": (signal.SIGCHLD, send(signal.SIGCHLD)),
                 "URG": (signal.SIGURG, send(signal.SIGURG)),
                 "CONT": (signal.SIGCONT, send(signal.SIGCONT))}
        for name, (number, deliver) in cases.items():
            with self.subTest(signal=name):
                master, slave, before, process, _ = self.start_at_pause()
                deliver(process, slave)
                wait_for(lambda: not waits_to_be_taken(process.pid, number),
                         f"{name} was never taken")
                self.assertIsNone(process.poll(), f"{name} ended the pause")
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
        # All that the answers before the last make the program print, as
        # the terminal shows it.
        read_until(master, turns[-1][0].replace(b"\n", b"\r\n"))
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

    def test_the_input_ended_by_ctrl_d_is_ended_wherever_it_is_typed(self):
        # Ctrl-D at the start of a line ends the input; after an unfinished
        # line it hands that line over, and a second one ends the input. The
        # dialogue then ends as at the end of a piped input: each case is
        # what is typed, all the terminal shows up to the pause, and the
        # status.
        painter = PHONEWORD_PROMPT + b"724-6837\n" + PHONEWORD_PROMPT
        bill = self.program.dialogue.last
        cases = {
            "phoneword": {
                "at the start of a line": (b"painter\n\x04", painter + b"\n", 0),
                "after an unfinished word, twice": (b"painter\x04\x04", painter + b"\n", 0),
                "after an unfinished # as the last byte, twice": (b"painter\n#\x04\x04",
                                                                  painter, 0),
            },
            "waterbill": {
                "at the start of a line": (b"1234\n\x04", ACCOUNT_PROMPT + TYPE_CODE_PROMPT +
                                           END_OF_INPUT, 1),
                "after an unfinished answer, twice": (
                    b"1234\nh\x04\x04",
                    ACCOUNT_PROMPT + TYPE_CODE_PROMPT + GALLONS_PROMPT + END_OF_INPUT, 1),
                "after the unfinished last answer, twice": (
                    b"1234\nh\n1000\x04\x04",
                    ACCOUNT_PROMPT + TYPE_CODE_PROMPT + GALLONS_PROMPT + bill, 0),
            },
        }
        for name, (typed, expected, status) in cases[self.program.name].items():
            with self.subTest(ctrl_d=name):
                master, slave, before, process, shown = self.start_at_pause(typed, quiet=True)
                self.assertEqual(shown.replace(b"\r\n", b"\n"), expected + PAUSE_LINE)
                os.write(master, b"x")
                self.assertEqual(process.wait(timeout=DEADLINE_SECONDS), status)
                self.assertEqual(termios.tcgetattr(slave), before)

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

    def test_a_line_typed_after_the_last_answer_stays_for_the_shell_where_there_is_no_pause(self):
        # At a terminal a read takes a line at most, so the program takes
        # nothing after the line with its last answer. With output
        # redirected there is no pause to drop the rest, which is left for
        # whatever reads the terminal next.
        master, slave = open_terminal(self)
        with tempfile.TemporaryFile() as output:
            process = start_on(self, slave, self.program.command, stdout=output)
            type_at(master, self.program.dialogue.answers + b"after the end\n")
            status, _ = ends_by_itself(process, terminal=slave)
            output.seek(0)
            self.assertEqual(output.read(), self.program.dialogue.output)
        self.assertEqual(status, 0)
        self.assertEqual(typed_left(master, slave), b"after the end\n")

    def test_a_terminal_that_is_not_its_controlling_one_is_left_as_it_is(self):
        # As under setsid: the terminal's foreground is another's, the
        # shell's say, so the pause changes nothing there and takes nothing
        # typed; it ends at once.
        master, slave = open_terminal(self)
        before = termios.tcgetattr(slave)
        process = start_on(self, slave, self.program.command, controlling=False)
        type_at(master, self.program.dialogue.answers + b"ahead\n")
        status, _ = ends_by_itself(process, terminal=slave)
        self.assertEqual(status, 0)
        self.assertEqual(termios.tcgetattr(slave), before)
        shown = shown_until_now(master, slave)
        self.assertIn(self.program.dialogue.output.rstrip().split(b"\n")[-1], shown)
        self.assertNotIn(PAUSE_TEXT, shown)
        self.assertEqual(typed_left(master, slave), b"ahead\n", "what was typed ahead was taken")
