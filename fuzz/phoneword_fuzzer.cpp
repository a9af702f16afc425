// SPDX-License-Identifier: MIT
// Runs the phoneword dialogue on arbitrary bytes as its whole input, arriving
// in the ways input can arrive, and holds its output to the reference's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_target.hpp"
#include "phoneword/conversion.hpp"
#include "phoneword_reference.hpp"
#include "scripted_console.hpp"

void checkDialogue(std::string_view input, std::span<const Arrival> arrivals) {
  const std::string expected = phonewordReference(std::string(input));
  for (const Arrival arrival : arrivals) {
    ScriptedConsole console(input, arrival, {"Enter a word to convert (or # to exit): "},
                            expected.size());
    convertWords(console);
    // As at exit.
    console.pubsync();
    stopOnFault(console, expected);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkDialogue(input, arrivalsFor(input));
  return 0;
}
