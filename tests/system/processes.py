# SPDX-License-Identifier: MIT
"""Reading from and ending the programs under test."""
import os
import select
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


def end(process):
    """Kills `process` if it still runs, and waits for it."""
    if process.poll() is None:
        process.kill()
        process.wait()
