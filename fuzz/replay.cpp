// SPDX-License-Identifier: MIT
// Runs a fuzz target once on each input it is given, for the builds that
// have no libFuzzer (g++'s, and those for another architecture): there the
// seeds and the dialogue fixtures go through the same comparison with the
// reference as in the fuzzers' own build, and a difference stops the run.
//
// usage: PROGRAM_replay FILE_OR_FOLDER...
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// The files named, and those of the folders named, in a fixed order.
std::vector<std::filesystem::path> inputsOf(int argc, char* argv[]) {
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; ++i) {
    if (std::filesystem::is_directory(argv[i])) {
      for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
        if (entry.is_regular_file()) inputs.push_back(entry.path());
      }
    } else {
      inputs.emplace_back(argv[i]);
    }
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::vector<std::filesystem::path> inputs = inputsOf(argc, argv);
  for (const std::filesystem::path& path : inputs) {
    // Inputs are small: libFuzzer's own limit is the longest seed's length.
    std::string input(static_cast<std::size_t>(std::filesystem::file_size(path)), '\0');
    std::ifstream file(path, std::ios::binary);
    if (!file.read(input.data(), static_cast<std::streamsize>(input.size()))) {
      std::fprintf(stderr, "cannot read %s\n", path.c_str());
      return 1;
    }
    // Said first: a difference ends the run inside the target.
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  }
  std::printf("%zu inputs, each printed as the reference prints it\n", inputs.size());
  return inputs.empty() ? 1 : 0;
}
