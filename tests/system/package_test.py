#!/usr/bin/env python3
"""Makes the package of a build and checks it: the .deb's control fields and
files, or the Windows .zip's files; then runs both programs from the
unpacked package through a fixture each.

usage: package_test.py [--wine] BUILD_DIR FIXTURES_DIR VERSION
"""
import pathlib
import subprocess
import sys
import tempfile
import unittest
import zipfile

from run_fixture import check_fixture, take_wine_flag

WINE, (BUILD_DIR, FIXTURES, VERSION) = take_wine_flag(sys.argv[1:])
FIXTURES = pathlib.Path(FIXTURES)
PROGRAM_FIXTURES = {"phoneword": "painter-any-case.in", "waterbill": "bill-home-1000.in"}


class Package(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.scratch = pathlib.Path(scratch.name)
        subprocess.run(["cpack", "-B", str(self.scratch / "out")], cwd=BUILD_DIR, check=True,
                       stdout=subprocess.DEVNULL)
        self.unpacked = self.scratch / "unpacked"

    def run_programs(self, folder, suffix=""):
        for program, fixture in PROGRAM_FIXTURES.items():
            with self.subTest(program=program):
                self.assertEqual(check_fixture(str(folder / (program + suffix)),
                                               FIXTURES / program / fixture, WINE), [])

    @unittest.skipIf(WINE, "a Debian package")
    def test_the_deb_holds_both_programs_and_their_pages(self):
        (deb,) = (self.scratch / "out").glob("*.deb")
        info = subprocess.run(["dpkg-deb", "--info", str(deb)], capture_output=True, text=True,
                              check=True).stdout
        fields = dict(line.strip().split(": ", 1) for line in info.splitlines()
                      if line.startswith(" ") and ": " in line and not line.startswith("  "))
        self.assertEqual(fields.get("Package"), "phoneword-waterbill")
        self.assertEqual(fields.get("Version"), VERSION)
        self.assertRegex(fields.get("Maintainer", ""), r"^\S.* <[^@\s]+@[^@\s]+>$")
        self.assertTrue(fields.get("Description"))
        self.assertIn("libc6", fields.get("Depends", ""))

        subprocess.run(["dpkg-deb", "-x", str(deb), str(self.unpacked)], check=True)
        for page in ("phoneword.1", "waterbill.1"):
            self.assertTrue((self.unpacked / "usr/share/man/man1" / page).is_file(), page)
        self.run_programs(self.unpacked / "usr/bin")

    @unittest.skipUnless(WINE, "the Windows package")
    def test_the_zip_holds_both_programs_and_how_to_run_them(self):
        (archive,) = (self.scratch / "out").glob("*.zip")
        with zipfile.ZipFile(archive) as contents:
            names = {pathlib.PurePosixPath(name).name for name in contents.namelist()}
            contents.extractall(self.unpacked)
        self.assertLessEqual({"phoneword.exe", "waterbill.exe", "README.txt"}, names)
        (top,) = self.unpacked.iterdir()
        self.run_programs(top, ".exe")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
