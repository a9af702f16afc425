// SPDX-License-Identifier: MIT
#include "phoneword_reference.hpp"

#include <sstream>
#include <string_view>

namespace {

// The keys as the keypad shows them: the digit, then its letters.
constexpr std::string_view keys[] = {"2ABC", "3DEF", "4GHI", "5JKL",
                                     "6MNO", "7PRS", "8TUV", "9WXY"};

// The digit whose key shows `c`, or 0 where no key does.
char digitOf(char c) {
  for (const std::string_view key : keys) {
    if (key.find(c, 1) != std::string_view::npos) return key.front();
  }
  return 0;
}

}  // namespace

std::string phonewordReference(const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out;
  std::string word;
  bool done = false;
  while (!done) {
    out << "Enter a word to convert (or # to exit): ";
    if (!(in >> word)) {
      // The end of the input ends the dialogue as "#" does, after a line end.
      out << '\n';
      done = true;
    } else if (word == "#") {
      done = true;
    } else {
      for (char& c : word) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      }
      bool invalidFound = false;
      for (std::string::size_type i = 0; i < word.size() && !invalidFound; ++i) {
        if (digitOf(word[i]) != 0) {
          out << digitOf(word[i]);
          if (i == 2 && i + 1 < word.size() && digitOf(word[i + 1]) != 0) out << '-';
        } else {
          out << '\n' << "ERROR - " << word[i] << " is not allowed" << '\n';
          invalidFound = true;
        }
      }
      out << '\n';
      if (!invalidFound && word.size() < 7) {
        out << "ERROR - phone number is too short!" << '\n';
      } else if (!invalidFound && word.size() > 7) {
        out << "ERROR - phone number is too long!" << '\n';
      }
    }
  }
  return out.str();
}
