#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What a program does when its standard streams are pipes, files and odd
descriptors instead of a terminal: its command line, a reader that answers
each prompt only after it has seen it, input that arrives a byte at a time
or in pieces cut where a read must carry what is left of the last one,
non-blocking pipes, output that cannot be written, a limit on memory, and,
for phoneword, words far longer than any buffer.

usage: console_test.py phoneword|waterbill VERSION COMMAND... [-- CASE...]

COMMAND runs the program (see run_fixture.py). After --, what unittest
takes: the cases to run (CLASS or CLASS.test_NAME) and its options, such as
-k PATTERN; without them every case runs. A Windows build prints \\r\\n line
ends, which are compared as its user receives them, and the tests that need
POSIX descriptors do not apply to it. SANITIZED=1 in the environment says
that the program is built with the sanitizers, whose shadow memory no
address-space limit leaves room for; EMULATED=1, that it runs under
qemu-user, whose own address space no limit fits either.
ALLOCATION_COUNTER names the library that counts the program's allocations
(tests/support/count_allocations.cpp), where one is built.
"""
import fcntl
import os
import resource
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import dialogues
import tools
from dialogues import (ACCOUNT_PROMPT, COPYRIGHT, GALLONS_PROMPT, PHONEWORD_PROMPT, STANDARD,
                       TYPE_CODE_PROMPT, UNKNOWN_TYPE_CODE, first_difference,
                       is_windows)
from processes import (DEADLINE_SECONDS, end, peak_memory_kib, read_exactly, transfers_of,
                       wait_for_transfers, wait_until_drained)

ARGUMENTS, CASES = tools.split_command_line(sys.argv)
if len(ARGUMENTS) < 3 or ARGUMENTS[0] not in STANDARD:
    tools.exit_with_usage(__doc__)
NAME, VERSION, COMMAND = ARGUMENTS[0], ARGUMENTS[1], ARGUMENTS[2:]
WINDOWS = is_windows(COMMAND)
SANITIZED = os.environ.get("SANITIZED") == "1"
EMULATED = os.environ.get("EMULATED") == "1"
ALLOCATION_COUNTER = os.environ.get("ALLOCATION_COUNTER")
LINE_END = b"\r\n" if WINDOWS else b"\n"
DIALOGUE = STANDARD[NAME]
ANSWERS = DIALOGUE.answers
F_SETPIPE_SZ = 1031  # fcntl.h, Linux


def repeated(count):
    """Input that goes through one turn of the dialogue `count` times, and
    all that the program prints for it: a line of three words, or an
    unknown type code."""
    if NAME == "phoneword":
        turn = (PHONEWORD_PROMPT + b"724-6837\n" +
                PHONEWORD_PROMPT + b"435-56\nERROR - phone number is too short!\n" +
                PHONEWORD_PROMPT + b"\nERROR - Q is not allowed\n\n")
        return b"painter hello quiz\n" * count + b"#\n", turn * count + PHONEWORD_PROMPT
    return (b"1234\n" + b"x\n" * count + b"h\n1000\n",
            ACCOUNT_PROMPT + (TYPE_CODE_PROMPT + UNKNOWN_TYPE_CODE) * count + TYPE_CODE_PROMPT +
            GALLONS_PROMPT + DIALOGUE.last)


# Input that makes some 3 MB of output, and that output.
MUCH_OUTPUT = repeated({"phoneword": 20000, "waterbill": 30000}[NAME])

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
            (b"\n", DIALOGUE.last))),
        # The complaint shows before the program reads on for the rest of
        # the unreadable answer's line, which it drops.
        "an unreadable answer whose line has not ended": (ACCOUNT_PROMPT, (
            (b"ten", b"Fatal error: Invalid input.\n"),
            (b" gallons\n1234\nh\n1000\n",
             ACCOUNT_PROMPT + TYPE_CODE_PROMPT + GALLONS_PROMPT + DIALOGUE.last))),
        "a read that ends inside the next answer": (ACCOUNT_PROMPT, (
            (b"1234\nh", TYPE_CODE_PROMPT + GALLONS_PROMPT),
            (b"\n1000\n", DIALOGUE.last))),
    },
}

# A program that waits in poll() for a slow reader or writer makes a few
# read or write calls for each piece the other end moves, and some to start
# and end (the loader's, the sanitizers'). One that asks again at once makes
# them by the hundred thousand while it waits, however fast the machine.
CALLS_PER_PIECE = 4
CALLS_TO_START_AND_END = 1000


def printed(text):
    """`text`, written with \\n line ends, as the program prints it."""
    return dialogues.printed(text, COMMAND)


def run(data, **options):
    """Runs the program with `data` as its whole input, given at once."""
    return subprocess.run(COMMAND, input=data, capture_output=True, timeout=120, **options)


def feed(pipe, data, piece=None, pause=0.0):
    """Writes `data` into `pipe` from a thread, `piece` bytes at a time with
    `pause` seconds between, then closes it. Returns the count of pieces."""
    size = piece or len(data) or 1

    def write():
        try:
            for start in range(0, len(data), size):
                os.write(pipe, data[start:start + size])
                time.sleep(pause)
        except BrokenPipeError:
            pass
        finally:
            os.close(pipe)
    thread = threading.Thread(target=write, daemon=True)
    thread.start()
    return -(-len(data) // size)


def read_all(pipe, piece=65536, pause=0.0):
    """Reads `pipe` to its end, `piece` bytes at a time with `pause` seconds
    between, and closes it. Returns what it read and the count of reads that
    found something."""
    chunks = []
    while chunk := os.read(pipe, piece):
        chunks.append(chunk)
        time.sleep(pause)
    os.close(pipe)
    return b"".join(chunks), len(chunks)


def peak_memory_while_waiting(data, shown_last):
    """Runs the program on `data` and, once its output ends with
    `shown_last`, which it writes out only when it is about to wait for more
    input, reads its peak resident memory in KiB; then ends its input.
    Returns (output, status, standard error, peak)."""
    with tempfile.TemporaryFile() as errors:
        to_program, from_us = os.pipe()
        process = subprocess.Popen(COMMAND, stdin=to_program, stdout=subprocess.PIPE,
                                   stderr=errors)
        os.close(to_program)
        try:
            # The copy is closed after the data; from_us keeps the input open.
            feed(os.dup(from_us), data)
            chunks, tail = [], b""
            while not tail.endswith(shown_last):
                chunk = os.read(process.stdout.fileno(), 1 << 20)
                if not chunk:
                    raise AssertionError(f"output ended before {shown_last!r}")
                chunks.append(chunk)
                tail = (tail + chunk)[-len(shown_last):]
            peak = peak_memory_kib(process.pid)
        finally:
            os.close(from_us)
        chunks.append(process.stdout.read())
        process.stdout.close()
        process.wait(timeout=DEADLINE_SECONDS)
        errors.seek(0)
        return b"".join(chunks), process.returncode, errors.read(), peak


class OutputTest(unittest.TestCase):
    def assertOutput(self, actual, expected):
        """Fails, saying where they part, unless `actual` is `expected` as
        the program prints it."""
        difference = first_difference(actual, printed(expected))
        if difference:
            self.fail(difference)


class CommandLine(unittest.TestCase):
    """--help and --version are answered instead of the dialogue, "--" ends
    the options, and any other argument is refused: no dialogue and no
    pause, though the answers are there to read. What is printed is
    compared byte for byte, with the line ends the program's system uses."""

    def run_with(self, *arguments, stdout=subprocess.PIPE):
        return subprocess.run([*COMMAND, *arguments], input=ANSWERS, stdout=stdout,
                              stderr=subprocess.PIPE, timeout=60)

    def test_help_says_what_the_program_does_and_where_its_manual_is(self):
        result = self.run_with("--help")
        manual = f"README.txt, beside {NAME}.exe" if WINDOWS else f"man {NAME}"
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertTrue(result.stdout.startswith(printed(f"Usage: {NAME} [--help | --version]\n"
                                                         .encode())), result.stdout)
        self.assertTrue(result.stdout.endswith(printed(f"{NAME} takes no other arguments.\n"
                                                       f"Full documentation: {manual}\n"
                                                       .encode())), result.stdout)

    def test_version_names_the_release_its_copyright_and_license(self):
        result = self.run_with("--version")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(result.stdout, printed(f"{NAME} (phoneword-waterbill) {VERSION}\n"
                                                f"{COPYRIGHT}\nLicense: MIT\n".encode()))

    def test_a_double_dash_alone_ends_the_options_and_the_dialogue_runs(self):
        result = self.run_with("--")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(result.stdout, printed(DIALOGUE.output))

    def test_any_other_argument_is_a_usage_error(self):
        # Each case: the arguments, and what the message calls the one named.
        cases = {("--bogus",): "unrecognized option", ("-h",): "unrecognized option",
                 ("painter",): "extra operand", ("-",): "extra operand",
                 ("--", "painter"): "extra operand", ("--", "--help"): "extra operand",
                 ("--", "--"): "extra operand"}
        for arguments, what in cases.items():
            with self.subTest(arguments=arguments):
                result = self.run_with(*arguments)
                self.assertEqual((result.returncode, result.stdout), (2, b""))
                self.assertEqual(result.stderr,
                                 printed(f"{NAME}: {what} '{arguments[-1]}'\n"
                                         f"Try '{NAME} --help' for more information.\n"
                                         .encode()))

    def test_help_that_cannot_be_written_fails_the_run(self):
        with open("/dev/full", "wb") as full_disk:
            result = self.run_with("--help", stdout=full_disk)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr,
                         printed(f"{NAME}: write error: No space left on device\n".encode()))


class AnswerAfterPrompt(unittest.TestCase):
    def test_every_prompt_is_visible_before_the_program_waits(self):
        process = subprocess.Popen(COMMAND, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(process.stdout.close)
        self.addCleanup(end, process)
        for shown, answer in DIALOGUE.turns:
            read_exactly(process.stdout.fileno(), printed(shown), DEADLINE_SECONDS)
            process.stdin.write(answer)
            process.stdin.flush()
        read_exactly(process.stdout.fileno(), printed(DIALOGUE.last), DEADLINE_SECONDS)
        process.stdin.close()
        self.assertEqual(process.wait(timeout=DEADLINE_SECONDS), 0)


class InputThatTrickles(OutputTest):
    def test_input_that_arrives_a_byte_at_a_time_is_read_whole(self):
        # Each read finds a byte or two: none may be lost or taken for the end.
        to_program, from_us = os.pipe()
        process = subprocess.Popen(COMMAND, stdin=to_program, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        os.close(to_program)
        feed(from_us, ANSWERS, piece=1, pause=0.005)
        output, errors = process.communicate(timeout=DEADLINE_SECONDS)
        self.assertEqual((errors, process.returncode), (b"", 0))
        self.assertOutput(output, DIALOGUE.output)

    def test_input_cut_where_a_read_must_carry_what_is_left_of_the_last(self):
        # Each piece is written once the program has read the one before and
        # printed what it prints for it, so that each read ends where a
        # piece does, as with a slow writer.
        for case, (first, pieces) in PIECES[NAME].items():
            with self.subTest(case=case):
                to_program, from_us = os.pipe()
                process = subprocess.Popen(COMMAND, stdin=to_program, stdout=subprocess.PIPE,
                                           stderr=subprocess.PIPE)
                os.close(to_program)
                try:
                    read_exactly(process.stdout.fileno(), printed(first), DEADLINE_SECONDS)
                    for piece, shown in pieces[:-1]:
                        os.write(from_us, piece)
                        wait_until_drained(from_us, DEADLINE_SECONDS)
                        read_exactly(process.stdout.fileno(), printed(shown), DEADLINE_SECONDS)
                    os.write(from_us, pieces[-1][0])
                finally:
                    os.close(from_us)
                    rest, errors = process.communicate(timeout=DEADLINE_SECONDS)
                self.assertEqual((errors, process.returncode), (b"", 0))
                self.assertOutput(rest, pieces[-1][1])


@unittest.skipIf(WINDOWS, "non-blocking POSIX descriptors")
class NonBlockingStreams(OutputTest):
    """A parent may hand over non-blocking pipes, whose reads and writes fail
    with EAGAIN instead of waiting. The program must then wait in poll(),
    not ask again and again: it is held to a few calls for each piece that
    the other end moves."""

    def test_output_to_a_slow_reader_all_arrives_and_the_program_waits_in_poll(self):
        data, expected = MUCH_OUTPUT
        from_program, to_us = os.pipe()
        os.set_blocking(to_us, False)
        # A small pipe, so that it is full again and again.
        fcntl.fcntl(to_us, F_SETPIPE_SZ, 4096)
        to_program, from_us = os.pipe()
        process = subprocess.Popen(COMMAND, stdin=to_program, stdout=to_us,
                                   stderr=subprocess.PIPE)
        self.addCleanup(end, process)
        os.close(to_us)
        os.close(to_program)
        feed(from_us, data)
        output, reads = read_all(from_program, piece=4096, pause=0.002)
        errors = process.stderr.read()
        process.stderr.close()
        transfers = wait_for_transfers(process)
        self.assertEqual((process.returncode, errors), (0, b""))
        self.assertOutput(output, expected)
        self.assertLess(transfers.write_calls, CALLS_PER_PIECE * reads + CALLS_TO_START_AND_END,
                        f"the program did not wait for the reader, who read {reads} times")

    def test_input_from_a_slow_writer_is_all_read_and_the_program_waits_in_poll(self):
        data, expected = repeated({"phoneword": 200, "waterbill": 2000}[NAME])
        to_program, from_us = os.pipe()
        os.set_blocking(to_program, False)
        process = subprocess.Popen(COMMAND, stdin=to_program, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        self.addCleanup(end, process)
        os.close(to_program)
        writes = feed(from_us, data, piece=100, pause=0.05)
        output = process.stdout.read()
        errors = process.stderr.read()
        process.stdout.close()
        process.stderr.close()
        transfers = wait_for_transfers(process)
        self.assertEqual((errors, process.returncode), (b"", 0))
        self.assertOutput(output, expected)
        self.assertLess(transfers.read_calls, CALLS_PER_PIECE * writes + CALLS_TO_START_AND_END,
                        f"the program did not wait for the writer, who wrote {writes} times")


class FailedStreams(unittest.TestCase):
    def run_failing(self, stdout, prepare=None, stdin=subprocess.PIPE):
        """Runs the program; returns (status, stderr). A piped input gets
        the first answer only and stays open until the program has ended:
        the dialogue would wait for the next, but it must stop reading by
        itself as soon as a write has failed."""
        process = subprocess.Popen(COMMAND, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE,
                                   preexec_fn=prepare)
        self.addCleanup(end, process)
        if stdin == subprocess.PIPE:
            self.addCleanup(process.stdin.close)
            try:
                os.write(process.stdin.fileno(), DIALOGUE.turns[0][1])
            except BrokenPipeError:
                pass  # it failed its first write, and ended, before reading
        try:
            process.wait(timeout=DEADLINE_SECONDS)
        except subprocess.TimeoutExpired:
            self.fail("the program read on after a write had failed")
        error = process.stderr.read()
        process.stderr.close()
        return process.returncode, error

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
                self.assertEqual(error, printed(f"{NAME}: write error: {reason}\n".encode()))

    @unittest.skipIf(WINDOWS, "file size limits of POSIX")
    def test_a_write_that_first_fails_at_exit_fails_the_run(self):
        # The last write happens at exit: a file-size limit one byte short of
        # the output is met only there.
        whole = printed(DIALOGUE.output)
        with tempfile.TemporaryFile() as answers, tempfile.TemporaryFile() as output:
            answers.write(ANSWERS)
            answers.seek(0)

            def limit_file_size():
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                limit = len(whole) - 1
                resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

            status, error = self.run_failing(output, limit_file_size, stdin=answers)
            self.assertEqual(status, 1)
            self.assertEqual(error, f"{NAME}: write error: File too large\n".encode())
            output.seek(0)
            self.assertEqual(output.read(), whole[:-1])

    @unittest.skipIf(WINDOWS, "SIGPIPE of POSIX")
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
        result = subprocess.run(COMMAND, stdin=directory, capture_output=True, timeout=DEADLINE_SECONDS)
        self.assertEqual(result.returncode, 1)
        reason = rb".+" if WINDOWS else b"Is a directory"
        self.assertRegex(result.stderr,
                         NAME.encode() + b": read error: " + reason + LINE_END + b"$")


@unittest.skipUnless(NAME == "phoneword", "a phoneword dialogue")
class FullOutputBuffer(OutputTest):
    def test_output_of_many_buffers_between_two_reads_is_all_written(self):
        # One read of short words makes many times the output buffer's worth
        # of prompts and messages, so the buffer fills again and again.
        count = 100000
        result = run(b"a " * count + b"#\n")
        expected = (PHONEWORD_PROMPT + b"2\nERROR - phone number is too short!\n") * count
        self.assertOutput(result.stdout, expected + PHONEWORD_PROMPT)
        self.assertEqual((result.returncode, result.stderr), (0, b""))


@unittest.skipUnless(NAME == "phoneword", "a phoneword dialogue")
class LongWords(OutputTest):
    """A word is whatever runs between whitespace, however long: far longer
    than the input and output buffers, and than memory if it were held."""

    # Under Wine, which is slower, the same cases at a smaller scale.
    SCALE = 1 << 20 if WINDOWS else 1 << 23

    def test_long_words_are_converted_in_full(self):
        n = self.SCALE
        cases = {
            "letters only": (b"a" * n, b"222-" + b"2" * (n - 3) + b"\n"
                             b"ERROR - phone number is too long!\n"),
            "rejected far in": (b"k" * n + b"q" + b"k" * n + b" painter",
                                b"555-" + b"5" * (n - 3) + b"\nERROR - Q is not allowed\n\n" +
                                PHONEWORD_PROMPT + b"724-6837\n"),
            "rejected first": (b"#" + b"a" * n, b"\nERROR - # is not allowed\n\n"),
        }
        for name, (word, converted) in cases.items():
            with self.subTest(word=name):
                result = run(word + b"\n")
                self.assertOutput(result.stdout,
                                  PHONEWORD_PROMPT + converted + PHONEWORD_PROMPT + b"\n")
                self.assertEqual((result.returncode, result.stderr), (0, b""))

    @unittest.skipIf(WINDOWS, "memory of a Linux process")
    def test_memory_stays_flat_however_long_the_word(self):
        n = 1 << 26
        _, _, _, baseline = peak_memory_while_waiting(b"", PHONEWORD_PROMPT)
        output, status, errors, peak = peak_memory_while_waiting(
            b"a" * n + b"\n", b"long!\n" + PHONEWORD_PROMPT)
        expected = (PHONEWORD_PROMPT + b"222-" + b"2" * (n - 3) +
                    b"\nERROR - phone number is too long!\n" + PHONEWORD_PROMPT + b"\n")
        self.assertEqual((status, errors), (0, b""))
        self.assertOutput(output, expected)
        self.assertLess(peak - baseline, 4096, f"peak {peak} KiB against {baseline} KiB")

    @unittest.skipIf(WINDOWS, "/dev/zero and /proc of Linux")
    def test_a_word_without_end_is_rejected_and_read_for_as_long_as_it_runs(self):
        # Far more than the buffers hold, and than would leave memory flat if
        # the word were kept.
        enough = 1 << 24
        _, _, _, baseline = peak_memory_while_waiting(b"", PHONEWORD_PROMPT)
        with open("/dev/zero", "rb") as zeros:
            process = subprocess.Popen(COMMAND, stdin=zeros, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE)
        self.addCleanup(process.stderr.close)
        self.addCleanup(process.stdout.close)
        self.addCleanup(end, process)
        read_exactly(process.stdout.fileno(), PHONEWORD_PROMPT + b"\nERROR - \0 is not allowed\n",
                     DEADLINE_SECONDS)
        # However slow each read, the program fails only if it stops reading.
        read, deadline = 0, time.monotonic() + DEADLINE_SECONDS
        while process.poll() is None and read < enough:
            now_read = transfers_of(process.pid).bytes_read
            if now_read > read:
                read, deadline = now_read, time.monotonic() + DEADLINE_SECONDS
            self.assertLess(time.monotonic(), deadline, f"it stopped reading after {read} bytes")
            time.sleep(0.01)
        peak = peak_memory_kib(process.pid)
        self.assertIsNone(process.poll(), "the program did not go on reading")
        self.assertLess(peak - baseline, 4096, f"peak {peak} KiB against {baseline} KiB")


@unittest.skipUnless(ALLOCATION_COUNTER, "no allocation counter for this build")
class Allocations(unittest.TestCase):
    """Nothing is allocated for what is read: a run on far more input, or on
    one word far longer than the buffers, allocates as often as the
    standard dialogue does, on every architecture."""

    def allocations(self, data):
        """How often the program calls malloc() in a run on `data`."""
        with tempfile.TemporaryDirectory() as scratch:
            count_file = os.path.join(scratch, "count")
            environment = dict(os.environ, ALLOCATION_COUNT_FILE=count_file)
            # Under qemu-user the library is the program's, not qemu's.
            preload = "QEMU_SET_ENV" if EMULATED else "LD_PRELOAD"
            environment[preload] = f"LD_PRELOAD={ALLOCATION_COUNTER}" if EMULATED else ALLOCATION_COUNTER
            result = run(data, env=environment)
            self.assertEqual(result.stderr, b"")
            with open(count_file) as count:
                return int(count.read())

    def test_a_run_allocates_no_more_however_much_it_reads(self):
        cases = {"much output": MUCH_OUTPUT[0]}
        if NAME == "phoneword":
            cases["a word of 4 MiB"] = b"Kk" * (1 << 21) + b"q" + b"k" * 100 + b" #\n"
        standard = self.allocations(ANSWERS)
        for name, data in cases.items():
            with self.subTest(input=name):
                self.assertEqual(self.allocations(data), standard)


@unittest.skipIf(WINDOWS, "address-space limits of POSIX")
@unittest.skipIf(SANITIZED, "the sanitizers' shadow memory needs more than any limit leaves")
@unittest.skipIf(EMULATED, "qemu-user's own address space fits no such limit")
class AddressSpaceLimits(unittest.TestCase):
    """Memory cannot run out halfway: the program allocates nothing once it
    has started, so under any limit on its address space at which it starts
    at all, it runs the dialogue as usual."""

    def run_limited(self, kib):
        """Runs the standard dialogue with its address space limited to
        `kib` KiB. Returns the result, or None where the program did not
        start: the kernel could not load it, or the dynamic loader could not
        map its libraries, which it says in words of its own and status 127.
        The programs never exit with 127 themselves."""
        def limit():
            resource.setrlimit(resource.RLIMIT_AS, (kib * 1024, kib * 1024))

        try:
            result = subprocess.run(COMMAND, input=ANSWERS, capture_output=True,
                                    preexec_fn=limit, timeout=30)
        except OSError:
            return None
        return None if result.returncode == 127 else result

    def smallest_limit_that_starts(self):
        """The smallest limit, to 16 KiB, at which the program starts."""
        low, high = 256, 1 << 20
        self.assertIsNotNone(self.run_limited(high), "it does not start even with 1 GiB")
        while high - low > 16:
            middle = (low + high) // 2
            if self.run_limited(middle) is None:
                low = middle
            else:
                high = middle
        return high

    def test_the_dialogue_runs_as_usual_at_any_limit_at_which_the_program_starts(self):
        lowest = self.smallest_limit_that_starts()
        for kib in range(lowest - 256, lowest + 2048, 16):
            result = self.run_limited(kib)
            if result is not None:
                with self.subTest(limit_kib=kib):
                    self.assertEqual((result.returncode, result.stderr), (0, b""))
                    self.assertEqual(result.stdout, DIALOGUE.output)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v", *CASES])
