// SPDX-License-Identifier: MIT
#include "phoneword/lanes.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "phoneword/keypad.hpp"

namespace {

// Neighbours for the byte under test: the lanes around it hold these, so
// that a bit that leaks across lanes, or a lane taken for another, shows.
constexpr std::array<unsigned char, 4> neighbours = {0x00, 0xFF, 'a', 'Z'};

std::string describe(unsigned byte, std::size_t lane, unsigned char neighbour) {
  return "byte " + std::to_string(byte) + " in lane " + std::to_string(lane) + " among bytes " +
         std::to_string(neighbour);
}

// Every byte, in every lane, among each kind of neighbour, fares as the
// keypad routines and the classic locale's whitespace say: keyed exactly
// where isAllowedLetter() takes its upper case, with letterToDigit()'s
// digit, and whitespace exactly where std::isspace would find it.
TEST(LanesTest, EveryByteInEveryLaneFaresAsTheKeypadSays) {
  for (unsigned byte = 0; byte < 256; ++byte) {
    const std::string upper = toUpperCase(std::string(1, static_cast<char>(byte)));
    const bool keyed = isAllowedLetter(upper.front());
    const bool whitespace =
        std::string(" \t\n\v\f\r").find(static_cast<char>(byte)) != std::string::npos;
    for (std::size_t lane = 0; lane < lanes::blockSize; ++lane) {
      for (const unsigned char neighbour : neighbours) {
        std::array<char, lanes::blockSize> bytes{};
        bytes.fill(static_cast<char>(neighbour));
        bytes[lane] = static_cast<char>(byte);
        const lanes::Bytes block = lanes::loadBlock(bytes.data());
        const std::uint32_t bit = std::uint32_t{1} << lane;
        SCOPED_TRACE(describe(byte, lane, neighbour));
        EXPECT_EQ((lanes::maskOfMarks(lanes::markKeyed(block)) & bit) != 0, keyed);
        EXPECT_EQ((lanes::maskOfMarks(lanes::markNotWhitespace(block)) & bit) == 0, whitespace);
        if (keyed) {
          std::array<char, lanes::blockSize> digits{};
          lanes::storeBlock(digits.data(), lanes::dialDigits(block));
          EXPECT_EQ(digits[lane], '0' + letterToDigit(upper.front()));
        }
      }
    }
  }
}

}  // namespace
