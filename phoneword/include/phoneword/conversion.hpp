// SPDX-License-Identifier: MIT
// The phoneword dialogue: ask for a word, print the telephone number it
// dials, and repeat until the word "#" or the end of the input.
#pragma once

// Runs the dialogue on the stream buffers of std::cin and std::cout.
//
// It never flushes: each prompt is visible before the program waits for the
// next word because the console buffer behind both streams writes out what
// is pending before every read (platform/console_buffer.hpp).
void convertWords();
