# SPDX-License-Identifier: MIT
"""What the system tests share about the programs: each one's standard
dialogue, its prompts and messages, a dialogue repeated into much output,
phoneword's whole dialogue for any input, whether a command runs the
Windows build, the bytes a user of that build receives, and how two
outputs are compared."""
import re
from dataclasses import dataclass

PHONEWORD_PROMPT = b"Enter a word to convert (or # to exit): "
ACCOUNT_PROMPT = b"Enter account number: "
TYPE_CODE_PROMPT = b"H - Home, C - Commercial, I - Industrial\nEnter type code(H, C, I): "
GALLONS_PROMPT = b"How many gallons were used: "
UNKNOWN_TYPE_CODE = b"Fatal error: Code unknown.\n"
# The copyright line of LICENSE, which --version, the Debian copyright file
# and the Windows version resources repeat.
COPYRIGHT = "Copyright (c) 2026 The phoneword-waterbill authors"


def waterbill_bill(service: bytes, gallons: bytes, cost: bytes) -> bytes:
    """The bill waterbill prints after the last prompt."""
    return (b"\nBILL INFORMATION\nService Type : " + service + b"\nGallons Used : " + gallons +
            b"\nTotal Cost   : $" + cost + b"\n")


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
        turns=((ACCOUNT_PROMPT, b"1234\n"), (TYPE_CODE_PROMPT, b"h\n"), (GALLONS_PROMPT, b"1000\n")),
        last=waterbill_bill(b"Home", b"1000", b"15.50"),
        status_at_early_end=1),
}


def repeated(name: str, count: int) -> tuple:
    """Input that goes through one turn of program `name`'s dialogue `count`
    times, and all that the program prints for it: a line of three words,
    or an unknown type code."""
    if name == "phoneword":
        turn = (PHONEWORD_PROMPT + b"724-6837\n" +
                PHONEWORD_PROMPT + b"435-56\nERROR - phone number is too short!\n" +
                PHONEWORD_PROMPT + b"\nERROR - Q is not allowed\n\n")
        return b"painter hello quiz\n" * count + b"#\n", turn * count + PHONEWORD_PROMPT
    return (b"1234\n" + b"x\n" * count + b"h\n1000\n",
            ACCOUNT_PROMPT + (TYPE_CODE_PROMPT + UNKNOWN_TYPE_CODE) * count + TYPE_CODE_PROMPT +
            GALLONS_PROMPT + STANDARD[name].last)


def much_output(name: str) -> tuple:
    """Input that makes some 3 MB of output, far more than any buffer or
    pipe holds, and that output."""
    return repeated(name, {"phoneword": 20000, "waterbill": 30000}[name])


# The keys as the keypad prints them: the digit, then its letters.
KEYS = (b"2ABC", b"3DEF", b"4GHI", b"5JKL", b"6MNO", b"7PRS", b"8TUV", b"9WXY")
KEYED_LETTERS = b"".join(key[1:] for key in KEYS) + b"".join(key[1:].lower() for key in KEYS)
_DIAL = bytes.maketrans(KEYED_LETTERS, b"".join(key[:1] * (len(key) - 1) for key in KEYS) * 2)
_RAISE = bytes.maketrans(b"abcdefghijklmnopqrstuvwxyz", b"ABCDEFGHIJKLMNOPQRSTUVWXYZ")
_WORD = re.compile(rb"[^ \t\n\v\f\r]+")
_WITHOUT_KEY = re.compile(b"[^" + KEYED_LETTERS + b"]")


def phoneword_dialogue(answers: bytes) -> bytes:
    """Everything phoneword prints for `answers`, piped in, as its manual
    page says it: worked out from the keys as the keypad prints them, word
    by word, fast enough for words of megabytes."""
    shown = []
    for match in _WORD.finditer(answers):
        word = match.group()
        shown.append(PHONEWORD_PROMPT)
        if word == b"#":
            return b"".join(shown)
        rejected = _WITHOUT_KEY.search(word)
        digits = word[:rejected.start() if rejected else len(word)].translate(_DIAL)
        shown.append(digits[:3] + b"-" + digits[3:] if len(digits) > 3 else digits)
        if rejected:
            character = word[rejected.start():rejected.start() + 1].translate(_RAISE)
            shown.append(b"\nERROR - " + character + b" is not allowed\n\n")
        elif len(word) != 7:
            shown.append(b"\nERROR - phone number is too " +
                         (b"short" if len(word) < 7 else b"long") + b"!\n")
        else:
            shown.append(b"\n")
    return b"".join(shown) + PHONEWORD_PROMPT + b"\n"


def is_windows(command: list) -> bool:
    """Whether `command` runs a Windows build: its program, the last word,
    is a .exe (which an emulator, Wine, runs)."""
    return bool(command) and command[-1].lower().endswith(".exe")


def printed(text: bytes, command: list) -> bytes:
    """`text`, written with \\n line ends, as the program that `command`
    runs prints it: a Windows build prints \\r\\n, which is what its user
    receives, so its output is compared in those bytes."""
    return text.replace(b"\n", b"\r\n") if is_windows(command) else text


def first_difference(actual: bytes, expected: bytes) -> str:
    """Where `actual` parts from `expected`, with the bytes around that
    place; "" where they are the same. Outputs of megabytes say in a few
    lines what is wrong."""
    if actual == expected:
        return ""
    at = next((i for i, (a, b) in enumerate(zip(actual, expected)) if a != b),
              min(len(actual), len(expected)))
    start = max(0, at - 40)
    return (f"output differs at byte {at} (got {len(actual)} bytes, expected {len(expected)})\n"
            f"  got:      {actual[start:at + 40]!r}\n"
            f"  expected: {expected[start:at + 40]!r}")
