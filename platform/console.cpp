// SPDX-License-Identifier: MIT
#include "platform/console.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>

#include "platform/console_buffer.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

namespace platform {
namespace {

#ifdef _WIN32

long readInput(char* data, std::size_t size) { return _read(0, data, static_cast<unsigned>(size)); }
long writeOutput(const char* data, std::size_t size) {
  return _write(1, data, static_cast<unsigned>(size));
}

#else

// A parent may hand over a non-blocking descriptor, a pipe say, whose other
// end is slower than the program. A read or write that would wait then fails
// with EAGAIN instead; the program waits here for the descriptor, as it would
// have waited in the call.
bool waitUntilReady(int descriptor, short events) {
  pollfd entry{descriptor, events, 0};
  while (poll(&entry, 1, -1) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool mustWait(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// Runs `transfer`, a read or a write on `descriptor`, until it is neither
// interrupted nor refused for want of waiting: its count, or -1 with errno.
template <typename Transfer>
long transferWhole(int descriptor, short events, Transfer transfer) {
  for (;;) {
    const long count = transfer();
    if (count >= 0) return count;
    if (errno == EINTR) continue;
    if (!mustWait(errno) || !waitUntilReady(descriptor, events)) return -1;
  }
}

long readInput(char* data, std::size_t size) {
  return transferWhole(STDIN_FILENO, POLLIN, [=] { return ::read(STDIN_FILENO, data, size); });
}

long writeOutput(const char* data, std::size_t size) {
  return transferWhole(STDOUT_FILENO, POLLOUT, [=] { return ::write(STDOUT_FILENO, data, size); });
}

#endif

class StandardConsole final : public ConsoleBuffer {
 protected:
  long readSome(char* data, std::size_t size) override { return readInput(data, size); }
  long writeSome(const char* data, std::size_t size) override { return writeOutput(data, size); }
};

// Never destroyed: std::cout is flushed once more after main returns, and
// that flush must still find its buffer. It lives in static storage, not on
// the heap, so that the program allocates nothing that could fail.
StandardConsole& standardConsole() {
  alignas(StandardConsole) static unsigned char storage[sizeof(StandardConsole)];
  static StandardConsole* const console = new (storage) StandardConsole;
  return *console;
}

void reportError(std::string_view program, const char* what, int error) {
  std::fprintf(stderr, "%.*s: %s error: %s\n", static_cast<int>(program.size()), program.data(),
               what, std::strerror(error));
}

}  // namespace

ConsoleBuffer& attachConsole() {
#ifdef _WIN32
  // Binary input: a Ctrl-Z byte in a piped file is data, not the end of it.
  // Output stays in text mode, so line ends are the platform's own.
  _setmode(0, _O_BINARY);
#endif
  std::cin.rdbuf(&standardConsole());
  std::cout.rdbuf(&standardConsole());
  // Untied: the buffer flushes before it reads, which is the only flush a
  // prompt needs. Tied, every extraction would write, one line at a time.
  std::cin.tie(nullptr);
  return standardConsole();
}

int exitStatus(std::string_view program, int status) {
  std::cout.flush();
  const ConsoleBuffer& console = standardConsole();
  if (console.writeError() != 0) {
    reportError(program, "write", console.writeError());
    return 1;
  }
  if (console.readError() != 0) {
    reportError(program, "read", console.readError());
    return 1;
  }
  return status;
}

}  // namespace platform
