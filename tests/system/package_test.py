#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes the package of a build and checks it as its platform would: the
.deb's fields, files and lintian's verdict, and the hardening of its
programs; or the Windows .zip's files, their line ends and the programs'
version resources. Then runs both programs from the unpacked package
through their standard dialogue.

usage: package_test.py BUILD_DIR VERSION [EMULATOR...] [-- CASE...]

EMULATOR, given for the Windows build, runs the .exe files (Wine). After
--, what unittest takes: the cases to run (CLASS or CLASS.test_NAME) and
its options, such as -k PATTERN.
"""
import gzip
import os
import pathlib
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

import tools
from dialogues import COPYRIGHT, STANDARD, is_windows, printed

ARGUMENTS, CASES = tools.split_command_line(sys.argv)
if len(ARGUMENTS) < 2:
    tools.exit_with_usage(__doc__)
BUILD_DIR, VERSION, EMULATOR = pathlib.Path(ARGUMENTS[0]), ARGUMENTS[1], ARGUMENTS[2:]
# The build's own phoneword, whose name tells a Windows build.
WINDOWS = is_windows([str(path) for path in (BUILD_DIR / "bin").glob("phoneword*")
                      if path.stem == "phoneword"])

if not WINDOWS:
    tools.need("cpack", "dpkg-deb", "dpkg-shlibdeps", "file")


def version_resource(exe: bytes) -> dict:
    """The strings and the fixed file version of a PE file's version
    resource (VS_VERSIONINFO), as a dict; "" keys the fixed version."""
    start = exe.find("VS_VERSION_INFO\0".encode("utf-16-le"))
    if start < 0:
        return {}
    start -= 6  # wLength, wValueLength and wType come before the key

    def aligned(offset):
        return (offset + 3) & ~3

    def walk(offset, found):
        length, value_length, text = struct.unpack_from("<HHH", exe, offset)
        key_end = offset + 6
        while exe[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = exe[offset + 6:key_end].decode("utf-16-le")
        value_start = aligned(key_end + 2)
        if key == "VS_VERSION_INFO":
            major_minor, patch_build = struct.unpack_from("<II", exe, value_start + 8)
            found[""] = (f"{major_minor >> 16}.{major_minor & 0xFFFF}."
                         f"{patch_build >> 16}.{patch_build & 0xFFFF}")
        elif text == 1 and value_length:
            found[key] = exe[value_start:value_start + 2 * value_length].decode(
                "utf-16-le").rstrip("\0")
        child = aligned(value_start + (value_length * 2 if text == 1 else value_length))
        while child < offset + length:
            child_length = struct.unpack_from("<H", exe, child)[0]
            walk(child, found)
            child = aligned(child + child_length)
        return found

    return walk(start, {})


def installed_size(root: pathlib.Path) -> int:
    """The KiB a package unpacked into root takes, as dpkg-gencontrol
    reckons them whatever the filesystem: each file its size rounded up, a
    symbolic link the length of its target, anything else 1, root too."""
    size = 1
    for entry in root.rglob("*"):
        if entry.is_symlink() or entry.is_file():
            size += -(-entry.lstat().st_size // 1024)
        else:
            size += 1
    return size


class Package(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.scratch = pathlib.Path(scratch.name)
        subprocess.run(["cpack", "-B", str(self.scratch / "out")], cwd=BUILD_DIR, check=True,
                       stdout=subprocess.DEVNULL)
        self.unpacked = self.scratch / "unpacked"

    def run_programs(self, folder, suffix=""):
        for program, dialogue in STANDARD.items():
            with self.subTest(program=program):
                command = [*EMULATOR, str(folder / (program + suffix))]
                run = subprocess.run(command, input=dialogue.answers, capture_output=True,
                                     timeout=60)
                self.assertEqual((run.returncode, run.stderr), (0, b""))
                self.assertEqual(run.stdout, printed(dialogue.output, command))

    @unittest.skipIf(WINDOWS, "a Debian package")
    def test_the_deb_holds_both_programs_their_pages_and_documents(self):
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
        self.assertEqual(fields.get("Installed-Size"), str(installed_size(self.unpacked)))
        for page in ("phoneword.1", "waterbill.1"):
            with gzip.open(self.unpacked / "usr/share/man/man1" / f"{page}.gz") as text:
                self.assertIn(f'"{page[:-2]} {VERSION}"'.encode(), text.readline() + text.readline())
        documents = self.unpacked / "usr/share/doc/phoneword-waterbill"
        copyright_file = (documents / "copyright").read_text()
        self.assertIn("License: MIT\n", copyright_file)
        self.assertIn(COPYRIGHT.removeprefix("Copyright (c) "), copyright_file)
        with gzip.open(documents / "changelog.gz", "rt") as changelog:
            self.assertTrue(changelog.readline().startswith(f"phoneword-waterbill ({VERSION}) "))
        self.run_programs(self.unpacked / "usr/bin")

    @unittest.skipIf(WINDOWS, "a Debian package")
    def test_lintian_finds_no_error_and_no_warning(self):
        lintian = tools.need_in_test(self, "lintian")
        (deb,) = (self.scratch / "out").glob("*.deb")
        # As root, lintian would warn that it runs as root; it checks the
        # same as any user.
        run = subprocess.run([lintian, "--allow-root", "-L", ">=info", str(deb)],
                             capture_output=True, text=True)
        said = run.stdout + run.stderr
        self.assertNotRegex(said, r"(?m)^[EW]: ", said)
        self.assertEqual(run.returncode, 0, said)

    @unittest.skipIf(WINDOWS, "a Debian package")
    def test_the_packaged_programs_are_hardened(self):
        hardening_check = tools.need_in_test(self, "hardening-check")
        (deb,) = (self.scratch / "out").glob("*.deb")
        subprocess.run(["dpkg-deb", "-x", str(deb), str(self.unpacked)], check=True)
        for program in STANDARD:
            with self.subTest(program=program):
                report = subprocess.run([hardening_check, str(self.unpacked / "usr/bin" / program)],
                                        capture_output=True, text=True).stdout
                for check in ("Position Independent Executable", "Stack protected",
                              "Fortify Source functions", "Read-only relocations",
                              "Immediate binding"):
                    self.assertRegex(report, rf"(?m)^ {check}: yes", report)

    @unittest.skipUnless(WINDOWS, "the Windows package")
    def test_the_zip_holds_the_programs_their_license_and_crlf_texts(self):
        (archive,) = (self.scratch / "out").glob("*.zip")
        with zipfile.ZipFile(archive) as contents:
            names = {pathlib.PurePosixPath(name).name for name in contents.namelist()}
            contents.extractall(self.unpacked)
        texts = {"README.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt"}
        self.assertLessEqual({"phoneword.exe", "waterbill.exe", *texts}, names)
        (top,) = self.unpacked.iterdir()
        for text in texts:
            with self.subTest(text=text):
                data = (top / text).read_bytes()
                self.assertEqual(data.count(b"\n"), data.count(b"\r\n"), "not every line ends CRLF")
        self.assertIn(COPYRIGHT.encode(), (top / "LICENSE.txt").read_bytes())
        self.assertIn(b"winpthreads", (top / "THIRD-PARTY-NOTICES.txt").read_bytes())
        self.run_programs(top, ".exe")

    @unittest.skipUnless(WINDOWS, "the Windows package")
    def test_the_zip_is_the_same_from_another_filesystem_and_umask(self):
        (archive,) = (self.scratch / "out").glob("*.zip")
        with zipfile.ZipFile(archive) as contents:
            names = contents.namelist()
        self.assertEqual(names, sorted(names))
        # Made again on another filesystem where there is one, a second
        # later at least, as strip would write the time into each .exe.
        elsewhere = tempfile.TemporaryDirectory(dir="/dev/shm" if os.access("/dev/shm", os.W_OK)
                                                else None)
        self.addCleanup(elsewhere.cleanup)
        made = archive.stat().st_mtime
        while time.time() < made + 1:
            time.sleep(0.05)
        subprocess.run(["cpack", "-B", elsewhere.name], cwd=BUILD_DIR, check=True, umask=0o027,
                       stdout=subprocess.DEVNULL)
        (again,) = pathlib.Path(elsewhere.name).glob("*.zip")
        self.assertTrue(again.read_bytes() == archive.read_bytes(),
                        f"{archive} and {again} differ")

    @unittest.skipUnless(WINDOWS, "the Windows programs")
    def test_each_exe_says_what_it_is(self):
        for program in STANDARD:
            with self.subTest(program=program):
                found = version_resource((BUILD_DIR / "bin" / f"{program}.exe").read_bytes())
                self.assertEqual(found.get(""), f"{VERSION}.0")
                self.assertEqual(found.get("FileVersion"), VERSION)
                self.assertEqual(found.get("ProductVersion"), VERSION)
                self.assertEqual(found.get("ProductName"), "phoneword-waterbill")
                self.assertEqual(found.get("OriginalFilename"), f"{program}.exe")
                self.assertEqual(found.get("LegalCopyright"), COPYRIGHT)
                self.assertTrue(found.get("FileDescription"))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v", *CASES])
