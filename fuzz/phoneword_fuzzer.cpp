// SPDX-License-Identifier: MIT
// Runs the phoneword dialogue on arbitrary bytes as its whole input, arriving
// in each way input can arrive, and holds its output to the reference's.
#include <cstddef>
#include <cstdint>
#include <string>

#include "phoneword/conversion.hpp"
#include "phoneword_reference.hpp"
#include "scripted_console.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string expected = phonewordReference(input);
  for (const Arrival arrival : everyArrival) {
    ScriptedConsole console(input, arrival, {"Enter a word to convert (or # to exit): "});
    convertWords(console);
    // As at exit.
    console.pubsync();
    stopOnFault(console, arrival, console.output() == expected);
  }
  return 0;
}
