// SPDX-License-Identifier: MIT
// The waterbill dialogue written the plainest way, with stream extraction,
// if-chains and a list of the accepted type codes, for the fuzzer to hold
// the program to. It shares no code with the program.
#pragma once

#include <string>

struct ReferenceRun {
  std::string output;  // everything the dialogue prints
  bool billPrinted;    // false when the input ended first
};

ReferenceRun waterbillReference(const std::string& input);
