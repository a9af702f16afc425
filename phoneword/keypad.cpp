// SPDX-License-Identifier: MIT
#include "phoneword/keypad.hpp"

// Tests the range directly, so no locale matters: 'b' (98) less 32 gives 'B' (66).
std::string toUpperCase(std::string text) {
  std::string result;
  result.reserve(text.size());
  for (const char c : text) {
    if (c >= 'a' && c <= 'z') {
      result += static_cast<char>(c - ('a' - 'A'));
    } else {
      result += c;
    }
  }
  return result;
}
