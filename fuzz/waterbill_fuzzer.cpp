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

namespace {

void holdToReference(const std::string& input) {
  const ReferenceRun expected = waterbillReference(input);
  for (const Arrival arrival : everyArrival) {
    ScriptedConsole console(
        input, arrival,
        {"Enter account number: ", "Enter type code(H, C, I): ", "How many gallons were used: "});
    const bool billPrinted = runDialogue(console, askAndPrintBill);
    stopOnFault(console, arrival,
                console.output() == expected.output && billPrinted == expected.billPrinted);
  }
}

}  // namespace

// Before any fuzzing, every byte once as the answer to the type code: one
// byte that the program and the reference judge differently, a byte above
// 127 say, where char is signed on some machines and not on others, is
// seldom met by chance at that place.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  for (int byte = 0; byte < 256; ++byte) {
    holdToReference(std::string("1234\n") + static_cast<char>(byte) + "\n17\n");
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  holdToReference(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
