// SPDX-License-Identifier: MIT
#include <poll.h>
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

}  // namespace

// Nothing to prepare: POSIX descriptors carry bytes as they are.
void prepareStandardStreams() {}

long readStandardInput(char* data, std::size_t size) {
  return transferSome(STDIN_FILENO, POLLIN, [=] { return ::read(STDIN_FILENO, data, size); });
}

long writeStandardOutput(const char* data, std::size_t size) {
  return transferSome(STDOUT_FILENO, POLLOUT, [=] { return ::write(STDOUT_FILENO, data, size); });
}

}  // namespace platform
