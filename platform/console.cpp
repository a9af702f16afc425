#include "console.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <streambuf>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace platform {
namespace {

#ifdef _WIN32
long readInput(char* data, unsigned size) { return _read(0, data, size); }
long writeOutput(const char* data, unsigned size) { return _write(1, data, size); }
#else
long readInput(char* data, unsigned size) { return ::read(0, data, size); }
long writeOutput(const char* data, unsigned size) { return ::write(1, data, size); }
#endif

// One stream buffer for both directions of the console: the get area holds
// what was read from descriptor 0, the put area what is waiting for
// descriptor 1. Keeping both in one object lets underflow() flush the output
// at the only moment the program can block, just before it reads.
class ConsoleBuffer final : public std::streambuf {
 public:
  ConsoleBuffer() {
    setg(input_.data(), input_.data(), input_.data());
    setp(output_.data(), output_.data() + output_.size());
  }

  // The errno of the first failed write or read, or 0.
  int writeError() const { return writeError_; }
  int readError() const { return readError_; }

 protected:
  int_type underflow() override {
    if (!writePending() || inputEnded_) return traits_type::eof();
    for (;;) {
      const long count = readInput(input_.data(), static_cast<unsigned>(input_.size()));
      if (count > 0) {
        setg(input_.data(), input_.data(), input_.data() + count);
        return traits_type::to_int_type(*gptr());
      }
      if (count < 0 && errno == EINTR) continue;
      // A read error ends the input as its end does; exitStatus() reports it.
      if (count < 0) readError_ = errno;
      // The end is final: at a terminal, one Ctrl-D ends the input, however
      // often the dialogue looks again.
      inputEnded_ = true;
      return traits_type::eof();
    }
  }

  int_type overflow(int_type c) override {
    if (!writePending()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }

  // Prompts and messages are copied whole while they fit; the generic
  // version goes through overflow() a piece at a time.
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    if (count <= epptr() - pptr()) {
      std::memcpy(pptr(), text, static_cast<std::size_t>(count));
      pbump(static_cast<int>(count));
      return count;
    }
    return std::streambuf::xsputn(text, count);
  }

  int sync() override { return writePending() ? 0 : -1; }

 private:
  // Writes the put area out. After the first failure nothing more is written
  // and the rest of the input is dropped, so the dialogue ends at once
  // instead of answering words whose answers cannot be seen.
  bool writePending() {
    if (writeError_ != 0) return false;
    const char* next = pbase();
    while (next < pptr()) {
      const long count = writeOutput(next, static_cast<unsigned>(pptr() - next));
      if (count > 0) {
        next += count;
      } else if (count < 0 && errno == EINTR) {
        continue;
      } else {
        writeError_ = count < 0 ? errno : EIO;
        setg(input_.data(), input_.data(), input_.data());
        setp(output_.data(), output_.data());
        return false;
      }
    }
    setp(output_.data(), output_.data() + output_.size());
    return true;
  }

  // Large enough that a piped word list costs few system calls: output
  // goes out in pieces as large as cat's.
  std::array<char, 1 << 16> input_{};
  std::array<char, 1 << 17> output_{};
  int writeError_ = 0;
  int readError_ = 0;
  bool inputEnded_ = false;
};

// Never destroyed: std::cout is flushed once more after main returns, and
// that flush must still find its buffer.
ConsoleBuffer& consoleBuffer() {
  static ConsoleBuffer* const buffer = new ConsoleBuffer;
  return *buffer;
}

void reportError(std::string_view program, const char* what, int error) {
  std::fprintf(stderr, "%.*s: %s error: %s\n", static_cast<int>(program.size()), program.data(),
               what, std::strerror(error));
}

}  // namespace

void attachConsole() {
#ifdef _WIN32
  // Binary input: a Ctrl-Z byte in a piped file is data, not the end of it.
  // Output stays in text mode, so line ends are the platform's own.
  _setmode(0, _O_BINARY);
#endif
  std::cin.rdbuf(&consoleBuffer());
  std::cout.rdbuf(&consoleBuffer());
  // Untied: the buffer flushes before it reads, which is the only flush a
  // prompt needs. Tied, every extraction would write, one line at a time.
  std::cin.tie(nullptr);
}

int exitStatus(std::string_view program, int status) {
  std::cout.flush();
  const ConsoleBuffer& buffer = consoleBuffer();
  if (buffer.writeError() != 0) {
    reportError(program, "write", buffer.writeError());
    return 1;
  }
  if (buffer.readError() != 0) {
    reportError(program, "read", buffer.readError());
    return 1;
  }
  return status;
}

}  // namespace platform
