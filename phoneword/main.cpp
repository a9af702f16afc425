// SPDX-License-Identifier: MIT
// phoneword: turns words into seven-digit telephone numbers by the letters
// on a telephone keypad.
#include <cstdlib>

#include "phoneword/conversion.hpp"
#include "platform/console.hpp"
#include "platform/pause.hpp"

int main() {
  platform::ConsoleBuffer& console = platform::attachConsole();
  convertWords(console);
  platform::closingPause();
  return platform::exitStatus("phoneword", EXIT_SUCCESS);
}
