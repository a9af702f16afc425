#include "pause.hpp"

#include <cstdlib>
#include <iostream>

#ifndef _WIN32
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <iterator>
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

// The settings to put back if a signal ends the program while it waits.
// A signal handler can reach nothing else, hence the file-scope state.
termios savedSettings;
volatile std::sig_atomic_t settingsSaved = 0;

const int endingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

extern "C" void restoreAndReraise(int signal) {
  if (settingsSaved != 0) tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedSettings);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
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

void waitForKey() {
  termios settings = keyPressSettings(savedSettings);
  // TCSAFLUSH drops whatever was typed ahead, so only a new key counts.
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &settings) != 0) return;
  char key = 0;
  while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  // A key such as an arrow sends several bytes; take the rest of them within
  // a tenth of a second so that none is left for the shell.
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 1;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &settings) != 0) return;
  char rest[64];
  while (read(STDIN_FILENO, rest, sizeof rest) > 0) {
  }
}

}  // namespace

void closingPause() {
  if (isatty(STDIN_FILENO) == 0) return;
  std::cout << "Press any key to continue . . . ";
  std::cout.flush();
  if (!std::cout || tcgetattr(STDIN_FILENO, &savedSettings) != 0) return;

  settingsSaved = 1;
  struct sigaction restore = {};
  restore.sa_handler = restoreAndReraise;
  struct sigaction previous[std::size(endingSignals)];
  for (std::size_t i = 0; i < std::size(endingSignals); ++i) {
    sigaction(endingSignals[i], &restore, &previous[i]);
    // A signal the caller chose to ignore (nohup) stays ignored.
    if (previous[i].sa_handler == SIG_IGN) sigaction(endingSignals[i], &previous[i], nullptr);
  }

  waitForKey();

  tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedSettings);
  for (std::size_t i = 0; i < std::size(endingSignals); ++i) {
    sigaction(endingSignals[i], &previous[i], nullptr);
  }
  settingsSaved = 0;
  std::cout << '\n';
}

#endif

}  // namespace platform
