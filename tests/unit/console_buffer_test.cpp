// SPDX-License-Identifier: MIT
#include "platform/console_buffer.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using platform::ConsoleBuffer;

// A console whose reads hand over the given pieces, one a read, and whose
// writes are kept, or fail with ENOSPC once told to.
class PiecesConsole final : public ConsoleBuffer {
 public:
  explicit PiecesConsole(std::vector<std::string> pieces) : pieces_(std::move(pieces)) {}

  std::string written;
  int reads = 0;
  bool writesFail = false;

 protected:
  long readSome(char* data, std::size_t size) override {
    ++reads;
    if (pieces_.empty()) return 0;
    std::string& piece = pieces_.front();
    const std::size_t count = std::min(size, piece.size());
    std::memcpy(data, piece.data(), count);
    piece.erase(0, count);
    if (piece.empty()) pieces_.erase(pieces_.begin());
    return static_cast<long>(count);
  }
  long writeSome(const char* data, std::size_t size) override {
    if (writesFail) {
      errno = ENOSPC;
      return -1;
    }
    written.append(data, size);
    return static_cast<long>(size);
  }

 private:
  std::vector<std::string> pieces_;
};

// The buffer is as large as its areas: on the heap, not the stack.
std::unique_ptr<PiecesConsole> consoleOf(std::vector<std::string> pieces) {
  return std::make_unique<PiecesConsole>(std::move(pieces));
}

TEST(ConsoleBufferTest, KeepsWhatIsPendingAcrossARead) {
  const auto console = consoleOf({"painters\n#", "x\nabc\n"});
  ASSERT_TRUE(console->readMore());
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
  EXPECT_EQ(console->reads, 2) << "read again after the end of the input";
  EXPECT_EQ(console->readError(), 0);
}

TEST(ConsoleBufferTest, AFailedWriteEndsTheDialogue) {
  const auto console = consoleOf({"painter hello\n", "quiz\n"});
  ASSERT_TRUE(console->readMore());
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
  ASSERT_TRUE(console->readMore());
  ASSERT_EQ(console->pendingInput().size(), ConsoleBuffer::inputSize);
  EXPECT_FALSE(console->readMore());
  EXPECT_EQ(console->readError(), ENOBUFS);
  EXPECT_EQ(console->reads, 1);
}

}  // namespace
