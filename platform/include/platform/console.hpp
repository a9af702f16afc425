// SPDX-License-Identifier: MIT
// The console both programs talk through: one ConsoleBuffer
// (console_buffer.hpp) over file descriptors 0 and 1, behind std::cin and
// std::cout.
#pragma once

#include <string_view>

#include "platform/console_buffer.hpp"

namespace platform {

// Attaches std::cin and std::cout to the console and returns it, for a
// dialogue that scans it in bulk. Call once at the start of main, before any
// other use of std::cin or std::cout.
ConsoleBuffer& attachConsole();

// Ends the program's use of the console: writes what is still buffered,
// then, where a write failed, here or before, reports it in one line on
// standard error ("<program>: write error: <reason>"), or else a failed read
// ("read error"), and returns 1; otherwise `status`.
int finishConsole(std::string_view program, int status);

}  // namespace platform
