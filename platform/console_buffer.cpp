// SPDX-License-Identifier: MIT
#include "platform/console_buffer.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

ConsoleBuffer::ConsoleBuffer() {
  setg(input_.data(), input_.data(), input_.data());
  setp(output_.data(), output_.data() + output_.size());
}

bool ConsoleBuffer::readMore() {
  if (!writePending() || inputEnded_) return false;
  const std::size_t pending = pendingInput().size();
  if (pending == inputSize) {
    // A read into no room would find 0 bytes, which would look like the end
    // of the input.
    readError_ = ENOBUFS;
    inputEnded_ = true;
    return false;
  }
  std::memmove(input_.data(), gptr(), pending);
  const long count = readSome(input_.data() + pending, inputSize - pending);
  if (count < 0) readError_ = errno;
  if (count <= 0) inputEnded_ = true;
  setg(input_.data(), input_.data(), input_.data() + pending + std::max(count, 0L));
  return count > 0;
}

ConsoleBuffer::int_type ConsoleBuffer::underflow() {
  if (gptr() == egptr() && !readMore()) return traits_type::eof();
  return traits_type::to_int_type(*gptr());
}

ConsoleBuffer::int_type ConsoleBuffer::overflow(int_type c) {
  if (!writePending()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  commitOutput(1);
  return c;
}

// Prompts and messages of the stream layer take the same path as the bulk
// writes; the generic version would go through overflow() a byte at a time.
std::streamsize ConsoleBuffer::xsputn(const char* text, std::streamsize count) {
  write({text, static_cast<std::size_t>(count)});
  return writeError_ == 0 ? count : 0;
}

int ConsoleBuffer::sync() { return writePending() ? 0 : -1; }

void ConsoleBuffer::writeInPieces(std::string_view text) {
  while (!text.empty() && writeError_ == 0) {
    const std::span<char> room = roomToWrite();
    const std::size_t count = std::min(text.size(), room.size());
    std::memcpy(room.data(), text.data(), count);
    commitOutput(count);
    text.remove_prefix(count);
  }
}

bool ConsoleBuffer::writePending() {
  if (writeError_ != 0) return false;
  const char* next = pbase();
  while (next < pptr()) {
    const long count = writeSome(next, static_cast<std::size_t>(pptr() - next));
    if (count <= 0) {
      // The dialogue ends here: no more output, and no more input to answer.
      writeError_ = count < 0 ? errno : EIO;
      setg(input_.data(), input_.data(), input_.data());
      setp(output_.data(), output_.data());
      return false;
    }
    next += count;
  }
  setp(output_.data(), output_.data() + output_.size());
  return true;
}

}  // namespace platform
