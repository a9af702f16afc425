#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Holds what the documents a user gets say to what the programs do: the
README, both manual pages, each program's --help and, for the Windows
build, the .zip's README.txt and THIRD-PARTY-NOTICES.txt; and of
CONTRIBUTING.md, what it says of the presets, the labels, the files and
the test scripts. Each statement is read from the document itself
(documents.py), and a table of each kind holds it: the keypad, the tariff
and its cents, the answers each question takes, the sessions shown, the
command line, the exit statuses, the messages, the release and the paths.

usage: docs_test.py SOURCE_DIR BINARY_DIR PHONEWORD WATERBILL [EMULATOR...] [-- CASE...]

PHONEWORD and WATERBILL are the built programs (for the Windows build, the
.exe files, which EMULATOR, Wine, runs). BINARY_DIR is their build, whose
man/ holds the manual pages made from man/*.1.in, and windows/ the texts of
the .zip. After --, what unittest takes: the cases to run and its options.
"""
import difflib
import fcntl
import json
import os
import pathlib
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import unittest
from decimal import Decimal
from functools import cached_property

import tools
from documents import Manual, Markdown, one_line
from processes import DEADLINE_SECONDS, session_members, sleeps_in, wait_for
from terminals import in_key_press_mode, open_terminal, shown_until_now, start_on, type_at

SOURCE_DIR = BINARY_DIR = None
COMMANDS = {}  # program name: the command that runs it
WINDOWS = False


def run(name, data=b"", *arguments, **options):
    """Runs program `name` with `data` as its whole input."""
    options.setdefault("capture_output", True)
    return subprocess.run([*COMMANDS[name], *arguments], input=data, timeout=DEADLINE_SECONDS,
                          **options)


def output_of(name, data=b"", *arguments):
    """What program `name` prints for `data`, with \\n line ends."""
    return run(name, data, *arguments).stdout.decode("latin-1").replace("\r\n", "\n")


class Documents:
    """Each document, read once."""

    @cached_property
    def readme(self):
        return Markdown(SOURCE_DIR / "README.md")

    @cached_property
    def contributing(self):
        return Markdown(SOURCE_DIR / "CONTRIBUTING.md")

    def manual(self, name):
        return self.manuals[name]

    @cached_property
    def manuals(self):
        return {name: Manual(BINARY_DIR / "man" / f"{name}.1") for name in COMMANDS}

    def help(self, name):
        return output_of(name, b"", "--help")

    @cached_property
    def windows_readme(self):
        return self.windows_text("README.txt")

    @cached_property
    def notices(self):
        return self.windows_text("THIRD-PARTY-NOTICES.txt")

    @staticmethod
    def windows_text(name):
        """A text of the .zip as an editor shows it, each CRLF a line end."""
        return (BINARY_DIR / "windows" / name).read_bytes().decode().replace("\r\n", "\n")


DOCUMENTS = Documents()


class NativeTest(unittest.TestCase):
    """A case of the documents of the Linux build: the Windows build's are
    README.txt and the notices."""

    def setUp(self):
        if WINDOWS:
            self.skipTest("the Windows build's documents are README.txt and the notices")


# ---- the keypad ------------------------------------------------------------

def keys_of(text):
    """{digit: letters} of a keypad as a document prints it, 2 ABC 3 DEF ..."""
    keys = dict(re.findall(r"\b(\d) ([A-Z]{3,4})\b", text))
    if len(keys) < 8:
        raise AssertionError(f"no keypad in {text!r}")
    return keys


class Keypad(NativeTest):
    """Each letter in either case dials the digit of its key, and a letter on
    no key is refused, named in upper case."""

    def keypads(self):
        readme = [block for block in DOCUMENTS.readme.blocks if re.match(r"2 [A-Z]{3}", block)]
        manual = [("\n".join(lines)) for lines, _ in
                  DOCUMENTS.manual("phoneword").preformatted("DESCRIPTION")
                  if re.match(r"2 [A-Z]{3}", lines[0])]
        self.assertEqual((len(readme), len(manual)), (1, 1), "one keypad in each document")
        return {"README.md": keys_of(readme[0]), "phoneword.1": keys_of(manual[0])}

    def test_each_letter_dials_its_key_and_one_on_no_key_is_refused(self):
        letters = [chr(c) for c in range(ord("A"), ord("Z") + 1)]
        words = [letter * 7 for letter in letters] + [letter.lower() * 7 for letter in letters]
        prompt = "Enter a word to convert (or # to exit): "
        answers = output_of("phoneword", "\n".join(words).encode() + b"\n#\n").split(prompt)[1:]
        for document, keys in self.keypads().items():
            digit_of = {letter: digit for digit, group in keys.items() for letter in group}
            for word, answer in zip(words, answers):
                with self.subTest(document=document, word=word):
                    digit = digit_of.get(word[0].upper())
                    if digit:
                        self.assertEqual(answer, f"{digit * 3}-{digit * 4}\n")
                    else:
                        self.assertEqual(answer, f"\nERROR - {word[0].upper()} is not allowed\n\n")


# ---- the tariff ------------------------------------------------------------

def without_digit_groups(text):
    """`text` with numbers written in groups, 4 000 000, as one: 4000000."""
    return re.sub(r"(?<=\d) (?=\d{3}\b)", "", text)


def charge_of(text):
    """The cost of a bill for each number of gallons, by a charge as the
    documents word it, in IEEE doubles as the programs compute it: the rate
    times the gallons it applies to, then the base charge added."""
    text = without_digit_groups(text).rstrip(".")
    money = r"\$(\d+\.\d+)"
    if match := re.fullmatch(rf"{money} plus {money} a gallon", text):
        base, rate = map(float, match.groups())
        return lambda gallons: base + rate * gallons
    if match := re.fullmatch(rf"{money} for up to (\d+) gallons, plus {money} a gallon above "
                             r"that", text):
        base, most, rate = float(match[1]), int(match[2]), float(match[3])
        return lambda gallons: base + rate * (gallons - most) if gallons > most else base
    if match := re.fullmatch(rf"{money} up to (\d+) gallons, {money} up to (\d+), {money} above",
                             text):
        low, first, middle, second, high = match.groups()
        return lambda gallons: float(low if gallons <= int(first) else
                                     middle if gallons <= int(second) else high)
    raise AssertionError(f"a charge the test cannot read: {text!r}")


def bill(code, gallons):
    """What waterbill's bill says for the answers: (service, cost)."""
    shown = output_of("waterbill", f"1234\n{code}\n{gallons}\n".encode())
    service = re.search(r"Service Type : (.*)\n", shown)
    cost = re.search(r"Total Cost   : \$(.*)\n", shown)
    return service and service[1], cost and cost[1]


class Tariff(NativeTest):
    """The tariff as each document states it: each service's name and code,
    and its charge at and beside every limit the charge names; and the cents
    of the costs that a document works out."""

    def tariffs(self):
        """{document: [(service, code, charge)]}."""
        readme = [(service, code, charge)
                  for service, code, charge in DOCUMENTS.readme.table_headed("Service")]
        manual = DOCUMENTS.manual("waterbill")
        # The page names each code in the tariff's first question: H (home).
        codes = dict((name.lower(), code) for code, name in
                     re.findall(r"\b([A-Z]) \((\w+)\)", manual.text("DESCRIPTION")))
        page = [(service, codes.get(service.lower()), charge)
                for service, charge in manual.tagged("The tariff")]
        return {"README.md": readme, "waterbill.1": page}

    def test_each_service_costs_what_its_charge_says(self):
        for document, services in self.tariffs().items():
            self.assertEqual(len(services), 3, document)
            for service, code, charge in services:
                cost = charge_of(charge)
                limits = [int(n) for n in re.findall(r"\d{4,}", without_digit_groups(charge))]
                for gallons in sorted({1, 2, 999, 1000, 2**31 - 1} |
                                      {n + d for n in limits for d in (-1, 0, 1)}):
                    for typed in (code, code.lower()):
                        with self.subTest(document=document, service=service, code=typed,
                                          gallons=gallons):
                            self.assertEqual(bill(typed, gallons),
                                             (service, f"{cost(gallons):.2f}"))

    def test_the_cents_each_document_works_out(self):
        # The README: "home with 10 gallons ... prints `$15.01`"; the page:
        # "(15.125 prints as 15.12)", a home bill.
        readme = DOCUMENTS.readme.sentences()
        cases = [("README.md", service, int(without_digit_groups(gallons)), printed)
                 for service, gallons, printed in
                 re.findall(r"(\w+) with ([\d ]+?) gallons[^$]*?prints \$(\d+\.\d+)", readme)]
        home = dict((s.lower(), c) for s, _, c in DOCUMENTS.readme.table_headed("Service"))
        base, rate = re.match(r"\$([\d.]+) plus \$([\d.]+)", home["home"]).groups()
        for cost, printed in re.findall(r"\(([\d.]+) prints as ([\d.]+)\)",
                                        DOCUMENTS.manual("waterbill").text("The tariff")):
            gallons = (Decimal(cost) - Decimal(base)) / Decimal(rate)
            cases.append(("waterbill.1", "home", int(gallons), printed))
        self.assertGreaterEqual(len(cases), 4, "the cents the documents work out")
        # "home with 250 gallons costs exactly 15.125": the decimal cost the
        # tariff gives, before the double rounds it.
        costs = re.findall(r"(?:[Hh]ome )?with ([\d ]+?) gallons costs (?:exactly )?(\d+\.\d+)", readme)
        self.assertGreaterEqual(len(costs), 2, "the home costs the README works out")
        for gallons, cost in costs:
            with self.subTest(gallons=gallons, cost=cost):
                self.assertEqual(Decimal(base) + Decimal(rate) * int(without_digit_groups(gallons)),
                                 Decimal(cost))
        codes = {service.lower(): code for service, code, _ in
                 DOCUMENTS.readme.table_headed("Service")}
        for document, service, gallons, printed in cases:
            with self.subTest(document=document, service=service, gallons=gallons):
                self.assertEqual(bill(codes[service.lower()], gallons)[1], printed)


# ---- the answers each question takes -----------------------------------------

def accepted_account(number):
    return "H - Home" in output_of("waterbill", f"{number}\n".encode())


def accepted_gallons(number):
    return "BILL INFORMATION" in output_of("waterbill", f"1234\nh\n{number}\n".encode())


class Answers(unittest.TestCase):
    """The account numbers and gallons each document says are taken, at and
    beside their limits, and the type codes it names."""

    def ranges(self):
        """(document, question, lowest, highest or None) as each one says."""
        found = []

        def account(document, text):
            for low, high in re.findall(r"\b(\d+) to (\d+)\b", text):
                found.append((document, "account", int(low), int(high)))
            if "four-digit account" in text:
                found.append((document, "account", 1000, 9999))

        if WINDOWS:
            account("README.txt", one_line(DOCUMENTS.windows_readme))
            return found
        readme = DOCUMENTS.readme.sentences()
        account("README.md", re.search(r"Enter account number: (.*?)\.", readme)[1])
        for least in re.findall(r"How many gallons were used: a whole number of at least (\d+)",
                                readme):
            found.append(("README.md", "gallons", int(least), None))
        for tag, body in DOCUMENTS.manual("waterbill").tagged("DESCRIPTION"):
            if tag.startswith("Enter account"):
                account("waterbill.1", body)
            for least in re.findall(r"at least (\d+)", body if tag.startswith("How many") else ""):
                found.append(("waterbill.1", "gallons", int(least), None))
        account("waterbill --help", one_line(DOCUMENTS.help("waterbill")))
        return found

    def test_the_numbers_each_question_takes(self):
        ranges = self.ranges()
        self.assertEqual({r[0] for r in ranges},
                         {"README.txt"} if WINDOWS else
                         {"README.md", "waterbill.1", "waterbill --help"})
        accepts = {"account": accepted_account, "gallons": accepted_gallons}
        for document, question, low, high in ranges:
            probes = {low - 1: False, low: True}
            if high is not None:
                probes.update({high: True, high + 1: False})
            for number, taken in probes.items():
                with self.subTest(document=document, question=question, answer=number):
                    self.assertEqual(accepts[question](number), taken)

    def test_the_type_codes_each_document_names(self):
        if WINDOWS:
            codes = {"README.txt": re.search(r"type code \(([^)]*)\)",
                                             one_line(DOCUMENTS.windows_readme))[1]}
        else:
            codes = {"README.md": re.search(r"Enter type code\(H, C, I\): one character, ([^.]*)",
                                            DOCUMENTS.readme.sentences())[1],
                     "waterbill.1": DOCUMENTS.manual("waterbill").tagged("DESCRIPTION")[1][1],
                     "waterbill --help": re.search(r"service type \(([^)]*)\)",
                                                   one_line(DOCUMENTS.help("waterbill")))[1]}
        for document, text in codes.items():
            named = set(re.findall(r"\b([A-Z])\b", text))
            either_case = "either case" in text
            for code in map(chr, range(ord("A"), ord("Z") + 1)):
                for typed in (code, code.lower()) if either_case else (code,):
                    with self.subTest(document=document, code=typed):
                        taken = "How many gallons" in output_of("waterbill",
                                                                f"1234\n{typed}\n".encode())
                        self.assertEqual(taken, code in named)


# ---- the sessions shown ------------------------------------------------------

TERMINAL_READS = {"wait_woken", "do_select", "do_sys_poll", "poll_schedule_timeout"}


def waits_for_the_terminal(session, slave):
    """Whether every process of `session` sleeps, one of them reading the
    terminal, with nothing typed left for it."""
    members = session_members(session)
    waits = [sleeps_in(pid) for pid in members]
    pending = int.from_bytes(fcntl.ioctl(slave, termios.FIONREAD, b"\0\0\0\0"), "little")
    return bool(members) and pending == 0 and any(w in TERMINAL_READS for w in waits) and \
        all(w and w != "0" for w in waits)


class Sessions(NativeTest):
    """Each session a document shows, run at a terminal as it shows it: a
    command after "$ " runs in a shell, and whenever the session waits for
    the terminal, what it has shown must be where the document's lines
    begin; the rest of the line is what is typed, with Enter. At the end
    the terminal must show the document's lines, each without its trailing
    space. Where the document marks what is typed (a page's bold), that is
    what was typed."""

    def transcripts(self):
        found = [("README.md", t) for t in DOCUMENTS.readme.transcripts()]
        for name in COMMANDS:
            found += [(f"{name}.1", t) for t in DOCUMENTS.manual(name).transcripts()]
        return found

    def scratch(self):
        """A folder to run in, where each program is found by its name and by
        any path a document runs it by, build/release/bin/NAME say."""
        folder = pathlib.Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, folder)
        (folder / "bin").mkdir()
        for name, command in COMMANDS.items():
            (folder / "bin" / name).symlink_to(command[-1])
        return folder

    def run_step(self, folder, command, lines, marks):
        for path in re.findall(r"(\S+)/(?:phoneword|waterbill)\b", command):
            if not (folder / path).exists():
                (folder / path).mkdir(parents=True)
            for name in COMMANDS:
                if not (folder / path / name).exists():
                    (folder / path / name).symlink_to(folder / "bin" / name)
        master, slave = open_terminal(self)
        environment = {"PATH": f"{folder / 'bin'}:{os.environ['PATH']}", "TERM": "dumb"}
        process = start_on(self, slave, ["sh", "-c", command], cwd=folder, env=environment)
        shown, typed = "", []
        while True:
            wait_for(lambda: process.poll() is not None or
                     waits_for_the_terminal(process.pid, slave), "the session neither waited "
                     "for the terminal nor ended")
            shown += shown_until_now(master, slave).decode().replace("\r\n", "\n")
            if process.poll() is not None:
                break
            at = shown.count("\n")
            current = shown.rsplit("\n", 1)[-1]
            if at >= len(lines) or not lines[at].startswith(current.rstrip()):
                self.fail(f"it waits for the terminal after {shown!r}; the document shows "
                          f"{lines!r}")
            typed.append((at, lines[at][len(current):]))
            one_key = in_key_press_mode(termios.tcgetattr(slave))
            type_at(master, lines[at][len(current):].encode() + b"\n")
            if one_key:
                # The closing pause, which that key ends.
                wait_for(lambda: process.poll() is not None, "the key did not end the pause")
        self.assertEqual([line.rstrip() for line in shown.rstrip("\n").split("\n")]
                         if shown else [], list(lines))
        if any(marks):
            self.assertEqual({at: text for at, text in typed if text},
                             {at: mark for at, mark in enumerate(marks) if mark})

    def test_each_session_shows_what_the_document_shows(self):
        transcripts = self.transcripts()
        # The README shows a session of each program, and each page one of
        # its own.
        shown = {(document, re.sub(r"^\S*/", "", transcript.steps[0][0]))
                 for document, transcript in transcripts}
        self.assertLessEqual({("README.md", name) for name in COMMANDS} |
                             {(f"{name}.1", name) for name in COMMANDS}, shown)
        for block in DOCUMENTS.readme.blocks:
            self.assertFalse(block.startswith("$") and not block.startswith("$ "), block)
        for document, transcript in transcripts:
            folder = self.scratch()
            for command, lines, marks in transcript.steps:
                with self.subTest(document=document, command=command):
                    self.run_step(folder, command, lines, marks)


# ---- what is run in a shell ------------------------------------------------

def in_shell(command, data=b""):
    """Runs `command` in sh, in a scratch folder with a short word list and
    a short list of answers, each program found by its name."""
    with tempfile.TemporaryDirectory() as folder:
        (pathlib.Path(folder) / "words.txt").write_bytes(b"painter\n#\nhello\n")
        (pathlib.Path(folder) / "answers.txt").write_bytes(b"1234\nh\n1000\nmore\n")
        bin_folder = pathlib.Path(folder) / "bin"
        bin_folder.mkdir()
        for name, path in COMMANDS.items():
            (bin_folder / name).symlink_to(path[-1])
        return subprocess.run(["sh", "-c", command], input=data, capture_output=True, cwd=folder,
                              env={"PATH": f"{bin_folder}:{os.environ['PATH']}"},
                              timeout=DEADLINE_SECONDS)


class ShellLines(NativeTest):
    """The lines a document gives to run in a shell with what they do:
    `{ PROGRAM > /dev/null; cat; } < FILE` leaves cat nothing of a short
    file, and waterbill takes its answers from a pipe."""

    def test_a_short_file_is_all_taken(self):
        lines = [(document, line) for document, text in self.texts()
                 for line in re.findall(r"\{ \w+ > /dev/null; cat; \} < \S+", text)]
        self.assertEqual(sorted(d for d, _ in lines), ["README.md", "phoneword.1", "waterbill.1"])
        for document, line in lines:
            with self.subTest(document=document, line=line):
                result = in_shell(line)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))

    def test_answers_from_a_pipe_make_a_bill(self):
        lines = re.findall(r"printf '[^']*' \| waterbill",
                           DOCUMENTS.manual("waterbill").text("EXAMPLES"))
        self.assertEqual(len(lines), 1)
        result = in_shell(lines[0])
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"BILL INFORMATION", result.stdout)

    @staticmethod
    def texts():
        yield "README.md", DOCUMENTS.readme.sentences()
        for name in COMMANDS:
            yield f"{name}.1", DOCUMENTS.manual(name).text("INPUT AND OUTPUT")


# ---- the command line ------------------------------------------------------

def quoted(text):
    """The strings a manual page quotes, "..."."""
    return re.findall(r'"([^"]*)"', text)


class CommandLine(NativeTest):
    """What each document says --help, --version, "--" and a usage error
    print, and with what status."""

    def test_the_help(self):
        for name in COMMANDS:
            help_text = DOCUMENTS.help(name)
            page = dict(DOCUMENTS.manual(name).tagged("OPTIONS"))
            readme = re.search(r"--help prints [^(]*\(([^;]*);", DOCUMENTS.readme.sentences())
            statuses = dict(re.findall(r"(--help|--version) prints .*?exits with status (\d)",
                                       DOCUMENTS.readme.sentences()))
            usage = re.match(r"Usage: (\S+) \[([^]]*)\]\n", help_text)
            last = help_text.rstrip("\n").rsplit("\n", 1)[-1]
            with self.subTest(program=name):
                self.assertEqual(last, quoted(page["--help"])[0])
                self.assertEqual(last, "Full documentation: " + readme[1].replace("phoneword",
                                                                                  name))
                # The page it names is this program's.
                self.assertEqual(DOCUMENTS.manual(last.split()[-1]).title, f"{name.upper()}(1)")
                self.assertEqual(usage[1], name)
                # Each option the help lists is answered, as the help says.
                for option in usage[2].split(" | "):
                    result = run(name, b"", option)
                    self.assertEqual((result.returncode, result.stderr),
                                     (int(statuses[option]), b""))
                    self.assertRegex(help_text, rf"\n  {option} +show ")
                self.assertEqual(run(name, b"", "--help").stdout.decode(), help_text)
                said = re.search(rf"{name} takes no other arguments", help_text)
                self.assertTrue(said)
                self.assertEqual(run(name, b"", "other").returncode,
                                 int(re.search(r"status is (\d)",
                                               DOCUMENTS.manual(name).text("OPTIONS"))[1]))

    def test_the_version(self):
        for name in COMMANDS:
            lines = output_of(name, b"", "--version").split("\n")
            page = dict(DOCUMENTS.manual(name).tagged("OPTIONS"))["--version"]
            readme = [span for span in DOCUMENTS.readme.spans()
                      if re.fullmatch(r"phoneword \(\S+\) [\d.]+", span)]
            with self.subTest(program=name):
                first, license_line = quoted(page)
                self.assertEqual(lines[0], first)
                self.assertEqual(lines[2], license_line)
                self.assertEqual(len(lines), 4)  # each on a line of its own
                self.assertEqual([re.sub(f"^{name}", "phoneword", lines[0])], readme)
                self.assertEqual(run(name, b"", "--version").returncode,
                                 int(re.search(r"exit with status (\d)", page)[1]))

    def test_usage_errors(self):
        readme = DOCUMENTS.readme
        block = next(b for b in readme.blocks if "unrecognized option" in b)
        shown = re.match(r"phoneword: unrecognized option '([^']*)'", block)
        for name in COMMANDS:
            page = DOCUMENTS.manual(name)
            message = next("\n".join(lines) for lines, _ in page.preformatted("OPTIONS")
                           if "unrecognized" in lines[0])
            options = page.text("OPTIONS")
            cases = [("README.md", [shown[1]], block.replace("phoneword", name) + "\n"),
                     (f"{name}.1", ["--bogus"], message.replace("argument", "--bogus") + "\n")]
            operand = re.search(r'"(\w+): (extra operand) \'argument\'"', options)
            cases.append((f"{name}.1", ["word"], f"{operand[1]}: {operand[2]} 'word'\n"))
            for arguments, said in re.findall(r"`phoneword ([^`]*)` is `(extra operand [^`]*)`",
                                              readme.flat):
                cases.append(("README.md", arguments.split(), f"{name}: {said}\n"))
            for arguments in re.findall(rf"\({name} (-- --help) is an extra operand\)", options):
                cases.append((f"{name}.1", arguments.split(), f"{name}: extra operand '--help'\n"))
            status = int(re.search(r"the status is (\d)", options)[1])
            for document, arguments, said in cases:
                with self.subTest(document=document, arguments=arguments):
                    result = run(name, b"", *arguments)
                    self.assertEqual((result.returncode, result.stdout), (status, b""))
                    self.assertTrue(result.stderr.decode().startswith(said), result.stderr)
            self.assertEqual(len(cases), 5, name)

    def test_only_the_first_argument_counts(self):
        for name in COMMANDS:
            text = DOCUMENTS.manual(name).text("OPTIONS")
            line = re.search(rf"Only the first argument counts: ({name} [^.]*) prints the help",
                             text)[1]
            self.assertEqual(in_shell(line).stdout.decode(), DOCUMENTS.help(name))

    def test_an_answer_that_cannot_be_written(self):
        for name in COMMANDS:
            text = DOCUMENTS.manual(name).text("OPTIONS")
            said = re.search(r'cannot be written \(as with (> ?/dev/full)\), the program prints '
                             r'"([^"]*)" on standard error and exits with status (\d)', text)
            for option in ("--help", "--version"):
                with self.subTest(program=name, option=option):
                    result = in_shell(f"{name} {option} {said[1]}")
                    self.assertEqual(result.returncode, int(said[3]))
                    self.assertRegex(result.stderr.decode(),
                                     "^" + re.escape(said[2]).replace("reason", ".+") + "\n$")


# ---- lost output and the output pipe ---------------------------------------

def much_input(name):
    """Answers whose output is far more than any pipe or file-size limit
    takes at once."""
    return b"painter " * 200000 + b"#\n" if name == "phoneword" else \
        b"1234\n" + b"x\n" * 100000 + b"h\n1000\n"


def lost_output(name, reason, ignored):
    """Runs program `name` where its output is lost for `reason`, "Broken
    pipe" (its reader gone) or "File too large" (past a limit of one
    block), with the signal of that, PIPE or XFSZ, ignored or at its
    default; returns (status, standard error)."""
    number = signal.SIGPIPE if reason == "Broken pipe" else signal.SIGXFSZ

    def prepare():
        signal.signal(number, signal.SIG_IGN if ignored else signal.SIG_DFL)
        if number == signal.SIGXFSZ:
            resource.setrlimit(resource.RLIMIT_FSIZE, (512, 512))

    with tempfile.TemporaryDirectory() as folder:
        if number == signal.SIGPIPE:
            reader, writer = os.pipe()
            os.close(reader)
            output = writer
        else:
            output = os.open(os.path.join(folder, "out"), os.O_WRONLY | os.O_CREAT, 0o644)
        try:
            result = subprocess.run(COMMANDS[name], input=much_input(name), stdout=output,
                                    stderr=subprocess.PIPE, preexec_fn=prepare,
                                    timeout=DEADLINE_SECONDS)
        finally:
            os.close(output)
    return result.returncode, result.stderr.decode()


def shell_status_past_a_limit(name):
    """The status sh says of program `name` once its output passes a
    file-size limit."""
    with tempfile.TemporaryDirectory() as folder:
        (pathlib.Path(folder) / "in").write_bytes(much_input(name))
        return subprocess.run(["sh", "-c", 'ulimit -f 1; "$@" < in > out; echo $?', "sh",
                               *COMMANDS[name]], cwd=folder, capture_output=True, text=True,
                              timeout=DEADLINE_SECONDS).stdout.strip()


class LostOutput(NativeTest):
    """What each document says of output that cannot be written: the
    program ends by the signal where the caller leaves it at its default
    (a shell then says the status the document names), and where the
    caller ignores it, prints the message the document quotes and exits
    with the status it says; and the pipe it enlarges for its output."""

    def statements(self):
        """{document: (the messages quoted, the status after them, the shell's
        status for SIGXFSZ)}."""
        readme = DOCUMENTS.readme.sentences()
        found = {"README.md": (re.findall(r"(write error: [^,.]*?|File too large),? (?:or|status)",
                                          readme),
                               re.search(r"File too large, status (\d)", readme),
                               re.search(r"SIGXFSZ \(a shell says status (\d+)\)", readme))}
        for name in COMMANDS:
            text = DOCUMENTS.manual(name).text("INPUT AND OUTPUT")
            found[f"{name}.1"] = (quoted(text)[-2:],
                                  re.search(r"exits with status (\d)", text),
                                  re.search(r"reports status (\d+)\)", text))
        return found

    def test_output_that_cannot_be_written(self):
        for document, (messages, status, shell_status) in self.statements().items():
            self.assertEqual(len(messages), 2, document)
            for message in messages:
                reason = re.sub(r"^.*write error: ", "", message)
                for name in COMMANDS:
                    with self.subTest(document=document, program=name, reason=reason):
                        ended, said = lost_output(name, reason, ignored=False)
                        number = signal.SIGPIPE if reason == "Broken pipe" else signal.SIGXFSZ
                        self.assertEqual((ended, said), (-number, ""))
                        if number == signal.SIGXFSZ:
                            self.assertEqual(shell_status_past_a_limit(name), shell_status[1])
                        self.assertEqual(lost_output(name, reason, ignored=True),
                                         (int(status[1]), f"{name}: write error: {reason}\n"))

    def test_the_output_pipe_is_enlarged(self):
        said = re.search(r"a pipe of less than (\d+) KiB \(Linux gives (\d+) KiB\), the program "
                         r"asks the kernel for (\d+) KiB", DOCUMENTS.readme.sentences())
        smaller, usual, asked = (int(n) * 1024 for n in said.groups())
        pages = re.search(r"The (\d+) pages count against the user's quota of pipe pages",
                          DOCUMENTS.readme.sentences())
        self.assertEqual(int(pages[1]) * os.sysconf("SC_PAGE_SIZE"), asked)
        for name in COMMANDS:
            for size in (usual, smaller // 2):
                with self.subTest(program=name, pipe=size):
                    reader, writer = os.pipe()
                    fcntl.fcntl(writer, F_SETPIPE_SZ, size)
                    subprocess.run(COMMANDS[name], input=b"", stdout=writer,
                                   timeout=DEADLINE_SECONDS)
                    os.close(writer)
                    self.assertEqual(fcntl.fcntl(reader, F_GETPIPE_SZ), asked)
                    os.close(reader)


    def test_the_output_buffer_is_as_large_as_the_readme_says(self):
        # "Into 64 KiB, as large as the program's output buffer, ...": a word
        # of a megabyte fills the buffer to the last byte between two reads,
        # so the largest write it costs is the buffer whole.
        said = re.search(r"Into (\d+) KiB, as large as the program's output buffer",
                         DOCUMENTS.readme.sentences())
        logger = os.environ.get("TRANSFER_LOGGER", "")
        if not logger:
            self.skipTest("no transfer logger in this build (Windows)")
        with tempfile.TemporaryDirectory() as scratch:
            log = pathlib.Path(scratch) / "transfers"
            with open(pathlib.Path(scratch) / "output", "wb") as output:
                subprocess.run(COMMANDS["phoneword"], input=b"a" * (1 << 20) + b"\n#\n",
                               stdout=output, timeout=DEADLINE_SECONDS,
                               env=dict(os.environ, LD_PRELOAD=logger, TRANSFER_LOG_FILE=str(log)))
            writes = [int(asked) for call, asked, _ in map(str.split, log.read_text().splitlines())
                      if call == "write"]
        self.assertEqual(max(writes), int(said.group(1)) * 1024)


F_SETPIPE_SZ = 1031  # fcntl.h, Linux
F_GETPIPE_SZ = 1032


# ---- what the README's sentences say of the end, of errors and of memory -------

def peak_memory_mib(name, data):
    """The most memory program `name` held at once on `data`, in MiB, as GNU
    time measures it, which starts it from a process of its own size."""
    tools.need("time")
    with tempfile.TemporaryFile() as given:
        given.write(data)
        given.seek(0)
        measured = subprocess.run([shutil.which("time"), "-f", "%M", *COMMANDS[name]],
                                  stdin=given, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                  text=True, timeout=DEADLINE_SECONDS, check=True)
    return int(measured.stderr.split()[-1]) / 1024


class Sentences(NativeTest):
    """The statuses, messages, limits and figures the README's sentences
    and the pages' give, each run as they say: the end of the input, a read
    error, the range of a number, and phoneword's memory."""

    def test_the_end_of_the_input_and_a_read_error(self):
        readme = DOCUMENTS.readme.sentences()
        cases = {
            "phoneword's end of input": (
                "phoneword", b"painter\n",
                re.search(r"End of input\.\*\* When the input ends before #, phoneword closes the "
                          r"last prompt line with a line end and ends .*? exit status (\d)", readme)),
            "waterbill's end of input": (
                "waterbill", b"1234\n",
                re.search(r"prints no bill, runs the closing pause and exits with status (\d)",
                          readme)),
        }
        for what, (name, data, said) in cases.items():
            with self.subTest(what):
                result = run(name, data)
                self.assertEqual(result.returncode, int(said[1]))
                if name == "phoneword":
                    self.assertTrue(result.stdout.endswith(b": \n"), result.stdout)
        said = re.search(r"A read error on standard input ends the dialogue as the end of input "
                         r"does, and is reported the same way \((read error)\), status (\d)",
                         readme)
        for name in COMMANDS:
            with self.subTest("a read error", program=name):
                directory = os.open("/", os.O_RDONLY)
                try:
                    result = subprocess.run(COMMANDS[name], stdin=directory, capture_output=True,
                                            timeout=DEADLINE_SECONDS)
                finally:
                    os.close(directory)
                self.assertEqual(result.returncode, int(said[2]))
                self.assertTrue(result.stderr.decode().startswith(f"{name}: {said[1]}: "),
                                result.stderr)

    def test_a_number_past_the_range_is_unreadable(self):
        ranges = {"README.md": re.search(r"A value outside the (\d+)-bit range is unreadable",
                                         DOCUMENTS.readme.sentences()),
                  "waterbill.1": re.search(r"A number outside the (\d+)-bit range cannot be read",
                                           DOCUMENTS.manual("waterbill").text("DESCRIPTION"))}
        for document, said in ranges.items():
            most = 2 ** (int(said[1]) - 1) - 1
            for gallons, readable in ((most, True), (most + 1, False), (-most - 1, True),
                                      (-most - 2, False)):
                with self.subTest(document=document, gallons=gallons):
                    shown = output_of("waterbill", f"1234\nh\n{gallons}\n".encode())
                    self.assertEqual("Invalid input" not in shown, readable)

    def test_how_answers_are_read(self):
        # Each example of the README's "How answers are read", and the
        # page's, as waterbill's dialogue takes it.
        readme = DOCUMENTS.readme.sentences()
        page = DOCUMENTS.manual("waterbill").text("DESCRIPTION")
        counts = {"one": 1, "two": 2, "three": 3, "four": 4}
        number, read = re.search(r"leading whitespace is skipped, (\d+) is (\d+)", readme).groups()
        self.assertEqual(re.search(r"white space before them is skipped, (\d+) is (\d+)",
                                   page).groups(), (number, read))
        self.assertIn(f"Gallons Used : {read}\n",
                      output_of("waterbill", f"1234\nh\n  {number}\n".encode()))
        answer, account, left = re.search(r"\((\w+) is account (\d+), and the (\w+) is then the "
                                          r"type code\)", readme).groups()
        shown = output_of("waterbill", f"{answer}\nh\n1\n".encode())
        self.assertEqual(answer, account + left)
        self.assertRegex(shown, r"^Enter account number: H - Home.*\nEnter type code\(H, C, I\): "
                                r"Fatal error: Code unknown\.\nH - Home")
        answer, said = re.search(r"so (\w+ \w+) costs (\w+) message", readme).groups()
        shown = output_of("waterbill", f"1234\nh\n{answer}\n1\n".encode())
        self.assertEqual(shown.count("Fatal error: Invalid input."), counts[said])
        answer, said = re.search(r"one character per attempt: (\w+) is (\w+) unknown codes",
                                 readme).groups()
        shown = output_of("waterbill", f"1234\n{answer}\nh\n1\n".encode())
        self.assertEqual(shown.count("Fatal error: Code unknown."), counts[said])
        answer, code, left = re.search(r"and (\w+) is (\w) with (\w+) left for the gallons "
                                       r"question", readme).groups()
        self.assertEqual(answer, code + left)
        shown = output_of("waterbill", f"1234\n{answer}\n1\n".encode())
        self.assertIn("How many gallons were used: Fatal error: Invalid input.\n", shown)
        self.assertIn(f"Service Type : {dict(self.services())[code]}\n", shown)

    @staticmethod
    def services():
        return [(code, service) for service, code, _ in DOCUMENTS.readme.table_headed("Service")]

    def test_phoneword_s_memory_is_what_the_readme_says_for_any_word(self):
        figure = float(re.search(r"memory stays the same \(about ([\d.]+) MiB\)",
                                 DOCUMENTS.readme.sentences())[1])
        peaks = {what: peak_memory_mib("phoneword", data)
                 for what, data in (("a word", b"painter\n#\n"),
                                    ("a word of 64 MiB", b"a" * (64 << 20)))}
        for what, peak in peaks.items():
            with self.subTest(what):
                # "About": to three quarters of a MiB, since the pages of the
                # shared libraries a run touches differ by half a MiB from
                # one Debian 12 system to another.
                self.assertLess(abs(peak - figure), 0.75)
        # "Stays the same": whatever the word, to the half MiB.
        self.assertLess(max(peaks.values()) - min(peaks.values()), 0.5, peaks)


# ---- the exit statuses -------------------------------------------------------

class Run:
    """A way a run ends, in words a document names it by, and how to make
    it: arguments, input, and where the output goes."""

    def __init__(self, words, arguments=(), data=b"", stdout=None, stdin=None):
        self.words, self.arguments, self.data = words, arguments, data
        self.stdout, self.stdin = stdout, stdin

    def status(self, name):
        stdout = open(self.stdout, "wb") if self.stdout else subprocess.DEVNULL
        stdin = os.open(self.stdin, os.O_RDONLY) if self.stdin else None
        try:
            given = {"stdin": stdin} if self.stdin else {"input": self.data}
            process = subprocess.run([*COMMANDS[name], *self.arguments], stdout=stdout,
                                     stderr=subprocess.DEVNULL, timeout=DEADLINE_SECONDS, **given)
        finally:
            if self.stdout:
                stdout.close()
            if self.stdin:
                os.close(stdin)
        return process.returncode


# Each program's ways to end, and the words of a status's entry that name
# it: any one of them, in any case.
RUNS = {
    "phoneword": [Run(["#"], data=b"painter\n#\n"), Run(["end of input"], data=b"painter\n"),
                  Run(["--help"], ["--help"]), Run(["--version"], ["--version"]),
                  Run(["output could not be written"], data=b"painter\n", stdout="/dev/full"),
                  Run(["input could not be read"], stdin="/"),
                  Run(["usage error"], ["--bogus"]), Run(["usage error", "after --"], ["--", "x"])],
    "waterbill": [Run(["bill was printed"], data=b"1234\nh\n1000\n"),
                  Run(["input ended"], data=b"1234\nh\n"),
                  Run(["--help"], ["--help"]), Run(["--version"], ["--version"]),
                  Run(["output could not be written", "output or input failed"],
                      data=b"1234\nh\n1000\n", stdout="/dev/full"),
                  Run(["input could not be read", "output or input failed"], stdin="/"),
                  Run(["usage error"], ["--bogus"]), Run(["usage error", "after --"], ["--", "x"])],
}


class ExitStatus(NativeTest):
    """Each way a run ends gives a status whose entry, in each document,
    names it."""

    def statuses(self):
        """{document: {program: {status: what the entry says}}}."""
        rows = DOCUMENTS.readme.table_headed("Status")
        readme = {}
        for row in rows:
            for name, said in zip(("phoneword", "waterbill"), row[1:]):
                previous = readme.get("phoneword", {}).get(int(row[0]))
                readme.setdefault(name, {})[int(row[0])] = previous if said == "the same" else said
        found = {"README.md": readme}
        for name in COMMANDS:
            entries = DOCUMENTS.manual(name).tagged("EXIT STATUS")
            found[f"{name}.1"] = {name: {int(tag): body for tag, body in entries}}
        return found

    def test_each_way_a_run_ends(self):
        statuses = {name: {run_.words[0]: run_.status(name) for run_ in RUNS[name]}
                    for name in COMMANDS}
        for document, programs in self.statuses().items():
            for name, entries in programs.items():
                for run_ in RUNS[name]:
                    with self.subTest(document=document, program=name, run=run_.words[0]):
                        status = statuses[name][run_.words[0]]
                        said = entries.get(status, "").replace("`", "").lower()
                        self.assertTrue(any(word in said for word in run_.words),
                                        f"status {status}: {said!r}")


# ---- the messages ----------------------------------------------------------

# Input that meets every message of each program's dialogue.
PROBES = {"phoneword": b"quiz hello telephones 7 ? \xe9 painter #\n",
          "waterbill": b"123\nten gallons\n99999\n1234\nx\n?\nh\n0\n-5\n1000\n"}


class Messages(NativeTest):
    """The messages each page lists are the ones its program prints."""

    def test_each_listed_message_is_printed_and_no_other(self):
        for name in COMMANDS:
            listed = [tag for tag, _ in DOCUMENTS.manual(name).tagged("MESSAGES")]
            printed = set(re.findall(r"(?:ERROR|Fatal error)\b.*", output_of(name, PROBES[name])))
            # A page's italic c stands for the character named.
            patterns = [re.compile(re.escape(tag).replace(r"\ c\ ", " . ") + "$")
                        for tag in listed]
            with self.subTest(program=name):
                self.assertTrue(listed)
                for tag, pattern in zip(listed, patterns):
                    self.assertTrue(any(pattern.match(line) for line in printed), tag)
                for line in printed:
                    self.assertTrue(any(p.match(line) for p in patterns), line)

    def test_the_end_of_the_input(self):
        page = DOCUMENTS.manual("waterbill").text("END OF INPUT")
        message = quoted(page)[0]
        readme = re.search(r"prints a line end and (Fatal error: [^.]*\.), prints no bill",
                           DOCUMENTS.readme.sentences())[1]
        result = run("waterbill", b"1234\n")
        self.assertEqual(message, readme)
        self.assertTrue(result.stdout.decode().endswith("\n" + message + "\n"), result.stdout)
        self.assertEqual(result.returncode, int(re.search(r"exits with status (\d)", page)[1]))


# ---- the release -------------------------------------------------------------

def release_date():
    """The date of the newest entry of the changelog, as YYYY-MM-DD."""
    changelog = (SOURCE_DIR / "packaging/changelog.in").read_text()
    day, month, year = re.search(r"^ -- .*  \w+, (\d+) (\w+) (\d+) ", changelog, re.M).groups()
    months = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split()
    return f"{year}-{months.index(month) + 1:02}-{int(day):02}"


class Release(unittest.TestCase):
    """The version and the date each document names are the programs', and
    its copyright line theirs and LICENSE's."""

    def version(self, name="phoneword"):
        return re.match(r"\S+ \(\S+\) (\S+)\n", output_of(name, b"", "--version"))[1]

    def test_the_version_and_date(self):
        version = self.version()
        if WINDOWS:
            self.assertEqual(re.search(r"^Version (\S+)\.$", DOCUMENTS.windows_readme, re.M)[1],
                             version)
            return
        for name in COMMANDS:
            page = DOCUMENTS.manual(name)
            with self.subTest(page=name):
                self.assertEqual(page.source, f"{name} {self.version(name)}")
                self.assertEqual(page.date, release_date())
        for document in (DOCUMENTS.readme, DOCUMENTS.contributing):
            named = re.findall(r"\b\d+\.\d+\.\d+\b", document.text)
            with self.subTest(document=document.path.name):
                self.assertTrue(named)
                self.assertEqual(set(named), {version})

    def test_the_copyright(self):
        line = output_of("phoneword", b"", "--version").split("\n")[1]
        license_text = (SOURCE_DIR / "LICENSE").read_text()
        self.assertIn(f"\n{line}\n", license_text)
        if not WINDOWS:
            said = re.search(r"## License\s+MIT: see \[LICENSE\]\(LICENSE\)\. (Copyright [^\n]*"
                             r"(?:\n[^\n]+)*)", DOCUMENTS.readme.text)[1]
            self.assertEqual(one_line(said), line + ".")


# ---- the paths and the project ------------------------------------------------

class Project(NativeTest):
    """What CONTRIBUTING.md and the README say of the project itself: the
    files they name, the presets, the labels and the test scripts."""

    def test_each_file_named_is_there(self):
        tops = {path.name for path in SOURCE_DIR.iterdir()} - {"build"}
        for document in (DOCUMENTS.readme, DOCUMENTS.contributing):
            words = [word for text in document.spans() + document.blocks
                     for word in re.findall(r"[\w.<>/-]+", text)]
            named = {word.rstrip(".") for word in words
                     if word.split("/")[0] in tops and "/" in word and "NAME" not in word}
            for path in sorted(named):
                expanded = [path.replace("<program>", name) for name in COMMANDS] \
                    if "<program>" in path else [path]
                for one in expanded:
                    with self.subTest(document=document.path.name, path=one):
                        # A header is named as an include line names it.
                        self.assertTrue((SOURCE_DIR / one).exists() or
                                        list(SOURCE_DIR.glob(f"*/include/{one}")))

    def test_each_link_leads_to_a_file_and_heading(self):
        def slugs(path):
            # A heading's anchor as GitHub makes it.
            return {re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")
                    for heading in re.findall(r"^#+ (.*)$", path.read_text(), re.M)}

        for document in (DOCUMENTS.readme, DOCUMENTS.contributing):
            links = re.findall(r"\]\(([^)#\s]*)(?:#([^)\s]*))?\)", document.text)
            self.assertTrue(links)
            for target, anchor in links:
                path = SOURCE_DIR / target if target else document.path
                with self.subTest(document=document.path.name, link=f"{target}#{anchor}"):
                    self.assertTrue(path.exists())
                    if anchor:
                        self.assertIn(anchor, slugs(path))

    def test_the_fuzzers_limits_are_what_it_says(self):
        # What CONTRIBUTING says, the build file and the setting it is held
        # to, and how many of the setting's units one of the document's is.
        limits = {
            "input size": (r"The fuzzers make thousands of small inputs a second, "
                           r"of up to (\d+) KiB",
                           "fuzz/CMakeLists.txt", r"set\(fuzz_max_length (\d+)\)", 1024),
            "run time": (r"they run side by side for FUZZ_SECONDS \((\d+) by default\)",
                         "CMakeLists.txt", r"set\(FUZZ_SECONDS (\d+) CACHE", 1),
        }
        for limit, (sentence, build_file, setting, unit) in limits.items():
            with self.subTest(limit=limit):
                said = re.search(sentence, DOCUMENTS.contributing.sentences())
                built = re.search(setting, (SOURCE_DIR / build_file).read_text())
                self.assertEqual(int(said[1]) * unit, int(built[1]))

    def test_the_benchmark_s_packages_are_in_the_group_it_names(self):
        said = re.search(r"It needs Python (\d+) \(the (\w+) group\), and GNU time \((\w+), in the "
                         r"same group\)", DOCUMENTS.contributing.sentences())
        version, group, package = said.groups()
        line = re.search(rf"^{group}: (.*)$", (SOURCE_DIR / "tools/packages.txt").read_text(),
                         re.M)[1].split()
        self.assertIn(f"python{version}", line)
        self.assertIn(package, line)

    def test_the_presets(self):
        rows = DOCUMENTS.contributing.table_headed("Preset")
        presets = {}
        for kind in ("configure", "build", "workflow"):
            listed = subprocess.run(["cmake", f"--list-presets={kind}"], cwd=SOURCE_DIR,
                                    capture_output=True, text=True, check=True).stdout
            presets[kind] = set(re.findall(r'^\s+"([^"]+)"', listed, re.M))
        named = {row[0].strip("`") for row in rows}
        for kind, names in presets.items():
            self.assertEqual(names, named, kind)
        configure = {preset["name"]: preset for preset in
                     json.loads((SOURCE_DIR / "CMakePresets.json").read_text())
                     ["configurePresets"]}
        for name, what, warnings in rows:
            preset = configure[name.strip("`")]
            with self.subTest(preset=name):
                cache = self.cache_of(configure, preset)
                self.assertEqual(warnings, "errors" if cache.get("WARNINGS_AS_ERRORS") in
                                 ("ON", True) else "warn")
                for toolchain in re.findall(r"`(cmake/[\w.-]+)`", what):
                    self.assertEqual(self.toolchain_of(configure, preset).replace(
                        "${sourceDir}/", ""), toolchain)

    @staticmethod
    def cache_of(configure, preset):
        cache = {}
        for parent in preset.get("inherits", []) if isinstance(preset.get("inherits"), list) \
                else [preset["inherits"]] if "inherits" in preset else []:
            cache.update(Project.cache_of(configure, configure[parent]))
        cache.update({k: (v["value"] if isinstance(v, dict) else v)
                      for k, v in preset.get("cacheVariables", {}).items()})
        return cache

    @staticmethod
    def toolchain_of(configure, preset):
        if "toolchainFile" in preset:
            return preset["toolchainFile"]
        parents = preset.get("inherits", [])
        for parent in [parents] if isinstance(parents, str) else parents:
            if found := Project.toolchain_of(configure, configure[parent]):
                return found
        return ""

    def test_the_labels(self):
        table = {row[0].strip("`") for row in DOCUMENTS.contributing.table_headed("Label")}
        comment = (SOURCE_DIR / "tests/CMakeLists.txt").read_text().split("\n\n")[0]
        registered = set(re.findall(r"^#   (\w+) ", comment, re.M))
        listed = subprocess.run(["ctest", "--print-labels"], cwd=BINARY_DIR, capture_output=True,
                                text=True, check=True).stdout
        here = set(re.findall(r"^\s+(\w+)$", listed.split("All Labels:")[-1], re.M))
        self.assertEqual(table, registered)
        self.assertLessEqual(here, table)

    def test_each_test_the_labels_name_is_there(self):
        """Each test that the labels' table names by its own name is one of
        this build's, but those the table gives to the i386 build."""
        text = " ".join(" ".join(row) for row in DOCUMENTS.contributing.table_headed("Label"))
        named = set(re.findall(r"`([a-z]+\.[a-z.-]+)`", text))
        elsewhere = set(re.findall(r"in the i386 build, `([a-z]+\.[a-z.-]+)`", text))
        listed = subprocess.run(["ctest", "-N"], cwd=BINARY_DIR, capture_output=True, text=True,
                                check=True).stdout
        registered = set(re.findall(r"Test +#\d+: (\S+)", listed))
        self.assertTrue(elsewhere)
        self.assertLessEqual(named - elsewhere, registered)

    def test_each_test_script_prints_its_usage_without_arguments(self):
        said = DOCUMENTS.contributing.sentences()
        self.assertIn("each test script of tests/system/ prints its usage when run without "
                      "arguments", said)
        scripts = [path for path in (SOURCE_DIR / "tests/system").glob("*.py")
                   if path.stat().st_mode & 0o100]
        self.assertTrue(scripts)
        for script in scripts:
            with self.subTest(script=script.name):
                result = subprocess.run([sys.executable, str(script)], capture_output=True,
                                        text=True, timeout=DEADLINE_SECONDS)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertTrue(result.stderr.startswith("usage: "), result.stderr)


# ---- the Windows texts -------------------------------------------------------

class WindowsTexts(unittest.TestCase):
    """README.txt and THIRD-PARTY-NOTICES.txt, as the .zip holds them."""

    def setUp(self):
        if not WINDOWS:
            self.skipTest("the Windows build's texts")

    def test_the_word_that_ends_phoneword(self):
        word = re.search(r"the word (\S+) ends it", one_line(DOCUMENTS.windows_readme))[1]
        shown = output_of("phoneword", f"painter\n{word}\nhello\n".encode())
        self.assertIn("724-6837", shown)
        self.assertNotIn("435-56", shown)

    def test_the_arguments(self):
        text = one_line(DOCUMENTS.windows_readme)
        self.assertIn("--help with a short summary and --version with its version, copyright and "
                      "license", text)
        status = int(re.search(r"anything else is refused with status (\d)", text)[1])
        for name in COMMANDS:
            with self.subTest(program=name):
                version = output_of(name, b"", "--version").split("\n")
                self.assertRegex(version[0], rf"^{name} .* \d")
                self.assertRegex(version[1], r"^Copyright ")
                self.assertRegex(version[2], r"^License: ")
                self.assertIn(f"README.txt, beside {name}.exe", output_of(name, b"", "--help"))
                self.assertEqual(run(name, b"", "other").returncode, status)

    def test_each_command_runs_and_a_redirected_one_ends_with_the_dialogue(self):
        lines = re.findall(r"^    (\w+\.exe.*)$", DOCUMENTS.windows_readme, re.M)
        self.assertGreaterEqual(len(lines), 3)
        emulator = COMMANDS["phoneword"][:-1]
        answers = {"phoneword": b"painter\r\n#\r\n", "waterbill": b"1234\r\nh\r\n1000\r\n"}
        for line in lines:
            name = line.split(".exe")[0]
            redirected = re.search(r"< (\S+) > (\S+)", line)
            with self.subTest(command=line), tempfile.TemporaryDirectory() as folder:
                for command in COMMANDS.values():
                    shutil.copy(command[-1], folder)
                if redirected:
                    (pathlib.Path(folder) / redirected[1]).write_bytes(answers[name])
                result = subprocess.run([*emulator, "cmd", "/c", line], cwd=folder,
                                        capture_output=True, timeout=DEADLINE_SECONDS,
                                        input=None if redirected else answers[name])
                self.assertEqual(result.returncode, 0, result.stderr)
                shown = (pathlib.Path(folder) / redirected[2]).read_bytes() if redirected \
                    else result.stdout
                expected = output_of(name, answers[name].replace(b"\r", b""))
                self.assertEqual(shown, expected.replace("\n", "\r\n").encode("latin-1"))
                self.assertNotIn(b"Press any key", shown)

    def test_no_dll_beside_them_and_the_notices_are_the_runtime_s(self):
        tools.need("x86_64-w64-mingw32-objdump")
        for name, command in COMMANDS.items():
            dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", command[-1]],
                                  capture_output=True, text=True, check=True).stdout
            dlls = {dll.lower() for dll in re.findall(r"DLL Name: (\S+)", dump)}
            with self.subTest(program=name):
                self.assertTrue(dlls)
                self.assertFalse({d for d in dlls if re.search(r"pthread|stdc\+\+|gcc", d)})
        runtime_text = pathlib.Path(RUNTIME_COPYRIGHT).read_text()
        runtime = one_line(runtime_text)
        holders = re.findall(r"^Copyright \(c\) (.+?)\r?$", DOCUMENTS.notices, re.M)
        self.assertGreaterEqual(len(holders), 3)
        for holder in holders:
            with self.subTest(holder=holder):
                self.assertIn(f"Copyright: {holder}", runtime)

    def test_each_license_text_is_the_runtime_s_word_for_word(self):
        # A paragraph is license text where a run of a dozen of its words is
        # the runtime's; then all of it must be, but for the runtime's own
        # typing errors.
        runtime = words_of(pathlib.Path(RUNTIME_COPYRIGHT).read_text())
        checked = 0
        for paragraph in DOCUMENTS.notices.split("\n\n"):
            words = words_of(paragraph)
            matcher = difflib.SequenceMatcher(None, runtime, words, autojunk=False)
            longest = matcher.find_longest_match(0, len(runtime), 0, len(words))
            if longest.size < 12:
                continue
            checked += 1
            start = longest.a - longest.b
            window = runtime[max(0, start):start + len(words) + 8]
            aligned = difflib.SequenceMatcher(None, window, words, autojunk=False)
            blocks = [b for b in aligned.get_matching_blocks() if b.size]
            window = window[blocks[0].a:blocks[-1].a + blocks[-1].size]
            with self.subTest(paragraph=paragraph[:40]):
                for tag, a1, a2, b1, b2 in difflib.SequenceMatcher(
                        None, window, words, autojunk=False).get_opcodes():
                    if tag != "equal":
                        self.assertIn((tuple(window[a1:a2]), tuple(words[b1:b2])),
                                      RUNTIME_TYPOS, f"{tag}: {window[a1:a2]} {words[b1:b2]}")
        self.assertGreaterEqual(checked, 8)

    def test_the_gcc_runtime_s_license(self):
        said = re.search(r"under the GNU General Public License, version (\d+), with the GCC\s+"
                         r"Runtime Library Exception, version (\d+(?:\.\d+)*)", DOCUMENTS.notices)
        gcc = one_line(pathlib.Path(GCC_RUNTIME_COPYRIGHT).read_text())
        terms = (f"GNU General Public License (v{said[1]} or later) with version {said[2]} of the "
                 f"GCC Runtime Library Exception")
        self.assertTrue(terms in gcc, f"{GCC_RUNTIME_COPYRIGHT} does not say {terms!r}")


# The Debian copyright files of the MinGW-w64 runtime and of GCC's, which
# the notices repeat; the first writes "AND ANY" as "AN ANY" where the
# winpthreads header has it right.
RUNTIME_COPYRIGHT = "/usr/share/doc/mingw-w64-common/copyright"
GCC_RUNTIME_COPYRIGHT = "/usr/share/doc/gcc-mingw-w64-base/copyright"
RUNTIME_TYPOS = {(("an",), ("and",))}


def words_of(text):
    """The words of a license text, in lower case, without its layout."""
    return re.findall(r"[a-z0-9]+", text.lower())


def main():
    global SOURCE_DIR, BINARY_DIR, WINDOWS
    arguments, cases = tools.split_command_line(sys.argv)
    if len(arguments) < 4:
        tools.exit_with_usage(__doc__)
    tools.need("mandoc", "cmake", "ctest")
    SOURCE_DIR, BINARY_DIR = pathlib.Path(arguments[0]), pathlib.Path(arguments[1])
    emulator = arguments[4:]
    COMMANDS["phoneword"] = [*emulator, str(pathlib.Path(arguments[2]).resolve())]
    COMMANDS["waterbill"] = [*emulator, str(pathlib.Path(arguments[3]).resolve())]
    WINDOWS = arguments[2].lower().endswith(".exe")
    unittest.main(argv=[sys.argv[0], "-v", *cases])


if __name__ == "__main__":
    main()
