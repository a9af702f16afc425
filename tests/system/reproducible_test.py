#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Builds the release twice, as two packagers would who never met, and
checks that both make the same .deb and source package, byte for byte.

usage: reproducible_test.py SOURCE_DIR SCRATCH_PARENT [-- CASE...]

The first build is of the files git tracks in SOURCE_DIR as they lie, edits
and all, committed at the time of SOURCE_DIR's last commit in a checkout of
their own in a scratch folder of SCRATCH_PARENT, built as the caller builds;
it dates its packages by that commit. (The source package holds a commit:
so both builds are of one, the one SOURCE_DIR would have if its edits were
committed.) The second is
of the first's source package as another project keeps it: committed in a
folder of that project's git repository (without the package's file
SOURCE_DATE_EPOCH, at the first's time, and followed by a commit of that
project's own), in a folder called build on tmpfs where there is one. It is
configured through a symbolic link to that repository, and built as
another user (nobody, when the caller is root, and so owns the repository),
under umask 027, in a time zone fourteen hours from UTC. Neither sees a
SOURCE_DATE_EPOCH of the caller's. A difference is shown by diffoscope
where it is installed, otherwise by the names and sizes of the files that
differ. Then Debian's reprotest builds the first checkout twice more, with
what it varies (see its test).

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
from source_date_test import commit, committed_as_they_lie, git, last_commit_time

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


def build_packages(source, build, umask=-1, user=None, environment=None):
    """Configures and builds the release preset of source in build, then
    makes its .deb and source package; their paths. umask -1 keeps the
    caller's; `user` holds subprocess.run's keywords of another user."""
    def run(*command, cwd):
        subprocess.run(command, cwd=cwd, env={**ENVIRONMENT, **(environment or {})},
                       umask=umask, check=True, stdout=subprocess.DEVNULL, **(user or {}))

    run("cmake", "-S", str(source), "--preset", "release", "-B", str(build), "--log-level=WARNING",
        cwd=source)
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
    source_dir = scratch_parent = None  # set by main()

    def test_two_builds_in_different_places_make_the_same_packages(self):
        first = tempfile.TemporaryDirectory(dir=self.scratch_parent, prefix="reproducible-")
        self.addCleanup(first.cleanup)
        second = tempfile.TemporaryDirectory(dir=tmpfs_folder(), prefix="reproducible-")
        self.addCleanup(second.cleanup)
        checkout = committed_as_they_lie(self.source_dir, pathlib.Path(first.name) / "checkout")
        first_packages = build_packages(checkout, pathlib.Path(first.name) / "build")

        # The other project, in a folder called build, which must not hide
        # the sources from their package.
        root = pathlib.Path(second.name)
        root.chmod(0o755)  # for another user
        other = root / "build" / "other-project"
        other.mkdir(parents=True)
        git(other, "init", "-q")
        subprocess.run(["tar", "-xzf", str(first_packages[1])], cwd=other, check=True)
        (unpacked,) = other.glob("*-Source")
        kept = int((unpacked / "SOURCE_DATE_EPOCH").read_text())
        self.assertEqual(kept, last_commit_time(self.source_dir),
                         "the time kept is not the last commit's")
        (unpacked / "SOURCE_DATE_EPOCH").unlink()
        (other / "vendor").mkdir()
        unpacked.rename(other / "vendor" / "phoneword-waterbill")
        commit(other, kept, "vendor/README")
        commit(other, kept + 86400, "README")

        (root / "link").symlink_to(other)
        sources = root / "link" / "vendor" / "phoneword-waterbill"
        user = tools.as_another_user()
        for folder in (sources / "build", root / "home"):
            folder.mkdir()
            tools.hand_to_another_user(folder)
        second_packages = build_packages(sources, sources / "build" / "release", 0o027, user,
                                         {"HOME": str(root / "home"), "TZ": "KIRI-14"})

        for one, other_one in zip(first_packages, second_packages):
            with self.subTest(package=one.name):
                self.assertEqual(one.name, other_one.name)
                self.assertTrue(one.read_bytes() == other_one.read_bytes(),
                                difference(one, other_one))


    def test_reprotest_varies_a_build_and_finds_the_same_packages(self):
        # Debian's reprotest builds the same checkout twice, the second
        # time in another folder, under faketime a year on, with its
        # folders read in a shuffled order (disorderfs), another locale,
        # time zone, umask, HOME, PATH, kernel name, number of processors
        # and environment. Not as another user or host: that needs users
        # and namespaces set up for it, and the test above builds as
        # another user already.
        reprotest = tools.need_in_test(self, "reprotest")
        scratch = tempfile.TemporaryDirectory(dir=self.scratch_parent, prefix="reprotest-")
        self.addCleanup(scratch.cleanup)
        checkout = committed_as_they_lie(self.source_dir, pathlib.Path(scratch.name) / "checkout")
        build = ("cmake --preset release --log-level=WARNING && cmake --build build/release && "
                 "cd build/release && cpack && cpack --config CPackSourceConfig.cmake")
        run = subprocess.run([reprotest, "--vary=-user_group,-domain_host", build,
                              "build/release/*.deb build/release/*-Source.tar.gz"],
                             cwd=checkout, env=ENVIRONMENT, capture_output=True, text=True)
        said = run.stdout + run.stderr
        self.assertEqual(run.returncode, 0, said[-8000:])
        self.assertIn("Reproduction successful", said)


def main():
    arguments, cases = tools.split_command_line(sys.argv)
    if len(arguments) != 2:
        tools.exit_with_usage(__doc__)
    tools.need("cmake", "cpack", "ninja", "g++", "dpkg-shlibdeps", "tar", "gzip", "git")
    Reproducible.source_dir = pathlib.Path(arguments[0])
    Reproducible.scratch_parent = pathlib.Path(arguments[1])
    unittest.main(argv=[sys.argv[0], "-v", *cases])


if __name__ == "__main__":
    main()
