// SPDX-License-Identifier: MIT
// phoneword: turns words into seven-digit telephone numbers by the letters
// on a telephone keypad.
#include <cstdlib>
#include <optional>
#include <string_view>

#include "phoneword/conversion.hpp"
#include "platform/command_line.hpp"
#include "platform/console.hpp"
#include "platform/pause.hpp"

namespace {

// Lets the command line answer first and runs the dialogue and closing pause only when it gives no
// status; both paths end in finishConsole(), which flushes the output and settles the exit status.
constexpr std::string_view help =
    "Usage: phoneword [--help | --version]\n"
    "Turn words into seven-digit telephone numbers by the letters on a telephone\n"
    "keypad. phoneword asks for one word at a time on standard input and prints\n"
    "the number it dials on standard output, until the word # or the end of the\n"
    "input. Where both standard input and output are a terminal, it then waits\n"
    "for a key, so that a window opened just for it stays readable.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "phoneword takes no other arguments.";

}  // namespace

int main(int argc, char* argv[]) {
  // Must come first: --help and --version already print through std::cout.
  platform::ConsoleBuffer& console = platform::attachConsole();
  const std::optional<int> answered = platform::answerCommandLine("phoneword", help, argc, argv);
  // Tests for presence, not value: --help gives 0 and still skips the dialogue.
  if (!answered) {
    convertWords(console);
    platform::closingPause();
  }
  // A usage error's 2 passes through, but a failed write or read makes it 1.
  return platform::finishConsole("phoneword", answered.value_or(EXIT_SUCCESS));
}
