// SPDX-License-Identifier: MIT
#include "phoneword/keypad.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "phoneword/lanes.hpp"

namespace {

struct UpperCaseCase {
  std::string text;
  std::string expected;
};

// Names each case in the test list by its input.
void PrintTo(const UpperCaseCase& upperCase, std::ostream* out) {
  *out << testing::PrintToString(upperCase.text);
}

class ToUpperCaseTest : public testing::TestWithParam<UpperCaseCase> {};

TEST_P(ToUpperCaseTest, RaisesOnlyAsciiLowerCaseLetters) {
  EXPECT_EQ(toUpperCase(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ToUpperCaseTest,
    testing::Values(UpperCaseCase{"", ""}, UpperCaseCase{"#", "#"},
                    UpperCaseCase{"painter", "PAINTER"}, UpperCaseCase{"PaInTeR", "PAINTER"},
                    UpperCaseCase{"call-Me2", "CALL-ME2"},
                    // The bytes just outside 'a'..'z' and the high bytes stay as they are.
                    UpperCaseCase{"`az{", "`AZ{"}, UpperCaseCase{"@AZ[", "@AZ["},
                    UpperCaseCase{"\xe9t\xc8", "\xe9T\xc8"},
                    UpperCaseCase{std::string("a\0b", 3), std::string("A\0B", 3)}));

struct LetterCase {
  char c;
  bool allowed;
  int digit;
};

void PrintTo(const LetterCase& letter, std::ostream* out) {
  *out << testing::PrintToString(letter.c);
}

class KeypadLetterTest : public testing::TestWithParam<LetterCase> {};

TEST_P(KeypadLetterTest, AcceptsKeypadLettersAndGivesTheirDigit) {
  const LetterCase& letter = GetParam();
  EXPECT_EQ(isAllowedLetter(letter.c), letter.allowed) << "character " << int{letter.c};
  EXPECT_EQ(letterToDigit(letter.c), letter.digit) << "character " << int{letter.c};
}

// Every key's first and last letter, the two letters without a key, and the
// characters next to the letter range.
INSTANTIATE_TEST_SUITE_P(
    Table, KeypadLetterTest,
    testing::Values(LetterCase{'A', true, 2}, LetterCase{'C', true, 2}, LetterCase{'D', true, 3},
                    LetterCase{'F', true, 3}, LetterCase{'G', true, 4}, LetterCase{'I', true, 4},
                    LetterCase{'J', true, 5}, LetterCase{'L', true, 5}, LetterCase{'M', true, 6},
                    LetterCase{'O', true, 6}, LetterCase{'P', true, 7}, LetterCase{'R', true, 7},
                    LetterCase{'S', true, 7}, LetterCase{'T', true, 8}, LetterCase{'V', true, 8},
                    LetterCase{'W', true, 9}, LetterCase{'X', true, 9}, LetterCase{'Y', true, 9},
                    LetterCase{'Q', false, 7}, LetterCase{'Z', false, 0}, LetterCase{'@', false, 0},
                    LetterCase{'[', false, 0}, LetterCase{'q', false, 0}, LetterCase{'a', false, 0},
                    LetterCase{'1', false, 0}, LetterCase{'-', false, 0}, LetterCase{'#', false, 0},
                    LetterCase{' ', false, 0}, LetterCase{'\0', false, 0},
                    LetterCase{static_cast<char>(200), false, 0},
                    LetterCase{static_cast<char>(0xC1), false, 0}));

// The keypad as its keys show it, a statement of the lettering apart from
// the routines': every byte of the 256 must be allowed exactly where a key
// shows it, and dial that key's digit. The program's byte table and its
// lane rules (lanes.hpp) are made from the routines, so this holds them too.
TEST(KeypadTest, EveryByteFaresAsTheKeysShowIt) {
  constexpr std::string_view keys[] = {"2ABC", "3DEF", "4GHI", "5JKL",
                                       "6MNO", "7PRS", "8TUV", "9WXY"};
  for (int code = 0; code < 256; ++code) {
    const char c = static_cast<char>(code);
    int shownDigit = 0;
    for (const std::string_view key : keys) {
      if (key.find(c, 1) != std::string_view::npos) shownDigit = key.front() - '0';
    }
    EXPECT_EQ(isAllowedLetter(c), shownDigit != 0) << "byte " << code;
    if (shownDigit != 0) {
      EXPECT_EQ(letterToDigit(c), shownDigit) << "byte " << code;
    }
  }
}

std::string describe(unsigned byte, std::size_t lane, unsigned neighbour) {
  return "byte " + std::to_string(byte) + " in lane " + std::to_string(lane) + " among bytes " +
         std::to_string(neighbour);
}

// Every byte, in every lane, among every other byte, fares as the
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
      // The lanes around it hold the neighbour, so that a bit that leaks
      // across lanes, or a lane taken for another, shows.
      for (unsigned neighbour = 0; neighbour < 256; ++neighbour) {
        const bool neighbourKeyed =
            isAllowedLetter(toUpperCase(std::string(1, static_cast<char>(neighbour))).front());
        std::array<char, lanes::blockSize> bytes{};
        bytes.fill(static_cast<char>(neighbour));
        bytes[lane] = static_cast<char>(byte);
        const lanes::Block block = lanes::loadBlock(bytes.data());
        const std::uint32_t bit = std::uint32_t{1} << lane;
        SCOPED_TRACE(describe(byte, lane, neighbour));
        EXPECT_EQ((lanes::maskOfKeyed(block) & bit) != 0, keyed);
        EXPECT_EQ((lanes::maskOfWhitespace(block) & bit) != 0, whitespace);
        EXPECT_EQ(lanes::isAllKeyed(block), keyed && neighbourKeyed);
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
