#!/usr/bin/env python3
"""What a program does at a real terminal, to a reader that answers each
prompt only after it has seen it, and when its output cannot be written.

usage: console_test.py [--wine] phoneword|waterbill PROGRAM

With --wine the program is a Windows build, run under Wine, where line ends
are \r\n and the closing pause is the command processor's own; the tests of
the pause on a POSIX terminal do not apply there.
"""
import fcntl
import os
import select
import signal
import subprocess
import sys
import termios
import time
import unittest

from run_fixture import command, take_wine_flag, without_windows_pause

PAUSE_TEXT = b"Press any key to continue . . . "

# Each program's prompts in order, with the answer to give after each one,
# and what it prints after the last answer.
DIALOGUES = {
    "phoneword": {
        "turns": [(b"Enter a word to convert (or # to exit): ", b"painter\n"),
                  (b"724-6837\nEnter a word to convert (or # to exit): ", b"#\n")],
        "last": b"",
    },
    "waterbill": {
        "turns": [(b"Enter account number: ", b"1234\n"),
                  (b"Enter type code(H, C, I): ", b"h\n"),
                  (b"How many gallons were used: ", b"1000\n")],
        "last": b"Total Cost   : $15.50\n",
    },
}

WINE, (NAME, PROGRAM) = take_wine_flag(sys.argv[1:])
COMMAND = command(PROGRAM, WINE)
LINE_END = b"\r\n" if WINE else b"\n"
DIALOGUE = DIALOGUES[NAME]
ANSWERS = b"".join(answer for _, answer in DIALOGUE["turns"])


def printed(text):
    """`text` with the line ends the program prints."""
    return text.replace(b"\n", LINE_END)


def read_until(fd, wanted, seconds=10.0):
    """Reads from fd until `wanted` has arrived; returns all that was read."""
    seen = b""
    deadline = time.monotonic() + seconds
    while wanted not in seen:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise AssertionError(f"waited {seconds}s for {wanted!r}; got {seen[-300:]!r}")
        chunk = os.read(fd, 65536)
        if not chunk:
            raise AssertionError(f"output ended before {wanted!r}; got {seen[-300:]!r}")
        seen += chunk
    return seen


@unittest.skipIf(WINE, "the pause on a POSIX terminal")
class TerminalPause(unittest.TestCase):
    """The closing pause on a pseudo-terminal that is the program's own."""

    def start_on_terminal(self, typed=ANSWERS + b"zz"):
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)

        def take_terminal():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        before = termios.tcgetattr(slave)
        process = subprocess.Popen([PROGRAM], stdin=slave, stdout=slave, stderr=slave,
                                   start_new_session=True, preexec_fn=take_terminal)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        # By default "zz" is typed ahead of the pause, without Enter: it must
        # not count as the key that ends it.
        os.write(master, typed)
        shown = read_until(master, PAUSE_TEXT)
        time.sleep(0.3)
        self.assertIsNone(process.poll(), "the pause did not wait for a key")
        return master, slave, before, process, shown

    def test_a_key_ends_the_pause_and_the_terminal_is_as_before(self):
        keys = {"letter": b"x", "arrow key": b"\x1b[A", "Ctrl-C": b"\x03", "Ctrl-Z": b"\x1a"}
        for name, key in keys.items():
            with self.subTest(key=name):
                master, slave, before, process, shown = self.start_on_terminal()
                self.assertIn(DIALOGUE["last"].replace(b"\n", b"\r\n"), shown)
                os.write(master, key)
                self.assertEqual(process.wait(timeout=5), 0)
                shown += read_until(master, b"\r\n", seconds=2)
                self.assertTrue(shown.endswith(PAUSE_TEXT + b"\r\n"), shown[-100:])
                self.assertEqual(termios.tcgetattr(slave), before)
                left = fcntl.ioctl(slave, termios.FIONREAD, b"\0\0\0\0")
                self.assertEqual(int.from_bytes(left, sys.byteorder), 0,
                                 "bytes of the key were left for the shell")

    def test_ctrl_d_on_an_unfinished_line_and_once_more_ends_the_input(self):
        # The first Ctrl-D hands over the unfinished line, the second is the
        # end; no third is asked for.
        first_answer = DIALOGUE["turns"][0][1].rstrip(b"\n")
        master, _, _, process, _ = self.start_on_terminal(first_answer + b"\x04\x04")
        os.write(master, b"x")
        self.assertIn(process.wait(timeout=5), (0, 1))

    def test_a_signal_during_the_pause_restores_the_terminal(self):
        master, slave, before, process, _ = self.start_on_terminal()
        process.send_signal(signal.SIGTERM)
        self.assertEqual(process.wait(timeout=5), -signal.SIGTERM)
        self.assertEqual(termios.tcgetattr(slave), before)


class AnswerAfterPrompt(unittest.TestCase):
    def test_every_prompt_is_visible_before_the_program_waits(self):
        process = subprocess.Popen(COMMAND, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(process.stdout.close)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        for prompt, answer in DIALOGUE["turns"]:
            read_until(process.stdout.fileno(), printed(prompt))
            process.stdin.write(answer)
            process.stdin.flush()
        read_until(process.stdout.fileno(), printed(DIALOGUE["last"]))
        process.stdin.close()
        self.assertEqual(process.wait(timeout=5), 0)


class FailedStreams(unittest.TestCase):
    def test_output_that_cannot_be_written_fails_the_run(self):
        def close_output():
            os.close(1)

        full_disk = open("/dev/full", "wb")
        self.addCleanup(full_disk.close)
        cases = {
            "full disk": (full_disk, None, "No space left on device"),
            "closed descriptor": (subprocess.DEVNULL, close_output, "Bad file descriptor"),
        }
        for name, (stdout, prepare, reason) in cases.items():
            with self.subTest(output=name):
                # Standard input stays open: the program must stop reading
                # by itself as soon as a write has failed.
                process = subprocess.Popen(COMMAND, stdin=subprocess.PIPE, stdout=stdout,
                                           stderr=subprocess.PIPE, preexec_fn=prepare)
                self.addCleanup(lambda p=process: p.poll() is None and p.kill())
                process.stdin.write(ANSWERS * 2)
                process.stdin.flush()
                _, error = process.communicate(timeout=10)
                self.assertEqual(process.returncode, 1)
                self.assertEqual(error, printed(f"{NAME}: write error: {reason}\n".encode()))

    def test_input_that_cannot_be_read_fails_the_run(self):
        # Reading a directory fails; the dialogue ends as at the end of input.
        directory = os.open("/", os.O_RDONLY)
        self.addCleanup(os.close, directory)
        run = subprocess.run(COMMAND, stdin=directory, capture_output=True, timeout=30)
        self.assertEqual(run.returncode, 1)
        reason = rb".+" if WINE else b"Is a directory"
        self.assertRegex(run.stderr, NAME.encode() + b": read error: " + reason + LINE_END + b"$")


@unittest.skipUnless(NAME == "phoneword", "a phoneword dialogue")
class LongWord(unittest.TestCase):
    def test_a_word_of_100000_letters_is_converted_whole(self):
        prompt = DIALOGUE["turns"][0][0]
        run = subprocess.run(COMMAND, input=b"a" * 100000 + b"\n", capture_output=True,
                             timeout=30)
        expected = printed(prompt + b"222-" + b"2" * 99997 + b"\n" +
                           b"ERROR - phone number is too long!\n" + prompt + b"\n")
        self.assertEqual(without_windows_pause(run.stdout) if WINE else run.stdout, expected)
        self.assertEqual((run.returncode, run.stderr), (0, b""))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
