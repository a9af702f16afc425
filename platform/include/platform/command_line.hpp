// SPDX-License-Identifier: MIT
// The command line of both programs. The dialogue is all they do, so they
// take no arguments but the two every command-line program answers, --help
// and --version, and the "--" that ends the options.
#pragma once

#include <optional>
#include <string_view>

namespace platform {

// Answers the command line where it holds an argument, instead of the
// dialogue. The first argument decides: --help prints `help` and where the
// manual is, --version the version, copyright and license, both on standard
// output with status 0; "--" alone ends the options and lets the dialogue
// run. Anything else, or the first argument after "--", is named on standard
// error, with a pointer to --help, and gives status 2, as a usage error does
// in grep and diff. Returns that status, or nothing where the dialogue is to
// run.
std::optional<int> answerCommandLine(std::string_view program, std::string_view help, int argc,
                                     const char* const argv[]);

}  // namespace platform
