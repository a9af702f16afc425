#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Holds the programs' hardening flags (cmake/flags.cmake) to what each
build type gets on Linux, and to a packager's flags of the same kind taking
precedence over them: configures the project into scratch folders, one for
each build type and one for each packager's choice below, and reads the
commands that would build the programs (`ninja -t commands`). Nothing is
compiled.

usage: build_flags_test.py SOURCE_DIR SCRATCH_DIR CXX_COMPILER [-- UNITTEST_ARGUMENTS]

Every build type gets -fstack-protector-strong, -Wformat
-Werror=format-security, PIE (-fPIE, or -fPIC in the libraries, and -pie),
-Wl,-z,relro and -Wl,-z,now, and, where the compiler takes them for its
target, -fstack-clash-protection and control-flow protection: -fcf-protection
on amd64, -mbranch-protection=standard on arm64. The optimised ones, and a
build without a type, which is a Release build, also get -D_FORTIFY_SOURCE=2,
whose checks need optimisation. Where Debian's arm64 cross compiler is
installed, the arm64 build (cmake/linux-aarch64.cmake) is configured too,
for its branch protection. A flag is held to the last of its kind on each
command line, the one the compiler or the linker goes by.
"""
import concurrent.futures
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

import tools

# Set by main() from the command line.
SOURCE_DIR = SCRATCH_DIR = CXX_COMPILER = None
# The builds, configured side by side as main() starts, by name.
BUILDS = {}

PROGRAMS = ["bin/phoneword", "bin/waterbill"]

# The kinds of flag, each a pattern that every flag of that kind matches.
COMPILE_KINDS = {
    "stack protector": r"-f(no-)?stack-protector(-all|-strong|-explicit)?",
    "fortify": r"-[DU]_FORTIFY_SOURCE(=.*)?",
    "format": r"-W(no-)?format(=\d+)?",
    "format security": r"-W(no-)?(error=)?format-security",
    "PIE": r"-f(no-)?(pie|PIE|pic|PIC)",
    "stack clash": r"-f(no-)?stack-clash-protection",
    "control flow": r"-fcf-protection(=\w+)?|-mbranch-protection=\S+",
}
LINK_KINDS = {
    "PIE": r"-(no-|static-)?pie",
    "relro": r"-z (no)?relro",
    "now": r"-z (now|lazy)",
}

# What each kind must come to by default: a flag, any of several, or None
# for none at all.
COMPILED = {
    "stack protector": "-fstack-protector-strong",
    "fortify": "-D_FORTIFY_SOURCE=2",
    "format": "-Wformat",
    "format security": "-Werror=format-security",
    "PIE": ("-fPIE", "-fPIC"),
    # Where the compiler takes them: main() asks it.
    "stack clash": "-fstack-clash-protection",
    "control flow": None,
}
# The compiler of the arm64 build (cmake/linux-aarch64.cmake).
CROSS_ARM64 = "aarch64-linux-gnu-g++"
# Control-flow protection, by the architecture the compiler builds for.
CONTROL_FLOW = {"x86_64": "-fcf-protection", "aarch64": "-mbranch-protection=standard"}
LINKED = {"PIE": "-pie", "relro": "-z relro", "now": "-z now"}

BUILD_TYPES = {
    "Release": {},
    "RelWithDebInfo": {},
    "MinSizeRel": {},
    # No optimisation, so no checks for _FORTIFY_SOURCE to make.
    "Debug": {"fortify": None},
    # A plain `cmake -S . -B build`, a Release build.
    "": {},
}

# A packager's flags, CMAKE_CXX_FLAGS and CMAKE_EXE_LINKER_FLAGS, and what
# they must come to, in a Release build: the packager's own, kind by kind.
PACKAGERS = {
    "choices of their own": (
        "-fstack-protector-all -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3 -Wformat=2"
        " -Wno-error=format-security -fcf-protection=branch",
        "-Wl,-z,norelro -Wl,-z,lazy",
        {"stack protector": "-fstack-protector-all", "fortify": "-D_FORTIFY_SOURCE=3",
         "format": "-Wformat=2", "format security": "-Wno-error=format-security",
         "control flow": "-fcf-protection=branch"},
        {"relro": "-z norelro", "now": "-z lazy"},
    ),
    # Without -Wformat, g++ refuses -Werror=format-security: it goes too.
    "hardening off": (
        "-fno-stack-protector -U_FORTIFY_SOURCE -Wno-format -fno-PIE"
        " -fno-stack-clash-protection -fcf-protection=none",
        "-no-pie",
        {"stack protector": "-fno-stack-protector", "fortify": "-U_FORTIFY_SOURCE",
         "format": "-Wno-format", "format security": None, "PIE": "-fno-PIE",
         "stack clash": "-fno-stack-clash-protection", "control flow": "-fcf-protection=none"},
        {"PIE": "-no-pie"},
    ),
}


def compiler_takes(flag, compiler):
    """Whether `compiler` compiles with `flag` for its target, without a
    word."""
    with tempfile.TemporaryDirectory() as scratch:
        run = subprocess.run([compiler, "-x", "c++", "-c", "-Werror", flag, "-o",
                              os.path.join(scratch, "empty.o"), "-"], input="", capture_output=True,
                             text=True)
    return run.returncode == 0 and not run.stderr


def protections(compiler):
    """What the kinds that depend on the compiler's target must come to with
    `compiler`: each flag where it takes it, None where it does not."""
    machine = subprocess.run([compiler, "-dumpmachine"], capture_output=True, text=True,
                             check=True).stdout.split("-")[0]
    return {kind: flag if flag and compiler_takes(flag, compiler) else None
            for kind, flag in (("stack clash", "-fstack-clash-protection"),
                               ("control flow", CONTROL_FLOW.get(machine)))}


def scratch_environment():
    """The environment without what would choose flags, a build type or a
    generator for a new build folder."""
    chosen = ("CFLAGS", "CXXFLAGS", "CPPFLAGS", "LDFLAGS", "CMAKE_BUILD_TYPE", "CMAKE_GENERATOR")
    return {name: value for name, value in os.environ.items() if name not in chosen}


def configure(name, build_type, cxx_flags="", linker_flags="", toolchain=None):
    """The commands that would build the programs in a new folder `name`
    configured so, each a list of its arguments."""
    folder = os.path.join(SCRATCH_DIR, name)
    shutil.rmtree(folder, ignore_errors=True)
    subprocess.run(["cmake", "-S", SOURCE_DIR, "-B", folder, "-G", "Ninja", "-Wno-dev",
                    f"-DCMAKE_TOOLCHAIN_FILE={toolchain}" if toolchain
                    else f"-DCMAKE_CXX_COMPILER={CXX_COMPILER}", f"-DCMAKE_BUILD_TYPE={build_type}",
                    f"-DCMAKE_CXX_FLAGS={cxx_flags}", f"-DCMAKE_EXE_LINKER_FLAGS={linker_flags}",
                    "-DBUILD_TESTING=OFF"],
                   check=True, capture_output=True, env=scratch_environment())
    listed = subprocess.run(["ninja", "-C", folder, "-t", "commands", *PROGRAMS], check=True,
                            capture_output=True, text=True).stdout
    return [shlex.split(line) for line in listed.splitlines()]


def effective(arguments):
    """The arguments as the compiler and the linker take them: those given
    to the linker through -Wl, or -Xlinker among them, and each -z OPTION as
    one."""
    taken = []
    through_xlinker = False
    for argument in arguments:
        if through_xlinker:
            taken.append(argument)
            through_xlinker = False
        elif argument == "-Xlinker":
            through_xlinker = True
        elif argument.startswith("-Wl,"):
            taken.extend(argument[len("-Wl,"):].split(","))
        else:
            taken.append(argument)
    joined = []
    for argument in taken:
        if joined and joined[-1] == "-z":
            joined[-1] = f"-z {argument}"
        else:
            joined.append(argument)
    return joined


def last_of_kind(arguments, pattern):
    """The last of `arguments` that matches `pattern`, or None."""
    matching = [argument for argument in arguments if re.fullmatch(pattern, argument)]
    return matching[-1] if matching else None


def started():
    """Each build to be read, configured side by side: (name, build type,
    flags, linker flags) for each, and its commands to come."""
    builds = {f"type-{build_type or 'none'}": (build_type, "", "") for build_type in BUILD_TYPES}
    builds.update({f"packager-{name.replace(' ', '-')}": ("Release", flags, linker_flags)
                   for name, (flags, linker_flags, _, _) in PACKAGERS.items()})
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=len(builds) + 1)
    started = {name: pool.submit(configure, name, *build) for name, build in builds.items()}
    if shutil.which(CROSS_ARM64):
        started["arm64"] = pool.submit(configure, "arm64", "Release", toolchain=os.path.join(
            SOURCE_DIR, "cmake", "linux-aarch64.cmake"))
    return started



class HardeningFlags(unittest.TestCase):
    def check_build(self, name, compiled, linked):
        """Each command that compiles a source of the programs, and each that
        links one, comes to the flag `compiled` and `linked` say of each kind."""
        commands = BUILDS[name].result()
        compiles = [command for command in commands if "-c" in command]
        links = [command for command in commands
                 if "-o" in command and command[command.index("-o") + 1] in PROGRAMS]
        self.assertTrue(compiles, "no source is compiled")
        self.assertEqual(len(links), len(PROGRAMS), "not every program is linked")
        for commands_of_a_kind, kinds, expected in ((compiles, COMPILE_KINDS, compiled),
                                                    (links, LINK_KINDS, linked)):
            for kind, pattern in kinds.items():
                wanted = expected[kind]
                wanted = wanted if isinstance(wanted, tuple) else (wanted,)
                wrong = [(last_of_kind(effective(command), pattern), command)
                         for command in commands_of_a_kind
                         if last_of_kind(effective(command), pattern) not in wanted]
                with self.subTest(kind=kind, command="link" if kinds is LINK_KINDS else "compile"):
                    if wrong:
                        flag, command = wrong[0]
                        self.fail(f"{len(wrong)} of {len(commands_of_a_kind)} commands come to "
                                  f"{flag}, not {' or '.join(map(str, wanted))}, as "
                                  f"{shlex.join(command)}")

    def test_each_build_type(self):
        for build_type, differences in BUILD_TYPES.items():
            with self.subTest(build_type=build_type or "none"):
                self.check_build(f"type-{build_type or 'none'}", {**COMPILED, **differences},
                                 LINKED)

    def test_arm64_gets_branch_protection(self):
        # The arm64 cross build, only configured, where Debian's cross
        # compiler is installed (the cross group).
        if "arm64" not in BUILDS:
            self.skipTest(f"{CROSS_ARM64} is not installed")
        self.check_build("arm64", {**COMPILED, **protections(CROSS_ARM64)}, LINKED)

    def test_a_packagers_flags_take_precedence(self):
        for name, (_, _, compiled, linked) in PACKAGERS.items():
            with self.subTest(packager=name):
                self.check_build(f"packager-{name.replace(' ', '-')}", {**COMPILED, **compiled},
                                 {**LINKED, **linked})


def main():
    global SOURCE_DIR, SCRATCH_DIR, CXX_COMPILER
    arguments, cases = tools.split_command_line(sys.argv)
    if len(arguments) != 3:
        tools.exit_with_usage(__doc__)
    SOURCE_DIR, SCRATCH_DIR, CXX_COMPILER = arguments
    tools.need("cmake", "ninja")
    COMPILED.update(protections(CXX_COMPILER))
    BUILDS.update(started())
    unittest.main(argv=[sys.argv[0], "-v", *cases])


if __name__ == "__main__":
    main()
