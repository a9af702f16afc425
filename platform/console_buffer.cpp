// SPDX-License-Identifier: MIT
#include "platform/console_buffer.hpp"

#include <cerrno>
#include <cstring>

namespace platform {

ConsoleBuffer::ConsoleBuffer() {
  setg(input_.data(), input_.data(), input_.data());
  setp(output_.data(), output_.data() + output_.size());
}

ConsoleBuffer::int_type ConsoleBuffer::underflow() {
  // The only place the program can wait is the read below, so this is where
  // what it printed goes out.
  if (!writePending() || inputEnded_) return traits_type::eof();
  const long count = readSome(input_.data(), input_.size());
  if (count > 0) {
    setg(input_.data(), input_.data(), input_.data() + count);
    return traits_type::to_int_type(*gptr());
  }
  // A read error ends the input as its end does; exitStatus() reports it.
  if (count < 0) readError_ = errno;
  inputEnded_ = true;
  return traits_type::eof();
}

ConsoleBuffer::int_type ConsoleBuffer::overflow(int_type c) {
  if (!writePending()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

// Prompts and messages are copied whole while they fit; the generic version
// goes through overflow() a piece at a time.
std::streamsize ConsoleBuffer::xsputn(const char* text, std::streamsize count) {
  if (count <= epptr() - pptr()) {
    std::memcpy(pptr(), text, static_cast<std::size_t>(count));
    pbump(static_cast<int>(count));
    return count;
  }
  return std::streambuf::xsputn(text, count);
}

int ConsoleBuffer::sync() { return writePending() ? 0 : -1; }

bool ConsoleBuffer::writePending() {
  if (writeError_ != 0) return false;
  const char* next = pbase();
  while (next < pptr()) {
    const long count = writeSome(next, static_cast<std::size_t>(pptr() - next));
    if (count <= 0) {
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
