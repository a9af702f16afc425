# SPDX-License-Identifier: MIT
"""The tools a test needs from the machine.

A test whose tool is missing reports itself skipped (exit status 77, which
CTest counts as skipped), unless REQUIRE_TEST_TOOLS=1, as in the check-*
presets that tests/run-all and CI use, where a missing tool fails it.
"""
import os
import pwd
import shutil
import subprocess
import sys
import unittest

SKIPPED = 77
REQUIRED = os.environ.get("REQUIRE_TEST_TOOLS") == "1"


def need(*names):
    """Exits, skipped or failed, unless every tool named is installed."""
    missing = [name for name in names if shutil.which(name) is None]
    if missing:
        print(f"{'missing' if REQUIRED else 'skipped, not installed'}: {' '.join(missing)}")
        sys.exit(1 if REQUIRED else SKIPPED)


def need_in_test(test: unittest.TestCase, name: str) -> str:
    """The tool's path; a test case without it is skipped, or fails."""
    path = shutil.which(name)
    if path is None:
        if REQUIRED:
            test.fail(f"{name} is not installed")
        test.skipTest(f"{name} is not installed")
    return path


def exit_with_usage(docstring: str):
    """Prints the usage line of a script's docstring, the paragraph after its
    first, on standard error, and exits with status 2."""
    print(docstring.split("\n\n")[1], file=sys.stderr)
    sys.exit(2)


def split_command_line(argv):
    """A test script's command line, `argv`: (its own arguments, what comes
    after "--" for unittest: the cases to run, CLASS or CLASS.test_NAME, and
    unittest's options)."""
    arguments = argv[1:]
    if "--" not in arguments:
        return arguments, []
    return arguments[:arguments.index("--")], arguments[arguments.index("--") + 1:]


def as_another_user() -> dict:
    """The keywords of subprocess.run that start a command as a user other
    than root, nobody, when the tests run as root (as CI's do): a package
    made by root shows nothing of a rule that names every file root's, as
    root's own are. Empty when the caller is not root."""
    if os.geteuid() != 0:
        return {}
    nobody = pwd.getpwnam("nobody")
    return {"user": nobody.pw_uid, "group": nobody.pw_gid, "extra_groups": []}


def another_user_can_read(*paths) -> bool:
    """Whether the user of as_another_user() may read every one of `paths`:
    not where they lie in a folder of root's alone, such as /root. True
    where the caller is not root."""
    user = as_another_user()
    return all(subprocess.run(["test", "-r", str(path)], **user).returncode == 0
               for path in paths)


def hand_to_another_user(path):
    """Gives `path` to the user of as_another_user(), who may then write there."""
    user = as_another_user()
    if user:
        os.chown(path, user["user"], user["group"])
