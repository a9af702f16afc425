#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes the packages of a build as an unusual builder would, and checks
them as their platform would: the .deb's fields, lintian's verdict, the
hardening of its programs, and every file of the .deb and of the source
package, with its owner, mode and time; or every file of the Windows .zip,
with its mode and time, its README.txt, line ends, and the programs'
version resources. Then runs both programs from the unpacked package
through their standard dialogue.

usage: package_test.py SOURCE_DIR BUILD_DIR VERSION [EMULATOR...] [-- CASE...]

EMULATOR, given for the Windows build, runs the .exe files (Wine). After
--, what unittest takes: the cases to run (CLASS or CLASS.test_NAME) and
its options, such as -k PATTERN.
"""
import gzip
import json
import os
import pathlib
import re
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile
from typing import NamedTuple

import tools
from dialogues import COPYRIGHT, STANDARD, is_windows, printed
from documents import one_line
from processes import DEADLINE_SECONDS
from source_date_test import committed_as_they_lie, git

# The time the packages are made with: a leap day, late in the evening, whose
# date a time zone would move, an even second, which a .zip can hold, and
# later than the build, so that no file keeps the time it was made or copied
# (2096-02-29 23:36:52 UTC).
EPOCH = 3_981_397_012
STAMP = time.strftime("%Y-%m-%d %H:%M", time.gmtime(EPOCH))

# The packages are made as neither root nor the caller would make them, so
# that a rule of the packaging that holds only for them fails here: under
# umask 027, and, when the tests run as root (as CI's do), as another user,
# nobody. Made by root under umask 022, a package would have root's name
# and the modes it should have even with no rule that gives them.
UMASK = 0o027

# Every file of the .deb, as `dpkg-deb -c` lists it, but for the sizes: each
# owned by root, each folder and program 0755, each other file 0644.
DEB_FILES = [f"{mode} root/root {STAMP} ./{name}" for mode, name in [
    ("drwxr-xr-x", ""),
    ("drwxr-xr-x", "usr/"),
    ("drwxr-xr-x", "usr/bin/"),
    ("-rwxr-xr-x", "usr/bin/phoneword"),
    ("-rwxr-xr-x", "usr/bin/waterbill"),
    ("drwxr-xr-x", "usr/share/"),
    ("drwxr-xr-x", "usr/share/doc/"),
    ("drwxr-xr-x", "usr/share/doc/phoneword-waterbill/"),
    ("-rw-r--r--", "usr/share/doc/phoneword-waterbill/changelog.gz"),
    ("-rw-r--r--", "usr/share/doc/phoneword-waterbill/copyright"),
    ("drwxr-xr-x", "usr/share/man/"),
    ("drwxr-xr-x", "usr/share/man/man1/"),
    ("-rw-r--r--", "usr/share/man/man1/phoneword.1.gz"),
    ("-rw-r--r--", "usr/share/man/man1/waterbill.1.gz"),
]]
DEB_CONTROL_FILES = [f"{mode} root/root {STAMP} ./{name}" for mode, name in [
    ("drwxr-xr-x", ""), ("-rw-r--r--", "control"), ("-rw-r--r--", "md5sums")]]
# The members of the .deb's ar archive, as `ar tv` lists them but for the
# sizes, as dpkg-deb writes them: owner 0, mode 0644, the epoch's time.
_WHEN = time.gmtime(EPOCH)
DEB_MEMBERS = [f"rw-r--r-- 0/0 {time.strftime('%b', _WHEN)} {_WHEN.tm_mday} "
               f"{time.strftime('%H:%M %Y', _WHEN)} {name}"
               for name in ("debian-binary", "control.tar.xz", "data.tar.xz")]

# Every file of the .zip, as `zipinfo -T` lists it, but for the sizes: the
# programs 0755, the texts 0644, all made by zip 3.0 of Unix ("unx", whose
# modes Windows' own unpacker ignores), the texts marked as text ("t") and
# the programs as binary ("b"), none with extra fields ("-"), each deflated
# ("defN", deflate's normal level), in one folder and no entry for it.
ZIP_FILES = [f"{mode} 3.0 unx {kind}- defN {time.strftime('%Y%m%d.%H%M%S', time.gmtime(EPOCH))} "
             f"{{top}}/{name}"
             for mode, kind, name in [
                 ("-rw-r--r--", "t", "LICENSE.txt"),
                 ("-rw-r--r--", "t", "README.txt"),
                 ("-rw-r--r--", "t", "THIRD-PARTY-NOTICES.txt"),
                 ("-rwxr-xr-x", "b", "phoneword.exe"),
                 ("-rwxr-xr-x", "b", "waterbill.exe"),
             ]]

# What was chosen for the .deb's fields, each stated here once; the other
# fields follow from the build (test_every_field_of_the_deb).
PACKAGE = "phoneword-waterbill"
SECTION = "utils"
PRIORITY = "optional"
SUMMARY = "telephone words and water bills at the console"
DESCRIPTION = ("phoneword turns words into seven-digit telephone numbers by the letters on a\n"
               "telephone keypad. waterbill asks for an account, a service type and the\n"
               "gallons used, and prints one water bill.")
# And for each .exe's version resource: what Windows shows as its description.
FILE_DESCRIPTIONS = {"phoneword": "Turns words into seven-digit telephone numbers",
                     "waterbill": "Prints a water bill"}

# The sections left in each packaged program, as the release strips it: no
# symbol table, no .comment and no debugging sections. Those of amd64 as g++
# 12 and binutils 2.40 lay them out; on any architecture, none of DROPPED.
SECTIONS = {"amd64": ["", ".interp", ".note.gnu.property", ".note.gnu.build-id", ".note.ABI-tag",
                      ".gnu.hash", ".dynsym", ".dynstr", ".gnu.version", ".gnu.version_r",
                      ".rela.dyn", ".rela.plt", ".init", ".plt", ".plt.got", ".text", ".fini",
                      ".rodata", ".eh_frame_hdr", ".eh_frame", ".gcc_except_table",
                      ".init_array", ".fini_array", ".data.rel.ro", ".dynamic", ".got", ".data",
                      ".bss", ".shstrtab"]}
DROPPED = re.compile(r"\.comment|\.note|\.symtab|\.strtab|\.debug.*|\.gnu_debug.*")

# A copyright file as a DEP-5 reader sees it: Debian's own, python3-debian's
# debian.copyright, run by Debian's python3, whose module it is; strictly
# where its first argument is "strict".
READ_COPYRIGHT = """
import json, sys
from debian.copyright import Copyright
read = Copyright(sys.stdin, strict=sys.argv[1:] == ["strict"])
header = read.header
print(json.dumps({"header": {name: str(getattr(header, name)) for name in
                             ("format", "upstream_name", "upstream_contact", "source",
                              "disclaimer", "comment", "license", "copyright", "files_excluded")
                             if getattr(header, name)},
                  "files": [{"files": list(p.files), "copyright": p.copyright,
                             "license": [p.license.synopsis, p.license.text]}
                            for p in read.all_files_paragraphs()],
                  "others": [{"license": [p.license.synopsis, p.license.text]}
                             for p in read.all_license_paragraphs()]}))
"""
DEP5 = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"

# Sources laid out beyond the project's own files: (name, what it is, a file,
# a folder or a symbolic link to TARGET, and whether git tracks it). From a
# checkout the source package holds what the last commit has: each tracked
# file as committed, each tracked link as a link, never what it points to,
# be that inside the tree or outside it, absolute or nowhere; nothing that
# git does not track, nor a folder that holds nothing else. From sources
# without git it holds everything as it lies, empty folders too, each link
# as a link.
LAYOUTS = [
    ("notes/deeper/still/notes.txt", "file", False),
    ("empty/inner", "folder", False),
    ("données/naïve ☎.txt", "file", True),
    ("données/brouillon é.txt", "file", False),
    ("links/to-a-file", "-> ../README.md", True),
    ("links/to-a-folder", "-> ../tests", True),
    ("links/outside", "-> ../../outside.txt", True),
    ("links/absolute", "-> /etc/hostname", True),
    ("links/dangling", "-> nowhere", True),
    ("links/untracked", "-> ../README.md", False),
]

# The source package's modes, by the mode git tracks each file with.
GIT_MODES = {"100644": "-rw-r--r--", "100755": "-rwxr-xr-x", "120000": "lrwxrwxrwx"}


def expected_hardening(program: pathlib.Path) -> str:
    """hardening-check's whole report of a program built as every build of
    the project is, on this machine. No function of the programs has a
    frame large enough for -fstack-clash-protection to probe, which is all
    hardening-check can look for. It finds control-flow protection only
    where every object linked has it, the C runtime's start files too,
    which Debian 12's glibc builds without."""
    start_files = [subprocess.run(["g++", f"-print-file-name={name}"], capture_output=True,
                                  text=True, check=True).stdout.strip()
                   for name in ("Scrt1.o", "crti.o", "crtn.o")]
    protected = all("x86 feature: IBT, SHSTK" in subprocess.run(
        ["readelf", "-n", name], capture_output=True, text=True, check=True).stdout
        for name in start_files)
    return (f"{program}:\n"
            " Position Independent Executable: yes\n"
            " Stack protected: yes\n"
            " Fortify Source functions: yes (some protected functions found)\n"
            " Read-only relocations: yes\n"
            " Immediate binding: yes\n"
            " Stack clash protection: unknown, no -fstack-clash-protection instructions found\n"
            f" Control flow integrity: {'yes' if protected else 'no, not found!'}\n")


class Build(NamedTuple):
    source: pathlib.Path
    directory: pathlib.Path
    version: str
    emulator: list


def version_resource(exe: bytes) -> dict:
    """The strings and the fixed versions of a PE file's version resource
    (VS_VERSIONINFO), as a dict; FILEVERSION and PRODUCTVERSION key the
    fixed ones, as the resource script names them."""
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
            # VS_FIXEDFILEINFO: a signature and a structure version, then
            # each version as two words of two 16-bit numbers.
            versions = struct.unpack_from("<IIII", exe, value_start + 8)
            for name, (high, low) in (("FILEVERSION", versions[0:2]),
                                      ("PRODUCTVERSION", versions[2:4])):
                found[name] = f"{high >> 16}.{high & 0xFFFF}.{low >> 16}.{low & 0xFFFF}"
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


def without_sizes(listing: str) -> list:
    """The lines of `tar -tv` (or `dpkg-deb -c`), as mode, owner, date, time
    and name, without the sizes."""
    return [" ".join(fields[:2] + fields[3:]) for fields in
            (line.split(maxsplit=5) for line in listing.splitlines())]


def in_archive_order(names: list) -> list:
    """Names as an archive lists them whose entries are in the order of their
    names: each folder before what it holds, in that order."""
    return sorted(names, key=lambda name: name.rstrip("/").split("/"))


def tracked_files(source: pathlib.Path) -> dict:
    """The files of `source` in git's last commit, with the modes it holds
    them with; empty where git has no commit there. The test reads the
    checkout it was given, whoever owns it."""
    if shutil.which("git") is None:
        return {}
    run = subprocess.run(["git", "-c", "safe.directory=*", "-c", "core.quotePath=false",
                          "ls-tree", "-r", "HEAD"], cwd=source, capture_output=True, text=True,
                         timeout=DEADLINE_SECONDS)
    if run.returncode != 0:
        return {}
    return {line.split("\t", 1)[1]: line.split()[0] for line in run.stdout.splitlines()}


def make_packages(build: Build, out: pathlib.Path, *configurations, umask=UMASK,
                  another_user=True, environment=None):
    """Runs cpack in the build for each of `configurations` (the binary
    package's if none), into `out`, with SOURCE_DATE_EPOCH set to EPOCH,
    under `umask`, and as another user where `another_user` and the caller
    is root. `out` must not exist; its parent is given to that user."""
    # Where the build lies in a folder that no other user may read (a
    # clone in /root, say), root makes them; package.reproducible's second
    # build, from the source package in a folder of its own, is the other
    # user's all the same.
    user = {}
    if another_user and tools.another_user_can_read(build.directory / "CPackConfig.cmake",
                                                    build.source / "LICENSE"):
        user = tools.as_another_user()
    elif another_user and tools.as_another_user():
        print(f"{build.directory} is root's alone: the packages are made by root, "
              f"under umask {umask:03o}")
    # cpack writes BUILD_DIR/install_manifest.txt, the only file it writes
    # outside `out`: the other user is lent it for the while.
    manifest = build.directory / "install_manifest.txt"
    if user:
        tools.hand_to_another_user(out.parent)
        manifest.touch()
        owner = manifest.stat()
        os.chown(manifest, user["user"], user["group"])
    try:
        for configuration in configurations or [None]:
            command = ["cpack", "-B", str(out)]
            if configuration:
                command += ["--config", configuration]
            subprocess.run(command, cwd=build.directory, check=True, stdout=subprocess.DEVNULL,
                           umask=umask, env={**os.environ, "HOME": str(out.parent),
                                             "SOURCE_DATE_EPOCH": str(EPOCH),
                                             **(environment or {})}, **user)
    finally:
        if user:
            os.chown(manifest, owner.st_uid, owner.st_gid)


class Package(unittest.TestCase):
    build = None  # a Build, set by main()

    @classmethod
    def scratch(cls) -> pathlib.Path:
        """A scratch folder of the class's, removed after its tests."""
        scratch = tempfile.TemporaryDirectory()
        cls.addClassCleanup(scratch.cleanup)
        return pathlib.Path(scratch.name)

    def read_copyright(self, text, strict=True):
        """A copyright file's text as READ_COPYRIGHT gives it."""
        if subprocess.run(["/usr/bin/python3", "-c", "import debian.copyright"],
                          capture_output=True).returncode != 0:
            tools.need_in_test(self, "python3-debian's debian.copyright, for /usr/bin/python3")
        return json.loads(subprocess.run(["/usr/bin/python3", "-c", READ_COPYRIGHT,
                                          *(["strict"] if strict else [])], input=text,
                                         capture_output=True, text=True, check=True).stdout)

    def assert_modes_the_readme_says(self, listing):
        """Each entry of `listing` (as `ls -l` shows modes, the mode first)
        has the mode the README gives its kind: "each folder and program
        has mode ..., each other file ... and each symbolic link ..."."""
        readme = one_line((self.build.source / "README.md").read_text())
        said = re.search(r"each folder and program has mode (0\d{3}), each other file (0\d{3}) "
                         r"and each symbolic link (0\d{3})", readme)
        self.assertTrue(said, "README.md says no modes of the packages' files")
        folder_or_program, other, link = (stat.filemode(int(mode, 8))[1:] for mode in said.groups())
        for entry in listing:
            kind, permissions = entry[0], entry[1:10]
            expected = {"d": folder_or_program, "l": link}.get(
                kind, folder_or_program if permissions[2] == "x" else other)
            with self.subTest(entry=entry):
                self.assertEqual(permissions, expected)

    def run_programs(self, folder, suffix=""):
        for program, dialogue in STANDARD.items():
            with self.subTest(program=program):
                command = [*self.build.emulator, str(folder / (program + suffix))]
                run = subprocess.run(command, input=dialogue.answers, capture_output=True,
                                     timeout=DEADLINE_SECONDS)
                self.assertEqual((run.returncode, run.stderr), (0, b""))
                self.assertEqual(run.stdout, printed(dialogue.output, command))


class DebianPackage(Package):
    @classmethod
    def setUpClass(cls):
        scratch = cls.scratch()
        cls.tracked = tracked_files(cls.build.source)
        if cls.tracked:
            # What a developer or a test may leave in a checkout, which git
            # does not track: a folder of notes, and caches of Python's.
            stray = pathlib.Path(tempfile.mkdtemp(prefix="untracked-by-package-test-",
                                                  dir=cls.build.source))
            cls.addClassCleanup(shutil.rmtree, stray)
            (stray / "notes.txt").write_text("not the project's\n")
            (stray / "__pycache__").mkdir()
            (stray / "__pycache__/notes.cpython-311.pyc").write_bytes(b"")
            for path in (stray, stray / "__pycache__"):
                path.chmod(0o755)
        make_packages(cls.build, scratch / "out", "CPackConfig.cmake", "CPackSourceConfig.cmake")
        (cls.deb,) = (scratch / "out").glob("*.deb")
        (cls.sources,) = (scratch / "out").glob("*-Source.tar.gz")
        cls.unpacked = scratch / "unpacked"
        subprocess.run(["dpkg-deb", "-x", str(cls.deb), str(cls.unpacked)], check=True)

    def listing(self, *command, given=None):
        return without_sizes(subprocess.run(command, input=given, capture_output=True,
                                            check=True, env={**os.environ, "TZ": "UTC0"},
                                            timeout=DEADLINE_SECONDS).stdout.decode())

    def test_cpack_makes_the_deb_the_readme_names_and_the_source_package_alone(self):
        readme = (self.build.source / "README.md").read_text()
        line = re.search(r"(?m)^ +apt-get install (\./.+\.deb)$", readme)
        self.assertTrue(line, "README.md has no `apt-get install ./....deb` line")
        named = subprocess.run(["sh", "-c", f"echo {line[1]}"], capture_output=True, text=True,
                               check=True).stdout.strip()
        self.assertEqual(self.deb.name, pathlib.PurePosixPath(named).name)
        # And cpack makes these two packages and no other, of either
        # configuration.
        made = sorted(path.name for path in self.deb.parent.iterdir() if not path.is_dir())
        self.assertEqual(made, sorted([self.deb.name, self.sources.name]))
        self.assertEqual(self.sources.name, f"{PACKAGE}-{self.build.version}-Source.tar.gz")

    def test_every_field_of_the_deb(self):
        # Each field as dpkg-deb and apt show it, in the order CPack writes
        # them: the chosen ones as stated above, the Maintainer as
        # configured, the architecture dpkg builds for, Depends as
        # dpkg-shlibdeps reckons it of the packaged programs, and the
        # Installed-Size as dpkg-gencontrol would.
        cache = (self.build.directory / "CMakeCache.txt").read_text()
        maintainer = re.search(r"(?m)^PACKAGE_MAINTAINER:STRING=(.*)$", cache)[1]
        architecture = subprocess.run(["dpkg", "--print-architecture"], capture_output=True,
                                      text=True, check=True).stdout.strip()
        with tempfile.TemporaryDirectory() as scratch:
            pathlib.Path(scratch, "debian").mkdir()
            pathlib.Path(scratch, "debian/control").write_text("")
            shlibdeps = subprocess.run(
                ["dpkg-shlibdeps", "-O", *(f"-e{self.unpacked / 'usr/bin' / program}"
                                           for program in STANDARD)],
                cwd=scratch, capture_output=True, text=True, check=True).stdout
        depends = re.fullmatch(r"shlibs:Depends=(.+)\n", shlibdeps)[1]
        description = "\n".join(f" {line}" if line else " ." for line in DESCRIPTION.split("\n"))
        fields = subprocess.run(["dpkg-deb", "--field", str(self.deb)], capture_output=True,
                                text=True, check=True).stdout
        self.assertEqual(fields, f"Architecture: {architecture}\n"
                                 f"Depends: {depends}\n"
                                 f"Description: {SUMMARY}\n{description}\n"
                                 f"Maintainer: {maintainer}\n"
                                 f"Package: {PACKAGE}\n"
                                 f"Priority: {PRIORITY}\n"
                                 f"Section: {SECTION}\n"
                                 f"Version: {self.build.version}\n"
                                 f"Installed-Size: {installed_size(self.unpacked)}\n\n")
        self.assertRegex(depends, r"^libc6 \(>= [0-9.]+\)")

    def test_the_copyright_file_as_a_dep5_reader_reads_it(self):
        documents = self.unpacked / "usr/share/doc" / PACKAGE
        read = self.read_copyright((documents / "copyright").read_text())
        # The license text is LICENSE's, after its copyright line.
        license_file = (self.build.source / "LICENSE").read_text()
        license_text = license_file.split(COPYRIGHT + "\n\n", 1)[1].strip("\n")
        self.assertEqual(read, {
            "header": {"format": DEP5, "upstream_name": PACKAGE},
            "files": [{"files": ["*"], "copyright": COPYRIGHT.removeprefix("Copyright (c) "),
                       "license": ["MIT", license_text]}],
            "others": []})

    def test_the_programs_keep_no_symbols_comments_or_debugging_sections(self):
        architecture = subprocess.run(["dpkg", "--print-architecture"], capture_output=True,
                                      text=True, check=True).stdout.strip()
        for program in STANDARD:
            with self.subTest(program=program):
                listed = subprocess.run(["readelf", "-S", "-W",
                                         str(self.unpacked / "usr/bin" / program)],
                                        capture_output=True, text=True, check=True).stdout
                names = re.findall(r"(?m)^\s+\[\s*\d+\] (\S*)", listed)
                self.assertEqual([name for name in names if DROPPED.fullmatch(name)], [])
                if architecture in SECTIONS:
                    self.assertEqual(names, SECTIONS[architecture])

    def test_the_deb_holds_both_programs_their_pages_and_documents(self):
        info = subprocess.run(["dpkg-deb", "--info", str(self.deb)], capture_output=True,
                              text=True, check=True).stdout
        fields = dict(line.strip().split(": ", 1) for line in info.splitlines()
                      if line.startswith(" ") and ": " in line and not line.startswith("  "))
        self.assertEqual(fields.get("Package"), "phoneword-waterbill")
        self.assertEqual(fields.get("Version"), self.build.version)
        self.assertRegex(fields.get("Maintainer", ""), r"^\S.* <[^@\s]+@[^@\s]+>$")
        self.assertTrue(fields.get("Description"))
        self.assertIn("libc6", fields.get("Depends", ""))

        self.assertEqual(fields.get("Installed-Size"), str(installed_size(self.unpacked)))
        for page in ("phoneword.1", "waterbill.1"):
            with gzip.open(self.unpacked / "usr/share/man/man1" / f"{page}.gz") as text:
                self.assertIn(f'"{page[:-2]} {self.build.version}"'.encode(),
                              text.readline() + text.readline())
        documents = self.unpacked / "usr/share/doc/phoneword-waterbill"
        copyright_file = (documents / "copyright").read_text()
        self.assertIn("License: MIT\n", copyright_file)
        self.assertIn(COPYRIGHT.removeprefix("Copyright (c) "), copyright_file)
        cache = (self.build.directory / "CMakeCache.txt").read_text()
        maintainer = re.search(r"(?m)^PACKAGE_MAINTAINER:STRING=(.*)$", cache)[1]
        with gzip.open(documents / "changelog.gz", "rt") as changelog:
            text = changelog.read()
        self.assertTrue(text.startswith(f"phoneword-waterbill ({self.build.version}) "), text)
        self.assertRegex(text, rf"\n -- {re.escape(maintainer)}  [A-Z][a-z]{{2}}, ")
        self.run_programs(self.unpacked / "usr/bin")

    def test_every_file_of_the_deb_with_its_owner_mode_and_time(self):
        self.assertEqual(self.listing("dpkg-deb", "-c", str(self.deb)), DEB_FILES)
        self.assert_modes_the_readme_says(DEB_FILES)
        control = subprocess.run(["dpkg-deb", "--ctrl-tarfile", str(self.deb)],
                                 capture_output=True, check=True).stdout
        self.assertEqual(self.listing("tar", "-tvf", "-", given=control), DEB_CONTROL_FILES)
        self.assertEqual(self.listing(tools.need_in_test(self, "ar"), "tv", str(self.deb)),
                         DEB_MEMBERS)

    def test_the_source_package_holds_what_git_tracks_and_its_time(self):
        tools.need_in_test(self, "git")
        if not self.tracked:
            self.skipTest(f"{self.build.source} is no git checkout, so nothing says which files "
                          "are the project's; package.reproducible packs such sources again")
        top = f"phoneword-waterbill-{self.build.version}-Source"
        modes = {**self.tracked, "SOURCE_DATE_EPOCH": "100644"}
        folders = {str(parent) + "/" for name in modes
                   for parent in pathlib.PurePosixPath(top, name).parents if parent.parts}
        expected = {**{folder: "drwxr-xr-x" for folder in folders},
                    **{f"{top}/{name}": GIT_MODES[mode] for name, mode in modes.items()}}
        self.assertEqual(self.listing("tar", "-tvzf", str(self.sources)),
                         [f"{expected[name]} root/root {STAMP} {name}"
                          for name in in_archive_order(list(expected))])
        self.assert_modes_the_readme_says(list(expected.values()))
        with tempfile.TemporaryDirectory() as unpacked:
            subprocess.run(["tar", "-xmzf", str(self.sources), f"{top}/SOURCE_DATE_EPOCH"],
                           cwd=unpacked, check=True)
            self.assertEqual(pathlib.Path(unpacked, top, "SOURCE_DATE_EPOCH").read_text(),
                             f"{EPOCH}\n")

    def test_sources_git_does_not_track_are_packaged_as_they_lie_but_builds_and_caches(self):
        top = f"phoneword-waterbill-{self.build.version}-Source"
        scratch = pathlib.Path(tempfile.mkdtemp(prefix="sources-without-git-"))
        self.addCleanup(shutil.rmtree, scratch)
        subprocess.run(["tar", "-xmzf", str(self.sources)], cwd=scratch, check=True)
        sources = scratch / top
        # A copy of a checkout where git is not installed, say: its own
        # files stay, the builds, git's folder and the caches do not.
        kept = ["notes.txt", "tests/notes.txt"]
        left_out = ["build/old/CMakeCache.txt", ".git/HEAD", ".cache/clangd/index.idx",
                    "tests/system/__pycache__/tools.cpython-311.pyc"]
        for name in kept + left_out:
            (sources / name).parent.mkdir(parents=True, exist_ok=True)
            (sources / name).write_text("not packaged from a checkout\n")
        build = sources / "build" / "release"
        subprocess.run(["cmake", "-S", str(sources), "--preset", "release", "-B", str(build),
                        "--log-level=WARNING"], cwd=sources, check=True, stdout=subprocess.DEVNULL,
                       env={**os.environ, "SOURCE_DATE_EPOCH": str(EPOCH)},
                       timeout=DEADLINE_SECONDS)
        subprocess.run(["cpack", "--config", "CPackSourceConfig.cmake"], cwd=build, check=True,
                       stdout=subprocess.DEVNULL, timeout=DEADLINE_SECONDS)
        (again,) = build.glob("*-Source.tar.gz")

        def names(package):
            return {line.split()[-1] for line in self.listing("tar", "-tvzf", str(package))}

        self.assertEqual(names(again) - names(self.sources), {f"{top}/{name}" for name in kept})
        self.assertEqual(names(self.sources) - names(again), set())

    def test_cpack_refuses_without_a_tool_of_a_correct_deb_and_names_its_package(self):
        # Without dpkg-shlibdeps CPack would leave out the Depends field,
        # and say nothing; without file it fails with no package named.
        for tool in ("dpkg-deb", "dpkg-shlibdeps", "file"):
            with self.subTest(tool=tool):
                path = pathlib.Path(shutil.which(tool)).resolve()
                owner = subprocess.run(["dpkg-query", "-S", str(path)], capture_output=True,
                                       text=True, check=True).stdout.split(":")[0]
                scratch = pathlib.Path(tempfile.mkdtemp(prefix="path-without-"))
                self.addCleanup(shutil.rmtree, scratch)
                for folder in os.environ["PATH"].split(os.pathsep):
                    for program in pathlib.Path(folder).glob("*") if folder else ():
                        if program.name != tool and not (scratch / program.name).exists():
                            (scratch / program.name).symlink_to(program)
                run = subprocess.run(["cpack", "-B", str(scratch / "out")], cwd=self.build.directory,
                                     capture_output=True, text=True, timeout=DEADLINE_SECONDS,
                                     env={**os.environ, "PATH": str(scratch)})
                self.assertNotEqual(run.returncode, 0, run.stdout)
                self.assertRegex(" ".join((run.stdout + run.stderr).split()),
                                 rf"run: apt-get install( \S+)* {re.escape(owner)}( |$)")
                self.assertEqual(list((scratch / "out").glob("*.deb")), [])

    def test_the_source_package_from_every_layout(self):
        tools.need_in_test(self, "git")
        if not self.tracked:
            self.skipTest(f"{self.build.source} is no git checkout")
        scratch = pathlib.Path(tempfile.mkdtemp(prefix="layouts-"))
        self.addCleanup(shutil.rmtree, scratch)
        (scratch / "outside.txt").write_text("not in the tree\n")
        checkout = committed_as_they_lie(self.build.source, scratch / "checkout")
        for name, kind, _ in LAYOUTS:
            path = checkout / name
            path.parent.mkdir(parents=True, exist_ok=True)
            if kind == "folder":
                path.mkdir()
            elif kind == "file":
                path.write_text(f"{name}\n")
            else:
                path.symlink_to(kind.removeprefix("-> "))
        git(checkout, "add", "--force", *(name for name, _, tracked in LAYOUTS if tracked))
        git(checkout, "commit", "-q", "-m", "layouts", when=EPOCH)
        # And a change made since, which the commit does not have.
        readme = (checkout / "README.md").read_bytes()
        (checkout / "README.md").write_bytes(readme + b"edited since\n")
        without_git = scratch / "without-git"
        shutil.copytree(checkout, without_git, symlinks=True,
                        ignore=shutil.ignore_patterns(".git"))

        top = f"phoneword-waterbill-{self.build.version}-Source"

        def expected(entries):
            folders = {str(parent) for name, _, _ in entries
                       for parent in pathlib.PurePosixPath(name).parents if parent.parts}
            lines = {f"{top}/{folder}/": "drwxr-xr-x" for folder in folders}
            for name, kind, _ in entries:
                lines[f"{top}/{name}" + ("/" if kind == "folder" else "")] = (
                    "drwxr-xr-x" if kind == "folder" else "-rw-r--r--" if kind == "file"
                    else f"lrwxrwxrwx {kind}")
            return [f"{lines[name].split()[0]} root/root {STAMP} {name}"
                    + "".join(f" {part}" for part in lines[name].split()[1:])
                    for name in in_archive_order(list(lines))]

        tops = {name.split("/")[0] for name, _, _ in LAYOUTS}
        for sources, entries, kept_readme in (
                (checkout, [entry for entry in LAYOUTS if entry[2]], readme),
                (without_git, LAYOUTS, readme + b"edited since\n")):
            with self.subTest(sources=sources.name):
                build = sources / "build" / "release"
                subprocess.run(["cmake", "-S", str(sources), "--preset", "release", "-B",
                                str(build), "--log-level=WARNING"], cwd=sources, check=True,
                               stdout=subprocess.DEVNULL, timeout=DEADLINE_SECONDS)
                subprocess.run(["cpack", "--config", "CPackSourceConfig.cmake"], cwd=build,
                               check=True, stdout=subprocess.DEVNULL, timeout=DEADLINE_SECONDS,
                               env={**os.environ, "SOURCE_DATE_EPOCH": str(EPOCH)})
                (package,) = build.glob("*-Source.tar.gz")
                listed = [line for line in self.listing("tar", "-tvzf", str(package))
                          if line.split(maxsplit=4)[4].split("/")[1] in tops]
                self.assertEqual(listed, expected(entries))
                self.assert_modes_the_readme_says(listed)
                held = subprocess.run(["tar", "-xzOf", str(package), f"{top}/README.md"],
                                      capture_output=True, check=True).stdout
                self.assertTrue(held == kept_readme, "README.md is not as it should be")

    def test_lintian_says_nothing_at_any_level(self):
        lintian = tools.need_in_test(self, "lintian")
        # Every tag, info, pedantic and experimental ones too, and any
        # override shown. As root, lintian would warn that it runs as root;
        # it checks the same as any user.
        run = subprocess.run([lintian, "--allow-root", "--display-info", "--display-experimental",
                              "--pedantic", "--show-overrides", str(self.deb)],
                             capture_output=True, text=True)
        self.assertEqual((run.stdout + run.stderr, run.returncode), ("", 0))

    def test_the_packaged_programs_are_hardened(self):
        tools.need_in_test(self, "hardening-check")
        for program in STANDARD:
            with self.subTest(program=program):
                path = self.unpacked / "usr/bin" / program
                report = subprocess.run(["hardening-check", str(path)], capture_output=True,
                                        text=True).stdout
                self.assertEqual(report, expected_hardening(path))
                # What the C runtime hides from hardening-check: the
                # programs' own code starts each function where an indirect
                # branch may land with endbr64 (x86-64's IBT), as
                # -fcf-protection makes it, main among them.
                if os.uname().machine == "x86_64":
                    code = subprocess.run(["objdump", "-d", "--disassemble=main",
                                           str(self.build.directory / "bin" / program)],
                                          capture_output=True, text=True, check=True).stdout
                    self.assertRegex(code, r"<main>:\n\s+[0-9a-f]+:\s+f3 0f 1e fa\s+endbr64\n")


class WindowsPackage(Package):
    # Made as the .deb is, under umask 027 and as another user where the
    # tests run as root: the .zip must keep neither (the listing's test
    # sees that each entry keeps no owner).
    @classmethod
    def setUpClass(cls):
        scratch = cls.scratch()
        make_packages(cls.build, scratch / "out")
        (cls.archive,) = (scratch / "out").glob("*.zip")
        cls.unpacked = scratch / "unpacked"
        with zipfile.ZipFile(cls.archive) as contents:
            contents.extractall(cls.unpacked)
        (cls.top,) = cls.unpacked.iterdir()

    def test_the_zip_holds_the_programs_their_license_and_crlf_texts(self):
        for text in ("README.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt"):
            with self.subTest(text=text):
                data = (self.top / text).read_bytes()
                self.assertEqual(data.count(b"\n"), data.count(b"\r\n"), "not every line ends CRLF")
        self.assertIn(COPYRIGHT.encode(), (self.top / "LICENSE.txt").read_bytes())
        self.assertIn(b"winpthreads", (self.top / "THIRD-PARTY-NOTICES.txt").read_bytes())
        self.run_programs(self.top, ".exe")

    def test_every_file_of_the_zip_with_its_mode_and_time(self):
        zipinfo = tools.need_in_test(self, "zipinfo")
        listing = subprocess.run([zipinfo, "-T", str(self.archive)], capture_output=True,
                                 text=True, check=True, timeout=DEADLINE_SECONDS).stdout
        entries = [" ".join(fields[:3] + fields[4:])
                   for fields in (line.split(maxsplit=7) for line in listing.splitlines()[2:-1])]
        self.assertEqual(entries, [line.format(top=self.top.name) for line in ZIP_FILES])
        self.assert_modes_the_readme_says(entries)
        with zipfile.ZipFile(self.archive) as contents:
            self.assertEqual(contents.comment, b"")
            for entry in contents.infolist():
                with self.subTest(entry=entry.filename):
                    self.assertEqual(entry.extra, b"", "an entry keeps more than its mode: an owner?")

    def test_the_notices_are_debians_for_the_runtime_linked_in(self):
        # Held to what Debian's own copyright file of the MinGW-w64 runtime
        # (mingw-w64-common), as python3-debian reads it, says of the parts
        # linked in: each holder with the years, the C runtime's Zope Public
        # License and winpthreads' expat license, word for word.
        debian_file = pathlib.Path("/usr/share/doc/mingw-w64-common/copyright")
        if not debian_file.exists():
            tools.need_in_test(self, "mingw-w64-common's copyright file")
        read = self.read_copyright(debian_file.read_text(), strict=False)
        holders = {line.strip() for paragraph in read["files"]
                   for line in paragraph["copyright"].splitlines()}
        notices = (self.top / "THIRD-PARTY-NOTICES.txt").read_text().replace("\r\n", "\n")
        runtime = notices.split("\n3. ", 1)[0]
        for holder in re.findall(r"(?m)^Copyright \(c\) (.+)$", runtime):
            with self.subTest(holder=holder):
                self.assertIn(holder, holders)

        def words(text):
            return " ".join(text.split())

        licenses = {paragraph["license"][0]: paragraph["license"][1]
                    for paragraph in read["files"] + read["others"] if paragraph["license"][1]}
        zpl = runtime.split("version 2.1:\n", 1)[1]
        expat = runtime.split("Copyright (c) 2011-2016 mingw-w64 project\n", 1)[1].split(
            "Parts of the winpthreads headers:", 1)[0]
        self.assertEqual(words(zpl), words(licenses["ZPL-2.1"]))
        self.assertEqual(words(expat), words(licenses["expat"]))

    def test_readme_txt_is_the_windows_readme_beside_the_programs(self):
        # What packaging/README-windows.txt says, of this version, with the
        # line ends of Windows' editors; and where each program's --help
        # tells a Windows user to look for it.
        text = (self.build.source / "packaging/README-windows.txt").read_text()
        expected = text.replace("@PROJECT_VERSION@", self.build.version).replace("\n", "\r\n")
        for program in STANDARD:
            with self.subTest(program=program):
                command = [*self.build.emulator, str(self.top / f"{program}.exe"), "--help"]
                run = subprocess.run(command, capture_output=True, text=True,
                                     timeout=DEADLINE_SECONDS)
                said = re.search(r"Full documentation: (\S+), beside (\S+?)\r?\n", run.stdout)
                self.assertTrue(said, run.stdout)
                self.assertEqual(said[2], f"{program}.exe")
                self.assertEqual((self.top / said[1]).read_bytes(), expected.encode())

    def test_the_zip_is_the_same_from_another_filesystem_umask_and_time_zone(self):
        with zipfile.ZipFile(self.archive) as contents:
            names = contents.namelist()
        self.assertEqual(names, sorted(names))
        # Made again on another filesystem where there is one, in a time zone
        # fourteen hours from UTC, under another umask, a second later at
        # least, as strip would write the time into each .exe.
        elsewhere = tempfile.TemporaryDirectory(dir="/dev/shm" if os.access("/dev/shm", os.W_OK)
                                                else None)
        self.addCleanup(elsewhere.cleanup)
        made = self.archive.stat().st_mtime
        while time.time() < made + 1:
            time.sleep(0.05)
        make_packages(self.build, pathlib.Path(elsewhere.name, "out"), umask=0o002,
                      another_user=False, environment={"TZ": "KIRI-14"})
        (again,) = pathlib.Path(elsewhere.name, "out").glob("*.zip")
        self.assertTrue(again.read_bytes() == self.archive.read_bytes(),
                        f"{self.archive} and {again} differ")

    def test_each_exe_says_what_it_is(self):
        for program in STANDARD:
            with self.subTest(program=program):
                # Read from the .exe the .zip holds, as a user receives it.
                found = version_resource((self.top / f"{program}.exe").read_bytes())
                self.assertEqual(found, {"FILEVERSION": f"{self.build.version}.0",
                                         "PRODUCTVERSION": f"{self.build.version}.0",
                                         "FileDescription": FILE_DESCRIPTIONS[program],
                                         "FileVersion": self.build.version,
                                         "InternalName": program,
                                         "LegalCopyright": COPYRIGHT,
                                         "OriginalFilename": f"{program}.exe",
                                         "ProductName": PACKAGE,
                                         "ProductVersion": self.build.version})


def main():
    arguments, cases = tools.split_command_line(sys.argv)
    if len(arguments) < 3:
        tools.exit_with_usage(__doc__)
    source, directory, version = pathlib.Path(arguments[0]), pathlib.Path(arguments[1]), arguments[2]
    Package.build = Build(source, directory, version, arguments[3:])
    # The build's own phoneword, whose name tells a Windows build.
    windows = is_windows([str(path) for path in (directory / "bin").glob("phoneword*")
                          if path.stem == "phoneword"])
    if not windows:
        tools.need("cpack", "dpkg-deb", "dpkg-shlibdeps", "file", "tar")
    unittest.main(argv=[sys.argv[0], "-v", *cases],
                  defaultTest="WindowsPackage" if windows else "DebianPackage")


if __name__ == "__main__":
    main()
