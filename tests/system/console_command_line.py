# SPDX-License-Identifier: MIT
"""The command line (console_test.py): --help and --version are answered
instead of the dialogue, "--" ends the options, any other argument is
refused, and help that cannot be written fails the run."""
import subprocess

from dialogues import COPYRIGHT
from program import ProgramTest


class CommandLine(ProgramTest):
    """--help and --version are answered instead of the dialogue, "--" ends
    the options, and any other argument is refused: no dialogue and no
    pause, though the answers are there to read. What is printed is
    compared byte for byte, with the line ends the program's system uses."""

    def run_with(self, *arguments, stdout=subprocess.PIPE):
        return self.program.run(self.program.dialogue.answers, *arguments, stdout=stdout,
                                stderr=subprocess.PIPE)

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
        # Each case: the arguments, and what the message calls the one named.
        cases = {("--bogus",): "unrecognized option", ("-h",): "unrecognized option",
                 ("painter",): "extra operand", ("-",): "extra operand",
                 ("--", "painter"): "extra operand", ("--", "--help"): "extra operand",
                 ("--", "--"): "extra operand"}
        for arguments, what in cases.items():
            with self.subTest(arguments=arguments):
                result = self.run_with(*arguments)
                self.assertEqual((result.returncode, result.stdout), (2, b""))
                self.assertEqual(result.stderr, self.usage_error(what, arguments[-1]))

    def test_help_that_cannot_be_written_fails_the_run(self):
        with open("/dev/full", "wb") as full_disk:
            result = self.run_with("--help", stdout=full_disk)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, self.program.printed(
            f"{self.program.name}: write error: No space left on device\n".encode()))
