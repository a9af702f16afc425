#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Builds the release twice, as two packagers would who never met, and
checks that both make the same .deb and source package, byte for byte.

The first build is of SOURCE_DIR, in a scratch folder of SCRATCH_PARENT,
under the caller's umask; it dates its packages by the last commit. The
second is of the first's source package, unpacked into a folder called build
on tmpfs where there is one, under umask 027; with no git, it dates them by the
time the source package keeps. Neither sees a SOURCE_DATE_EPOCH of the
caller's. A difference is shown by diffoscope where it is installed,
otherwise by the names and sizes of the files that differ.

usage: reproducible_test.py SOURCE_DIR SCRATCH_PARENT [-- CASE...]

After --, what unittest takes (see console_test.py).
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

import tools

ARGUMENTS, CASES = tools.split_command_line(sys.argv)
if len(ARGUMENTS) != 2:
    tools.exit_with_usage(__doc__)
SOURCE_DIR, SCRATCH_PARENT = pathlib.Path(ARGUMENTS[0]), pathlib.Path(ARGUMENTS[1])
tools.need("cmake", "cpack", "ninja", "g++", "dpkg-shlibdeps", "tar", "gzip")

ENVIRONMENT = {name: value for name, value in os.environ.items() if name != "SOURCE_DATE_EPOCH"}


def tmpfs_folder():
    """A folder on a tmpfs, for a build on another filesystem; None if
    there is none to write to."""
    with open("/proc/mounts") as mounts:
        for line in mounts:
            _, mount_point, kind = line.split()[:3]
            if kind == "tmpfs" and mount_point in ("/dev/shm", "/tmp", os.environ.get("TMPDIR")):
                if os.access(mount_point, os.W_OK):
                    return mount_point
    return None


def build_packages(source, build, umask=-1):
    """Configures and builds the release preset of source in build, then
    makes its .deb and source package; their paths. umask -1 keeps the
    caller's."""
    def run(*command, cwd):
        subprocess.run(command, cwd=cwd, env=ENVIRONMENT, umask=umask, check=True,
                       stdout=subprocess.DEVNULL)

    run("cmake", "--preset", "release", "-B", str(build), "--log-level=WARNING", cwd=source)
    run("cmake", "--build", str(build), cwd=source)
    run("cpack", cwd=build)
    run("cpack", "--config", "CPackSourceConfig.cmake", cwd=build)
    (deb,) = build.glob("*.deb")
    (sources,) = build.glob("*-Source.tar.gz")
    return deb, sources


def difference(first, second):
    """What differs between two packages, as diffoscope or the files of
    each tell it."""
    diffoscope = shutil.which("diffoscope")
    if diffoscope:
        said = subprocess.run([diffoscope, "--text", "-", str(first), str(second)],
                              capture_output=True, text=True).stdout
        return said[:8000]
    return f"{first}: {first.stat().st_size} bytes; {second}: {second.stat().st_size} bytes"


class Reproducible(unittest.TestCase):
    def test_two_builds_in_different_places_make_the_same_packages(self):
        first = tempfile.TemporaryDirectory(dir=SCRATCH_PARENT, prefix="reproducible-")
        self.addCleanup(first.cleanup)
        second = tempfile.TemporaryDirectory(dir=tmpfs_folder(), prefix="reproducible-")
        self.addCleanup(second.cleanup)
        first_packages = build_packages(SOURCE_DIR, pathlib.Path(first.name) / "build")

        # In a folder called build, which must not hide the sources from
        # their package.
        folder = pathlib.Path(second.name) / "build"
        folder.mkdir()
        subprocess.run(["tar", "-xzf", str(first_packages[1])], cwd=folder, check=True)
        (unpacked,) = folder.iterdir()
        kept = (unpacked / "SOURCE_DATE_EPOCH").read_text()
        if shutil.which("git") and (SOURCE_DIR / ".git").exists():
            committed = subprocess.run(["git", "log", "-1", "--format=%ct"], cwd=SOURCE_DIR,
                                       capture_output=True, text=True, check=True).stdout
            self.assertEqual(kept, committed, "the time kept is not the last commit's")
        second_packages = build_packages(unpacked, unpacked / "build" / "release", 0o027)

        for one, other in zip(first_packages, second_packages):
            with self.subTest(package=one.name):
                self.assertEqual(one.name, other.name)
                self.assertTrue(one.read_bytes() == other.read_bytes(), difference(one, other))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v", *CASES])
