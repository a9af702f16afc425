#include "conversion.hpp"

#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>

#include "keypad.hpp"

// The dialogue reads and writes straight through the stream buffers of
// std::cin and std::cout. Stream operations build a sentry and consult the
// locale on every call; with a word list piped through, that bookkeeping,
// repeated for every word and every digit, costs several times the
// conversion itself. The console buffer keeps the error state that the
// streams would otherwise keep.

namespace {

constexpr std::string::size_type telephoneWordLength = 7;

using Traits = std::streambuf::traits_type;

// The whitespace of the classic locale, which `std::cin >> word` skips.
bool isWhitespace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Reads the next whitespace-delimited word into `word`, as `std::cin >> word`
// does: leading whitespace is skipped, and the whitespace after the word
// stays in the input. False when the input ends before a word starts.
bool readWord(std::streambuf& in, std::string& word) {
  Traits::int_type next = in.sgetc();
  while (!Traits::eq_int_type(next, Traits::eof()) && isWhitespace(Traits::to_char_type(next))) {
    next = in.snextc();
  }
  if (Traits::eq_int_type(next, Traits::eof())) return false;
  word.clear();
  do {
    word += Traits::to_char_type(next);
    next = in.snextc();
  } while (!Traits::eq_int_type(next, Traits::eof()) && !isWhitespace(Traits::to_char_type(next)));
  return true;
}

void print(std::streambuf& out, std::string_view text) {
  out.sputn(text.data(), static_cast<std::streamsize>(text.size()));
}

// Prints the digits of an upper-case word, with a hyphen after the third
// when a fourth digit follows, then judges the word's length. The first
// character without a key ends the scan and is reported instead.
void convertWord(std::streambuf& out, const std::string& word) {
  bool invalidFound = false;
  for (std::string::size_type i = 0; i < word.size() && !invalidFound; ++i) {
    const char c = word[i];
    if (isAllowedLetter(c)) {
      // One decimal digit, 2 to 9.
      out.sputc(static_cast<char>('0' + letterToDigit(c)));
      if (i == 2 && i + 1 < word.size() && isAllowedLetter(word[i + 1])) out.sputc('-');
    } else {
      print(out, "\nERROR - ");
      out.sputc(c);
      print(out, " is not allowed\n");
      invalidFound = true;
    }
  }
  out.sputc('\n');
  if (!invalidFound && word.size() < telephoneWordLength) {
    print(out, "ERROR - phone number is too short!\n");
  } else if (!invalidFound && word.size() > telephoneWordLength) {
    print(out, "ERROR - phone number is too long!\n");
  }
}

}  // namespace

void convertWords() {
  std::streambuf& in = *std::cin.rdbuf();
  std::streambuf& out = *std::cout.rdbuf();
  std::string word;
  bool done = false;
  while (!done) {
    print(out, "Enter a word to convert (or # to exit): ");
    if (!readWord(in, word)) {
      // The input ended before "#": close the prompt line and stop as "#" would.
      out.sputc('\n');
      done = true;
    } else if (word == "#") {
      done = true;
    } else {
      word = toUpperCase(std::move(word));
      convertWord(out, word);
    }
  }
}
