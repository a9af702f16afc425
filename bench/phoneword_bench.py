#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Times phoneword on a generated list of words against cat writing the same
output, side by side in one run, and reports the ratio of the medians and
phoneword's peak memory.

usage: phoneword_bench.py PHONEWORD [--words N] [--rounds R]

The list is the same every time: mixed-case words of seven letters, shorter
and longer words, and words with a character that has no key.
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


def timed(command, stdin_path, sink):
    """Runs command with stdin from a file and stdout to `sink`: a file's
    path, or PIPE for a pipe read by cat into /dev/null. Returns seconds."""
    with open(stdin_path, "rb") as stdin, open(os.devnull, "wb") as null:
        start = time.perf_counter()
        if sink == PIPE:
            producer = subprocess.Popen(command, stdin=stdin, stdout=subprocess.PIPE)
            consumer = subprocess.Popen(["cat"], stdin=producer.stdout, stdout=null)
            producer.stdout.close()
            statuses = consumer.wait(), producer.wait()
        else:
            with open(sink, "wb") as stdout:
                statuses = (subprocess.run(command, stdin=stdin, stdout=stdout).returncode,)
        elapsed = time.perf_counter() - start
    if any(statuses):
        raise SystemExit(f"{command[0]} failed")
    return elapsed


def peak_memory_kib(command, stdin_path):
    """Peak resident memory of command, through GNU time: a child of this
    Python process would count the interpreter's memory too."""
    if not os.path.exists("/usr/bin/time"):
        return None
    with open(stdin_path, "rb") as stdin:
        run = subprocess.run(["/usr/bin/time", "-f", "%M", *command], stdin=stdin,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True)
    return int(run.stderr.split()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("phoneword")
    parser.add_argument("--words", type=int, default=1_000_000)
    parser.add_argument("--rounds", type=int, default=15)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as scratch:
        words_path = os.path.join(scratch, "words")
        expected_path = os.path.join(scratch, "expected")
        result_path = os.path.join(scratch, "result")
        with open(words_path, "wb") as words:
            words.write(make_words(args.words))
        with open(words_path, "rb") as stdin, open(expected_path, "wb") as stdout:
            subprocess.run([args.phoneword], stdin=stdin, stdout=stdout, check=True)
        print(f"{args.words} words ({os.path.getsize(words_path)} bytes) in, "
              f"{os.path.getsize(expected_path)} bytes out; medians of {args.rounds} rounds, "
              "phoneword and cat taking turns")

        # A pipe and a file are where a converted list goes; /dev/null leaves
        # only the work of each program itself.
        sinks = (("to a pipe", PIPE), ("to a file", result_path), ("to /dev/null", os.devnull))
        for sink_name, sink in sinks:
            phoneword_times, cat_times = [], []
            for _ in range(args.rounds):
                phoneword_times.append(timed([args.phoneword], words_path, sink))
                cat_times.append(timed(["cat"], expected_path, sink))
            phoneword_median = statistics.median(phoneword_times)
            cat_median = statistics.median(cat_times)
            print(f"{sink_name:>13}: phoneword {phoneword_median * 1000:7.1f} ms, "
                  f"cat {cat_median * 1000:6.1f} ms, ratio {phoneword_median / cat_median:.2f}")

        peak = peak_memory_kib([args.phoneword], words_path)
        if peak is None:
            print("peak resident memory: not measured (GNU time is not installed)")
        else:
            print(f"phoneword peak resident memory: {peak / 1024:.2f} MiB")


if __name__ == "__main__":
    main()
