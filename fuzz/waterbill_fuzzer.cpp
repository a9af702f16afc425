// Runs the whole waterbill dialogue on arbitrary bytes as its input.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

#include "billing.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::stringbuf input(std::string(reinterpret_cast<const char*>(data), size));
  std::stringbuf output;
  std::streambuf* const savedInput = std::cin.rdbuf(&input);
  std::streambuf* const savedOutput = std::cout.rdbuf(&output);
  // A bill leaves fixed notation set; each run starts as a new program would.
  std::cout.copyfmt(std::ios(nullptr));

  const bool billPrinted = prepareBill();

  std::cin.rdbuf(savedInput);
  std::cout.rdbuf(savedOutput);
  // A bill is printed exactly when the dialogue says it was, and a run
  // without one ends on the message that says why.
  const std::string printed = output.str();
  const bool showsBill = printed.find("BILL INFORMATION") != std::string::npos;
  const bool showsEnd =
      printed.ends_with("Fatal error: Input ended before the bill was complete.\n");
  if (billPrinted != showsBill || billPrinted == showsEnd) __builtin_trap();
  return 0;
}
