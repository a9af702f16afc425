#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Asks cmake/source-date-epoch.cmake, on its own, for the time of sources
laid out as a packager may have them, and checks each against the rule that
dates every package: SOURCE_DATE_EPOCH of the environment; else the last
commit that touched the project's folder, at the top of a checkout or
committed in another project's repository, whoever reads it; else the time
that a source package keeps in its file SOURCE_DATE_EPOCH; else today's,
with a warning. Builds nothing.

usage: source_date_test.py SOURCE_DIR [-- CASE...]

SOURCE_DIR is the project's, whose cmake/source-date-epoch.cmake is asked.
After --, what unittest takes (see console_test.py).
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import tools
from processes import DEADLINE_SECONDS

# The times of the layouts: the last commit that touched the project's
# folder, an earlier one, a later one that touched only another project's
# files beside it, the file of a source package, and the environment's.
PROJECT = 1_400_000_000
EARLIER = 1_300_000_000
LATER = 1_500_000_000
FILE = 1_200_000_000
ENVIRONMENT = 1_600_000_000
TODAY = "today"
WARNING = "Neither a commit nor a file SOURCE_DATE_EPOCH says when these sources are from"

# git, and the script, as a machine of their own would run them: none of the
# caller's git configuration (a safe.directory of its own, say), and no
# SOURCE_DATE_EPOCH but a layout's.
CLEAN = {**{name: value for name, value in os.environ.items()
            if name != "SOURCE_DATE_EPOCH" and not name.startswith("GIT_")},
         "GIT_CONFIG_GLOBAL": os.devnull, "GIT_CONFIG_NOSYSTEM": "1"}


def git(folder, *arguments, when=None):
    stamp = {} if when is None else {"GIT_AUTHOR_DATE": f"@{when} +0000",
                                     "GIT_COMMITTER_DATE": f"@{when} +0000"}
    subprocess.run(["git", "-c", "user.name=A Packager", "-c", "user.email=packager@example.org",
                    "-c", "init.defaultBranch=main", *arguments],
                   cwd=folder, env={**CLEAN, **stamp}, check=True, stdout=subprocess.DEVNULL,
                   timeout=DEADLINE_SECONDS)


def commit(repository, when, changed):
    """Changes the file `changed` of `repository` and commits everything at `when`."""
    path = pathlib.Path(repository, changed)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(f"changed at {when}\n")
    git(repository, "add", "-A")
    git(repository, "commit", "-q", "-m", f"at {when}", when=when)


def last_commit_time(source):
    return int(subprocess.run(["git", "-c", "safe.directory=*", "log", "-1", "--format=%ct"],
                              cwd=source, capture_output=True, text=True, check=True).stdout)


def committed_as_they_lie(source, checkout):
    """A new checkout at `checkout` whose one commit holds the files git
    tracks in `source`, as they lie there, at the time of source's last
    commit."""
    tracked = subprocess.run(["git", "-c", "safe.directory=*", "ls-files", "-z"], cwd=source,
                             capture_output=True, check=True).stdout.decode().split("\0")
    for name in filter(None, tracked):
        origin, copy = source / name, checkout / name
        if origin.is_symlink() or origin.exists():
            copy.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(origin, copy, follow_symlinks=False)
    git(checkout, "init", "-q")
    git(checkout, "add", "--all", "--force")
    git(checkout, "commit", "-q", "-m", "as they lie", when=last_commit_time(source))
    return checkout


def project(folder, with_file=False):
    """The project's sources in `folder` (what the script reads of them), with
    a source package's file SOURCE_DATE_EPOCH if `with_file`."""
    folder = pathlib.Path(folder)
    folder.mkdir(parents=True)
    (folder / "CMakeLists.txt").write_text("project(p)\n")
    if with_file:
        (folder / "SOURCE_DATE_EPOCH").write_text(f"{FILE}\n")
    return folder


# Each layout makes its sources in the scratch folder `root` and returns the
# folder they are asked for by.
def checkout(root):
    """A checkout whose last commit merges a branch, and takes its files
    whole: that merge is the last commit, though git log -- . passes it over."""
    top = project(root / "phoneword-waterbill")
    git(top, "init", "-q")
    commit(top, EARLIER, "README")
    git(top, "checkout", "-q", "-b", "topic")
    commit(top, PROJECT - 1000, "src/main.cpp")
    git(top, "checkout", "-q", "main")
    git(top, "merge", "-q", "--no-ff", "-m", "merge", "topic", when=PROJECT)
    return top


def committed_in_another_project(root, with_file=False):
    other = root / "other"
    other.mkdir()
    git(other, "init", "-q")
    commit(other, EARLIER, "README")
    sources = project(other / "vendor/phoneword-waterbill", with_file)
    commit(other, PROJECT, "vendor/phoneword-waterbill/src/main.cpp")
    commit(other, LATER, "README")
    return sources


def unpacked_into_another_checkout(root):
    other = root / "other"
    other.mkdir()
    git(other, "init", "-q")
    commit(other, LATER, "README")
    return project(other / "vendor/phoneword-waterbill-1.0.0-Source", with_file=True)


def unpacked(root):
    return project(root / "phoneword-waterbill-1.0.0-Source", with_file=True)


def not_yet_committed(root):
    sources = unpacked(root)
    git(sources, "init", "-q")
    git(sources, "add", "-A")
    return sources


def neither(root):
    return project(root / "phoneword-waterbill")


def through_a_link(layout, at):
    """`layout` asked for through a symbolic link to `at` levels above its
    folder (0: the folder itself)."""
    def linked(root):
        sources = layout(root)
        target = sources.parents[at - 1] if at else sources
        (root / "link").symlink_to(target)
        return root / "link" / sources.relative_to(target)
    return linked


def in_a_repository_of_another_user(root):
    """The project committed in a repository that another user owns, its
    files the caller's: git refuses that repository, and the script must
    not overrule it, as the sources' owner did not make it."""
    sources = committed_in_another_project(root, with_file=True)
    other = root / "other"
    for path in [other, *other.rglob("*")]:
        if sources not in [path, *path.parents]:
            tools.hand_to_another_user(path)
    return sources


# (what, layout, asked as another user, SOURCE_DATE_EPOCH of the
# environment, the time expected)
LAYOUTS = [
    ("a checkout, at its top", checkout, False, None, PROJECT),
    ("committed in another project's repository", committed_in_another_project, False, None,
     PROJECT),
    ("committed in another project's repository, with a source package's file",
     lambda root: committed_in_another_project(root, with_file=True), False, None, PROJECT),
    ("a source package unpacked into another project's checkout",
     unpacked_into_another_checkout, False, None, FILE),
    ("a source package unpacked, no git", unpacked, False, None, FILE),
    ("a source package in a repository with no commit yet", not_yet_committed, False, None, FILE),
    ("a checkout, through a symbolic link", through_a_link(checkout, 0), False, None, PROJECT),
    ("committed in another project's repository, through a symbolic link above it",
     through_a_link(committed_in_another_project, 2), False, None, PROJECT),
    ("a checkout, read by another user than its owner", checkout, True, None, PROJECT),
    ("committed in another project's repository, read by another user than its owner",
     committed_in_another_project, True, None, PROJECT),
    ("committed in another project's repository, through a symbolic link, read by another user",
     through_a_link(committed_in_another_project, 2), True, None, PROJECT),
    ("committed in a repository of another user than the sources' owner",
     in_a_repository_of_another_user, False, None, FILE),
    ("a checkout, with SOURCE_DATE_EPOCH set", checkout, False, ENVIRONMENT, ENVIRONMENT),
    ("neither a commit nor a file", neither, False, None, TODAY),
]


class SourceDate(unittest.TestCase):
    script = None  # cmake/source-date-epoch.cmake, set by main()

    def test_each_layout_of_the_sources_gives_its_time(self):
        for what, layout, as_another_user, environment, expected in LAYOUTS:
            with self.subTest(what):
                user = tools.as_another_user()
                needs_root = as_another_user or layout is in_a_repository_of_another_user
                if needs_root and not user:
                    self.skipTest("needs root, who can be another user and give files away")
                scratch = tempfile.TemporaryDirectory(prefix="source-date-")
                self.addCleanup(scratch.cleanup)
                root = pathlib.Path(scratch.name)
                root.chmod(0o755)  # for another user
                # A copy, which another user may read wherever the project lies.
                script = shutil.copy(self.script, root / self.script.name)
                sources = layout(root)
                run = subprocess.run(
                    ["cmake", "-D", f"SOURCE_DIR={sources}", "-P", str(script)],
                    env={**CLEAN, "HOME": str(root),
                         **({} if environment is None else {"SOURCE_DATE_EPOCH": str(environment)})},
                    capture_output=True, text=True, timeout=DEADLINE_SECONDS,
                    **(user if as_another_user else {}))
                said = f"said: {run.stdout}{run.stderr}"
                self.assertEqual(run.returncode, 0, said)
                if expected == TODAY:
                    self.assertIn(WARNING, " ".join(run.stderr.split()), said)
                    self.assertLessEqual(abs(int(run.stdout) - time.time()), DEADLINE_SECONDS, said)
                else:
                    self.assertEqual(run.stdout, f"{expected}\n", said)
                    self.assertNotIn("Warning", run.stderr, said)


def main():
    arguments, cases = tools.split_command_line(sys.argv)
    if len(arguments) != 1:
        tools.exit_with_usage(__doc__)
    tools.need("cmake", "git")
    SourceDate.script = pathlib.Path(arguments[0], "cmake", "source-date-epoch.cmake")
    unittest.main(argv=[sys.argv[0], "-v", *cases])


if __name__ == "__main__":
    main()
