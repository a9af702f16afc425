#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Builds the two programs as users and packagers build them outside the
presets, and holds each result to what the README says of every build: it
is optimised, and hardened as hardening-check reads it. The builds: the
README's plain `cmake -S . -B build`; with the flags of Debian's
dpkg-buildflags in the environment, as CMake takes them when it first
configures (CXXFLAGS, LDFLAGS), all of them or only one; and as debhelper
builds, with the build type None and CPPFLAGS in CXXFLAGS, under
hardening=+all. Each configures and builds the programs alone, with the
default generator.

usage: packager_builds_test.py SOURCE_DIR SCRATCH_DIR [-- CASE...]
"""
import concurrent.futures
import json
import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys
import unittest

import tools
from package_test import expected_hardening
from processes import DEADLINE_SECONDS

SOURCE_DIR = SCRATCH_DIR = None  # set by main()
PROGRAMS = ("phoneword", "waterbill")
# What a packager's environment may hold that would choose for a build.
CHOSEN = ("CFLAGS", "CXXFLAGS", "CPPFLAGS", "LDFLAGS", "CMAKE_BUILD_TYPE", "CMAKE_GENERATOR",
          "DEB_BUILD_MAINT_OPTIONS", "DEB_BUILD_OPTIONS")


def dpkg_buildflags(*names, options=""):
    """The flags dpkg-buildflags gives by default (with
    DEB_BUILD_MAINT_OPTIONS=`options`), by name."""
    environment = {**clean_environment(), "DEB_BUILD_MAINT_OPTIONS": options}
    return {name: subprocess.run(["dpkg-buildflags", "--get", name], capture_output=True,
                                 text=True, check=True, env=environment).stdout.strip()
            for name in names}


def clean_environment():
    return {name: value for name, value in os.environ.items() if name not in CHOSEN}


def debhelpers():
    """The environment and the configure arguments of debhelper's cmake
    build: CPPFLAGS joined to CXXFLAGS, as CMake reads no CPPFLAGS."""
    flags = dpkg_buildflags("CXXFLAGS", "CPPFLAGS", "LDFLAGS", options="hardening=+all")
    return ({"CXXFLAGS": f"{flags['CXXFLAGS']} {flags['CPPFLAGS']}", "LDFLAGS": flags["LDFLAGS"]},
            ["-DCMAKE_BUILD_TYPE=None"])


# Each build: (its environment, its configure arguments), made when it runs.
BUILDS = {
    "plain": lambda: ({}, []),
    "dpkg-buildflags": lambda: (dpkg_buildflags("CFLAGS", "CXXFLAGS", "LDFLAGS"), []),
    "only-cxxflags": lambda: (dpkg_buildflags("CXXFLAGS"), []),
    "only-ldflags": lambda: (dpkg_buildflags("LDFLAGS"), []),
    "debhelper": debhelpers,
}


def build(name):
    """Configures and builds the programs as BUILDS[name] says, in a new
    folder; the folder."""
    environment, arguments = BUILDS[name]()
    folder = pathlib.Path(SCRATCH_DIR, name)
    shutil.rmtree(folder, ignore_errors=True)
    run = {"env": {**clean_environment(), **environment}, "capture_output": True, "text": True,
           "timeout": DEADLINE_SECONDS}
    configured = subprocess.run(["cmake", "-S", SOURCE_DIR, "-B", str(folder),
                                 "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON", *arguments], **run)
    if configured.returncode != 0:
        raise RuntimeError(configured.stdout + configured.stderr)
    built = subprocess.run(["cmake", "--build", str(folder), "--parallel", "2", "--target",
                            *PROGRAMS], **run)
    if built.returncode != 0:
        raise RuntimeError(built.stdout + built.stderr)
    return folder


class PackagerBuilds(unittest.TestCase):
    builds = {}  # by name, each a future of its folder

    def test_each_build_is_optimised(self):
        for name, made in self.builds.items():
            with self.subTest(build=name):
                commands = json.loads((made.result() / "compile_commands.json").read_text())
                levels = {re.findall(r"-O\S*", command["command"])[-1:][0]
                          if re.findall(r"-O\S*", command["command"]) else "none"
                          for command in commands}
                self.assertTrue(levels <= {"-O2", "-O3"}, f"optimised as {levels}: "
                                f"{shlex.split(commands[0]['command'])}")

    def test_each_build_is_hardened_as_hardening_check_reads_it(self):
        hardening_check = tools.need_in_test(self, "hardening-check")
        for name, made in self.builds.items():
            for program in PROGRAMS:
                with self.subTest(build=name, program=program):
                    path = made.result() / "bin" / program
                    report = subprocess.run([hardening_check, str(path)], capture_output=True,
                                            text=True, timeout=DEADLINE_SECONDS).stdout
                    self.assertEqual(report, expected_hardening(path))


def main():
    global SOURCE_DIR, SCRATCH_DIR
    arguments, cases = tools.split_command_line(sys.argv)
    if len(arguments) != 2:
        tools.exit_with_usage(__doc__)
    SOURCE_DIR, SCRATCH_DIR = arguments
    tools.need("cmake", "dpkg-buildflags", "g++", "readelf")
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=len(BUILDS))
    PackagerBuilds.builds = {name: pool.submit(build, name) for name in BUILDS}
    unittest.main(argv=[sys.argv[0], "-v", *cases])


if __name__ == "__main__":
    main()
