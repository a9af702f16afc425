# SPDX-License-Identifier: MIT
"""Reading from and ending the programs under test."""
import os
import select
import signal
import time
from typing import NamedTuple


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


class Stat(NamedTuple):
    """What /proc/PID/stat says of a process, of what the tests ask."""
    state: str
    parent: int
    session: int


def stat_of(pid):
    """The Stat of process `pid`, or None where it has gone."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            # The fields after the command's closing parenthesis.
            fields = stat.read().rsplit(")", 1)[1].split()
    except (OSError, IndexError):
        return None
    return Stat(state=fields[0], parent=int(fields[1]), session=int(fields[3]))


def sleeps_in(pid):
    """The kernel function in which process `pid` sleeps (its wchan): a
    write to a terminal whose output is stopped, by Ctrl-S say, waits in
    wait_woken. Something else where it runs, and empty once it has gone."""
    try:
        with open(f"/proc/{pid}/wchan") as wchan:
            return wchan.read()
    except OSError:
        return ""


def every_process():
    """(pid, Stat) of each process on the machine that is still there."""
    for entry in os.listdir("/proc"):
        if entry.isdigit() and (stat := stat_of(entry)) is not None:
            yield int(entry), stat


def session_members(session):
    """The ids of the processes whose session is `session`."""
    return [pid for pid, stat in every_process() if stat.session == session]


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
