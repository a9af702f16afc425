// SPDX-License-Identifier: MIT
// Preloaded into a program under test (LD_PRELOAD, or QEMU_SET_ENV under
// qemu-user), counts its calls of malloc() and writes the count, at exit,
// into the file that ALLOCATION_COUNT_FILE names. Two runs that differ only
// in their input then show whether the program allocates for what it reads.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

// glibc's own allocator, which every malloc() below still uses.
extern "C" void* __libc_malloc(std::size_t size);

namespace {

unsigned long allocations = 0;

// At exit, with nothing that allocates: snprintf() into the stack, write().
[[gnu::destructor]] void writeCount() {
  const char* path = std::getenv("ALLOCATION_COUNT_FILE");
  if (path == nullptr) return;
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%lu\n", allocations);
  const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (file < 0) return;
  if (write(file, text, static_cast<std::size_t>(length)) != length) {
    // Nothing to do: the test reads a count it cannot parse as a failure.
  }
  close(file);
}

}  // namespace

extern "C" void* malloc(std::size_t size) {
  ++allocations;
  return __libc_malloc(size);
}
