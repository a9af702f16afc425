# SPDX-License-Identifier: MIT
"""The closing pause under a job-control shell, an interactive dash on a
pseudo-terminal of the test's own (terminal_test.py): signals that end or
stop the program at the pause, fg and bg, a program that loses its
terminal while it waits, and one that can never have it."""
import os
import signal

import tools
from processes import child_of, has_ended, is_stopped, read_until, wait_for
from program import ProgramTest, skip_where
from terminals import (PAUSE_LINE, PAUSE_TEXT, Shell, read_pid, wait_for_key_press_mode,
                       wait_until_held_in_write)


@skip_where(lambda program: program.windows, "job control of POSIX")
class UnderAJobControlShell(ProgramTest):
    """The pause under an interactive dash, a shell that repairs nothing: the
    terminal is as the pause found it whatever ends or stops the program."""

    def setUp(self):
        super().setUp()
        self.dash = tools.need_in_test(self, "dash")

    def start_shell(self, stdout=None):
        return Shell(self, self.dash, stdout)

    def command_line(self):
        return " ".join(self.program.command)

    def start_at_pause(self, shell, command=None):
        """Types the program's command line at `shell`, then the standard
        answers, and waits until the pause waits for its key. Returns the
        program's process id."""
        shell.type((command or self.command_line()).encode() + b"\n")
        program = child_of(shell.pid)
        shell.type(self.program.dialogue.answers)
        read_until(shell.master, PAUSE_LINE)
        wait_for_key_press_mode(shell.slave, lambda: has_ended(program))
        return program

    def fg_resumes_the_pause(self, shell):
        """Types `fg`: the pause shows its text again and waits for a key.
        Returns what the terminal showed."""
        shell.type(b"fg\n")
        shown = read_until(shell.master, PAUSE_LINE)
        wait_for_key_press_mode(shell.slave)
        return shown

    def end_by_key(self, shell, before):
        # One key, without Enter and without echo, ends it.
        shell.type(b"@")
        shown = read_until(shell.master, Shell.PROMPT)
        self.assertNotIn(b"@", shown)
        self.assertEqual(shell.settings(), before, "ended")
        self.assertEqual(shell.status(), 0)

    def test_an_ending_signal_puts_the_terminal_back_and_ends_the_program(self):
        signals = {"TERM": signal.SIGTERM, "HUP, from another terminal": signal.SIGHUP,
                   "USR1": signal.SIGUSR1, "XCPU, which dumps core": signal.SIGXCPU,
                   "the first real-time": signal.SIGRTMIN, "the last real-time": signal.SIGRTMAX}
        for name, number in signals.items():
            with self.subTest(signal=name):
                shell = self.start_shell()
                before = shell.settings()
                program = self.start_at_pause(shell)
                os.kill(program, number)
                read_until(shell.master, Shell.PROMPT)
                self.assertEqual(shell.settings(), before)
                self.assertEqual(shell.status(), 128 + number)

    def test_each_stop_puts_the_terminal_back_and_each_fg_resumes_the_pause(self):
        for name, number in {"TSTP": signal.SIGTSTP, "TTOU": signal.SIGTTOU}.items():
            with self.subTest(signal=name):
                shell = self.start_shell()
                before = shell.settings()
                program = self.start_at_pause(shell)
                # Twice: the second stop must find the pause as the first did.
                for stop in ("first", "second"):
                    os.kill(program, number)
                    read_until(shell.master, Shell.PROMPT)
                    self.assertEqual(shell.settings(), before, f"{stop} stop")
                    self.fg_resumes_the_pause(shell)
                self.end_by_key(shell, before)

    def test_a_signal_ends_the_program_while_ctrl_s_holds_the_pause_text_shown_again(self):
        # Stopped at the pause and brought back by fg, the program shows the
        # pause's text again, after Ctrl-S typed at the shell: that write
        # alone is held, for both programs. TERM must end the program all
        # the same. The shell's own output (fg says the job) goes elsewhere,
        # so that Ctrl-S cannot hold it; the program's goes to the terminal.
        with open(os.devnull, "wb") as nowhere:
            shell = self.start_shell(stdout=nowhere)
        before = shell.settings()
        program = self.start_at_pause(shell, self.command_line() + " >&2")
        os.kill(program, signal.SIGTSTP)
        read_until(shell.master, Shell.PROMPT)
        shell.type(b"\x13fg\n")
        try:
            wait_until_held_in_write(program)
            os.kill(program, signal.SIGTERM)
            wait_for(lambda: has_ended(program), "still running: the signal was held back")
        finally:
            shell.type(b"\x11")
        read_until(shell.master, Shell.PROMPT)
        self.assertEqual(shell.settings(), before)
        self.assertEqual(shell.status(), 128 + signal.SIGTERM)

    def test_a_pause_continued_in_the_background_stays_stopped_until_fg(self):
        shell = self.start_shell()
        before = shell.settings()
        program = self.start_at_pause(shell)
        os.kill(program, signal.SIGTSTP)
        read_until(shell.master, Shell.PROMPT)
        # The shell has continued it once it prompts again; reading its
        # terminal from the background then stops it anew.
        shell.run("bg")
        wait_for(lambda: is_stopped(program) or has_ended(program), "it neither stopped nor ended")
        self.assertFalse(has_ended(program), "the pause ended in the background, without a key")
        self.assertEqual(shell.settings(), before)
        self.fg_resumes_the_pause(shell)
        self.end_by_key(shell, before)

    def test_a_pause_whose_terminal_the_shell_takes_back_puts_it_back_and_ends(self):
        # The subshell runs the program in its own process group, the
        # foreground's, and ends while the pause waits: the shell takes the
        # terminal back, and no shell can ever give it to the program again.
        shell = self.start_shell()
        before = shell.settings()
        go = shell.make_fifo("go")
        shell.type(f"( {self.command_line()} </dev/tty & echo pid=$!; read go < {go} )\n"
                   .encode())
        pid, _ = read_pid(shell.master)
        shell.type(self.program.dialogue.answers)
        read_until(shell.master, PAUSE_TEXT)
        wait_for_key_press_mode(shell.slave, lambda: has_ended(pid))
        shell.release(go)
        read_until(shell.master, Shell.PROMPT)
        # Nothing is typed: the program must see for itself that it has lost
        # its terminal.
        wait_for(lambda: has_ended(pid), "the program still waits")
        self.assertEqual(shell.settings(), before)
        self.assertEqual(shell.status(), 0)

    def test_a_program_that_cannot_have_its_terminal_ends_and_leaves_it_alone(self):
        # Started from a subshell that has gone, the program's process group
        # is orphaned: no shell can ever bring it to the foreground. With
        # SIGTTIN ignored, the terminal refuses it any read. Either way its
        # reads fail, and the pause must end at once, show nothing, take
        # nothing of what was typed ahead and change no setting. The program
        # starts only once the line is typed, and the shell reads it only once
        # the program has ended.
        jobs = {"orphaned": "( (read go < {start}; exec {program} </dev/tty) & echo pid=$! )",
                "SIGTTIN ignored": "(read go < {start}; trap '' TTIN; exec {program}) & "
                                   "echo pid=$!"}
        for name, job in jobs.items():
            with self.subTest(job=name):
                shell = self.start_shell()
                before = shell.settings()
                start, done = shell.make_fifo("start"), shell.make_fifo("done")
                job = job.format(start=start, program=self.command_line())
                shell.type(f'{job}; read go < {done}; read typed; echo "typed=[$typed]"\n'
                           .encode())
                pid, shown = read_pid(shell.master)
                shell.type(b"ahead\n")
                shell.release(start)
                wait_for(lambda: has_ended(pid), "the program did not end")
                shell.release(done)
                shown += read_until(shell.master, Shell.PROMPT)
                self.assertIn(b"typed=[ahead]", shown, "what was typed ahead was taken")
                self.assertNotIn(PAUSE_TEXT, shown)
                self.assertEqual(shell.settings(), before)
