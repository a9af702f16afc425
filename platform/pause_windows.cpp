// SPDX-License-Identifier: MIT
// The closing pause on Windows: the command processor's own.
#include "platform/pause.hpp"

#include <windows.h>

#include <cstdlib>
#include <iostream>

namespace platform {
namespace {

bool isConsole(DWORD stream) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(stream), &mode) != 0;
}

}  // namespace

void closingPause() {
  // The dialogue goes out before the pause's text, which the command
  // processor writes straight to the console.
  std::cout.flush();
  if (!std::cout || !isConsole(STD_INPUT_HANDLE) || !isConsole(STD_OUTPUT_HANDLE)) return;
  // Its result tells nothing we act on.
  (void)std::system("pause");
}

}  // namespace platform
