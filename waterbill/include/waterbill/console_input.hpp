// SPDX-License-Identifier: MIT
// The questions of the waterbill dialogue, each asked again after every
// unacceptable answer.
//
// When the input ends before an acceptable answer, a question stops asking
// and leaves std::cin failed; the caller tests the stream. Every other
// failed read is cleared before the question is asked again.
#pragma once

#include <string>

// Prints `prompt` and reads an integer as stream extraction reads it:
// "500x" is 500 with the x left in the input, "0123" is 123. An unreadable
// answer (no digits, or outside 32 bits) prints "Fatal error: Invalid input.",
// drops the rest of its line and asks again.
int readInt(std::string prompt);

// Shows the menu and reads one character, until it is H, C or I in either
// case; leaves the upper-case code in `typeCode`.
void readTypeCode(char& typeCode);

// Asks for the gallons used until the answer is at least 1.
void readGallons(int& gallonsUsed);
