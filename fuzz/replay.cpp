// SPDX-License-Identifier: MIT
// Runs a fuzz target without libFuzzer, for every build: where there is no
// libFuzzer (g++'s, and those for another architecture) it is the fuzz
// target's test, and in the sanitizers' build it runs beside the fuzzers.
// As LLVM's own main for a fuzz target without libFuzzer does, it first calls
// LLVMFuzzerInitialize where the target defines it. Then it holds the
// dialogue to its reference on the target's generated inputs and on each
// input it is given, each fed in every way the scripted console feeds
// input, not only those the fuzzer picks for it (arrivalsFor()), and stops
// at the first difference.
//
// usage: PROGRAM_fuzzer [FILE_OR_FOLDER...], or PROGRAM_replay in the
// fuzzers' build
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_target.hpp"
#include "scripted_console.hpp"

extern "C" [[gnu::weak]] int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

// The files named, and those of the folders named, in a fixed order.
std::vector<std::filesystem::path> filesOf(int argc, char* argv[]) {
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    if (std::filesystem::is_directory(argv[i])) {
      for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
    } else {
      files.emplace_back(argv[i]);
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

int main(int argc, char* argv[]) {
  reportCrashes();
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  // A difference ends the run inside the target, which prints the input.
  const std::vector<std::string> generated = generatedInputs();
  for (const std::string& input : generated) checkDialogue(input, everyArrival);

  const std::vector<std::filesystem::path> files = filesOf(argc, argv);
  for (const std::filesystem::path& path : files) {
    std::string input(static_cast<std::size_t>(std::filesystem::file_size(path)), '\0');
    std::ifstream file(path, std::ios::binary);
    if (!file.read(input.data(), static_cast<std::streamsize>(input.size()))) {
      std::fprintf(stderr, "cannot read %s\n", path.c_str());
      return 1;
    }
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
    checkDialogue(input, everyArrival);
  }
  std::printf(
      "%zu generated inputs and %zu files, each fed in every way, printed as the "
      "reference prints them\n",
      generated.size(), files.size());
  return generated.empty() || (argc > 1 && files.empty()) ? 1 : 0;
}
