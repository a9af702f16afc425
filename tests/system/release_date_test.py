#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Holds cmake/release.cmake, run on its own by `cmake -P` over changelogs
and licenses of the test's own, to what it promises: the release date is
that of the newest entry of packaging/changelog.in, as YYYY-MM-DD, read
here against Python's own calendar for dates across every month and
day; the newest entry must be for this version and have a date, or
configuring stops and says why; the copyright is the first Copyright line
of LICENSE. Builds nothing.

usage: release_date_test.py SOURCE_DIR [-- CASE...]
"""
import datetime
import pathlib
import subprocess
import sys
import tempfile
import unittest

import tools
from processes import DEADLINE_SECONDS

SOURCE_DIR = None  # set by main()
NAME, VERSION = "phoneword-waterbill", "1.0.0"
LICENSE = "MIT License\n\nCopyright (c) 2026 The first holders\nCopyright (c) 2027 Others\n\nText.\n"

# Dates of every month, with days of one and two digits, in three centuries.
DATES = [datetime.datetime(year, month, day, 12, 0, 0)
         for year, day in ((1999, 1), (2026, 9), (2030, 10), (2100, 29), (2099, 31))
         for month in range(1, 13) if day <= 28 or month != 2
         if day < 31 or month in (1, 3, 5, 7, 8, 10, 12)]


def entry(version, trailer_date):
    return (f"{NAME} ({version}) unstable; urgency=medium\n\n  * A release.\n\n"
            f" -- A Packager <packager@example.org>  {trailer_date}\n")


def signed(when):
    """The trailer's date as Debian's changelogs give it (RFC 5322)."""
    return when.strftime("%a, %d %b %Y %H:%M:%S +0000")


def release(changelog, license_text=LICENSE):
    """cmake/release.cmake's (status, RELEASE_DATE|PROJECT_COPYRIGHT or its
    error) for these texts."""
    with tempfile.TemporaryDirectory() as scratch:
        folder = pathlib.Path(scratch)
        (folder / "packaging").mkdir()
        (folder / "packaging/changelog.in").write_text(changelog)
        (folder / "LICENSE").write_text(license_text)
        (folder / "print.cmake").write_text(
            f'include({SOURCE_DIR}/cmake/release.cmake)\n'
            'message(NOTICE "${RELEASE_DATE}|${PROJECT_COPYRIGHT}")\n')
        run = subprocess.run(["cmake", f"-DPROJECT_SOURCE_DIR={folder}", f"-DPROJECT_NAME={NAME}",
                              f"-DPROJECT_VERSION={VERSION}", "-P", str(folder / "print.cmake")],
                             capture_output=True, text=True, timeout=DEADLINE_SECONDS)
    return run.returncode, " ".join(run.stderr.split())


class ReleaseDate(unittest.TestCase):
    def test_the_date_of_the_newest_entry_as_the_calendar_has_it(self):
        for when in DATES:
            with self.subTest(date=signed(when)):
                older = entry("0.9.0", signed(when - datetime.timedelta(days=400)))
                self.assertEqual(release(entry(VERSION, signed(when)) + "\n" + older),
                                 (0, f"{when:%Y-%m-%d}|Copyright (c) 2026 The first holders"))

    def test_a_changelog_it_cannot_date_stops_configuring(self):
        # An older entry with a date follows each, which must not stand in.
        older = "\n" + entry("0.9.0", "Mon, 01 Jun 2026 12:00:00 +0000")
        cases = {
            "the newest entry for another version": (
                entry("0.9.0", "Tue, 22 Dec 2026 12:00:00 +0000"),
                "the newest entry is not for 1.0.0"),
            "no date": (entry(VERSION, "some day") + older, "no date in"),
            "no such month": (entry(VERSION, "Tue, 22 Dez 2026 12:00:00 +0000") + older,
                              "no month in"),
            "an older entry first": (
                entry("0.9.0", "Mon, 01 Jun 2026 12:00:00 +0000") + "\n"
                + entry(VERSION, "Tue, 22 Dec 2026 12:00:00 +0000"),
                "the newest entry is not for 1.0.0"),
        }
        for name, (changelog, said) in cases.items():
            with self.subTest(case=name):
                status, error = release(changelog)
                self.assertNotEqual(status, 0, error)
                self.assertIn(f"packaging/changelog.in: {said}", error)


def main():
    global SOURCE_DIR
    arguments, cases = tools.split_command_line(sys.argv)
    if len(arguments) != 1:
        tools.exit_with_usage(__doc__)
    tools.need("cmake")
    SOURCE_DIR = arguments[0]
    unittest.main(argv=[sys.argv[0], "-v", *cases])


if __name__ == "__main__":
    main()
