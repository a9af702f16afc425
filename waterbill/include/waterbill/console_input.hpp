// SPDX-License-Identifier: MIT
// The questions of the waterbill dialogue, each asked again after every
// unacceptable answer, by one rule: askUntilAccepted() in console_input.cpp.
//
// Each returns whether it has its answer: when the input ends first, it
// stops asking and says so. Where the input ends is decided in one place,
// skipToAnswer() in console_input.cpp: a question finds nothing but
// whitespace left to read.
#pragma once

#include <optional>
#include <string_view>

// Prints `prompt` and reads an integer as stream extraction reads it:
// "500x" is 500 with the x left in the input, "0123" is 123. An unreadable
// answer (no digits, or outside 32 bits) prints "Fatal error: Invalid input.",
// drops the rest of its line and asks again. Nothing when the input ends
// first.
std::optional<int> readInt(std::string_view prompt);

// Asks for the account number until the answer is from 1000 to 9999; false
// when the input ends first. The number is only checked: it takes no part in the
// price and does not appear on the bill.
bool readAccountNumber();

// Shows the menu and reads one character, until it is H, C or I in either
// case; leaves the upper-case code in `typeCode`. False when the input ends
// first.
bool readTypeCode(char& typeCode);

// Asks for the gallons used until the answer is at least 1, and leaves it in
// `gallonsUsed`. False when the input ends first.
bool readGallons(int& gallonsUsed);
