# SPDX-License-Identifier: MIT
"""The closing pause under a job-control shell, an interactive dash on a
pseudo-terminal of the test's own (terminal_test.py): every signal that
ends or stops the program at the pause, fg and bg, a program that reaches
the pause in the background, one that loses its terminal while it waits,
and one that can never have it."""
import os
import signal
import sys

import tools
from dialogues import GALLONS_PROMPT, PHONEWORD_PROMPT
from processes import (child_of, has_ended, is_stopped, read_until, runs_in_the_foreground,
                       wait_for)
from program import ProgramTest, skip_where
from terminals import (ENDING_SIGNALS, LOST_TERMINAL_SECONDS, PAUSE_LINE, PAUSE_TEXT,
                       STOPPING_SIGNALS, Shell, read_pid, shown_until_now, signal_name,
                       wait_for_key_press_mode, wait_until_held_in_write)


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

    def start_shell_at_pause(self):
        """Starts the shell and the program under it, up to its pause
        (start_at_pause()); returns the shell, the terminal's settings
        before the program ran, and the program's process id."""
        shell = self.start_shell()
        before = shell.settings()
        return shell, before, self.start_at_pause(shell)

    def fg_resumes_the_pause(self, shell):
        """Types `fg`: the pause sets its mode again, and must show its text
        again, once, and nothing after it, before it waits for its key."""
        shell.type(b"fg\n")
        wait_for_key_press_mode(shell.slave)
        shown = shown_until_now(shell.master, shell.slave)
        self.assertTrue(shown.endswith(PAUSE_LINE), f"after fg the terminal shows {shown!r}")
        self.assertEqual(shown.count(PAUSE_TEXT), 1, f"after fg the terminal shows {shown!r}")

    def end_by_key(self, shell, before):
        # One key, without Enter and without echo, ends it.
        shell.type(b"@")
        shown = read_until(shell.master, Shell.PROMPT)
        self.assertNotIn(b"@", shown)
        self.assertEqual(shell.settings(), before, "ended")
        self.assertEqual(shell.status(), 0)

    def test_an_ending_signal_puts_the_terminal_back_and_ends_the_program(self):
        # Every signal whose default action ends a program, the real-time
        # ones too, each sent from elsewhere (as HUP from another terminal)
        # to a program at the pause, one after another under one shell. Each
        # must put the terminal back, then end the program by that same
        # signal, which the shell reports as 128 and its number. A row that
        # fails leaves its shell behind, and the next starts another.
        shell = None
        for number in ENDING_SIGNALS:
            with self.subTest(signal=signal_name(number)):
                if shell is None:
                    shell = self.start_shell()
                    before = shell.settings()
                row_shell, shell = shell, None
                program = self.start_at_pause(row_shell)
                os.kill(program, number)
                read_until(row_shell.master, Shell.PROMPT)
                self.assertEqual(row_shell.settings(), before, "the terminal was not put back")
                self.assertEqual(row_shell.status(), 128 + number)
                shell = row_shell

    def test_each_stop_puts_the_terminal_back_and_each_fg_resumes_the_pause(self):
        # Each signal that stops a program, twice over, at the same pause:
        # each stop puts the terminal back and stops the program, which the
        # shell reports as 128 and the signal's number; each fg shows the
        # pause's text again, and nothing after it, sets its mode again and
        # waits on. The second stop must find the pause as the first did. A
        # key then ends it.
        shell = None
        for turn in ("first", "second"):
            for number in STOPPING_SIGNALS:
                with self.subTest(signal=signal_name(number), stop=turn):
                    if shell is None:
                        shell = self.start_shell()
                        before = shell.settings()
                        program = self.start_at_pause(shell)
                    row_shell, shell = shell, None
                    os.kill(program, number)
                    read_until(row_shell.master, Shell.PROMPT)
                    wait_for(lambda: is_stopped(program) or has_ended(program),
                             "the program neither stopped nor ended")
                    self.assertTrue(is_stopped(program), "the program ended")
                    self.assertEqual(row_shell.settings(), before, "the terminal was not put back")
                    self.assertEqual(row_shell.status(), 128 + number)
                    self.fg_resumes_the_pause(row_shell)
                    shell = row_shell
        if shell is not None:
            self.end_by_key(shell, before)

    def test_a_stop_that_cannot_be_caught_leaves_the_pause_waiting(self):
        # STOP leaves the terminal in the pause's mode, without echo, until
        # fg continues the program; the pause then waits on, and its key
        # ends it with the terminal as before.
        shell, before, program = self.start_shell_at_pause()
        os.kill(program, signal.SIGSTOP)
        read_until(shell.master, Shell.PROMPT)
        wait_for(lambda: is_stopped(program), "the program did not stop")
        self.assertEqual(shell.status(), 128 + signal.SIGSTOP)
        # The terminal takes no line now: the shell reads what is typed as
        # it comes, so the key waits until the program has the terminal.
        shell.type(b"fg\n")
        wait_for(lambda: runs_in_the_foreground(program), "fg did not continue it")
        self.end_by_key(shell, before)

    def hold_the_pause_text_shown_again(self):
        """Stops the program at the pause by TSTP and brings it back by fg
        after Ctrl-S typed at the shell, so that the pause's text, shown
        again, is held on its way out; returns once that write is held, with
        the shell, the terminal's settings before and the program's process
        id. The shell's own output (fg says the job) goes elsewhere, so that
        Ctrl-S holds that write alone; the program's goes to the terminal.
        The caller types Ctrl-Q to let it go on."""
        with open(os.devnull, "wb") as nowhere:
            shell = self.start_shell(stdout=nowhere)
        before = shell.settings()
        program = self.start_at_pause(shell, self.command_line() + " >&2")
        os.kill(program, signal.SIGTSTP)
        read_until(shell.master, Shell.PROMPT)
        shell.type(b"\x13fg\n")
        try:
            wait_until_held_in_write(program)
        except BaseException:
            shell.type(b"\x11")
            raise
        return shell, before, program

    def signal_while_held(self, shell, program, number, until, what):
        """Sends signal `number` to the program, whose write is held, and
        waits until `until()` holds, failing with `what`; then lets the
        terminal's output go on (Ctrl-Q) and waits for the shell's prompt."""
        try:
            os.kill(program, number)
            wait_for(until, what)
        finally:
            shell.type(b"\x11")
        read_until(shell.master, Shell.PROMPT)

    def test_a_signal_ends_the_program_while_ctrl_s_holds_the_pause_text_shown_again(self):
        # The pause's text, shown again after fg, is held by Ctrl-S: TERM
        # must end the program all the same.
        shell, before, program = self.hold_the_pause_text_shown_again()
        self.signal_while_held(shell, program, signal.SIGTERM, lambda: has_ended(program),
                               "still running: the signal was held back")
        self.assertEqual(shell.settings(), before)
        self.assertEqual(shell.status(), 128 + signal.SIGTERM)

    def test_a_pause_continued_in_the_background_stays_stopped_until_fg(self):
        shell, before, program = self.start_shell_at_pause()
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

    def test_a_program_that_reaches_the_pause_in_the_background_stops_before_its_text(self):
        # Ctrl-S holds the dialogue's last write, which goes out just before
        # the pause: phoneword's last prompt, after a word on the line with
        # #, and waterbill's bill. TSTP stops the program there, and bg
        # continues it in the background, where that write goes out and the
        # program reaches the pause. The pause must stop it before it prints
        # anything, and leave the terminal alone, until fg. The shell's own
        # output goes elsewhere, so that Ctrl-S cannot hold it.
        typed_first, shown_first, last_line, held = {
            "phoneword": (b"", PHONEWORD_PROMPT, b"painter #\n", b"724-6837\n" + PHONEWORD_PROMPT),
            "waterbill": (b"1234\nh\n", GALLONS_PROMPT, b"1000\n", self.program.dialogue.last),
        }[self.program.name]
        with open(os.devnull, "wb") as nowhere:
            shell = self.start_shell(stdout=nowhere)
        before = shell.settings()
        shell.type(self.command_line().encode() + b" >&2\n")
        program = child_of(shell.pid)
        shell.type(typed_first)
        read_until(shell.master, shown_first)
        shell.type(b"\x13" + last_line)
        try:
            wait_until_held_in_write(program)
            os.kill(program, signal.SIGTSTP)
            wait_for(lambda: is_stopped(program), "TSTP did not stop the program")
        finally:
            shell.type(b"\x11")
        read_until(shell.master, Shell.PROMPT)
        shell.type(b"bg\n")
        # The held write goes out from the background, then the pause stops
        # the program.
        shown = read_until(shell.master, held.replace(b"\n", b"\r\n"))
        wait_for(lambda: is_stopped(program) or has_ended(program), "it neither stopped nor ended")
        self.assertFalse(has_ended(program), "the pause ended in the background, without a key")
        shown += shown_until_now(shell.master, shell.slave)
        self.assertNotIn(PAUSE_TEXT, shown, "the pause printed its text in the background")
        self.assertEqual(shell.settings(), before)
        self.fg_resumes_the_pause(shell)
        self.end_by_key(shell, before)

    def stop_while_the_text_goes_out_and_send_to_the_background(self):
        """Stops the program by TSTP while its pause's text, shown again
        after fg, is held by Ctrl-S (hold_the_pause_text_shown_again()),
        and continues it by bg, in the background, where the text goes out;
        waits until it has stopped again. Returns the shell, the terminal's
        settings before and the program's process id."""
        shell, before, program = self.hold_the_pause_text_shown_again()
        self.signal_while_held(shell, program, signal.SIGTSTP, lambda: is_stopped(program),
                               "TSTP did not stop the program")
        shell.type(b"bg\n")
        shown = read_until(shell.master, PAUSE_LINE)
        # The shell prompts again as the text goes out, before or after it:
        # a prompt left unread would be taken for the one after the next
        # command.
        if Shell.PROMPT not in shown:
            read_until(shell.master, Shell.PROMPT)
        wait_for(lambda: is_stopped(program) or has_ended(program), "it neither stopped nor ended")
        self.assertFalse(has_ended(program), "the pause ended in the background, without a key")
        return shell, before, program

    def test_a_pause_sent_to_the_background_as_its_text_goes_out_leaves_the_terminal_alone(self):
        # In the background the pause must stop again before it sets its
        # mode, and leave the terminal as the shell has it, until fg.
        shell, before, _ = self.stop_while_the_text_goes_out_and_send_to_the_background()
        self.assertEqual(shell.settings(), before, "the pause set its mode from the background")
        shell.type(b"fg\n")
        wait_for_key_press_mode(shell.slave)
        self.end_by_key(shell, before)

    def test_a_pause_sent_to_the_background_as_its_text_goes_out_shows_it_again_after_fg(self):
        shell, before, _ = self.stop_while_the_text_goes_out_and_send_to_the_background()
        self.fg_resumes_the_pause(shell)

    def test_a_pause_whose_terminal_the_shell_takes_back_puts_it_back_and_ends(self):
        # The subshell runs the program in its own process group, the
        # foreground's, and ends while the pause waits: the shell takes the
        # terminal back, and no shell can ever give it to the program again.
        # The program must see that for itself, with nothing typed, put the
        # settings back and end within a second, and print nothing more,
        # not even the line end that follows a key.
        shell = self.start_shell()
        before = shell.settings()
        go = shell.make_fifo("go")
        shell.type(f"( {self.command_line()} </dev/tty & echo pid=$!; read go < {go} )\n"
                   .encode())
        pid, _ = read_pid(shell.master)
        shell.type(self.program.dialogue.answers)
        read_until(shell.master, PAUSE_LINE)
        wait_for_key_press_mode(shell.slave, lambda: has_ended(pid))
        shell.release(go)
        shown = read_until(shell.master, Shell.PROMPT)
        wait_for(lambda: has_ended(pid),
                 f"the program still waits {LOST_TERMINAL_SECONDS}s after it lost its terminal",
                 seconds=LOST_TERMINAL_SECONDS)
        shown += shown_until_now(shell.master, shell.slave)
        self.assertEqual(shell.settings(), before)
        self.assertEqual(shown, Shell.PROMPT, "the program wrote more after it lost its terminal")
        self.assertEqual(shell.status(), 0)

    def test_a_program_that_cannot_have_its_terminal_ends_and_leaves_it_alone(self):
        # Started from a subshell that has gone, the program's process group
        # is orphaned: no shell can ever bring it to the foreground. With
        # SIGTTIN ignored or blocked, the terminal refuses it any read.
        # Either way its reads fail, and the pause must end at once, show
        # nothing, take nothing of what was typed ahead and change no
        # setting. The program starts only once the line is typed, and the
        # shell reads it only once the program has ended.
        block_ttin = ("import os, signal, sys; "
                      "signal.signal(signal.SIGPIPE, signal.SIG_DFL); "
                      "signal.signal(signal.SIGXFSZ, signal.SIG_DFL); "
                      "signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGTTIN]); "
                      "os.execvp(sys.argv[1], sys.argv[1:])")
        jobs = {"orphaned": "( (read go < {start}; exec {program} </dev/tty) & echo pid=$! )",
                "SIGTTIN ignored": "(read go < {start}; trap '' TTIN; exec {program}) & "
                                   "echo pid=$!",
                "SIGTTIN blocked": "(read go < {start}; exec {python} -c '{block_ttin}' {program}) "
                                   "& echo pid=$!"}
        for name, job in jobs.items():
            with self.subTest(job=name):
                shell = self.start_shell()
                before = shell.settings()
                start, done = shell.make_fifo("start"), shell.make_fifo("done")
                job = job.format(start=start, program=self.command_line(), python=sys.executable,
                                 block_ttin=block_ttin)
                shell.type(f'{job}; read go < {done}; read typed; echo "typed=[$typed]"\n'
                           .encode())
                pid, shown = read_pid(shell.master)
                shell.type(b"ahead\n")
                # Orphaned only once the subshell has ended and the shell
                # has taken its terminal back: started before, the program
                # would be in the foreground, and wait for a line.
                wait_for(lambda: os.tcgetpgrp(shell.master) == shell.pid,
                         "the shell did not take its terminal back")
                shell.release(start)
                wait_for(lambda: has_ended(pid), "the program did not end")
                shell.release(done)
                shown += read_until(shell.master, Shell.PROMPT)
                self.assertIn(b"typed=[ahead]", shown, "what was typed ahead was taken")
                self.assertNotIn(PAUSE_TEXT, shown)
                self.assertEqual(shell.settings(), before)
