// SPDX-License-Identifier: MIT
// Writes the fuzzers' seeds: inputs that reach the edges of the console
// buffer at once, which libFuzzer's own inputs reach only slowly. Each is
// sized from the buffer's own sizes, so that it still fills the output area
// between two reads, or crosses the input area, whatever those sizes become.
// libFuzzer takes the longest seed's length as the longest input it makes.
//
// usage: write_seeds DIRECTORY
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/console_buffer.hpp"

namespace {

using platform::ConsoleBuffer;

std::string repeated(std::string_view text, std::size_t times) {
  std::string result;
  for (std::size_t i = 0; i < times; ++i) result += text;
  return result;
}

bool writeSeed(const std::filesystem::path& path, const std::string& seed) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary);
  file << seed;
  return static_cast<bool>(file.flush());
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_seeds DIRECTORY\n");
    return 2;
  }
  const std::filesystem::path seeds = argv[1];
  // A word of one letter prints some 80 bytes, an unknown type code some 90:
  // a sixteenth of the output area's count of them, read at once, fills that
  // area several times over before the next read.
  const std::size_t fillsOutput = ConsoleBuffer::outputSize / 16;
  // Inputs of more than twice the input area take three reads or more.
  const std::size_t crossesInput = 2 * ConsoleBuffer::inputSize;
  const std::string longWord(crossesInput, 'k');
  const bool written =
      writeSeed(seeds / "phoneword/short-words", repeated("a ", fillsOutput) + "#\n") &&
      writeSeed(seeds / "phoneword/word-lines",
                repeated("painter hello quiz\n", crossesInput / 19 + 1) + "#\n") &&
      writeSeed(seeds / "phoneword/long-word", longWord + "q " + longWord + "\n") &&
      writeSeed(seeds / "waterbill/unknown-codes",
                "1234\n" + repeated("x\n", fillsOutput) + "h\n1000\n") &&
      writeSeed(seeds / "waterbill/wrong-accounts",
                repeated("12345\n", crossesInput / 6 + 1) + "1234\nc\n4000500\n");
  if (!written) std::fprintf(stderr, "write_seeds: cannot write into %s\n", argv[1]);
  return written ? 0 : 1;
}
