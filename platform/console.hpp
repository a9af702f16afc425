// The console streams both programs talk through.
//
// attachConsole() puts std::cin and std::cout on one buffered stream buffer
// over file descriptors 0 and 1. Output collects in memory and is written
// only when the program is about to wait for input, when the buffer is full,
// and at exit, so a piped word list costs a few large writes instead of one
// per line, while a person at a terminal still sees every prompt before the
// program waits.
#pragma once

#include <string_view>

namespace platform {

// Call once at the start of main, before any other use of std::cin or std::cout.
void attachConsole();

// Writes what is still buffered and returns the program's exit status:
// `status` when all output was written and all input read, otherwise 1 after
// one line on standard error ("<program>: write error: <reason>").
int exitStatus(std::string_view program, int status);

}  // namespace platform
