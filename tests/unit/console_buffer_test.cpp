// SPDX-License-Identifier: MIT
#include "platform/console_buffer.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "pieces_console.hpp"

namespace {

using platform::ConsoleBuffer;
using testing_console::consoleOf;

TEST(ConsoleBufferTest, KeepsWhatIsPendingAcrossARead) {
  const auto console = consoleOf({"painters\n#", "x\nabc\n"});
  ASSERT_TRUE(console->readMore());
  // The 8 letters of "painters" and its line end make 9, which leaves only the "#" that the second
  // read must add to.
  console->takeInput(9);
  ASSERT_EQ(console->pendingInput(), "#");
  ASSERT_TRUE(console->readMore());
  EXPECT_EQ(console->pendingInput(), "#x\nabc\n");
}

TEST(ConsoleBufferTest, WritesOutputOnlyBeforeAReadAndWhenAsked) {
  const auto console = consoleOf({"painter\n"});
  console->write("Enter a word: ");
  EXPECT_EQ(console->written, "");
  ASSERT_TRUE(console->readMore());
  EXPECT_EQ(console->written, "Enter a word: ");
  console->write("724-6837\n");
  EXPECT_EQ(console->pubsync(), 0);
  EXPECT_EQ(console->written, "Enter a word: 724-6837\n");
}

TEST(ConsoleBufferTest, AFullOutputAreaGoesOutBeforeTheByteAfterIt) {
  // A byte put through the stream layer (std::ostream::put, an
  // ostreambuf_iterator) into a full area: the area goes out whole, and the
  // byte alone is left pending.
  const auto console = consoleOf({});
  const std::string full(ConsoleBuffer::outputSize, 'a');
  console->write(full);
  EXPECT_EQ(console->written, "");
  std::ostream stream(console.get());
  stream.put('b');
  EXPECT_EQ(console->written, full);
  EXPECT_EQ(console->pubsync(), 0);
  EXPECT_EQ(console->written, full + "b");
}

TEST(ConsoleBufferTest, TheEndOfTheInputIsFinal) {
  const auto console = consoleOf({"#"});
  ASSERT_TRUE(console->readMore());
  console->takeInput(1);
  EXPECT_FALSE(console->readMore());
  EXPECT_FALSE(console->readMore());
  // One read gave "#" and one gave 0; the third readMore() must answer from what the buffer
  // remembers, without reading.
  EXPECT_EQ(console->reads, 2) << "read again after the end of the input";
  EXPECT_EQ(console->readError(), 0);
}

TEST(ConsoleBufferTest, AFailedWriteEndsTheDialogue) {
  const auto console = consoleOf({"painter hello\n", "quiz\n"});
  ASSERT_TRUE(console->readMore());
  // Set only after the first read, so that "painter hello\n" is still pending when the write
  // fails, and the check below shows that the failure drops it.
  console->writesFail = true;
  console->write("724-6837\n");
  // Room for a whole area's worth means writing out what is pending.
  EXPECT_TRUE(console->roomToWrite(ConsoleBuffer::outputSize).empty());
  EXPECT_EQ(console->writeError(), ENOSPC);
  EXPECT_EQ(console->pendingInput(), "");
  EXPECT_FALSE(console->readMore());
  EXPECT_EQ(console->reads, 1) << "read on after a write had failed";
}

TEST(ConsoleBufferTest, AReadIntoAFullInputAreaIsAReadErrorNotTheEnd) {
  const auto console = consoleOf({std::string(ConsoleBuffer::inputSize, 'a'), "more"});
  // One read fills the whole area and nothing is taken from it, so the next readMore() has no room
  // and must fail before it reaches readSome(): the count stays at 1.
  ASSERT_TRUE(console->readMore());
  ASSERT_EQ(console->pendingInput().size(), ConsoleBuffer::inputSize);
  EXPECT_FALSE(console->readMore());
  EXPECT_EQ(console->readError(), ENOBUFS);
  EXPECT_EQ(console->reads, 1);
}

}  // namespace
