// SPDX-License-Identifier: MIT
// The closing pause on a POSIX terminal.
#include "platform/pause.hpp"

#include <poll.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <iostream>

namespace platform {
namespace {

// The settings to put back, whether the pause has changed them, and the
// action that handles a signal during the wait. A signal handler can reach
// nothing else, hence the file-scope state.
termios savedSettings;
volatile sig_atomic_t keyPressModeSet = 0;
struct sigaction pauseAction;

// The signals whose default action ends the program and that a program can
// catch, besides the real-time ones. KILL cannot be caught, and leaves the
// terminal as it is.
constexpr int endingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS, SIGXFSZ,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
};

// The signals that stop the program and can be caught. STOP cannot, and
// leaves the terminal in the pause's mode until the program is continued.
constexpr int stoppingSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// Calls `visit` with each signal the pause takes over: every one above, and
// the real-time signals, which end the program by default too.
template <typename Visit>
void forEachSignalToTake(Visit visit) {
  for (const int signal : endingSignals) visit(signal);
  for (const int signal : stoppingSignals) visit(signal);
#ifdef SIGRTMIN
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) visit(signal);
#endif
}

// Where a person reads the dialogue: both standard input and standard
// output are a terminal.
bool isPersonAtTerminal() { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }

// Only the job in the foreground may set the terminal. A terminal that is not
// the program's controlling one (under setsid, say) answers ENOTTY: it has a
// foreground job of its own, perhaps the shell, and the program is not it.
bool ownsTerminal() { return tcgetpgrp(STDIN_FILENO) == getpgrp(); }

// Takes the default action of `signal` now: for an ending signal the program
// ends here, by that signal; for a stop this returns once it is continued.
void takeDefaultAction(int signal) {
  struct sigaction defaultAction = {};
  defaultAction.sa_handler = SIG_DFL;
  sigaction(signal, &defaultAction, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigset_t before;
  raise(signal);
  // Held back until here, where it acts.
  sigprocmask(SIG_UNBLOCK, &only, &before);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(signal, &pauseAction, nullptr);
}

// Puts back only what the pause changed. From the foreground, TCSAFLUSH
// also drops what is left of the key. Once the terminal has gone to another
// job, what waits there is that job's and stays; the settings go back from
// the background all the same, since no one else will put them back.
// SIGTTOU, which would stop the program for that, is held back wherever this
// runs (it is one of the taken signals), or ignored by the caller.
void putBackSettings() {
  if (keyPressModeSet != 0) {
    tcsetattr(STDIN_FILENO, ownsTerminal() ? TCSAFLUSH : TCSANOW, &savedSettings);
  }
  keyPressModeSet = 0;
}

extern "C" void putBackAndTakeDefaultAction(int signal) {
  const int savedErrno = errno;
  putBackSettings();
  takeDefaultAction(signal);
  // Continued after a stop: the wait shows its text and sets its mode again
  // (showTextAndWaitForKey).
  errno = savedErrno;
}

// The caller's action for each signal, by its number.
using Actions = std::array<struct sigaction, NSIG>;

// Hands every signal the pause takes over to the handler above, except those
// the caller chose to ignore (nohup): they stay ignored. Returns the signals
// it took, and keeps the caller's actions in `callers`.
sigset_t takeSignals(Actions& callers) {
  sigset_t taken;
  sigemptyset(&taken);
  forEachSignalToTake([&](int signal) {
    struct sigaction& caller = callers[static_cast<std::size_t>(signal)];
    if (sigaction(signal, nullptr, &caller) == 0 && caller.sa_handler != SIG_IGN) {
      sigaddset(&taken, signal);
    }
  });
  pauseAction = {};
  pauseAction.sa_handler = putBackAndTakeDefaultAction;
  pauseAction.sa_mask = taken;
  forEachSignalToTake([&taken](int signal) {
    if (sigismember(&taken, signal) == 1) sigaction(signal, &pauseAction, nullptr);
  });
  return taken;
}

void giveSignalsBack(const sigset_t& taken, const Actions& callers) {
  forEachSignalToTake([&](int signal) {
    if (sigismember(&taken, signal) == 1) {
      sigaction(signal, &callers[static_cast<std::size_t>(signal)], nullptr);
    }
  });
}

// Returns once the program is in the foreground of its terminal: true at
// once where it is. In the background it asks the terminal with a read of
// no bytes, which stops the program by SIGTTIN, as it stops any job that
// reads its terminal from there, until `fg`; the loop then asks again. False
// where the terminal cannot stop it: the read then ends at once, as it does
// for a terminal that is not the program's controlling one, for an orphaned
// process group, which no shell can bring back, for SIGTTIN ignored or
// blocked by the caller, and for a terminal that is gone. Each turn of the
// loop waits stopped, so it never spins.
bool waitForForeground(const sigset_t& callersMask) {
  bool foreground = ownsTerminal();
  bool cannot = false;
  while (!foreground && !cannot) {
    // With the caller's mask: SIGTTIN held back would fail the read, not
    // stop the program.
    sigset_t held;
    sigprocmask(SIG_SETMASK, &callersMask, &held);
    char none = 0;
    const ssize_t asked = read(STDIN_FILENO, &none, 0);
    const int error = errno;
    sigprocmask(SIG_SETMASK, &held, nullptr);
    foreground = ownsTerminal();
    // Interrupted: stopped by the handler and now continued. Any other
    // answer from the background means the terminal will not stop it.
    cannot = !foreground && !(asked < 0 && error == EINTR);
  }
  return foreground;
}

// The text goes out with the signals let through, as the dialogue's did: a
// write held up by Ctrl-S must not hold them up too. The key-press mode is
// not set yet, so a handler has nothing to put back.
void showPauseText(const sigset_t& callersMask, const sigset_t& taken) {
  sigprocmask(SIG_SETMASK, &callersMask, nullptr);
  std::cout << "Press any key to continue . . . ";
  std::cout.flush();
  sigprocmask(SIG_BLOCK, &taken, nullptr);
}

// Raw enough that any key, Ctrl-C, Ctrl-Z and Ctrl-S among them, arrives as
// a byte instead of acting on the program, and nothing is echoed.
termios keyPressSettings(termios settings) {
  settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  return settings;
}

// A key such as an arrow sends several bytes; takes the rest of them, each
// within a tenth of a second of the one before, so that none is left for the
// shell.
void takeRestOfKey() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  char rest[64];
  while (poll(&input, 1, 100) > 0 && read(STDIN_FILENO, rest, sizeof rest) > 0) {
  }
}

// How often the wait makes sure that the terminal is still the program's. A
// shell that takes it back says nothing to the program: when the subshell
// that started it ends, say, and leaves its process group orphaned.
constexpr long ownerCheckNanoseconds = 250'000'000;

enum class WaitEnd { key, signal, terminalLost };

// Waits for one key in pselect(), with the taken signals let through only
// there: a handler can run while the program waits, never between setting
// the key-press mode and waiting. It wakes four times a second to ask who
// owns the terminal, and otherwise only for a key or a signal. Returns what
// ended the wait; a failed read or pselect() ends it as a key does.
WaitEnd waitForKeyPress(const sigset_t& callersMask) {
  for (;;) {
    fd_set input;
    FD_ZERO(&input);
    FD_SET(STDIN_FILENO, &input);
    const timespec turn{0, ownerCheckNanoseconds};
    const int ready = pselect(STDIN_FILENO + 1, &input, nullptr, nullptr, &turn, &callersMask);
    if (ready < 0 && errno == EINTR) return WaitEnd::signal;
    if (ready != 0) {
      char key = 0;
      if (ready > 0 && read(STDIN_FILENO, &key, 1) > 0) takeRestOfKey();
      return WaitEnd::key;
    }
    if (!ownsTerminal()) return WaitEnd::terminalLost;
  }
}

// Shows the text and waits for one key, with the taken signals held back
// but where it waits. A stop puts the settings back
// (putBackAndTakeDefaultAction); once the program is continued, the loop
// waits for the foreground, shows the text again, since the screen now ends
// with the shell's lines, sets the mode again and goes on waiting. Each turn
// of the loop follows a stop, so it never spins. Returns false where no line
// end may follow: nothing was shown, or the terminal has gone to another job.
bool showTextAndWaitForKey(const sigset_t& callersMask, const sigset_t& taken) {
  // Nothing is shown, and nothing is changed, until the terminal is the
  // program's.
  if (!waitForForeground(callersMask) || tcgetattr(STDIN_FILENO, &savedSettings) != 0) {
    return false;
  }
  const termios keyPress = keyPressSettings(savedSettings);
  // The first time, TCSAFLUSH drops whatever was typed ahead, so only a new
  // key counts.
  int when = TCSAFLUSH;
  WaitEnd end = WaitEnd::signal;
  while (end == WaitEnd::signal) {
    showPauseText(callersMask, taken);
    if (!std::cout) break;
    if (!ownsTerminal()) {
      // Stopped while the text went out, and continued in the background,
      // where it must not set the terminal: once in the foreground again,
      // it shows the text again, as after any stop.
      if (!waitForForeground(callersMask)) end = WaitEnd::terminalLost;
    } else if (tcsetattr(STDIN_FILENO, when, &keyPress) != 0) {
      break;
    } else {
      keyPressModeSet = 1;
      when = TCSANOW;
      end = waitForKeyPress(callersMask);
      if (end == WaitEnd::signal && !waitForForeground(callersMask)) end = WaitEnd::terminalLost;
    }
  }
  putBackSettings();
  return end != WaitEnd::terminalLost;
}

}  // namespace

void closingPause() {
  std::cout.flush();
  if (!std::cout || !isPersonAtTerminal()) return;
  Actions callers{};
  const sigset_t taken = takeSignals(callers);
  sigset_t callersMask;
  sigprocmask(SIG_BLOCK, &taken, &callersMask);
  const bool endLine = showTextAndWaitForKey(callersMask, taken);
  giveSignalsBack(taken, callers);
  // A signal that came after the key acts now, on the terminal as it was.
  sigprocmask(SIG_SETMASK, &callersMask, nullptr);
  if (endLine) std::cout << '\n';
}

}  // namespace platform
