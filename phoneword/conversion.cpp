// SPDX-License-Identifier: MIT
#include "phoneword/conversion.hpp"

#include <cstdint>
#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>

#include "phoneword/keypad.hpp"

// The dialogue reads and writes straight through the stream buffers of
// std::cin and std::cout. Stream operations build a sentry and consult the
// locale on every call; with a word list piped through, that bookkeeping,
// repeated for every word and every digit, costs several times the
// conversion itself. The console buffer keeps the error state that the
// streams would otherwise keep.
//
// A word is whatever runs between whitespace, so input without whitespace is
// one word, however long. The rules need little of it: its first four
// characters decide the hyphen, "#" alone ends the dialogue, the first
// character without a key ends the scan, and the rest only has to be
// counted. So a word is read and converted a piece at a time, and memory
// stays the same whatever the input.

namespace {

constexpr std::uint64_t telephoneWordLength = 7;

// The longest piece of a word held at once. The first piece of a word holds
// at least its first four characters, which decide the hyphen.
constexpr std::string::size_type wordPieceLength = 4096;
static_assert(wordPieceLength >= 4);

using Traits = std::streambuf::traits_type;

// The whitespace of the classic locale, which `std::cin >> word` skips.
bool isWhitespace(Traits::int_type next) { return next == ' ' || (next >= '\t' && next <= '\r'); }

bool isEnd(Traits::int_type next) { return Traits::eq_int_type(next, Traits::eof()); }

// Skips whitespace, as `std::cin >> word` does before a word. False when the
// input ends before a word starts.
bool skipToWord(std::streambuf& in) {
  Traits::int_type next = in.sgetc();
  while (!isEnd(next) && isWhitespace(next)) next = in.snextc();
  return !isEnd(next);
}

// Reads the next piece of the current word into `word`: up to
// wordPieceLength characters, ending before whitespace or at the end of the
// input, which stay unread. True when the word ended with this piece.
bool readWordPiece(std::streambuf& in, std::string& word) {
  word.clear();
  Traits::int_type next = in.sgetc();
  while (!isEnd(next) && !isWhitespace(next) && word.size() < wordPieceLength) {
    word += Traits::to_char_type(next);
    next = in.snextc();
  }
  return isEnd(next) || isWhitespace(next);
}

void skipRestOfWord(std::streambuf& in) {
  Traits::int_type next = in.sgetc();
  while (!isEnd(next) && !isWhitespace(next)) next = in.snextc();
}

void print(std::streambuf& out, std::string_view text) {
  out.sputn(text.data(), static_cast<std::streamsize>(text.size()));
}

// Prints the digits of a word whose first piece is in `word`, with a hyphen
// after the third when a fourth digit follows, then judges the word's
// length. The first character without a key ends the scan and is reported
// instead. Reads the rest of the word, piece by piece, into `word`.
void convertWord(std::streambuf& in, std::streambuf& out, std::string& word, bool wordEnded) {
  bool invalidFound = false;
  // The characters of the word in the pieces before the one in `word`.
  std::uint64_t scanned = 0;
  bool done = false;
  while (!done) {
    word = toUpperCase(std::move(word));
    for (std::string::size_type i = 0; i < word.size() && !invalidFound; ++i) {
      const char c = word[i];
      if (isAllowedLetter(c)) {
        // One decimal digit, 2 to 9.
        out.sputc(static_cast<char>('0' + letterToDigit(c)));
        // Position 2 is in the first piece, and so is position 3 when the
        // word has one.
        if (scanned + i == 2 && i + 1 < word.size() && isAllowedLetter(word[i + 1])) {
          out.sputc('-');
        }
      } else {
        print(out, "\nERROR - ");
        out.sputc(c);
        print(out, " is not allowed\n");
        invalidFound = true;
      }
    }
    scanned += word.size();
    if (invalidFound && !wordEnded) skipRestOfWord(in);
    if (invalidFound || wordEnded) {
      done = true;
    } else {
      wordEnded = readWordPiece(in, word);
    }
  }
  out.sputc('\n');
  if (!invalidFound && scanned < telephoneWordLength) {
    print(out, "ERROR - phone number is too short!\n");
  } else if (!invalidFound && scanned > telephoneWordLength) {
    print(out, "ERROR - phone number is too long!\n");
  }
}

}  // namespace

void convertWords() {
  std::streambuf& in = *std::cin.rdbuf();
  std::streambuf& out = *std::cout.rdbuf();
  // Holds the word read, or, of a longer word, the piece being converted.
  std::string word;
  word.reserve(wordPieceLength);
  bool done = false;
  while (!done) {
    print(out, "Enter a word to convert (or # to exit): ");
    const bool wordFound = skipToWord(in);
    const bool wordEnded = wordFound && readWordPiece(in, word);
    if (!wordFound) {
      // The input ended before "#": close the prompt line and stop as "#" would.
      out.sputc('\n');
      done = true;
    } else if (wordEnded && word == "#") {
      done = true;
    } else {
      convertWord(in, out, word, wordEnded);
    }
  }
}
