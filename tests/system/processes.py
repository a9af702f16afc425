# SPDX-License-Identifier: MIT
"""Feeding, reading from, looking into, waiting for and ending the programs
under test: what every test script needs of processes and pipes."""
import fcntl
import os
import select
import signal
import termios
import threading
import time
from typing import NamedTuple

from dialogues import first_difference

# How long a test waits for what it checks before it fails: long enough for
# a sanitized build, or Wine, on a machine busy with other tests. A test
# waits this long only when what it waits for never comes.
DEADLINE_SECONDS = 60.0


def read_until(fd, wanted, seconds=DEADLINE_SECONDS):
    """Reads from fd until `wanted` has arrived; returns all that was read.
    Each chunk is searched only where `wanted` could newly end, so that an
    output of megabytes is read in a single pass."""
    seen = bytearray()
    searched = 0
    deadline = time.monotonic() + seconds
    while seen.find(wanted, searched) < 0:
        searched = max(0, len(seen) - len(wanted) + 1)
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise AssertionError(f"waited {seconds}s for {wanted!r}; got {bytes(seen[-300:])!r}")
        try:
            chunk = os.read(fd, 65536)
        except OSError:  # a terminal whose last user has gone
            chunk = b""
        if not chunk:
            raise AssertionError(f"output ended before {wanted!r}; got {bytes(seen[-300:])!r}")
        seen += chunk
    return bytes(seen)


def read_all(fd, piece=65536, pause=0.0, seconds=DEADLINE_SECONDS, most=None):
    """Reads fd to its end, `piece` bytes at a time with `pause` seconds
    between, and closes it. Returns what it read and the count of reads that
    found something. However slow the writer, it fails only where nothing
    more arrives, nor the end, for `seconds`. Where `most` is given, it stops
    once more than `most` bytes have arrived."""
    chunks = []
    total = 0
    try:
        while True:
            if not select.select([fd], [], [], seconds)[0]:
                raise AssertionError(f"nothing more arrived, nor the end, within {seconds}s; "
                                     f"got {sum(map(len, chunks))} bytes")
            chunk = os.read(fd, piece)
            if not chunk:
                break
            chunks.append(chunk)
            total += len(chunk)
            if most is not None and total > most:
                break
            time.sleep(pause)
    finally:
        os.close(fd)
    return b"".join(chunks), len(chunks)


def read_stream(stream, seconds=DEADLINE_SECONDS):
    """Reads a pipe of a subprocess.Popen, such as its stderr, to its end
    (read_all) and closes it; returns what it read."""
    data, _ = read_all(os.dup(stream.fileno()), seconds=seconds)
    stream.close()
    return data


def read_at_least(fd, count, seconds=DEADLINE_SECONDS):
    """Reads from fd until at least `count` bytes have arrived; returns them
    all. Fails where the output ends first or stops for `seconds`."""
    seen = bytearray()
    while len(seen) < count:
        if not select.select([fd], [], [], seconds)[0]:
            raise AssertionError(f"waited {seconds}s for more than {len(seen)} bytes")
        chunk = os.read(fd, 65536)
        if not chunk:
            raise AssertionError(f"output ended after {len(seen)} bytes, before {count}")
        seen += chunk
    return bytes(seen)


def feed(fd, data, piece=None, pause=0.0):
    """Writes `data` into the pipe `fd` from a thread, `piece` bytes at a
    time with `pause` seconds between, then closes it. Returns the count of
    pieces. A reader that goes away ends the writing early."""
    size = piece or len(data) or 1

    def write():
        try:
            for start in range(0, len(data), size):
                os.write(fd, data[start:start + size])
                time.sleep(pause)
        except BrokenPipeError:
            pass
        finally:
            os.close(fd)
    threading.Thread(target=write, daemon=True).start()
    return -(-len(data) // size)


def wait_for(condition, what, seconds=DEADLINE_SECONDS):
    """Asks `condition` until it holds; fails the test, saying `what` did not
    happen, after `seconds`."""
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"waited {seconds}s: {what}")
        time.sleep(0.01)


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


def wait_for_transfers(process, seconds=DEADLINE_SECONDS):
    """Waits up to `seconds` for `process` to end; returns its Transfers.
    They are read before it is reaped, while /proc still holds them."""
    def ended():
        return os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOWAIT | os.WNOHANG) is not None
    wait_for(ended, f"process {process.pid} did not end", seconds)
    transfers = transfers_of(process.pid)
    process.wait()
    return transfers


def read_exactly(fd, expected, seconds=DEADLINE_SECONDS):
    """Reads from fd until all of `expected` has arrived, and no more. Fails
    as soon as what arrives parts from it, saying where, instead of waiting
    out the deadline for bytes that will never come."""
    seen = bytearray()
    deadline = time.monotonic() + seconds
    while len(seen) < len(expected) and expected.startswith(seen):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise AssertionError(f"waited {seconds}s for {expected[len(seen):]!r}; "
                                 f"got {bytes(seen[-300:])!r}")
        chunk = os.read(fd, 65536)
        if not chunk:
            raise AssertionError(f"output ended before {expected[len(seen):]!r}; "
                                 f"got {bytes(seen[-300:])!r}")
        seen += chunk
    if seen != expected:
        raise AssertionError(first_difference(bytes(seen), expected))
    return bytes(seen)


class Stat(NamedTuple):
    """What /proc/PID/stat says of a process, of what the tests ask: its
    state, its parent, its process group and session, and the process group
    in the foreground of its terminal."""
    state: str
    parent: int
    group: int
    session: int
    foreground: int


def stat_of(pid):
    """The Stat of process `pid`, or None where it has gone."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            # The fields after the command's closing parenthesis.
            fields = stat.read().rsplit(")", 1)[1].split()
    except (OSError, IndexError):
        return None
    return Stat(state=fields[0], parent=int(fields[1]), group=int(fields[2]),
                session=int(fields[3]), foreground=int(fields[5]))


def has_ended(pid):
    """Whether process `pid` has ended: it is gone, or a zombie waiting for
    its parent."""
    stat = stat_of(pid)
    return stat is None or stat.state == "Z"


def is_stopped(pid):
    """Whether process `pid` is stopped, by a signal or by job control."""
    stat = stat_of(pid)
    return stat is not None and stat.state == "T"


def runs_in_the_foreground(pid):
    """Whether process `pid` runs, not stopped, in the foreground process
    group of its terminal."""
    stat = stat_of(pid)
    return stat is not None and stat.state not in "TZ" and stat.group == stat.foreground


def waits_to_be_taken(pid, number):
    """Whether signal `number`, sent to process `pid`, is still pending there
    and not blocked: it is about to act. A signal whose action is to ignore
    it is dropped as it is sent, and is never pending; one that a handler
    takes is pending until the handler runs."""
    with open(f"/proc/{pid}/status") as status:
        masks = dict(line.split(":\t") for line in status.read().splitlines() if ":\t" in line)
    bit = 1 << (number - 1)
    pending = int(masks["SigPnd"], 16) | int(masks["ShdPnd"], 16)
    return bool(pending & bit and not int(masks["SigBlk"], 16) & bit)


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


def child_of(parent):
    """The process id of a child of `parent`, once it has one."""
    children = []

    def has_child():
        children[:] = [pid for pid, stat in every_process() if stat.parent == parent]
        return children
    wait_for(has_child, f"process {parent} started no child")
    return children[0]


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
