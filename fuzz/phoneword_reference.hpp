// SPDX-License-Identifier: MIT
// The phoneword dialogue written the plainest way, with stream extraction
// and the keys as the keypad shows them, for the fuzzer to hold the program
// to. It shares no code with the program, nor its way of stating the rules.
#pragma once

#include <string>

// Everything the dialogue prints for `input`.
std::string phonewordReference(const std::string& input);
