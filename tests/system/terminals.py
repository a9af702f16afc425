# SPDX-License-Identifier: MIT
"""A pseudo-terminal of the test's own, as a person uses one: opening it,
starting a program or a job-control shell on it, typing at it, reading
what it shows, its modes, and the signals that end or stop a program.

A person presses Enter, which sends a carriage return; the terminal turns
it into the line end that the program reads. Everything typed here goes
through typed(), which sends \\r for each \\n, so that no test types what
no keyboard sends.
"""
import fcntl
import os
import re
import resource
import select
import signal
import struct
import subprocess
import tempfile
import termios
import time

from processes import DEADLINE_SECONDS, end, has_ended, read_until, sleeps_in, wait_for

PAUSE_TEXT = b"Press any key to continue"
# The whole of what the pause prints before it waits.
PAUSE_LINE = PAUSE_TEXT + b" . . . "

# How long the terminal must stay quiet before what it shows is taken as
# all there is, and how long a pause must go on waiting before it is taken
# to wait for a key. A pause that took what was typed ahead would end a
# tenth of a second after setting its mode (the wait for the rest of a
# key); none that waits for a key ends within half a second, however slow
# the machine.
QUIET_SECONDS = 0.5

# A pause that loses its terminal ends "within a second"; two more allow for
# a machine busy with other tests.
LOST_TERMINAL_SECONDS = 3.0

# The signals a program can catch whose default action ends it (signal(7)):
# every one but KILL, which cannot be caught, those whose default is to go
# on (CHLD, CONT, URG, WINCH) and those that stop it. The real-time signals
# are among them.
NOT_ENDING = {signal.SIGKILL, signal.SIGSTOP, signal.SIGCHLD, signal.SIGCONT, signal.SIGURG,
              signal.SIGWINCH, signal.SIGTSTP, signal.SIGTTIN, signal.SIGTTOU}
ENDING_SIGNALS = sorted(signal.valid_signals() - NOT_ENDING)
# The signals a program can catch whose default action stops it.
STOPPING_SIGNALS = [signal.SIGTSTP, signal.SIGTTIN, signal.SIGTTOU]


def signal_name(number):
    """SIGTERM, or SIGRTMIN+3 for a real-time signal."""
    if signal.SIGRTMIN < number <= signal.SIGRTMAX:
        return f"SIGRTMIN+{number - signal.SIGRTMIN}"
    return signal.Signals(number).name


def typed(text):
    """The bytes a keyboard sends for `text`: Enter, \\r, for each \\n."""
    return text.replace(b"\n", b"\r")


def type_at(master, text):
    """Types `text` at the terminal whose master side is `master`."""
    os.write(master, typed(text))


def open_terminal(test):
    """A new pseudo-terminal, (master, slave), closed when `test` ends."""
    master, slave = os.openpty()
    test.addCleanup(os.close, master)
    test.addCleanup(os.close, slave)
    return master, slave


def start_on(test, slave, command, prepare=None, stdin=None, stdout=None, controlling=True,
             **options):
    """Starts command as the leader of a session whose terminal is `slave`,
    with its standard input and output there too unless `stdin` or `stdout`
    say otherwise. With `controlling` false, `slave` is not the session's
    controlling terminal: the session has none, as under setsid. Every
    signal is at its default until `prepare`, which runs last before the
    command. Whatever ends `test`, the session ends with it."""
    def take_terminal():
        if controlling:
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        # As a person's terminal starts it, whatever the test's own caller
        # chose (nohup, say): each signal at its default, none blocked.
        for number in (*ENDING_SIGNALS, *STOPPING_SIGNALS):
            signal.signal(number, signal.SIG_DFL)
        signal.pthread_sigmask(signal.SIG_SETMASK, [])
        if prepare:
            prepare()

    process = subprocess.Popen(command, stdin=slave if stdin is None else stdin,
                               stdout=slave if stdout is None else stdout, stderr=slave,
                               start_new_session=True, preexec_fn=take_terminal, **options)
    test.addCleanup(end, process)
    return process


def read_shown(master, seconds=QUIET_SECONDS):
    """What the terminal shows until it has been quiet for `seconds`, for a
    console such as Wine's, which may draw after its program has ended."""
    shown = b""
    while select.select([master], [], [], seconds)[0]:
        try:
            shown += os.read(master, 65536)
        except OSError:  # the program was the terminal's last user
            break
    return shown


# Written at a terminal's slave side after all that programs wrote there,
# it comes out of the master side after it, as nothing a program prints does.
MARK = b"[all shown until here]"


def shown_until_now(master, slave):
    """All the terminal has shown of what has been written to it until now,
    without waiting for a quiet moment: a mark written at the slave side
    comes out after it. Not while Ctrl-S holds the terminal's output."""
    os.write(slave, MARK)
    return read_until(master, MARK).replace(MARK, b"", 1)


def typed_left(master, slave):
    """What is left of the typed input for the next reader of the terminal,
    read as a shell reads a line: Ctrl-D, typed now, hands over an
    unfinished line, and alone reads as nothing, so that this never waits
    for a line end. The terminal must be in its usual, canonical mode."""
    os.write(master, b"\x04")
    if not select.select([slave], [], [], DEADLINE_SECONDS)[0]:
        raise AssertionError("Ctrl-D handed nothing over")
    return os.read(slave, 4096)


def echo_off(slave):
    """Turns the terminal's echo off, so that it shows only what programs
    print."""
    quiet = termios.tcgetattr(slave)
    quiet[3] &= ~termios.ECHO
    termios.tcsetattr(slave, termios.TCSANOW, quiet)


def resize(slave, rows, columns):
    """Gives the terminal a window of `rows` and `columns`, as a terminal
    emulator does when its window is resized: where that changes the size,
    the kernel sends SIGWINCH to the terminal's foreground process group."""
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))


def in_key_press_mode(settings):
    """Whether terminal `settings` (termios.tcgetattr) are the pause's: no
    line editing, no echo."""
    return not settings[3] & (termios.ICANON | termios.ECHO)


def wait_for_key_press_mode(slave, process_ended=lambda: False):
    """Waits until the pause has set the terminal to take one key; fails if
    the program ends first."""
    def key_press_mode_or_ended():
        return in_key_press_mode(termios.tcgetattr(slave)) or process_ended()
    wait_for(key_press_mode_or_ended, "the pause set no key-press mode")
    if process_ended():
        raise AssertionError("the pause did not wait for a key")


def wait_until_held_in_write(pid):
    """Waits until process `pid`'s write to the terminal is held, by Ctrl-S."""
    wait_for(lambda: sleeps_in(pid) == "wait_woken" or has_ended(pid),
             "the program's output was never held")
    if has_ended(pid):
        raise AssertionError("the program ended before its output was held")


def ends_by_itself(process, given=None, terminal=None, seconds=DEADLINE_SECONDS):
    """Waits for the program to end without a key, as it must where nobody
    has been asked for one, and fails the test if it still runs after
    `seconds`, or at once if it sets `terminal`, where given, to take a key;
    `given` is its whole input, where that is a pipe. Returns its exit status
    and, where its output is a pipe, what it printed."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            output, _ = process.communicate(given, timeout=0.01)
            return process.returncode, output
        except subprocess.TimeoutExpired:
            given = None  # it is on its way, and may be given only once
            if terminal is not None and in_key_press_mode(termios.tcgetattr(terminal)):
                raise AssertionError("it set the terminal to take a key") from None
            if time.monotonic() > deadline:
                message = f"still running after {seconds}s: it waits for a key"
                raise AssertionError(message) from None


def read_pid(master):
    """The process id that a job says with `echo pid=$!`, and all shown up to
    it; the shell's echo of the command line, with `pid=$!`, comes first."""
    shown = b""
    while not (said := re.search(rb"pid=(\d+)\r\n", shown)):
        shown += read_until(master, b"\n")
    return int(said.group(1)), shown


class Shell:
    """An interactive dash on a terminal of its own, which a test types
    commands at, as a person would at a job-control shell. dash repairs
    nothing of the terminal's settings, so what a program leaves there
    stays to be seen."""
    PROMPT = b"ready> "

    def __init__(self, test, dash, stdout=None):
        """Starts `dash` with its standard output at the terminal too unless
        `stdout` says otherwise, and waits for its prompt. Core files are
        off, for the signals that would dump one."""
        self.test = test
        self.master, self.slave = open_terminal(test)

        def no_core_files():
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

        environment = {"PATH": os.environ["PATH"], "PS1": self.PROMPT.decode(), "TERM": "dumb"}
        self.process = start_on(test, self.slave, [dash, "-i"], no_core_files, stdout=stdout,
                                env=environment)
        read_until(self.master, self.PROMPT)

    @property
    def pid(self):
        return self.process.pid

    def settings(self):
        return termios.tcgetattr(self.slave)

    def type(self, text):
        """Types `text`, each line end as Enter."""
        type_at(self.master, text)

    def run(self, line):
        """Types the command `line` and Enter; returns all shown up to the
        next prompt."""
        self.type(line.encode() + b"\n")
        return read_until(self.master, self.PROMPT)

    def status(self):
        """The status of the last command, as the shell says it: 128 and the
        number of the signal that ended or stopped it."""
        shown = self.run("echo status $? >&2")
        # The terminal echoes the command first, unless a program has left
        # it without echo.
        return int(re.search(rb"(?:^|\n)status (\d+)", shown).group(1))

    def make_fifo(self, name):
        """A named pipe: the shell waits on it until the test writes a line."""
        directory = tempfile.TemporaryDirectory()
        self.test.addCleanup(directory.cleanup)
        path = os.path.join(directory.name, name)
        os.mkfifo(path)
        return path

    @staticmethod
    def release(fifo):
        """Lets a shell that waits on `fifo` go on."""
        with open(fifo, "w") as writer:
            writer.write("go\n")
