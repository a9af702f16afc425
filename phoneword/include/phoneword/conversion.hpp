// SPDX-License-Identifier: MIT
// The phoneword dialogue: ask for a word, print the telephone number it
// dials, and repeat until the word "#" or the end of the input.
#pragma once

#include "platform/console_buffer.hpp"

// Runs the dialogue on `console`, scanning its input and output areas in
// bulk.
//
// It never flushes: each prompt is visible before the program waits for the
// next word because the console writes out what is pending before every
// read (ConsoleBuffer::readMore()).
void convertWords(platform::ConsoleBuffer& console);
