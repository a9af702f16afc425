// SPDX-License-Identifier: MIT
#include "phoneword/conversion.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pieces_console.hpp"

namespace {

using testing_console::consoleOf;

constexpr std::string_view prompt = "Enter a word to convert (or # to exit): ";

// A word's letters are counted in 64 bits on every machine: past 2^32 of
// them, a word is still too long, and its hyphen long past.
struct LongCount {
  std::uint64_t letters;
  std::string_view input;
  std::string_view printed;
};

class ConversionLongCountTest : public testing::TestWithParam<LongCount> {};

TEST_P(ConversionLongCountTest, JudgesTheWordByItsWholeCount) {
  const LongCount& count = GetParam();
  const auto console = consoleOf({std::string(count.input)});
  ASSERT_TRUE(console->readMore());
  Turn turn{Turn::Place::inWord, false, count.letters};
  EXPECT_FALSE(convertPending(*console, turn));
  EXPECT_EQ(console->pubsync(), 0);
  EXPECT_EQ(console->written, std::string(count.printed) + std::string(prompt));
}

constexpr std::uint64_t past32Bits = std::uint64_t{1} << 32;

INSTANTIATE_TEST_SUITE_P(
    Table, ConversionLongCountTest,
    testing::Values(
        // Seven letters, were the count cut to 32 bits.
        LongCount{past32Bits + 6, "a\n", "2\nERROR - phone number is too long!\n"},
        // The hyphen's place, were the count cut to 32 bits.
        LongCount{past32Bits + 2, "bcd\n", "223\nERROR - phone number is too long!\n"},
        // Nought letters, were the count cut to 32 bits.
        LongCount{past32Bits - 1, "m \n", "6\nERROR - phone number is too long!\n"},
        LongCount{past32Bits, "q\n", "\nERROR - Q is not allowed\n\n"}));

// The word "#" ends the dialogue, and what follows it stays pending,
// wherever its '#' came: in the input's first 64 bytes or past them, or at
// the end of a read.
struct EndWord {
  std::vector<std::string> pieces;
  // What follows the '#'.
  std::string_view after;
};

class ConversionEndWordTest : public testing::TestWithParam<EndWord> {};

TEST_P(ConversionEndWordTest, LeavesWhatFollowsTheEndWordPending) {
  const EndWord& row = GetParam();
  const auto console = consoleOf(row.pieces);
  Turn turn;
  bool ended = false;
  while (!ended && console->readMore()) ended = convertPending(*console, turn);
  ASSERT_TRUE(ended);
  const std::string_view pending = console->pendingInput();
  EXPECT_TRUE(pending.ends_with(row.after)) << pending;
  EXPECT_LE(pending.size(), row.after.size() + 1) << pending;
}

INSTANTIATE_TEST_SUITE_P(Table, ConversionEndWordTest,
                         testing::Values(EndWord{{"abc\n# rest\n"}, " rest\n"},
                                         // A rejected word that starts with '#' ends nothing.
                                         EndWord{{"#x\n#\tnext\n"}, "\tnext\n"},
                                         EndWord{{std::string(61, 'a') + " #\nrest\n"}, "\nrest\n"},
                                         EndWord{{std::string(70, 'a') + " # rest\n"}, " rest\n"},
                                         EndWord{{"abc\n#", "\nrest\n"}, "\nrest\n"}));

// What the dialogue prints for `pieces`, one a read.
std::string dialogueOf(std::vector<std::string> pieces) {
  const auto console = consoleOf(std::move(pieces));
  convertWords(*console);
  EXPECT_EQ(console->pubsync(), 0);
  return console->written;
}

// Words of 8 and of 17 letters, whose digits run past the hyphen and past a
// block, and a rejected one.
constexpr std::string_view wordsToCut = "painters\nabcdefghijklmnoprs\nab?cd\n";

// A word cut between two reads prints as it does whole, wherever the cut:
// before its hyphen, at it or past it.
class ConversionCutTest : public testing::TestWithParam<std::size_t> {};

TEST_P(ConversionCutTest, PrintsAsIfTheInputCameWhole) {
  const std::string input(wordsToCut);
  const std::size_t cut = GetParam();
  EXPECT_EQ(dialogueOf({input.substr(0, cut), input.substr(cut)}), dialogueOf({input}))
      << "cut after " << cut << " bytes";
}

INSTANTIATE_TEST_SUITE_P(EachByte, ConversionCutTest,
                         testing::Range<std::size_t>(1, wordsToCut.size()));

}  // namespace
