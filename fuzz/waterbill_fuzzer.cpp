// SPDX-License-Identifier: MIT
// Runs the whole waterbill dialogue on arbitrary bytes as its input, arriving
// in each way input can arrive, and holds its output, and whether it printed
// a bill, to the reference's.
#include <cstddef>
#include <cstdint>
#include <string>

#include "scripted_console.hpp"
#include "waterbill/billing.hpp"
#include "waterbill_reference.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const ReferenceRun expected = waterbillReference(input);
  for (const Arrival arrival : everyArrival) {
    ScriptedConsole console(
        input, arrival,
        {"Enter account number: ", "Enter type code(H, C, I): ", "How many gallons were used: "});
    const bool billPrinted = runDialogue(console, askAndPrintBill);
    stopOnFault(console, arrival,
                console.output() == expected.output && billPrinted == expected.billPrinted);
  }
  return 0;
}
