# SPDX-License-Identifier: MIT
"""What the system tests share about the programs: each one's standard
dialogue, its prompts, how a Windows build prints, and the memory a run
takes."""
from dataclasses import dataclass

PHONEWORD_PROMPT = b"Enter a word to convert (or # to exit): "
# The copyright line of LICENSE, which --version, the Debian copyright file
# and the Windows version resources repeat.
COPYRIGHT = "Copyright (c) 2026 The phoneword-waterbill authors"


@dataclass(frozen=True)
class Dialogue:
    # What the program shows before each wait for input, with the answer
    # to give after it; what it prints after the last answer; and its exit
    # status when the input ends after the first answer.
    turns: tuple
    last: bytes
    status_at_early_end: int

    @property
    def answers(self) -> bytes:
        return b"".join(answer for _, answer in self.turns)

    @property
    def output(self) -> bytes:
        """Everything the program prints for the answers, piped in."""
        return b"".join(shown for shown, _ in self.turns) + self.last


STANDARD = {
    "phoneword": Dialogue(
        turns=((PHONEWORD_PROMPT, b"painter\n"), (b"724-6837\n" + PHONEWORD_PROMPT, b"#\n")),
        last=b"",
        status_at_early_end=0),
    "waterbill": Dialogue(
        turns=((b"Enter account number: ", b"1234\n"),
               (b"H - Home, C - Commercial, I - Industrial\nEnter type code(H, C, I): ", b"h\n"),
               (b"How many gallons were used: ", b"1000\n")),
        last=(b"\nBILL INFORMATION\nService Type : Home\nGallons Used : 1000\n"
              b"Total Cost   : $15.50\n"),
        status_at_early_end=1),
}


def is_windows(command: list) -> bool:
    """Whether `command` runs a Windows build (under an emulator)."""
    return command[-1].lower().endswith(".exe")


def as_printed_on_linux(output: bytes, command: list) -> bytes:
    """A program's output with the line ends of Linux: a Windows build
    prints \\r\\n."""
    return output.replace(b"\r\n", b"\n") if is_windows(command) else output


def peak_memory_kib(pid: int) -> int:
    """The peak resident memory of a running process (VmHWM), in KiB. It is
    read from /proc: the rusage of a child forked from a test would count
    the test's own memory."""
    with open(f"/proc/{pid}/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))
