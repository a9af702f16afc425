#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Times one or more builds of phoneword, each against cat writing the same
output in pairs of runs, and reports the median ratio of the pairs and each
build's peak memory.

The list of words is the same every time: mixed-case words of seven letters,
shorter and longer words, and words with a character that has no key. It goes
into a pipe, a file and /dev/null; one long word of M MiB goes into a pipe.
"""
import argparse
import os
import random
import statistics
import subprocess
import tempfile
import time

PIPE = "pipe"
KEYPAD = "ABCDEFGHIJKLMNOPRSTUVWXY"
OTHERS = "QZ0123456789-#'"
PROMPT = b"Enter a word to convert (or # to exit): "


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


def timed(command, stdin_path, sink):
    """Runs command with stdin from a file and stdout to `sink`: a file's
    path, or PIPE for a pipe read by cat into /dev/null. Returns seconds
    from the start until every process of the pipeline has ended."""
    # Both ends are opened before the clock starts, so that emptying the
    # file left by the run before is not counted against this one.
    with open(stdin_path, "rb") as stdin, open(os.devnull if sink == PIPE else sink, "wb") as out:
        start = time.perf_counter()
        if sink == PIPE:
            producer = subprocess.Popen(command, stdin=stdin, stdout=subprocess.PIPE)
            consumer = subprocess.Popen(["cat"], stdin=producer.stdout, stdout=out)
            producer.stdout.close()
            statuses = consumer.wait(), producer.wait()
        else:
            statuses = (subprocess.run(command, stdin=stdin, stdout=out).returncode,)
        elapsed = time.perf_counter() - start
    if any(statuses):
        raise SystemExit(f"{command[0]} failed")
    return elapsed


def measure_case(programs, input_path, output_paths, sink, rounds):
    """Returns, for each program, its list of pairs: (program seconds, seconds
    of cat writing the program's output into the same sink)."""
    pairs = [[] for _ in programs]
    for round_number in range(rounds):
        # cat goes first every other round, to cancel a machine that speeds
        # up or slows down; every program runs in each round, so that they
        # share the same stretch of a noisy machine.
        order = (0, 1) if round_number % 2 == 0 else (1, 0)
        for program, output_path, program_pairs in zip(programs, output_paths, pairs):
            runs = (([program], input_path), (["cat"], output_path))
            seconds = {which: timed(*runs[which], sink) for which in order}
            program_pairs.append((seconds[0], seconds[1]))
    return pairs


def report(program, program_width, case, case_width, pairs):
    ratio = statistics.median(program_time / cat_time for program_time, cat_time in pairs)
    program_ms = statistics.median(program_time for program_time, _ in pairs) * 1000
    cat_ms = statistics.median(cat_time for _, cat_time in pairs) * 1000
    print(f"{program:<{program_width}}  {case:<{case_width}}  ratio {ratio:5.2f}  "
          f"(program {program_ms:6.1f} ms, cat {cat_ms:6.1f} ms, median of {len(pairs)} pairs)")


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


def main():
    parser = argparse.ArgumentParser(usage="%(prog)s PHONEWORD [PHONEWORD...] [--words N] "
                                           "[--rounds R] [--long-word-mib M]")
    parser.add_argument("programs", nargs="+", metavar="PHONEWORD")
    parser.add_argument("--words", type=int, default=1_000_000, metavar="N")
    parser.add_argument("--rounds", type=int, default=15, metavar="R")
    parser.add_argument("--long-word-mib", type=int, default=64, metavar="M")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as scratch:
        words_path = write_file(os.path.join(scratch, "word-list"), make_words(args.words))
        long_path = write_file(os.path.join(scratch, "long-word"),
                               make_long_word(args.long_word_mib))
        outputs = {}
        for input_path in (words_path, long_path):
            outputs[input_path] = [f"{input_path}-output-{n}" for n in range(len(args.programs))]
            for program, output_path in zip(args.programs, outputs[input_path]):
                record_output(program, input_path, output_path)

        # Builds that write different output show each size, in their order.
        sizes_out = dict.fromkeys(os.path.getsize(path) for path in outputs[words_path])
        print(f"{args.words} words, {os.path.getsize(words_path)} bytes in, "
              f"{' or '.join(map(str, sizes_out))} bytes out, {args.rounds} rounds")

        # A pipe and a file are where a converted list goes; /dev/null leaves
        # only the work of each program itself.
        result_path = os.path.join(scratch, "result")
        cases = (("word list into a pipe", words_path, PIPE),
                 ("word list into a file", words_path, result_path),
                 ("word list into /dev/null", words_path, os.devnull),
                 ("long word into a pipe", long_path, PIPE))
        program_width = max(map(len, args.programs))
        case_width = max(len(case) for case, _, _ in cases)
        for case, input_path, sink in cases:
            pairs = measure_case(args.programs, input_path, outputs[input_path], sink,
                                 args.rounds)
            for program, program_pairs in zip(args.programs, pairs):
                report(program, program_width, case, case_width, program_pairs)

        for program in args.programs:
            print(f"{program:<{program_width}}  peak resident memory on the word list: "
                  f"{peak_memory(program, words_path)}")


if __name__ == "__main__":
    main()
