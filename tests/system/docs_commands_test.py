#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs every command that the README and CONTRIBUTING.md tell their
reader to run, as written, in a copy of the project, in the order a reader
meets them, and checks what each says it does; a command that cannot run
here is named in COMMANDS with the reason. A command the documents give
that COMMANDS has no rule for fails the test, so that a new one is run, or
its reason said, from the start.

usage: docs_commands_test.py SOURCE_DIR BINARY_DIR linux|windows [-- CASE...]

For the Windows build it runs the Windows commands, for Linux the rest. What a command shown with its output
prints is docs_test.py's to check; here it must run.
"""
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

import tools
from documents import Markdown

SOURCE_DIR = BINARY_DIR = None
WINDOWS = False
SECONDS = 600


def runs_a_program(command):
    """Whether a code span is a command: its first word, past a subshell's
    or a group's bracket and any VARIABLE=value, is a program on the PATH,
    one of the project's scripts, or one of the two programs."""
    words = re.sub(r"^[({]\s*", "", command).split()
    while words and re.fullmatch(r"[A-Z_]+=\S*", words[0]):
        words = words[1:]
    if len(words) < 2 and not (words and words[0] in ("phoneword", "waterbill")):
        return False
    first = words[0]
    return (first in ("phoneword", "waterbill", "cd") or shutil.which(first) is not None or
            (SOURCE_DIR / first).is_file() and os.access(SOURCE_DIR / first, os.X_OK))


def commands_of(document):
    """Each command of `document`: those of its code blocks and sessions,
    then those of its code spans, in the order they come."""
    return [command for command in document.commands() + document.spans()
            if runs_a_program(command)]


# How each command is met here, by the first rule whose pattern it matches,
# and the status it must end with: "run" runs it as written in the copy;
# "run in the build" in the source tree whose build this test is of (it
# names build/check-release); "list" runs a ctest command with -N, which
# lists what it would run without running it: the tests themselves are
# this build's ctest's to run; "before configuring" runs it in a fresh copy;
# any other word is the reason it is not run. What a command leaves to see
# is checked once they have all run (check()).
COMMANDS = [
    (r"tests/run-all", "what runs this test, and the whole project's tests in minutes"),
    (r"^cmake --workflow --preset check-", "a build of tests/run-all, which runs it so"),
    (r"^cmake -S \. -B build( && cmake --build build)?$|^cmake --build build$",
     "tests/run-all's programs-only build, which runs it, into build/programs-only, from "
     "nothing each time"),
    (r"bench/phoneword_bench\.py|--target benchmark",
     "the benchmark, which takes minutes; it is run by hand, and its figures go in commit "
     "messages"),
    (r"^apt-get install \./", "simulated"),
    (r"^(apt-get install|tools/install-packages|groff -man -ww -z|mandoc -Tlint|cmake --preset|"
     r"ctest --preset|git archive)$", "a part of a command, named in a sentence"),
    (r"^phoneword \(", "the first line --version prints"),
    (r"^write error:", "a message, as the programs print it"),
    (r"^ctest --preset check-release$", "before configuring"),
    (r"^cmake --build --preset check-release && ctest", "list"),
    (r"^ctest --preset check-release", "list"),
    (r"build/check-release", "run in the build"),
    (r"\bNAME\b", "the form of the commands around it, NAME a preset"),
    (r"phoneword < /dev/zero", "never ends, as the README says: it reads on for as long as it "
                               "runs"),
    (r"setsid|/dev/tty|^stty sane$", "the terminal's: terminal_test.py runs them at a "
                                     "pseudo-terminal"),
    (r"^phoneword -- --help$", "run", 2),
    (r"\bwindows\b", "run on Windows"),
    (r"^man phoneword$", "run after the install"),
    (r".", "run"),
]


def rule_of(command):
    """(how, status) of the first rule for `command`."""
    rule = next(rule for rule in COMMANDS if re.search(rule[0], command))
    return rule[1], rule[2] if len(rule) > 2 else 0


class Commands(unittest.TestCase):
    """Every command of both documents, run in a copy of the project."""

    def setUp(self):
        scratch = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, scratch)
        self.copy = pathlib.Path(scratch) / "project"
        self.root = pathlib.Path(scratch) / "root"
        copy_project(self.copy)
        (self.copy / "words.txt").write_text("painter\nhello\n#\n")
        (self.copy / "answers.txt").write_text("1234\nh\n1000\n")
        self.environment = dict(os.environ, DESTDIR=str(self.root), MANPAGER="cat", PAGER="cat",
                                PATH=f"{self.copy}/build/release/bin:{os.environ['PATH']}",
                                CMAKE_BUILD_PARALLEL_LEVEL="2")

    def run_command(self, command, where=None, status=0):
        """Runs `command` with bash, a dialogue's answers as its input."""
        answers = b"1234\nh\n1000\n" if "waterbill" in command else b"painter\n#\n"
        result = subprocess.run(["bash", "-c", command], cwd=where or self.copy,
                                env=self.environment, input=answers,
                                capture_output=True, timeout=SECONDS)
        self.assertEqual(result.returncode, status,
                         f"{command}\n{result.stdout.decode()[-2000:]}"
                         f"{result.stderr.decode()[-2000:]}")
        return result.stdout.decode()

    def test_every_command_runs_as_written(self):
        readme, contributing = (Markdown(SOURCE_DIR / name) for name in
                                ("README.md", "CONTRIBUTING.md"))
        commands = list(dict.fromkeys(commands_of(readme) + commands_of(contributing)))
        ran = []
        for command in commands:
            how, status = rule_of(command)
            if WINDOWS != (how == "run on Windows"):
                continue
            with self.subTest(command=command, how=how):
                if how in ("run", "run on Windows"):
                    self.run_command(command, status=status)
                elif how == "before configuring":
                    self.run_before_configuring(command, contributing)
                elif how == "simulated":
                    self.run_command(command.replace("apt-get install", "apt-get install "
                                                     "--simulate", 1))
                elif how == "list":
                    self.list_tests(command)
                elif how == "run in the build":
                    self.run_in_the_build(command)
                elif how == "run after the install":
                    ran.append(command)
                    continue
                ran.append(command)
        for command in ran:
            with self.subTest(command=command, checked="what it does"):
                self.check(command)

    def run_before_configuring(self, command, document):
        answer = re.search(rf"`{re.escape(command)}` answers `([^`]+)`", document.flat)[1]
        with tempfile.TemporaryDirectory() as folder:
            copy_project(pathlib.Path(folder))
            result = subprocess.run(["bash", "-c", command], cwd=folder, capture_output=True,
                                    text=True, timeout=SECONDS)
        self.assertIn(answer, result.stdout + result.stderr)

    def list_tests(self, command):
        if BINARY_DIR != SOURCE_DIR / "build/check-release":
            self.skipTest("the check-release build's tests are listed in that build")
        fixture = sorted((SOURCE_DIR / "tests/fixtures/phoneword").glob("*.in"))[0].stem
        listing = command.split("&&")[-1].split("#")[0].replace("<program>", "phoneword") \
            .replace("NAME", fixture) + " -N"
        shown = self.run_command(listing, SOURCE_DIR)
        count = int(re.search(r"Total Tests: (\d+)", shown)[1])
        self.assertGreater(count, 0, listing)
        if "-R '^" in command:
            self.assertEqual(count, 1, listing)

    def run_in_the_build(self, command):
        if BINARY_DIR != SOURCE_DIR / "build/check-release":
            self.skipTest("these run in the check-release build")
        if "NAME" in command:
            # A new fixture's output written by the program: this is what an
            # existing fixture holds.
            fixture = sorted((SOURCE_DIR / "tests/fixtures/phoneword").glob("*.in"))[0]
            with tempfile.TemporaryDirectory() as folder:
                shutil.copy(fixture, pathlib.Path(folder) / "NAME.in")
                written = pathlib.Path(folder) / "NAME.out"
                subprocess.run(["bash", "-c", command.replace("build/", f"{SOURCE_DIR}/build/")],
                               cwd=folder, check=True, timeout=SECONDS)
                self.assertEqual(written.read_bytes(), fixture.with_suffix(".out").read_bytes())
            return
        self.run_command(command, SOURCE_DIR)

    def check(self, command):
        """What the documents say the command does, where it leaves
        something to see."""
        version = re.search(r"project\(\S+ VERSION (\S+)", (SOURCE_DIR / "CMakeLists.txt")
                            .read_text())[1]
        if command.startswith("cmake --install"):
            prefix = self.root / command.split("--prefix ")[1].lstrip("/")
            readme = Markdown(SOURCE_DIR / "README.md").flat
            said = re.search(r"This puts (.*?) and the copyright and changelog in `([^`]+)`",
                             readme)
            # Each file named goes in the folder named after it.
            files = []
            for span in re.findall(r"`([^`]+)`", said[1]):
                if not span.endswith("/"):
                    files.append(re.sub(r"\((\d)\)$", r".\1", span))
                    continue
                for name in files:
                    self.assertTrue(list((prefix / span).glob(f"{name}*")), f"{name} in {span}")
                files = []
            self.assertFalse(files, "files named with no folder")
            for text in ("copyright", "changelog"):
                self.assertTrue(list((prefix / said[2]).glob(f"{text}*")), text)
            shown = self.run_command(f"MANPATH={prefix}/share/man man phoneword")
            self.assertIn("PHONEWORD(1)", shown)
        elif command.startswith("(cd build/release && cpack --config"):
            self.assertTrue(list((self.copy / "build/release").glob(f"*{version}*Source*")))
        elif command == "(cd build/release && cpack)":
            named = self.run_command("echo build/release/phoneword-waterbill_"
                                     f"{version}_$(dpkg --print-architecture).deb")
            self.assertTrue((self.copy / named.strip()).is_file(), named)
        elif "PACKAGE_MAINTAINER=" in command:
            maintainer = re.search(r'PACKAGE_MAINTAINER="([^"]+)"', command)[1]
            deb = next((self.copy / "build/release").glob("*.deb"))
            field = subprocess.run(["dpkg-deb", "-f", str(deb), "Maintainer"], check=True,
                                   capture_output=True, text=True).stdout.strip()
            self.assertEqual(field, maintainer)
        elif command == "(cd build/windows && cpack)":
            readme = Markdown(SOURCE_DIR / "README.md").flat
            said = re.search(r"`(build/windows/[^`]+\.zip)` holds (.*?) with the notices", readme)
            with zipfile.ZipFile(self.copy / said[1]) as package:
                names = {name.rsplit("/", 1)[-1] for name in package.namelist()}
            for span in re.findall(r"`([^`]+)`", said[2]):
                self.assertIn(span, names)
        elif command.startswith("cmake -D SOURCE_DIR=. -P"):
            shown = self.run_command(command) + subprocess.run(
                ["bash", "-c", command], cwd=self.copy, capture_output=True, text=True).stderr
            self.assertRegex(shown, r"\b\d{9,}\b")


def programs_of(command):
    """The programs a command line starts: the first word of each of its
    simple commands, past a bracket, a VARIABLE=value and a redirection."""
    programs = []
    for part in re.split(r"&&|\|\||[|;&(){}]|\$\(", command):
        words, after_redirection = [], False
        for word in part.split():
            if after_redirection or re.fullmatch(r"[A-Z_]+=\S*|\d?[<>]+\S+", word):
                after_redirection = False
            elif re.fullmatch(r"\d?[<>]+", word):
                after_redirection = True
            else:
                words.append(word)
        if words and not words[0].startswith(("-", "#", "'", '"')):
            programs.append(words[0])
    return programs


# Programs of the shell, and the ones the README takes a fresh machine to
# have: apt and git.
GIVEN = {"cd", "echo", "ulimit", "apt-get", "git"}


def package_of(program):
    """The Debian package that installs `program`, as found on the system's
    own PATH, or None."""
    path = shutil.which(program, path="/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin")
    if path is None:
        return None
    # Under a merged /usr a package may name /bin/cat where PATH finds
    # /usr/bin/cat.
    for candidate in (path, os.path.realpath(path), re.sub(r"^/usr/", "/", path)):
        found = subprocess.run(["dpkg-query", "-S", candidate], capture_output=True, text=True)
        if found.returncode == 0:
            return found.stdout.split(":")[0]
    return None


def is_given(package):
    """Whether every Debian system has `package`: it is essential or
    required."""
    fields = subprocess.run(["dpkg-query", "-W", "-f=${Essential} ${Priority}", package],
                            capture_output=True, text=True).stdout.split()
    return "yes" in fields or "required" in fields


class Packages(unittest.TestCase):
    """Every program a README command runs comes with a group of
    tools/packages.txt, or with every Debian system."""

    def test_each_program_the_readme_runs_is_in_a_group(self):
        groups = (SOURCE_DIR / "tools/packages.txt").read_text()
        grouped = {package for line in groups.split("\n") if re.match(r"\w+:", line)
                   for package in line.split(":", 1)[1].split()}
        readme = Markdown(SOURCE_DIR / "README.md")
        for command in commands_of(readme):
            if not rule_of(command)[0].startswith("run"):
                continue
            for program in programs_of(command):
                if program in GIVEN or "/" in program or program in ("phoneword", "waterbill"):
                    continue
                with self.subTest(command=command, program=program):
                    package = package_of(program)
                    self.assertIsNotNone(package, f"no package installs {program}")
                    self.assertTrue(package in grouped or is_given(package),
                                    f"{program} comes with {package}, which no group has")


def copy_project(target):
    """The project as it lies, what git tracks of it, or, without git,
    all but its builds."""
    listed = subprocess.run(["git", "-C", str(SOURCE_DIR), "ls-files", "-z"],
                            capture_output=True)
    if listed.returncode == 0 and listed.stdout:
        names = [name for name in listed.stdout.decode().split("\0") if name]
    else:
        names = [str(path.relative_to(SOURCE_DIR)) for path in SOURCE_DIR.rglob("*")
                 if path.is_file() and "build" not in path.relative_to(SOURCE_DIR).parts[:1]]
    for name in names:
        source = SOURCE_DIR / name
        if source.is_file():
            (target / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(source, target / name)


def main():
    global SOURCE_DIR, BINARY_DIR, WINDOWS
    arguments, cases = tools.split_command_line(sys.argv)
    if len(arguments) != 3 or arguments[2] not in ("linux", "windows"):
        tools.exit_with_usage(__doc__)
    tools.need("bash", "cmake", "ctest", "cpack", "man", "dpkg-deb", "apt-get")
    SOURCE_DIR, BINARY_DIR = (pathlib.Path(argument).resolve() for argument in arguments[:2])
    WINDOWS = arguments[2] == "windows"
    unittest.main(argv=[sys.argv[0], "-v", *cases])


if __name__ == "__main__":
    main()
