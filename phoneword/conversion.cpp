// SPDX-License-Identifier: MIT
#include "phoneword/conversion.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "phoneword/keypad.hpp"

// The dialogue scans the console's own input and output areas, one pass
// over each character: with a word list piped through, a stream call for
// each byte in and each digit out would cost several times the conversion.
//
// A word is whatever runs between whitespace, so input without whitespace is
// one word, however long. It is never held: its digits are written as its
// letters are scanned, and only its length is kept, so memory stays the same
// whatever the input.

using platform::ConsoleBuffer;

namespace {

constexpr std::uint64_t telephoneWordLength = 7;
// The hyphen stands between the digits of the word's third and fourth
// letters.
constexpr std::uint64_t lettersBeforeHyphen = 3;
// Up to this many letters a word is converted a letter at a time; past them,
// a block of blockWidth letters at a time (convertBlocks()).
constexpr std::uint64_t shortWordLength = 16;
constexpr std::size_t blockWidth = sizeof(std::uint64_t);

// The whitespace of the classic locale, which `std::cin >> word` skips.
bool isWhitespace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// What the scan needs to know of each byte, worked out once from the keypad
// routines (keypad.hpp), so that the rules stay written in one place.
struct KeypadBytes {
  // The byte as toUpperCase() raises it.
  std::array<char, 256> upperCase;
  // The digit its upper case dials, as a character from '2' to '9', or 0
  // where that has no key.
  std::array<char, 256> digit;

  char upperCaseOf(char c) const { return upperCase[static_cast<unsigned char>(c)]; }
  char digitOf(char c) const { return digit[static_cast<unsigned char>(c)]; }
};

KeypadBytes tabulateKeypad() {
  KeypadBytes bytes{};
  for (std::size_t code = 0; code < bytes.digit.size(); ++code) {
    const char c = toUpperCase(std::string(1, static_cast<char>(code))).front();
    bytes.upperCase[code] = c;
    bytes.digit[code] = isAllowedLetter(c) ? static_cast<char>('0' + letterToDigit(c)) : '\0';
  }
  return bytes;
}

// Takes the bytes that are whitespace, or that are not, as `whitespace`
// says, from the start of the pending input, reading on as needed. True when
// a byte of the other kind follows, false when the input ends first.
bool takeWhile(ConsoleBuffer& console, bool whitespace) {
  bool otherFound = false;
  bool done = false;
  while (!done) {
    const std::string_view input = console.pendingInput();
    std::size_t count = 0;
    while (count < input.size() && isWhitespace(input[count]) == whitespace) ++count;
    console.takeInput(count);
    otherFound = count < input.size();
    done = otherFound || !console.readMore();
  }
  return otherFound;
}

// Takes the whitespace before the next word, so that the pending input
// starts with it. False when the input ends first.
bool skipToWord(ConsoleBuffer& console) { return takeWhile(console, true); }

// Takes the rest of a word, up to the whitespace or the end after it.
void skipRestOfWord(ConsoleBuffer& console) { takeWhile(console, false); }

// Looks at the word that starts the pending input: true when it is "#"
// alone, which ends the dialogue. To see the byte after a "#" it may read
// on, which writes out what is pending and may wait for input; it takes
// nothing. Also true once a write has failed, which drops the pending input
// and so ends the dialogue too.
bool lookForEndWord(ConsoleBuffer& console) {
  if (console.pendingInput().front() != '#') return false;
  if (console.pendingInput().size() == 1) console.readMore();
  const std::string_view input = console.pendingInput();
  return input.size() <= 1 || isWhitespace(input[1]);
}

// Converts the blocks of blockWidth keyed letters at `text`, of `size`
// bytes, into `digits`, up to the first block that holds a byte without a
// key. Returns how many letters that made; the digits written for the block
// it stopped at are meaningless.
//
// The digits come from the table, the rules as tabulateKeypad() made them.
// A keyed digit, '2' (0x32) to '9' (0x39), has the bit 0x20 set, and the 0
// of a byte without a key has not, so the bit survives the AND of a block's
// digits only where every one has a key: one instruction a byte, where a
// test of each would cost a branch. Not inlined: in the scan of a short word
// the block loop cost some 11 instructions a word (callgrind, 1 000 000
// words), though it never ran.
[[gnu::noinline]] std::size_t convertBlocks(const KeypadBytes& keypad, const char* text,
                                            char* digits, std::size_t size) {
  std::size_t count = 0;
  bool allKeyed = true;
  while (allKeyed && count + blockWidth <= size) {
    char digitBits = '\x20';
    for (std::size_t i = count; i < count + blockWidth; ++i) {
      digits[i] = keypad.digitOf(text[i]);
      digitBits = static_cast<char>(digitBits & digits[i]);
    }
    allKeyed = digitBits != 0;
    if (allKeyed) count += blockWidth;
  }
  return count;
}

// Converts the keyed letters at the start of the pending input into the
// room to write, a digit each, with the hyphen before the word's fourth
// digit, and takes them: until a character without a key, or until either
// area is used up. `length` counts the letters of the word converted before
// them. Returns how many it converted.
std::size_t convertLetters(ConsoleBuffer& console, const KeypadBytes& keypad,
                           std::uint64_t length) {
  // Room first: making it may fail a write, which drops the pending input.
  // While the hyphen is still to come, one byte of it is kept for that.
  const std::size_t hyphenRoom = length <= lettersBeforeHyphen ? 1 : 0;
  const std::span<char> room = console.roomToWrite(1 + hyphenRoom);
  const std::string_view input = console.pendingInput();
  const std::size_t limit = room.empty() ? 0 : std::min(input.size(), room.size() - hyphenRoom);
  std::size_t count = 0;
  std::size_t written = 0;
  // Up to the word's fourth letter, whose digit the hyphen goes before.
  while (count < limit && length + count <= lettersBeforeHyphen &&
         keypad.digitOf(input[count]) != 0) {
    if (length + count == lettersBeforeHyphen) room[written++] = '-';
    room[written++] = keypad.digitOf(input[count]);
    ++count;
  }
  // Each digit after that lands as far past its letter's place as the
  // hyphen has moved it.
  char* const digits = room.data() + (written - count);
  // Nearly every word of a list ends within shortWordLength letters, where
  // a block would mostly be cut short by the word's end.
  while (count < limit && length + count < shortWordLength && keypad.digitOf(input[count]) != 0) {
    digits[count] = keypad.digitOf(input[count]);
    ++count;
  }
  // A long word goes a block at a time: about 5 instructions a letter,
  // against 11 a letter at a time (callgrind, a word of 8 MiB).
  if (length + count >= shortWordLength) {
    count += convertBlocks(keypad, input.data() + count, digits + count, limit - count);
  }
  // The rest, up to the first byte without a key, one at a time.
  while (count < limit && keypad.digitOf(input[count]) != 0) {
    digits[count] = keypad.digitOf(input[count]);
    ++count;
  }
  console.commitOutput(static_cast<std::size_t>(digits + count - room.data()));
  console.takeInput(count);
  return count;
}

// Prints the digits of the word that starts the pending input, with a hyphen
// before the fourth, and takes the word. The first character without a key
// ends the scan and is reported instead, and the rest of the word is taken
// unscanned. Then judges the word's length.
void convertWord(ConsoleBuffer& console, const KeypadBytes& keypad) {
  // The letters converted so far.
  std::uint64_t length = 0;
  bool invalidFound = false;
  bool done = false;
  while (!done) {
    const std::string_view input = console.pendingInput();
    if (input.empty()) {
      // The end of the input ends the word.
      done = !console.readMore();
    } else if (keypad.digitOf(input.front()) == 0) {
      // Whitespace ends the word; any other character without a key is
      // reported.
      if (!isWhitespace(input.front())) {
        const char rejected = keypad.upperCaseOf(input.front());
        console.write("\nERROR - ");
        console.write({&rejected, 1});
        console.write(" is not allowed\n");
        skipRestOfWord(console);
        invalidFound = true;
      }
      done = true;
    } else {
      length += convertLetters(console, keypad, length);
    }
  }
  console.write("\n");
  if (!invalidFound && length < telephoneWordLength) {
    console.write("ERROR - phone number is too short!\n");
  } else if (!invalidFound && length > telephoneWordLength) {
    console.write("ERROR - phone number is too long!\n");
  }
}

}  // namespace

void convertWords(ConsoleBuffer& console) {
  const KeypadBytes keypad = tabulateKeypad();
  bool done = false;
  while (!done) {
    console.write("Enter a word to convert (or # to exit): ");
    if (!skipToWord(console)) {
      // The input ended before "#": close the prompt line and stop as "#" would.
      console.write("\n");
      done = true;
    } else if (lookForEndWord(console)) {
      done = true;
    } else {
      convertWord(console, keypad);
    }
  }
}
