# SPDX-License-Identifier: MIT
"""The command line (console_test.py): --help and --version are answered
instead of the dialogue, "--" ends the options, any other argument is
refused, only the first argument counts, and an answer that cannot be
written fails the run."""
import os
import re
import subprocess

from dialogues import COPYRIGHT
from program import ProgramTest


class CommandLine(ProgramTest):
    """--help and --version are answered instead of the dialogue, "--" ends
    the options, and any other argument is refused: no dialogue and no
    pause, though the answers are there to read. What is printed is
    compared byte for byte, with the line ends the program's system uses."""

    def run_with(self, *arguments, stdout=subprocess.PIPE, prepare=None):
        return self.program.run(self.program.dialogue.answers, *arguments, stdout=stdout,
                                stderr=subprocess.PIPE, preexec_fn=prepare)

    def usage_error(self, what, argument):
        """What standard error shows for a usage error."""
        name = self.program.name
        return self.program.printed(f"{name}: {what} '{argument}'\n"
                                    f"Try '{name} --help' for more information.\n".encode())

    def test_help_says_what_the_program_does_and_where_its_manual_is(self):
        name, printed = self.program.name, self.program.printed
        result = self.run_with("--help")
        manual = f"README.txt, beside {name}.exe" if self.program.windows else f"man {name}"
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertTrue(result.stdout.startswith(printed(f"Usage: {name} [--help | --version]\n"
                                                         .encode())), result.stdout)
        self.assertTrue(result.stdout.endswith(printed(f"{name} takes no other arguments.\n"
                                                       f"Full documentation: {manual}\n"
                                                       .encode())), result.stdout)

    def test_version_names_the_release_its_copyright_and_license(self):
        result = self.run_with("--version")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(result.stdout,
                         self.program.printed(f"{self.program.name} (phoneword-waterbill) "
                                              f"{self.program.version}\n"
                                              f"{COPYRIGHT}\nLicense: MIT\n".encode()))

    def test_a_double_dash_alone_ends_the_options_and_the_dialogue_runs(self):
        result = self.run_with("--")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(result.stdout, self.program.printed(self.program.dialogue.output))

    def test_any_other_argument_is_a_usage_error(self):
        # Each case: the arguments, what the message calls the one it names,
        # and that one. An option is an argument that begins with "-" and
        # is longer than "-" alone; what follows "--" is an operand, and the
        # first of them is named.
        cases = [(("--bogus",), "unrecognized option", "--bogus"),
                 (("-h",), "unrecognized option", "-h"),
                 (("--hel",), "unrecognized option", "--hel"),
                 (("--helpx",), "unrecognized option", "--helpx"),
                 (("--help=yes",), "unrecognized option", "--help=yes"),
                 (("---",), "unrecognized option", "---"),
                 (("painter",), "extra operand", "painter"),
                 (("-",), "extra operand", "-"),
                 (("",), "extra operand", ""),
                 (("--", "painter"), "extra operand", "painter"),
                 (("--", "--help"), "extra operand", "--help"),
                 (("--", "--"), "extra operand", "--"),
                 (("--", "painter", "hello"), "extra operand", "painter"),
                 (("--", "--bogus", "--version"), "extra operand", "--bogus")]
        for arguments, what, named in cases:
            with self.subTest(arguments=arguments):
                result = self.run_with(*arguments)
                self.assertEqual((result.returncode, result.stdout), (2, b""))
                self.assertEqual(result.stderr, self.usage_error(what, named))

    def test_only_the_first_argument_counts(self):
        # Whatever follows it, the first argument is answered as it would be
        # alone: "--help anything" prints the help.
        cases = [("--help", "anything"), ("--help", "--version"), ("--help", "--bogus", "x"),
                 ("--version", "--help"), ("--version", "painter"), ("--bogus", "--help"),
                 ("painter", "--version"), ("-", "--help"), ("--", "painter", "--help")]
        for arguments in cases:
            with self.subTest(arguments=arguments):
                alone = self.run_with(*arguments[:1 if arguments[0] != "--" else 2])
                followed = self.run_with(*arguments)
                self.assertEqual(
                    (followed.returncode, followed.stdout, followed.stderr),
                    (alone.returncode, alone.stdout, alone.stderr))

    def assert_answer_cannot_be_written(self, option):
        """Runs the program with `option` and its output on a full disk, then
        on a closed descriptor: each time a write error, status 1."""
        def close_output():
            os.close(1)

        full_disk = open("/dev/full", "wb")
        self.addCleanup(full_disk.close)
        cases = {"full disk": (full_disk, None, "No space left on device"),
                 "closed descriptor": (subprocess.DEVNULL, close_output, "Bad file descriptor")}
        for where, (stdout, prepare, reason) in cases.items():
            with self.subTest(output=where):
                result = self.run_with(option, stdout=stdout, prepare=prepare)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr, self.program.printed(
                    f"{self.program.name}: write error: {reason}\n".encode()))

    def test_help_that_cannot_be_written_fails_the_run(self):
        self.assert_answer_cannot_be_written("--help")

    def test_version_that_cannot_be_written_fails_the_run(self):
        self.assert_answer_cannot_be_written("--version")

    def test_what_the_help_says_of_the_end_of_the_input_is_what_the_program_does(self):
        # The help's own words, then runs that must bear them out: each
        # input, and the status it must give. phoneword's dialogue ends by #
        # or at the end of the input, which is no failure; waterbill's input
        # ending anywhere before the last answer gives no bill and status 1.
        promises = {
            "phoneword": ("until the word # or the end of the input.",
                          [(b"", 0), (b"painter\n", 0), (b"painter", 0), (b"painter\n#\n", 0)]),
            "waterbill": ("When the input ends before the last answer, it prints no bill and "
                          "exits with status 1.",
                          [(b"", 1), (b"12", 1), (b"1234", 1), (b"1234\n", 1), (b"1234\nh", 1),
                           (b"1234\nh\n", 1), (b"1234\nx\n", 1), (b"1234\nh\n0\n", 1),
                           (b"1234\nh\n1000", 0)]),
        }
        words, runs = promises[self.program.name]
        help_text = self.run_with("--help").stdout.decode()
        self.assertIn(words, re.sub(r"\s+", " ", help_text), "the help says otherwise now")
        for data, status in runs:
            with self.subTest(input=data):
                result = self.program.run(data)
                self.assertEqual((result.returncode, result.stderr), (status, b""))
                if self.program.name == "waterbill":
                    self.assertEqual(b"BILL INFORMATION" in result.stdout, status == 0)
