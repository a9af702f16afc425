// SPDX-License-Identifier: MIT
// Preloaded into a program under test (LD_PRELOAD, or QEMU_SET_ENV under
// qemu-user), logs each read() of its standard input and each write() of its
// standard output, a line each, into the file that TRANSFER_LOG_FILE names:
// "read" or "write", the count asked and what the call returned. A test then
// holds how many there are, and how large, to what the console's design
// gives for the input.
//
// <unistd.h> is not included: with _FORTIFY_SOURCE it would define read()
// itself, as a checking wrapper.
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

extern "C" long syscall(long number, ...);

namespace {

int logFile = -1;

[[gnu::constructor]] void openLog() {
  const char* path = std::getenv("TRANSFER_LOG_FILE");
  if (path != nullptr) logFile = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

// By the system call itself, which nothing logs; and with nothing that
// allocates, as the program does not once it has started.
void logCall(const char* what, std::size_t asked, long result) {
  if (logFile < 0) return;
  const int savedErrno = errno;
  char line[64];
  const int length = std::snprintf(line, sizeof line, "%s %zu %ld\n", what, asked, result);
  // A line that fails to go out leaves a log the test reads as wrong.
  syscall(SYS_write, logFile, line, static_cast<std::size_t>(length));
  errno = savedErrno;
}

}  // namespace

extern "C" ssize_t read(int descriptor, void* data, std::size_t size) {
  const long result = syscall(SYS_read, descriptor, data, size);
  if (descriptor == 0) logCall("read", size, result);
  return result;
}

extern "C" ssize_t write(int descriptor, const void* data, std::size_t size) {
  const long result = syscall(SYS_write, descriptor, data, size);
  if (descriptor == 1) logCall("write", size, result);
  return result;
}
