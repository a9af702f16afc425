// SPDX-License-Identifier: MIT
#include "platform/console.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>

#include "platform/console_buffer.hpp"

#include "standard_streams.hpp"

namespace platform {
namespace {

class StandardConsole final : public ConsoleBuffer {
 protected:
  long readSome(char* data, std::size_t size) override { return readStandardInput(data, size); }
  long writeSome(const char* data, std::size_t size) override {
    return writeStandardOutput(data, size);
  }
};

// Never destroyed: std::cout is flushed once more after main returns, and
// that flush must still find its buffer. It lives in static storage, not on
// the heap: what the program allocates is then only what the C++ library
// does as it starts, the same whatever the program reads.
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
  prepareStandardStreams();
  std::cin.rdbuf(&standardConsole());
  std::cout.rdbuf(&standardConsole());
  // Tied, every extraction would write out what is pending.
  std::cin.tie(nullptr);
  return standardConsole();
}

int finishConsole(std::string_view program, int status) {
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
