# SPDX-License-Identifier: MIT
"""The standard streams as pipes and files (console_test.py): a reader that
answers each prompt only after it has seen it, input that arrives a byte at
a time or in pieces cut where a read must carry what is left of the last
one, non-blocking pipes, how much of a file is read and how output is
written, the exact count and size of the reads and writes that each kind of
input costs, and output or input that fails: a full disk, a closed
descriptor, a pipe whose reader has gone, a file-size limit, a read
error."""
import fcntl
import os
import pathlib
import resource
import signal
import subprocess
import tempfile
from typing import NamedTuple

from dialogues import (ACCOUNT_PROMPT, GALLONS_PROMPT, KEYED_LETTERS, PHONEWORD_PROMPT, STANDARD,
                       TYPE_CODE_PROMPT, UNKNOWN_TYPE_CODE, much_output, phoneword_dialogue,
                       repeated)
from processes import (DEADLINE_SECONDS, end, feed, has_ended, read_all, read_at_least,
                       read_exactly, read_stream, transfers_of, wait_for, wait_for_transfers,
                       wait_until_drained)
from program import ProgramTest, skip_where
from run_fixture import read_fixture

F_SETPIPE_SZ = 1031  # fcntl.h, Linux
F_GETPIPE_SZ = 1032
# The pipe a program asks for where its output is a smaller one (README).
OUTPUT_PIPE = 256 * 1024
# Input is read in blocks of up to this many bytes (the manual pages).
INPUT_BLOCK = 64 * 1024
# Output collects in an area as large (platform/console_buffer.hpp).
OUTPUT_AREA = 64 * 1024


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
        "a line end cut between its \\r and its \\n": (PHONEWORD_PROMPT, (
            (b"painter\r", b"724-6837\n" + PHONEWORD_PROMPT),
            (b"\nhello\r", b"435-56\nERROR - phone number is too short!\n" + PHONEWORD_PROMPT),
            (b"\n#\r", b""))),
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
        "a line end cut between its \\r and its \\n": (ACCOUNT_PROMPT, (
            (b"1234\r", TYPE_CODE_PROMPT),
            (b"\nh\r", GALLONS_PROMPT),
            (b"\n1000\r\n", STANDARD["waterbill"].last))),
    },
}

# A program that waits in poll() for a slow reader or writer makes a few
# read or write calls for each piece the other end moves, and some to start
# and end (the loader's, the sanitizers'). One that asks again at once makes
# them by the hundred thousand while it waits, however fast the machine.
CALLS_PER_PIECE = 4
CALLS_TO_START_AND_END = 1000
# Dialogues whose input ends before the program is done with it.
ENDED_EARLY = {program: pathlib.Path(__file__).resolve().parents[1] / "fixtures" / program / name
               for program, name in (("phoneword", "end-after-word.in"),
                                     ("waterbill", "end-at-gallons.in"))}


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

    def start_between(self, stdin, stdout):
        """Starts the program with the pipe ends `stdin` and `stdout`,
        which it alone then holds, and standard error piped."""
        process = subprocess.Popen(self.program.command, stdin=stdin, stdout=stdout,
                                   stderr=subprocess.PIPE)
        self.addCleanup(end, process)
        os.close(stdin)
        os.close(stdout)
        return process

    def test_output_to_a_slow_reader_all_arrives_and_the_program_waits_in_poll(self):
        data, expected = much_output(self.program.name)
        from_program, to_us = os.pipe()
        os.set_blocking(to_us, False)
        # A small pipe, so that it is full again and again.
        fcntl.fcntl(to_us, F_SETPIPE_SZ, 4096)
        to_program, from_us = os.pipe()
        process = self.start_between(to_program, to_us)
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
        process = self.start_between(to_program, to_us)
        writes = feed(from_us, data, piece=100, pause=0.05)
        output, _ = read_all(from_program)
        errors = read_stream(process.stderr)
        transfers = wait_for_transfers(process)
        self.assertEqual((errors, process.returncode), (b"", 0))
        self.assertOutput(output, expected)
        self.assertLess(transfers.read_calls, CALLS_PER_PIECE * writes + CALLS_TO_START_AND_END,
                        f"the program did not wait for the writer, who wrote {writes} times")

    def test_input_that_ends_while_the_program_waits_ends_the_dialogue_once(self):
        # The writer closes its end only after the program has found the
        # pipe empty and waited: the end comes to a program in poll(), which
        # must take it as any end, not wait for more again and again.
        data, expected, status = read_fixture(ENDED_EARLY[self.program.name])
        to_program, from_us = os.pipe()
        os.set_blocking(to_program, False)
        from_program, to_us = os.pipe()
        process = self.start_between(to_program, to_us)
        writes = feed(from_us, data, piece=4, pause=0.05)
        most = CALLS_PER_PIECE * writes + CALLS_TO_START_AND_END
        wait_for(lambda: has_ended(process.pid) or transfers_of(process.pid).read_calls > most,
                 "the end of the dialogue")
        self.assertLessEqual(transfers_of(process.pid).read_calls, most,
                             "the program asked for more input after its end, again and again")
        output, _ = read_all(from_program)
        self.assertEqual((read_stream(process.stderr), process.wait()), (b"", status))
        self.assertOutput(output, expected)


class InputAndOutputInBulk(ProgramTest):
    """Input is read in blocks of up to 64 KiB, and output is written in few
    large writes: whatever a read brought after the dialogue's end is taken,
    so that `{ phoneword > /dev/null; cat; } < words.txt` leaves cat nothing
    of a short file, and of a long one all but what the first read took."""

    def test_a_file_is_taken_in_blocks_of_up_to_64_kib(self):
        answers = self.program.dialogue.answers
        cases = {"a short file": answers + b"more words\n",
                 "a long file": answers + b"more words\n" * (3 * INPUT_BLOCK // 11)}
        for name, data in cases.items():
            with self.subTest(input=name), tempfile.TemporaryFile() as file:
                file.write(data)
                file.seek(0)
                result = self.program.run(None, stdin=file)
                taken = os.lseek(file.fileno(), 0, os.SEEK_CUR)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(result.stdout, self.program.printed(self.program.dialogue.output))
                if name == "a short file":
                    self.assertEqual(taken, len(data), "the short file was not all taken")
                else:
                    self.assertLessEqual(taken, INPUT_BLOCK, "more than the first block was taken")

    @skip_where(windows, "/proc of Linux")
    def test_a_long_dialogue_goes_out_in_few_large_writes(self):
        # A write for each line or prompt would be tens of thousands.
        data, expected = much_output(self.program.name)
        with tempfile.TemporaryFile() as file:
            file.write(data)
            file.seek(0)
            from_program, to_us = os.pipe()
            process = subprocess.Popen(self.program.command, stdin=file, stdout=to_us,
                                       stderr=subprocess.PIPE)
            self.addCleanup(end, process)
            os.close(to_us)
            output, _ = read_all(from_program)
            errors = read_stream(process.stderr)
            transfers = wait_for_transfers(process)
        self.assertEqual((errors, process.returncode), (b"", 0))
        self.assertOutput(output, expected)
        self.assertLess(transfers.write_calls, len(output) // 16384 + 16,
                        f"{len(output)} bytes in {transfers.write_calls} writes")


class Cost(NamedTuple):
    """What an input costs as the console's design gives it: `data`, all
    the program prints for it, and how much of that it has printed before
    each of its reads. A read asks for a whole block, INPUT_BLOCK, and a
    file or a full pipe gives it as much, until the input is all taken; a
    read after that finds its end. The output goes out each time the output
    area is full, then with what is left of it before each read and at
    exit. `room` is how full is full: a turn that needs more room than is
    left has the area go out first, so a write may leave up to `room` bytes
    of it unused (0 where what is printed fills it to the last byte)."""
    data: bytes
    output: bytes
    printed_before_reads: tuple
    room: int

    def reads(self):
        """(asked, returned) of each read."""
        return [(INPUT_BLOCK, max(0, min(INPUT_BLOCK, len(self.data) - block * INPUT_BLOCK)))
                for block in range(len(self.printed_before_reads))]

    def writes(self):
        """(writes, bytes) before each read, and after the last one. Fails
        where `room` leaves the count open, as for an output of exactly a
        full area: choose another size of input."""
        marks = (0, *self.printed_before_reads, len(self.output))
        expected = []
        for start, stop in zip(marks, marks[1:]):
            fewest, most = -(-(stop - start) // OUTPUT_AREA), -(-(stop - start) //
                                                              (OUTPUT_AREA - self.room))
            if fewest != most:
                raise ValueError(f"{stop - start} bytes between two reads take {fewest} writes "
                                 f"or up to {most}: the case must be sized otherwise")
            expected.append((fewest, stop - start))
        return expected


def printed_before_reads(data):
    """How much phoneword has printed of its dialogue for `data` before each
    of its reads, `data` holding no word # alone, which would end the
    dialogue, and ending in whitespace: the turns of the words that have
    ended, the prompt after them, and the digits of the letters read so far
    of a word that a read cuts, which are converted as they are read, with
    the hyphen after the third. Only a word of keyed letters may be cut."""
    printed, taken, turns = [], 0, 0
    for offset in (*range(0, len(data), INPUT_BLOCK), len(data)):
        word = max(data.rfind(blank, taken, offset) for blank in b" \t\n\v\f\r") + 1
        word = max(word, taken)
        turns += len(phoneword_dialogue(data[taken:word])) - len(PHONEWORD_PROMPT) - 1
        taken, letters = word, data[word:offset]
        if letters.translate(None, KEYED_LETTERS):
            raise ValueError(f"a read cuts {letters[:20]!r}, which is no word of keyed letters")
        printed.append(turns + len(PHONEWORD_PROMPT) + len(letters) + (len(letters) > 3))
    return tuple(printed)


def in_blocks(words, blocks):
    """`words` a line each, again and again, in `blocks` blocks of input,
    each filled up with blanks after its last whole line, so that every read
    ends between two turns; then the words once more."""
    block, turn = bytearray(), 0
    while len(block) + len(words[turn % len(words)]) + 1 <= INPUT_BLOCK:
        block += words[turn % len(words)] + b"\n"
        turn += 1
    return (bytes(block) + b" " * (INPUT_BLOCK - len(block))) * blocks + b"\n".join(words) + b"\n"


def keyed_words(*lengths):
    """Words of these lengths, of every key in both cases, each from a
    further place of the letters, which repeat every 47, a length that
    shares no factor with any of the console's sizes."""
    def word(start, length):
        letters = KEYED_LETTERS[1:]
        return (letters * (length // len(letters) + 2))[start:start + length]
    return [word((7 * i) % 47, length) for i, length in enumerate(lengths)]


def phoneword_cost(data, room):
    return Cost(data, phoneword_dialogue(data), printed_before_reads(data), room)


# A turn has the output area go out when the area cannot take its whole
# output: the prompt, a word's digits, a hyphen, a line end and a message.
# No turn of the words below needs 256 bytes.
TURN_ROOM = 256
# Sizes in blocks of input: a few for words, each many turns; one less than
# a pipe of 1 MiB holds for an answer of a megabyte, which the program must
# take in as many reads.
FEW_BLOCKS = 4
MEGABYTE_BLOCKS = 15
WATERBILL_REST = b"1234\nh\n1000\n"
INVALID_INPUT = b"Fatal error: Invalid input.\n"
WATERBILL_OUTPUT = STANDARD["waterbill"].output


def unknown_type_codes(count, blocks):
    """waterbill's Cost for the account number alone in a block, then
    `count` unknown type codes in each of `blocks` blocks, then the rest of
    the standard answers."""
    turn = TYPE_CODE_PROMPT + UNKNOWN_TYPE_CODE
    data = (b"1234\n".ljust(INPUT_BLOCK) + (b"x\n" * count).ljust(INPUT_BLOCK) * blocks +
            b"h\n1000\n")
    output = (ACCOUNT_PROMPT + turn * count * blocks + TYPE_CODE_PROMPT + GALLONS_PROMPT +
              STANDARD["waterbill"].last)
    printed = (len(ACCOUNT_PROMPT),) + tuple(
        len(ACCOUNT_PROMPT + TYPE_CODE_PROMPT) + len(turn) * count * block
        for block in range(blocks + 1))
    return Cost(data, output, printed, 0)


# Each kind of input, made when its case runs.
COSTS = {
    "phoneword": {
        "a word list of every kind": lambda: phoneword_cost(in_blocks(
            [b"painter", b"hello", b"quiz", b"telephones", b"a", b"PhoneWord", b"x-ray",
             b"Kaleidoscope", b"TELEVISION"], FEW_BLOCKS), TURN_ROOM),
        "seven-letter words": lambda: phoneword_cost(in_blocks(
            keyed_words(*[7] * 48), FEW_BLOCKS), TURN_ROOM),
        "words of 16 to 40 letters": lambda: phoneword_cost(in_blocks(
            keyed_words(*range(16, 41)), FEW_BLOCKS), TURN_ROOM),
        "rejected words": lambda: phoneword_cost(in_blocks(
            [b"quiz", b"Zebra", b"abc1", b"ABCDEFq", b"caf\xe9", b"#x", b"a\0b", b"-",
             b"TELEPHONE!", b"tele-phone"], FEW_BLOCKS), TURN_ROOM),
        # The digits of a word that runs on fill the output area to its end.
        "one word of a megabyte": lambda: phoneword_cost(
            keyed_words(MEGABYTE_BLOCKS * INPUT_BLOCK + 1000)[0] + b"\n", 0),
    },
    # waterbill's stream output fills the output area to its end.
    "waterbill": {
        # The complaint goes out before the rest of the line is read, and
        # dropped, in as many reads.
        "an unreadable answer of a megabyte": lambda: Cost(
            b"x" * MEGABYTE_BLOCKS * INPUT_BLOCK + b" gallons\n" + WATERBILL_REST,
            ACCOUNT_PROMPT + INVALID_INPUT + WATERBILL_OUTPUT,
            (len(ACCOUNT_PROMPT),) + (len(ACCOUNT_PROMPT + INVALID_INPUT),) * MEGABYTE_BLOCKS,
            0),
        "an account number of a megabyte of zeros": lambda: Cost(
            b"0" * MEGABYTE_BLOCKS * INPUT_BLOCK + WATERBILL_REST, WATERBILL_OUTPUT,
            (len(ACCOUNT_PROMPT),) * (MEGABYTE_BLOCKS + 1), 0),
        "an account number of a megabyte of digits": lambda: Cost(
            b"9" * MEGABYTE_BLOCKS * INPUT_BLOCK + b"\n" + WATERBILL_REST,
            ACCOUNT_PROMPT + INVALID_INPUT + WATERBILL_OUTPUT,
            (len(ACCOUNT_PROMPT),) * (MEGABYTE_BLOCKS + 1), 0),
        "unknown type codes": lambda: unknown_type_codes(1000, FEW_BLOCKS),
    },
}


def full_pipe(data):
    """The reading end of a pipe that holds all of `data` and then its end,
    so that each read finds as much as it asks for while any is left."""
    reader, writer = os.pipe()
    try:
        fcntl.fcntl(writer, F_SETPIPE_SZ, max(len(data), 4096))
        os.write(writer, data)
    finally:
        os.close(writer)
    return reader


@skip_where(lambda program: not program.transfer_logger,
            "no log of its reads and writes, a library preloaded into a Linux program")
class CostOfEachInput(ProgramTest):
    """Each kind of input costs the reads and writes that the console's
    design gives for it (Cost), exactly, from a file and from a pipe that
    holds it all: each read takes a whole block of 64 KiB, and output goes
    out only when the output area is full, before a read and at exit. A path
    that wrote once a turn, or read less at a time, would cost many times as
    many calls, which the counts show without any timing; the output is
    checked to the byte as well."""

    def run_logged(self, stdin, output):
        """Runs the program on `stdin` into the file `output`; returns its
        exit status, its standard error and its reads and writes, each
        ("read" or "write", asked, returned), in their order."""
        with tempfile.TemporaryDirectory() as scratch:
            log = os.path.join(scratch, "transfers")
            environment = self.program.preloading(self.program.transfer_logger,
                                                  TRANSFER_LOG_FILE=log)
            result = subprocess.run(self.program.command, stdin=stdin, stdout=output,
                                    stderr=subprocess.PIPE, env=environment,
                                    timeout=DEADLINE_SECONDS)
            with open(log) as lines:
                calls = [(call, int(asked), int(returned))
                         for call, asked, returned in map(str.split, lines)]
        return result.returncode, result.stderr, calls

    def test_each_kind_of_input_costs_the_reads_and_writes_of_the_design(self):
        for name, make in COSTS[self.program.name].items():
            cost = make()
            for source in ("a file", "a full pipe"):
                with self.subTest(input=name, source=source), tempfile.TemporaryFile() as output:
                    if source == "a file":
                        stdin = tempfile.TemporaryFile()
                        stdin.write(cost.data)
                        stdin.seek(0)
                    else:
                        stdin = open(full_pipe(cost.data), "rb")
                    with stdin:
                        status, errors, calls = self.run_logged(stdin, output)
                    output.seek(0)
                    self.assertEqual((status, errors), (0, b""))
                    self.assertOutput(output.read(), cost.output)
                    reads = [(asked, got) for call, asked, got in calls if call == "read"]
                    self.assertEqual(reads, cost.reads())
                    writes, segment = [], [0, 0]
                    for call, asked, got in calls:
                        if call == "read":
                            writes.append(tuple(segment))
                            segment = [0, 0]
                        else:
                            self.assertEqual(got, asked, "a write to a file was cut short")
                            segment = [segment[0] + 1, segment[1] + got]
                    writes.append(tuple(segment))
                    self.assertEqual(writes, cost.writes(),
                                     "(writes, bytes) before each read and after the last")


@skip_where(windows, "pipes of Linux")
class OutputPipe(ProgramTest):
    """Where standard output is a pipe of less than 256 KiB, the program asks
    for 256 KiB, so that a reader keeps up; a larger pipe stays as it is, and
    nothing is said either way."""

    def test_a_smaller_pipe_is_enlarged_and_a_larger_one_kept(self):
        cases = {"4 KiB": (4096, OUTPUT_PIPE), "64 KiB": (65536, OUTPUT_PIPE),
                 "1 MiB": (1 << 20, 1 << 20)}
        for name, (given, expected) in cases.items():
            with self.subTest(pipe=name):
                from_program, to_us = os.pipe()
                self.addCleanup(os.close, from_program)
                fcntl.fcntl(to_us, F_SETPIPE_SZ, given)
                process = subprocess.Popen(self.program.command, stdin=subprocess.PIPE,
                                           stdout=to_us, stderr=subprocess.PIPE)
                self.addCleanup(end, process)
                os.close(to_us)
                # The first prompt is out once the program waits for its
                # answer, long after the start, where it asks.
                read_exactly(from_program, self.program.printed(self.program.dialogue.turns[0][0]))
                size = fcntl.fcntl(from_program, F_GETPIPE_SZ)
                process.stdin.close()
                read_all(os.dup(from_program))
                errors = read_stream(process.stderr)
                process.wait(timeout=DEADLINE_SECONDS)
                self.assertEqual(size, expected)
                self.assertEqual(errors, b"")


class FailedStreams(ProgramTest):
    def run_failing(self, stdout, prepare=None, stdin=subprocess.PIPE, given=None):
        """Runs the program; returns (status, stderr). A piped input gets
        `given`, by default the first answer only, and stays open until the
        program has ended: the dialogue would wait for more, but it must
        stop reading by itself as soon as a write has failed."""
        process = subprocess.Popen(self.program.command, stdin=stdin, stdout=stdout,
                                   stderr=subprocess.PIPE, preexec_fn=prepare)
        self.addCleanup(end, process)
        if stdin == subprocess.PIPE:
            self.addCleanup(process.stdin.close)
            # The copy is closed after what is given; process.stdin keeps the
            # input open.
            feed(os.dup(process.stdin.fileno()),
                 self.program.dialogue.turns[0][1] if given is None else given)
        try:
            process.wait(timeout=DEADLINE_SECONDS)
        except subprocess.TimeoutExpired:
            self.fail("the program read on after a write had failed")
        return process.returncode, read_stream(process.stderr)

    def write_error(self, reason):
        return self.program.printed(f"{self.program.name}: write error: {reason}\n".encode())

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
                self.assertEqual(error, self.write_error(reason))

    def run_into_a_gone_reader(self, when, prepare=None):
        """Runs the program with its output into a pipe whose reader goes
        away `when`: "before the first write", or "in the middle of a long
        output", once the start of it has arrived as it should. Returns
        (status, stderr)."""
        from_program, to_us = os.pipe()
        self.addCleanup(os.close, to_us)
        if when == "before the first write":
            os.close(from_program)
            return self.run_failing(to_us, prepare)
        data, expected = much_output(self.program.name)
        process = subprocess.Popen(self.program.command, stdin=subprocess.PIPE, stdout=to_us,
                                   stderr=subprocess.PIPE, preexec_fn=prepare)
        self.addCleanup(end, process)
        self.addCleanup(process.stdin.close)
        feed(os.dup(process.stdin.fileno()), data)
        try:
            start = read_at_least(from_program, 100000)
        finally:
            os.close(from_program)
        self.assertTrue(self.program.printed(expected).startswith(start),
                        "the output went wrong before its reader went away")
        try:
            process.wait(timeout=DEADLINE_SECONDS)
        except subprocess.TimeoutExpired:
            self.fail("the program read on after a write had failed")
        return process.returncode, read_stream(process.stderr)

    @skip_where(windows, "SIGPIPE of POSIX")
    def test_a_pipe_whose_reader_has_gone_ends_the_program_by_sigpipe(self):
        # As other command-line programs end under `| head`: by the signal,
        # without a message.
        for when in ("before the first write", "in the middle of a long output"):
            with self.subTest(reader_gone=when):
                self.assertEqual(self.run_into_a_gone_reader(when), (-signal.SIGPIPE, b""))

    @skip_where(windows, "SIGPIPE of POSIX")
    def test_a_pipe_whose_reader_has_gone_fails_the_run_where_sigpipe_is_ignored(self):
        def ignore_sigpipe():
            signal.signal(signal.SIGPIPE, signal.SIG_IGN)

        for when in ("before the first write", "in the middle of a long output"):
            with self.subTest(reader_gone=when):
                self.assertEqual(self.run_into_a_gone_reader(when, ignore_sigpipe),
                                 (1, self.write_error("Broken pipe")))

    def run_into_a_file_size_limit(self, where, disposition):
        """Runs the program with its output into a file whose size is limited
        so that the write `where` says fails: "the first write" (the first
        prompt), "in the middle of a long output" (a write that only part of
        fits), or "at exit" (the last write, one byte short). SIGXFSZ is at
        `disposition`. Returns (status, stderr, what the file holds, the
        whole output the dialogue would have made)."""
        if where == "in the middle of a long output":
            data, whole = much_output(self.program.name)
        else:
            data, whole = self.program.dialogue.answers, self.program.dialogue.output
        whole = self.program.printed(whole)
        limit = {"the first write": 0, "in the middle of a long output": 100000,
                 "at exit": len(whole) - 1}[where]

        def limit_file_size():
            signal.signal(signal.SIGXFSZ, disposition)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        with tempfile.TemporaryFile() as output:
            if where == "the first write":
                # Piped, so that the program must stop reading by itself.
                status, error = self.run_failing(output, limit_file_size)
            else:
                with tempfile.TemporaryFile() as answers:
                    answers.write(data)
                    answers.seek(0)
                    status, error = self.run_failing(output, limit_file_size, stdin=answers)
            output.seek(0)
            return status, error, output.read(), whole[:limit]

    @skip_where(windows, "file size limits of POSIX")
    def test_a_write_that_first_fails_at_exit_fails_the_run(self):
        # The last write happens at exit: a file-size limit one byte short of
        # the output is met only there.
        status, error, written, fitted = self.run_into_a_file_size_limit("at exit", signal.SIG_IGN)
        self.assertEqual(status, 1)
        self.assertEqual(error, f"{self.program.name}: write error: File too large\n".encode())
        self.assertEqual(written, fitted)

    @skip_where(windows, "file size limits of POSIX")
    def test_a_file_size_limit_ends_the_program_by_sigxfsz(self):
        # As under `ulimit -f`: by the signal, without a message, with the
        # output up to the limit written.
        for where in ("the first write", "in the middle of a long output", "at exit"):
            with self.subTest(failing=where):
                status, error, written, fitted = self.run_into_a_file_size_limit(
                    where, signal.SIG_DFL)
                self.assertEqual((status, error), (-signal.SIGXFSZ, b""))
                self.assertEqual(written, fitted)

    @skip_where(windows, "file size limits of POSIX")
    def test_a_file_size_limit_fails_the_run_where_sigxfsz_is_ignored(self):
        for where in ("the first write", "in the middle of a long output"):
            with self.subTest(failing=where):
                status, error, written, fitted = self.run_into_a_file_size_limit(
                    where, signal.SIG_IGN)
                self.assertEqual((status, error), (1, self.write_error("File too large")))
                self.assertEqual(written, fitted)

    def test_input_that_cannot_be_read_fails_the_run(self):
        # Reading a directory fails; the dialogue ends there as at the end of
        # the input, which here is at once.
        directory = os.open("/", os.O_RDONLY)
        self.addCleanup(os.close, directory)
        result = self.program.run(None, stdin=directory)
        self.assertEqual(result.stdout, self.program.run(b"").stdout)
        self.assertEqual(result.returncode, 1)
        reason = rb".+" if self.program.windows else b"Is a directory"
        self.assertRegex(result.stderr, self.program.name.encode() + b": read error: " + reason +
                         self.program.printed(b"\n") + b"$")

    @skip_where(windows, "file size limits of POSIX")
    def test_output_lost_after_a_read_error_is_reported_as_a_write_error(self):
        # The first prompt fits under the file-size limit; reading a
        # directory then fails, which ends the input, and what the dialogue
        # prints for that end cannot be written. Lost output is what the
        # user must hear of.
        directory = os.open("/", os.O_RDONLY)
        self.addCleanup(os.close, directory)
        first_prompt = self.program.printed(self.program.dialogue.turns[0][0])

        def limit_file_size():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (len(first_prompt), len(first_prompt)))

        with tempfile.TemporaryFile() as output:
            status, error = self.run_failing(output, limit_file_size, stdin=directory)
            output.seek(0)
            self.assertEqual(output.read(), first_prompt)
        self.assertEqual((status, error), (1, self.write_error("File too large")))
