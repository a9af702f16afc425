#include "conversion.hpp"

#include <iostream>
#include <string>

#include "keypad.hpp"

namespace {

constexpr std::string::size_type telephoneWordLength = 7;

// Prints the digits of an upper-case word, with a hyphen after the third
// when a fourth digit follows, then judges the word's length. The first
// character without a key ends the scan and is reported instead.
void convertWord(const std::string& word) {
  bool invalidFound = false;
  for (std::string::size_type i = 0; i < word.size() && !invalidFound; ++i) {
    const char c = word[i];
    if (isAllowedLetter(c)) {
      std::cout << letterToDigit(c);
      if (i == 2 && i + 1 < word.size() && isAllowedLetter(word[i + 1])) std::cout << '-';
    } else {
      std::cout << '\n' << "ERROR - " << c << " is not allowed" << '\n';
      invalidFound = true;
    }
  }
  std::cout << '\n';
  if (!invalidFound && word.size() < telephoneWordLength) {
    std::cout << "ERROR - phone number is too short!" << '\n';
  } else if (!invalidFound && word.size() > telephoneWordLength) {
    std::cout << "ERROR - phone number is too long!" << '\n';
  }
}

}  // namespace

void convertWords() {
  std::string word;
  bool done = false;
  while (!done) {
    std::cout << "Enter a word to convert (or # to exit): ";
    if (!(std::cin >> word)) {
      // The input ended before "#": close the prompt line and stop as "#" would.
      std::cout << '\n';
      done = true;
    } else if (word == "#") {
      done = true;
    } else {
      word = toUpperCase(word);
      convertWord(word);
    }
  }
}
