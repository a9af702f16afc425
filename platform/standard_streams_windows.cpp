// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <io.h>

#include "standard_streams.hpp"

namespace platform {

// Binary input: a Ctrl-Z byte in a piped file is data, not the end of it.
// Output stays in text mode, so line ends are the platform's own, CRLF.
void prepareStandardStreams() { _setmode(0, _O_BINARY); }

long readStandardInput(char* data, std::size_t size) {
  return _read(0, data, static_cast<unsigned>(size));
}

long writeStandardOutput(const char* data, std::size_t size) {
  return _write(1, data, static_cast<unsigned>(size));
}

}  // namespace platform
