// SPDX-License-Identifier: MIT
#include "phoneword/keypad.hpp"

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

bool isAllowedLetter(char c) { return c >= 'A' && c <= 'Z' && c != 'Q' && c != 'Z'; }

int letterToDigit(char c) {
  if (c >= 'A' && c <= 'C') return 2;
  if (c >= 'D' && c <= 'F') return 3;
  if (c >= 'G' && c <= 'I') return 4;
  if (c >= 'J' && c <= 'L') return 5;
  if (c >= 'M' && c <= 'O') return 6;
  if (c >= 'P' && c <= 'S') return 7;
  if (c >= 'T' && c <= 'V') return 8;
  if (c >= 'W' && c <= 'Y') return 9;
  return 0;
}
