// SPDX-License-Identifier: MIT
#include "platform/command_line.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "manual.hpp"
#include "release.hpp"

namespace platform {
namespace {

// A usage error's status, as grep and diff give it.
constexpr int usageError = 2;

}  // namespace

std::optional<int> answerCommandLine(std::string_view program, std::string_view help, int argc,
                                     const char* const argv[]) {
  if (argc < 2) return std::nullopt;
  std::string_view argument = argv[1];
  bool isOption = argument.size() > 1 && argument.front() == '-';
  if (argument == "--") {
    // The end of the options, as in GNU programs: what follows is an
    // operand, even "--help", and there is none to take.
    if (argc == 2) return std::nullopt;
    argument = argv[2];
    isOption = false;
  } else if (argument == "--help") {
    std::cout << help << '\n' << "Full documentation: ";
    writeManualPlace(std::cout, program);
    std::cout << '\n';
    return EXIT_SUCCESS;
  } else if (argument == "--version") {
    std::cout << program << " (" << release::package << ") " << release::version << '\n'
              << release::copyright << '\n'
              << "License: MIT" << '\n';
    return EXIT_SUCCESS;
  }
  // Standard output stays empty, so that nothing a script captures looks
  // like a dialogue.
  std::fprintf(stderr, "%.*s: %s '%.*s'\nTry '%.*s --help' for more information.\n",
               static_cast<int>(program.size()), program.data(),
               isOption ? "unrecognized option" : "extra operand",
               static_cast<int>(argument.size()), argument.data(), static_cast<int>(program.size()),
               program.data());
  return usageError;
}

}  // namespace platform
