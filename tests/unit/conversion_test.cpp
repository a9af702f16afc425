// SPDX-License-Identifier: MIT
#include "phoneword/conversion.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

using platform::ConsoleBuffer;

// A console that hands over its input in one read and keeps what is
// written.
class StringConsole final : public ConsoleBuffer {
 public:
  explicit StringConsole(std::string input) : input_(std::move(input)) {}

  std::string written;

 protected:
  long readSome(char* data, std::size_t size) override {
    const std::size_t count = std::min(size, input_.size());
    std::memcpy(data, input_.data(), count);
    input_.erase(0, count);
    return static_cast<long>(count);
  }
  long writeSome(const char* data, std::size_t size) override {
    written.append(data, size);
    return static_cast<long>(size);
  }

 private:
  std::string input_;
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
  const auto console = std::make_unique<StringConsole>(std::string(count.input));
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

}  // namespace
