// SPDX-License-Identifier: MIT
// What a byte is to the phoneword dialogue, sixteen bytes at a time: whether
// it is whitespace, whether it is a letter with a key, and the digit of that
// key. Written in GCC's and Clang's vector extensions, with lane-wise +, -,
// &, |, ^ and ~ and shifts of whole 64-bit words only: a machine without
// vector instructions (i386, s390x) does those a word at a time, where it
// would compare lanes a byte at a time. A test is worked out in bit 7 of
// each lane (a "mark"): x + (0x80 - t) sets it exactly where x, below 128,
// is at least t.
//
// Each rule is a template that also takes one byte as an `unsigned`, so that
// a static_assert holds it to isAllowedLetter(), letterToDigit() and
// isWhitespace() on every byte when it is compiled.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "phoneword/keypad.hpp"

// On i386, which has no vector registers, GCC warns wherever these functions
// are defined or called that it passes their vectors otherwise than a
// machine with them would: that matters only between code compiled apart.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace lanes {

// The whitespace of the classic locale, which `std::cin >> word` skips.
constexpr bool isWhitespace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

typedef unsigned char Bytes __attribute__((vector_size(16)));
typedef std::uint64_t Words __attribute__((vector_size(16)));
constexpr std::size_t blockSize = sizeof(Bytes);

inline Bytes loadBlock(const char* bytes) {
  Bytes block;
  std::memcpy(&block, bytes, sizeof block);
  return block;
}

inline void storeBlock(char* bytes, Bytes block) { std::memcpy(bytes, &block, sizeof block); }

// A lane's value.
constexpr unsigned char lane(int value) { return static_cast<unsigned char>(value); }

// Shifts each lane by `count` bits. A vector is shifted a 64-bit word at a
// time, so bits that would cross into the next lane must be masked off first.
constexpr unsigned shiftLeft(unsigned lanes, unsigned count) { return (lanes << count) & 0xFF; }
constexpr unsigned shiftRight(unsigned lanes, unsigned count) { return (lanes & 0xFF) >> count; }
inline Bytes shiftLeft(Bytes lanes, unsigned count) {
  return std::bit_cast<Bytes>(std::bit_cast<Words>(lanes) << count);
}
inline Bytes shiftRight(Bytes lanes, unsigned count) {
  return std::bit_cast<Bytes>(std::bit_cast<Words>(lanes) >> count);
}

// A lane's mark as 1, or 0.
template <typename Lanes>
constexpr Lanes markAsOne(Lanes marks) {
  return shiftRight(marks, 7) & 1;
}

// The keypad as the scan states it, worked out from isAllowedLetter() and
// letterToDigit() at compile time. The keyed letters run from lowestKeyed to
// highestKeyed but for the holes. A letter's rank counts the keyed letters
// below it, and its digit is lowestDigit + rank / lettersPerKey, the division
// made a multiplication by `reciprocal` and a shift by rankShift. Letters
// are matched in lower case, where an upper-case one lands once its foldBit
// is set.
constexpr char foldBit = 'a' - 'A';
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
constexpr unsigned lettersPerKey = [] {
  unsigned count = 0;
  for (char c = lowestKeyed; letterToDigit(c) == letterToDigit(lowestKeyed); ++c) {
    if (isAllowedLetter(c)) ++count;
  }
  return count;
}();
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
    if (!isAllowedLetter(c)) letters[found++] = lane(c | foldBit);
  }
  return letters;
}();
constexpr unsigned rankShift = 5;
constexpr unsigned reciprocal = (1U << rankShift) / lettersPerKey + 1;
// No bit of a rank crosses into the next lane in the multiplication.
constexpr unsigned char rankMask = lane(0xFF >> (std::bit_width(reciprocal) - 1));

// Marks the lanes of `bytes` that hold a keyed letter, in either case. The
// range test alone fails bytes of 128 and above, folded or not.
template <typename Lanes>
constexpr Lanes markKeyed(Lanes bytes) {
  const Lanes folded = bytes | foldBit;
  Lanes marks = (folded + lane(0x80 - (lowestKeyed | foldBit))) &
                ~(folded + lane(0x7F - (highestKeyed | foldBit)));
  for (const unsigned char hole : holes) marks &= (folded ^ hole) + lane(0x7F);
  return marks;
}

// Marks the lanes of `bytes` that do not hold whitespace. The last OR marks
// the bytes of 128 and above, which the tests before it may take for any.
template <typename Lanes>
constexpr Lanes markNotWhitespace(Lanes bytes) {
  const Lanes control = (bytes + lane(0x80 - '\t')) & ~(bytes + lane(0x7F - '\r'));
  const Lanes notSpace = (bytes ^ lane(' ')) + lane(0x7F);
  return (notSpace & ~control) | bytes;
}

// The digit of the keyed letter in each lane of `bytes`, as a character;
// meaningless in a lane without one.
template <typename Lanes>
constexpr Lanes dialDigits(Lanes bytes) {
  const Lanes folded = bytes | foldBit;
  Lanes rank = folded - lane(lowestKeyed | foldBit);
  for (const unsigned char hole : holes) rank -= markAsOne(folded + lane(0x7F - hole));
  rank &= rankMask;
  Lanes product = Lanes{};
  for (unsigned bit = 0; bit < 8; ++bit) {
    if (((reciprocal >> bit) & 1) != 0) product += shiftLeft(rank, bit);
  }
  return lane(lowestDigit) + (shiftRight(product, rankShift) & lane(0xFF >> rankShift));
}

// The rules above, one byte in a lane of its own, on each of the 256 bytes:
// they agree with isAllowedLetter(), letterToDigit() and isWhitespace().
constexpr bool agreeWithKeypad() {
  bool agrees = true;
  for (unsigned code = 0; code < 256; ++code) {
    const char c = static_cast<char>(code);
    // As toUpperCase() raises it.
    const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - foldBit) : c;
    const bool keyed = isAllowedLetter(upper);
    agrees =
        agrees && markAsOne(markKeyed(code)) == (keyed ? 1 : 0) &&
        markAsOne(markNotWhitespace(code)) == (isWhitespace(c) ? 0 : 1) &&
        (!keyed || (dialDigits(code) & 0xFF) == static_cast<unsigned>('0' + letterToDigit(upper)));
  }
  return agrees;
}
static_assert(agreeWithKeypad(), "the lanes' rules differ from the keypad's");

// Bit i set where lane i is marked.
inline std::uint32_t maskOfMarks(Bytes marks) {
#if defined(__SSE2__)
  return static_cast<std::uint32_t>(_mm_movemask_epi8(std::bit_cast<__m128i>(marks)));
#else
  // A multiplication gathers the marks of a word's eight lanes into its top
  // byte, lane 0 lowest where lane 0 is the word's lowest byte.
  const Words words = std::bit_cast<Words>(marks);
  std::uint32_t mask = 0;
  for (std::size_t half = 0; half < 2; ++half) {
    std::uint64_t word = words[half];
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    const std::uint64_t gathered = ((word & 0x8080808080808080) * 0x0002040810204081) >> 56;
    mask |= static_cast<std::uint32_t>(gathered << (8 * half));
  }
  return mask;
#endif
}

constexpr std::uint32_t wholeBlock = (std::uint32_t{1} << blockSize) - 1;

}  // namespace lanes
