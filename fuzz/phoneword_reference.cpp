// SPDX-License-Identifier: MIT
#include "phoneword_reference.hpp"

#include <sstream>

namespace {

bool hasKey(char c) { return c >= 'A' && c <= 'Z' && c != 'Q' && c != 'Z'; }

int digitOf(char c) {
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
        if (hasKey(word[i])) {
          out << digitOf(word[i]);
          if (i == 2 && i + 1 < word.size() && hasKey(word[i + 1])) out << '-';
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
