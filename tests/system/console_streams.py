# SPDX-License-Identifier: MIT
"""The standard streams as pipes and files (console_test.py): a reader that
answers each prompt only after it has seen it, input that arrives a byte at
a time or in pieces cut where a read must carry what is left of the last
one, non-blocking pipes, and output or input that fails: a full disk, a
closed descriptor, a pipe whose reader has gone, a file-size limit, a read
error."""
import fcntl
import os
import resource
import signal
import subprocess
import tempfile

from dialogues import (ACCOUNT_PROMPT, GALLONS_PROMPT, PHONEWORD_PROMPT, STANDARD,
                       TYPE_CODE_PROMPT, much_output, repeated)
from processes import (DEADLINE_SECONDS, end, feed, read_all, read_exactly, read_stream,
                       wait_for_transfers, wait_until_drained)
from program import ProgramTest, skip_where

F_SETPIPE_SZ = 1031  # fcntl.h, Linux


def windows(program):
    return program.windows


# Input cut where a read must end for the program to carry what is left of
# it into the next read: after a '#' that may end the dialogue or start a
# word, inside a word, at its edges, inside an answer. Each case is what the
# program shows first, then each piece with all that the program prints once
# it has read it; the input ends after the last piece.
PIECES = {
    "phoneword": {
        "a # that ends a read, a word after it": (PHONEWORD_PROMPT, (
            (b"painters\n#", b"724-68377\nERROR - phone number is too long!\n" + PHONEWORD_PROMPT),
            (b"x\nabc\n#\n", b"\nERROR - # is not allowed\n\n" + PHONEWORD_PROMPT +
             b"222\nERROR - phone number is too short!\n" + PHONEWORD_PROMPT))),
        "a # that ends a read, a line end after it": (PHONEWORD_PROMPT, (
            (b"painter\n#", b"724-6837\n" + PHONEWORD_PROMPT),
            (b"\n", b""))),
        "a word cut before and after its hyphen": (PHONEWORD_PROMPT, (
            (b"pai", b"724"),
            (b"nt", b"-68"),
            (b"er\n#\n", b"37\n" + PHONEWORD_PROMPT))),
        "words cut at their edges": (PHONEWORD_PROMPT, (
            (b"painter", b"724-6837"),
            (b"\n", b"\n" + PHONEWORD_PROMPT),
            (b"hello", b"435-56"),
            (b" #\n", b"\nERROR - phone number is too short!\n" + PHONEWORD_PROMPT))),
    },
    "waterbill": {
        "an answer cut inside, and its line end alone": (ACCOUNT_PROMPT, (
            (b"12", b""),
            (b"34", b""),
            (b"\n", TYPE_CODE_PROMPT),
            (b"h\n1000", GALLONS_PROMPT),
            (b"\n", STANDARD["waterbill"].last))),
        # The complaint shows before the program reads on for the rest of
        # the unreadable answer's line, which it drops.
        "an unreadable answer whose line has not ended": (ACCOUNT_PROMPT, (
            (b"ten", b"Fatal error: Invalid input.\n"),
            (b" gallons\n1234\nh\n1000\n",
             ACCOUNT_PROMPT + TYPE_CODE_PROMPT + GALLONS_PROMPT + STANDARD["waterbill"].last))),
        "a read that ends inside the next answer": (ACCOUNT_PROMPT, (
            (b"1234\nh", TYPE_CODE_PROMPT + GALLONS_PROMPT),
            (b"\n1000\n", STANDARD["waterbill"].last))),
    },
}

# A program that waits in poll() for a slow reader or writer makes a few
# read or write calls for each piece the other end moves, and some to start
# and end (the loader's, the sanitizers'). One that asks again at once makes
# them by the hundred thousand while it waits, however fast the machine.
CALLS_PER_PIECE = 4
CALLS_TO_START_AND_END = 1000


class AnswerAfterPrompt(ProgramTest):
    def test_every_prompt_is_visible_before_the_program_waits(self):
        process = subprocess.Popen(self.program.command, stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE)
        self.addCleanup(process.stdout.close)
        self.addCleanup(end, process)
        dialogue = self.program.dialogue
        for shown, answer in dialogue.turns:
            read_exactly(process.stdout.fileno(), self.program.printed(shown))
            process.stdin.write(answer)
            process.stdin.flush()
        read_exactly(process.stdout.fileno(), self.program.printed(dialogue.last))
        process.stdin.close()
        self.assertEqual(process.wait(timeout=DEADLINE_SECONDS), 0)


class InputThatTrickles(ProgramTest):
    def test_input_that_arrives_a_byte_at_a_time_is_read_whole(self):
        # Each read finds a byte or two: none may be lost or taken for the end.
        to_program, from_us = os.pipe()
        process = subprocess.Popen(self.program.command, stdin=to_program,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(end, process)
        os.close(to_program)
        feed(from_us, self.program.dialogue.answers, piece=1, pause=0.005)
        output, errors = process.communicate(timeout=DEADLINE_SECONDS)
        self.assertEqual((errors, process.returncode), (b"", 0))
        self.assertOutput(output, self.program.dialogue.output)

    def test_input_cut_where_a_read_must_carry_what_is_left_of_the_last(self):
        # Each piece is written once the program has read the one before and
        # printed what it prints for it, so that each read ends where a
        # piece does, as with a slow writer.
        printed = self.program.printed
        for case, (first, pieces) in PIECES[self.program.name].items():
            with self.subTest(case=case):
                to_program, from_us = os.pipe()
                process = subprocess.Popen(self.program.command, stdin=to_program,
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                self.addCleanup(end, process)
                os.close(to_program)
                try:
                    read_exactly(process.stdout.fileno(), printed(first))
                    for piece, shown in pieces[:-1]:
                        os.write(from_us, piece)
                        wait_until_drained(from_us)
                        read_exactly(process.stdout.fileno(), printed(shown))
                    os.write(from_us, pieces[-1][0])
                finally:
                    os.close(from_us)
                    rest, errors = process.communicate(timeout=DEADLINE_SECONDS)
                self.assertEqual((errors, process.returncode), (b"", 0))
                self.assertOutput(rest, pieces[-1][1])


@skip_where(windows, "non-blocking POSIX descriptors")
class NonBlockingStreams(ProgramTest):
    """A parent may hand over non-blocking pipes, whose reads and writes fail
    with EAGAIN instead of waiting. The program must then wait in poll(),
    not ask again and again: it is held to a few calls for each piece that
    the other end moves."""

    def test_output_to_a_slow_reader_all_arrives_and_the_program_waits_in_poll(self):
        data, expected = much_output(self.program.name)
        from_program, to_us = os.pipe()
        os.set_blocking(to_us, False)
        # A small pipe, so that it is full again and again.
        fcntl.fcntl(to_us, F_SETPIPE_SZ, 4096)
        to_program, from_us = os.pipe()
        process = subprocess.Popen(self.program.command, stdin=to_program, stdout=to_us,
                                   stderr=subprocess.PIPE)
        self.addCleanup(end, process)
        os.close(to_us)
        os.close(to_program)
        feed(from_us, data)
        output, reads = read_all(from_program, piece=4096, pause=0.002)
        errors = read_stream(process.stderr)
        transfers = wait_for_transfers(process)
        self.assertEqual((process.returncode, errors), (0, b""))
        self.assertOutput(output, expected)
        self.assertLess(transfers.write_calls, CALLS_PER_PIECE * reads + CALLS_TO_START_AND_END,
                        f"the program did not wait for the reader, who read {reads} times")

    def test_input_from_a_slow_writer_is_all_read_and_the_program_waits_in_poll(self):
        data, expected = repeated(self.program.name,
                                  {"phoneword": 200, "waterbill": 2000}[self.program.name])
        to_program, from_us = os.pipe()
        os.set_blocking(to_program, False)
        from_program, to_us = os.pipe()
        process = subprocess.Popen(self.program.command, stdin=to_program, stdout=to_us,
                                   stderr=subprocess.PIPE)
        self.addCleanup(end, process)
        os.close(to_program)
        os.close(to_us)
        writes = feed(from_us, data, piece=100, pause=0.05)
        output, _ = read_all(from_program)
        errors = read_stream(process.stderr)
        transfers = wait_for_transfers(process)
        self.assertEqual((errors, process.returncode), (b"", 0))
        self.assertOutput(output, expected)
        self.assertLess(transfers.read_calls, CALLS_PER_PIECE * writes + CALLS_TO_START_AND_END,
                        f"the program did not wait for the writer, who wrote {writes} times")


class FailedStreams(ProgramTest):
    def run_failing(self, stdout, prepare=None, stdin=subprocess.PIPE):
        """Runs the program; returns (status, stderr). A piped input gets
        the first answer only and stays open until the program has ended:
        the dialogue would wait for the next, but it must stop reading by
        itself as soon as a write has failed."""
        process = subprocess.Popen(self.program.command, stdin=stdin, stdout=stdout,
                                   stderr=subprocess.PIPE, preexec_fn=prepare)
        self.addCleanup(end, process)
        if stdin == subprocess.PIPE:
            self.addCleanup(process.stdin.close)
            # The copy is closed after what is given; process.stdin keeps the
            # input open.
            feed(os.dup(process.stdin.fileno()), self.program.dialogue.turns[0][1])
        try:
            process.wait(timeout=DEADLINE_SECONDS)
        except subprocess.TimeoutExpired:
            self.fail("the program read on after a write had failed")
        return process.returncode, read_stream(process.stderr)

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
                status, error = self.run_failing(stdout, prepare)
                self.assertEqual(status, 1)
                self.assertEqual(error, self.program.printed(
                    f"{self.program.name}: write error: {reason}\n".encode()))

    @skip_where(windows, "file size limits of POSIX")
    def test_a_write_that_first_fails_at_exit_fails_the_run(self):
        # The last write happens at exit: a file-size limit one byte short of
        # the output is met only there.
        whole = self.program.printed(self.program.dialogue.output)
        with tempfile.TemporaryFile() as answers, tempfile.TemporaryFile() as output:
            answers.write(self.program.dialogue.answers)
            answers.seek(0)

            def limit_file_size():
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                limit = len(whole) - 1
                resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

            status, error = self.run_failing(output, limit_file_size, stdin=answers)
            self.assertEqual(status, 1)
            self.assertEqual(error, f"{self.program.name}: write error: File too large\n".encode())
            output.seek(0)
            self.assertEqual(output.read(), whole[:-1])

    @skip_where(windows, "SIGPIPE of POSIX")
    def test_a_pipe_whose_reader_has_gone_ends_the_program_by_sigpipe(self):
        # As other command-line programs end under `| head`: by the signal,
        # without a message.
        from_program, to_us = os.pipe()
        os.close(from_program)
        self.addCleanup(os.close, to_us)
        status, error = self.run_failing(to_us)
        self.assertEqual((status, error), (-signal.SIGPIPE, b""))

    def test_input_that_cannot_be_read_fails_the_run(self):
        # Reading a directory fails; the dialogue ends as at the end of input.
        directory = os.open("/", os.O_RDONLY)
        self.addCleanup(os.close, directory)
        result = self.program.run(None, stdin=directory)
        self.assertEqual(result.returncode, 1)
        reason = rb".+" if self.program.windows else b"Is a directory"
        self.assertRegex(result.stderr, self.program.name.encode() + b": read error: " + reason +
                         self.program.printed(b"\n") + b"$")
