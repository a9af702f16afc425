// SPDX-License-Identifier: MIT
// waterbill: asks for an account, a service type and the gallons used, and
// prints one water bill.
#include <cstdlib>

#include "platform/console.hpp"
#include "platform/pause.hpp"
#include "waterbill/billing.hpp"

int main() {
  platform::attachConsole();
  // No bill means the input ended first: the run failed, though it ends
  // with the same pause.
  const bool billPrinted = prepareBill();
  platform::closingPause();
  return platform::exitStatus("waterbill", billPrinted ? EXIT_SUCCESS : EXIT_FAILURE);
}
