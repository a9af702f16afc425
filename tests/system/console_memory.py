# SPDX-License-Identifier: MIT
"""Memory and long input (console_test.py): output of many buffers between
two reads, phoneword's words far longer than any buffer with the memory
they take, the count of allocations against how much is read, and a sweep
of limits on the address space."""
import os
import resource
import subprocess
import tempfile
import time

from dialogues import KEYED_LETTERS, PHONEWORD_PROMPT, much_output, phoneword_dialogue
from processes import (DEADLINE_SECONDS, end, feed, peak_memory_kib, read_exactly, read_stream,
                       read_until, transfers_of)
from program import ProgramTest, skip_where


def windows(program):
    return program.windows


def not_phoneword(program):
    return program.name != "phoneword"


def peak_memory_while_waiting(program, data, shown_last):
    """Runs `program` on `data` and, once its output ends with `shown_last`,
    which it writes out only when it is about to wait for more input, reads
    its peak resident memory in KiB; then ends its input. Returns (output,
    status, standard error, peak)."""
    with tempfile.TemporaryFile() as errors:
        to_program, from_us = os.pipe()
        process = subprocess.Popen(program.command, stdin=to_program, stdout=subprocess.PIPE,
                                   stderr=errors)
        os.close(to_program)
        try:
            # The copy is closed after the data; from_us keeps the input open.
            feed(os.dup(from_us), data)
            shown = read_until(process.stdout.fileno(), shown_last)
            peak = peak_memory_kib(process.pid)
        except BaseException:
            end(process)
            raise
        finally:
            os.close(from_us)
        shown += read_stream(process.stdout)
        process.wait(timeout=DEADLINE_SECONDS)
        errors.seek(0)
        return shown, process.returncode, errors.read(), peak


@skip_where(not_phoneword, "a phoneword dialogue")
class FullOutputBuffer(ProgramTest):
    def test_output_of_many_buffers_between_two_reads_is_all_written(self):
        # One read of short words makes many times the output buffer's worth
        # of prompts and messages, so the buffer fills again and again.
        count = 100000
        result = self.program.run(b"a " * count + b"#\n")
        expected = (PHONEWORD_PROMPT + b"2\nERROR - phone number is too short!\n") * count
        self.assertOutput(result.stdout, expected + PHONEWORD_PROMPT)
        self.assertEqual((result.returncode, result.stderr), (0, b""))


@skip_where(not_phoneword, "a phoneword dialogue")
class LongWords(ProgramTest):
    """A word is whatever runs between whitespace, however long: far longer
    than the input and output buffers, and than memory if it were held."""

    def test_long_words_are_converted_in_full(self):
        # Words that mix every key in both cases, in a sequence whose length
        # shares no factor with the scan's blocks, so that a letter moved,
        # swapped or dropped past any of them shows; each with a rejected
        # byte at and around every edge the scan has: a word's 4th letter,
        # every block of 16 of the first few, a window of 64, and the input
        # and output areas of 64 KiB. Each word lies a little further from
        # the start of a read than the one before.
        size = (1 << 17) + 1000
        letters = (KEYED_LETTERS * (size // len(KEYED_LETTERS) + 2))[:size]
        mixed = bytes(letters[(i * 31) % size] for i in range(997)) * (size // 997 + 1)
        edges = [4, 16, 20, 32, 36, 48, 52, 64, 68, 128, 1 << 16, (1 << 16) + 4]
        places = sorted({edge + step for edge in edges for step in (-2, -1, 0, 1)} |
                        {size // 2, size - 2, size - 1})
        rejected = b"QqZz0 9-#'\0\x80\xc1\xff@[`{"
        words = [mixed[:size], b"#" + mixed[:size]]
        for count, place in enumerate(places):
            byte = rejected[count % len(rejected)]
            byte = b"q"[0] if byte == b" "[0] else byte
            words.append(b" " * (count % 17) + mixed[:place] + bytes([byte]) + mixed[place + 1:size])
        data = b"\n".join(words) + b"\n"
        # Through a pipe, and from a file, whose every read fills the input
        # area, so that a word's digits reach the output area's end within a
        # read, where they are written out and the rest goes in anew.
        expected = phoneword_dialogue(data)
        with tempfile.TemporaryFile() as file:
            file.write(data)
            file.seek(0)
            runs = {"pipe": self.program.run(data), "file": self.program.run(None, stdin=file)}
        for way, result in runs.items():
            with self.subTest(input=way):
                self.assertOutput(result.stdout, expected)
                self.assertEqual((result.returncode, result.stderr), (0, b""))

    def test_words_of_every_length_up_to_past_a_window(self):
        # Each length from 1 to 150 letters, and then the same with a
        # rejected byte at each of its first and last places and after its
        # third letter: words within one of the scan's windows of 64 bytes,
        # words across two, and words past a whole one, whose letters go a
        # block at a time.
        words = []
        for length in range(1, 151):
            word = bytearray(KEYED_LETTERS[(length * 7 + i * 13) % len(KEYED_LETTERS)]
                             for i in range(length))
            words.append(bytes(word))
            for place in sorted({0, min(3, length - 1), length - 1}):
                spoilt = bytearray(word)
                spoilt[place] = b"zQ1-\xe9"[(length + place) % 5]
                words.append(bytes(spoilt))
        data = b" ".join(words) + b"\n"
        result = self.program.run(data)
        self.assertOutput(result.stdout, phoneword_dialogue(data))
        self.assertEqual((result.returncode, result.stderr), (0, b""))

    @skip_where(windows, "memory of a Linux process")
    def test_memory_stays_flat_however_long_the_word(self):
        n = 1 << 26
        _, _, _, baseline = peak_memory_while_waiting(self.program, b"", PHONEWORD_PROMPT)
        output, status, errors, peak = peak_memory_while_waiting(
            self.program, b"a" * n + b"\n", b"long!\n" + PHONEWORD_PROMPT)
        expected = (PHONEWORD_PROMPT + b"222-" + b"2" * (n - 3) +
                    b"\nERROR - phone number is too long!\n" + PHONEWORD_PROMPT + b"\n")
        self.assertEqual((status, errors), (0, b""))
        self.assertOutput(output, expected)
        self.assertLess(peak - baseline, 4096, f"peak {peak} KiB against {baseline} KiB")

    @skip_where(windows, "/dev/zero and /proc of Linux")
    def test_a_word_without_end_is_rejected_and_read_for_as_long_as_it_runs(self):
        # Far more than the buffers hold, and than would leave memory flat if
        # the word were kept.
        enough = 1 << 24
        _, _, _, baseline = peak_memory_while_waiting(self.program, b"", PHONEWORD_PROMPT)
        with open("/dev/zero", "rb") as zeros:
            process = subprocess.Popen(self.program.command, stdin=zeros,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(process.stderr.close)
        self.addCleanup(process.stdout.close)
        self.addCleanup(end, process)
        read_exactly(process.stdout.fileno(), PHONEWORD_PROMPT + b"\nERROR - \0 is not allowed\n")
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


@skip_where(lambda program: not program.allocation_counter, "no allocation counter for this build")
class Allocations(ProgramTest):
    """Nothing is allocated for what is read: a run on far more input, or on
    one word far longer than the buffers, allocates as often as the
    standard dialogue does, on every architecture."""

    def allocations(self, data):
        """How often the program calls malloc() in a run on `data`."""
        counter = self.program.allocation_counter
        with tempfile.TemporaryDirectory() as scratch:
            count_file = os.path.join(scratch, "count")
            environment = self.program.preloading(counter, ALLOCATION_COUNT_FILE=count_file)
            result = self.program.run(data, env=environment)
            self.assertEqual(result.stderr, b"")
            with open(count_file) as count:
                return int(count.read())

    def test_a_run_allocates_no_more_however_much_it_reads(self):
        cases = {"much output": much_output(self.program.name)[0]}
        if self.program.name == "phoneword":
            cases["a word of 4 MiB"] = b"Kk" * (1 << 21) + b"q" + b"k" * 100 + b" #\n"
        standard = self.allocations(self.program.dialogue.answers)
        for name, data in cases.items():
            with self.subTest(input=name):
                self.assertEqual(self.allocations(data), standard)


@skip_where(windows, "address-space limits of POSIX")
@skip_where(lambda program: program.sanitized,
            "the sanitizers' shadow memory needs more than any limit leaves")
@skip_where(lambda program: program.emulated, "qemu-user's own address space fits no such limit")
class AddressSpaceLimits(ProgramTest):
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
            result = self.program.run(self.program.dialogue.answers, preexec_fn=limit)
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
                    self.assertEqual(result.stdout, self.program.dialogue.output)
