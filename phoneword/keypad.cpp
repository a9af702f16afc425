// SPDX-License-Identifier: MIT
#include "phoneword/keypad.hpp"

#include <utility>

// The comparisons below are written without branches (`&` and arithmetic instead
// of `&&` and if-chains): the letters of a word list come in no
// predictable order, and a mispredicted branch per letter would cost more
// than the whole conversion.

// The copy is taken over and raised in place: one pass, no allocation.
std::string toUpperCase(std::string text) {
  std::string result = std::move(text);
  for (char& c : result) {
    const bool lowerCase = (c >= 'a') & (c <= 'z');
    c = static_cast<char>(c - lowerCase * ('a' - 'A'));
  }
  return result;
}

bool isAllowedLetter(char c) { return (c >= 'A') & (c <= 'Z') & (c != 'Q') & (c != 'Z'); }

// Keys 2 to 9 hold three letters each in alphabetical order, except 7,
// which holds four (P Q R S): counting S and the letters after it one place
// back makes every key three letters wide.
int letterToDigit(char c) {
  const bool hasKey = (c >= 'A') & (c <= 'Y');
  const int place = c - 'A' - (c >= 'S');
  return hasKey * (2 + place / 3);
}
