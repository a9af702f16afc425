// SPDX-License-Identifier: MIT
#include "waterbill/console_input.hpp"

#include <iostream>
#include <limits>

namespace {

// The end of the input, as every question sees it: nothing but whitespace is
// left to read. Takes that whitespace.
bool inputHasEnded() {
  std::cin >> std::ws;
  return std::cin.eof();
}

}  // namespace

std::optional<int> readInt(std::string_view prompt) {
  std::optional<int> value;
  bool done = false;
  while (!done) {
    std::cout << prompt;
    int number = 0;
    if (inputHasEnded()) {
      done = true;
    } else if (std::cin >> number) {
      value = number;
      done = true;
    } else {
      std::cout << "Fatal error: Invalid input." << '\n';
      // Drop the rest of the answer's line: "ten gallons" is one mistake.
      std::cin.clear();
      std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
  }
  return value;
}

bool readTypeCode(char& typeCode) {
  bool answered = false;
  bool done = false;
  while (!done) {
    std::cout << "H - Home, C - Commercial, I - Industrial" << '\n';
    std::cout << "Enter type code(H, C, I): ";
    if (inputHasEnded()) {
      done = true;
    } else {
      // A character is there, so the extraction cannot fail.
      std::cin >> typeCode;
      // Any byte but 'A' to 'Z' loses 32, which raises a lower-case letter;
      // no other byte lands on H, C or I, so those stay unknown codes.
      if (typeCode < 'A' || typeCode > 'Z') typeCode = static_cast<char>(typeCode - ('a' - 'A'));
      if (typeCode == 'H' || typeCode == 'C' || typeCode == 'I') {
        answered = true;
        done = true;
      } else {
        std::cout << "Fatal error: Code unknown." << '\n';
      }
    }
  }
  return answered;
}

bool readGallons(int& gallonsUsed) {
  bool answered = false;
  bool done = false;
  while (!done) {
    const std::optional<int> gallons = readInt("How many gallons were used: ");
    if (!gallons) {
      done = true;
    } else if (*gallons > 0) {
      gallonsUsed = *gallons;
      answered = true;
      done = true;
    } else {
      std::cout << "Fatal error: Gallons should be non-zero and positive." << '\n';
    }
  }
  return answered;
}
