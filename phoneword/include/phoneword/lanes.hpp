// SPDX-License-Identifier: MIT
// What a byte is to the phoneword dialogue, sixteen bytes (a block) at a
// time: whether it is whitespace, whether it is a letter with a key, and the
// digit of that key. Each byte is a lane of 8 bits, and a block is held in
// `Lanes`: a vector of GCC's and Clang's vector extensions on a machine with
// a vector unit (amd64's SSE2, arm64's NEON), and plain machine words where
// there is none (i386, s390x), since GCC's lowering of a vector there masks
// the carries of every addition.
//
// Every rule is written once, as a template over `Lanes`, from two tests
// of a lane's byte, whether it lies in a range and whether it equals a
// value, and +, -, &, |, ^, ~ and shifts, so that it holds in vectors and in
// plain words alike. A test marks a lane by setting its bit 7 (a "mark"). A
// vector makes each test with one comparison, which sets all of a lane's
// bits. Plain words make it on each lane's low seven bits, whose sums never
// carry into the next lane: x + (0x80 - t) sets bit 7 exactly where x, below
// 128, is at least t. A static_assert holds the rules to isAllowedLetter(),
// letterToDigit() and isWhitespace() on every pair of bytes side by side, in
// plain 32-bit words, when this is compiled.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "phoneword/keypad.hpp"

// Where there are no vector registers (i386), GCC warns wherever a function
// that takes a vector is defined that it passes it otherwise than a machine
// with them would: that matters only between code compiled apart, and these
// functions are all inline.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace lanes {

// The whitespace of the classic locale, which `std::cin >> word` skips.
constexpr bool isWhitespace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

typedef unsigned char Bytes __attribute__((vector_size(16)));
typedef signed char SignedBytes __attribute__((vector_size(16)));
typedef std::uint64_t Words __attribute__((vector_size(16)));
constexpr std::size_t blockSize = sizeof(Bytes);

#if defined(__SSE2__) || defined(__ARM_NEON)
constexpr bool hasVectorUnit = true;
#else
constexpr bool hasVectorUnit = false;
#endif

// A block's lanes: one vector, or as many plain words as it takes.
using Lanes = std::conditional_t<hasVectorUnit, Bytes, unsigned long>;
using Block = std::array<Lanes, blockSize / sizeof(Lanes)>;

// Loaded a lane word at a time: copied whole, a block of plain words is kept
// in memory as well, and stored there again at every load.
inline Block loadBlock(const char* bytes) {
  Block block;
  for (std::size_t index = 0; index < block.size(); ++index) {
    std::memcpy(&block[index], bytes + index * sizeof(Lanes), sizeof(Lanes));
  }
  return block;
}

inline void storeBlock(char* bytes, const Block& block) {
  std::memcpy(bytes, &block, sizeof block);
}

// `value` in every lane.
template <typename Many>
constexpr Many spread(unsigned value) {
  if constexpr (std::is_integral_v<Many>) {
    return static_cast<Many>(value) * (static_cast<Many>(~Many{0}) / 0xFF);
  } else {
    return Many{} + static_cast<unsigned char>(value);
  }
}

// Shifts the bits of `lanes` by `count`: a vector a 64-bit word at a time,
// a plain word whole, so that bits cross into the next lane unless masked.
template <typename Many>
constexpr Many shiftLeft(Many lanes, unsigned count) {
  if constexpr (std::is_integral_v<Many>) {
    return static_cast<Many>(lanes << count);
  } else {
    return std::bit_cast<Many>(std::bit_cast<Words>(lanes) << count);
  }
}
template <typename Many>
constexpr Many shiftRight(Many lanes, unsigned count) {
  if constexpr (std::is_integral_v<Many>) {
    return static_cast<Many>(lanes >> count);
  } else {
    return std::bit_cast<Many>(std::bit_cast<Words>(lanes) >> count);
  }
}

// The bits of each lane that a test may add to without carrying into the
// next lane: the low seven of a plain word's lanes; all of a vector's,
// whose lanes never carry, and whose tests compare whole bytes.
template <typename Many>
constexpr Many lowBits(Many bytes) {
  if constexpr (std::is_integral_v<Many>) {
    return bytes & spread<Many>(0x7F);
  } else {
    return bytes;
  }
}

// The keypad as the scan states it, worked out from isAllowedLetter() and
// letterToDigit() at compile time. The keyed letters run from lowestKeyed to
// highestKeyed but for the holes. A letter's digit is lowestDigit plus (its
// place in the alphabet times `dial.scale`) >> `dial.shift`, where its place
// is its bits below foldBit, the same in either case. Letters are matched in
// lower case, where an upper-case one lands once its foldBit is set.
constexpr char foldBit = 'a' - 'A';
static_assert(std::has_single_bit(static_cast<unsigned>(foldBit)));
constexpr unsigned placeMask = foldBit - 1;
constexpr char lowestKeyed = [] {
  char c = 'A';
  while (!isAllowedLetter(c)) ++c;
  return c;
}();
constexpr char highestKeyed = [] {
  char c = 'Z';
  while (!isAllowedLetter(c)) --c;
  return c;
}();
constexpr char lowestDigit = static_cast<char>('0' + letterToDigit(lowestKeyed));
constexpr auto holes = [] {
  constexpr std::size_t count = [] {
    std::size_t letters = 0;
    for (char c = lowestKeyed; c <= highestKeyed; ++c) {
      if (!isAllowedLetter(c)) ++letters;
    }
    return letters;
  }();
  std::array<unsigned char, count> letters{};
  std::size_t found = 0;
  for (char c = lowestKeyed; c <= highestKeyed; ++c) {
    if (!isAllowedLetter(c)) letters[found++] = static_cast<unsigned char>(c | foldBit);
  }
  return letters;
}();
// The multiplication that dials a letter's place, as shifts and additions
// of it: the one with the fewest, found by trying them all. The product of
// any place stays below 256, so that it never leaves its lane.
struct Dial {
  unsigned scale = 0;
  unsigned shift = 0;
};
constexpr Dial dial = [] {
  Dial found;
  for (int terms = 1; terms <= 8 && found.scale == 0; ++terms) {
    for (unsigned scale = 1; placeMask * scale < 256 && found.scale == 0; ++scale) {
      for (unsigned shift = 0; std::popcount(scale) == terms && shift < 8 && found.scale == 0;
           ++shift) {
        bool dials = true;
        for (char c = lowestKeyed; dials && c <= highestKeyed; ++c) {
          const unsigned product = (static_cast<unsigned char>(c) & placeMask) * scale;
          dials = !isAllowedLetter(c) || static_cast<int>(product >> shift) ==
                                             letterToDigit(c) - letterToDigit(lowestKeyed);
        }
        if (dials) found = {scale, shift};
      }
    }
  }
  return found;
}();
static_assert(dial.scale != 0, "no multiplication of a byte dials the keypad");

// Marks the lanes of `bytes` whose byte is from `low` to `high`, both
// below 128. A vector compares the bytes moved down by `low`, wrapping, with
// the range's size, as signed bytes: x - low + 0x80 lies below high - low +
// 1 - 0x80 exactly where x lies in the range. A plain word's lanes must be
// below 128 (as lowBits() leaves them), so that no sum carries.
template <typename Many>
constexpr Many markRange(Many bytes, unsigned char low, unsigned char high) {
  if constexpr (std::is_integral_v<Many>) {
    return (bytes + spread<Many>(0x80U - low)) & ~(bytes + spread<Many>(0x7FU - high));
  } else {
    const auto moved = std::bit_cast<SignedBytes>(bytes + spread<Many>(0x80U - low));
    return std::bit_cast<Many>(moved <
                               std::bit_cast<SignedBytes>(spread<Many>(0x80U + high - low + 1)));
  }
}

// Marks the lanes of `bytes` whose byte is `value`, below 128; a plain
// word's lanes must be below 128, as for markRange().
template <typename Many>
constexpr Many markEqual(Many bytes, unsigned char value) {
  if constexpr (std::is_integral_v<Many>) {
    return ~((bytes ^ spread<Many>(value)) + spread<Many>(0x7F));
  } else {
    return std::bit_cast<Many>(bytes == spread<Many>(value));
  }
}

// Unmarks the lanes of `marks` whose byte in `bytes` is 128 or above, where
// a plain word's test of the low seven bits may have marked them. A
// vector's tests see the whole byte, so need not.
template <typename Many>
constexpr Many unmarkHighBytes(Many marks, Many bytes) {
  if constexpr (std::is_integral_v<Many>) {
    return marks & ~bytes;
  } else {
    return marks;
  }
}

// Marks the lanes of `bytes` that hold a keyed letter, in either case.
template <typename Many>
constexpr Many markKeyed(Many bytes) {
  const Many folded = lowBits(bytes) | spread<Many>(foldBit);
  Many marks = markRange(folded, static_cast<unsigned char>(lowestKeyed | foldBit),
                         static_cast<unsigned char>(highestKeyed | foldBit));
  for (const unsigned char hole : holes) marks &= ~markEqual(folded, hole);
  return unmarkHighBytes(marks, bytes);
}

// Marks the lanes of `bytes` that hold whitespace.
template <typename Many>
constexpr Many markWhitespace(Many bytes) {
  const Many low = lowBits(bytes);
  return unmarkHighBytes(markEqual(low, ' ') | markRange(low, '\t', '\r'), bytes);
}

// The digit of the keyed letter in each lane of `bytes`, as a character;
// meaningless in a lane without one.
template <typename Many>
constexpr Many dialDigits(Many bytes) {
  const Many place = bytes & spread<Many>(placeMask);
  Many product = Many{};
  for (unsigned bit = 0; bit < 8; ++bit) {
    if (((dial.scale >> bit) & 1) != 0) product += shiftLeft(place, bit);
  }
  return spread<Many>(static_cast<unsigned char>(lowestDigit)) +
         (shiftRight(product, dial.shift) & spread<Many>(0xFF >> dial.shift));
}

// The rules above on every byte, in the lanes of a plain 32-bit word, beside
// bytes that would carry or borrow into it most: they agree with
// isAllowedLetter(), letterToDigit() and isWhitespace() in each lane. (The
// unit tests try every neighbour, in a block.)
constexpr bool agreeWithKeypad() {
  bool agrees = true;
  for (unsigned code = 0; code < 256; ++code) {
    for (const unsigned neighbour : {0x00U, 0x7FU, 0xFFU}) {
      const std::uint32_t word = (code | neighbour << 8) * 0x10001U;
      const std::uint32_t keyed = markKeyed(word);
      const std::uint32_t whitespace = markWhitespace(word);
      const std::uint32_t digits = dialDigits(word);
      for (unsigned lane = 0; lane < 4; ++lane) {
        const char c = static_cast<char>(word >> (8 * lane));
        // As toUpperCase() raises it.
        const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - foldBit) : c;
        const bool isKeyed = isAllowedLetter(upper);
        const unsigned digit = (digits >> (8 * lane)) & 0xFF;
        agrees = agrees && ((keyed >> (8 * lane + 7)) & 1) == (isKeyed ? 1U : 0U) &&
                 ((whitespace >> (8 * lane + 7)) & 1) == (isWhitespace(c) ? 1U : 0U) &&
                 (!isKeyed || digit == static_cast<unsigned>('0' + letterToDigit(upper)));
      }
    }
  }
  return agrees;
}
static_assert(agreeWithKeypad(), "the lanes' rules differ from the keypad's");

// Bit i set where lane i of `marks` is marked.
inline std::uint32_t maskOfMarks(const Block& marks) {
  if constexpr (hasVectorUnit) {
#if defined(__SSE2__)
    return static_cast<std::uint32_t>(_mm_movemask_epi8(std::bit_cast<__m128i>(marks)));
#endif
  }
  // A multiplication gathers the marks of a word's lanes into its top
  // lane, lane 0 lowest where lane 0 is the word's lowest byte.
  using Word = std::conditional_t<hasVectorUnit, std::uint64_t, unsigned long>;
  constexpr unsigned lanesPerWord = sizeof(Word);
  constexpr Word gather = [] {
    Word factor = 0;
    for (unsigned lane = 0; lane < lanesPerWord; ++lane) factor |= Word{1} << (7 * lane);
    return factor;
  }();
  // The big-endian machines built (s390x) have 64-bit words.
  static_assert(std::endian::native == std::endian::little || lanesPerWord == 8);
  const auto words = std::bit_cast<std::array<Word, blockSize / lanesPerWord>>(marks);
  std::uint32_t mask = 0;
  for (std::size_t index = 0; index < words.size(); ++index) {
    Word word = words[index];
    if constexpr (std::endian::native == std::endian::big) {
      word = static_cast<Word>(__builtin_bswap64(word));
    }
    const Word gathered = ((word & spread<Word>(0x80)) * gather) >> (7 * lanesPerWord);
    mask |= static_cast<std::uint32_t>(gathered) << (lanesPerWord * index);
  }
  return mask;
}

constexpr std::uint32_t wholeBlock = (std::uint32_t{1} << blockSize) - 1;

// Applies `rule` to each of the lanes of `block`.
template <typename Rule>
Block eachLanes(const Block& block, Rule rule) {
  Block result;
  for (std::size_t index = 0; index < block.size(); ++index) result[index] = rule(block[index]);
  return result;
}

// Bit i set where byte i of `block` is a keyed letter, or is whitespace.
inline std::uint32_t maskOfKeyed(const Block& block) {
  return maskOfMarks(eachLanes(block, [](Lanes lanes) { return markKeyed(lanes); }));
}
inline std::uint32_t maskOfWhitespace(const Block& block) {
  return maskOfMarks(eachLanes(block, [](Lanes lanes) { return markWhitespace(lanes); }));
}

// Whether every byte of `block` is a keyed letter. The lanes' marks are
// taken together first, so that on plain words one word's marks, not each
// word's, are gathered into a mask.
inline bool isAllKeyed(const Block& block) {
  Lanes marks = spread<Lanes>(0xFF);
  for (const Lanes lanes : block) marks &= markKeyed(lanes);
  return maskOfMarks(Block{marks}) == wholeBlock >> (blockSize - sizeof(Lanes));
}

// The digits of the keyed letters of `block`, as characters; meaningless
// where a byte has no key.
inline Block dialDigits(const Block& block) {
  return eachLanes(block, [](Lanes lanes) { return dialDigits(lanes); });
}

}  // namespace lanes

#pragma GCC diagnostic pop
