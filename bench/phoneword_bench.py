#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Measures one or more builds of phoneword side by side: the instructions
each spends (callgrind, where valgrind is installed) and the time it takes
against cat writing the same output into the same sink.

usage: phoneword_bench.py PHONEWORD [PHONEWORD...] [--words N] [--rounds R]
                          [--long-word-mib M]

The inputs are the same every time: a list of N words (mixed case, words of
seven letters, shorter and longer ones, and words with a character that has
no key), a list of N words of seven letters, and one word of M MiB. Each
goes into /dev/null, where only each program's own work is left, into a file,
and into a pipe read by cat on the same processor and on another one. Each
round runs every program and every cat once, in turns, so that they share
the same stretch of a busy machine; a line gives the medians of the rounds'
ratios. Instructions are counted over the whole run, start-up included, on
the two lists and on a word of 8 MiB.
"""
import argparse
import os
import random
import re
import shutil
import statistics
import subprocess
import tempfile
import time

KEYPAD = "ABCDEFGHIJKLMNOPRSTUVWXY"
OTHERS = "QZ0123456789-#'"
PROMPT = b"Enter a word to convert (or # to exit): "
CALLGRIND_WORD_MIB = 8


def make_words(count: int) -> bytes:
    rng = random.Random(20261221)
    words = []
    for _ in range(count):
        kind = rng.random()
        length = 7 if kind < 0.4 else rng.randint(1, 6) if kind < 0.6 else rng.randint(8, 14)
        word = [rng.choice(KEYPAD) for _ in range(length)]
        if 0.8 <= kind:
            word[rng.randrange(length)] = rng.choice(OTHERS)
        words.append("".join(c.lower() if rng.random() < 0.5 else c for c in word))
    lines, line = [], []
    for word in words:
        line.append(word)
        if rng.random() < 0.3:
            lines.append(" ".join(line))
            line = []
    lines.append(" ".join(line + ["#"]))
    return ("\n".join(lines) + "\n").encode()


def make_seven_letter_words(count: int) -> bytes:
    """One word of seven letters a line, every letter that has a key, in
    both cases: the numbers a list of telephone words is for."""
    rng = random.Random(20261224)
    letters = KEYPAD + KEYPAD.lower()
    return "".join("".join(rng.choice(letters) for _ in range(7)) + "\n"
                   for _ in range(count)).encode() + b"#\n"


def make_long_word(mib: int) -> bytes:
    """Every letter that has a key, in both cases, over and over."""
    letters = "".join(c if i % 2 else c.lower() for i, c in enumerate(KEYPAD)).encode()
    size = mib * 1024 * 1024
    return (letters * (size // len(letters) + 1))[:size] + b"\n"


def record_output(program, input_path, output_path):
    """Runs program once, keeping its output for cat to write, and stops the
    benchmark if the program failed or its dialogue did not end."""
    try:
        with open(input_path, "rb") as stdin, open(output_path, "wb") as stdout:
            status = subprocess.run([program], stdin=stdin, stdout=stdout).returncode
    except OSError as error:
        raise SystemExit(f"{program}: {error.strerror}")
    with open(output_path, "rb") as output:
        output.seek(max(0, os.path.getsize(output_path) - len(PROMPT) - 1))
        ending = output.read()
    if status != 0:
        raise SystemExit(f"{program} failed on {os.path.basename(input_path)}: status {status}")
    # The last prompt ends the dialogue, followed by a newline when the input
    # ran out rather than ending with "#".
    if not ending.removesuffix(b"\n").endswith(PROMPT):
        raise SystemExit(f"{program} stopped before the end of {os.path.basename(input_path)}")


class Sink:
    """Where the output goes: a path, or a pipe read by cat on the processor
    `reader` (None for no pipe)."""

    def __init__(self, name, path, reader=None):
        self.name, self.path, self.reader = name, path, reader


def pinned(cpu):
    return lambda: os.sched_setaffinity(0, {cpu})


def timed(command, stdin_path, sink, cpu):
    """Runs command on processor `cpu` with stdin from a file and stdout into
    `sink`. Returns seconds from the start until every process of the
    pipeline has ended."""
    # Both ends are opened before the clock starts, so that emptying the
    # file left by the run before is not counted against this one.
    with open(stdin_path, "rb") as stdin, open(sink.path, "wb") as out:
        start = time.perf_counter()
        if sink.reader is not None:
            producer = subprocess.Popen(command, stdin=stdin, stdout=subprocess.PIPE,
                                        preexec_fn=pinned(cpu))
            consumer = subprocess.Popen(["cat"], stdin=producer.stdout, stdout=out,
                                        preexec_fn=pinned(sink.reader))
            producer.stdout.close()
            statuses = consumer.wait(), producer.wait()
        else:
            statuses = (subprocess.run(command, stdin=stdin, stdout=out,
                                       preexec_fn=pinned(cpu)).returncode,)
        elapsed = time.perf_counter() - start
    if any(statuses):
        raise SystemExit(f"{command[0]} failed")
    return elapsed


def measure_case(programs, input_path, output_paths, sink, rounds, cpu):
    """For each program, its list of pairs: (program seconds, seconds of cat
    writing the program's output into the same sink)."""
    pairs = [[] for _ in programs]
    for round_number in range(rounds):
        # cat goes first every other round, to cancel a machine that speeds
        # up or slows down.
        order = (0, 1) if round_number % 2 == 0 else (1, 0)
        for program, output_path, program_pairs in zip(programs, output_paths, pairs):
            runs = (([program], input_path), (["cat"], output_path))
            seconds = {which: timed(*runs[which], sink, cpu) for which in order}
            program_pairs.append((seconds[0], seconds[1]))
    return pairs


def instructions(program, input_path):
    """Instructions of one whole run under callgrind."""
    with open(input_path, "rb") as stdin:
        run = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                              program], stdin=stdin, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, text=True)
    found = re.search(r"refs:\s+([\d,]+)", run.stderr)
    if run.returncode != 0 or not found:
        raise SystemExit(f"{program} failed under callgrind:\n{run.stderr[-2000:]}")
    return int(found.group(1).replace(",", ""))


def peak_memory(program, stdin_path):
    """Peak resident memory of program, through GNU time: a child of this
    Python process would count the interpreter's memory too."""
    if not os.path.exists("/usr/bin/time"):
        return "not measured (GNU time is not installed)"
    with open(stdin_path, "rb") as stdin:
        run = subprocess.run(["/usr/bin/time", "-f", "%M", program], stdin=stdin,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if run.returncode != 0:
        raise SystemExit(f"{program} failed under /usr/bin/time")
    return f"{int(run.stderr.split()[-1]) / 1024:.2f} MiB"


def write_file(path, data):
    with open(path, "wb") as file:
        file.write(data)
    return path


def print_instructions(programs, width, inputs):
    """A line for each program: its instructions per word of each list and
    per letter of the long word."""
    if shutil.which("valgrind") is None:
        print("instructions: not counted (valgrind is not installed)")
        return
    print("instructions (callgrind, whole run):")
    header = "".join(f"  {name:>20}" for name, _, _ in inputs)
    print(f"  {'':<{width}}{header}")
    for program in programs:
        counts = "".join(f"  {instructions(program, path) / units:20.2f}"
                         for _, path, units in inputs)
        print(f"  {program:<{width}}{counts}")


def main():
    parser = argparse.ArgumentParser(usage="%(prog)s PHONEWORD [PHONEWORD...] [--words N] "
                                           "[--rounds R] [--long-word-mib M]")
    parser.add_argument("programs", nargs="+", metavar="PHONEWORD")
    parser.add_argument("--words", type=int, default=1_000_000, metavar="N")
    parser.add_argument("--rounds", type=int, default=15, metavar="R")
    parser.add_argument("--long-word-mib", type=int, default=64, metavar="M")
    args = parser.parse_args()

    cpus = sorted(os.sched_getaffinity(0))
    cpu, other = cpus[-1], (cpus[-2] if len(cpus) > 1 else None)
    with tempfile.TemporaryDirectory() as scratch:
        inputs = {
            "listed words": write_file(os.path.join(scratch, "word-list"), make_words(args.words)),
            "7-letter words": write_file(os.path.join(scratch, "seven-letter-words"),
                                         make_seven_letter_words(args.words)),
            f"a {args.long_word_mib} MiB word": write_file(os.path.join(scratch, "long-word"),
                                                       make_long_word(args.long_word_mib)),
        }
        outputs = {}
        for input_path in inputs.values():
            outputs[input_path] = [f"{input_path}-output-{n}" for n in range(len(args.programs))]
            for program, output_path in zip(args.programs, outputs[input_path]):
                record_output(program, input_path, output_path)

        print(f"{args.words} words in each list, {args.rounds} rounds; the programs on processor "
              f"{cpu}, the other reader on {other}; load average "
              f"{' '.join(f'{load:.2f}' for load in os.getloadavg())}")
        width = max(map(len, args.programs))
        callgrind_word = write_file(os.path.join(scratch, "callgrind-word"),
                                    make_long_word(CALLGRIND_WORD_MIB))
        print_instructions(args.programs, width, (
            ("per listed word", inputs["listed words"], args.words),
            ("per 7-letter word", inputs["7-letter words"], args.words),
            (f"per letter, {CALLGRIND_WORD_MIB} MiB word", callgrind_word,
             CALLGRIND_WORD_MIB * 1024 * 1024)))

        sinks = [Sink("/dev/null", os.devnull), Sink("a file", os.path.join(scratch, "result")),
                 Sink("a pipe, same processor", os.devnull, cpu)]
        if other is not None:
            sinks.append(Sink("a pipe, other processor", os.devnull, other))
        print("time: program/cat, the median of the rounds' ratios (median ms of each)" +
              ("; then each program/the first" if len(args.programs) > 1 else ""))
        case_width = max(len(f"{name} into {sink.name}") for name in inputs for sink in sinks)
        for name, input_path in inputs.items():
            for sink in sinks:
                pairs = measure_case(args.programs, input_path, outputs[input_path], sink,
                                     args.rounds, cpu)
                line = f"  {name + ' into ' + sink.name:<{case_width}}"
                for program_pairs in pairs:
                    ratio = statistics.median(p / c for p, c in program_pairs)
                    ms = statistics.median(p for p, _ in program_pairs) * 1000
                    cat_ms = statistics.median(c for _, c in program_pairs) * 1000
                    line += f"  {ratio:5.2f} ({ms:6.1f}/{cat_ms:6.1f})"
                for program_pairs in pairs[1:]:
                    against = statistics.median(p / q for (p, _), (q, _) in
                                                zip(program_pairs, pairs[0]))
                    line += f"  {against:5.2f}"
                print(line)

        for program in args.programs:
            print(f"{program:<{width}}  peak resident memory on the word list: "
                  f"{peak_memory(program, inputs['listed words'])}")


if __name__ == "__main__":
    main()
