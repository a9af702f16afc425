#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What tools/install-packages does for a user other than root: it installs
nothing, names what is missing and the apt-get line to run as root, and
fails; with --missing it only lists what is missing; it refuses a group
that tools/packages.txt does not have. It runs on a list of its own beside
a copy of the script, as nobody where the tests run as root.

usage: install_packages_test.py SOURCE_DIR [-- CASE...]
"""
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import tools

SOURCE_DIR = None
ABSENT = "no-such-package-for-this-test"
# A package every Debian system has.
PRESENT = "dpkg"


class InstallPackages(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        folder = pathlib.Path(scratch.name)
        folder.chmod(0o755)
        self.script = folder / "install-packages"
        shutil.copy(SOURCE_DIR / "tools/install-packages", self.script)
        (folder / "packages.txt").write_text(f"build: {ABSENT} {PRESENT}\ntest: {PRESENT}\n")

    def run_script(self, *arguments):
        return subprocess.run([str(self.script), *arguments], capture_output=True, text=True,
                              **tools.as_another_user())

    def test_a_user_is_told_what_is_missing_and_the_line_to_run_as_root(self):
        run = self.run_script("build", "test")
        self.assertEqual(run.returncode, 1)
        self.assertEqual(run.stdout, "")
        self.assertIn(f"these packages are missing: {ABSENT}\n", run.stderr)
        self.assertIn(f"As root, run:  apt-get update && apt-get install -y "
                      f"--no-install-recommends {ABSENT}\n", run.stderr)

    def test_missing_only_lists_what_is_missing(self):
        cases = {("build",): (1, f"{ABSENT}\n"), ("test",): (0, "")}
        for groups, (status, listed) in cases.items():
            with self.subTest(groups=groups):
                run = self.run_script("--missing", *groups)
                self.assertEqual((run.returncode, run.stdout, run.stderr), (status, listed, ""))

    def test_a_group_it_does_not_have_or_none_is_refused(self):
        for arguments in (("no-such-group",), ("--missing",), ()):
            with self.subTest(arguments=arguments):
                run = self.run_script(*arguments)
                self.assertEqual((run.returncode, run.stdout), (2, ""))
                self.assertTrue(run.stderr)

    def test_root_is_told_a_line_a_group_and_where_apt_gets_output_went(self):
        if os.geteuid() != 0:
            self.skipTest("only root installs")
        # An apt-get of the test's own, first on PATH, that talks as much as
        # the real one and fails where asked to.
        fake = self.script.parent / "bin"
        fake.mkdir()
        (fake / "apt-get").write_text('#!/bin/sh\necho "apt-get $*" >> "$CALLS"\n'
                                      'seq 1000\nexit "${APT_STATUS:-0}"\n')
        (fake / "apt-get").chmod(0o755)
        (self.script.parent / "packages.txt").write_text(
            f"build: {ABSENT} {PRESENT}\ntest: {PRESENT} {ABSENT} {ABSENT}-too\n")
        calls = self.script.parent / "calls"
        for status in (0, 100):
            with self.subTest(status=status):
                calls.write_text("")
                run = subprocess.run([str(self.script), "build", "test"], capture_output=True,
                                     text=True, env={**os.environ, "CALLS": str(calls),
                                                     "APT_STATUS": str(status),
                                                     "TMPDIR": str(self.script.parent),
                                                     "PATH": f"{fake}:{os.environ['PATH']}"})
                log = re.fullmatch(r"(?s).*apt-get's output: (\S+)\n", run.stdout)
                self.assertTrue(log, run.stdout)
                self.assertEqual(run.stdout.splitlines(), [
                    f"{self.script}: build: installing {ABSENT}",
                    f"{self.script}: test: installing {ABSENT}-too",
                    f"{self.script}: apt-get's output: {log[1]}"])
                # A failed update stops it.
                install = f"apt-get install -y --no-install-recommends {ABSENT} {ABSENT}-too\n"
                self.assertEqual(calls.read_text(), "apt-get update\n" + ("" if status else install))
                self.assertEqual(pathlib.Path(log[1]).read_text().count("\n"),
                                 1000 if status else 2000)
                self.assertEqual(run.returncode, status)
                self.assertEqual(run.stderr.splitlines()[1:] if status else run.stderr,
                                 [str(line) for line in range(981, 1001)] if status else "")

    def test_the_project_has_every_group_the_readme_names(self):
        run = subprocess.run([str(SOURCE_DIR / "tools/install-packages"), "--missing", "build",
                              "test", "windows", "cross"], capture_output=True, text=True)
        self.assertIn(run.returncode, (0, 1), run.stderr)


def main():
    global SOURCE_DIR
    arguments, cases = tools.split_command_line(sys.argv)
    if len(arguments) != 1:
        tools.exit_with_usage(__doc__)
    tools.need("bash", "dpkg-query")
    SOURCE_DIR = pathlib.Path(arguments[0])
    unittest.main(argv=[sys.argv[0], "-v", *cases])


if __name__ == "__main__":
    main()
