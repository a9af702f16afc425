// SPDX-License-Identifier: MIT
// The phoneword dialogue: ask for a word, print the telephone number it
// dials, and repeat until the word "#" or the end of the input.
#pragma once

#include "platform/console_buffer.hpp"

// Runs the dialogue on `console`, reading its input area and writing its
// output area directly.
void convertWords(platform::ConsoleBuffer& console);
