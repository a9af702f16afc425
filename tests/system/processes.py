# SPDX-License-Identifier: MIT
"""Reading from and ending the programs under test."""
import os
import pathlib
import select
import signal
import time


def read_until(fd, wanted, seconds=10.0):
    """Reads from fd until `wanted` has arrived; returns all that was read."""
    seen = b""
    deadline = time.monotonic() + seconds
    while wanted not in seen:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise AssertionError(f"waited {seconds}s for {wanted!r}; got {seen[-300:]!r}")
        try:
            chunk = os.read(fd, 65536)
        except OSError:  # a terminal whose last user has gone
            chunk = b""
        if not chunk:
            raise AssertionError(f"output ended before {wanted!r}; got {seen[-300:]!r}")
        seen += chunk
    return seen


def session_members(session):
    """The ids of the processes whose session is `session`."""
    members = []
    for entry in pathlib.Path("/proc").iterdir():
        try:
            # The fields after the command's closing parenthesis: state,
            # parent, process group, session.
            fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
        except (OSError, ValueError, IndexError):
            continue
        if int(fields[3]) == session:
            members.append(int(entry.name))
    return members


def end(process):
    """Kills `process`, and every process of the session it leads if it
    was started in one of its own, and waits for it. Whatever ends a test,
    nothing it started goes on running: under a job-control shell the
    program is in a process group of its own, and an orphaned one outlives
    the shell."""
    # A process already waited for may have handed its id on.
    running = [process.pid] if process.poll() is None else []
    for pid in running + session_members(process.pid):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    process.wait()
