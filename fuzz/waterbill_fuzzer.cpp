// SPDX-License-Identifier: MIT
// Runs the whole waterbill dialogue on arbitrary bytes as its input, arriving
// in the ways input can arrive, and holds its output, and whether it printed
// a bill, to the reference's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_target.hpp"
#include "scripted_console.hpp"
#include "waterbill/billing.hpp"
#include "waterbill_reference.hpp"

void checkDialogue(std::string_view input, std::span<const Arrival> arrivals) {
  const ReferenceRun expected = waterbillReference(std::string(input));
  for (const Arrival arrival : arrivals) {
    ScriptedConsole console(
        input, arrival,
        {"Enter account number: ", "Enter type code(H, C, I): ", "How many gallons were used: "},
        expected.output.size());
    const bool billPrinted = runDialogue(console, askAndPrintBill);
    stopOnFault(console, expected.output, billPrinted == expected.billPrinted);
  }
}

// Before anything else, every byte once as the answer to the type code: one
// byte that the program and the reference judge differently, a byte above
// 127 say, where char is signed on some machines and not on others, is
// seldom met by chance at that place. libFuzzer calls this before it fuzzes,
// and the replay before its inputs, so every build holds every byte to the
// reference, on every architecture.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  for (int byte = 0; byte < 256; ++byte) {
    checkDialogue(std::string("1234\n") + static_cast<char>(byte) + "\n17\n", everyArrival);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkDialogue(input, arrivalsFor(input));
  return 0;
}
