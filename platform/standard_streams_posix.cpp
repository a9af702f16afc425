// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "standard_streams.hpp"

namespace platform {
namespace {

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

// Runs `transfer`, one read or write on `descriptor`, again when it is
// interrupted or refused for want of waiting, until it moves something or
// fails: its count, which may be less than asked, or -1 with errno, as
// gnulib's safe_read gives it.
template <typename Transfer>
long transferSome(int descriptor, short events, Transfer transfer) {
  for (;;) {
    const long count = transfer();
    if (count >= 0) return count;
    if (errno == EINTR) continue;
    if (!mustWait(errno) || !waitUntilReady(descriptor, events)) return -1;
  }
}

// Into a pipe of the usual 64 KiB, as large as the output area, nearly every
// write waits until the reader has drained it, even a reader on another
// processor; into one of four times that, the reader keeps up. Its pages
// count against the user's quota of pipe pages, which a larger one would
// spend sooner and no faster.
constexpr int outputPipeSize = 1 << 18;

}  // namespace

void prepareStandardStreams() {
#ifdef F_SETPIPE_SZ
  // Where the kernel refuses (a lower limit, the user's quota spent), the
  // pipe stays as it is.
  struct stat output {};
  if (fstat(STDOUT_FILENO, &output) == 0 && S_ISFIFO(output.st_mode) &&
      fcntl(STDOUT_FILENO, F_GETPIPE_SZ) < outputPipeSize) {
    fcntl(STDOUT_FILENO, F_SETPIPE_SZ, outputPipeSize);
  }
#endif
}

long readStandardInput(char* data, std::size_t size) {
  return transferSome(STDIN_FILENO, POLLIN, [=] { return ::read(STDIN_FILENO, data, size); });
}

long writeStandardOutput(const char* data, std::size_t size) {
  return transferSome(STDOUT_FILENO, POLLOUT, [=] { return ::write(STDOUT_FILENO, data, size); });
}

}  // namespace platform
