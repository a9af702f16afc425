// SPDX-License-Identifier: MIT
#include "waterbill/console_input.hpp"

#include <iostream>
#include <limits>

namespace {

// Skips whitespace and tells whether nothing else is left. At the end the
// stream is left failed, as a read that found nothing would leave it.
bool inputHasEnded() {
  std::cin >> std::ws;
  if (!std::cin.eof()) return false;
  std::cin.setstate(std::ios::failbit);
  return true;
}

}  // namespace

int readInt(std::string prompt) {
  int value = 0;
  bool done = false;
  while (!done) {
    std::cout << prompt;
    if (inputHasEnded() || std::cin >> value) {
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

void readTypeCode(char& typeCode) {
  bool done = false;
  while (!done) {
    std::cout << 'H' << " - Home, " << 'C' << " - Commercial, " << 'I' << " - Industrial" << '\n';
    std::cout << "Enter type code(" << 'H' << ", " << 'C' << ", " << 'I' << "): ";
    // Character extraction skips whitespace and fails only where nothing
    // else is left, which is the end of the input.
    if (!(std::cin >> typeCode)) {
      done = true;
    } else {
      if (typeCode < 'A' || typeCode > 'Z') typeCode = static_cast<char>(typeCode - ('a' - 'A'));
      if (typeCode == 'H' || typeCode == 'C' || typeCode == 'I') {
        done = true;
      } else {
        std::cout << "Fatal error: Code unknown." << '\n';
      }
    }
  }
}

void readGallons(int& gallonsUsed) {
  bool done = false;
  while (!done) {
    gallonsUsed = readInt("How many gallons were used: ");
    if (!std::cin || gallonsUsed > 0) {
      done = true;
    } else {
      std::cout << "Fatal error: Gallons should be non-zero and positive." << '\n';
    }
  }
}
