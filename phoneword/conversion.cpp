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
#include <type_traits>

#include "phoneword/keypad.hpp"
#include "phoneword/lanes.hpp"

// A word is whatever runs between whitespace, so input without whitespace is
// one word, however long. It is never held: its digits are written as its
// letters are scanned, and only its length is kept, so memory stays the same
// whatever the input. The dialogue scans the console's input area and fills
// its output area directly: a stream call for each byte in and each digit
// out would cost several times the conversion. One scanner takes whatever
// input is pending, classified 64 bytes at a time, and its place in the
// dialogue survives each read, so that input in pieces and in bulk go the
// same way.

using platform::ConsoleBuffer;
using namespace lanes;

namespace {

constexpr std::string_view prompt = "Enter a word to convert (or # to exit): ";
constexpr std::string_view tooShort = "ERROR - phone number is too short!\n";
constexpr std::string_view tooLong = "ERROR - phone number is too long!\n";
constexpr std::string_view rejectedBefore = "\nERROR - ";
constexpr std::string_view rejectedAfter = " is not allowed\n";
constexpr char endWord = '#';

constexpr std::uint64_t telephoneWordLength = 7;
// The hyphen stands between the digits of the word's third and fourth
// letters.
constexpr std::uint64_t lettersBeforeHyphen = 3;

// The character a rejection names: each byte as toUpperCase() raises it.
using UpperCase = std::array<char, 256>;

UpperCase tabulateUpperCase() {
  UpperCase upper{};
  for (std::size_t code = 0; code < upper.size(); ++code) {
    upper[code] = toUpperCase(std::string(1, static_cast<char>(code))).front();
  }
  return upper;
}

using Place = Turn::Place;

// The input is classified a window at a time: bit i of a mask says what
// byte i of the window is. The scan takes at most windowStep bytes of a
// window, so that the last bit of a mask, never a byte taken, stops every
// search of it.
constexpr std::size_t windowSize = 64;
constexpr std::size_t windowStep = windowSize - 1;
static_assert(ConsoleBuffer::readAhead >= windowSize);

struct Window {
  std::uint64_t keyed;
  std::uint64_t whitespace;
};

// Classifies the `size` bytes at `bytes`, at most windowStep, of which
// windowSize may be read (the console reads that far ahead); the masks
// leave out the bytes past `size`. Dials them too, into the first
// windowSize bytes of `digits`: most bytes of a window are letters.
Window classifyWindow(const char* bytes, std::size_t size, char* digits) {
  std::uint64_t keyed = 0;
  std::uint64_t whitespace = 0;
  for (std::size_t block = 0; block < windowSize / blockSize; ++block) {
    const Block lanes = loadBlock(bytes + block * blockSize);
    keyed |= std::uint64_t{maskOfKeyed(lanes)} << (block * blockSize);
    whitespace |= std::uint64_t{maskOfWhitespace(lanes)} << (block * blockSize);
    storeBlock(digits + block * blockSize, dialDigits(lanes));
  }
  const std::uint64_t inside = (std::uint64_t{1} << size) - 1;
  return {keyed & inside, whitespace & inside};
}

// The most that closes a turn, a line end, a verdict and a prompt, in whole
// blocks, so that a close is copied by aligned loads from its table.
constexpr std::size_t turnEndRoom =
    (1 + std::max(tooShort.size(), tooLong.size()) + prompt.size() + blockSize - 1) / blockSize *
    blockSize;

// The most the scan writes for one window, or for a block of a long word's
// letters (a step). Each word in a window, and the one that runs into it,
// may write its letters' digits and their hyphen, a rejection, and its
// turn's close; a word starts only after whitespace or at the window's
// first byte; and the last write runs past the text by up to a close's
// copy.
constexpr std::size_t wordsInWindow = (windowStep + 1) / 2 + 1;
constexpr std::size_t stepRoom =
    windowStep +
    wordsInWindow * (1 + rejectedBefore.size() + 1 + rejectedAfter.size() + 1 +
                     std::max(tooShort.size(), tooLong.size()) + prompt.size()) +
    turnEndRoom;

// The first bit of `mask` set at or past bit `from`, where there is one.
std::size_t firstFrom(std::uint64_t mask, std::size_t from) {
  const std::uint64_t left = mask & (~std::uint64_t{0} << from);
  if constexpr (sizeof(std::size_t) >= sizeof left) {
    return static_cast<std::size_t>(__builtin_ctzll(left));
  } else {
    // A half at a time: a 32-bit machine counts 64 bits by a call to the
    // compiler's library, several times the cost.
    const auto low = static_cast<std::uint32_t>(left);
    const auto high = static_cast<std::uint32_t>(left >> 32);
    return low != 0 ? static_cast<std::size_t>(__builtin_ctz(low))
                    : 32 + static_cast<std::size_t>(__builtin_ctz(high));
  }
}

char* copyText(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

char* writePrompt(char* out) { return copyText(out, prompt); }

// How the first four bytes at `out` are built from a block of digits,
// for each count of the word's letters before the block up to
// lettersBeforeHyphen + 1, which stands for any more. While the hyphen is
// still to come, the block is stored one byte on: the digits before the
// hyphen move back, and the hyphen takes the byte they leave. Past it, the
// block stays where it was stored.
struct HyphenMasks {
  // The bytes that keep the block's digits as it lies, those that keep
  // them one byte on, and the hyphen between them.
  std::uint32_t inPlace;
  std::uint32_t movedOn;
  std::uint32_t hyphen;
};

constexpr auto hyphenMasks = [] {
  // The first `count` bytes of a 32-bit word, as it lies in memory.
  constexpr auto bytesBelow = [](std::uint64_t count) {
    const std::uint64_t bits = 8 * count;
    return static_cast<std::uint32_t>(std::endian::native == std::endian::little
                                          ? (std::uint64_t{1} << bits) - 1
                                          : std::uint64_t{0xFFFFFFFF} << (32 - bits));
  };
  std::array<HyphenMasks, lettersBeforeHyphen + 2> masks{};
  for (std::size_t before = 0; before <= lettersBeforeHyphen; ++before) {
    const std::uint32_t kept = bytesBelow(lettersBeforeHyphen - before);
    const std::uint32_t through = bytesBelow(lettersBeforeHyphen - before + 1);
    masks[before] = {kept, ~through, (through & ~kept) & (0x01010101U * '-')};
  }
  masks[lettersBeforeHyphen + 1] = {0xFFFFFFFF, 0, 0};
  return masks;
}();

// Builds the four bytes at `out` from the digits at `digits`, which are
// stored there for a word's letters after its first `before`, as
// hyphenMasks says.
void placeHyphen(char* out, const char* digits, std::uint64_t before) {
  std::uint32_t inPlace;
  std::memcpy(&inPlace, digits, sizeof inPlace);
  const std::uint32_t movedOn =
      std::endian::native == std::endian::little ? inPlace << 8 : inPlace >> 8;
  const HyphenMasks& masks =
      hyphenMasks[static_cast<std::size_t>(std::min(before, lettersBeforeHyphen + 1))];
  const std::uint32_t head = (inPlace & masks.inPlace) | (movedOn & masks.movedOn) | masks.hyphen;
  std::memcpy(out, &head, sizeof head);
}

// Writes `count` digits, if any, from `digits`, of letters that follow
// `before` letters of their word, with the hyphen before the word's fourth
// digit. Whole blocks are copied, so `digits` must be readable, and up to
// blockSize + 1 bytes past the digits written change. Where the hyphen goes
// takes no branch: the lengths in a list of words follow no pattern a
// branch could learn. Inlined where it is called, where the keypad's
// constants stay in registers.
[[gnu::always_inline]] inline char* writeDigits(char* out, std::size_t count, std::uint64_t before,
                                                const char* digits) {
  const bool hyphenToCome = before <= lettersBeforeHyphen;
  char* const to = out + std::size_t{hyphenToCome};
  std::memcpy(to, digits, blockSize);
  // Most words fit in one block: the mark lays that case out without a
  // jump.
  if (count > blockSize) [[unlikely]] {
    for (std::size_t i = blockSize; i < count; i += blockSize) {
      std::memcpy(to + i, digits + i, blockSize);
    }
  }
  placeHyphen(out, digits, before);
  // A hyphen placed before the last of these digits is written; one
  // placed past them is written over by what follows.
  return out + count +
         (std::size_t{hyphenToCome} & std::size_t{before + count > lettersBeforeHyphen});
}

// Whether a word's byte `byte`, after `letters` letters of it, starts the
// end word: the two are tested at once, so that a rejected word takes one
// branch, not two, whose outcomes a list of words gives no pattern to.
bool startsEndWord(std::uint64_t letters, char byte) {
  return (letters | static_cast<unsigned char>(byte ^ endWord)) == 0;
}

// The character `rejected`, reported.
char* writeRejection(char* out, char rejected) {
  out = copyText(out, rejectedBefore);
  *out++ = rejected;
  return copyText(out, rejectedAfter);
}

// What closes a turn after its word: the line end, the verdict on the
// word's length, and the next turn's prompt, for each length below
// judgedLengths, the last of which stands for any longer word. Each is
// copied turnEndRoom bytes long, whatever its size, so that choosing one
// takes no branch: the lengths in a list of words follow no pattern a branch
// could learn. There is one for each length a word that starts in a window
// can have there, so that its close is found by its letters alone.
constexpr std::uint64_t judgedLengths = windowSize;
static_assert(judgedLengths > windowStep && judgedLengths > telephoneWordLength + 1);

// One close, a power of two bytes from the next, so that an index finds it
// by a shift.
struct alignas(std::bit_ceil(turnEndRoom + 1)) TurnEnd {
  std::array<char, turnEndRoom> text;
  unsigned char size;
};

constexpr auto turnEnds = [] {
  std::array<TurnEnd, judgedLengths> ends{};
  for (std::size_t letters = 0; letters < judgedLengths; ++letters) {
    const std::string_view verdict = letters < telephoneWordLength   ? tooShort
                                     : letters > telephoneWordLength ? tooLong
                                                                     : std::string_view{};
    TurnEnd& end = ends[letters];
    char* const text = end.text.data();
    text[0] = '\n';
    std::copy(verdict.begin(), verdict.end(), text + 1);
    std::copy(prompt.begin(), prompt.end(), text + 1 + verdict.size());
    end.size = static_cast<unsigned char>(1 + verdict.size() + prompt.size());
  }
  return ends;
}();

// The close of the turn whose word `turn` has just ended, in turnEndRoom
// bytes at `out`; `startedInWindow` where the word is known to have started
// in the window, and so to have fewer letters than judgedLengths.
template <typename StartedInWindow = std::false_type>
char* writeTurnEnd(char* out, const Turn& turn, StartedInWindow startedInWindow = {}) {
  const std::uint64_t letters =
      startedInWindow ? turn.letters : std::min(turn.letters, judgedLengths - 1);
  // A rejected word has no verdict, as one of telephoneWordLength letters.
  const TurnEnd& end =
      turnEnds[static_cast<std::size_t>(turn.invalidFound ? telephoneWordLength : letters)];
  const std::size_t size = end.size;
  std::memcpy(out, end.text.data(), turnEndRoom);
  return out + size;
}

// What the input's end leaves to write, in `turn`: the last word's verdict
// and the prompt after it, then the line end that closes that prompt's line;
// nothing after '#', which ends the dialogue as the input does.
char* writeInputEnd(char* out, const Turn& turn) {
  if (turn.place == Place::afterEndWord) return out;
  if (turn.place == Place::inWord) out = writeTurnEnd(out, turn);
  *out++ = '\n';
  return out;
}

// The output area's free part that the scan writes into, as the console last
// gave it.
struct Room {
  char* start;
  char* end;
  // Where a step would start that may not fit: `start` when none fits.
  char* stepsEnd;
};

// Takes the output area's free part, without writing out what is pending.
Room takeRoom(ConsoleBuffer& console) {
  const std::span<char> free = console.roomToWrite(0);
  char* const end = free.data() + free.size();
  return {free.data(), end, free.size() >= stepRoom ? end - stepRoom + 1 : free.data()};
}

bool hasRoomForStep(const Room& room, const char* out) { return out < room.stepsEnd; }

// Where the scan writes next, after a step put in by putStep().
struct Put {
  Room room;
  char* out;
  bool writeFailed;
};

// Puts `text`, a step written apart for want of room, into `room` from
// `out` on, as a write into the console would: the area is filled, written
// out, and the rest goes into it anew.
Put putStep(ConsoleBuffer& console, Room room, char* out, std::string_view text) {
  const auto fits = std::min(text.size(), static_cast<std::size_t>(room.end - out));
  std::memcpy(out, text.data(), fits);
  out += fits;
  if (fits == text.size()) return {room, out, false};
  console.commitOutput(static_cast<std::size_t>(out - room.start));
  console.write(text.substr(fits));
  room = takeRoom(console);
  return {room, room.start, console.writeError() != 0};
}

// Where the scan stands in a long word's letters.
struct LongRun {
  const char* next;
  char* out;
  Room room;
  std::uint64_t letters;
  bool writeFailed;
};

// Converts the letters at `run.next`, up to `end`, of a word that has run
// past a whole window, a block at a time, tested and dialed at once, until
// the first block that holds a byte without a key: there they cost less
// than a window's classification. As many go straight into the output area
// as it has room for; a block it has no room for is put in by putStep().
// Kept out of line, apart from the scan of the windows.
[[gnu::noinline]] LongRun convertLongRun(ConsoleBuffer& console, const LongRun& from,
                                         const char* end) {
  // Locals, where no digit written could alias them.
  const char* next = from.next;
  char* out = from.out;
  Room room = from.room;
  bool writeFailed = false;
  // The letters before a block are a window at least, all the hyphen's
  // rule needs to know: it lies a window back.
  const auto writeBlock = [](char* to, const Block& letters) {
    char digits[blockSize];
    storeBlock(digits, dialDigits(letters));
    return writeDigits(to, blockSize, windowSize, digits);
  };
  bool allKeyed = true;
  while (allKeyed && !writeFailed && static_cast<std::size_t>(end - next) >= blockSize) {
    const std::size_t inputBlocks = static_cast<std::size_t>(end - next) / blockSize;
    // The letters taken, and those that go straight into the output area.
    std::size_t taken = 0;
    const std::size_t straight =
        std::min(inputBlocks, static_cast<std::size_t>(room.end - out) / blockSize) * blockSize;
    while (allKeyed && taken < straight) {
      const Block letters = loadBlock(next + taken);
      allKeyed = isAllKeyed(letters);
      if (allKeyed) {
        writeBlock(out + taken, letters);
        taken += blockSize;
      }
    }
    out += taken;
    if (allKeyed && taken < inputBlocks * blockSize) {
      const Block letters = loadBlock(next + taken);
      allKeyed = isAllKeyed(letters);
      if (allKeyed) {
        char apart[blockSize];
        const Put put =
            putStep(console, room, out,
                    {apart, static_cast<std::size_t>(writeBlock(apart, letters) - apart)});
        room = put.room;
        out = put.out;
        writeFailed = put.writeFailed;
        taken += blockSize;
      }
    }
    next += taken;
  }
  return {next, out, room, from.letters + static_cast<std::uint64_t>(next - from.next),
          writeFailed};
}

// Writes one piece of text through `write(out)`, outside the scan.
template <typename Write>
void writePiece(ConsoleBuffer& console, Write write) {
  char piece[stepRoom];
  console.write({piece, static_cast<std::size_t>(write(piece) - piece)});
}

}  // namespace

bool convertPending(ConsoleBuffer& console, Turn& place) {
  static const UpperCase upper = tabulateUpperCase();
  // Kept apart from `place`, which the digits written could alias.
  Turn turn = place;
  Room room = takeRoom(console);
  char* out = room.start;
  // Where a step goes that the output area has no room for.
  char apart[stepRoom];
  const std::string_view input = console.pendingInput();
  const char* next = input.data();
  const char* const end = input.data() + input.size();
  // The digits of a window's bytes; the block past them is read, not used.
  alignas(blockSize) char digits[windowSize + blockSize];
  std::memset(digits + windowSize, 0, blockSize);
  bool endWordFound = false;
  bool writeFailed = false;
  bool done = next == end;
  // Runs `write`, a step of the scan, into the output area where it has
  // room for any step, else apart, whence putStep() moves it in. `write`
  // runs in one place, so that it is inlined once.
  const auto writeStep = [&](auto write) {
    char* const areaOut = out;
    const bool isApart = !hasRoomForStep(room, out);
    if (isApart) [[unlikely]]
      out = apart;
    write();
    if (isApart) [[unlikely]] {
      const Put put =
          putStep(console, room, areaOut, {apart, static_cast<std::size_t>(out - apart)});
      room = put.room;
      out = put.out;
      writeFailed = put.writeFailed;
    }
  };
  while (!done) {
    if (turn.letters >= windowSize && turn.place == Place::inWord && !turn.invalidFound) {
      const LongRun run = convertLongRun(console, {next, out, room, turn.letters, false}, end);
      next = run.next;
      out = run.out;
      room = run.room;
      turn.letters = run.letters;
      writeFailed = run.writeFailed;
    }
    const std::size_t size = std::min(static_cast<std::size_t>(end - next), windowStep);
    const Window window = classifyWindow(next, size, digits);
    const std::uint64_t inside = (std::uint64_t{1} << size) - 1;
    // Where a word may start at the window's first byte: the scan is
    // between words there.
    const bool betweenWordsFirst = turn.place == Place::betweenWords;
    // A byte past the window's letters, or past its words, stops the
    // searches for either.
    const std::uint64_t notKeyed = ~window.keyed;
    const std::uint64_t wordEnds = window.whitespace | ~inside;
    // The end word's first byte, where it lies in the window.
    std::size_t endWordAt = 0;
    // The rest of the word that the scan is in at `from`: the digits of its
    // letters, then the rejection of the byte after them, or the word's
    // end, where either lies in the window; `startedHere` where the word
    // started in the window.
    const auto scanWord = [&](std::size_t from, auto startedHere) {
      // Past the letters, then past the word; `size` where it runs on.
      std::size_t stop = from;
      if (!turn.invalidFound) {
        const std::size_t count = firstFrom(notKeyed >> from, 0);
        out = writeDigits(out, count, turn.letters, digits + from);
        turn.letters += count;
        stop = from + count;
      }
      // Whitespace lies only in the window, so that one test finds the
      // word's end in it where no byte is rejected.
      bool ends = ((window.whitespace >> stop) & 1) != 0;
      if (!ends && stop < size) {
        if (!turn.invalidFound) {
          const char first = next[stop];
          if (startedHere && startsEndWord(turn.letters, first)) [[unlikely]] {
            // The end word, where '#' is all of the word, or may be at the
            // window's end; else '#' is rejected as any other byte.
            if (((window.whitespace >> stop) & 2) != 0) {
              endWordFound = true;
              endWordAt = stop;
              return;
            }
            if (stop + 1 == size) {
              turn.place = Place::afterEndWord;
              return;
            }
          }
          out = writeRejection(out, upper[static_cast<unsigned char>(first)]);
          turn.invalidFound = true;
        }
        stop = firstFrom(wordEnds, stop);
        ends = stop < size;
      }
      if (ends) {
        out = writeTurnEnd(out, turn, startedHere);
        turn.place = Place::betweenWords;
      }
    };
    if (!writeFailed) {
      writeStep([&] {
        if (turn.place == Place::afterEndWord) {
          endWordFound = (window.whitespace & 1) != 0;
          if (!endWordFound) {
            out = writeRejection(out, upper[static_cast<unsigned char>(endWord)]);
            turn = {Place::inWord, true, 0};
          }
        }
        if (turn.place == Place::inWord) scanWord(0, std::false_type{});
        std::uint64_t wordStarts =
            ~window.whitespace & inside & ((window.whitespace << 1) | (betweenWordsFirst ? 1 : 0));
        // Where the scan stops in the window, no word start is left to take.
        if (endWordFound) wordStarts = 0;
        while (wordStarts != 0) {
          const std::size_t start = firstFrom(wordStarts, 0);
          wordStarts &= wordStarts - 1;
          turn = {Place::inWord, false, 0};
          scanWord(start, std::true_type{});
          if (endWordFound) wordStarts = 0;
        }
      });
    }
    next += endWordFound ? endWordAt : size;
    done = writeFailed || endWordFound || next == end;
  }
  if (!writeFailed) {
    console.commitOutput(static_cast<std::size_t>(out - room.start));
    console.takeInput(static_cast<std::size_t>(next - input.data()));
  }
  place = turn;
  return endWordFound;
}

void convertWords(ConsoleBuffer& console) {
  Turn turn;
  writePiece(console, writePrompt);
  bool done = false;
  while (!done) {
    done = convertPending(console, turn);
    if (!done && !console.readMore()) {
      writePiece(console, [&turn](char* out) { return writeInputEnd(out, turn); });
      done = true;
    }
  }
}
