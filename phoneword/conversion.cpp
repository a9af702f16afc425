// SPDX-License-Identifier: MIT
#include "phoneword/conversion.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "phoneword/keypad.hpp"
#include "phoneword/lanes.hpp"

// A word is whatever runs between whitespace, so input without whitespace is
// one word, however long. It is never held: its digits are written as its
// letters are scanned, and only its length is kept, so memory stays the same
// whatever the input. The dialogue reads and writes the console's own input
// and output areas: a stream call for each byte in and each digit out would
// cost several times the conversion.

using platform::ConsoleBuffer;
using namespace lanes;

namespace {

constexpr std::string_view prompt = "Enter a word to convert (or # to exit): ";
constexpr std::string_view tooShort = "ERROR - phone number is too short!\n";
constexpr std::string_view tooLong = "ERROR - phone number is too long!\n";
constexpr std::string_view rejectedBefore = "ERROR - ";
constexpr std::string_view rejectedAfter = " is not allowed\n";

constexpr std::uint64_t telephoneWordLength = 7;
// The hyphen stands between the digits of the word's third and fourth
// letters.
constexpr std::uint64_t lettersBeforeHyphen = 3;

// What the scan needs to know of each byte, worked out once from the keypad
// routines, so that the rules stay written in one place.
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

// Converts the whole blocks of keyed letters at `text`, of `size` bytes, into
// `digits`, up to the first block that holds a byte without a key. Returns
// how many letters that made.
std::size_t convertBlocks(const char* text, char* digits, std::size_t size) {
  std::size_t count = 0;
  bool allKeyed = true;
  while (allKeyed && count + blockSize <= size) {
    const Bytes block = loadBlock(text + count);
    allKeyed = maskOfMarks(markKeyed(block)) == wholeBlock;
    if (allKeyed) {
      storeBlock(digits + count, dialDigits(block));
      count += blockSize;
    }
  }
  return count;
}

// 64 bytes of input, classified: bit i of a mask says what byte i is.
constexpr std::size_t windowSize = 64;

struct Window {
  const char* start;
  std::uint64_t notKeyed;
  std::uint64_t whitespace;
  // The first bytes of words, but for those already found.
  std::uint64_t wordStarts;
};

// `afterWhitespace`: whether the byte before `start` is whitespace, or the
// start of a turn, so that a word may start at `start`.
Window classifyWindow(const char* start, bool afterWhitespace) {
  std::uint64_t keyed = 0;
  std::uint64_t notWhitespace = 0;
  for (std::size_t block = 0; block < windowSize / blockSize; ++block) {
    const Bytes bytes = loadBlock(start + block * blockSize);
    keyed |= std::uint64_t{maskOfMarks(markKeyed(bytes))} << (block * blockSize);
    notWhitespace |= std::uint64_t{maskOfMarks(markNotWhitespace(bytes))} << (block * blockSize);
  }
  const std::uint64_t whitespace = ~notWhitespace;
  return {start, ~keyed, whitespace, notWhitespace & ((whitespace << 1) | afterWhitespace)};
}

Window nextWindow(const Window& window) {
  return classifyWindow(window.start + windowSize, (window.whitespace >> (windowSize - 1)) != 0);
}

// Whether `marks` marks the byte `at`, which lies in `window`.
bool isMarked(std::uint64_t marks, const Window& window, const char* at) {
  return ((marks >> static_cast<unsigned>(at - window.start)) & 1) != 0;
}

// The first byte from `from` on, which lies in `window`, that the masks at
// `marks` mark, with the window moved on to it; `none` where there is none
// before the window that would start past `lastStart`.
template <std::uint64_t Window::*marks>
const char* findFirst(Window& window, const char* from, const char* lastStart, const char* none) {
  const char* found = none;
  bool done = false;
  while (!done) {
    const std::uint64_t ahead = window.*marks >> static_cast<unsigned>(from - window.start);
    if (ahead != 0) {
      found = from + static_cast<unsigned>(std::countr_zero(ahead));
      done = true;
    } else if (window.start + windowSize > lastStart) {
      done = true;
    } else {
      window = nextWindow(window);
      from = window.start;
    }
  }
  return found;
}

// Takes the next word's first byte from `window`, moved on to it; null
// where there is none before the window that would start past `lastStart`.
const char* takeWordStart(Window& window, const char* lastStart) {
  const char* found = nullptr;
  bool done = false;
  while (!done) {
    if (window.wordStarts != 0) {
      found = window.start + static_cast<unsigned>(std::countr_zero(window.wordStarts));
      window.wordStarts &= window.wordStarts - 1;
      done = true;
    } else if (window.start + windowSize > lastStart) {
      done = true;
    } else {
      window = nextWindow(window);
    }
  }
  return found;
}

// The letters of the word at `word`, which lies in `window`, before its first
// byte without a key, with the window moved on to that byte; blockSize where
// they run past the window that would start past `lastStart`.
std::size_t countLetters(Window& window, const char* word, const char* lastStart) {
  // findFirst() asks the same first; asked here, outside its loop, it costs
  // less for most words, which end in the window they start in.
  const std::uint64_t ahead = window.notKeyed >> static_cast<unsigned>(word - window.start);
  if (ahead != 0) return static_cast<unsigned>(std::countr_zero(ahead));
  const char* const lettersEnd =
      findFirst<&Window::notKeyed>(window, word, lastStart, word + blockSize);
  return static_cast<std::size_t>(lettersEnd - word);
}

char* copyText(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// Writes the digits of the `letters` keyed letters at `word`, fewer than
// blockSize, with the hyphen before the fourth, then a line end. It stores a
// whole block, so up to blockSize + 1 bytes at `out` may change.
char* writeDigits(char* out, const char* word, std::size_t letters) {
  const Bytes digits = dialDigits(loadBlock(word));
  std::size_t hyphens = 0;
  if (letters > lettersBeforeHyphen) {
    storeBlock(out + 1, digits);
    // A fourth byte is copied as well, since that is one move, and replaced.
    std::memcpy(out, &digits, lettersBeforeHyphen + 1);
    out[lettersBeforeHyphen] = '-';
    hyphens = 1;
  } else {
    storeBlock(out, digits);
  }
  out += letters + hyphens;
  *out = '\n';
  return out + 1;
}

// The most a turn of convertShortWords() writes.
constexpr std::size_t turnRoom =
    prompt.size() + blockSize + 2 + std::max(tooShort.size(), tooLong.size());
static_assert(rejectedBefore.size() + 1 + rejectedAfter.size() + 1 <= tooLong.size());

// Runs whole turns of the dialogue, each the prompt and the conversion of the
// next word, straight from the pending input into the output area, for as
// long as a turn lies whole within the pending input, its word does not
// start with '#' and has fewer than blockSize letters before its first byte
// without a key, and the output area has room for it. Leaves the rest, from
// the first turn it does not run, to the dialogue's plain path.
void convertShortWords(ConsoleBuffer& console, const KeypadBytes& keypad) {
  // Room first: making it may fail a write, which drops the pending input.
  const std::span<char> room = console.roomToWrite(turnRoom);
  const std::string_view input = console.pendingInput();
  if (room.size() < turnRoom || input.size() < windowSize + blockSize) return;
  // A window, and the block at a word's first letter, lie within the input.
  const char* const lastStart = input.data() + input.size() - windowSize - blockSize;
  const char* const lastTurn = room.data() + room.size() - turnRoom;
  Window window = classifyWindow(input.data(), true);
  const char* next = input.data();
  char* out = room.data();
  bool done = false;
  while (!done) {
    const char* const word = takeWordStart(window, lastStart);
    done = word == nullptr || out > lastTurn;
    const std::size_t letters = done ? 0 : countLetters(window, word, lastStart);
    const char* const lettersEnd = word + letters;
    done = done || letters >= blockSize;
    const bool rejected = !done && !isMarked(window.whitespace, window, lettersEnd);
    const char* const wordEnd =
        rejected ? findFirst<&Window::whitespace>(window, lettersEnd, lastStart, nullptr)
                 : lettersEnd;
    // "#" may end the dialogue: the plain path looks at the byte after it.
    done = done || wordEnd == nullptr || (rejected && *word == '#');
    if (!done) {
      out = copyText(out, prompt);
      out = writeDigits(out, word, letters);
      if (rejected) {
        out = copyText(out, rejectedBefore);
        *out++ = keypad.upperCaseOf(*lettersEnd);
        out = copyText(out, rejectedAfter);
        *out++ = '\n';
      } else if (letters < telephoneWordLength) {
        out = copyText(out, tooShort);
      } else if (letters > telephoneWordLength) {
        out = copyText(out, tooLong);
      }
      next = wordEnd;
    }
  }
  console.commitOutput(static_cast<std::size_t>(out - room.data()));
  console.takeInput(static_cast<std::size_t>(next - input.data()));
}

// ---------------------------------------------------------------------------
// The plain path, a turn at a time through the console's reads: for input
// that comes in pieces, as at a terminal, for "#", and for long words.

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
// on; it takes nothing. Also true once a write has failed, which drops the
// pending input and so ends the dialogue too.
bool lookForEndWord(ConsoleBuffer& console) {
  if (console.pendingInput().front() != '#') return false;
  if (console.pendingInput().size() == 1) console.readMore();
  const std::string_view input = console.pendingInput();
  return input.size() <= 1 || isWhitespace(input[1]);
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
  count += convertBlocks(input.data() + count, digits + count, limit - count);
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
        console.write("\n");
        console.write(rejectedBefore);
        console.write({&rejected, 1});
        console.write(rejectedAfter);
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
    console.write(tooShort);
  } else if (!invalidFound && length > telephoneWordLength) {
    console.write(tooLong);
  }
}

}  // namespace

void convertWords(ConsoleBuffer& console) {
  const KeypadBytes keypad = tabulateKeypad();
  bool done = false;
  while (!done) {
    convertShortWords(console, keypad);
    console.write(prompt);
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
