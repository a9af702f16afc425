// SPDX-License-Identifier: MIT
#include "phoneword/conversion.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using platform::ConsoleBuffer;

// A console that hands over its input in the given pieces, one a read,
// and keeps what is written.
class StringConsole final : public ConsoleBuffer {
 public:
  explicit StringConsole(std::vector<std::string> pieces) : pieces_(std::move(pieces)) {}

  std::string written;

 protected:
  long readSome(char* data, std::size_t size) override {
    if (pieces_.empty()) return 0;
    std::string& piece = pieces_.front();
    const std::size_t count = std::min(size, piece.size());
    std::memcpy(data, piece.data(), count);
    piece.erase(0, count);
    if (piece.empty()) pieces_.erase(pieces_.begin());
    return static_cast<long>(count);
  }
  long writeSome(const char* data, std::size_t size) override {
    written.append(data, size);
    return static_cast<long>(size);
  }

 private:
  std::vector<std::string> pieces_;
};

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
  // The buffer is as large as its areas: on the heap, not the stack.
  const auto console =
      std::make_unique<StringConsole>(std::vector<std::string>{std::string(count.input)});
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
  const auto console = std::make_unique<StringConsole>(row.pieces);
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

}  // namespace
