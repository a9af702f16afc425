// Runs the phoneword dialogue on arbitrary bytes as its whole input.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

#include "conversion.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::stringbuf input(std::string(reinterpret_cast<const char*>(data), size));
  std::stringbuf output;
  std::streambuf* const savedInput = std::cin.rdbuf(&input);
  std::streambuf* const savedOutput = std::cout.rdbuf(&output);

  convertWords();

  std::cin.rdbuf(savedInput);
  std::cout.rdbuf(savedOutput);
  // Whatever the input, the dialogue ends on a prompt, closed by a line end
  // unless the word "#" ended it.
  const std::string printed = output.str();
  const std::string prompt = "Enter a word to convert (or # to exit): ";
  if (!printed.ends_with(prompt) && !printed.ends_with(prompt + "\n")) __builtin_trap();
  return 0;
}
