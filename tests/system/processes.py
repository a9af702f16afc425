# SPDX-License-Identifier: MIT
"""Reading from, looking into and ending the programs under test."""
import fcntl
import os
import select
import signal
import termios
import time
from typing import NamedTuple

from dialogues import first_difference

# How long a test waits for what it checks before it fails: long enough for
# a sanitized build, or Wine, on a machine busy with other tests. A test
# waits this long only when what it waits for never comes.
DEADLINE_SECONDS = 60.0


def read_until(fd, wanted, seconds=DEADLINE_SECONDS):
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


def peak_memory_kib(pid):
    """The peak resident memory of a running process (VmHWM), in KiB. It is
    read from /proc: the rusage of a child forked from a test would count
    the test's own memory."""
    with open(f"/proc/{pid}/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))


class Transfers(NamedTuple):
    """What /proc/PID/io counts of a process's reads and writes: the calls,
    whatever each returned, and the bytes they moved."""
    read_calls: int
    write_calls: int
    bytes_read: int


def transfers_of(pid):
    """The Transfers of process `pid`, running or ended but not yet waited
    for (see wait_for_transfers)."""
    with open(f"/proc/{pid}/io") as io:
        fields = dict(line.split(": ") for line in io.read().splitlines())
    return Transfers(int(fields["syscr"]), int(fields["syscw"]), int(fields["rchar"]))


def wait_for_transfers(process):
    """Waits for `process` to end; returns its Transfers. They are read
    before it is reaped, while /proc still holds them."""
    os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOWAIT)
    transfers = transfers_of(process.pid)
    process.wait()
    return transfers


def read_exactly(fd, expected, seconds=DEADLINE_SECONDS):
    """Reads from fd until all of `expected` has arrived, and no more. Fails
    as soon as what arrives parts from it, saying where, instead of waiting
    out the deadline for bytes that will never come."""
    seen = b""
    deadline = time.monotonic() + seconds
    while len(seen) < len(expected) and expected.startswith(seen):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise AssertionError(f"waited {seconds}s for {expected[len(seen):]!r}; "
                                 f"got {seen[-300:]!r}")
        chunk = os.read(fd, 65536)
        if not chunk:
            raise AssertionError(f"output ended before {expected[len(seen):]!r}; "
                                 f"got {seen[-300:]!r}")
        seen += chunk
    if seen != expected:
        raise AssertionError(first_difference(seen, expected))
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


def wait_until_drained(fd, seconds=DEADLINE_SECONDS):
    """Waits until nothing waits to be read in the pipe that `fd` writes
    into, or in the input of the terminal `fd`, read in key-press mode: its
    reader has taken all that was written, in reads that have ended."""
    deadline = time.monotonic() + seconds
    while int.from_bytes(fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"), "little") > 0:
        if time.monotonic() > deadline:
            raise AssertionError(f"the pipe was not read within {seconds}s")
        time.sleep(0.001)
