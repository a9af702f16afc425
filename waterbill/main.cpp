// SPDX-License-Identifier: MIT
// waterbill: asks for an account, a service type and the gallons used, and
// prints one water bill.
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/command_line.hpp"
#include "platform/console.hpp"
#include "platform/pause.hpp"
#include "waterbill/billing.hpp"

namespace {

constexpr std::string_view help =
    "Usage: waterbill [--help | --version]\n"
    "Print one water bill. waterbill asks on standard input for a four-digit\n"
    "account number, a service type (H home, C commercial or I industrial) and\n"
    "the gallons used, again after each unacceptable answer, and prints the bill\n"
    "on standard output. When the input ends before the last answer, it prints\n"
    "no bill and exits with status 1. Where both standard input and output are a\n"
    "terminal, it then waits for a key, so that a window opened just for it stays\n"
    "readable.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "waterbill takes no other arguments.";

}  // namespace

int main(int argc, char* argv[]) {
  platform::attachConsole();
  const std::optional<int> answered = platform::answerCommandLine("waterbill", help, argc, argv);
  // No bill means the input ended first: the run failed, though it ends
  // with the same pause.
  bool billPrinted = false;
  if (!answered) {
    billPrinted = askAndPrintBill();
    platform::closingPause();
  }
  return platform::finishConsole("waterbill",
                                 answered.value_or(billPrinted ? EXIT_SUCCESS : EXIT_FAILURE));
}
