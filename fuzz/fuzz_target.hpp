// SPDX-License-Identifier: MIT
// What each fuzz target gives besides libFuzzer's entry points, for the
// replay (replay.cpp) that the builds without libFuzzer run, and the
// sanitizers' build beside its fuzzers: the dialogue held to its reference
// by any arrivals (PROGRAM_fuzzer.cpp), and the inputs it is held to there
// before any file (PROGRAM_inputs.cpp).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scripted_console.hpp"

// Runs the dialogue on `input`, once for each of `arrivals`, and ends the
// run (stopOnFault()) at the first that does not print what the reference
// prints.
void checkDialogue(std::string_view input, std::span<const Arrival> arrivals);

// Small inputs made by rule, the same list on every machine, each at an
// edge of the dialogue's rules or of its scan that chance reaches seldom.
std::vector<std::string> generatedInputs();
