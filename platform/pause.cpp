// SPDX-License-Identifier: MIT
#include "platform/pause.hpp"

#include <cstdlib>
#include <iostream>

#ifndef _WIN32
#include <poll.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

namespace platform {

#ifdef _WIN32

void closingPause() {
  std::cout.flush();
  if (!std::cout) return;
  // The command processor's own pause; its result tells nothing we act on.
  (void)std::system("pause");
}

#else

namespace {

// The settings to put back, and the action that handles a signal during the
// wait. A signal handler can reach nothing else, hence the file-scope state.
termios savedSettings;
struct sigaction pauseAction;

// The signals whose default action ends the program and that a program can
// catch. KILL cannot be caught, and leaves the terminal as it is.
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

bool endsOrStops(int signal) {
  for (const int ending : endingSignals) {
    if (signal == ending) return true;
  }
  for (const int stopping : stoppingSignals) {
    if (signal == stopping) return true;
  }
#ifdef SIGRTMIN
  // Real-time signals end the program by default too.
  if (signal >= SIGRTMIN && signal <= SIGRTMAX) return true;
#endif
  return false;
}

// Only the job in the foreground may set the terminal. A terminal that is not
// the program's controlling one has no foreground job to defer to.
bool ownsTerminal() {
  const pid_t foreground = tcgetpgrp(STDIN_FILENO);
  return foreground == -1 || foreground == getpgrp();
}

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

extern "C" void putBackAndTakeDefaultAction(int signal) {
  const int savedErrno = errno;
  if (ownsTerminal()) tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedSettings);
  takeDefaultAction(signal);
  // Continued after a stop: the wait sets its mode again (waitForKey).
  errno = savedErrno;
}

// Hands every ending and stopping signal to the handler above, except those
// the caller chose to ignore (nohup): they stay ignored. Returns the signals
// it took.
sigset_t takeSignals() {
  sigset_t taken;
  sigemptyset(&taken);
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction current = {};
    if (endsOrStops(signal) && sigaction(signal, nullptr, &current) == 0 &&
        current.sa_handler != SIG_IGN) {
      sigaddset(&taken, signal);
    }
  }
  pauseAction = {};
  pauseAction.sa_handler = putBackAndTakeDefaultAction;
  pauseAction.sa_mask = taken;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&taken, signal) == 1) sigaction(signal, &pauseAction, nullptr);
  }
  return taken;
}

void giveSignalsBack(const sigset_t& taken) {
  struct sigaction defaultAction = {};
  defaultAction.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&taken, signal) == 1) sigaction(signal, &defaultAction, nullptr);
  }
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

// Waits for one key with the taken signals held back, except inside
// pselect(): a handler can run only while the program waits, never between
// setting the key-press mode and waiting. After a stop and `fg` the loop sets
// the mode again and goes on waiting.
void waitForKey(const sigset_t& taken, const sigset_t& waitMask) {
  const termios keyPress = keyPressSettings(savedSettings);
  // The first time, TCSAFLUSH drops whatever was typed ahead, so only a new
  // key counts.
  int when = TCSAFLUSH;
  for (;;) {
    if (!ownsTerminal()) {
      // Continued in the background: stop as a job that reads the terminal
      // does, until it is brought back.
      if (sigismember(&taken, SIGTTIN) != 1) return;
      takeDefaultAction(SIGTTIN);
      continue;
    }
    if (tcsetattr(STDIN_FILENO, when, &keyPress) != 0) return;
    when = TCSANOW;
    fd_set input;
    FD_ZERO(&input);
    FD_SET(STDIN_FILENO, &input);
    const int ready = pselect(STDIN_FILENO + 1, &input, nullptr, nullptr, nullptr, &waitMask);
    if (ready < 0 && errno == EINTR) continue;
    char key = 0;
    if (ready > 0 && read(STDIN_FILENO, &key, 1) > 0) takeRestOfKey();
    return;
  }
}

}  // namespace

void closingPause() {
  if (isatty(STDIN_FILENO) == 0) return;
  std::cout << "Press any key to continue . . . ";
  std::cout.flush();
  if (!std::cout || tcgetattr(STDIN_FILENO, &savedSettings) != 0) return;

  const sigset_t taken = takeSignals();
  sigset_t waitMask;
  sigprocmask(SIG_BLOCK, &taken, &waitMask);
  waitForKey(taken, waitMask);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedSettings);
  giveSignalsBack(taken);
  // A signal that came after the key acts now, on the terminal as it was.
  sigprocmask(SIG_SETMASK, &waitMask, nullptr);
  std::cout << '\n';
}

#endif

}  // namespace platform
