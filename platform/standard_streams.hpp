// SPDX-License-Identifier: MIT
// Descriptors 0 and 1 as the console reads and writes them, one file for
// each platform (standard_streams_posix.cpp, standard_streams_windows.cpp),
// chosen in CMakeLists.txt.
#pragma once

#include <cstddef>

namespace platform {

// Makes the standard streams ready for the console, once, before any read
// or write: on Windows, input in binary; elsewhere, where the output is a
// pipe, a larger one if the kernel allows.
void prepareStandardStreams();

// Reads up to `size` bytes from standard input: how many, 0 at the end of
// the input, or -1 with errno set. A partial count, as ConsoleBuffer's
// readSome() is.
long readStandardInput(char* data, std::size_t size);

// Writes up to `size` bytes to standard output: how many, or -1 with errno
// set. A partial count, as ConsoleBuffer's writeSome() is.
long writeStandardOutput(const char* data, std::size_t size);

}  // namespace platform
