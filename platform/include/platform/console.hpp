// SPDX-License-Identifier: MIT
// The console streams both programs talk through: std::cin and std::cout on
// one ConsoleBuffer (console_buffer.hpp) over file descriptors 0 and 1.
#pragma once

#include <string_view>

namespace platform {

// Call once at the start of main, before any other use of std::cin or std::cout.
void attachConsole();

// Writes what is still buffered and returns the program's exit status:
// `status` when all output was written and all input read, otherwise 1 after
// one line on standard error ("<program>: write error: <reason>", or "read
// error"). The last write happens here, so a failure that first shows at
// exit still fails the run.
int exitStatus(std::string_view program, int status);

}  // namespace platform
